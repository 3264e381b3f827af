// The local backend (table_store.h): each table is one SQLite database in
// WAL mode:
//   dbe_table   (key, value): format, next record number, next auto-increment
//   dbe_fields  (num, name, type, length, decimals)
//   dbe_indexes (num, name, fields "A;B", is_unique, descending)
//   records     (_recno INTEGER PRIMARY KEY, one typed column per field)
//   dbe_deleted (the journal of deleted records, made by the first delete:
//                the columns of records, then "#deleted_at", "#deleted_by",
//                "#deleted_host")
// Strings and memos are stored as UTF-8 text, binary values as blobs, dates as
// YYYY-MM-DD, timestamps as YYYY-MM-DD HH:MM:SS.mmm, so the sqlite3 shell
// reads every table. Index tags are SQLite indexes on (key columns, _recno);
// string keys use the collations dbe_char / dbe_cichar, which compare the
// Windows-1252 bytes blank-padded. A file whose schema is anything else is
// no table (sqlite_schema.h).
//
// A table that this user cannot write (its file, its folder, its medium or
// its lock file) opens for reading: every write then fails with
// DBE_E_READ_ONLY saying why, and nothing changes.
//
// The store's work is kept by what it does:
//   sqlite_store.cpp      reaching the file: create, open, read-only access,
//                         a file read as it is, the statement cache
//   sqlite_catalogue.cpp  the catalogue: made, loaded and checked; new tags
//   sqlite_read.cpp       walks and reads: key predicates, rows decoded
//   sqlite_write.cpp      inserts and updates, transactions, counters,
//                         unique keys, tags deferred while a table fills
//   sqlite_journal.cpp    the journal of deleted records
// Record locks are the lock file's (record_lock.h).
#pragma once

#include "delete_journal.h"
#include "engine_error.h"
#include "os_files.h"
#include "record_lock.h"
#include "sqlite_checkpoints.h"
#include "sqlite_connection.h"
#include "sqlite_schema.h"
#include "table_store.h"

#include <sqlite3.h>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dbe {

// SQLite's code `rc` as the engine's code, the thread's last error naming
// `what` and SQLite's message.
int32_t MapSqlite(int rc, const std::string &message, const std::string &what);
int32_t MapSqlite(int rc, sqlite3 *db, const std::string &what);

// A statement of the store's cache in use: reset, its bindings cleared,
// when the guard goes.
class Stmt {
public:
    explicit Stmt(sqlite3_stmt *s) : s_(s) {}
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    sqlite3_stmt *get() const { return s_; }

private:
    sqlite3_stmt *s_;
};

class SqliteStore final : public TableStore {
public:
    SqliteStore() = default;
    ~SqliteStore() override { CloseDb(); }
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    // Makes the table file and its schema; the handle holds it exclusively.
    int32_t Create(const std::string &path, const std::vector<FieldDef> &fields);
    // Opens the table file (`rights`: the file's, for its lock file): for
    // writing where this user may, else for reading. `readOnly`: the caller
    // will not write (an exclusive lock is then granted on a table this user
    // may only read).
    int32_t Open(const std::string &path, const os::FileRights &rights, bool exclusive,
                 bool readOnly);
    // A second store of the same file that shows its journal (OpenJournal).
    int32_t OpenJournalOf(const std::string &path);

    const Schema &schema() const override { return schema_; }
    const std::string &path() const override { return path_; }

    int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                 bool keyOnly) override;
    int32_t Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                 std::vector<Row> &out) override;
    int32_t Fetch(uint32_t recno, std::optional<Row> &out) override;
    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override;
    int32_t Count(uint32_t &count) override;
    int32_t CountBefore(int index, const Row &row, uint32_t &count) override;

    int32_t ReserveRecno(uint32_t &recno) override;
    int32_t Insert(Row &row, const std::vector<bool> &set) override;
    int32_t Update(const Row &row, const std::vector<bool> &modified) override;
    int32_t Remove(uint32_t recno, const DeleteStamp &stamp) override;
    int32_t Recall(uint32_t recno) override;
    int32_t Purge(uint32_t recno) override;
    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override;
    int32_t LastAutoinc(int64_t &value) override {
        value = lastAutoinc_;
        return DBE_SUCCESS;
    }

    int32_t Begin() override;
    int32_t Commit() override;
    int32_t Rollback() override;
    bool InTransaction() const override { return inTxn_; }

    int32_t CreateIndex(const IndexDef &ix) override;
    int32_t Check() override;

    int32_t LockRecord(uint32_t recno) override {
        if (readOnly_) return FailReadOnly();
        return locks_.LockRecord(recno);
    }
    int32_t UnlockRecord(uint32_t recno) override { return locks_.UnlockRecord(recno); }
    bool HoldsRecord(uint32_t recno) const override { return locks_.HoldsRecord(recno); }
    int32_t LockedByOther(uint32_t recno, bool &locked) override {
        return locks_.LockedByOther(recno, locked);
    }

private:
    // --- reaching the file (sqlite_store.cpp) --------------------------------
    void CloseDb();
    int Connect(FileAccess access, std::string &error);
    int32_t OpenFile();
    std::string WhyReadOnly() const;
    int32_t FailReadOnly() const;
    int32_t Refresh();
    int32_t Prepare(const std::string &sql, sqlite3_stmt *&out);

    // Reads through `read` (which starts its answer afresh each time it is
    // called). A file read without SQLite's locks may be written meanwhile
    // by someone who may write it: a read that began or ended on another file
    // than the one the connection saw is read again on a connection that
    // sees the file as it is now, or the writer's commits through SQLite's
    // locks once the writer's log is there.
    template <class F> int32_t Reading(F read) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (access_ != FileAccess::kSnapshot) return read();
            if (int32_t rc = Refresh()) return rc;
            if (access_ != FileAccess::kSnapshot) return read();
            const int32_t rc = read();
            if (Unchanged()) return rc;
        }
        return Fail(DBE_E_IO, path_ + ": the table file keeps changing while it is read");
    }
    // The file is still the one a kSnapshot connection saw, and no writer's
    // log holds commits it lacks.
    bool Unchanged() const;

    // --- the catalogue (sqlite_catalogue.cpp) --------------------------------
    int32_t CreateSchema(const std::vector<FieldDef> &fields);
    int32_t LoadSchema();
    int32_t ReadCatalogue(Schema &out);
    static bool NameFromColumn(sqlite3_stmt *s, int col, std::string &out);
    std::string TableName() const;
    void BuildColumnList();

    // --- walks and reads (sqlite_read.cpp) -----------------------------------
    std::string KeyColumn(int f) const { return SqlKeyColumn(schema_.fields[f]); }
    std::string BoundMarker(int f) const;
    std::string KeySelectList(int index) const;
    std::string OrderBy(int index, bool ascending) const;
    std::string AfterPredicate(int index, const Row &from, const char *op,
                               std::vector<const Value *> &binds, std::vector<int> &types) const;
    std::string KeyPredicate(const IndexDef &ix, const std::vector<Value> &key, const char *op,
                             bool inclusive, std::vector<const Value *> &binds,
                             std::vector<int> &types, bool withRecno = false) const;
    int BindAll(sqlite3_stmt *s, const std::vector<const Value *> &binds,
                const std::vector<int> &types);
    // The rows of `s` replace those in `out`, read into their room.
    int32_t ReadRows(sqlite3_stmt *s, std::vector<Row> &out, int keyIndex = -1);
    int32_t DecodeColumn(sqlite3_stmt *s, int col, size_t field, uint32_t recno, Value &v) const;

    // --- writes (sqlite_write.cpp) -------------------------------------------
    class WriteTxn;
    // Runs `body` in a transaction of its own unless the caller holds one.
    template <class F> int32_t InWriteTxn(F body);
    int32_t DeferTagsWhenEmpty();
    int32_t RestoreTags();
    void EndLoadKeys();
    struct Counter {
        int64_t value = 0;
        bool changed = false;
    };
    int32_t HeldCounter(const char *key, Counter *&out);
    int32_t WriteCounters();
    int32_t NextCounter(const char *key, int64_t &value);
    int32_t RaiseCounter(const char *key, int64_t atLeast);
    int32_t CheckUnique(const Row &row, const std::vector<bool> *modified);
    // The keys an insert adds to loadKeys_ once it is written.
    void NoteLoadKeys(const Row &row);

    // --- the journal of deleted records (sqlite_journal.cpp) -----------------
    std::string FieldColumns() const;
    int32_t MakeJournal();
    int32_t JournalExists(bool &exists);
    // The journal's statement in the file's schema, empty without a journal.
    int32_t JournalStatementInFile(std::string &sql);
    // Whether the journal (which exists) has the run's column.
    int32_t JournalHasRun(bool &has);
    int32_t ShowJournal();
    int32_t MakeJournalView();
    int32_t CheckJournal();

    sqlite3 *db_ = nullptr;
    // Copies db_'s log into the file while db_ writes; stopped before db_ closes.
    LogCheckpoints checkpoints_;
    std::string path_;
    Schema schema_;
    std::string selectList_;
    std::unordered_map<std::string, sqlite3_stmt *> stmts_;
    std::map<std::string, Counter> counters_; // held in a transaction
    // Statement texts by the fields an insert writes, and unique-key checks
    // by tag and empty fields.
    struct InsertForm {
        std::string sql;
        std::vector<int> fields;
    };
    std::unordered_map<std::string, InsertForm> inserts_;
    std::vector<std::string> heldTexts_; // an insert's texts beyond ASCII, as bound
    std::unordered_map<std::string, std::string> uniqueChecks_;
    mutable std::vector<Value> keyStore_;
    LockFile locks_;
    // How the file is reached; whether this handle writes nothing (and why);
    // the file as a kSnapshot connection saw it.
    FileAccess access_ = FileAccess::kWrite;
    bool readOnly_ = false;
    std::string readOnlyReason_;
    os::FileStamp stamp_;
    // The table's own schema as its catalogue gives it (schema_ is what the
    // handle shows: a journal's adds the journal's fields).
    Schema catalogue_;
    bool inTxn_ = false;
    // Tags dropped while an empty table fills (their statements), and
    // whether this transaction has looked at that.
    std::vector<std::string> deferredTags_;
    bool loadChecked_ = false;
    // While such a load runs: the keys written so far of each unique tag
    // over one whole-number field, by tag, so that an insert looks here
    // instead of asking the file. Any write but an insert ends it for the
    // rest of the transaction (loadKeysValid_ false).
    std::unordered_map<size_t, std::unordered_set<int64_t>> loadKeys_;
    bool loadKeysValid_ = false;
    int64_t lastAutoinc_ = 0;
    bool journalReady_ = false; // dbe_deleted is known to exist
    bool journalView_ = false;  // this store shows the journal (OpenJournal)
};

// A write's own transaction where the caller holds none: BEGIN IMMEDIATE
// takes the file's write lock from the start. Commit ends it; the
// destructor rolls back what is still open, so that a body that failed or
// threw leaves no transaction behind. Inside the caller's transaction it
// does nothing: the caller's commit or rollback decides.
class SqliteStore::WriteTxn {
public:
    explicit WriteTxn(SqliteStore &store) : store_(store) {}
    ~WriteTxn();
    WriteTxn(const WriteTxn &) = delete;
    WriteTxn &operator=(const WriteTxn &) = delete;

    int32_t Begin();
    // DBE_SUCCESS, or the failed commit's code (the transaction then goes
    // with the guard).
    int32_t Commit();

private:
    SqliteStore &store_;
    bool open_ = false;
};

template <class F> int32_t SqliteStore::InWriteTxn(F body) {
    WriteTxn txn(*this);
    if (int32_t rc = txn.Begin()) return rc;
    if (int32_t rc = body()) return rc;
    return txn.Commit();
}

} // namespace dbe
