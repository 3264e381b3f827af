// The journal of deleted records (delete_journal.h): reading it through a
// table handle of its own, recalling records from it and purging it, and
// the delete runs its entries belong to.
#include "dbe.h"

#include "dbe_call.h"

using namespace dbe;

namespace {

int32_t OpenDeleted(Table &t, DBEHANDLE *journal) {
    if (!journal) return Fail(DBE_E_INVALID_ARGUMENT, "output pointer is null");
    *journal = 0;
    std::unique_ptr<TableStore> store;
    if (int32_t rc = t.cursor->store().OpenJournal(store)) return rc;
    auto j = std::make_unique<Table>();
    j->connection = t.connection;
    j->cursor = std::make_unique<TableCursor>(std::move(store), DBE_READONLY);
    *journal = AddTable(std::move(j));
    return Ok();
}

} // namespace

extern "C" {

DBESTATUS DbeOpenDeleted(DBEHANDLE table, DBEHANDLE *journal) {
    return OnTable(table, [&](Table &t) { return OpenDeleted(t, journal); });
}
DBESTATUS DbeRecallRecord(DBEHANDLE table, uint32_t record) {
    return OnTable(table, [&](Table &t) { return t.cursor->Recall(record); });
}
DBESTATUS DbePurgeRecord(DBEHANDLE table, uint32_t record) {
    return OnTable(table, [&](Table &t) { return t.cursor->Purge(record); });
}
DBESTATUS DbeBeginDeleteRun(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) {
        t.cursor->BeginDeleteRun();
        return Ok();
    });
}
DBESTATUS DbeEndDeleteRun(DBEHANDLE table) {
    return OnTable(table, [&](Table &t) {
        t.cursor->EndDeleteRun();
        return Ok();
    });
}

} // extern "C"
