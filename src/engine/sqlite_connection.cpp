#include "sqlite_connection.h"

#include "os_mapping.h"
#include "sqlite_values.h"

#include <cstring>
#include <initializer_list>

namespace dbe {
namespace {

bool OneOf(const char *name, std::initializer_list<const char *> names) {
    if (!name) return false;
    for (const char *n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// The tables the engine reads and writes, and SQLite's list of them.
bool EngineTable(const char *name) {
    return OneOf(name, {"records", "dbe_table", "dbe_fields", "dbe_indexes", "dbe_deleted",
                        "sqlite_master", "sqlite_temp_master"});
}

// SQLite names no database for a read of no column (count(*)).
bool OwnDatabase(const char *database) {
    return !database || OneOf(database, {"main", "temp"});
}

// Only what the engine itself does passes: reading and writing its tables,
// making its tables and tags (and dropping tags while a load fills an empty
// table), a column added to the journal, the TEMP view of a journal handle, its transactions, the
// two functions and the pragmas it uses. Anything else (ATTACH among them) is refused when a
// statement is prepared.
int Authorize(void *altering, int action, const char *a, const char *b, const char *database,
              const char *inside) {
    // SQLite's own rewrite of the stored statement behind the engine's
    // ALTER TABLE (AlterJournal) calls its built-in functions.
    if (altering && action == SQLITE_FUNCTION) return SQLITE_OK;
    // Nothing from a trigger, and no view but the journal's own.
    if (inside && std::strcmp(inside, "records") != 0) return SQLITE_DENY;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_TRANSACTION:
        return SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return EngineTable(a) && OwnDatabase(database) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_TABLE:
        return EngineTable(a) && OneOf(database, {"main"}) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_REINDEX: // SQLite asks so of a new index over collated columns
    {
        // A tag, or SQLite's own index of a key that CREATE TABLE makes.
        const bool tag = a && std::strncmp(a, "tag_", 4) == 0 &&
                         (action == SQLITE_REINDEX || OneOf(b, {"records"}));
        const bool own = action == SQLITE_CREATE_INDEX && a &&
                         std::strncmp(a, "sqlite_autoindex_", 17) == 0 && EngineTable(b);
        return (tag || own) && OneOf(database, {"main"}) ? SQLITE_OK : SQLITE_DENY;
    }
    case SQLITE_CREATE_TEMP_VIEW:
        return OneOf(a, {"records"}) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_ALTER_TABLE: // a journal from before the delete runs gets their column
        return altering && OneOf(a, {"main"}) && OneOf(b, {"dbe_deleted"}) ? SQLITE_OK
                                                                           : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return OneOf(b, {"count", "max"}) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return OneOf(a, {"journal_mode", "synchronous", "mmap_size", "cache_size",
                         "wal_autocheckpoint", "journal_size_limit", "threads",
                         "integrity_check"})
                   ? SQLITE_OK
                   : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// A file name in a URI: every byte but the unreserved ones and '/' escaped.
std::string UriPath(const std::string &path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string uri;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~/", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri;
}

int Configure(sqlite3 *db) {
    // As the documentation advises for files from elsewhere.
    const struct {
        int option, value;
    } settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_DQS_DML, 0},
        {SQLITE_DBCONFIG_DQS_DDL, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto &s : settings) {
        int now = -1;
        int rc = sqlite3_db_config(db, s.option, s.value, &now);
        if (rc != SQLITE_OK) return rc;
        if (now != s.value) return SQLITE_MISUSE;
    }
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (int rc = sqlite3_set_authorizer(db, Authorize, nullptr)) return rc;
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_create_collation(db, "dbe_char", SQLITE_UTF8, nullptr, CollatePadded);
    sqlite3_create_collation(db, "dbe_cichar", SQLITE_UTF8, reinterpret_cast<void *>(1),
                             CollatePadded);
    // The write that fills the log to the checkpoint's size copies it back
    // into the table file before it returns: a quarter of the usual size
    // keeps that within a few milliseconds, so that a window deleting record
    // by record stays answering. A table handle that writes hands the copy
    // to a thread of its own (LogCheckpoints), and the log may grow during
    // a burst of writes: when it starts again it is cut back to 16 MiB. How
    // much of the file is mapped is the platform's to say.
    std::string pragmas = "PRAGMA synchronous=NORMAL; PRAGMA mmap_size=";
    pragmas += std::to_string(os::TableMappingBytes());
    pragmas += "; PRAGMA cache_size=";
    pragmas += kCacheSize;
    pragmas += "; PRAGMA wal_autocheckpoint=";
    pragmas += std::to_string(kLogPagesPerCopy);
    pragmas += "; PRAGMA journal_size_limit=16777216;";
    return sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
}

} // namespace

int OpenTableConnection(const std::string &path, FileAccess access, bool create, sqlite3 *&db,
                        std::string &error) {
    db = nullptr;
    error.clear();
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    std::string name = path;
    switch (access) {
    case FileAccess::kWrite:
        flags |= SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        break;
    case FileAccess::kRead:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case FileAccess::kSnapshot:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = "file:" + UriPath(path) + "?immutable=1";
        break;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) rc = Configure(db);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        db = nullptr;
    }
    return rc;
}

int AlterJournal(sqlite3 *db, const std::string &sql) {
    static int altering = 1;
    if (int rc = sqlite3_set_authorizer(db, Authorize, &altering)) return rc;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    const int reset = sqlite3_set_authorizer(db, Authorize, nullptr);
    return rc != SQLITE_OK ? rc : reset;
}

} // namespace dbe
