// Handle look-ups and answers shared by the entry points of the C interface.
#include "dbe_call.h"

#include <algorithm>
#include <cstring>

namespace dbe {

// Records DBE_E_INVALID_HANDLE with the handle's number as the detail and answers that code.
int32_t NoSuchHandle(DBEHANDLE h) {
    return Fail(DBE_E_INVALID_HANDLE, "handle " + std::to_string(h));
}

// The out-parameter is always assigned, so it is null when the look-up fails; a miss answers
// DBE_E_INVALID_CONNECTION, not DBE_E_INVALID_HANDLE.
int32_t ConnectionOf(DBEHANDLE h, Connection *&connection) {
    if ((connection = FindConnection(h))) return Ok();
    return Fail(DBE_E_INVALID_CONNECTION, "handle " + std::to_string(h));
}

int32_t TableHandleOf(DBEHANDLE h, Table *&table) {
    if ((table = FindTable(h))) return Ok();
    return NoSuchHandle(h);
}

// Goes through OrderOf and drops the index number, so an index handle is accepted and stands for
// its table.
int32_t TableOf(DBEHANDLE h, Table *&table) {
    int index;
    return OrderOf(h, table, index);
}

// A table handle is tried first and gives index -1 (natural order). An index handle gives its
// table and its index number. If the index's table no longer resolves, the call falls through to
// DBE_E_INVALID_HANDLE with `table` left null.
int32_t OrderOf(DBEHANDLE h, Table *&table, int &index) {
    if ((table = FindTable(h))) {
        index = -1;
        return Ok();
    }
    if (Index *ix = FindIndex(h)) {
        table = FindTable(ix->table);
        index = ix->number;
        if (table) return Ok();
    }
    return NoSuchHandle(h);
}

int32_t IndexOf(DBEHANDLE h, Table *&table, Index *&index) {
    // Both look-ups must succeed: an index handle whose table is gone answers
    // DBE_E_INVALID_HANDLE, the same as an unknown handle.
    if ((index = FindIndex(h)) && (table = FindTable(index->table))) return Ok();
    return Fail(DBE_E_INVALID_HANDLE, "index handle " + std::to_string(h));
}

// A pointer value below 0x10000 is not read as text; it is a 1-based field number. With 5 fields,
// raw 3 gives number 2, and raw 6 fails as "number 6". A null pointer fails as "(none)".
int32_t FieldOf(const Schema &schema, const char *field, int &number) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(field);
    if (raw == 0) return Fail(DBE_E_FIELD_NOT_FOUND, "(none)");
    if (raw < 0x10000) { // DBE_FIELD(n)
        if (raw > schema.fields.size())
            return Fail(DBE_E_FIELD_NOT_FOUND, "number " + std::to_string(raw));
        number = static_cast<int>(raw) - 1;
        return Ok();
    }
    // Any other pointer is a field name; a negative answer from the schema means no field matched.
    number = schema.FieldIndex(field);
    if (number < 0) return Fail(DBE_E_FIELD_NOT_FOUND, field);
    return Ok();
}

int32_t Ok() {
    return DBE_SUCCESS;
}

// On entry `len` is the buffer's capacity, NUL included. On return it holds the text's length,
// capped at 65534 so that length plus the NUL still fits 16 bits. For "hello": with capacity 6 the
// five chars and a NUL are copied and it answers true. With capacity 5 it copies "hell" plus a NUL
// and answers false. `len` is 5 either way.
bool CopyText(std::string_view text, char *buf, uint16_t &len) noexcept {
    const uint16_t capacity = len;
    const size_t n = std::min<size_t>(text.size(), 65534);
    len = static_cast<uint16_t>(n);
    // A null buffer or zero capacity only reports the length; only an empty text counts as fitting
    // then.
    if (!buf || capacity == 0) return text.empty();
    if (capacity <= n) {
        std::memcpy(buf, text.data(), capacity - 1);
        buf[capacity - 1] = '\0';
        return false;
    }
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return true;
}

int32_t PutText(std::string_view text, char *buf, uint16_t *len) {
    if (!len) return Fail(DBE_E_INVALID_ARGUMENT, "length pointer is null");
    return CopyText(text, buf, *len) ? Ok() : Fail(DBE_E_BUFFER_TOO_SMALL);
}

} // namespace dbe
