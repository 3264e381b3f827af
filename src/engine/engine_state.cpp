// The engine's shared state: its handle tables and what keeps them in step.
#include "engine_state.h"

#include "cp1252.h"

namespace dbe {

Engine &E() {
    static Engine *engine = new Engine; // outlives every static user at exit
    return *engine;
}

std::string Upper(std::string s) {
    for (auto &c : s)
        c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
    return s;
}

Connection *FindConnection(DBEHANDLE h) {
    auto it = E().connections.find(h);
    return it == E().connections.end() ? nullptr : it->second.get();
}

namespace {

// The table or index a handle stands for, from the recent handles or, the
// first time, from the handle tables. An unknown handle is not kept: it
// may be given later.
const Engine::Recent &Recent(DBEHANDLE h) {
    static const Engine::Recent kNone;
    Engine &e = E();
    Engine::Recent &slot = e.recent[h % e.recent.size()];
    if (slot.handle == h && h != 0) return slot;
    Engine::Recent found{h, nullptr, nullptr};
    if (auto it = e.tables.find(h); it != e.tables.end())
        found.table = it->second.get();
    else if (auto ix = e.indexes.find(h); ix != e.indexes.end())
        found.index = ix->second.get();
    else
        return kNone;
    slot = found;
    return slot;
}

} // namespace

Table *FindTable(DBEHANDLE h) {
    return Recent(h).table;
}

Index *FindIndex(DBEHANDLE h) {
    return Recent(h).index;
}

DBEHANDLE AddTable(std::unique_ptr<Table> table) {
    const DBEHANDLE connection = table->connection;
    const DBEHANDLE h = E().NewHandle();
    E().tables.emplace(h, std::move(table));
    if (Connection *c = FindConnection(connection)) c->tables.insert(h);
    return h;
}

void RegisterIndexes(DBEHANDLE tableHandle, Table &table) {
    for (size_t i = table.indexes.size(); i < table.cursor->schema().indexes.size(); ++i) {
        auto ix = std::make_unique<Index>();
        ix->table = tableHandle;
        ix->number = static_cast<int>(i);
        DBEHANDLE h = E().NewHandle();
        E().indexes.emplace(h, std::move(ix));
        table.indexes.push_back(h);
    }
}

void CloseTable(DBEHANDLE h) {
    Table *t = FindTable(h);
    if (!t) return;
    for (DBEHANDLE ix : t->indexes)
        E().indexes.erase(ix);
    if (Connection *c = FindConnection(t->connection)) c->tables.erase(h);
    if (t->cursor->store().InTransaction()) t->cursor->store().Rollback();
    E().recent.fill({});
    E().tables.erase(h);
}

} // namespace dbe
