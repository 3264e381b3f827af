// The engine's shared state behind the C interface: the handle tables of
// connections, tables and indexes, the process-wide settings and the one
// lock every call holds.
#pragma once

#include "dbe.h"
#include "table_cursor.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbe {

struct DictTable {
    std::string path;
    std::string defaultIndex;
};

struct Connection {
    std::string folder; // tables without a path are looked for here
    bool dictionary = false;
    bool remote = false; // tables on a database server, not in `folder`
    PgTarget server;
    std::string serverName;
    std::map<std::string, DictTable> dictTables; // by upper-cased name
    std::set<DBEHANDLE> tables;
    bool inTransaction = false;
};

struct Table {
    DBEHANDLE connection = 0;
    std::unique_ptr<TableCursor> cursor;
    std::vector<DBEHANDLE> indexes;
};

struct Index {
    DBEHANDLE table = 0;
    int number = 0;
    KeyBuffer key;
};

struct Engine {
    std::recursive_mutex mutex;
    DBEHANDLE next = 1;
    std::unordered_map<DBEHANDLE, std::unique_ptr<Connection>> connections;
    std::unordered_map<DBEHANDLE, std::unique_ptr<Table>> tables;
    std::unordered_map<DBEHANDLE, std::unique_ptr<Index>> indexes;
    std::string dateFormat = "MM/dd/ccyy";
    uint16_t decimals = 2;
    uint16_t showDeleted = 1;
    uint16_t serverTypes = DBE_LOCAL_SERVER | DBE_REMOTE_SERVER;
    int16_t cachedCursors = 25, cachedTables = 0;
    // The handles asked for last, with what they stand for: a walk calls
    // on the same two or three handles again and again, and a hash look-up
    // for each call showed in its profile. Handles are never given twice;
    // closing a table empties it.
    struct Recent {
        DBEHANDLE handle = 0;
        Table *table = nullptr;
        Index *index = nullptr;
    };
    std::array<Recent, 8> recent;

    DBEHANDLE NewHandle() { return next++; }
};

// The one engine of the process. REQUIRES for everything reached through
// it: the caller holds its mutex (Call in dbe_call.h takes it).
Engine &E();

using Guard = std::lock_guard<std::recursive_mutex>;

// A name upper-cased as Windows-1252 letters, for names that ignore case.
std::string Upper(std::string s);

// The entry of a handle of one kind, or null.
Connection *FindConnection(DBEHANDLE h);
Table *FindTable(DBEHANDLE h);
Index *FindIndex(DBEHANDLE h);

// Gives the table a handle, on its connection when that is still open, and
// answers it. Should recording it fail, the table is open without being
// listed on the connection, never listed without being open.
DBEHANDLE AddTable(std::unique_ptr<Table> table);
// Gives every index of the table's schema that has none yet its handle.
void RegisterIndexes(DBEHANDLE tableHandle, Table &table);
// Drops a table handle and its index handles; an open transaction of the
// table is rolled back.
void CloseTable(DBEHANDLE h);

} // namespace dbe
