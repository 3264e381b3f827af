// How the engine's values meet SQLite: a value bound to a statement
// parameter and the collations of the string tags (reading a stored value
// back is the store's DecodeColumn). Strings and memos are stored as UTF-8 text,
// binary values as blobs, dates as YYYY-MM-DD, timestamps as
// YYYY-MM-DD HH:MM:SS.mmm.
#pragma once

#include "field_codec.h"

#include <sqlite3.h>

#include <string>

namespace dbe {

// With `held`, a text is bound without a copy of SQLite's own: `v` and
// `held` (which takes the UTF-8 form of a text beyond ASCII) must then stay
// as they are until the statement's bindings are cleared.
void BindSqliteValue(sqlite3_stmt *s, int n, uint16_t type, const Value &v,
                     std::string *held = nullptr);

// The collations dbe_char and dbe_cichar (ignoreCase not null): the
// Windows-1252 bytes of two UTF-8 texts compared blank-padded; the empty text
// first.
int CollatePadded(void *ignoreCase, int n1, const void *s1, int n2, const void *s2);

} // namespace dbe
