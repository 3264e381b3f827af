// The remote store's locks: the table's shared or exclusive lock and the
// record locks, session advisory locks that a short grace lets a closing
// holder give back, and who holds one that is refused.
#include "pg_store.h"

#include "dbe.h"
#include "engine_error.h"

#include <libpq-fe.h>

#include <cstring>
#include <string>

namespace dbe {

using namespace pgwire;

int32_t PgStore::LockRecord(uint32_t recno) {
    session_.Doing("lock records of");
    if (held_.count(recno)) return DBE_SUCCESS;
    Params p;
    std::string key = p.Int4(oid_) + ", " + p.Int4(recno);
    bool taken = false;
    if (int32_t rc = Advisory("pg_advisory_lock(" + key + ")", p, taken)) return rc;
    if (!taken)
        return Fail(DBE_E_RECORD_LOCKED,
                    "record " + std::to_string(recno) + Holders(oid_, recno, 2));
    held_.insert(recno);
    return DBE_SUCCESS;
}

int32_t PgStore::UnlockRecord(uint32_t recno) {
    if (!held_.erase(recno)) return DBE_SUCCESS;
    Params p;
    Result r;
    int32_t rc = session_.Run(
        "SELECT pg_advisory_unlock(" + p.Int4(oid_) + ", " + p.Int4(recno) + ")", p, path_, r);
    if (rc && inTxn_) releaseAtEnd_.insert(recno);
    return rc;
}

void PgStore::ReleaseAtEnd() {
    std::set<uint32_t> records;
    records.swap(releaseAtEnd_);
    for (uint32_t recno : records) {
        Params p;
        Result r;
        // A session that is gone has given them back with its end.
        session_.Run("SELECT pg_advisory_unlock(" + p.Int4(oid_) + ", " + p.Int4(recno) + ")", p,
                     path_, r);
    }
}

int32_t PgStore::LockedByOther(uint32_t recno, bool &locked) {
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

int32_t PgStore::TakeTableLock(bool exclusive) {
    Params p;
    std::string call =
        std::string("pg_advisory_lock") + (exclusive ? "" : "_shared") + "(" + p.Int8(oid_) + ")";
    bool taken = false;
    if (int32_t rc = Advisory(call, p, taken)) return rc;
    // The lock's key is the relation's oid: pg_locks shows a key of 64
    // bits as its high and low half.
    return taken ? DBE_SUCCESS : Fail(DBE_E_TABLE_LOCKED, name_ + Holders(0, oid_, 1));
}

// Takes a session advisory lock (`call` names the waiting form). A lock
// that is held elsewhere gets a short grace: the server frees the locks
// of a client that died or just closed only once it has noticed, and
// that must not read as "locked by another user". `taken` is false
// when it is held elsewhere; a failure of the session is an error.
int32_t PgStore::Advisory(const std::string &call, const Params &p, bool &taken) {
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

// Who holds the session advisory lock of pg_locks' (classid, objid,
// objsubid) besides this session: ", held by ROLE from ADDRESS (USER@HOST)"
// for each (the address where the server shows it, the workstation where
// the holder named it), or empty when nobody is found any more.
std::string PgStore::Holders(uint32_t classid, uint32_t objid, int objsubid) {
    Params p;
    const std::string sql =
        "SELECT a.usename, coalesce(a.client_hostname, host(a.client_addr)), a.client_port,"
        " a.application_name FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a"
        " ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted"
        " AND l.database = (SELECT oid FROM pg_catalog.pg_database"
        " WHERE datname = pg_catalog.current_database())"
        " AND l.classid = " +
        p.Int8(classid) + "::oid AND l.objid = " + p.Int8(objid) +
        "::oid AND l.objsubid = " + p.Int8(objsubid) +
        " AND l.pid <> pg_catalog.pg_backend_pid() ORDER BY a.backend_start LIMIT 5";
    Result r;
    if (session_.Run(sql, p, "who holds the lock", r, true) != DBE_SUCCESS) return std::string();
    std::string out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        out += i ? "; " : ", held by ";
        out += PQgetisnull(r.get(), i, 0) ? "an unknown role" : PQgetvalue(r.get(), i, 0);
        if (!PQgetisnull(r.get(), i, 1))
            out += std::string(" from ") + PQgetvalue(r.get(), i, 1);
        else if (!PQgetisnull(r.get(), i, 2) && std::strcmp(PQgetvalue(r.get(), i, 2), "-1") == 0)
            out += " from the server's own machine";
        std::string application = PQgetisnull(r.get(), i, 3) ? "" : PQgetvalue(r.get(), i, 3);
        if (application.rfind("dbe ", 0) == 0) application.erase(0, 4);
        if (!application.empty()) out += " (" + application + ")";
    }
    return out;
}

} // namespace dbe
