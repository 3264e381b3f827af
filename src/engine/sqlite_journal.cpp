// The local store's journal of deleted records. dbe_deleted holds a deleted
// record under its number with the columns it had in `records`, and the
// journal's own columns after them: the moment of the delete in UTC (as
// timestamps are kept), user, host and the delete run (NULL for none). It is
// made by the first delete, so that tables from before it open as ever; a
// journal from before the run's column gets it at its next delete (a file
// open for reading only is never changed), and until then shows no run.
// The runs are numbered by the counter next_run of dbe_table, added with
// the first run.
#include "sqlite_store.h"

#include "dbe.h"
#include "engine_error.h"
#include "sqlite_connection.h"
#include "sqlite_schema.h"
#include "sqlite_values.h"

#include <sqlite3.h>

#include <cstring>

namespace dbe {

int32_t SqliteStore::Remove(uint32_t recno, const DeleteStamp &stamp) {
    if (readOnly_) return FailReadOnly();
    EndLoadKeys();
    const bool had = journalReady_;
    int64_t run = 0; // a run's number drawn in this write
    int32_t result = InWriteTxn([&]() -> int32_t {
        if (int32_t rc = MakeJournal()) return rc;
        if (stamp.run && *stamp.run == 0)
            if (int32_t rc = NextCounter("next_run", run)) return rc;
        const std::string columns = FieldColumns();
        {
            sqlite3_stmt *s;
            std::string sql = "INSERT INTO dbe_deleted(" + columns;
            for (const char *c : kJournalColumns)
                sql += ", " + SqlName(c);
            sql += ") SELECT " + columns + ", ?, ?, ?, ? FROM records WHERE _recno=?";
            if (int32_t rc = Prepare(sql, s)) return rc;
            Stmt guard(s);
            BindSqliteValue(s, 1, DBE_T_TIMESTAMP, Value(stamp.at));
            BindSqliteValue(s, 2, DBE_T_STRING, Value(stamp.user));
            BindSqliteValue(s, 3, DBE_T_STRING, Value(stamp.host));
            if (stamp.run) sqlite3_bind_int64(s, 4, *stamp.run ? *stamp.run : run);
            sqlite3_bind_int64(s, 5, recno);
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
    // A number drawn in a write that failed went with its rollback.
    if (result == DBE_SUCCESS && run != 0) *stamp.run = run;
    return result;
}

int32_t SqliteStore::Recall(uint32_t recno) {
    if (readOnly_) return FailReadOnly();
    EndLoadKeys();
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
            if (int32_t rc = RaiseCounter("next_autoinc", std::get<int64_t>(row.values[ai]) + 1))
                return rc;
        return DBE_SUCCESS;
    });
}

int32_t SqliteStore::Purge(uint32_t recno) {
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

int32_t SqliteStore::OpenJournal(std::unique_ptr<TableStore> &out) {
    // Without the table lock: the journal only changes through the
    // table's handles, so reading it stands in nobody's way, and a
    // handle that holds its table exclusively can still read it.
    auto journal = std::make_unique<SqliteStore>();
    if (int32_t rc = journal->OpenJournalOf(path_)) return rc;
    out = std::move(journal);
    return DBE_SUCCESS;
}

// The columns of the table's own fields.
std::string SqliteStore::FieldColumns() const {
    std::string columns = "_recno";
    for (const auto &f : catalogue_.fields)
        columns += ", " + SqlName(f.name);
    return columns;
}

int32_t SqliteStore::MakeJournal() {
    if (journalReady_) return DBE_SUCCESS;
    bool exists = false, withRun = false;
    if (int32_t rc = JournalExists(exists)) return rc;
    if (exists)
        if (int32_t rc = JournalHasRun(withRun)) return rc;
    int rc = SQLITE_OK;
    if (!exists)
        rc = sqlite3_exec(db_, JournalStatement(catalogue_).c_str(), nullptr, nullptr, nullptr);
    else if (!withRun)
        rc = AlterJournal(db_, "ALTER TABLE main.dbe_deleted ADD COLUMN " + JournalRunColumn());
    if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
    return DBE_SUCCESS;
}

// The journal's statement in the file's schema; empty when there is no
// journal.
int32_t SqliteStore::JournalStatementInFile(std::string &sql) {
    sql.clear();
    sqlite3_stmt *s;
    if (int32_t rc = Prepare("SELECT sql FROM main.sqlite_master WHERE type='table'"
                             " AND name='dbe_deleted'",
                             s))
        return rc;
    Stmt guard(s);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, db_, path_);
    if (rc == SQLITE_ROW)
        if (const unsigned char *text = sqlite3_column_text(s, 0))
            sql = reinterpret_cast<const char *>(text);
    return DBE_SUCCESS;
}

// The file's schema was checked at the open: the journal is stated as the
// engine states it now, or as it was before the runs.
int32_t SqliteStore::JournalHasRun(bool &has) {
    std::string sql;
    if (int32_t rc = JournalStatementInFile(sql)) return rc;
    has = sql == JournalStatement(catalogue_);
    return DBE_SUCCESS;
}

int32_t SqliteStore::JournalExists(bool &exists) {
    if (journalReady_) {
        exists = true;
        return DBE_SUCCESS;
    }
    std::string sql;
    if (int32_t rc = JournalStatementInFile(sql)) return rc;
    exists = !sql.empty();
    return DBE_SUCCESS;
}

// In a store of the journal (OpenJournal), the journal stands in for the
// table: a temporary view named `records`, which this connection finds
// before the file's own table, shows the journal's rows with the
// journal's columns as fields, so that every read above goes to it
// unchanged. Before the first delete there is no journal: the view is
// then the table's columns without a row.
int32_t SqliteStore::ShowJournal() {
    AddJournalFields(schema_);
    schema_.indexes.clear();
    if (int32_t rc = MakeJournalView()) return rc;
    journalView_ = true;
    BuildColumnList();
    return DBE_SUCCESS;
}

// The view of ShowJournal on this connection (made again on a new one).
int32_t SqliteStore::MakeJournalView() {
    bool exists = false, withRun = false;
    if (int32_t rc = JournalExists(exists)) return rc;
    if (exists)
        if (int32_t rc = JournalHasRun(withRun)) return rc;
    const size_t own = catalogue_.fields.size();
    std::string sql = "CREATE TEMP VIEW records AS SELECT " + FieldColumns();
    for (int i = 0; i < kJournalFieldCount; ++i)
        sql += ", " +
               (exists && (i != kJournalRunField || withRun) ? SqlName(kJournalColumns[i])
                                                             : std::string("NULL")) +
               " AS " + SqlName(schema_.fields[own + i].name);
    sql += exists ? " FROM main.dbe_deleted" : " FROM main.records WHERE 0";
    char *err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) return MapSqlite(rc, db_, path_);
    return DBE_SUCCESS;
}

// Every record number is in the table or in the journal, not in both,
// and the journal's numbers were handed out by the counter.
int32_t SqliteStore::CheckJournal() {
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

} // namespace dbe
