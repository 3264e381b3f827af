// The remote store's journal of deleted records.
//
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
// host is the workstation's, from the session's application name, and so
// is the delete run, from the setting dbe.delete_run that the delete's
// statement sets for its transaction. Runs are numbered by the sequence
// "<relation>#run". A journal from before the run's column gets it, the
// sequence and the trigger that fills it at its owner's next open; until
// then its deletes carry no run.
#include "pg_store.h"

#include "dbe.h"
#include "engine_error.h"

#include <libpq-fe.h>

#include <cstring>
#include <string>

namespace dbe {

using namespace pgwire;

// The journal's trigger moves the row in the same statement, and so in
// one write whether or not the caller holds a transaction; it stamps it
// with the session's role and the server's clock itself (`stamp` is the
// workstation's, which the server does not take on trust).
int32_t PgStore::Remove(uint32_t recno, const DeleteStamp &stamp) {
    session_.Doing("delete records from");
    if (int32_t rc = JournalMade("delete records from")) return rc;
    // The record's lock for the transaction, taken by the delete itself: it
    // conflicts with a lock another session holds on the record, and the
    // row is then left alone.
    const bool lockHere = RemoveRefusesLockedRecords() && !held_.count(recno);
    const std::string lock = lockHere ? " AND pg_catalog.pg_try_advisory_xact_lock(" +
                                            std::to_string(int32_t(oid_)) + ", " +
                                            std::to_string(int32_t(recno)) + ")"
                                      : std::string();
    Params p;
    Result r;
    if (!journalRun_) {
        if (int32_t rc = session_.Run(
                "DELETE FROM " + rel_ + " WHERE _recno=" + p.Int8(recno) + lock, p, path_, r))
            return rc;
    } else {
        int64_t run = stamp.run ? *stamp.run : 0;
        if (stamp.run && run == 0) {
            const std::string seq = schemaName_ + "." + session_.Ident(relation_ + "#run");
            if (int32_t rc = session_.Run("SELECT nextval(" + session_.Literal(seq) + "::regclass)",
                                          p, path_, r))
                return rc;
            run = ResultInt8(r.get());
        }
        // Set for the transaction the delete runs in (the caller's, or
        // the statement's own), so that no other delete takes it along.
        if (int32_t rc = session_.Exec("SELECT pg_catalog.set_config('dbe.delete_run', '" +
                                           (stamp.run ? std::to_string(run) : std::string()) +
                                           "', true); DELETE FROM " + rel_ +
                                           " WHERE _recno=" + std::to_string(recno) + lock,
                                       path_, &r))
            return rc;
        // A number drawn for a delete that failed is passed over.
        if (stamp.run && std::strcmp(PQcmdTuples(r.get()), "0") != 0) *stamp.run = run;
    }
    if (std::strcmp(PQcmdTuples(r.get()), "0") != 0) return DBE_SUCCESS;
    if (lockHere) {
        // Nothing deleted: the record is gone, or another session holds it.
        Params q;
        Result e;
        if (int32_t rc = session_.Run("SELECT EXISTS (SELECT 1 FROM " + rel_ +
                                          " WHERE _recno=" + q.Int8(recno) + ")",
                                      q, path_, e))
            return rc;
        if (ResultBool(e.get()))
            return Fail(DBE_E_RECORD_LOCKED,
                        "record " + std::to_string(recno) + Holders(oid_, recno, 2));
    }
    return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
}

// Under the table's write lock, as an insert: no other session can take
// the key between the check and the move. The record goes into the table
// with the caller's own right to insert; the journal then lets go of a
// record that is back in the table, and of nothing else.
int32_t PgStore::Recall(uint32_t recno) {
    session_.Doing("recall records into");
    // The key it brings back may lie beyond the ends a bulk insert knows.
    bounds_.clear();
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
int32_t PgStore::Purge(uint32_t recno) {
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
    if (int32_t rc =
            session_.Run("DELETE FROM " + journal_ + " WHERE _recno=" + q.Int8(recno), q, path_, r))
        return rc;
    if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return NotInJournal(recno);
    return DBE_SUCCESS;
}

int32_t PgStore::OpenJournal(std::unique_ptr<TableStore> &out) {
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

// Every column of the table, in its order.
std::string PgStore::AllColumns(const char *prefix) const {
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
int32_t PgStore::LoadJournalState() {
    Params p;
    Result r;
    const std::string sql =
        "SELECT pg_catalog.pg_get_userbyid(c.relowner), n.nspname,"
        " pg_catalog.pg_has_role(c.relowner, 'MEMBER'),"
        " EXISTS(SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid"
        " AND t.tgname = 'dbe_journal'),"
        " pg_catalog.pg_get_userbyid(j.relowner),"
        " EXISTS(SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = j.oid"
        " AND a.attname = " +
        p.Text(kJournalColumns[kJournalRunField]) +
        "::name AND NOT a.attisdropped)"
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
    // The trigger fills the run's column from the setting once it is made
    // with the column, in the same transaction.
    journalRun_ = journaled_ && PQgetvalue(r.get(), 0, 5)[0] == 't';
    table_ = schema + "." + rel_;
    journal_ = schema + "." + session_.Ident(JournalRelation());
    function_ = schema + "." + session_.Ident(relation_ + "#journal");
    recall_ = schema + "." + session_.Ident(relation_ + "#recall");
    return DBE_SUCCESS;
}

// Why the journal cannot take or give back records yet.
std::string PgStore::NoJournalYet(const char *action) const {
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
int32_t PgStore::JournalMade(const char *action) {
    if (journaled_) return DBE_SUCCESS;
    if (int32_t rc = LoadJournalState()) return rc;
    return journaled_ ? DBE_SUCCESS : Fail(DBE_E_PERMISSION_DENIED, NoJournalYet(action));
}

// Makes the journal, its rights and its trigger, or brings a journal
// of old to that. In a transaction of the caller's that holds the
// catalogue lock; everything it makes belongs to the table's owner.
// `fresh` for a table being made: a journal of that name is then left
// from another table and is not taken over.
int32_t PgStore::SetUpJournal(bool fresh) {
    const std::string owner = session_.Ident(owner_);
    std::string sql;
    if (!journalOwner_.empty() && journalOwner_ != owner_)
        sql += "ALTER TABLE " + journal_ + " OWNER TO " + owner + ";";
    sql += "SET LOCAL ROLE " + owner + ";";
    sql += std::string(fresh ? "CREATE TABLE " : "CREATE TABLE IF NOT EXISTS ") + journal_ +
           "(LIKE " + table_ + ", PRIMARY KEY(_recno)";
    for (int i = 0; i < kJournalRunField; ++i)
        sql += ", " + session_.Ident(kJournalColumns[i]) +
               (i == 0 ? " timestamp NOT NULL" : " bytea NOT NULL");
    sql += ");";
    // A journal from before the runs gets their column, with no run for
    // the entries it holds.
    sql += "ALTER TABLE " + journal_ + " ADD COLUMN IF NOT EXISTS " +
           session_.Ident(kJournalColumns[kJournalRunField]) + " int8;";
    const std::string runs = schemaName_ + "." + session_.Ident(relation_ + "#run");
    sql += "CREATE SEQUENCE IF NOT EXISTS " + runs + " MINVALUE 0 START 1;";
    sql += "GRANT USAGE ON SEQUENCE " + runs + " TO PUBLIC;";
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
        "BEGIN INSERT INTO " + journal_ + "(" + journalColumns + ") VALUES (" + AllColumns("OLD.") +
        R"(, date_trunc('milliseconds', clock_timestamp() AT TIME ZONE 'UTC'),)"
        R"( convert_to(regexp_replace(session_user, E'[^\\x20-\\x7e\\xa0-\\xff]', '?', 'g'), 'WIN1252'),)"
        R"( convert_to(CASE WHEN current_setting('application_name') LIKE 'dbe %@%')"
        R"( THEN substring(current_setting('application_name') FROM '@([^@]*)$'))"
        R"( ELSE coalesce(host(inet_client_addr()), '') END, 'WIN1252'),)"
        R"( nullif(current_setting('dbe.delete_run', true), '')::int8);)"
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
    journalRun_ = true;
    journalOwner_ = owner_;
    return DBE_SUCCESS;
}

// The journal's oid, 0 while there is none (a table from before whose
// owner has not opened it since).
int32_t PgStore::JournalOid(uint32_t &oid) {
    Params p;
    Result r;
    if (int32_t rc =
            session_.Run("SELECT to_regclass(" + p.Text(journal_) + ")::oid::int8", p, path_, r))
        return rc;
    oid = static_cast<uint32_t>(ResultInt8(r.get()));
    return DBE_SUCCESS;
}

int32_t PgStore::JournalExists(bool &exists) {
    exists = journaled_;
    if (exists) return DBE_SUCCESS;
    uint32_t oid = 0;
    if (int32_t rc = JournalOid(oid)) return rc;
    exists = oid != 0;
    return DBE_SUCCESS;
}

// In a store of the journal (OpenJournal) the journal stands in for the
// table: a temporary view of the session shows its rows with the
// journal's columns as fields, and every read above goes to the view.
// Without a journal yet the view is the table's columns without a row.
int32_t PgStore::ShowJournal() {
    uint32_t oid = 0;
    if (int32_t rc = JournalOid(oid)) return rc;
    const bool exists = oid != 0;
    bool withRun = false;
    if (exists) {
        withRun = CheckColumns(oid, "the journal's ", kJournalFieldCount) == DBE_SUCCESS;
        if (!withRun)
            if (int32_t rc = CheckColumns(oid, "the journal's ", kJournalRunField)) return rc;
    }
    const size_t own = schema_.fields.size();
    AddJournalFields(schema_);
    NameColumns();
    std::string sql = "CREATE TEMP VIEW dbe_journal AS SELECT *";
    static const char *const none[kJournalFieldCount] = {"NULL::timestamp", "NULL::bytea",
                                                         "NULL::bytea", "NULL::int8"};
    for (int i = 0; i < kJournalFieldCount; ++i)
        sql += ", " +
               (exists && (i != kJournalRunField || withRun) ? session_.Ident(kJournalColumns[i])
                                                             : std::string(none[i])) +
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
int32_t PgStore::CheckJournal() {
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

} // namespace dbe
