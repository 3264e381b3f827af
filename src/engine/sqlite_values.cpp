#include "sqlite_values.h"

#include "cp1252.h"
#include "dbe.h"

#include <cstring>
#include <string>

namespace dbe {

namespace {

// Decodes one UTF-8 code point to its Windows-1252 byte (or 0x3F).
inline unsigned char NextByte(const unsigned char *&p, const unsigned char *end) {
    unsigned char c = *p++;
    if (c < 0x80) return c;
    char32_t cp;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    cp = c & (0x3F >> extra);
    for (int i = 0; i < extra && p < end; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    int b = CodePointToCp1252(cp);
    return b < 0 ? '?' : static_cast<unsigned char>(b);
}

inline unsigned char AsciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

void BindText(sqlite3_stmt *s, int n, const std::string &cp1252, std::string *held) {
    const auto keep = held ? SQLITE_STATIC : SQLITE_TRANSIENT;
    // Plain ASCII is its own UTF-8: no copy needed.
    bool ascii = true;
    for (unsigned char c : cp1252)
        ascii &= c < 0x80;
    if (ascii) {
        sqlite3_bind_text(s, n, cp1252.data(), static_cast<int>(cp1252.size()), keep);
        return;
    }
    std::string u = Cp1252ToUtf8(cp1252);
    if (held) {
        *held = std::move(u);
        sqlite3_bind_text(s, n, held->data(), static_cast<int>(held->size()), SQLITE_STATIC);
        return;
    }
    sqlite3_bind_text(s, n, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace {

// The general comparison from `p` and `q` on: code point by code point as
// Windows-1252 bytes, the shorter text padded with blanks.
int ComparePaddedFrom(bool ignoreCase, const unsigned char *p, const unsigned char *e1,
                      const unsigned char *q, const unsigned char *e2) {
    while (p < e1 || q < e2) {
        unsigned char a = p < e1 ? NextByte(p, e1) : ' ';
        unsigned char b = q < e2 ? NextByte(q, e2) : ' ';
        if (ignoreCase) {
            a = Cp1252Upper(a);
            b = Cp1252Upper(b);
        }
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace

int CollatePadded(void *ignoreCase, int n1, const void *s1, int n2, const void *s2) {
    auto p = static_cast<const unsigned char *>(s1), e1 = p + n1;
    auto q = static_cast<const unsigned char *>(s2), e2 = q + n2;
    // The empty text is the all-zero value: before every other text.
    if (n1 == 0 || n2 == 0) return (n1 == 0) == (n2 == 0) ? 0 : (n1 == 0 ? -1 : 1);
    if (ignoreCase) {
        // ASCII bytes are their own Windows-1252 bytes: compared as they
        // stand until the first byte that is not.
        while (p < e1 && q < e2 && *p < 0x80 && *q < 0x80) {
            unsigned char a = AsciiUpper(*p++), b = AsciiUpper(*q++);
            if (a != b) return a < b ? -1 : 1;
        }
        return ComparePaddedFrom(true, p, e1, q, e2);
    }
    // Equal bytes are equal characters: skip the common start. Two ASCII
    // bytes where the texts part decide (an ASCII byte always starts a
    // character); anything else goes the general way from the last
    // character that starts in the common part.
    const size_t n = static_cast<size_t>(n1 < n2 ? n1 : n2);
    size_t k = 0;
    while (k + 8 <= n) {
        uint64_t a, b;
        std::memcpy(&a, p + k, 8);
        std::memcpy(&b, q + k, 8);
        if (a != b) break;
        k += 8;
    }
    while (k < n && p[k] == q[k])
        ++k;
    if (k < n) {
        if (p[k] < 0x80 && q[k] < 0x80) return p[k] < q[k] ? -1 : 1;
    } else {
        // One text ends: the rest of the other against blanks.
        const unsigned char *r = n1 > n2 ? p : q, *e = n1 > n2 ? e1 : e2;
        const int sign = n1 > n2 ? 1 : -1;
        size_t i = k;
        while (r + i < e && r[i] == ' ')
            ++i;
        if (r + i == e) return 0;
        if (r[i] < 0x80) return r[i] < ' ' ? -sign : sign;
    }
    size_t from = k;
    while (from > 0 && (p[--from] & 0xC0) == 0x80) {
    }
    return ComparePaddedFrom(false, p + from, e1, q + from, e2);
}

void BindSqliteValue(sqlite3_stmt *s, int n, uint16_t type, const Value &v, std::string *held) {
    if (IsStringType(type)) {
        if (IsNull(v))
            sqlite3_bind_text(s, n, "", 0, SQLITE_STATIC);
        else
            BindText(s, n, std::get<std::string>(v), held);
        return;
    }
    if (IsNull(v)) {
        sqlite3_bind_null(s, n);
        return;
    }
    switch (type) {
    case DBE_T_MEMO:
    case DBE_T_VARCHAR:
        BindText(s, n, std::get<std::string>(v), held);
        break;
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_RAW: {
        const auto &b = std::get<std::string>(v);
        sqlite3_bind_blob(s, n, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case DBE_T_NUMERIC:
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        sqlite3_bind_double(s, n, std::get<double>(v));
        break;
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE: {
        std::string d = FormatDateIso(std::get<int64_t>(v));
        sqlite3_bind_text(s, n, d.data(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        break;
    }
    case DBE_T_TIMESTAMP: {
        std::string d = FormatTimestampIso(std::get<int64_t>(v));
        sqlite3_bind_text(s, n, d.data(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(s, n, std::get<int64_t>(v));
        break;
    }
}

} // namespace dbe
