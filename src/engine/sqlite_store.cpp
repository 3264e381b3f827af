// Each table is one SQLite database in WAL mode:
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
#include "cp1252.h"
#include "dbe.h"
#include "delete_journal.h"
#include "engine_error.h"
#include "os_files.h"
#include "record_lock.h"
#include "sqlite_connection.h"
#include "sqlite_schema.h"
#include "sqlite_values.h"
#include "stored_text.h"
#include "table_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

namespace dbe {
namespace {

constexpr const char *kFormat = "dbe-table-1";

int32_t MapSqlite(int rc, const std::string &message, const std::string &what) {
    std::string msg = what + ": " + message;
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Fail(DBE_E_NOT_A_TABLE, msg);
    case SQLITE_READONLY: return Fail(DBE_E_READ_ONLY, msg);
    case SQLITE_CANTOPEN: return Fail(DBE_E_TABLE_NOT_FOUND, msg);
    case SQLITE_CONSTRAINT: return Fail(DBE_E_DUPLICATE_KEY, msg);
    default: return Fail(DBE_E_IO, msg);
    }
}

int32_t MapSqlite(int rc, sqlite3 *db, const std::string &what) {
    return MapSqlite(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), what);
}

// Failures of an open that a connection reaching less may get past.
bool ReachesTooFar(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

std::string Quote(const std::string &name) {
    return SqlName(name);
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a table file was when it was read without SQLite's locks: any write
// changes it.
bool TakeStamp(const std::string &path, os::FileStamp &stamp) {
    os::FileFacts facts;
    if (!os::ReadFacts(path, true, facts)) return false;
    stamp = facts.stamp;
    return true;
}

// Whether a writer's log beside the table holds anything: commits that are
// not in the table file yet.
bool LogHasContent(const std::string &path) {
    os::FileFacts log;
    return os::ReadFacts(path + "-wal", true, log) && log.stamp.size > 0;
}

bool SameFields(const Schema &a, const Schema &b) {
    if (a.fields.size() != b.fields.size() || a.indexes.size() > b.indexes.size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const FieldDef &x = a.fields[i], &y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.length != y.length ||
            x.decimals != y.decimals)
            return false;
    }
    for (size_t i = 0; i < a.indexes.size(); ++i) {
        const IndexDef &x = a.indexes[i], &y = b.indexes[i];
        if (x.name != y.name || x.fields != y.fields || x.unique != y.unique ||
            x.descending != y.descending)
            return false;
    }
    return true;
}

class Stmt {
public:
    explicit Stmt(sqlite3_stmt *s) : s_(s) {}
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    sqlite3_stmt *get() const { return s_; }

private:
    sqlite3_stmt *s_;
};

class SqliteStore final : public TableStore {
public:
    ~SqliteStore() override { CloseDb(); }

    // Makes the table file and its schema; the handle holds it exclusively.
    int32_t Create(const std::string &path, const std::vector<FieldDef> &fields) {
        path_ = path;
        std::string error;
        int rc = OpenTableConnection(path, FileAccess::kWrite, true, db_, error);
        if (rc != SQLITE_OK) {
            if (ReachesTooFar(rc) && !os::MayWrite(FolderOf(path)))
                return Fail(DBE_E_READ_ONLY, path + ": this user may not write in its folder");
            return MapSqlite(rc, error, path);
        }
        os::FileFacts made;
        if (!os::ReadFacts(path, true, made)) return Fail(DBE_E_IO, path + ": " + os::LastError());
        if (int32_t rc = locks_.Open(path_ + ".lck", path_, true, made.rights)) return rc;
        return CreateSchema(fields);
    }

    // Opens the table file (`rights`: the file's, for its lock file): for
    // writing where this user may, else for reading. `readOnly`: the caller
    // will not write (an exclusive lock is then granted on a table this user
    // may only read).
    int32_t Open(const std::string &path, const os::FileRights &rights, bool exclusive,
                 bool readOnly) {
        path_ = path;
        if (int32_t rc = OpenFile()) return rc;
        if (exclusive && access_ != FileAccess::kWrite && !readOnly) return FailReadOnly();
        if (int32_t rc = locks_.Open(path_ + ".lck", path_, exclusive, rights)) return rc;
        readOnly_ = access_ != FileAccess::kWrite || !locks_.Writable();
        return LoadSchema();
    }

    // A second store of the same file that shows its journal (OpenJournal).
    int32_t OpenJournalOf(const std::string &path) {
        path_ = path;
        if (int32_t rc = OpenFile()) return rc;
        readOnly_ = true;
        if (int32_t rc = LoadSchema()) return rc;
        return ShowJournal();
    }

    const Schema &schema() const override { return schema_; }
    const std::string &path() const override { return path_; }

    int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                 bool keyOnly) override {
        return Reading([&]() -> int32_t {
            keyOnly = keyOnly && index >= 0;
            out.clear();
            if (int32_t rc = RestoreTags()) return rc;
            std::string where;
            std::vector<const Value *> binds;
            std::vector<int> bindTypes;
            bool ascending = forward != (index >= 0 && schema_.indexes[index].descending);
            if (from) {
                where = " WHERE " +
                        AfterPredicate(index, *from, ascending ? ">" : "<", binds, bindTypes);
            }
            // A key-only read names nothing beyond the tag's columns, so SQLite
            // answers it from the index alone.
            std::string sql = (keyOnly ? KeySelectList(index) : selectList_) + " FROM records" +
                              where + OrderBy(index, ascending) + " LIMIT ?";
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(sql, s)) return rc;
            Stmt guard(s);
            int n = BindAll(s, binds, bindTypes);
            if (from) sqlite3_bind_int64(s, ++n, from->recno);
            sqlite3_bind_int(s, ++n, limit);
            return ReadRows(s, out, keyOnly ? index : -1);
        });
    }

    int32_t Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                 std::vector<Row> &out) override {
        return Reading([&]() -> int32_t {
            out.clear();
            if (int32_t rc = RestoreTags()) return rc;
            const IndexDef &ix = schema_.indexes[index];
            std::vector<Value> bound = key;
            if (partial && ix.descending && !bound.empty()) {
                // In descending order the first row at or after a prefix is the
                // greatest key that starts with it.
                // The collation upper-cases both sides of a case-insensitive
                // tag, and 0xFF would become 0x9F there: 0xF7 is the greatest
                // byte that upper-casing leaves as it is.
                const FieldDef &f = schema_.fields[ix.fields[bound.size() - 1]];
                auto &s = std::get<std::string>(bound.back());
                const char fill = f.type == DBE_T_CISTRING ? '\xF7' : '\xFF';
                if (s.size() < f.length) s.append(f.length - s.size(), fill);
            }
            std::vector<const Value *> binds;
            std::vector<int> bindTypes;
            std::string pred =
                KeyPredicate(ix, bound, ix.descending ? "<" : ">", true, binds, bindTypes);
            std::string sql = selectList_ + " FROM records WHERE " + pred +
                              OrderBy(index, !ix.descending) + " LIMIT ?";
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(sql, s)) return rc;
            Stmt guard(s);
            int n = BindAll(s, binds, bindTypes);
            sqlite3_bind_int(s, ++n, limit);
            return ReadRows(s, out);
        });
    }

    int32_t Fetch(uint32_t recno, std::optional<Row> &out) override {
        return Reading([&]() -> int32_t {
            out.reset();
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(selectList_ + " FROM records WHERE _recno=?", s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, recno);
            std::vector<Row> rows;
            if (int32_t rc = ReadRows(s, rows)) return rc;
            if (!rows.empty()) out = std::move(rows.front());
            return DBE_SUCCESS;
        });
    }

    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override {
        return Reading([&]() -> int32_t {
            out.reset();
            sqlite3_stmt *s;
            std::string sql =
                "SELECT " + Quote(schema_.fields[field].name) + " FROM records WHERE _recno=?";
            if (int32_t rc = Prepare(sql, s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, recno);
            int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE)
                return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
            if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
            if (sqlite3_column_type(s, 0) == SQLITE_NULL) return DBE_SUCCESS;
            const char *p = static_cast<const char *>(sqlite3_column_blob(s, 0));
            int n = sqlite3_column_bytes(s, 0);
            std::string bytes(p ? p : "", static_cast<size_t>(n));
            if (sqlite3_column_type(s, 0) == SQLITE_TEXT) {
                std::string cp;
                if (TextFault fault = TextFromUtf8(schema_.fields[field], bytes, cp);
                    fault != TextFault::kNone)
                    return FailStoredText(TableName(), recno, schema_.fields[field], fault);
                bytes = std::move(cp);
            }
            out = std::move(bytes);
            return DBE_SUCCESS;
        });
    }

    int32_t Count(uint32_t &count) override {
        return Reading([&]() -> int32_t {
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("SELECT count(*) FROM records", s)) return rc;
            Stmt guard(s);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
            count = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
            return DBE_SUCCESS;
        });
    }

    int32_t CountBefore(int index, const Row &row, uint32_t &count) override {
        return Reading([&]() -> int32_t {
            if (int32_t rc = RestoreTags()) return rc;
            std::vector<const Value *> binds;
            std::vector<int> bindTypes;
            bool ascending = !(index >= 0 && schema_.indexes[index].descending);
            std::string sql = "SELECT count(*) FROM records WHERE " +
                              AfterPredicate(index, row, ascending ? "<" : ">", binds, bindTypes);
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(sql, s)) return rc;
            Stmt guard(s);
            int n = BindAll(s, binds, bindTypes);
            sqlite3_bind_int64(s, ++n, row.recno);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
            count = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
            return DBE_SUCCESS;
        });
    }

    int32_t ReserveRecno(uint32_t &recno) override {
        if (readOnly_) return FailReadOnly();
        int64_t v;
        if (int32_t rc = NextCounter("next_recno", v)) return rc;
        recno = static_cast<uint32_t>(v);
        return DBE_SUCCESS;
    }

    int32_t Insert(Row &row, const std::vector<bool> &set) override {
        if (readOnly_) return FailReadOnly();
        int ai = schema_.AutoincField();
        return InWriteTxn([&]() -> int32_t {
            if (ai >= 0) {
                if (!set[ai] || IsNull(row.values[ai]) ||
                    std::get<int64_t>(row.values[ai]) < 0) {
                    int64_t v;
                    if (int32_t rc = NextCounter("next_autoinc", v)) return rc;
                    row.values[ai] = v;
                } else if (int32_t rc = RaiseCounter("next_autoinc",
                                                     std::get<int64_t>(row.values[ai]) + 1)) {
                    return rc;
                }
                lastAutoinc_ = std::get<int64_t>(row.values[ai]);
            }
            if (int32_t rc = DeferTagsWhenEmpty()) return rc;
            if (int32_t rc = CheckUnique(row, nullptr)) return rc;
            // One statement per set of fields written, made once.
            std::string mask(schema_.fields.size(), '0');
            for (size_t i = 0; i < schema_.fields.size(); ++i)
                if (set[i] || static_cast<int>(i) == ai || IsStringType(schema_.fields[i].type))
                    mask[i] = '1';
            auto it = inserts_.find(mask);
            if (it == inserts_.end()) {
                InsertForm form;
                std::string cols = "_recno", marks = "?";
                for (size_t i = 0; i < schema_.fields.size(); ++i) {
                    if (mask[i] == '0') continue;
                    cols += "," + Quote(schema_.fields[i].name);
                    marks += ",?";
                    form.fields.push_back(static_cast<int>(i));
                }
                form.sql = "INSERT INTO records(" + cols + ") VALUES(" + marks + ")";
                it = inserts_.emplace(mask, std::move(form)).first;
            }
            const std::vector<int> &which = it->second.fields;
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(it->second.sql, s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, row.recno);
            for (size_t k = 0; k < which.size(); ++k)
                BindValue(s, static_cast<int>(k + 2), schema_.fields[which[k]].type,
                          row.values[which[k]]);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            return DBE_SUCCESS;
        });
    }

    int32_t Update(const Row &row, const std::vector<bool> &modified) override {
        if (readOnly_) return FailReadOnly();
        std::string sets;
        std::vector<int> which;
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            if (!modified[i]) continue;
            sets += (sets.empty() ? "" : ",") + Quote(schema_.fields[i].name) + "=?";
            which.push_back(static_cast<int>(i));
        }
        if (which.empty()) {
            std::optional<Row> r;
            if (int32_t rc = Fetch(row.recno, r)) return rc;
            return r ? DBE_SUCCESS : Fail(DBE_E_RECORD_NOT_FOUND, std::to_string(row.recno));
        }
        return InWriteTxn([&]() -> int32_t {
            if (int32_t rc = CheckUnique(row, &modified)) return rc;
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("UPDATE records SET " + sets + " WHERE _recno=?", s))
                return rc;
            Stmt guard(s);
            int n = 0;
            for (int f : which) BindValue(s, ++n, schema_.fields[f].type, row.values[f]);
            sqlite3_bind_int64(s, ++n, row.recno);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            if (sqlite3_changes(db_) == 0)
                return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
            return DBE_SUCCESS;
        });
    }

    int32_t Remove(uint32_t recno, const DeleteStamp &stamp) override {
        if (readOnly_) return FailReadOnly();
        const bool had = journalReady_;
        int32_t result = InWriteTxn([&]() -> int32_t {
            if (int32_t rc = MakeJournal()) return rc;
            const std::string columns = FieldColumns();
            {
                sqlite3_stmt *s;
                std::string sql = "INSERT INTO dbe_deleted(" + columns;
                for (const char *c : kJournalColumns)
                    sql += ", " + Quote(c);
                sql += ") SELECT " + columns + ", ?, ?, ? FROM records WHERE _recno=?";
                if (int32_t rc = Prepare(sql, s)) return rc;
                Stmt guard(s);
                BindValue(s, 1, DBE_T_TIMESTAMP, Value(stamp.at));
                BindValue(s, 2, DBE_T_STRING, Value(stamp.user));
                BindValue(s, 3, DBE_T_STRING, Value(stamp.host));
                sqlite3_bind_int64(s, 4, recno);
                int rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
                if (sqlite3_changes(db_) == 0)
                    return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
            }
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("DELETE FROM records WHERE _recno=?", s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, recno);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            return DBE_SUCCESS;
        });
        // A journal made in a write that failed went with its rollback; one
        // made in the caller's transaction goes if that is rolled back.
        journalReady_ = result == DBE_SUCCESS || had;
        return result;
    }

    int32_t Recall(uint32_t recno) override {
        if (readOnly_) return FailReadOnly();
        return InWriteTxn([&]() -> int32_t {
            bool exists = false;
            if (int32_t rc = JournalExists(exists)) return rc;
            if (!exists) return NotInJournal(recno);
            std::vector<Row> rows;
            {
                sqlite3_stmt *s;
                if (int32_t rc = Prepare(selectList_ + " FROM dbe_deleted WHERE _recno=?", s))
                    return rc;
                Stmt guard(s);
                sqlite3_bind_int64(s, 1, recno);
                if (int32_t rc = ReadRows(s, rows)) return rc;
            }
            if (rows.empty()) return NotInJournal(recno);
            const Row &row = rows.front();
            if (int32_t rc = CheckUnique(row, nullptr)) return KeyTaken(rc, recno);
            const std::string columns = FieldColumns();
            const std::string moves[] = {"INSERT INTO records(" + columns + ") SELECT " + columns +
                                             " FROM dbe_deleted WHERE _recno=?",
                                         "DELETE FROM dbe_deleted WHERE _recno=?"};
            for (const std::string &sql : moves) {
                sqlite3_stmt *s;
                if (int32_t rc = Prepare(sql, s)) return rc;
                Stmt guard(s);
                sqlite3_bind_int64(s, 1, recno);
                int rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            }
            // The counters are past both numbers already (they never go
            // back); raising them keeps that true whatever wrote the file.
            if (int32_t rc = RaiseCounter("next_recno", int64_t(recno) + 1)) return rc;
            const int ai = schema_.AutoincField();
            if (ai >= 0 && !IsNull(row.values[ai]))
                if (int32_t rc =
                        RaiseCounter("next_autoinc", std::get<int64_t>(row.values[ai]) + 1))
                    return rc;
            return DBE_SUCCESS;
        });
    }

    int32_t Purge(uint32_t recno) override {
        if (readOnly_) return FailReadOnly();
        return InWriteTxn([&]() -> int32_t {
            bool exists = false;
            if (int32_t rc = JournalExists(exists)) return rc;
            if (!exists) return NotInJournal(recno);
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("DELETE FROM dbe_deleted WHERE _recno=?", s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, recno);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            return sqlite3_changes(db_) == 0 ? NotInJournal(recno) : DBE_SUCCESS;
        });
    }

    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override {
        // Without the table lock: the journal only changes through the
        // table's handles, so reading it stands in nobody's way, and a
        // handle that holds its table exclusively can still read it.
        auto journal = std::make_unique<SqliteStore>();
        if (int32_t rc = journal->OpenJournalOf(path_)) return rc;
        out = std::move(journal);
        return DBE_SUCCESS;
    }

    int32_t LastAutoinc(int64_t &value) override {
        value = lastAutoinc_;
        return DBE_SUCCESS;
    }

    int32_t Begin() override {
        // A store of the journal only reads: it must not take the file's
        // write lock from the table's own store in the same transaction.
        if (inTxn_ || journalView_) return DBE_SUCCESS;
        // A table this handle only reads joins the transaction for reading.
        int rc =
            sqlite3_exec(db_, readOnly_ ? "BEGIN" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        inTxn_ = true;
        return DBE_SUCCESS;
    }
    int32_t Commit() override {
        if (!inTxn_) return DBE_SUCCESS;
        loadChecked_ = false;
        int32_t written = RestoreTags();
        if (written == DBE_SUCCESS) written = WriteCounters();
        counters_.clear();
        if (written != DBE_SUCCESS) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            inTxn_ = false;
            journalReady_ = false;
            return written;
        }
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            int32_t code = MapSqlite(rc, db_, path_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            inTxn_ = false;
            journalReady_ = false;
            return code;
        }
        inTxn_ = false;
        return DBE_SUCCESS;
    }
    int32_t Rollback() override {
        if (!inTxn_) return DBE_SUCCESS;
        counters_.clear();
        // The rollback brings the dropped indexes back itself.
        deferredTags_.clear();
        loadChecked_ = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTxn_ = false;
        journalReady_ = false;
        return DBE_SUCCESS;
    }
    bool InTransaction() const override { return inTxn_; }

    int32_t CreateIndex(const IndexDef &ix) override {
        if (readOnly_) return FailReadOnly();
        std::string fields;
        for (int f : ix.fields) fields += (fields.empty() ? "" : ";") + schema_.fields[f].name;
        std::string sql = "BEGIN IMMEDIATE; INSERT INTO dbe_indexes(name, fields, is_unique,"
                          " descending) VALUES(" +
                          SqlLiteral(ix.name) + "," + SqlLiteral(fields) + "," +
                          (ix.unique ? "1" : "0") + "," + (ix.descending ? "1" : "0") + ");" +
                          TagStatement(schema_, ix) + "; COMMIT;";
        char *err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        const std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if (rc != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return MapSqlite(rc, message, path_);
        }
        for (auto &[k, s] : stmts_) sqlite3_finalize(s);
        stmts_.clear();
        schema_.indexes.push_back(ix);
        catalogue_.indexes.push_back(ix);
        return DBE_SUCCESS;
    }

    int32_t Check() override {
        if (int32_t rc = WriteCounters()) return rc;
        return Reading([&]() -> int32_t {
            sqlite3_stmt *s = nullptr;
            int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &s, nullptr);
            if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
            std::string result;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                result += reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            if (result != "ok") return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + result);
            return journalView_ ? DBE_SUCCESS : CheckJournal();
        });
    }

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
    // --- reaching the file ---------------------------------------------------

    void CloseDb() {
        for (auto &[k, s] : stmts_)
            sqlite3_finalize(s);
        stmts_.clear();
        if (db_) {
            if (inTxn_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
    }

    // A connection as `access` says, read once so that SQLite meets the
    // files beside the table; SQLite's code, its message in `error`.
    int Connect(FileAccess access, std::string &error) {
        CloseDb();
        os::FileStamp stamp;
        if (access == FileAccess::kSnapshot && !TakeStamp(path_, stamp)) {
            error = os::LastError();
            return SQLITE_CANTOPEN;
        }
        int rc = OpenTableConnection(path_, access, false, db_, error);
        if (rc != SQLITE_OK) return rc;
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM main.sqlite_master LIMIT 1", -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            CloseDb();
            return rc;
        }
        access_ = access;
        // SQLite opens a file it may not write for reading, unasked.
        if (access == FileAccess::kWrite && sqlite3_db_readonly(db_, "main") == 1)
            access_ = FileAccess::kRead;
        stamp_ = stamp;
        return SQLITE_OK;
    }

    // The file for writing where this user may; else for reading with
    // SQLite's locks, which needs its log and shared-memory files beside it;
    // else, where those can neither be found nor made (a read-only folder or
    // medium), as it is, as long as no writer's log holds commits that the
    // file lacks.
    int32_t OpenFile() {
        std::string error;
        int rc = SQLITE_OK;
        for (FileAccess access : {FileAccess::kWrite, FileAccess::kRead, FileAccess::kSnapshot}) {
            if (access == FileAccess::kSnapshot && LogHasContent(path_)) break;
            rc = Connect(access, error);
            if (rc == SQLITE_OK) {
                if (access_ != FileAccess::kWrite) readOnlyReason_ = WhyReadOnly();
                return DBE_SUCCESS;
            }
            if (!ReachesTooFar(rc)) break;
        }
        return MapSqlite(rc, error, path_);
    }

    std::string WhyReadOnly() const {
        if (os::OnReadOnlyMedium(path_)) return "it lies on a read-only medium";
        if (!os::MayWrite(path_)) return "this user may not write the table file";
        if (!os::MayWrite(FolderOf(path_))) return "this user may not write in its folder";
        return "this user may not write the files beside it";
    }

    int32_t FailReadOnly() const {
        std::string why = readOnlyReason_;
        if (access_ == FileAccess::kWrite)
            why = "this user cannot write its lock file " + path_ + ".lck";
        return Fail(DBE_E_READ_ONLY, path_ + ": " + why);
    }

    // --- a file read as it is -------------------------------------------------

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
            os::FileStamp now;
            if (TakeStamp(path_, now) && now == stamp_ && !LogHasContent(path_)) return rc;
        }
        return Fail(DBE_E_IO, path_ + ": the table file keeps changing while it is read");
    }

    int32_t Refresh() {
        os::FileStamp now;
        if (!TakeStamp(path_, now)) return Fail(DBE_E_IO, path_ + ": " + os::LastError());
        const bool log = LogHasContent(path_);
        if (now == stamp_ && !log) return DBE_SUCCESS;
        const bool inTxn = inTxn_;
        std::string error;
        int rc = Connect(log ? FileAccess::kRead : FileAccess::kSnapshot, error);
        inTxn_ = false;
        if (rc != SQLITE_OK) return MapSqlite(rc, error, path_);
        // Still the table it was, with the tags it had.
        std::vector<StoredObject> objects;
        Schema read;
        if ((rc = ReadStoredObjects(db_, objects)) != SQLITE_OK) return MapSqlite(rc, db_, path_);
        if (!CatalogueFault(objects).empty() || ReadCatalogue(read) != DBE_SUCCESS ||
            !SameFields(catalogue_, read) || !SchemaFault(objects, read).empty())
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": the table file was replaced while open");
        if (journalView_)
            if (int32_t code = MakeJournalView()) return code;
        if (inTxn) {
            if ((rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK)
                return MapSqlite(rc, db_, path_);
            inTxn_ = true;
        }
        return DBE_SUCCESS;
    }

    // --- the schema ---------------------------------------------------------

    int32_t CreateSchema(const std::vector<FieldDef> &fields) {
        Schema made;
        made.fields = fields;
        std::string sql = "PRAGMA journal_mode=WAL; BEGIN;";
        for (const std::string &statement : CatalogueStatements())
            sql += statement + ";";
        sql += std::string("INSERT INTO dbe_table VALUES('format','") + kFormat +
               "'),('next_recno',1),('next_autoinc',1);";
        sql += RecordsStatement(made) + ";";
        for (size_t i = 0; i < fields.size(); ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, ",%d,%u,%d);", fields[i].type, fields[i].length,
                          fields[i].decimals);
            sql += "INSERT INTO dbe_fields VALUES(" + std::to_string(i + 1) + "," +
                   SqlLiteral(fields[i].name) + buf;
        }
        sql += "COMMIT;";
        char *err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        return LoadSchema();
    }

    // The catalogue, read only from a file whose catalogue tables are the
    // engine's, and taken only when the rest of the file is what it
    // describes.
    int32_t LoadSchema() {
        std::vector<StoredObject> objects;
        if (int rc = ReadStoredObjects(db_, objects)) return MapSqlite(rc, db_, path_);
        if (std::string fault = CatalogueFault(objects); !fault.empty())
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + fault);
        Schema loaded;
        if (int32_t rc = ReadCatalogue(loaded)) return rc;
        if (std::string fault = SchemaFault(objects, loaded); !fault.empty())
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + fault);
        catalogue_ = loaded;
        schema_ = std::move(loaded);
        BuildColumnList();
        return DBE_SUCCESS;
    }

    int32_t ReadCatalogue(Schema &out) {
        out = Schema();
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(db_, "SELECT value FROM dbe_table WHERE key='format'", -1, &s,
                                    nullptr);
        // The catalogue may have been edited by hand: any value may be NULL,
        // of another kind, or out of range.
        bool ok = rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
        const char *format =
            ok ? reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) : nullptr;
        ok = format && std::strcmp(format, kFormat) == 0;
        sqlite3_finalize(s);
        if (!ok) return Fail(DBE_E_NOT_A_TABLE, path_ + ": no table format");
        rc = sqlite3_prepare_v2(db_,
                                "SELECT name, type, length, decimals FROM dbe_fields ORDER BY num",
                                -1, &s, nullptr);
        if (rc != SQLITE_OK) return Fail(DBE_E_NOT_A_TABLE, path_);
        auto number = [&](int column, int64_t most, int64_t &value) {
            value = sqlite3_column_int64(s, column);
            return sqlite3_column_type(s, column) == SQLITE_INTEGER && value >= 0 && value <= most;
        };
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            FieldDef f;
            if (!NameFromColumn(s, 0, f.name)) {
                sqlite3_finalize(s);
                return FailCatalogueText(TableName(), "the name of field " +
                                                          std::to_string(out.fields.size() + 1));
            }
            int64_t type, length, decimals;
            if (!number(1, UINT16_MAX, type) || !number(2, UINT32_MAX, length) ||
                !number(3, UINT16_MAX, decimals)) {
                sqlite3_finalize(s);
                return Fail(DBE_E_NOT_A_TABLE,
                            path_ + ": field " + f.name +
                                ": type, length or decimals not a number in range");
            }
            f.type = static_cast<uint16_t>(type);
            f.length = static_cast<uint32_t>(length);
            f.decimals = static_cast<uint16_t>(decimals);
            out.fields.push_back(f);
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return Fail(DBE_E_NOT_A_TABLE, path_);
        std::string error;
        if (!CheckFields(out.fields, error)) return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + error);
        out.Layout();
        rc = sqlite3_prepare_v2(
            db_, "SELECT name, fields, is_unique, descending FROM dbe_indexes ORDER BY num", -1, &s,
            nullptr);
        if (rc != SQLITE_OK) return Fail(DBE_E_NOT_A_TABLE, path_);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            IndexDef ix;
            std::string fields;
            if (!NameFromColumn(s, 0, ix.name) || !NameFromColumn(s, 1, fields)) {
                sqlite3_finalize(s);
                return FailCatalogueText(TableName(), "the definition of index " +
                                                          std::to_string(out.indexes.size() + 1));
            }
            ix.unique = sqlite3_column_int(s, 2) != 0;
            ix.descending = sqlite3_column_int(s, 3) != 0;
            size_t start = 0;
            while (start <= fields.size()) {
                size_t semi = fields.find(';', start);
                std::string name = fields.substr(start, semi - start);
                int f = out.FieldIndex(name);
                if (f < 0) {
                    sqlite3_finalize(s);
                    return Fail(DBE_E_NOT_A_TABLE, path_ + ": index " + ix.name);
                }
                ix.fields.push_back(f);
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
            out.indexes.push_back(std::move(ix));
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return Fail(DBE_E_NOT_A_TABLE, path_);
        return DBE_SUCCESS;
    }

    // A name of the catalogue; false when it is no Windows-1252 text (or
    // holds a NUL, where a C string of it would end).
    static bool NameFromColumn(sqlite3_stmt *s, int col, std::string &out) {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        std::string_view utf8(p ? p : "",
                              p ? static_cast<size_t>(sqlite3_column_bytes(s, col)) : 0);
        return Utf8ToCp1252(utf8, out) && out.find('\0') == std::string::npos;
    }

    // The table as its errors name it: the file name without the folder.
    std::string_view TableName() const {
        std::string_view p = path_;
        size_t slash = p.rfind('/');
        return slash == std::string_view::npos ? p : p.substr(slash + 1);
    }

    std::string KeyColumn(int f) const { return SqlKeyColumn(schema_.fields[f]); }

    // A parameter compared with a key column, in the tag's collation.
    std::string BoundMarker(int f) const {
        const FieldDef &fd = schema_.fields[f];
        if (fd.type == DBE_T_STRING) return "? COLLATE dbe_char";
        if (fd.type == DBE_T_CISTRING) return "? COLLATE dbe_cichar";
        return "?";
    }

    std::string KeySelectList(int index) const {
        std::string list = "SELECT _recno";
        for (int f : schema_.indexes[index].fields)
            list += ", " + Quote(schema_.fields[f].name);
        return list;
    }

    void BuildColumnList() {
        selectList_ = "SELECT _recno";
        for (const auto &f : schema_.fields) {
            if (IsBlobType(f.type))
                selectList_ += ", (" + Quote(f.name) + " IS NOT NULL)";
            else
                selectList_ += ", " + Quote(f.name);
        }
        for (auto &[k, s] : stmts_) sqlite3_finalize(s);
        stmts_.clear();
    }

    std::string OrderBy(int index, bool ascending) const {
        const char *dir = ascending ? " ASC" : " DESC";
        if (index < 0) return std::string(" ORDER BY _recno") + dir;
        std::string o = " ORDER BY ";
        for (int f : schema_.indexes[index].fields) o += KeyColumn(f) + dir + ", ";
        return o + "_recno" + dir;
    }

    // "Comes after `from`" in the order of `index` by `op` ('>' walks
    // ascending keys, '<' descending), record number last.
    std::string AfterPredicate(int index, const Row &from, const char *op,
                               std::vector<const Value *> &binds, std::vector<int> &types) const {
        if (index < 0) return std::string("_recno ") + op + " ?";
        const IndexDef &ix = schema_.indexes[index];
        std::vector<Value> key;
        for (int f : ix.fields) key.push_back(from.values[f]);
        return KeyPredicate(ix, key, op, false, binds, types, &from, true);
    }

    // Lexicographic comparison of the index's first key.size() columns (and
    // the record number when `withRecno`) with the bound values. NULL sorts
    // first, as the empty value does in the engine's key order.
    std::string KeyPredicate(const IndexDef &ix, const std::vector<Value> &key, const char *op,
                             bool inclusive, std::vector<const Value *> &binds,
                             std::vector<int> &types, const Row *from = nullptr,
                             bool withRecno = false) const {
        // Row values compare NULL as unknown, so they serve only where no NULL
        // can take part: no empty bound, and either a '>' walk (NULL is before
        // every bound) or string columns only (strings are never NULL).
        bool anyNull = false, allStrings = true;
        for (const auto &v : key) anyNull |= IsNull(v);
        for (size_t i = 0; i < key.size(); ++i)
            allStrings &= IsStringType(schema_.fields[ix.fields[i]].type);
        if (op[0] == '<' && !allStrings) anyNull = true;
        size_t m = key.size();
        keyStore_.assign(key.begin(), key.end());
        if (!anyNull) {
            std::string l = "(", r = "(";
            // The collation goes on the bound side: with it on the column,
            // the planner cannot range-search the tag and scans it from the
            // start for every batch.
            for (size_t i = 0; i < m; ++i) {
                l += (i ? ", " : "") + Quote(schema_.fields[ix.fields[i]].name);
                r += (i ? ", " : "") + BoundMarker(ix.fields[i]);
                binds.push_back(&keyStore_[i]);
                types.push_back(schema_.fields[ix.fields[i]].type);
            }
            if (withRecno) {
                l += ", _recno";
                r += ", ?";
            }
            std::string cmp = std::string(op) + (inclusive ? "=" : "");
            if (m == 1 && !withRecno)
                return Quote(schema_.fields[ix.fields[0]].name) + " " + cmp + " " + BoundMarker(ix.fields[0]);
            return l + ") " + cmp + " " + r + ")";
        }
        (void)from;
        std::string tail = withRecno ? std::string("_recno ") + op + " ?" : (inclusive ? "1" : "0");
        bool greater = op[0] == '>';
        for (size_t k = m; k-- > 0;) {
            std::string term;
            if (IsNull(keyStore_[k])) {
                term = greater ? "(" + Quote(schema_.fields[ix.fields[k]].name) +
                                     " IS NOT NULL OR (" + Quote(schema_.fields[ix.fields[k]].name) +
                                     " IS NULL AND " + tail + "))"
                               : "(" + Quote(schema_.fields[ix.fields[k]].name) + " IS NULL AND " +
                                     tail + ")";
            } else {
                std::string nul = greater ? "" : " OR " + Quote(schema_.fields[ix.fields[k]].name) +
                                                     " IS NULL";
                const std::string col = Quote(schema_.fields[ix.fields[k]].name);
                const std::string bound = BoundMarker(ix.fields[k]);
                term = "(" + col + " " + op + " " + bound + nul + " OR (" + col + " = " + bound + " AND " +
                       tail + "))";
            }
            tail = term;
        }
        // Parameters appear in text order: walk again to list them.
        for (size_t k = 0; k < m; ++k) {
            if (IsNull(keyStore_[k])) continue;
            binds.push_back(&keyStore_[k]);
            types.push_back(schema_.fields[ix.fields[k]].type);
            binds.push_back(&keyStore_[k]);
            types.push_back(schema_.fields[ix.fields[k]].type);
        }
        return tail;
    }

    int BindAll(sqlite3_stmt *s, const std::vector<const Value *> &binds,
                const std::vector<int> &types) {
        int n = 0;
        for (size_t i = 0; i < binds.size(); ++i)
            BindValue(s, ++n, static_cast<uint16_t>(types[i]), *binds[i]);
        return n;
    }

    void BindValue(sqlite3_stmt *s, int n, uint16_t type, const Value &v) {
        BindSqliteValue(s, n, type, v);
    }

    // Rows of a statement that selects _recno and then selectList_'s
    // columns, or, for a key-only read of `keyIndex`, that index's key
    // fields. A row with a text that cannot be read ends them: the rows
    // before it are in `out`, and the answer is DBE_E_UNREADABLE_TEXT.
    int32_t ReadRows(sqlite3_stmt *s, std::vector<Row> &out, int keyIndex = -1) {
        const size_t n = schema_.fields.size();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Row row;
            row.recno = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
            row.values.resize(n);
            if (keyIndex < 0) {
                for (size_t i = 0; i < n; ++i)
                    if (int32_t fail =
                            DecodeColumn(s, static_cast<int>(i + 1), i, row.recno, row.values[i]))
                        return fail;
            } else {
                row.keyIndex = keyIndex;
                int col = 0;
                for (int f : schema_.indexes[keyIndex].fields)
                    if (int32_t fail = DecodeColumn(s, ++col, size_t(f), row.recno, row.values[f]))
                        return fail;
            }
            out.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        return DBE_SUCCESS;
    }

    // The value of field `field` from column `col` of a row of record
    // `recno`, as selectList_ selects it (a blob as 1 or null). Every read
    // of stored values comes through here.
    int32_t DecodeColumn(sqlite3_stmt *s, int col, size_t field, uint32_t recno, Value &v) const {
        const FieldDef &f = schema_.fields[field];
        const int ct = sqlite3_column_type(s, col);
        v = Value();
        if (IsStringType(f.type)) {
            // Strings are never null: an empty text is the empty value.
            std::string cp;
            if (ct != SQLITE_NULL) {
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
                std::string_view utf8(p ? p : "",
                                      static_cast<size_t>(sqlite3_column_bytes(s, col)));
                if (TextFault fault = TextFromUtf8(f, utf8, cp); fault != TextFault::kNone)
                    return FailStoredText(TableName(), recno, f, fault);
            }
            v = std::move(cp);
            return DBE_SUCCESS;
        }
        if (ct == SQLITE_NULL) return DBE_SUCCESS;
        switch (f.type) {
        case 5: case 6: case 7: case 8:
            if (sqlite3_column_int(s, col)) v = int64_t(1);
            break;
        case 2: case 10: case 17: v = sqlite3_column_double(s, col); break;
        case 3: case 9: {
            int64_t j;
            if (ParseDate(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), "", j))
                v = j;
            break;
        }
        case 14: {
            int64_t ts;
            if (ParseTimestamp(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), ts))
                v = ts;
            break;
        }
        case 16: {
            const char *p = static_cast<const char *>(sqlite3_column_blob(s, col));
            v = std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, col)));
            break;
        }
        default: v = sqlite3_column_int64(s, col); break;
        }
        return DBE_SUCCESS;
    }

    int32_t Prepare(const std::string &sql, sqlite3_stmt *&out) {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) {
            out = it->second;
            return DBE_SUCCESS;
        }
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        stmts_.emplace(sql, out);
        return DBE_SUCCESS;
    }

    // Filling an empty table inside a transaction (an import): an index
    // built once from all rows at the commit is far quicker than one grown
    // by every insert, so the tags that only order are dropped at the first
    // insert and made again before anything reads in their order. Unique
    // tags stay, as the key checks of every insert read them. Dropping and
    // making them again are part of the transaction: a rollback leaves the
    // table as it was, indexes included.
    int32_t DeferTagsWhenEmpty() {
        if (!inTxn_ || loadChecked_ || journalView_) return DBE_SUCCESS;
        loadChecked_ = true;
        std::vector<const IndexDef *> ordering;
        for (const IndexDef &ix : schema_.indexes)
            if (!ix.unique) ordering.push_back(&ix);
        if (ordering.empty()) return DBE_SUCCESS;
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("SELECT EXISTS(SELECT 1 FROM records)", s)) return rc;
        {
            Stmt guard(s);
            if (sqlite3_step(s) != SQLITE_ROW) return MapSqlite(sqlite3_errcode(db_), db_, path_);
            if (sqlite3_column_int(s, 0) != 0) return DBE_SUCCESS;
        }
        // Made again as CreateIndex made them: from the catalogue, never
        // from a text the file holds.
        for (const IndexDef *ix : ordering) {
            const std::string sql = "DROP INDEX " + Quote(TagIndexName(*ix));
            const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
            deferredTags_.push_back(TagStatement(schema_, *ix));
        }
        return DBE_SUCCESS;
    }
    int32_t RestoreTags() {
        if (deferredTags_.empty()) return DBE_SUCCESS;
        // A tag made from all rows is a sort: a second thread sorts one part
        // while the first reads on (a million articles: 2.4 s less).
        sqlite3_exec(db_,
                     (std::string("PRAGMA threads=2; PRAGMA cache_size=") + kSortCacheSize).c_str(),
                     nullptr, nullptr, nullptr);
        int32_t result = DBE_SUCCESS;
        while (!deferredTags_.empty()) {
            const int rc =
                sqlite3_exec(db_, deferredTags_.back().c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                result = MapSqlite(rc, db_, path_);
                break;
            }
            deferredTags_.pop_back();
        }
        sqlite3_exec(db_,
                     (std::string("PRAGMA threads=0; PRAGMA cache_size=") + kCacheSize).c_str(),
                     nullptr, nullptr, nullptr);
        return result;
    }

    template <class F> int32_t InWriteTxn(F body) {
        if (inTxn_) return body();
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        int32_t r = body();
        if (r != DBE_SUCCESS) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return r;
        }
        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            int32_t code = MapSqlite(rc, db_, path_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return code;
        }
        return DBE_SUCCESS;
    }

    // The counters of dbe_table. Inside a transaction, which holds the
    // file's write lock from its start, they are kept here and written back
    // once before the commit: nobody else can take a number meanwhile, and a
    // rollback drops them with everything else.
    struct Counter {
        int64_t value = 0;
        bool changed = false;
    };

    int32_t HeldCounter(const char *key, Counter *&out) {
        auto it = counters_.find(key);
        if (it == counters_.end()) {
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("SELECT value FROM dbe_table WHERE key=?", s)) return rc;
            Stmt guard(s);
            sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
            it = counters_.emplace(key, Counter{sqlite3_column_int64(s, 0), false}).first;
        }
        out = &it->second;
        return DBE_SUCCESS;
    }

    int32_t WriteCounters() {
        for (auto &[key, counter] : counters_) {
            if (!counter.changed) continue;
            sqlite3_stmt *s;
            if (int32_t rc = Prepare("UPDATE dbe_table SET value=? WHERE key=?", s)) return rc;
            Stmt guard(s);
            sqlite3_bind_int64(s, 1, counter.value);
            sqlite3_bind_text(s, 2, key.c_str(), -1, SQLITE_STATIC);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
            counter.changed = false;
        }
        return DBE_SUCCESS;
    }

    int32_t NextCounter(const char *key, int64_t &value) {
        value = 0;
        if (inTxn_) {
            Counter *c;
            if (int32_t rc = HeldCounter(key, c)) return rc;
            value = c->value++;
            c->changed = true;
            return DBE_SUCCESS;
        }
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(std::string("UPDATE dbe_table SET value=value+1 WHERE key='") +
                                     key + "' RETURNING value-1",
                                 s))
            return rc;
        Stmt guard(s);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
        value = sqlite3_column_int64(s, 0);
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        return DBE_SUCCESS;
    }

    int32_t RaiseCounter(const char *key, int64_t atLeast) {
        if (inTxn_) {
            Counter *c;
            if (int32_t rc = HeldCounter(key, c)) return rc;
            if (c->value < atLeast) {
                c->value = atLeast;
                c->changed = true;
            }
            return DBE_SUCCESS;
        }
        sqlite3_stmt *s;
        if (int32_t rc = Prepare(std::string("UPDATE dbe_table SET value=max(value, ?) WHERE key='") +
                                     key + "'",
                                 s))
            return rc;
        Stmt guard(s);
        sqlite3_bind_int64(s, 1, atLeast);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        return DBE_SUCCESS;
    }

    // A unique tag refuses a second record with the same full key. Empty
    // keys are exempt, as they are in the tags of the host's tables.
    int32_t CheckUnique(const Row &row, const std::vector<bool> *modified) {
        for (const auto &ix : schema_.indexes) {
            if (!ix.unique) continue;
            bool touched = modified == nullptr, allNull = true;
            for (int f : ix.fields) {
                if (modified && (*modified)[f]) touched = true;
                if (!IsNull(row.values[f])) allNull = false;
            }
            if (!touched || allNull) continue;
            // The statement depends on the tag and on which key fields are empty.
            std::string form = ix.name + '\n';
            for (int f : ix.fields)
                form += IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type) ? '0' : '1';
            auto it = uniqueChecks_.find(form);
            if (it == uniqueChecks_.end()) {
                std::string sql = "SELECT 1 FROM records WHERE _recno<>?";
                for (int f : ix.fields) {
                    if (IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type))
                        sql += " AND " + Quote(schema_.fields[f].name) + " IS NULL";
                    else
                        sql += " AND " + KeyColumn(f) + " = ?";
                }
                sql += " LIMIT 1";
                it = uniqueChecks_.emplace(form, std::move(sql)).first;
            }
            sqlite3_stmt *s;
            if (int32_t rc = Prepare(it->second, s)) return rc;
            Stmt guard(s);
            int n = 1;
            sqlite3_bind_int64(s, 1, row.recno);
            for (int f : ix.fields)
                if (!(IsNull(row.values[f]) && !IsStringType(schema_.fields[f].type)))
                    BindValue(s, ++n, schema_.fields[f].type, row.values[f]);
            int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) return Fail(DBE_E_DUPLICATE_KEY, "index " + ix.name);
            if (rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        }
        return DBE_SUCCESS;
    }

    // --- the journal of deleted records ------------------------------------
    // dbe_deleted holds a deleted record under its number with the columns
    // it had in `records`, and the journal's own columns after them: the
    // moment of the delete in UTC (as timestamps are kept), user and host.

    // The columns of the table's own fields.
    std::string FieldColumns() const {
        std::string columns = "_recno";
        for (const auto &f : catalogue_.fields)
            columns += ", " + Quote(f.name);
        return columns;
    }

    int32_t MakeJournal() {
        if (journalReady_) return DBE_SUCCESS;
        std::string sql = JournalStatement(catalogue_);
        sql.insert(std::strlen("CREATE TABLE "), "IF NOT EXISTS ");
        char *err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        return DBE_SUCCESS;
    }

    int32_t JournalExists(bool &exists) {
        if (journalReady_) {
            exists = true;
            return DBE_SUCCESS;
        }
        sqlite3_stmt *s;
        if (int32_t rc = Prepare("SELECT 1 FROM main.sqlite_master WHERE type='table'"
                                 " AND name='dbe_deleted'",
                                 s))
            return rc;
        Stmt guard(s);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
        exists = rc == SQLITE_ROW;
        return DBE_SUCCESS;
    }

    static int32_t NotInJournal(uint32_t recno) {
        return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno) +
                                                " is not in the journal of deleted records");
    }

    // A unique tag's key that a recall would give twice: 5045 naming the
    // record and the tag (the key check names it as "index NAME").
    static int32_t KeyTaken(int32_t rc, uint32_t recno) {
        if (rc != DBE_E_DUPLICATE_KEY) return rc;
        std::string tag = LastErrorDetail();
        if (tag.rfind("index ", 0) == 0) tag = tag.substr(6);
        return Fail(rc, "record " + std::to_string(recno) + " cannot be recalled: its key in tag " +
                            tag + " is taken by now");
    }

    // In a store of the journal (OpenJournal), the journal stands in for the
    // table: a temporary view named `records`, which this connection finds
    // before the file's own table, shows the journal's rows with the
    // journal's columns as fields, so that every read above goes to it
    // unchanged. Before the first delete there is no journal: the view is
    // then the table's columns without a row.
    int32_t ShowJournal() {
        AddJournalFields(schema_);
        schema_.indexes.clear();
        if (int32_t rc = MakeJournalView()) return rc;
        journalView_ = true;
        BuildColumnList();
        return DBE_SUCCESS;
    }

    // The view of ShowJournal on this connection (made again on a new one).
    int32_t MakeJournalView() {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        const size_t own = catalogue_.fields.size();
        std::string sql = "CREATE TEMP VIEW records AS SELECT " + FieldColumns();
        for (int i = 0; i < kJournalFieldCount; ++i)
            sql += ", " + (exists ? Quote(kJournalColumns[i]) : std::string("NULL")) + " AS " +
                   Quote(schema_.fields[own + i].name);
        sql += exists ? " FROM main.dbe_deleted" : " FROM main.records WHERE 0";
        char *err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
        return DBE_SUCCESS;
    }

    // Every record number is in the table or in the journal, not in both,
    // and the journal's numbers were handed out by the counter.
    int32_t CheckJournal() {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        if (!exists) return DBE_SUCCESS;
        const struct {
            const char *sql;
            const char *fault;
        } checks[] = {
            {"SELECT count(*) FROM records JOIN dbe_deleted USING(_recno)",
             "records both in the table and in its journal of deleted records"},
            {"SELECT count(*) FROM dbe_deleted WHERE _recno >="
             " (SELECT value FROM dbe_table WHERE key='next_recno')",
             "record numbers in the journal beyond the counter"},
        };
        for (const auto &c : checks) {
            sqlite3_stmt *s = nullptr;
            int rc = sqlite3_prepare_v2(db_, c.sql, -1, &s, nullptr);
            if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
            rc = sqlite3_step(s);
            const int64_t count = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
            sqlite3_finalize(s);
            if (rc != SQLITE_ROW) return MapSqlite(rc, db_, path_);
            if (count != 0) return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + c.fault);
        }
        return DBE_SUCCESS;
    }

    sqlite3 *db_ = nullptr;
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
    int64_t lastAutoinc_ = 0;
    bool journalReady_ = false; // dbe_deleted is known to exist
    bool journalView_ = false;  // this store shows the journal (OpenJournal)
};

bool HasSqliteHeader(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[16] = {};
    size_t n = std::fread(head, 1, 16, f);
    std::fclose(f);
    return n == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace

int32_t CreateSqliteTable(const std::string &path, const std::vector<FieldDef> &fields,
                          std::unique_ptr<TableStore> &out) {
    os::FileFacts facts;
    if (os::ReadFacts(path, false, facts)) return Fail(DBE_E_TABLE_EXISTS, path);
    auto store = std::make_unique<SqliteStore>();
    if (int32_t rc = store->Create(path, fields)) {
        store.reset();
        if (os::ReadFacts(path, false, facts) && facts.kind == os::FileKind::kFile)
            std::remove(path.c_str());
        return rc;
    }
    out = std::move(store);
    return DBE_SUCCESS;
}

int32_t OpenSqliteTable(const std::string &path, bool exclusive, bool readOnly,
                        std::unique_ptr<TableStore> &out) {
    os::FileFacts facts;
    if (!os::ReadFacts(path, false, facts)) return Fail(DBE_E_TABLE_NOT_FOUND, path);
    std::string file = path;
    if (facts.kind == os::FileKind::kLink) {
        // A link to another table of the same folder is that table (and
        // takes its lock file); one that leads out of the folder would make
        // whoever may write the folder the one who chooses which file of
        // the opening user's the engine reads and writes.
        std::string target, folder;
        const bool resolved = os::ResolvedPath(path, target);
        const bool inside =
            resolved && os::ResolvedPath(FolderOf(path), folder) && FolderOf(target) == folder;
        if (resolved) file = target;
        if (!inside)
            return Fail(DBE_E_NOT_A_TABLE, path + ": a symbolic link out of the table's folder");
        if (!os::ReadFacts(file, true, facts)) return Fail(DBE_E_TABLE_NOT_FOUND, path);
    }
    if (facts.kind != os::FileKind::kFile || !HasSqliteHeader(file))
        return Fail(DBE_E_NOT_A_TABLE, path);
    auto store = std::make_unique<SqliteStore>();
    if (int32_t rc = store->Open(file, facts.rights, exclusive, readOnly)) return rc;
    out = std::move(store);
    return DBE_SUCCESS;
}

}  // namespace dbe
