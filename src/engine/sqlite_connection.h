// A SQLite connection to a local table file, opened as the SQLite
// documentation advises for database files that may come from elsewhere:
// the defensive switch on, the schema untrusted, triggers and views of the
// file off (the engine makes only TEMP views of its own), no ATTACH, and an
// authorizer that lets through only the kinds of statement the engine makes
// itself, on the engine's own tables.
#pragma once

#include <sqlite3.h>

#include <string>

namespace dbe {

// How a table file is reached.
enum class FileAccess {
    // Read and written.
    kWrite,
    // Read only, with SQLite's locks: its log and shared-memory files beside
    // the table exist or can be made, so readers see every commit of the
    // writers as they come.
    kRead,
    // Read only without any lock or file beside it (SQLite's "immutable"):
    // for a folder or medium where nothing can be made and no log exists.
    // SQLite takes the file as it is; whoever reads it so must see to it
    // that the file did not change since (the store reopens it when it did).
    kSnapshot,
};

// Page cache of a table handle (KiB, as PRAGMA cache_size takes a negative
// value); the sort that makes a tag from all rows takes less per thread.
inline constexpr const char *kCacheSize = "-32000";
// Log pages (4 KiB each) after which the log is copied back into the table
// file: a quarter of SQLite's usual size, a copy of a few milliseconds.
inline constexpr int kLogPagesPerCopy = 250;
inline constexpr const char *kSortCacheSize = "-8000";

// Opens `path` (never through a symbolic link); SQLite's code, `db` the open
// connection. On failure `db` is null and `error` holds SQLite's message.
// `create` makes the file (kWrite only). The connection knows the tags'
// collations; the page cache and the log's checkpoint are set as every
// table handle has them.
int OpenTableConnection(const std::string &path, FileAccess access, bool create, sqlite3 *&db,
                        std::string &error);

// Runs the engine's ALTER TABLE statement `sql` on the journal
// (sqlite_journal.cpp), with the rights SQLite's rewrite of the stored
// statement needs, which no other statement gets; SQLite's code.
int AlterJournal(sqlite3 *db, const std::string &sql);

} // namespace dbe
