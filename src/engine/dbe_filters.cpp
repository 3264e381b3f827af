// Filters of a table, the exact-match setting, and evaluating a logical
// expression on the current record.
#include "dbe.h"

#include "dbe_call.h"

#include <string>

using namespace dbe;

namespace {

// An empty expression clears the filter.
int32_t SetFilter(Table &t, const char *expression, bool optimized) {
    // A null or empty expression clears the filter and never reaches the cursor's parser.
    if (!expression || !*expression) {
        t.cursor->ClearFilter(optimized);
        return Ok();
    }
    // The engine's current date format goes along with the expression.
    return t.cursor->SetFilter(expression, optimized, E().dateFormat);
}

int32_t GetFilter(const Table &t, bool optimized, char *expression, uint16_t *length) {
    const std::string *text = t.cursor->FilterText(optimized);
    // No filter answers DBE_E_NO_FILTER before the length is looked at.
    if (!text) return Fail(DBE_E_NO_FILTER);
    // A null length answers DBE_E_BUFFER_TOO_SMALL here, where PutText would answer
    // DBE_E_INVALID_ARGUMENT.
    if (!length) return Fail(DBE_E_BUFFER_TOO_SMALL);
    return PutText(*text, expression, length);
}

int32_t ClearFilter(Table &t, bool optimized) {
    t.cursor->ClearFilter(optimized);
    return Ok();
}

} // namespace

extern "C" {

DBESTATUS DbeSetFilter(DBEHANDLE table, const char *expression) {
    return OnTable(table, [&](Table &t) { return SetFilter(t, expression, false); });
}
DBESTATUS DbeGetFilter(DBEHANDLE table, char *expression, uint16_t *length) {
    return OnTable(table, [&](Table &t) { return GetFilter(t, false, expression, length); });
}
DBESTATUS DbeClearFilter(DBEHANDLE table) {
    return OnTable(table, [](Table &t) { return ClearFilter(t, false); });
}
DBESTATUS DbeSetOptFilter(DBEHANDLE table, const char *expression, uint16_t options) {
    (void)options;
    return OnTable(table, [&](Table &t) { return SetFilter(t, expression, true); });
}
DBESTATUS DbeGetOptFilter(DBEHANDLE table, char *expression, uint16_t *length) {
    return OnTable(table, [&](Table &t) { return GetFilter(t, true, expression, length); });
}
DBESTATUS DbeClearOptFilter(DBEHANDLE table) {
    return OnTable(table, [](Table &t) { return ClearFilter(t, true); });
}
// Any nonzero value turns exact matching on.
DBESTATUS DbeSetExact(DBEHANDLE table, uint16_t exact) {
    return OnTable(table, [&](Table &t) {
        t.cursor->SetExact(exact != 0);
        return Ok();
    });
}
DBESTATUS DbeGetExact(DBEHANDLE table, uint16_t *exact) {
    return OnTable(table, [&](Table &t) { return Put(exact, uint16_t(t.cursor->Exact())); });
}
// Evaluated on the current record of the order's cursor with the engine's date format. `result` is
// written only when evaluation succeeds, and null arguments are refused before any evaluation.
DBESTATUS DbeEvalLogicalExpr(DBEHANDLE order, const char *expression, uint16_t *result) {
    return OnOrder(order, [&](const Order &o) {
        if (!expression || !result) return Fail(DBE_E_INVALID_ARGUMENT);
        bool r = false;
        if (int32_t rc = o.cursor.Evaluate(expression, E().dateFormat, r)) return rc;
        *result = r;
        return Ok();
    });
}

} // extern "C"
