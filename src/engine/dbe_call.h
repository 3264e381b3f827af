// The frame every call of the C interface runs in: the engine's lock, no
// C++ exception past the interface, look-ups of the handle a call is given
// that answer the interface's failures, and answers into callers' buffers.
// An entry point is a line or two around one of these:
//
//   DBESTATUS DbeSkip(DBEHANDLE order, int32_t count) {
//       return OnOrder(order, [&](const Order &o) { return o.cursor.Skip(o.index, count); });
//   }
#pragma once

#include "dbe.h"
#include "engine_error.h"
#include "engine_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dbe {

// Runs `body` and answers the status it answers. An exception leaving the
// body answers what CaughtException makes of it (DBE_E_INTERNAL, or
// DBE_E_OUT_OF_MEMORY, with its text as the last error). For the calls that
// touch only the calling thread's last error and so need not wait for the
// engine.
template <class Body> DBESTATUS CallUnlocked(Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return CaughtException();
    }
}

// CallUnlocked with the engine's lock held while the body runs: every call
// that reaches the engine's state runs so, one at a time in the process.
template <class Body> DBESTATUS Call(Body &&body) noexcept {
    return CallUnlocked([&]() -> DBESTATUS {
        Guard guard(E().mutex);
        return body();
    });
}

// --- look-ups --------------------------------------------------------------
// Each answers DBE_SUCCESS and fills its out-parameters, or a failure with
// the last error set and the out-parameters unspecified. REQUIRES: the
// engine's lock is held.

// DBE_E_INVALID_CONNECTION unless `h` is a connection handle.
int32_t ConnectionOf(DBEHANDLE h, Connection *&connection);
// DBE_E_INVALID_HANDLE unless `h` is a table handle.
int32_t TableHandleOf(DBEHANDLE h, Table *&table);
// A table handle, or the table of an index handle; else DBE_E_INVALID_HANDLE.
int32_t TableOf(DBEHANDLE h, Table *&table);
// An order: its table and index number (-1 for natural order).
int32_t OrderOf(DBEHANDLE h, Table *&table, int &index);
// DBE_E_INVALID_HANDLE unless `h` is an index handle.
int32_t IndexOf(DBEHANDLE h, Table *&table, Index *&index);
// A field by name or by 1-based number (DBE_FIELD); DBE_E_FIELD_NOT_FOUND.
int32_t FieldOf(const Schema &schema, const char *field, int &number);

// What an order handle stands for: a table walked by one of its indexes, or
// in natural order (index -1).
struct Order {
    Table &table;
    TableCursor &cursor;
    int index;
};

// What an index handle stands for.
struct Tag {
    Table &table;
    TableCursor &cursor;
    Index &index;
    const IndexDef &def;
};

// A field of a table.
struct Field {
    Table &table;
    TableCursor &cursor;
    int number; // 0-based
    const FieldDef &def;
};

// Call with the handle looked up: a handle of another kind answers the
// look-up's failure and the body does not run.
template <class Body> DBESTATUS OnConnection(DBEHANDLE h, Body &&body) noexcept {
    return Call([&]() -> DBESTATUS {
        Connection *c;
        if (int32_t rc = ConnectionOf(h, c)) return rc;
        return body(*c);
    });
}

// `h`: a table handle, or an index handle standing for its table.
template <class Body> DBESTATUS OnTable(DBEHANDLE h, Body &&body) noexcept {
    return Call([&]() -> DBESTATUS {
        Table *t;
        if (int32_t rc = TableOf(h, t)) return rc;
        return body(*t);
    });
}

template <class Body> DBESTATUS OnOrder(DBEHANDLE h, Body &&body) noexcept {
    return Call([&]() -> DBESTATUS {
        Table *t;
        int index;
        if (int32_t rc = OrderOf(h, t, index)) return rc;
        return body(Order{*t, *t->cursor, index});
    });
}

template <class Body> DBESTATUS OnIndex(DBEHANDLE h, Body &&body) noexcept {
    return Call([&]() -> DBESTATUS {
        Table *t;
        Index *ix;
        if (int32_t rc = IndexOf(h, t, ix)) return rc;
        return body(Tag{*t, *t->cursor, *ix, t->cursor->schema().indexes[ix->number]});
    });
}

// `h` as for OnTable; the field looked up after the handle.
template <class Body> DBESTATUS OnField(DBEHANDLE h, const char *field, Body &&body) noexcept {
    return OnTable(h, [&](Table &t) -> DBESTATUS {
        int number;
        if (int32_t rc = FieldOf(t.cursor->schema(), field, number)) return rc;
        return body(Field{t, *t.cursor, number, t.cursor->schema().fields[number]});
    });
}

// --- answers to the caller -------------------------------------------------
int32_t Ok();

// Copies `text` into a caller's buffer under the in/out 16-bit length rule
// of dbe.h and says whether it all fit (a length-only ask of an empty text
// fits). Sets no last error.
bool CopyText(std::string_view text, char *buf, uint16_t &len) noexcept;
// CopyText answered as a call answers: DBE_E_BUFFER_TOO_SMALL when the text
// did not fit, DBE_E_INVALID_ARGUMENT for a null length.
int32_t PutText(std::string_view text, char *buf, uint16_t *len);

// One value through an output pointer, which may be null
// (DBE_E_INVALID_ARGUMENT).
template <class T> int32_t Put(T *out, T value) {
    if (!out) return Fail(DBE_E_INVALID_ARGUMENT, "output pointer is null");
    *out = value;
    return Ok();
}

// DBE_E_INVALID_HANDLE naming the handle.
int32_t NoSuchHandle(DBEHANDLE h);

} // namespace dbe
