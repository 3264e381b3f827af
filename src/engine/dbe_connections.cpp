// Connections (to a folder, a data dictionary or a database server), their
// transactions, and data dictionaries.
#include "dbe.h"

#include "conninfo.h"
#include "cp1252.h"
#include "dbe_call.h"
#include "os_paths.h"

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dbe {
namespace {

// When `create` is false a missing file is not made, so the failure answers DBE_E_PATH_NOT_FOUND;
// when creating, it answers DBE_E_IO.
int32_t OpenDictionary(const std::string &path, sqlite3 *&db, bool create) {
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when the open fails, so it is closed here; closing a
        // null handle does nothing.
        sqlite3_close_v2(db);
        db = nullptr;
        return Fail(create ? DBE_E_IO : DBE_E_PATH_NOT_FOUND, path);
    }
    // Another process holding the dictionary's lock makes statements wait up to 10 seconds instead
    // of failing at once.
    sqlite3_busy_timeout(db, 10000);
    return Ok();
}

// Runs one statement against an existing dictionary with `args` bound to parameters 1..n. Each
// argument is converted from CP1252 to UTF-8 and bound as SQLITE_TRANSIENT, because `u` dies at
// the end of each loop pass. A failed prepare leaves its code in `rc`. Any result other than
// SQLITE_DONE answers DBE_E_NOT_A_TABLE with SQLite's message, which is read before the handle is
// closed.
int32_t ExecDictionary(const std::string &path, const std::string &sql,
                       const std::vector<std::string> &args) {
    sqlite3 *db = nullptr;
    if (int32_t rc = OpenDictionary(path, db, false)) return rc;
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        for (size_t i = 0; i < args.size(); ++i) {
            std::string u = Cp1252ToUtf8(args[i]);
            sqlite3_bind_text(s, static_cast<int>(i + 1), u.data(), static_cast<int>(u.size()),
                              SQLITE_TRANSIENT);
        }
        rc = sqlite3_step(s);
    }
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    if (rc != SQLITE_DONE) return Fail(DBE_E_NOT_A_TABLE, path + ": " + msg);
    return Ok();
}

// The existence check runs first so a missing file answers DBE_E_PATH_NOT_FOUND. A file without
// the dbe_dict_users table fails to prepare and is reported as not a dictionary.
int32_t LoadDictionary(const std::string &path, const std::string &user,
                       const std::string &password, Connection &conn) {
    if (!os::Exists(path)) return Fail(DBE_E_PATH_NOT_FOUND, path);
    sqlite3 *db = nullptr;
    if (int32_t rc = OpenDictionary(path, db, false)) return rc;
    int32_t result = Ok();
    sqlite3_stmt *s = nullptr;
    bool userOk = false;
    if (sqlite3_prepare_v2(db, "SELECT password FROM dbe_dict_users WHERE upper(name)=upper(?)", -1,
                           &s, nullptr) != SQLITE_OK) {
        result = Fail(DBE_E_NOT_A_TABLE, path + ": not a data dictionary");
    } else {
        std::string u = Cp1252ToUtf8(user);
        // The user name is matched case-insensitively by SQL upper(). The password must equal the
        // stored text exactly after conversion to UTF-8.
        sqlite3_bind_text(s, 1, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) {
            const char *pw = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            userOk = pw && Cp1252ToUtf8(password) == pw;
        }
        // An unknown user and a stored NULL password both end here as DBE_E_LOGIN_FAILED.
        if (!userOk) result = Fail(DBE_E_LOGIN_FAILED, "user " + user);
    }
    sqlite3_finalize(s);
    // Reset so the finalize below is a no-op when the table query is never prepared.
    s = nullptr;
    if (result == DBE_SUCCESS &&
        sqlite3_prepare_v2(db, "SELECT name, path, default_index FROM dbe_dict_tables", -1, &s,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string name, tpath, ix;
            Utf8ToCp1252(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), name);
            Utf8ToCp1252(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)), tpath);
            // A NULL default_index leaves `ix` empty, which DefaultIndex later reports as not set.
            if (const unsigned char *d = sqlite3_column_text(s, 2))
                Utf8ToCp1252(reinterpret_cast<const char *>(d), ix);
            // Keys are upper-cased, so look-ups ignore case and a later row whose name differs
            // only in case replaces an earlier one.
            conn.dictTables[Upper(name)] = DictTable{os::NormalizePath(tpath), ix};
        }
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return result;
}

// A dictionary, a folder of table files or a server, as DbeConnectEx takes
// them.
int32_t Connect(const char *path, uint16_t serverTypes, const char *user, const char *password,
                DBEHANDLE *connection) {
    // The out-handle is zeroed before any other work, so every later failure leaves it 0.
    if (!path || !connection) return Fail(DBE_E_INVALID_ARGUMENT);
    *connection = 0;
    // Held by unique_ptr so each early return frees the half-built connection; it joins the engine
    // only at the end.
    auto conn = std::make_unique<Connection>();
    const std::string raw = path;
    std::string p = os::NormalizePath(raw);
    std::string upper = Upper(p);
    const bool local = serverTypes & DBE_LOCAL_SERVER;
    const bool remote = serverTypes & (DBE_REMOTE_SERVER | DBE_INTERNET_SERVER);
    // The ".DIC" suffix is checked case-insensitively and needs a name before it: "A.DIC" counts,
    // ".DIC" alone does not.
    const bool dictionary = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DIC") == 0;
    // A folder or dictionary stays local whenever the local server may be
    // used; a connection string goes to the server.
    const bool toServer =
        remote && (!local || (!dictionary && !os::IsDirectory(p))) && LooksLikeConninfo(raw);
    if (toServer) {
        conn->remote = true;
        conn->server = {raw, user ? user : "", password ? password : ""};
        // CheckPgServer fills the server name; a failure returns before any handle is allocated.
        if (int32_t rc = CheckPgServer(conn->server, conn->serverName)) return rc;
    } else if (!local) {
        // The password is masked because `raw` may be a connection string that carries one.
        return Fail(DBE_E_SERVER_UNAVAILABLE,
                    "\"" + MaskConninfoPassword(raw) +
                        "\" is no connection string of the remote server; it takes"
                        " \"host=... dbname=...\" or a postgresql:// URI.");
    } else if (p.empty()) {
        return Fail(DBE_E_PATH_NOT_FOUND, "(empty path)");
    } else if (dictionary) {
        conn->dictionary = true;
        // For a dictionary the connection's folder is the directory holding the dictionary file.
        conn->folder = os::Folder(os::AbsolutePath(p));
        if (int32_t rc = LoadDictionary(p, user ? user : "", password ? password : "", *conn))
            return rc;
    } else {
        // A connection string given for a folder is no folder, and still secret.
        if (!os::IsDirectory(p)) return Fail(DBE_E_PATH_NOT_FOUND, MaskConninfoPassword(p));
        conn->folder = os::AbsolutePath(p);
    }
    // A handle is taken only once every check has passed.
    DBEHANDLE h = E().NewHandle();
    E().connections.emplace(h, std::move(conn));
    *connection = h;
    return Ok();
}

int32_t Disconnect(DBEHANDLE connection, Connection &c) {
    // The loop runs over a copy, so closing a table may change `c.tables` without disturbing it.
    // The connection is erased only after its tables, and `c` must not be used afterwards.
    const std::set<DBEHANDLE> tables = c.tables;
    for (DBEHANDLE t : tables)
        CloseTable(t);
    E().connections.erase(connection);
    return Ok();
}

int32_t DefaultIndex(const Connection &c, const char *table, uint16_t property, void *value,
                     uint16_t *length) {
    // The checks run in order: not a dictionary connection, null name, unknown table, unsupported
    // property, then an unset default index answers DBE_E_PROPERTY_NOT_SET.
    if (!c.dictionary) return Fail(DBE_E_INVALID_ARGUMENT, "not a dictionary connection");
    if (!table) return Fail(DBE_E_INVALID_ARGUMENT);
    auto it = c.dictTables.find(Upper(table));
    if (it == c.dictTables.end()) return Fail(DBE_E_TABLE_NOT_IN_DICTIONARY, table);
    if (property != DBE_DD_TABLE_DEFAULT_INDEX) return Fail(DBE_E_INVALID_ARGUMENT, "property");
    if (it->second.defaultIndex.empty()) return Fail(DBE_E_PROPERTY_NOT_SET, "default index");
    return PutText(it->second.defaultIndex, static_cast<char *>(value), length);
}

// The stores of the connection's tables, in the order of their handles.
std::vector<TableStore *> StoresOf(const Connection &c) {
    // `c.tables` is a std::set, so stores come in ascending handle order.
    std::vector<TableStore *> stores;
    for (DBEHANDLE t : c.tables)
        stores.push_back(&FindTable(t)->cursor->store());
    return stores;
}

int32_t BeginTransaction(Connection &c) {
    if (c.inTransaction) return Fail(DBE_E_INVALID_ARGUMENT, "a transaction is already active");
    const std::vector<TableStore *> stores = StoresOf(c);
    for (TableStore *store : stores)
        if (int32_t rc = store->Begin()) {
            for (TableStore *begun : stores)
                begun->Rollback();
            return rc;
        }
    c.inTransaction = true;
    return Ok();
}

// Every table commits, even after one failed; the first failure answers.
int32_t CommitTransaction(Connection &c) {
    int32_t result = Ok();
    for (TableStore *store : StoresOf(c)) {
        const int32_t rc = store->Commit();
        if (rc && !result) result = rc;
    }
    // The flag is cleared even when a commit failed.
    c.inTransaction = false;
    return result;
}

int32_t RollbackTransaction(Connection &c) {
    // Each table is rolled back, its cursor sent to BOF, and the generation counter kept for its
    // file path incremented. It answers success even when no transaction is active.
    for (DBEHANDLE t : c.tables) {
        TableCursor &cur = *FindTable(t)->cursor;
        cur.store().Rollback();
        cur.GotoBOF(-1);
        GenerationOf(cur.store().path())->fetch_add(1);
    }
    c.inTransaction = false;
    return Ok();
}

int32_t CreateDictionary(const char *path) {
    if (!path) return Fail(DBE_E_INVALID_ARGUMENT);
    std::string p = os::NormalizePath(path);
    // An existing file is refused with DBE_E_TABLE_EXISTS rather than overwritten.
    if (os::Exists(p)) return Fail(DBE_E_TABLE_EXISTS, p);
    sqlite3 *db = nullptr;
    if (int32_t rc = OpenDictionary(p, db, true)) return rc;
    int rc = sqlite3_exec(db,
                          "CREATE TABLE dbe_dict_tables(name TEXT PRIMARY KEY, path TEXT NOT NULL,"
                          " default_index TEXT);"
                          "CREATE TABLE dbe_dict_users(name TEXT PRIMARY KEY, password TEXT);",
                          nullptr, nullptr, nullptr);
    // The message is taken before close, since it belongs to the handle.
    std::string msg = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) return Fail(DBE_E_IO, p + ": " + msg);
    return Ok();
}

} // namespace
} // namespace dbe

using namespace dbe;

extern "C" {

DBESTATUS DbeConnectEx(const char *path, uint16_t serverTypes, const char *user,
                       const char *password, uint32_t options, DBEHANDLE *connection) {
    (void)options;
    return Call([&] { return Connect(path, serverTypes, user, password, connection); });
}
DBESTATUS DbeConnect(const char *path, DBEHANDLE *connection) {
    // Local server only, with an empty user and password.
    return DbeConnectEx(path, DBE_LOCAL_SERVER, "", "", 0, connection);
}
DBESTATUS DbeDisconnect(DBEHANDLE connection) {
    return OnConnection(connection, [&](Connection &c) { return Disconnect(connection, c); });
}
DBESTATUS DbeGetConnectionType(DBEHANDLE connection, uint16_t *type) {
    return OnConnection(connection, [&](Connection &c) {
        return Put(type, uint16_t(c.remote ? DBE_REMOTE_SERVER : DBE_LOCAL_SERVER));
    });
}
DBESTATUS DbeIsConnectionAlive(DBEHANDLE connection, uint16_t *alive) {
    return OnConnection(connection, [&](Connection &c) {
        // An answer of 1 means no open table's store reports its session ended; a connection with
        // no tables answers 1.
        bool reached = true;
        for (DBEHANDLE t : c.tables)
            if (Table *table = FindTable(t))
                reached = reached && !table->cursor->store().SessionEnded();
        return Put(alive, uint16_t(reached));
    });
}
DBESTATUS DbeGetServerName(DBEHANDLE connection, char *name, uint16_t *length) {
    return OnConnection(connection, [&](Connection &c) {
        // A remote connection gives its server name; a local one gives its folder, which for a
        // dictionary is the dictionary's directory.
        return PutText(c.remote ? c.serverName : c.folder, name, length);
    });
}
DBESTATUS DbeDictGetTableProperty(DBEHANDLE connection, const char *table, uint16_t property,
                                  void *value, uint16_t *length) {
    return OnConnection(
        connection, [&](Connection &c) { return DefaultIndex(c, table, property, value, length); });
}
DBESTATUS DbeBeginTransaction(DBEHANDLE connection) {
    // The transaction helpers already take a Connection&, so they serve directly as bodies.
    return OnConnection(connection, BeginTransaction);
}
DBESTATUS DbeCommitTransaction(DBEHANDLE connection) {
    return OnConnection(connection, CommitTransaction);
}
DBESTATUS DbeRollbackTransaction(DBEHANDLE connection) {
    return OnConnection(connection, RollbackTransaction);
}
DBESTATUS DbeCreateDictionary(const char *path) {
    return Call([&] { return CreateDictionary(path); });
}
DBESTATUS DbeDictAddTable(const char *dictionary, const char *table, const char *path,
                          const char *defaultIndex) {
    return Call([&] {
        if (!dictionary || !table || !path) return Fail(DBE_E_INVALID_ARGUMENT);
        // nullif stores an empty or absent default index as NULL. INSERT OR REPLACE makes
        // re-adding a table replace its row.
        return ExecDictionary(os::NormalizePath(dictionary),
                              "INSERT OR REPLACE INTO dbe_dict_tables VALUES(?, ?, nullif(?, ''))",
                              {table, os::NormalizePath(path), defaultIndex ? defaultIndex : ""});
    });
}
DBESTATUS DbeDictAddUser(const char *dictionary, const char *user, const char *password) {
    return Call([&] {
        if (!dictionary || !user) return Fail(DBE_E_INVALID_ARGUMENT);
        // A null password is stored as "", which then matches a login with an empty password.
        return ExecDictionary(os::NormalizePath(dictionary),
                              "INSERT OR REPLACE INTO dbe_dict_users VALUES(?, ?)",
                              {user, password ? password : ""});
    });
}

} // extern "C"
