// Tables: creating, opening and closing them, their properties, and their
// field definitions.
#include "dbe.h"

#include "dbe_call.h"
#include "os_paths.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dbe {
namespace {

// On a server a table is named by the last segment of the path the caller
// built from the connect path (which may hold slashes of its own).
std::string ServerTableName(const std::string &name) {
    // Either slash counts as a separator, so "data/sub\\orders" and "orders" both give "orders". A
    // name ending in a slash gives an empty name.
    size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// A bare table name lies in the connection's folder; a path is a path of the
// file system, relative ones to the working directory. The layer names its
// tables by the connect path and the table name, so a relative connect path
// must not be taken twice.
std::string LocalTablePath(const Connection &conn, const std::string &normalized) {
    // A relative path that is not a bare name goes through AbsolutePath, not through conn.folder,
    // so it is resolved only once, against the working directory.
    if (os::IsBareName(normalized)) return os::JoinPath(conn.folder, normalized);
    return os::AbsolutePath(normalized);
}

// The file a table name stands for on a connection; 5132 when a dictionary
// does not know a bare name.
int32_t ResolveTable(Connection &conn, const std::string &name, std::string &path) {
    std::string n = os::NormalizePath(name);
    // Only bare names consult the dictionary; a name with a path skips it even on a dictionary
    // connection. The lookup uses the Windows-1252 upper case of the name.
    if (conn.dictionary && os::IsBareName(n)) {
        auto it = conn.dictTables.find(Upper(n));
        if (it == conn.dictTables.end()) return Fail(DBE_E_TABLE_NOT_IN_DICTIONARY, name);
        const std::string &p = it->second.path;
        // A relative path from the dictionary is joined to the connection's folder, unlike a
        // relative path from the caller, which LocalTablePath resolves against the working
        // directory.
        path = os::IsAbsolutePath(p) ? p : os::JoinPath(conn.folder, p);
    } else {
        path = LocalTablePath(conn, n);
    }
    // Both branches end in ResolveCase, so the path that is opened may differ in letter case from
    // the name the caller gave.
    path = os::ResolveCase(path);
    return Ok();
}

int32_t CreateTable(DBEHANDLE connection, Connection &c, const char *name, const char *fields,
                    DBEHANDLE *table) {
    if (!name || !fields || !table) return Fail(DBE_E_INVALID_ARGUMENT);
    std::vector<FieldDef> defs;
    std::string error;
    // The field list is parsed before any storage is touched, so a malformed list creates nothing.
    // error carries the parser's message into the thread's last error.
    if (!ParseFieldList(fields, defs, error)) return Fail(DBE_E_INVALID_ARGUMENT, error);
    std::unique_ptr<TableStore> store;
    // A remote create uses only the last path segment. A local create goes through LocalTablePath,
    // never the dictionary, unlike OpenTable.
    if (c.remote) {
        if (int32_t rc = CreatePgTable(c.server, ServerTableName(name), defs, store)) return rc;
    } else {
        const std::string path = LocalTablePath(c, os::NormalizePath(name));
        if (int32_t rc = CreateSqliteTable(path, defs, store)) return rc;
    }
    auto t = std::make_unique<Table>();
    t->connection = connection;
    // A created table is always held exclusively, with update and insert allowed.
    t->cursor = std::make_unique<TableCursor>(std::move(store), DBE_EXCLUSIVE | DBE_UPDATE_ALLOWED |
                                                                    DBE_INSERT_ALLOWED);
    *table = AddTable(std::move(t));
    return Ok();
}

int32_t OpenTable(DBEHANDLE connection, Connection &c, const char *name, uint32_t options,
                  DBEHANDLE *table) {
    if (!name || !*name || !table) return Fail(DBE_E_INVALID_ARGUMENT, "table name");
    *table = 0;
    std::unique_ptr<TableStore> store;
    if (c.remote) {
        // Only the exclusive bit reaches the server; read-only is kept only in the cursor's open
        // options.
        if (int32_t rc =
                OpenPgTable(c.server, ServerTableName(name), options & DBE_EXCLUSIVE, store))
            return rc;
    } else {
        std::string path;
        if (int32_t rc = ResolveTable(c, name, path)) return rc;
        if (int32_t rc =
                OpenSqliteTable(path, options & DBE_EXCLUSIVE, options & DBE_READONLY, store))
            return rc;
    }
    // A table opened while its connection is in a transaction starts one on its own store. If that
    // fails, the store is dropped and no handle is made.
    if (c.inTransaction)
        if (int32_t rc = store->Begin()) return rc;
    // Exclusive and read-only are kept as given, and update and insert are added unless the open
    // is read-only. For example, DBE_EXCLUSIVE alone gives DBE_EXCLUSIVE, DBE_UPDATE_ALLOWED and
    // DBE_INSERT_ALLOWED.
    uint32_t open = options & (DBE_EXCLUSIVE | DBE_READONLY);
    if (!(options & DBE_READONLY)) open |= DBE_UPDATE_ALLOWED | DBE_INSERT_ALLOWED;
    auto t = std::make_unique<Table>();
    t->connection = connection;
    t->cursor = std::make_unique<TableCursor>(std::move(store), open);
    const DBEHANDLE h = AddTable(std::move(t));
    // Index handles are made only after the table handle exists, because each index records its
    // table's handle.
    RegisterIndexes(h, *FindTable(h));
    *table = h;
    return Ok();
}

int32_t NullRecord(Table &t, void *record, uint32_t *length) {
    if (!length || !record) return Fail(DBE_E_INVALID_ARGUMENT);
    std::vector<unsigned char> image;
    t.cursor->NullRecord(image);
    // When the buffer is short, length receives the size needed and nothing is copied, so a caller
    // can retry with that size.
    if (*length < image.size()) {
        *length = static_cast<uint32_t>(image.size());
        return Fail(DBE_E_BUFFER_TOO_SMALL);
    }
    std::memcpy(record, image.data(), image.size());
    *length = static_cast<uint32_t>(image.size());
    return Ok();
}

} // namespace
} // namespace dbe

using namespace dbe;

extern "C" {

// --- tables ----------------------------------------------------------------
DBESTATUS DbeCreateTable(DBEHANDLE connection, const char *name, const char *fields,
                         DBEHANDLE *table) {
    return OnConnection(
        connection, [&](Connection &c) { return CreateTable(connection, c, name, fields, table); });
}
// The alias, table type, character type, lock type and rights are not used; only the name and
// options shape the open.
DBESTATUS DbeOpenTable(DBEHANDLE connection, const char *name, const char *alias,
                       uint16_t tableType, uint16_t charType, uint16_t lockType, uint16_t rights,
                       uint32_t options, DBEHANDLE *table) {
    (void)alias, (void)tableType, (void)charType, (void)lockType, (void)rights;
    return OnConnection(
        connection, [&](Connection &c) { return OpenTable(connection, c, name, options, table); });
}
DBESTATUS DbeCloseTable(DBEHANDLE table) {
    return Call([&] {
        Table *t;
        // The handle is checked first so that a bad handle fails with TableHandleOf's error, since
        // CloseTable itself silently ignores an unknown handle.
        if (int32_t rc = TableHandleOf(table, t)) return rc;
        CloseTable(table);
        return Ok();
    });
}
DBESTATUS DbeGetTableType(DBEHANDLE table, uint16_t *type) {
    // Every table reports DBE_TBL here and DBE_ANSI below, whatever storage backs it.
    return OnTable(table, [&](Table &) { return Put(type, uint16_t(DBE_TBL)); });
}
DBESTATUS DbeGetTableCharType(DBEHANDLE table, uint16_t *charType) {
    return OnTable(table, [&](Table &) { return Put(charType, uint16_t(DBE_ANSI)); });
}
DBESTATUS DbeGetTableOpenOptions(DBEHANDLE table, uint32_t *options) {
    return OnTable(table, [&](Table &t) { return Put(options, t.cursor->openOptions()); });
}
DBESTATUS DbeGetRecordLength(DBEHANDLE table, uint32_t *length) {
    return OnTable(table, [&](Table &t) { return Put(length, t.cursor->schema().recordLength); });
}
DBESTATUS DbeCacheRecords(DBEHANDLE table, uint16_t records) {
    return OnTable(table, [&](Table &t) {
        t.cursor->SetCacheSize(records);
        return Ok();
    });
}
DBESTATUS DbeIsTableEncrypted(DBEHANDLE table, uint16_t *encrypted) {
    // Encryption is never on: both queries answer 0, and DbeEnableEncryption always fails after
    // the handle check.
    return OnTable(table, [&](Table &) { return Put(encrypted, uint16_t(0)); });
}
DBESTATUS DbeIsEncryptionEnabled(DBEHANDLE table, uint16_t *enabled) {
    return OnTable(table, [&](Table &) { return Put(enabled, uint16_t(0)); });
}
DBESTATUS DbeEnableEncryption(DBEHANDLE table, const char *password) {
    (void)password;
    return OnTable(
        table, [&](Table &) { return Fail(DBE_E_INVALID_ARGUMENT, "tables are not encrypted"); });
}
DBESTATUS DbeCheckTable(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) { return t.cursor->store().Check(); });
}

// --- fields ----------------------------------------------------------------
DBESTATUS DbeGetNumFields(DBEHANDLE table, uint16_t *count) {
    return OnTable(table, [&](Table &t) {
        return Put(count, static_cast<uint16_t>(t.cursor->schema().fields.size()));
    });
}
DBESTATUS DbeGetFieldName(DBEHANDLE table, uint16_t number, char *name, uint16_t *length) {
    // Here the field is found by number through DBE_FIELD; the getters below find it by name.
    return OnField(table, DBE_FIELD(number),
                   [&](const Field &f) { return PutText(f.def.name, name, length); });
}
DBESTATUS DbeGetFieldType(DBEHANDLE table, const char *field, uint16_t *type) {
    return OnField(table, field, [&](const Field &f) { return Put(type, f.def.type); });
}
DBESTATUS DbeGetFieldLength(DBEHANDLE table, const char *field, uint32_t *length) {
    return OnField(table, field, [&](const Field &f) { return Put(length, f.def.length); });
}
DBESTATUS DbeGetFieldDecimals(DBEHANDLE table, const char *field, uint16_t *decimals) {
    return OnField(table, field, [&](const Field &f) { return Put(decimals, f.def.decimals); });
}
DBESTATUS DbeGetFieldOffset(DBEHANDLE table, const char *field, uint32_t *offset) {
    return OnField(table, field, [&](const Field &f) { return Put(offset, f.def.offset); });
}
DBESTATUS DbeGetColumnPermissions(DBEHANDLE table, const char *field, uint8_t *permissions) {
    return OnField(table, field, [&](const Field &f) {
        uint8_t p = DBE_PERM_READ;
        // Permissions follow the table's open options, not the column. Every field can be read,
        // and every field gains update and insert unless the table was opened read-only.
        if (!(f.cursor.openOptions() & DBE_READONLY)) p |= DBE_PERM_UPDATE | DBE_PERM_INSERT;
        return Put(permissions, p);
    });
}
DBESTATUS DbeGetNullRecord(DBEHANDLE table, void *record, uint32_t *length) {
    return OnTable(table, [&](Table &t) { return NullRecord(t, record, length); });
}
DBESTATUS DbeClearRecordBuffer(DBEHANDLE table, void *record, uint32_t length) {
    // length is passed by address and serves as DbeGetNullRecord's in-out size. When the buffer is
    // too small, the call fails with DBE_E_BUFFER_TOO_SMALL, and the needed size stays in the
    // local copy.
    return DbeGetNullRecord(table, record, &length);
}

} // extern "C"
