// The remote store's session and table: reaching the server, making a
// table with its catalogue rows and journal, and opening one.
#include "pg_store.h"

#include "catalogue_rows.h"
#include "conninfo.h"
#include "cp1252.h"
#include "dbe.h"
#include "engine_error.h"

#include <libpq-fe.h>

#include <cstring>
#include <string>

namespace dbe {

using namespace pgwire;

PgStore::~PgStore() {
    // Closing the session ends its transaction and its locks.
    if (inTxn_ && session_.get()) session_.Exec("ROLLBACK", "rollback");
}

int32_t PgStore::Connect(const PgTarget &target, const std::string &name) {
    target_ = target;
    name_ = name;
    upperName_ = Cp1252ToUtf8(UpperCp(name));
    // Every error of the table names it: never with the password.
    path_ = "pg:" + MaskConninfoPassword(target.conninfo) + "/" + UpperCp(name);
    session_.Naming(name_);
    return session_.Open(target);
}

int32_t PgStore::Create(const std::vector<FieldDef> &fields) {
    session_.Doing("create");
    relation_ = Cp1252ToUtf8(name_);
    for (const char *suffix : {"#recno", "#autoinc", "#deleted", "#journal", "#recall"})
        if (relation_.size() + std::strlen(suffix) > 63)
            return Fail(DBE_E_INVALID_ARGUMENT,
                        name_ + ": the table name is too long for the server");
    Result r;
    if (int32_t rc =
            session_.Exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kCatalogueLock) +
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
        if (int32_t rc = session_.Run("SELECT 1 FROM dbe_tables WHERE name=" + p.Text(upperName_),
                                      p, name_, r, true))
            return Abort(rc);
    }
    if (PQntuples(r.get()) > 0) return Abort(Fail(DBE_E_TABLE_EXISTS, name_));
    std::string columns = "_recno int8 PRIMARY KEY";
    for (const auto &f : fields) {
        columns += ", " + session_.Ident(Cp1252ToUtf8(f.name)) + " " + SqlType(ColumnType(f.type));
        if (IsStringType(f.type)) columns += " NOT NULL DEFAULT ''";
        if (f.type == DBE_T_CISTRING)
            columns +=
                ", " + session_.Ident(Cp1252ToUtf8(f.name) + "#key") + " bytea NOT NULL DEFAULT ''";
    }
    const std::string table = session_.Literal(upperName_);
    sql = "CREATE TABLE " + session_.Ident(relation_) + "(" + columns + ");" + "CREATE SEQUENCE " +
          session_.Ident(relation_ + "#recno") + " MINVALUE 0 START 1;" + "CREATE SEQUENCE " +
          session_.Ident(relation_ + "#autoinc") + " MINVALUE 0 START 1;" +
          "INSERT INTO dbe_tables VALUES(" + table + "," + session_.Literal(relation_) + ",'" +
          kTableFormat + "');";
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

int32_t PgStore::Open(bool exclusive) {
    session_.Doing("open");
    if (int32_t rc = LoadSchema()) return rc;
    // A table from before its journal was made with it gets it at the
    // first open by its owner. Where that is refused (the journal of
    // old belongs to another role) or would wait for another session's
    // transaction on the table, the table still opens; its deletes say
    // why they are refused, and a later open tries again. A journal from
    // before the delete runs gets their column the same way; where that
    // fails for any reason (a server that only reads, say), the table
    // opens and deletes as before, without runs.
    if (!journalRun_ && own_) {
        const bool journaled = journaled_;
        int32_t rc = session_.Exec("BEGIN; SET LOCAL lock_timeout = " + std::string(kLockGrace) +
                                       "; SELECT pg_advisory_xact_lock(" +
                                       std::to_string(kCatalogueLock) + ")",
                                   path_);
        if (rc == DBE_SUCCESS) rc = SetUpJournal();
        if (rc == DBE_SUCCESS) rc = session_.Exec("COMMIT", path_);
        if (rc != DBE_SUCCESS) {
            session_.Exec("ROLLBACK", path_);
            journaled_ = journaled;
            journalRun_ = false;
            if (!journaled && rc != DBE_E_PERMISSION_DENIED && rc != DBE_E_TABLE_LOCKED) return rc;
        }
    }
    return TakeTableLock(exclusive);
}

std::string PgStore::UpperCp(std::string s) {
    for (auto &c : s)
        c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
    return s;
}

int32_t PgStore::Abort(int32_t rc) {
    session_.Exec("ROLLBACK", name_);
    return rc;
}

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

} // namespace dbe
