// Tables on a PostgreSQL server, shared by every workstation that connects to
// the same database. The catalogue lives beside the tables in the
// connection's current schema:
//   dbe_tables  (name upper-cased, relation, format)
//   dbe_fields  (table_name, num, name, type, length, decimals)
//   dbe_indexes (table_name, num, name, fields "A;B", is_unique, descending)
// and each table is one relation named as the table was created, with
// _recno as primary key and one column per field; record numbers and
// auto-increment values come from sequences "<relation>#recno" and
// "<relation>#autoinc", which never hand a value out twice. The journal of
// deleted records is the relation "<relation>#deleted", made with the table
// and owned by the table's owner (see its part below).
//
// Texts travel as Windows-1252 bytes (bytea), whatever the server's
// encoding, so that the key order is the engine's byte order. A string field
// holds its text without trailing blanks, and its tags order by the text
// blank-padded to the field length (an index expression; empty stays empty
// and so sorts first). A case-insensitive string field has a second column
// "<field>#key" with the upper-cased text, padded the same way in its tags.
// Every value travels in binary form.
//
// Each table handle has its own server session: record locks are session
// advisory locks on (relation oid, record number), so two handles exclude
// each other as two processes do, every other session sees them, and they
// end with the handle or with a process that dies.
#include "conninfo.h"
#include "cp1252.h"
#include "dbe.h"
#include "delete_journal.h"
#include "engine_error.h"
#include "pg_wire.h"
#include "stored_text.h"
#include "table_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>

namespace dbe {
namespace {

using namespace pgwire;

constexpr const char *kFormat = "dbe-table-1";
// Serialises catalogue changes of every process on the database.
constexpr int64_t kCatalogueLock = 0x646265000001LL;
// Key space of the per-table write locks (relation oid below it).
constexpr int64_t kWriteLockBase = int64_t(1) << 32;
// How long a lock held elsewhere is waited for before it counts as taken.
constexpr const char *kLockGrace = "'1s'";

class PgStore final : public TableStore {
public:
    ~PgStore() override {
        // Closing the session ends its transaction and its locks.
        if (inTxn_ && session_.get()) session_.Exec("ROLLBACK", "rollback");
    }

    int32_t Connect(const PgTarget &target, const std::string &name) {
        target_ = target;
        name_ = name;
        upperName_ = Cp1252ToUtf8(UpperCp(name));
        // Every error of the table names it: never with the password.
        path_ = "pg:" + MaskConninfoPassword(target.conninfo) + "/" + UpperCp(name);
        session_.Naming(name_);
        return session_.Open(target);
    }

    int32_t Create(const std::vector<FieldDef> &fields) {
        session_.Doing("create");
        relation_ = Cp1252ToUtf8(name_);
        for (const char *suffix : {"#recno", "#autoinc", "#deleted", "#journal", "#recall"})
            if (relation_.size() + std::strlen(suffix) > 63)
                return Fail(DBE_E_INVALID_ARGUMENT, name_ + ": the table name is too long for the server");
        Result r;
        if (int32_t rc = session_.Exec("BEGIN; SELECT pg_advisory_xact_lock(" +
                                           std::to_string(kCatalogueLock) +
                                           "); SELECT to_regclass('dbe_tables') IS NULL",
                                       name_, &r))
            return Abort(rc);
        // The catalogue says no more than the server's own catalogue shows
        // every role: whoever has rights on a table can then open it.
        const bool newCatalogue = ResultBool(r.get());
        std::string sql =
            "CREATE TABLE IF NOT EXISTS dbe_tables(name text PRIMARY KEY, relation text NOT NULL,"
            " format text NOT NULL);"
            "CREATE TABLE IF NOT EXISTS dbe_fields(table_name text NOT NULL, num int NOT NULL,"
            " name text NOT NULL, type int NOT NULL, length int NOT NULL, decimals int NOT NULL,"
            " PRIMARY KEY(table_name, num));"
            "CREATE TABLE IF NOT EXISTS dbe_indexes(table_name text NOT NULL, num int NOT NULL,"
            " name text NOT NULL, fields text NOT NULL, is_unique bool NOT NULL,"
            " descending bool NOT NULL, PRIMARY KEY(table_name, num));";
        if (newCatalogue) sql += "GRANT SELECT ON dbe_tables, dbe_fields, dbe_indexes TO PUBLIC;";
        if (int32_t rc = session_.Exec(sql, name_)) return Abort(rc);
        {
            Params p;
            if (int32_t rc = session_.Run(
                    "SELECT 1 FROM dbe_tables WHERE name=" + p.Text(upperName_), p, name_, r, true))
                return Abort(rc);
        }
        if (PQntuples(r.get()) > 0) return Abort(Fail(DBE_E_TABLE_EXISTS, name_));
        std::string columns = "_recno int8 PRIMARY KEY";
        for (const auto &f : fields) {
            columns +=
                ", " + session_.Ident(Cp1252ToUtf8(f.name)) + " " + SqlType(ColumnType(f.type));
            if (IsStringType(f.type)) columns += " NOT NULL DEFAULT ''";
            if (f.type == DBE_T_CISTRING)
                columns += ", " + session_.Ident(Cp1252ToUtf8(f.name) + "#key") +
                           " bytea NOT NULL DEFAULT ''";
        }
        const std::string table = session_.Literal(upperName_);
        sql = "CREATE TABLE " + session_.Ident(relation_) + "(" + columns + ");" +
              "CREATE SEQUENCE " + session_.Ident(relation_ + "#recno") + " MINVALUE 0 START 1;" +
              "CREATE SEQUENCE " + session_.Ident(relation_ + "#autoinc") + " MINVALUE 0 START 1;" +
              "INSERT INTO dbe_tables VALUES(" + table + "," + session_.Literal(relation_) + ",'" +
              kFormat + "');";
        for (size_t i = 0; i < fields.size(); ++i)
            sql += "INSERT INTO dbe_fields VALUES(" + table + "," + std::to_string(i + 1) + "," +
                   session_.Literal(Cp1252ToUtf8(fields[i].name)) + "," +
                   std::to_string(fields[i].type) + "," + std::to_string(fields[i].length) + "," +
                   std::to_string(fields[i].decimals) + ");";
        if (int32_t rc = session_.Exec(sql, name_)) return Abort(rc);
        // The journal is made with the table, by its owner.
        if (int32_t rc = LoadSchema()) return Abort(rc);
        if (int32_t rc = SetUpJournal(true)) return Abort(rc);
        if (int32_t rc = session_.Exec("COMMIT", name_)) return Abort(rc);
        return TakeTableLock(true);
    }

    int32_t Open(bool exclusive) {
        session_.Doing("open");
        if (int32_t rc = LoadSchema()) return rc;
        // A table from before its journal was made with it gets it at the
        // first open by its owner. Where that is refused (the journal of
        // old belongs to another role) or would wait for another session's
        // transaction on the table, the table still opens; its deletes say
        // why they are refused, and a later open tries again.
        if (!journaled_ && own_) {
            int32_t rc = session_.Exec("BEGIN; SET LOCAL lock_timeout = " + std::string(kLockGrace) +
                                           "; SELECT pg_advisory_xact_lock(" +
                                           std::to_string(kCatalogueLock) + ")",
                                       path_);
            if (rc == DBE_SUCCESS) rc = SetUpJournal();
            if (rc == DBE_SUCCESS) rc = session_.Exec("COMMIT", path_);
            if (rc != DBE_SUCCESS) {
                session_.Exec("ROLLBACK", path_);
                journaled_ = false;
                if (rc != DBE_E_PERMISSION_DENIED && rc != DBE_E_TABLE_LOCKED) return rc;
            }
        }
        return TakeTableLock(exclusive);
    }

    const Schema &schema() const override { return schema_; }
    const std::string &path() const override { return path_; }

    int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                 bool keyOnly) override {
        session_.Doing("read");
        out.clear();
        if (int32_t rc = RestoreTags()) return rc;
        keyOnly = keyOnly && index >= 0;
        Params p;
        const std::string sql = ScanStatement(index, from, forward, limit, keyOnly, p);
        return Query(sql, p, out, keyOnly ? index : -1);
    }

    void ScanAhead(int index, const Row &from, bool forward, int limit, bool keyOnly) override {
        if (!deferredTags_.empty()) return;
        Params p;
        const std::string sql =
            ScanStatement(index, &from, forward, limit, keyOnly && index >= 0, p);
        session_.SendAhead(sql, p, path_);
    }

    int32_t Seek(int index, const std::vector<Value> &key, bool partial, int limit,
                 std::vector<Row> &out) override {
        session_.Doing("read");
        out.clear();
        if (int32_t rc = RestoreTags()) return rc;
        Params p;
        const std::string sql = SeekStatement(index, key, partial, limit, p);
        return Query(sql, p, out);
    }

    void SeekAhead(int index, const std::vector<std::vector<Value>> &keys, int limit) override {
        if (!deferredTags_.empty()) return;
        for (const std::vector<Value> &key : keys) {
            Params p;
            const std::string sql = SeekStatement(index, key, false, limit, p);
            session_.SendAhead(sql, p, path_);
        }
    }

    void DropAhead() override { session_.DropAhead(); }

    int32_t Fetch(uint32_t recno, std::optional<Row> &out) override {
        session_.Doing("read");
        out.reset();
        Params p;
        std::vector<Row> rows;
        if (int32_t rc = Query(selectList_ + " WHERE _recno=" + p.Int8(recno), p, rows)) return rc;
        if (!rows.empty()) out = std::move(rows.front());
        return DBE_SUCCESS;
    }

    bool FetchesAtOnce() const override { return true; }
    int32_t FetchSome(const std::vector<uint32_t> &recnos, std::vector<Row> &out) override {
        session_.Doing("read");
        out.clear();
        Params p;
        std::string in;
        for (uint32_t recno : recnos) in += (in.empty() ? "" : ",") + p.Int8(recno);
        return Query(selectList_ + " WHERE _recno IN (" + in + ")", p, out);
    }

    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override {
        session_.Doing("read");
        out.reset();
        Params p;
        Result r;
        std::string sql =
            "SELECT " + Column(field) + " FROM " + rel_ + " WHERE _recno=" + p.Int8(recno);
        if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
        if (PQntuples(r.get()) == 0) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
        if (PQgetisnull(r.get(), 0, 0)) return DBE_SUCCESS;
        std::string bytes;
        const std::string_view stored(PQgetvalue(r.get(), 0, 0),
                                      static_cast<size_t>(PQgetlength(r.get(), 0, 0)));
        if (TextFault fault = TextFromBytes(schema_.fields[field], stored, bytes);
            fault != TextFault::kNone)
            return FailStoredText(name_, recno, schema_.fields[field], fault);
        out = std::move(bytes);
        return DBE_SUCCESS;
    }

    int32_t Count(uint32_t &count) override {
        session_.Doing("read");
        Params p;
        Result r;
        if (int32_t rc = session_.Read("SELECT count(*) FROM " + rel_, p, path_, r)) return rc;
        count = static_cast<uint32_t>(ResultInt8(r.get()));
        return DBE_SUCCESS;
    }

    int32_t CountBefore(int index, const Row &row, uint32_t &count) override {
        session_.Doing("read");
        if (int32_t rc = RestoreTags()) return rc;
        Params p;
        bool ascending = !(index >= 0 && schema_.indexes[index].descending);
        std::string sql = "SELECT count(*) FROM " + rel_ + " WHERE " +
                          AfterPredicate(index, row, ascending ? "<" : ">", p);
        Result r;
        if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
        count = static_cast<uint32_t>(ResultInt8(r.get()));
        return DBE_SUCCESS;
    }

    int32_t ReserveRecno(uint32_t &recno) override {
        session_.Doing("add records to");
        int64_t v;
        if (int32_t rc = NextValue("#recno", &recnos_, v)) return rc;
        recno = static_cast<uint32_t>(v);
        return DBE_SUCCESS;
    }

    int32_t Insert(Row &row, const std::vector<bool> &set) override {
        session_.Doing("add records to");
        int ai = schema_.AutoincField();
        if (inTxn_ && (hasUnique_ || ai < 0)) return BulkInsert(row, set);
        return InsertRow(row, set);
    }

    // One insert statement, the unique tags checked in it.
    int32_t InsertRow(Row &row, const std::vector<bool> &set) {
        int ai = schema_.AutoincField();
        return InWriteTxn(hasUnique_, [&]() -> int32_t {
            if (ai >= 0) {
                if (!set[ai] || IsNull(row.values[ai]) || std::get<int64_t>(row.values[ai]) < 0) {
                    int64_t v;
                    if (int32_t rc = NextValue("#autoinc", nullptr, v)) return rc;
                    row.values[ai] = v;
                } else if (int32_t rc = RaiseAutoinc(std::get<int64_t>(row.values[ai]) + 1)) {
                    return rc;
                }
                lastAutoinc_ = std::get<int64_t>(row.values[ai]);
            }
            Params p;
            std::string cols = "_recno", marks = p.Int8(row.recno);
            for (size_t i = 0; i < schema_.fields.size(); ++i) {
                const FieldDef &f = schema_.fields[i];
                if (!(set[i] || static_cast<int>(i) == ai || IsStringType(f.type))) continue;
                cols += "," + Column(static_cast<int>(i));
                marks += "," + p.Field(f, row.values[i]);
                if (f.type == DBE_T_CISTRING) {
                    cols += "," + UpperColumn(static_cast<int>(i));
                    marks += "," + p.UpperText(row.values[i]);
                }
            }
            // The key check goes with the insert: one round trip, and the
            // write lock keeps the answer true until the commit.
            const std::string free = UniqueFree(row, nullptr, p);
            std::string sql = "INSERT INTO " + rel_ + "(" + cols + ") ";
            sql += free.empty() ? "VALUES(" + marks + ")" : "SELECT " + marks + " WHERE " + free;
            Result r;
            if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
            if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NameDuplicate(row, nullptr);
            return DBE_SUCCESS;
        });
    }

    int32_t Update(const Row &row, const std::vector<bool> &modified) override {
        session_.Doing("change records of");
        bool any = false;
        for (size_t i = 0; i < schema_.fields.size(); ++i) any |= modified[i];
        if (!any) {
            std::optional<Row> r;
            if (int32_t rc = Fetch(row.recno, r)) return rc;
            return r ? DBE_SUCCESS : Fail(DBE_E_RECORD_NOT_FOUND, std::to_string(row.recno));
        }
        bool keyTouched = false;
        for (const auto &ix : schema_.indexes)
            if (ix.unique)
                for (int f : ix.fields) keyTouched |= modified[f];
        return InWriteTxn(keyTouched, [&]() -> int32_t {
            Params p;
            std::string sets;
            for (size_t i = 0; i < schema_.fields.size(); ++i) {
                if (!modified[i]) continue;
                const FieldDef &f = schema_.fields[i];
                sets += (sets.empty() ? "" : ",") + Column(static_cast<int>(i)) + "=" +
                        p.Field(f, row.values[i]);
                if (f.type == DBE_T_CISTRING)
                    sets += "," + UpperColumn(static_cast<int>(i)) + "=" + p.UpperText(row.values[i]);
            }
            const std::string free = UniqueFree(row, &modified, p);
            Result r;
            if (int32_t rc = session_.Run("UPDATE " + rel_ + " SET " + sets +
                                              " WHERE _recno=" + p.Int8(row.recno) +
                                              (free.empty() ? "" : " AND " + free),
                                          p, path_, r))
                return rc;
            if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) {
                if (!free.empty())
                    if (int32_t rc = NameDuplicate(row, &modified); rc != DBE_E_RECORD_NOT_FOUND) return rc;
                return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
            }
            return DBE_SUCCESS;
        });
    }

    // The journal's trigger moves the row in the same statement, and so in
    // one write whether or not the caller holds a transaction; it stamps it
    // with the session's role and the server's clock itself (`stamp` is the
    // workstation's, which the server does not take on trust).
    int32_t Remove(uint32_t recno, const DeleteStamp &stamp) override {
        (void)stamp;
        session_.Doing("delete records from");
        if (int32_t rc = JournalMade("delete records from")) return rc;
        Params p;
        Result r;
        if (int32_t rc =
                session_.Run("DELETE FROM " + rel_ + " WHERE _recno=" + p.Int8(recno), p, path_, r))
            return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0)
            return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
        return DBE_SUCCESS;
    }

    // Under the table's write lock, as an insert: no other session can take
    // the key between the check and the move. The record goes into the table
    // with the caller's own right to insert; the journal then lets go of a
    // record that is back in the table, and of nothing else.
    int32_t Recall(uint32_t recno) override {
        session_.Doing("recall records into");
        return InWriteTxn(true, [&]() -> int32_t {
            bool exists = false;
            if (int32_t rc = JournalExists(exists)) return rc;
            if (!exists) return NotInJournal(recno);
            if (int32_t rc = JournalMade("recall records into")) return rc;
            std::vector<Row> rows;
            {
                Params p;
                if (int32_t rc =
                        Query(SelectFrom(journal_) + " WHERE _recno=" + p.Int8(recno), p, rows))
                    return rc;
            }
            if (rows.empty()) return NotInJournal(recno);
            const Row &row = rows.front();
            {
                Params p;
                const std::string free = UniqueFree(row, nullptr, p);
                Result r;
                if (!free.empty()) {
                    if (int32_t rc = session_.Run("SELECT " + free, p, path_, r)) return rc;
                    if (!ResultBool(r.get())) return KeyTaken(NameDuplicate(row, nullptr), recno);
                }
            }
            const std::string columns = AllColumns();
            {
                Params p;
                Result r;
                if (int32_t rc =
                        session_.Run("INSERT INTO " + rel_ + "(" + columns + ") SELECT " + columns +
                                         " FROM " + journal_ + " WHERE _recno=" + p.Int8(recno),
                                     p, path_, r))
                    return rc;
                // Purged meanwhile.
                if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NotInJournal(recno);
            }
            {
                Params p;
                Result r;
                const std::string number = p.Int8(recno);
                const int ai = schema_.AutoincField();
                const std::string autoinc = ai >= 0 && !IsNull(row.values[ai])
                                                ? p.Int8(std::get<int64_t>(row.values[ai]))
                                                : std::string("NULL");
                if (int32_t rc = session_.Run(
                        "SELECT " + recall_ + "(" + number + ", " + autoinc + "::int8)", p, path_, r))
                    return rc;
                if (ResultInt8(r.get()) != 1)
                    return Fail(DBE_E_PERMISSION_DENIED,
                                "no permission to recall records into " + name_ +
                                    ": the journal of deleted records keeps record " +
                                    std::to_string(recno));
            }
            return DBE_SUCCESS;
        });
    }

    // The table's owner's alone; asked first, so that a journal of old that
    // another role made is no way around it.
    int32_t Purge(uint32_t recno) override {
        session_.Doing("purge the deleted records of");
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        if (!exists) return NotInJournal(recno);
        Params p;
        Result r;
        if (int32_t rc = session_.Run("SELECT pg_catalog.pg_has_role(relowner, 'USAGE') FROM "
                                      "pg_catalog.pg_class WHERE oid=" +
                                          p.Int8(oid_) + "::oid",
                                      p, path_, r))
            return rc;
        if (!ResultBool(r.get()))
            return Fail(DBE_E_PERMISSION_DENIED, "no permission to purge the deleted records of " +
                                                     name_ + ": that is for the table's owner " +
                                                     owner_);
        Params q;
        if (int32_t rc = session_.Run("DELETE FROM " + journal_ + " WHERE _recno=" + q.Int8(recno),
                                      q, path_, r))
            return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NotInJournal(recno);
        return DBE_SUCCESS;
    }

    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override {
        // Without the table lock, as on local files: reading the journal
        // stands in nobody's way.
        auto journal = std::make_unique<PgStore>();
        if (int32_t rc = journal->Connect(target_, name_)) return rc;
        journal->session_.Doing("list the deleted records of");
        if (int32_t rc = journal->LoadSchema()) return rc;
        if (int32_t rc = journal->ShowJournal()) return rc;
        out = std::move(journal);
        return DBE_SUCCESS;
    }

    int32_t LastAutoinc(int64_t &value) override {
        value = lastAutoinc_;
        return DBE_SUCCESS;
    }

    int32_t Begin() override {
        // A store of the journal only reads, in a session of its own.
        if (inTxn_ || journalView_) return DBE_SUCCESS;
        if (int32_t rc = session_.Exec("BEGIN", path_)) return rc;
        inTxn_ = true;
        EndOfTransaction();
        return DBE_SUCCESS;
    }
    int32_t Commit() override {
        if (!inTxn_) return DBE_SUCCESS;
        const int32_t finished = FinishBulk();
        const bool filled = filledFromEmpty_;
        inTxn_ = false;
        EndOfTransaction();
        if (finished != DBE_SUCCESS) {
            session_.Exec("ROLLBACK", path_);
            return finished;
        }
        if (int32_t rc = session_.Exec("COMMIT", path_)) {
            session_.Exec("ROLLBACK", path_);
            return rc;
        }
        // A table just filled has neither statistics nor a map of the pages
        // all sessions see, so its first walks would read every row from the
        // table instead of the tag. The server's own cleaner would see to
        // that only later; the rows are in, whatever it answers.
        if (filled) session_.Exec("VACUUM (ANALYZE) " + rel_, path_);
        return DBE_SUCCESS;
    }
    int32_t Rollback() override {
        if (!inTxn_) return DBE_SUCCESS;
        inTxn_ = false;
        EndOfTransaction();
        session_.Exec("ROLLBACK", path_);
        return DBE_SUCCESS;
    }
    bool InTransaction() const override { return inTxn_; }

    int32_t CreateIndex(const IndexDef &ix) override {
        session_.Doing("add a tag to");
        std::string fields;
        for (int f : ix.fields)
            fields += (fields.empty() ? "" : ";") + schema_.fields[f].name;
        if (TagRelation(ix).size() > 63)
            return Fail(DBE_E_INVALID_ARGUMENT, ix.name + ": the tag name is too long for the server");
        const std::string table = session_.Literal(upperName_);
        std::string sql =
            std::string(inTxn_ ? "" : "BEGIN;") + "SELECT pg_advisory_xact_lock(" +
            std::to_string(kCatalogueLock) + ");" + "INSERT INTO dbe_indexes SELECT " + table +
            ", coalesce(max(num), 0) + 1, " + session_.Literal(Cp1252ToUtf8(ix.name)) + ", " +
            session_.Literal(Cp1252ToUtf8(fields)) + ", " + (ix.unique ? "true" : "false") + ", " +
            (ix.descending ? "true" : "false") + " FROM dbe_indexes WHERE table_name=" + table +
            ";" + IndexStatement(ix) + ";" + (inTxn_ ? "" : "COMMIT;");
        if (int32_t rc = session_.Exec(sql, path_)) {
            if (!inTxn_) session_.Exec("ROLLBACK", path_);
            return rc;
        }
        schema_.indexes.push_back(ix);
        hasUnique_ |= ix.unique;
        return DBE_SUCCESS;
    }

    int32_t Check() override {
        session_.Doing("check");
        Result r;
        if (int32_t rc = session_.Exec("SELECT count(*) FROM " + rel_ +
                                           " WHERE _recno >= (SELECT last_value + 1 FROM " +
                                           session_.Ident(relation_ + "#recno") + ")",
                                       path_, &r))
            return rc;
        if (std::strcmp(PQgetvalue(r.get(), 0, 0), "0") != 0)
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": record numbers beyond the counter");
        return journalView_ ? DBE_SUCCESS : CheckJournal();
    }

    int32_t LockRecord(uint32_t recno) override {
        session_.Doing("lock records of");
        if (held_.count(recno)) return DBE_SUCCESS;
        Params p;
        std::string key = p.Int4(oid_) + ", " + p.Int4(recno);
        bool taken = false;
        if (int32_t rc = Advisory("pg_advisory_lock(" + key + ")", p, taken)) return rc;
        if (!taken)
            return Fail(DBE_E_RECORD_LOCKED,
                        "record " + std::to_string(recno) + session_.Holders(oid_, recno, 2));
        held_.insert(recno);
        return DBE_SUCCESS;
    }
    int32_t UnlockRecord(uint32_t recno) override {
        if (!held_.erase(recno)) return DBE_SUCCESS;
        Params p;
        Result r;
        return session_.Run(
            "SELECT pg_advisory_unlock(" + p.Int4(oid_) + ", " + p.Int4(recno) + ")", p, path_, r);
    }
    bool HoldsRecord(uint32_t recno) const override { return held_.count(recno) != 0; }
    int32_t LockedByOther(uint32_t recno, bool &locked) override {
        locked = false;
        if (held_.count(recno)) return DBE_SUCCESS;
        // Taking the lock for a moment is the one way to ask without a
        // second round trip; it is given back in the same statement.
        Params p;
        std::string a = p.Int4(oid_), b = p.Int4(recno);
        std::string sql = "SELECT CASE WHEN pg_try_advisory_lock(" + a + ", " + b +
                          ") THEN NOT pg_advisory_unlock(" + a + ", " + b + ") ELSE true END";
        Result r;
        if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
        locked = ResultBool(r.get());
        return DBE_SUCCESS;
    }
    bool SessionEnded() override { return session_.Ended(); }

private:
    static std::string UpperCp(std::string s) {
        for (auto &c : s) c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
        return s;
    }

    int32_t Abort(int32_t rc) {
        session_.Exec("ROLLBACK", name_);
        return rc;
    }

    int32_t LoadSchema() {
        schema_ = Schema();
        Params p;
        Result r;
        std::string n = p.Text(upperName_);
        int32_t rc = session_.Run("SELECT relation, format, to_regclass(quote_ident(relation))::oid"
                                  " FROM dbe_tables WHERE name=" + n,
                                  p, name_, r, true);
        if (rc == DBE_E_TABLE_NOT_FOUND || (rc == DBE_SUCCESS && PQntuples(r.get()) == 0))
            return Fail(DBE_E_TABLE_NOT_FOUND, name_);
        if (rc) return rc;
        relation_ = PQgetvalue(r.get(), 0, 0);
        if (std::strcmp(PQgetvalue(r.get(), 0, 1), kFormat) != 0 || PQgetisnull(r.get(), 0, 2))
            return Fail(DBE_E_NOT_A_TABLE, name_);
        oid_ = static_cast<uint32_t>(std::stoul(PQgetvalue(r.get(), 0, 2)));
        if ((rc = session_.Run("SELECT name, type, length, decimals FROM dbe_fields WHERE table_name=" +
                                   n + " ORDER BY num",
                               p, name_, r, true)))
            return rc;
        // The catalogue may have been edited by hand: a value may be NULL
        // (its constraint dropped) or out of range.
        auto number = [&](int row, int column, int64_t most, int64_t &value) {
            if (PQgetisnull(r.get(), row, column)) return false;
            const char *text = PQgetvalue(r.get(), row, column);
            char *end = nullptr;
            errno = 0;
            value = std::strtoll(text, &end, 10);
            return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= most;
        };
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            FieldDef f;
            if (!NameFromText(PQgetvalue(r.get(), i, 0), f.name))
                return FailCatalogueText(name_, "the name of field " + std::to_string(i + 1));
            int64_t type, length, decimals;
            if (!number(i, 1, UINT16_MAX, type) || !number(i, 2, UINT32_MAX, length) ||
                !number(i, 3, UINT16_MAX, decimals))
                return Fail(DBE_E_NOT_A_TABLE,
                            name_ + ": field " + f.name +
                                ": type, length or decimals not a number in range");
            f.type = static_cast<uint16_t>(type);
            f.length = static_cast<uint32_t>(length);
            f.decimals = static_cast<uint16_t>(decimals);
            schema_.fields.push_back(f);
        }
        std::string error;
        if (!CheckFields(schema_.fields, error))
            return Fail(DBE_E_NOT_A_TABLE, name_ + ": " + error);
        schema_.Layout();
        if ((rc = session_.Run("SELECT name, fields, is_unique, descending FROM dbe_indexes"
                               " WHERE table_name=" + n + " ORDER BY num",
                               p, name_, r, true)))
            return rc;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            IndexDef ix;
            std::string fields;
            if (!NameFromText(PQgetvalue(r.get(), i, 0), ix.name) ||
                !NameFromText(PQgetvalue(r.get(), i, 1), fields))
                return FailCatalogueText(name_, "the definition of index " + std::to_string(i + 1));
            ix.unique = PQgetvalue(r.get(), i, 2)[0] == 't';
            ix.descending = PQgetvalue(r.get(), i, 3)[0] == 't';
            size_t start = 0;
            while (start <= fields.size()) {
                size_t semi = fields.find(';', start);
                int f = schema_.FieldIndex(fields.substr(start, semi - start));
                if (f < 0) return Fail(DBE_E_NOT_A_TABLE, name_ + ": index " + ix.name);
                ix.fields.push_back(f);
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
            hasUnique_ |= ix.unique;
            schema_.indexes.push_back(std::move(ix));
        }
        rel_ = session_.Ident(relation_);
        NameColumns();
        // A relation changed by hand (a column dropped or of another type)
        // fails here, at the open, rather than read wrong at some later read.
        if ((rc = CheckColumns(oid_, "", 0))) return rc;
        if ((rc = LoadJournalState())) return rc;
        selectList_ = SelectFrom(rel_);
        Params none;
        std::vector<Row> rows;
        return Query(selectList_ + " LIMIT 0", none, rows);
    }

    // The statement text of every field's column (and key column), escaped
    // once for the session.
    void NameColumns() {
        columns_.clear();
        keyColumns_.clear();
        for (const FieldDef &f : schema_.fields) {
            columns_.push_back(session_.Ident(Cp1252ToUtf8(f.name)));
            keyColumns_.push_back(f.type == DBE_T_CISTRING
                                      ? session_.Ident(Cp1252ToUtf8(f.name) + "#key")
                                      : std::string());
        }
    }

    // The columns of relation `oid` are the engine's for the schema's fields:
    // _recno, then each field's (and key column's) of the type the engine
    // makes for it, and after the fields `extra` journal columns. `what`
    // says whose columns they are in the error ("" for the table's).
    int32_t CheckColumns(uint32_t oid, const std::string &what, int extra) {
        struct Want {
            std::string name, shown; // on the server, and as the engine names it
            uint32_t type;
            const char *typeName;
        };
        auto want = [](const std::string &shown, const std::string &suffix, ColType t) {
            static constexpr struct {
                ColType type;
                uint32_t oid;
                const char *name;
            } types[] = {{ColType::Int8, 20, "bigint"},
                         {ColType::Float8, 701, "double precision"},
                         {ColType::Date, 1082, "date"},
                         {ColType::Timestamp, 1114, "timestamp without time zone"},
                         {ColType::Bytea, 17, "bytea"}};
            for (const auto &type : types)
                if (type.type == t)
                    return Want{Cp1252ToUtf8(shown) + suffix, shown + suffix, type.oid, type.name};
            return Want{};
        };
        std::vector<Want> wanted{want("_recno", "", ColType::Int8)};
        for (const FieldDef &f : schema_.fields) {
            wanted.push_back(want(f.name, "", ColumnType(f.type)));
            if (f.type == DBE_T_CISTRING) wanted.push_back(want(f.name, "#key", ColType::Bytea));
        }
        for (int i = 0; i < extra; ++i)
            wanted.push_back(
                want(kJournalColumns[i], "", i == 0 ? ColType::Timestamp : ColType::Bytea));
        Params p;
        Result r;
        if (int32_t rc = session_.Run("SELECT attname, atttypid::int8, atttypmod,"
                                      " pg_catalog.format_type(atttypid, atttypmod)"
                                      " FROM pg_catalog.pg_attribute WHERE attrelid = " +
                                          p.Int8(oid) + "::oid AND attnum > 0 AND NOT attisdropped",
                                      p, name_, r, true))
            return rc;
        std::unordered_map<std::string, int> found;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            found.emplace(PQgetvalue(r.get(), i, 0), i);
        for (const Want &w : wanted) {
            auto it = found.find(w.name);
            if (it == found.end())
                return Fail(DBE_E_NOT_A_TABLE,
                            name_ + ": " + what + "column " + w.shown + " is missing");
            const int i = it->second;
            // A type modifier would round the values (a timestamp to whole
            // seconds, say).
            if (std::strtoul(PQgetvalue(r.get(), i, 1), nullptr, 10) != w.type ||
                std::strcmp(PQgetvalue(r.get(), i, 2), "-1") != 0) {
                std::string type;
                NameFromText(PQgetvalue(r.get(), i, 3), type);
                return Fail(DBE_E_NOT_A_TABLE, name_ + ": " + what + "column " + w.shown + " is " +
                                                   type + ", not " + w.typeName);
            }
        }
        return DBE_SUCCESS;
    }

    // The rows of `relation` (statement text) as Query reads them: the
    // record number, then every field (a blob only as whether it has a
    // value).
    std::string SelectFrom(const std::string &relation) const {
        std::string sql = "SELECT _recno";
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            if (IsBlobType(schema_.fields[i].type))
                sql += ", (" + Column(static_cast<int>(i)) + " IS NOT NULL)";
            else
                sql += ", " + Column(static_cast<int>(i));
        }
        return sql + " FROM " + relation;
    }

    int32_t TakeTableLock(bool exclusive) {
        Params p;
        std::string call = std::string("pg_advisory_lock") + (exclusive ? "" : "_shared") + "(" +
                           p.Int8(oid_) + ")";
        bool taken = false;
        if (int32_t rc = Advisory(call, p, taken)) return rc;
        // The lock's key is the relation's oid: pg_locks shows a key of 64
        // bits as its high and low half.
        return taken ? DBE_SUCCESS : Fail(DBE_E_TABLE_LOCKED, name_ + session_.Holders(0, oid_, 1));
    }

    // Takes a session advisory lock (`call` names the waiting form). A lock
    // that is held elsewhere gets a short grace: the server frees the locks
    // of a client that died or just closed only once it has noticed, and
    // that must not read as "locked by another user". `taken` is false
    // when it is held elsewhere; a failure of the session is an error.
    int32_t Advisory(const std::string &call, const Params &p, bool &taken) {
        taken = false;
        Result r;
        std::string tryCall = "pg_try_" + call.substr(3);
        if (int32_t rc = session_.Run("SELECT " + tryCall, p, path_, r)) return rc;
        if ((taken = ResultBool(r.get()))) return DBE_SUCCESS;
        // A failed wait would end an open transaction of the caller's.
        if (inTxn_) return DBE_SUCCESS;
        if (int32_t rc = session_.Exec(std::string("SET lock_timeout = ") + kLockGrace, path_))
            return rc;
        int32_t waited = session_.Run("SELECT " + call, p, path_, r);
        // Only the lock's own timeout means "held elsewhere".
        const char *state = waited ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (waited && !(state && std::strcmp(state, "55P03") == 0)) return waited;
        taken = waited == DBE_SUCCESS;
        return session_.Exec("SET lock_timeout = 0", path_);
    }

    std::string ScanStatement(int index, const Row *from, bool forward, int limit, bool keyOnly,
                              Params &p) const {
        bool ascending = forward != (index >= 0 && schema_.indexes[index].descending);
        std::string where;
        if (from) where = " WHERE " + AfterPredicate(index, *from, ascending ? ">" : "<", p);
        std::string select = selectList_;
        if (keyOnly) {
            select = "SELECT _recno";
            for (int f : schema_.indexes[index].fields)
                select += ", " + Column(f);
            select += " FROM " + rel_;
        }
        // The limit stands in the text: with it known, the server plans the
        // statement once for all its keys instead of at every call.
        return select + where + OrderBy(index, ascending) + " LIMIT " + std::to_string(limit);
    }

    std::string SeekStatement(int index, const std::vector<Value> &key, bool partial, int limit,
                              Params &p) const {
        const IndexDef &ix = schema_.indexes[index];
        // In descending order the first row at or after a prefix is the
        // greatest key that starts with it.
        bool fillHigh = partial && ix.descending && !key.empty();
        std::string pred =
            KeyPredicate(ix, key, ix.descending ? "<" : ">", true, p, nullptr, fillHigh);
        return selectList_ + " WHERE " + pred + OrderBy(index, !ix.descending) + " LIMIT " +
               std::to_string(limit);
    }

    const std::string &Column(int f) const { return columns_[static_cast<size_t>(f)]; }
    const std::string &UpperColumn(int f) const { return keyColumns_[static_cast<size_t>(f)]; }
    // What the tags of a field order by. For a text that is its padded form,
    // spelled the same in every statement so that the planner matches it
    // with the tag's index expression.
    std::string KeyColumn(int f) const {
        const FieldDef &fd = schema_.fields[f];
        if (!IsStringType(fd.type)) return Column(f);
        const std::string c = fd.type == DBE_T_CISTRING ? UpperColumn(f) : Column(f);
        const std::string n = std::to_string(fd.length);
        return "(CASE WHEN length(" + c + ") = 0 THEN " + c + " ELSE " + c +
               " || substring(decode(repeat('20', " + n + "), 'hex') FROM 1 FOR greatest(0, " + n +
               " - length(" + c + "))) END)";
    }

    std::string TagRelation(const IndexDef &ix) const {
        return relation_ + "#" + Cp1252ToUtf8(ix.name);
    }
    // The index, as statement text; it is always in the table's schema.
    std::string TagIndex(const IndexDef &ix) const {
        return schemaName_ + "." + session_.Ident(TagRelation(ix));
    }

    // The index of a tag: its key columns (a text's padded form) and the
    // record number, a text's value carried beside its padded form so that
    // a walk that reads only the key stays within the index.
    std::string IndexStatement(const IndexDef &ix) const {
        std::string keys, included;
        const char *dir = ix.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
        for (int f : ix.fields) {
            keys += KeyColumn(f) + dir + ", ";
            if (KeyColumn(f) != Column(f) && included.find(Column(f)) == std::string::npos)
                included += (included.empty() ? " INCLUDE (" : ", ") + Column(f);
        }
        if (!included.empty()) included += ")";
        return "CREATE INDEX " + session_.Ident(TagRelation(ix)) + " ON " + rel_ + "(" + keys +
               "_recno" + (ix.descending ? " DESC" : "") + ")" + included;
    }

    std::string OrderBy(int index, bool ascending) const {
        const char *dir = ascending ? " ASC NULLS FIRST" : " DESC NULLS LAST";
        if (index < 0) return std::string(" ORDER BY _recno") + (ascending ? " ASC" : " DESC");
        std::string o = " ORDER BY ";
        for (int f : schema_.indexes[index].fields) o += KeyColumn(f) + dir + ", ";
        return o + "_recno" + (ascending ? " ASC" : " DESC");
    }

    std::string AfterPredicate(int index, const Row &from, const char *op, Params &p) const {
        if (index < 0) return std::string("_recno ") + op + " " + p.Int8(from.recno);
        const IndexDef &ix = schema_.indexes[index];
        std::vector<Value> key;
        for (int f : ix.fields) key.push_back(from.values[f]);
        return KeyPredicate(ix, key, op, false, p, &from, false);
    }

    // Lexicographic comparison of the index's first key.size() key columns
    // (and the record number when `from` is given) with the bound values.
    // Null sorts first, as the empty value does in the engine's key order.
    std::string KeyPredicate(const IndexDef &ix, const std::vector<Value> &key, const char *op,
                             bool inclusive, Params &p, const Row *from, bool fillHigh) const {
        size_t m = key.size();
        auto isNullBound = [&](size_t i) {
            return IsNull(key[i]) && !IsStringType(schema_.fields[ix.fields[i]].type);
        };
        // A row comparison treats null as unknown, so it serves only where no
        // null takes part: no null bound, and either a '>' walk (null lies
        // before every bound) or key columns that are never null (strings).
        bool anyNull = false, allStrings = true;
        for (size_t i = 0; i < m; ++i) {
            anyNull |= isNullBound(i);
            allStrings &= IsStringType(schema_.fields[ix.fields[i]].type);
        }
        if (op[0] == '<' && !allStrings) anyNull = true;
        auto bound = [&](size_t i) {
            return p.Key(schema_.fields[ix.fields[i]], key[i], fillHigh && i + 1 == m);
        };
        std::string cmp = std::string(op) + (inclusive ? "=" : "");
        if (!anyNull) {
            std::string l = "(", r = "(";
            for (size_t i = 0; i < m; ++i) {
                l += (i ? ", " : "") + KeyColumn(ix.fields[i]);
                r += (i ? ", " : "") + bound(i);
            }
            if (from) {
                l += ", _recno";
                r += ", " + p.Int8(from->recno);
            }
            if (m == 1 && !from) return KeyColumn(ix.fields[0]) + " " + cmp + " " + r.substr(1);
            return l + ") " + cmp + " " + r + ")";
        }
        // Spelled out column by column; the parameters are numbered in text
        // order, so the terms are built from the first column on.
        bool greater = op[0] == '>';
        std::vector<std::string> heads(m);
        std::vector<std::string> eq(m);
        for (size_t k = 0; k < m; ++k) {
            const std::string col = KeyColumn(ix.fields[k]);
            if (isNullBound(k)) {
                heads[k] = greater ? col + " IS NOT NULL" : "false";
                eq[k] = col + " IS NULL";
            } else {
                std::string b = bound(k);
                heads[k] = col + " " + op + " " + b + (greater ? "" : " OR " + col + " IS NULL");
                eq[k] = col + " = " + b;
            }
        }
        std::string tail = from ? std::string("_recno ") + op + " " + p.Int8(from->recno)
                                : (inclusive ? "true" : "false");
        for (size_t k = m; k-- > 0;) tail = "(" + heads[k] + " OR (" + eq[k] + " AND " + tail + "))";
        return tail;
    }

    // Rows of a statement that selects _recno and then selectList_'s
    // columns, or, for a key-only read of `keyIndex`, that index's key
    // fields. A row with a text that cannot be read ends them: the rows
    // before it are in `out`, and the answer is DBE_E_UNREADABLE_TEXT.
    int32_t Query(const std::string &sql, const Params &p, std::vector<Row> &out,
                  int keyIndex = -1) {
        Result r;
        if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
        const size_t fields = schema_.fields.size();
        const PGresult *res = r.get();
        int n = PQntuples(res);
        out.reserve(out.size() + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Row row;
            row.recno = static_cast<uint32_t>(GetBE(PQgetvalue(res, i, 0), 8));
            row.values.resize(fields);
            if (keyIndex < 0) {
                for (size_t k = 0; k < fields; ++k)
                    if (int32_t fail = DecodeColumn(res, i, static_cast<int>(k + 1), k, row.recno,
                                                    row.values[k]))
                        return fail;
            } else {
                row.keyIndex = keyIndex;
                int col = 0;
                for (int k : schema_.indexes[keyIndex].fields)
                    if (int32_t fail =
                            DecodeColumn(res, i, ++col, size_t(k), row.recno, row.values[k]))
                        return fail;
            }
            out.push_back(std::move(row));
        }
        return DBE_SUCCESS;
    }

    // The value of field `field` from column `col` of result row `i`, of
    // record `recno`, in binary form as selectList_ selects it (a blob as
    // true or null). Every read of stored values comes through here.
    int32_t DecodeColumn(const PGresult *res, int i, int col, size_t field, uint32_t recno,
                         Value &v) const {
        const FieldDef &f = schema_.fields[field];
        const char *p = PQgetvalue(res, i, col);
        const size_t len = static_cast<size_t>(PQgetlength(res, i, col));
        v = Value();
        if (IsStringType(f.type)) {
            std::string text;
            if (TextFault fault = TextFromBytes(f, std::string_view(p, len), text);
                fault != TextFault::kNone)
                return FailStoredText(name_, recno, f, fault);
            v = std::move(text);
            return DBE_SUCCESS;
        }
        if (PQgetisnull(res, i, col)) return DBE_SUCCESS;
        if (IsBlobType(f.type)) {
            if (p[0]) v = int64_t(1);
            return DBE_SUCCESS;
        }
        switch (ColumnType(f.type)) {
        case ColType::Float8: v = std::bit_cast<double>(GetBE(p, 8)); break;
        case ColType::Date: v = int64_t(static_cast<int32_t>(GetBE(p, 4))) + kServerEpochDay; break;
        case ColType::Timestamp:
            v = static_cast<int64_t>(GetBE(p, 8)) / 1000 + kServerEpochDay * kMsPerDay;
            break;
        case ColType::Bytea: v = std::string(p, len); break;
        case ColType::Int8: v = static_cast<int64_t>(GetBE(p, 8)); break;
        }
        return DBE_SUCCESS;
    }

    // Writes that check a unique tag run in a transaction under the
    // table's write lock, so that two sessions cannot both find a key free.
    template <class F> int32_t InWriteTxn(bool serialise, F body) {
        if (!serialise) return body();
        bool own = !inTxn_;
        if (own)
            if (int32_t rc = session_.Exec("BEGIN", path_)) return rc;
        // The caller's transaction keeps the lock to its end: taken once.
        if (own || !writeLocked_) {
            Params p;
            Result r;
            if (int32_t rc = session_.Run("SELECT pg_advisory_xact_lock(" +
                                              p.Int8(kWriteLockBase + oid_) + ")",
                                          p, path_, r)) {
                if (own) session_.Exec("ROLLBACK", path_);
                return rc;
            }
            writeLocked_ = !own;
        }
        int32_t rc = body();
        if (!own) return rc;
        if (rc) {
            session_.Exec("ROLLBACK", path_);
            return rc;
        }
        if ((rc = session_.Exec("COMMIT", path_))) session_.Exec("ROLLBACK", path_);
        return rc;
    }

    // Numbers a sequence handed to this handle ahead of use.
    struct Block {
        std::vector<int64_t> values;
        size_t next = 0;
        int size = 8;
        void Clear() { *this = Block(); }
    };

    // The next value of a sequence. Record numbers, which nobody reads as
    // data, are taken in growing blocks by a transaction (a bulk load, as a
    // rule), one round trip per block; what it leaves unused at its end is
    // never handed out, like a cancelled append's. Auto-increment values are
    // the records' own numbers (article IDs) and stay without gaps.
    int32_t NextValue(const char *suffix, Block *blockOrNull, int64_t &value) {
        const std::string seq = session_.Literal(session_.Ident(relation_ + suffix));
        Params p;
        Result r;
        if (!inTxn_ || !blockOrNull) {
            if (blockOrNull) blockOrNull->Clear();
            if (int32_t rc = session_.Run("SELECT nextval(" + seq + "::regclass)", p, path_, r)) return rc;
            value = ResultInt8(r.get());
            return DBE_SUCCESS;
        }
        Block &block = *blockOrNull;
        if (block.next == block.values.size()) {
            std::string sql = "SELECT nextval(" + seq + "::regclass) FROM generate_series(1, " +
                              p.Int8(block.size) + ")";
            if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
            block.values.clear();
            block.next = 0;
            for (int i = 0; i < PQntuples(r.get()); ++i)
                block.values.push_back(static_cast<int64_t>(GetBE(PQgetvalue(r.get(), i, 0), 8)));
            std::sort(block.values.begin(), block.values.end());
            block.size = std::min(block.size * 2, 512);
            if (block.values.empty()) return Fail(DBE_E_IO, path_ + ": no value from " + seq);
        }
        value = block.values[block.next++];
        return DBE_SUCCESS;
    }

    void EndOfTransaction() {
        // A rollback brings dropped indexes back itself; a commit has made them.
        deferredTags_.clear();
        filledFromEmpty_ = false;
        loadChecked_ = false;
        recnos_.Clear();
        autoincs_.Clear();
        bounds_.clear();
        raiseTo_ = 0;
        writeLocked_ = false;
    }

    // --- bulk inserts in a transaction ---------------------------------------
    // A transaction's inserts go to the server as one binary copy stream
    // while nothing else is asked of the session. The table's write lock,
    // taken once, keeps every other writer of its unique tags and sequences
    // waiting until the commit, so that what this handle knows holds: a key
    // beyond the lowest and highest key of a one-field unique tag (as the
    // server had them when the lock was taken, and as this transaction
    // added) is free without asking, auto-increment values are taken in
    // blocks (the unused ones given back before the commit), and raising
    // the counter for values given waits for the commit. Any other key is
    // checked with the server, as a single insert would be.
    struct KeyBound {
        bool loaded = false, any = false;
        Value low, high;
    };

    int32_t TakeWriteLock() {
        if (writeLocked_ || !hasUnique_) return DBE_SUCCESS;
        Params p;
        Result r;
        if (int32_t rc = session_.Run(
                "SELECT pg_advisory_xact_lock(" + p.Int8(kWriteLockBase + oid_) + ")", p, path_, r))
            return rc;
        writeLocked_ = true;
        return DBE_SUCCESS;
    }

    // Gives back the unused values of the auto-increment block.
    int32_t ReturnAutoincs() {
        if (autoincs_.next < autoincs_.values.size()) {
            Params p;
            Result r;
            const std::string seq = session_.Literal(session_.Ident(relation_ + "#autoinc"));
            if (int32_t rc = session_.Run("SELECT setval(" + seq + "::regclass, " +
                                              p.Int8(autoincs_.values[autoincs_.next]) + ", false)",
                                          p, path_, r))
                return rc;
        }
        autoincs_.Clear();
        return DBE_SUCCESS;
    }

    int32_t RaiseDeferred() {
        if (raiseTo_ == 0) return DBE_SUCCESS;
        const int64_t to = raiseTo_;
        raiseTo_ = 0;
        return RaiseAutoinc(to);
    }

    int32_t FinishBulk() {
        if (int32_t rc = ReturnAutoincs()) return rc;
        if (int32_t rc = RaiseDeferred()) return rc;
        if (int32_t rc = session_.EndCopy(path_)) return rc;
        return RestoreTags();
    }

    // Filling an empty table: an index built once from all rows at the
    // commit is far quicker than one grown by every row, so the tags that
    // only order are dropped at the first row and made again before
    // anything reads in their order. Unique tags stay, as the key checks
    // read them. Both steps are part of the transaction: a rollback brings
    // the indexes back as they were. (Meanwhile other sessions wait to read
    // the table; it was empty when the load began.)
    int32_t DeferTagsWhenEmpty() {
        if (loadChecked_) return DBE_SUCCESS;
        loadChecked_ = true;
        std::vector<size_t> ordering;
        for (size_t n = 0; n < schema_.indexes.size(); ++n)
            if (!schema_.indexes[n].unique) ordering.push_back(n);
        if (ordering.empty()) return DBE_SUCCESS;
        Result r;
        if (int32_t rc = session_.Exec("SELECT NOT EXISTS(SELECT 1 FROM " + rel_ + ")", path_, &r))
            return rc;
        if (std::strcmp(PQgetvalue(r.get(), 0, 0), "t") != 0) return DBE_SUCCESS;
        // Those that are there: one dropped by hand is made again all the same.
        Params p;
        std::string names;
        for (size_t k = 0; k < ordering.size(); ++k)
            names += std::string(k ? ", " : "") + "(" +
                     p.Text(TagIndex(schema_.indexes[ordering[k]])) + ", " + std::to_string(k) +
                     ")";
        if (int32_t rc = session_.Run("SELECT n FROM (VALUES " + names +
                                          ") v(name, n) WHERE to_regclass(name) IS NOT NULL",
                                      p, path_, r, true))
            return rc;
        std::string drop;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const size_t n = ordering[std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10)];
            drop += (drop.empty() ? "DROP INDEX " : ", ") + TagIndex(schema_.indexes[n]);
        }
        if (!drop.empty())
            if (int32_t rc = session_.Exec(drop, path_)) return rc;
        deferredTags_ = std::move(ordering);
        filledFromEmpty_ = true;
        return DBE_SUCCESS;
    }
    // The tags come back as the catalogue defines them, made by the code
    // that made them first, never from a definition stored elsewhere.
    int32_t RestoreTags() {
        if (deferredTags_.empty()) return DBE_SUCCESS;
        std::string sql;
        for (size_t n : deferredTags_)
            sql += IndexStatement(schema_.indexes[n]) + ";";
        deferredTags_.clear();
        return session_.Exec(sql, path_);
    }

    // True when `row` certainly takes no key of a unique tag; the bounds
    // take its keys then.
    int32_t KeysFree(const Row &row, bool &free) {
        free = true;
        bounds_.resize(schema_.indexes.size());
        for (size_t n = 0; n < schema_.indexes.size() && free; ++n) {
            const IndexDef &ix = schema_.indexes[n];
            if (!ix.unique) continue;
            if (ix.fields.size() != 1) {
                free = false;
                break;
            }
            const int f = ix.fields[0];
            const Value &key = row.values[f];
            if (IsNull(key)) continue;
            KeyBound &b = bounds_[n];
            if (!b.loaded) {
                Params p;
                Result r;
                // Ends of the tag (texts have no min() on the server).
                const std::string k = KeyColumn(f), from = " FROM " + rel_ + " WHERE " + k +
                                                           " IS NOT NULL ORDER BY " + k;
                if (int32_t rc = session_.Run("SELECT (SELECT " + k + from +
                                                  " ASC NULLS FIRST LIMIT 1), (SELECT " + k + from +
                                                  " DESC NULLS LAST LIMIT 1)",
                                              p, path_, r))
                    return rc;
                b.loaded = true;
                b.any = PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0);
                if (b.any) {
                    if (int32_t rc = DecodeColumn(r.get(), 0, 0, size_t(f), 0, b.low)) return rc;
                    if (int32_t rc = DecodeColumn(r.get(), 0, 1, size_t(f), 0, b.high)) return rc;
                }
            }
            const uint16_t t = schema_.fields[f].type;
            free = !b.any || CompareValues(t, key, b.high) > 0 || CompareValues(t, key, b.low) < 0;
        }
        return DBE_SUCCESS;
    }

    void TakeKeys(const Row &row) {
        bounds_.resize(schema_.indexes.size());
        for (size_t n = 0; n < schema_.indexes.size(); ++n) {
            const IndexDef &ix = schema_.indexes[n];
            if (!ix.unique || ix.fields.size() != 1 || !bounds_[n].loaded) continue;
            const int f = ix.fields[0];
            const Value &key = row.values[f];
            if (IsNull(key)) continue;
            KeyBound &b = bounds_[n];
            const uint16_t t = schema_.fields[f].type;
            if (!b.any || CompareValues(t, key, b.high) > 0) b.high = key;
            if (!b.any || CompareValues(t, key, b.low) < 0) b.low = key;
            b.any = true;
        }
    }

    int32_t BulkInsert(Row &row, const std::vector<bool> &set) {
        if (int32_t rc = TakeWriteLock()) return rc;
        if (int32_t rc = DeferTagsWhenEmpty()) return rc;
        const int ai = schema_.AutoincField();
        if (ai >= 0) {
            if (!set[ai] || IsNull(row.values[ai]) || std::get<int64_t>(row.values[ai]) < 0) {
                if (int32_t rc = RaiseDeferred()) return rc;
                int64_t v;
                if (int32_t rc = NextValue("#autoinc", &autoincs_, v)) return rc;
                row.values[ai] = v;
            } else {
                // Values given go past the block: it goes back first.
                if (int32_t rc = ReturnAutoincs()) return rc;
                raiseTo_ = std::max(raiseTo_, std::get<int64_t>(row.values[ai]) + 1);
            }
            lastAutoinc_ = std::get<int64_t>(row.values[ai]);
        }
        bool free = true;
        if (hasUnique_)
            if (int32_t rc = KeysFree(row, free)) return rc;
        if (!free) {
            // Asked of the server with the rows sent so far; the deferred
            // counter is not needed for that.
            std::vector<bool> given = set;
            if (ai >= 0) given[ai] = true;
            if (int32_t rc = InsertRow(row, given)) return rc;
            TakeKeys(row);
            return DBE_SUCCESS;
        }
        TakeKeys(row);
        if (copySql_.empty())
            copySql_ = "COPY " + rel_ + "(" + AllColumns() + ") FROM STDIN (FORMAT binary)";
        std::string tuple;
        int16_t columns = 1;
        for (const auto &f : schema_.fields)
            columns += f.type == DBE_T_CISTRING ? 2 : 1;
        PutBE(tuple, static_cast<uint16_t>(columns), 2);
        auto put = [&](const std::string &bytes, bool present) {
            if (!present) {
                PutBE(tuple, 0xFFFFFFFFu, 4);
                return;
            }
            PutBE(tuple, static_cast<uint32_t>(bytes.size()), 4);
            tuple += bytes;
        };
        std::string bytes;
        PutBE(bytes, row.recno, 8);
        put(bytes, true);
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            const FieldDef &f = schema_.fields[i];
            const bool present = EncodeValue(f, row.values[i], bytes);
            put(bytes, present);
            if (f.type == DBE_T_CISTRING) put(StoredText(row.values[i], true), true);
        }
        return session_.CopyRow(copySql_, tuple, path_);
    }

    // The next auto-increment value handed out is at least `atLeast`.
    int32_t RaiseAutoinc(int64_t atLeast) { return RaiseSequence("#autoinc", atLeast); }
    int32_t RaiseSequence(const char *suffix, int64_t atLeast) {
        Params p;
        Result r;
        const std::string seq = session_.Ident(relation_ + suffix);
        std::string v = p.Int8(atLeast - 1);
        return session_.Run("SELECT setval(" + session_.Literal(seq) + "::regclass, " + v +
                                ") FROM " + seq + " WHERE " + v +
                                " > CASE WHEN is_called THEN last_value ELSE last_value - 1 END",
                            p, path_, r);
    }

    // A unique tag refuses a second record with the same full key. Empty
    // keys are exempt, as they are in the tags of the host's tables. The
    // conditions "no other record has this key" for every unique tag the
    // write touches, on `p`; empty when none applies.
    std::string UniqueFree(const Row &row, const std::vector<bool> *modified, Params &p,
                           const IndexDef *only = nullptr) const {
        std::string all;
        for (const auto &ix : schema_.indexes) {
            if (!ix.unique || (only && &ix != only)) continue;
            bool touched = modified == nullptr, allNull = true;
            for (int f : ix.fields) {
                if (modified && (*modified)[f]) touched = true;
                if (!IsNull(row.values[f])) allNull = false;
            }
            if (!touched || allNull) continue;
            std::string sql =
                "NOT EXISTS (SELECT 1 FROM " + rel_ + " WHERE _recno <> " + p.Int8(row.recno);
            for (int f : ix.fields) {
                const FieldDef &fd = schema_.fields[f];
                if (IsNull(row.values[f]) && !IsStringType(fd.type))
                    sql += " AND " + KeyColumn(f) + " IS NULL";
                else
                    sql += " AND " + KeyColumn(f) + " = " + p.Key(fd, row.values[f]);
            }
            all += (all.empty() ? "" : " AND ") + sql + ")";
        }
        return all;
    }

    // A write its key conditions refused: 5045 naming the tag, or 5022 when
    // no tag refuses (the record itself was gone).
    int32_t NameDuplicate(const Row &row, const std::vector<bool> *modified) {
        for (const auto &ix : schema_.indexes) {
            Params p;
            const std::string free = UniqueFree(row, modified, p, &ix);
            if (free.empty()) continue;
            Result r;
            if (int32_t rc = session_.Run("SELECT " + free, p, path_, r)) return rc;
            if (!ResultBool(r.get())) return Fail(DBE_E_DUPLICATE_KEY, "index " + ix.name);
        }
        return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(row.recno));
    }

    // --- the journal of deleted records ------------------------------------
    // "<relation>#deleted", beside the table in its schema, holds a deleted
    // record under its number with the columns it had in the table (key
    // columns included), and the journal's own after them: the moment of
    // the delete in UTC, role and host (bytea, Windows-1252 as every text).
    //
    // It belongs to the table's owner and is made with the table. A trigger
    // of the table that runs with the owner's rights, "<relation>#journal",
    // moves every deleted row into it, so that whoever may delete rows
    // journals them and nobody writes the journal otherwise. Row security
    // lets every role read its rows while that role may read the table. A
    // function of the owner's, "<relation>#recall", removes a row whose
    // record is back in the table (a recall, with the caller's own right to
    // insert) and nothing else; the owner alone purges. The rights are
    // asked of the table at the time of each action, so they follow its
    // grants and revokes.
    //
    // The stamp is the server's: its clock, and the role the session logged
    // in as (session_user: the trigger runs as the owner, so current_user
    // would name the owner, and a SET ROLE must not hide who deleted). The
    // host is the workstation's, from the session's application name.

    std::string JournalRelation() const { return relation_ + "#deleted"; }

    // Every column of the table, in its order.
    std::string AllColumns(const char *prefix = "") const {
        std::string columns = std::string(prefix) + "_recno";
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            columns += ", " + (prefix + Column(static_cast<int>(i)));
            if (schema_.fields[i].type == DBE_T_CISTRING)
                columns += ", " + (prefix + UpperColumn(static_cast<int>(i)));
        }
        return columns;
    }

    // Who owns the table, whether this session may act as the owner, and
    // whether the journal is made (its trigger is there).
    int32_t LoadJournalState() {
        Params p;
        Result r;
        const std::string sql =
            "SELECT pg_catalog.pg_get_userbyid(c.relowner), n.nspname,"
            " pg_catalog.pg_has_role(c.relowner, 'MEMBER'),"
            " EXISTS(SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid"
            " AND t.tgname = 'dbe_journal'),"
            " pg_catalog.pg_get_userbyid(j.relowner)"
            " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
            " LEFT JOIN pg_catalog.pg_class j ON j.relnamespace = c.relnamespace AND j.relname = " +
            p.Text(JournalRelation()) + "::name WHERE c.oid = " + p.Int8(oid_) + "::oid";
        if (int32_t rc = session_.Run(sql, p, name_, r, true)) return rc;
        if (PQntuples(r.get()) != 1) return Fail(DBE_E_TABLE_NOT_FOUND, name_);
        owner_ = PQgetvalue(r.get(), 0, 0);
        schemaName_ = session_.Ident(PQgetvalue(r.get(), 0, 1));
        const std::string &schema = schemaName_;
        own_ = PQgetvalue(r.get(), 0, 2)[0] == 't';
        journaled_ = PQgetvalue(r.get(), 0, 3)[0] == 't';
        journalOwner_ = PQgetisnull(r.get(), 0, 4) ? "" : PQgetvalue(r.get(), 0, 4);
        table_ = schema + "." + rel_;
        journal_ = schema + "." + session_.Ident(JournalRelation());
        function_ = schema + "." + session_.Ident(relation_ + "#journal");
        recall_ = schema + "." + session_.Ident(relation_ + "#recall");
        return DBE_SUCCESS;
    }

    // Why the journal cannot take or give back records yet.
    std::string NoJournalYet(const char *action) const {
        std::string owner, other;
        NameFromText(owner_.c_str(), owner);
        NameFromText(journalOwner_.c_str(), other);
        std::string why = "no permission to " + std::string(action) + " " + name_ + ": ";
        if (!journalOwner_.empty() && journalOwner_ != owner_)
            return why + "its journal of deleted records belongs to " + other +
                   ", not to the table's owner " + owner;
        return why +
               "its journal of deleted records is made at the next open by the table's "
               "owner " +
               owner;
    }

    // DBE_E_PERMISSION_DENIED for `action` while the journal is not made;
    // the owner may have made it since this handle opened.
    int32_t JournalMade(const char *action) {
        if (journaled_) return DBE_SUCCESS;
        if (int32_t rc = LoadJournalState()) return rc;
        return journaled_ ? DBE_SUCCESS : Fail(DBE_E_PERMISSION_DENIED, NoJournalYet(action));
    }

    // Makes the journal, its rights and its trigger, or brings a journal
    // of old to that. In a transaction of the caller's that holds the
    // catalogue lock; everything it makes belongs to the table's owner.
    // `fresh` for a table being made: a journal of that name is then left
    // from another table and is not taken over.
    int32_t SetUpJournal(bool fresh = false) {
        const std::string owner = session_.Ident(owner_);
        std::string sql;
        if (!journalOwner_.empty() && journalOwner_ != owner_)
            sql += "ALTER TABLE " + journal_ + " OWNER TO " + owner + ";";
        sql += "SET LOCAL ROLE " + owner + ";";
        sql += std::string(fresh ? "CREATE TABLE " : "CREATE TABLE IF NOT EXISTS ") + journal_ +
               "(LIKE " + table_ + ", PRIMARY KEY(_recno)";
        for (int i = 0; i < kJournalFieldCount; ++i)
            sql += ", " + session_.Ident(kJournalColumns[i]) +
                   (i == 0 ? " timestamp NOT NULL" : " bytea NOT NULL");
        sql += ");";
        sql += "REVOKE ALL ON " + journal_ + " FROM PUBLIC;";
        sql += "GRANT SELECT ON " + journal_ + " TO PUBLIC;";
        sql += "ALTER TABLE " + journal_ + " ENABLE ROW LEVEL SECURITY;";
        sql += "DROP POLICY IF EXISTS dbe_list ON " + journal_ + ";";
        sql += "CREATE POLICY dbe_list ON " + journal_ +
               " FOR SELECT USING (pg_catalog.has_table_privilege(" + std::to_string(oid_) +
               "::oid, 'SELECT'));";
        // Whoever has put a record back lets the journal go of it; the
        // function removes nothing else. The counters are past the record's
        // number and auto-increment value already (they never go back);
        // raising them keeps that true whatever wrote the tables, and is
        // done here with the owner's rights, so that the right to insert
        // into the table is all a recall needs.
        const auto raise = [&](const char *suffix, const std::string &value) {
            const std::string seq = schemaName_ + "." + session_.Ident(relation_ + suffix);
            return "PERFORM pg_catalog.setval(" + session_.Literal(seq) + "::regclass, " + value +
                   ") FROM " + seq + " s WHERE " + value +
                   " > CASE WHEN s.is_called THEN s.last_value ELSE s.last_value - 1 END; ";
        };
        const std::string recallBody =
            "DECLARE gone int8; BEGIN DELETE FROM " + journal_ + " j WHERE j._recno = $1" +
            " AND EXISTS (SELECT 1 FROM " + table_ +
            " t WHERE t._recno = $1); GET DIAGNOSTICS gone = ROW_COUNT; IF gone = 1 THEN " +
            raise("#recno", "$1") + "IF $2 IS NOT NULL THEN " + raise("#autoinc", "$2") +
            "END IF; END IF; RETURN gone; END";
        sql += "DROP FUNCTION IF EXISTS " + recall_ + "(int8);";
        sql += "CREATE OR REPLACE FUNCTION " + recall_ +
               "(int8, int8) RETURNS int8 LANGUAGE plpgsql SECURITY DEFINER"
               " SET search_path = pg_catalog, pg_temp AS " +
               session_.Literal(recallBody) + ";";
        sql += "REVOKE ALL ON FUNCTION " + recall_ + "(int8, int8) FROM PUBLIC;";
        sql += "GRANT EXECUTE ON FUNCTION " + recall_ + "(int8, int8) TO PUBLIC;";
        std::string journalColumns = AllColumns();
        for (int i = 0; i < kJournalFieldCount; ++i)
            journalColumns += ", " + session_.Ident(kJournalColumns[i]);
        // The role's name as Windows-1252 can hold it; the host from the
        // application name the engine's sessions give themselves, else the
        // client's address.
        const std::string body =
            "BEGIN INSERT INTO " + journal_ + "(" + journalColumns + ") VALUES (" +
            AllColumns("OLD.") +
            R"(, date_trunc('milliseconds', clock_timestamp() AT TIME ZONE 'UTC'),)"
            R"( convert_to(regexp_replace(session_user, E'[^\\x20-\\x7e\\xa0-\\xff]', '?', 'g'), 'WIN1252'),)"
            R"( convert_to(CASE WHEN current_setting('application_name') LIKE 'dbe %@%')"
            R"( THEN substring(current_setting('application_name') FROM '@([^@]*)$'))"
            R"( ELSE coalesce(host(inet_client_addr()), '') END, 'WIN1252'));)"
            " RETURN NULL; END";
        sql += "CREATE OR REPLACE FUNCTION " + function_ +
               "() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
               " SET search_path = pg_catalog, pg_temp AS " +
               session_.Literal(body) + ";";
        sql += "REVOKE ALL ON FUNCTION " + function_ + "() FROM PUBLIC;";
        sql += "DROP TRIGGER IF EXISTS dbe_journal ON " + table_ + ";";
        sql += "CREATE TRIGGER dbe_journal AFTER DELETE ON " + table_ +
               " FOR EACH ROW EXECUTE FUNCTION " + function_ + "();";
        if (int32_t rc = session_.Exec(sql, path_)) return rc;
        journaled_ = true;
        journalOwner_ = owner_;
        return DBE_SUCCESS;
    }

    // The journal's oid, 0 while there is none (a table from before whose
    // owner has not opened it since).
    int32_t JournalOid(uint32_t &oid) {
        Params p;
        Result r;
        if (int32_t rc = session_.Run("SELECT to_regclass(" + p.Text(journal_) + ")::oid::int8", p,
                                      path_, r))
            return rc;
        oid = static_cast<uint32_t>(ResultInt8(r.get()));
        return DBE_SUCCESS;
    }

    int32_t JournalExists(bool &exists) {
        exists = journaled_;
        if (exists) return DBE_SUCCESS;
        uint32_t oid = 0;
        if (int32_t rc = JournalOid(oid)) return rc;
        exists = oid != 0;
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

    // In a store of the journal (OpenJournal) the journal stands in for the
    // table: a temporary view of the session shows its rows with the
    // journal's columns as fields, and every read above goes to the view.
    // Without a journal yet the view is the table's columns without a row.
    int32_t ShowJournal() {
        uint32_t oid = 0;
        if (int32_t rc = JournalOid(oid)) return rc;
        const bool exists = oid != 0;
        if (exists)
            if (int32_t rc = CheckColumns(oid, "the journal's ", kJournalFieldCount)) return rc;
        const size_t own = schema_.fields.size();
        AddJournalFields(schema_);
        NameColumns();
        std::string sql = "CREATE TEMP VIEW dbe_journal AS SELECT *";
        for (int i = 0; i < kJournalFieldCount; ++i)
            sql += ", " +
                   (exists ? session_.Ident(kJournalColumns[i])
                           : std::string(i == 0 ? "NULL::timestamp" : "NULL::bytea")) +
                   " AS " + Column(static_cast<int>(own) + i);
        sql += " FROM " + (exists ? journal_ : table_ + " WHERE false");
        if (int32_t rc = session_.Exec(sql, path_)) return rc;
        schema_.indexes.clear();
        hasUnique_ = false;
        journalView_ = true;
        relation_ = "dbe_journal";
        rel_ = "dbe_journal";
        selectList_ = SelectFrom(rel_);
        return DBE_SUCCESS;
    }

    // Every record number is in the table or in the journal, not in both,
    // and the journal's numbers were handed out by the sequence.
    int32_t CheckJournal() {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        if (!exists) return DBE_SUCCESS;
        const struct {
            std::string sql;
            const char *fault;
        } checks[] = {
            {"SELECT count(*) FROM " + rel_ + " JOIN " + journal_ + " USING(_recno)",
             "records both in the table and in its journal of deleted records"},
            {"SELECT count(*) FROM " + journal_ + " WHERE _recno >= (SELECT last_value + 1 FROM " +
                 session_.Ident(relation_ + "#recno") + ")",
             "record numbers in the journal beyond the counter"},
        };
        for (const auto &c : checks) {
            Result r;
            if (int32_t rc = session_.Exec(c.sql, path_, &r)) return rc;
            if (std::strcmp(PQgetvalue(r.get(), 0, 0), "0") != 0)
                return Fail(DBE_E_NOT_A_TABLE, path_ + ": " + c.fault);
        }
        return DBE_SUCCESS;
    }

    Session session_;
    PgTarget target_;
    std::string name_, upperName_, relation_, path_, selectList_;
    // Statement text: the relation as the session finds it, and qualified
    // with its schema the table, its journal and the journal's functions;
    // the fields' columns and key columns.
    std::string rel_, schemaName_, table_, journal_, function_, recall_;
    std::vector<std::string> columns_, keyColumns_;
    uint32_t oid_ = 0;
    std::string owner_, journalOwner_; // roles, as the server names them
    bool own_ = false;                 // the session may act as the table's owner
    bool journaled_ = false;           // the journal and its trigger are made
    Schema schema_;
    std::set<uint32_t> held_;
    bool inTxn_ = false, hasUnique_ = false, writeLocked_ = false;
    bool journalView_ = false;  // this store shows the journal (OpenJournal)
    Block recnos_, autoincs_;
    std::vector<KeyBound> bounds_;
    int64_t raiseTo_ = 0; // the auto-increment counter goes past this at the commit
    std::string copySql_;
    // Tags dropped while an empty table fills (their places in the
    // schema), whether this transaction filled the table from empty, and
    // whether it has looked at that.
    std::vector<size_t> deferredTags_;
    bool filledFromEmpty_ = false;
    bool loadChecked_ = false;
    int64_t lastAutoinc_ = 0;
};

}  // namespace

int32_t CheckPgServer(const PgTarget &target, std::string &serverName) {
    Session s;
    if (int32_t rc = s.Open(target)) return rc;
    serverName = std::string(PQhost(s.get())) + ":" + PQport(s.get()) + "/" + PQdb(s.get());
    return DBE_SUCCESS;
}

int32_t CreatePgTable(const PgTarget &target, const std::string &name,
                      const std::vector<FieldDef> &fields, std::unique_ptr<TableStore> &out) {
    auto store = std::make_unique<PgStore>();
    if (int32_t rc = store->Connect(target, name)) return rc;
    if (int32_t rc = store->Create(fields)) return rc;
    out = std::move(store);
    return DBE_SUCCESS;
}

int32_t OpenPgTable(const PgTarget &target, const std::string &name, bool exclusive,
                    std::unique_ptr<TableStore> &out) {
    auto store = std::make_unique<PgStore>();
    if (int32_t rc = store->Connect(target, name)) return rc;
    if (int32_t rc = store->Open(exclusive)) return rc;
    out = std::move(store);
    return DBE_SUCCESS;
}

}  // namespace dbe
