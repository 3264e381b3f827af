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
// deleted records is the relation "<relation>#deleted", made by the first
// delete.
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
        return session_.Open(target);
    }

    int32_t Create(const std::vector<FieldDef> &fields) {
        relation_ = Cp1252ToUtf8(name_);
        for (const char *suffix : {"#recno", "#autoinc", "#deleted"})
            if (relation_.size() + std::strlen(suffix) > 63)
                return Fail(DBE_E_INVALID_ARGUMENT, name_ + ": the table name is too long for the server");
        std::string sql =
            "BEGIN;"
            "SELECT pg_advisory_xact_lock(" + std::to_string(kCatalogueLock) + ");"
            "CREATE TABLE IF NOT EXISTS dbe_tables(name text PRIMARY KEY, relation text NOT NULL,"
            " format text NOT NULL);"
            "CREATE TABLE IF NOT EXISTS dbe_fields(table_name text NOT NULL, num int NOT NULL,"
            " name text NOT NULL, type int NOT NULL, length int NOT NULL, decimals int NOT NULL,"
            " PRIMARY KEY(table_name, num));"
            "CREATE TABLE IF NOT EXISTS dbe_indexes(table_name text NOT NULL, num int NOT NULL,"
            " name text NOT NULL, fields text NOT NULL, is_unique bool NOT NULL,"
            " descending bool NOT NULL, PRIMARY KEY(table_name, num));";
        if (int32_t rc = session_.Exec(sql, name_)) return Abort(rc);
        Result r;
        if (int32_t rc = session_.Exec("SELECT 1 FROM dbe_tables WHERE name=" + QuoteLiteral(upperName_),
                                       name_, &r))
            return Abort(rc);
        if (PQntuples(r.get()) > 0) return Abort(Fail(DBE_E_TABLE_EXISTS, name_));
        std::string columns = "_recno int8 PRIMARY KEY";
        for (const auto &f : fields) {
            columns += ", " + QuoteIdent(Cp1252ToUtf8(f.name)) + " " + SqlType(ColumnType(f.type));
            if (IsStringType(f.type)) columns += " NOT NULL DEFAULT ''";
            if (f.type == DBE_T_CISTRING)
                columns += ", " + QuoteIdent(Cp1252ToUtf8(f.name) + "#key") + " bytea NOT NULL DEFAULT ''";
        }
        sql = "CREATE TABLE " + QuoteIdent(relation_) + "(" + columns + ");" +
              "CREATE SEQUENCE " + QuoteIdent(relation_ + "#recno") + " MINVALUE 0 START 1;" +
              "CREATE SEQUENCE " + QuoteIdent(relation_ + "#autoinc") + " MINVALUE 0 START 1;" +
              "INSERT INTO dbe_tables VALUES(" + QuoteLiteral(upperName_) + "," +
              QuoteLiteral(relation_) + ",'" + kFormat + "');";
        for (size_t i = 0; i < fields.size(); ++i)
            sql += "INSERT INTO dbe_fields VALUES(" + QuoteLiteral(upperName_) + "," +
                   std::to_string(i + 1) + "," + QuoteLiteral(Cp1252ToUtf8(fields[i].name)) + "," +
                   std::to_string(fields[i].type) + "," + std::to_string(fields[i].length) + "," +
                   std::to_string(fields[i].decimals) + ");";
        sql += "COMMIT;";
        if (int32_t rc = session_.Exec(sql, name_)) return Abort(rc);
        if (int32_t rc = LoadSchema()) return rc;
        return TakeTableLock(true);
    }

    int32_t Open(bool exclusive) {
        if (int32_t rc = LoadSchema()) return rc;
        return TakeTableLock(exclusive);
    }

    const Schema &schema() const override { return schema_; }
    const std::string &path() const override { return path_; }

    int32_t Scan(int index, const Row *from, bool forward, int limit, std::vector<Row> &out,
                 bool keyOnly) override {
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
        out.reset();
        Params p;
        std::vector<Row> rows;
        if (int32_t rc = Query(selectList_ + " WHERE _recno=" + p.Int8(recno), p, rows)) return rc;
        if (!rows.empty()) out = std::move(rows.front());
        return DBE_SUCCESS;
    }

    bool FetchesAtOnce() const override { return true; }
    int32_t FetchSome(const std::vector<uint32_t> &recnos, std::vector<Row> &out) override {
        out.clear();
        Params p;
        std::string in;
        for (uint32_t recno : recnos) in += (in.empty() ? "" : ",") + p.Int8(recno);
        return Query(selectList_ + " WHERE _recno IN (" + in + ")", p, out);
    }

    int32_t FetchBlob(uint32_t recno, int field, std::optional<std::string> &out) override {
        out.reset();
        Params p;
        Result r;
        std::string sql = "SELECT " + Column(field) + " FROM " + QuoteIdent(relation_) +
                          " WHERE _recno=" + p.Int8(recno);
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
        Params p;
        Result r;
        if (int32_t rc =
                session_.Read("SELECT count(*) FROM " + QuoteIdent(relation_), p, path_, r))
            return rc;
        count = static_cast<uint32_t>(ResultInt8(r.get()));
        return DBE_SUCCESS;
    }

    int32_t CountBefore(int index, const Row &row, uint32_t &count) override {
        if (int32_t rc = RestoreTags()) return rc;
        Params p;
        bool ascending = !(index >= 0 && schema_.indexes[index].descending);
        std::string sql = "SELECT count(*) FROM " + QuoteIdent(relation_) + " WHERE " +
                          AfterPredicate(index, row, ascending ? "<" : ">", p);
        Result r;
        if (int32_t rc = session_.Read(sql, p, path_, r)) return rc;
        count = static_cast<uint32_t>(ResultInt8(r.get()));
        return DBE_SUCCESS;
    }

    int32_t ReserveRecno(uint32_t &recno) override {
        int64_t v;
        if (int32_t rc = NextValue("#recno", &recnos_, v)) return rc;
        recno = static_cast<uint32_t>(v);
        return DBE_SUCCESS;
    }

    int32_t Insert(Row &row, const std::vector<bool> &set) override {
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
            std::string sql = "INSERT INTO " + QuoteIdent(relation_) + "(" + cols + ") ";
            sql += free.empty() ? "VALUES(" + marks + ")" : "SELECT " + marks + " WHERE " + free;
            Result r;
            if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
            if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NameDuplicate(row, nullptr);
            return DBE_SUCCESS;
        });
    }

    int32_t Update(const Row &row, const std::vector<bool> &modified) override {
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
            if (int32_t rc = session_.Run("UPDATE " + QuoteIdent(relation_) + " SET " + sets +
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

    // The delete and the journal's new row are one statement, and so one
    // write whether or not the caller holds a transaction.
    int32_t Remove(uint32_t recno, const DeleteStamp &stamp) override {
        if (int32_t rc = MakeJournal()) return rc;
        const std::string columns = AllColumns();
        Params p;
        const std::string number = p.Int8(recno);
        std::string sql = "WITH gone AS (DELETE FROM " + QuoteIdent(relation_) +
                          " WHERE _recno=" + number + " RETURNING " + columns + ") INSERT INTO " +
                          QuoteIdent(JournalRelation()) + "(" + columns;
        for (const char *c : kJournalColumns)
            sql += ", " + QuoteIdent(c);
        sql += ") SELECT " + columns + ", " + p.Field(JournalField(0), Value(stamp.at)) + ", " +
               p.Add(stamp.user, ColType::Bytea) + ", " + p.Add(stamp.host, ColType::Bytea) +
               " FROM gone";
        Result r;
        if (int32_t rc = session_.Run(sql, p, path_, r)) return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0)
            return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
        return DBE_SUCCESS;
    }

    // Under the table's write lock, as an insert: no other session can take
    // the key between the check and the move.
    int32_t Recall(uint32_t recno) override {
        return InWriteTxn(true, [&]() -> int32_t {
            bool exists = false;
            if (int32_t rc = JournalExists(exists)) return rc;
            if (!exists) return NotInJournal(recno);
            std::vector<Row> rows;
            {
                Params p;
                if (int32_t rc = Query(
                        SelectFrom(JournalRelation()) + " WHERE _recno=" + p.Int8(recno), p, rows))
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
            Params p;
            Result r;
            if (int32_t rc =
                    session_.Run("WITH back AS (DELETE FROM " + QuoteIdent(JournalRelation()) +
                                     " WHERE _recno=" + p.Int8(recno) + " RETURNING " + columns +
                                     ") INSERT INTO " + QuoteIdent(relation_) + "(" + columns +
                                     ") SELECT " + columns + " FROM back",
                                 p, path_, r))
                return rc;
            // The sequences are past both numbers already (they never go
            // back); raising them keeps that true whatever wrote the tables.
            if (int32_t rc = RaiseSequence("#recno", int64_t(recno) + 1)) return rc;
            const int ai = schema_.AutoincField();
            if (ai >= 0 && !IsNull(row.values[ai]))
                if (int32_t rc = RaiseAutoinc(std::get<int64_t>(row.values[ai]) + 1)) return rc;
            return DBE_SUCCESS;
        });
    }

    int32_t Purge(uint32_t recno) override {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        if (!exists) return NotInJournal(recno);
        Params p;
        Result r;
        if (int32_t rc = session_.Run("DELETE FROM " + QuoteIdent(JournalRelation()) +
                                          " WHERE _recno=" + p.Int8(recno),
                                      p, path_, r))
            return rc;
        if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NotInJournal(recno);
        return DBE_SUCCESS;
    }

    int32_t OpenJournal(std::unique_ptr<TableStore> &out) override {
        // Without the table lock, as on local files: reading the journal
        // stands in nobody's way.
        auto journal = std::make_unique<PgStore>();
        if (int32_t rc = journal->Connect(target_, name_)) return rc;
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
        const bool filled = !deferredAny_.empty();
        inTxn_ = false;
        EndOfTransaction();
        if (finished != DBE_SUCCESS) {
            session_.Exec("ROLLBACK", path_);
            journalReady_ = false;
            return finished;
        }
        if (int32_t rc = session_.Exec("COMMIT", path_)) {
            session_.Exec("ROLLBACK", path_);
            journalReady_ = false;
            return rc;
        }
        // A table just filled has neither statistics nor a map of the pages
        // all sessions see, so its first walks would read every row from the
        // table instead of the tag. The server's own cleaner would see to
        // that only later; the rows are in, whatever it answers.
        if (filled) session_.Exec("VACUUM (ANALYZE) " + QuoteIdent(relation_), path_);
        return DBE_SUCCESS;
    }
    int32_t Rollback() override {
        if (!inTxn_) return DBE_SUCCESS;
        inTxn_ = false;
        EndOfTransaction();
        session_.Exec("ROLLBACK", path_);
        // A journal made in the transaction went with it.
        journalReady_ = false;
        return DBE_SUCCESS;
    }
    bool InTransaction() const override { return inTxn_; }

    int32_t CreateIndex(const IndexDef &ix) override {
        std::string fields, keys, included;
        const char *dir = ix.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
        for (int f : ix.fields) {
            fields += (fields.empty() ? "" : ";") + schema_.fields[f].name;
            keys += KeyColumn(f) + dir + ", ";
            // A text orders by its padded form, from which its value cannot
            // be read back: carried beside it, the value lets a walk that
            // reads only the key stay within the index.
            if (KeyColumn(f) != Column(f) && included.find(Column(f)) == std::string::npos)
                included += (included.empty() ? " INCLUDE (" : ", ") + Column(f);
        }
        if (!included.empty()) included += ")";
        std::string tagRelation = relation_ + "#" + Cp1252ToUtf8(ix.name);
        if (tagRelation.size() > 63)
            return Fail(DBE_E_INVALID_ARGUMENT, ix.name + ": the tag name is too long for the server");
        std::string sql = std::string(inTxn_ ? "" : "BEGIN;") + "SELECT pg_advisory_xact_lock(" +
                          std::to_string(kCatalogueLock) + ");" +
                          "INSERT INTO dbe_indexes SELECT " + QuoteLiteral(upperName_) +
                          ", coalesce(max(num), 0) + 1, " + QuoteLiteral(Cp1252ToUtf8(ix.name)) + ", " +
                          QuoteLiteral(Cp1252ToUtf8(fields)) + ", " + (ix.unique ? "true" : "false") +
                          ", " + (ix.descending ? "true" : "false") +
                          " FROM dbe_indexes WHERE table_name=" + QuoteLiteral(upperName_) + ";" +
                          "CREATE INDEX " + QuoteIdent(tagRelation) + " ON " + QuoteIdent(relation_) +
                          "(" + keys + "_recno" + (ix.descending ? " DESC" : "") + ")" + included + ";" +
                          (inTxn_ ? "" : "COMMIT;");
        if (int32_t rc = session_.Exec(sql, path_)) {
            if (!inTxn_) session_.Exec("ROLLBACK", path_);
            return rc;
        }
        schema_.indexes.push_back(ix);
        hasUnique_ |= ix.unique;
        return DBE_SUCCESS;
    }

    int32_t Check() override {
        Result r;
        if (int32_t rc = session_.Exec("SELECT count(*) FROM " + QuoteIdent(relation_) +
                                           " WHERE _recno >= (SELECT last_value + 1 FROM " +
                                           QuoteIdent(relation_ + "#recno") + ")",
                                       path_, &r))
            return rc;
        if (std::strcmp(PQgetvalue(r.get(), 0, 0), "0") != 0)
            return Fail(DBE_E_NOT_A_TABLE, path_ + ": record numbers beyond the counter");
        return journalView_ ? DBE_SUCCESS : CheckJournal();
    }

    int32_t LockRecord(uint32_t recno) override {
        if (held_.count(recno)) return DBE_SUCCESS;
        Params p;
        std::string key = p.Int4(oid_) + ", " + p.Int4(recno);
        bool taken = false;
        if (int32_t rc = Advisory("pg_advisory_lock(" + key + ")", p, taken)) return rc;
        if (!taken) return Fail(DBE_E_RECORD_LOCKED, "record " + std::to_string(recno));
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
        selectList_ = SelectFrom(relation_);
        // A relation changed by hand (a column dropped, say) fails here, at
        // the open, rather than at some later read.
        Params none;
        std::vector<Row> rows;
        return Query(selectList_ + " LIMIT 0", none, rows);
    }

    // The rows of `relation` as Query reads them: the record number, then
    // every field (a blob only as whether it has a value).
    std::string SelectFrom(const std::string &relation) const {
        std::string sql = "SELECT _recno";
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            if (IsBlobType(schema_.fields[i].type))
                sql += ", (" + Column(static_cast<int>(i)) + " IS NOT NULL)";
            else
                sql += ", " + Column(static_cast<int>(i));
        }
        return sql + " FROM " + QuoteIdent(relation);
    }

    int32_t TakeTableLock(bool exclusive) {
        Params p;
        std::string call = std::string("pg_advisory_lock") + (exclusive ? "" : "_shared") + "(" +
                           p.Int8(oid_) + ")";
        bool taken = false;
        if (int32_t rc = Advisory(call, p, taken)) return rc;
        return taken ? DBE_SUCCESS : Fail(DBE_E_TABLE_LOCKED, name_);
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
            select += " FROM " + QuoteIdent(relation_);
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

    std::string Column(int f) const { return QuoteIdent(Cp1252ToUtf8(schema_.fields[f].name)); }
    std::string UpperColumn(int f) const {
        return QuoteIdent(Cp1252ToUtf8(schema_.fields[f].name) + "#key");
    }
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
        std::string seq = QuoteLiteral(QuoteIdent(relation_ + suffix));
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
        deferredAny_.clear();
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
            const std::string seq = QuoteLiteral(QuoteIdent(relation_ + "#autoinc"));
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
        std::string names;
        for (const IndexDef &ix : schema_.indexes)
            if (!ix.unique)
                names += (names.empty() ? "" : ",") +
                         QuoteLiteral(QuoteIdent(relation_ + "#" + Cp1252ToUtf8(ix.name)));
        if (names.empty()) return DBE_SUCCESS;
        Result r;
        if (int32_t rc = session_.Exec(
                "SELECT NOT EXISTS(SELECT 1 FROM " + QuoteIdent(relation_) + ")", path_, &r))
            return rc;
        if (std::strcmp(PQgetvalue(r.get(), 0, 0), "t") != 0) return DBE_SUCCESS;
        if (int32_t rc = session_.Exec("SELECT c.oid::regclass::text, pg_get_indexdef(c.oid) FROM "
                                       "pg_class c WHERE c.oid IN (SELECT to_regclass(n) FROM "
                                       "unnest(ARRAY[" +
                                           names + "]) n)",
                                       path_, &r))
            return rc;
        std::string drop;
        std::vector<std::string> made;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            drop += (drop.empty() ? "DROP INDEX " : ", ") + std::string(PQgetvalue(r.get(), i, 0));
            made.emplace_back(PQgetvalue(r.get(), i, 1));
        }
        if (drop.empty()) return DBE_SUCCESS;
        if (int32_t rc = session_.Exec(drop, path_)) return rc;
        deferredTags_ = std::move(made);
        deferredAny_ = deferredTags_;
        return DBE_SUCCESS;
    }
    int32_t RestoreTags() {
        if (deferredTags_.empty()) return DBE_SUCCESS;
        std::string sql;
        for (const std::string &made : deferredTags_)
            sql += made + ";";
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
                const std::string k = KeyColumn(f), from = " FROM " + QuoteIdent(relation_) +
                                                           " WHERE " + k +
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
            copySql_ = "COPY " + QuoteIdent(relation_) + "(" + AllColumns() +
                       ") FROM STDIN (FORMAT binary)";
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
        std::string seq = QuoteIdent(relation_ + suffix);
        std::string v = p.Int8(atLeast - 1);
        return session_.Run("SELECT setval(" + QuoteLiteral(seq) + "::regclass, " + v +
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
            std::string sql = "NOT EXISTS (SELECT 1 FROM " + QuoteIdent(relation_) +
                              " WHERE _recno <> " + p.Int8(row.recno);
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
    // "<relation>#deleted" holds a deleted record under its number with the
    // columns it had in the table (key columns included), and the journal's
    // own after them: the moment of the delete in UTC, user and host (bytea,
    // Windows-1252 as every text). It is made by the first delete.

    std::string JournalRelation() const { return relation_ + "#deleted"; }

    static const FieldDef &JournalField(int i) {
        static const std::vector<FieldDef> fields = [] {
            Schema s;
            AddJournalFields(s);
            return s.fields;
        }();
        return fields[static_cast<size_t>(i)];
    }

    // Every column of the table, in its order.
    std::string AllColumns() const {
        std::string columns = "_recno";
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            columns += ", " + Column(static_cast<int>(i));
            if (schema_.fields[i].type == DBE_T_CISTRING)
                columns += ", " + UpperColumn(static_cast<int>(i));
        }
        return columns;
    }

    int32_t MakeJournal() {
        if (journalReady_) return DBE_SUCCESS;
        const bool own = !inTxn_;
        std::string sql = std::string(own ? "BEGIN;" : "") + "SELECT pg_advisory_xact_lock(" +
                          std::to_string(kCatalogueLock) + ");" + "CREATE TABLE IF NOT EXISTS " +
                          QuoteIdent(JournalRelation()) + "(LIKE " + QuoteIdent(relation_) +
                          ", PRIMARY KEY(_recno)";
        for (int i = 0; i < kJournalFieldCount; ++i)
            sql += std::string(", ") + QuoteIdent(kJournalColumns[i]) +
                   (i == 0 ? " timestamp NOT NULL" : " bytea NOT NULL");
        sql += std::string(");") + (own ? "COMMIT;" : "");
        if (int32_t rc = session_.Exec(sql, path_)) {
            if (own) session_.Exec("ROLLBACK", path_);
            return rc;
        }
        journalReady_ = true;
        return DBE_SUCCESS;
    }

    int32_t JournalExists(bool &exists) {
        if (journalReady_) {
            exists = true;
            return DBE_SUCCESS;
        }
        Params p;
        Result r;
        if (int32_t rc = session_.Run("SELECT to_regclass(" +
                                          p.Text(QuoteIdent(JournalRelation())) + ") IS NOT NULL",
                                      p, path_, r))
            return rc;
        exists = ResultBool(r.get());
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
    // Before the first delete there is no journal: the view is then the
    // table's columns without a row.
    int32_t ShowJournal() {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        const size_t own = schema_.fields.size();
        AddJournalFields(schema_);
        std::string sql = "CREATE TEMP VIEW dbe_journal AS SELECT *";
        for (int i = 0; i < kJournalFieldCount; ++i)
            sql += ", " +
                   (exists ? QuoteIdent(kJournalColumns[i])
                           : std::string(i == 0 ? "NULL::timestamp" : "NULL::bytea")) +
                   " AS " + Column(static_cast<int>(own) + i);
        sql += exists ? " FROM " + QuoteIdent(JournalRelation())
                      : " FROM " + QuoteIdent(relation_) + " WHERE false";
        if (int32_t rc = session_.Exec(sql, path_)) return rc;
        schema_.indexes.clear();
        hasUnique_ = false;
        journalView_ = true;
        selectList_ = SelectFrom("dbe_journal");
        relation_ = "dbe_journal";
        return DBE_SUCCESS;
    }

    // Every record number is in the table or in the journal, not in both,
    // and the journal's numbers were handed out by the sequence.
    int32_t CheckJournal() {
        bool exists = false;
        if (int32_t rc = JournalExists(exists)) return rc;
        if (!exists) return DBE_SUCCESS;
        const std::string table = QuoteIdent(relation_), journal = QuoteIdent(JournalRelation());
        const struct {
            std::string sql;
            const char *fault;
        } checks[] = {
            {"SELECT count(*) FROM " + table + " JOIN " + journal + " USING(_recno)",
             "records both in the table and in its journal of deleted records"},
            {"SELECT count(*) FROM " + journal + " WHERE _recno >= (SELECT last_value + 1 FROM " +
                 QuoteIdent(relation_ + "#recno") + ")",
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
    uint32_t oid_ = 0;
    Schema schema_;
    std::set<uint32_t> held_;
    bool inTxn_ = false, hasUnique_ = false, writeLocked_ = false;
    bool journalReady_ = false; // the journal relation is known to exist
    bool journalView_ = false;  // this store shows the journal (OpenJournal)
    Block recnos_, autoincs_;
    std::vector<KeyBound> bounds_;
    int64_t raiseTo_ = 0; // the auto-increment counter goes past this at the commit
    std::string copySql_;
    // Tags dropped while an empty table fills (their definitions), and
    // whether this transaction has looked at that.
    std::vector<std::string> deferredTags_, deferredAny_;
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
