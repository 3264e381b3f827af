// The record image of DbeGetRecord, DbeGetKeyRecord, DbeGetNullRecord and
// DbeSetFieldRaw, laid out as dbe.h describes it: one status byte, then each
// field at its DbeGetFieldOffset in its type's encoding. The engine writes
// and reads its images with these, and so does every caller that decodes an
// image itself: one layout, spelt out once.
//
// Words are in the machine's byte order, except the compact date's year
// word, which is big-endian. Nothing here allocates; a pointer given must
// reach the bytes its encoding takes (the field's length, or the fixed
// length below).
#pragma once

#include "dbe.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace dbe {

// --- field types -------------------------------------------------------------

// Memo, binary, image and variable text: the image holds a 32-bit slot, 0
// when empty; the value itself travels through DbeGetField and DbeSetField.
constexpr bool IsBlobType(uint16_t type) {
    return type == DBE_T_MEMO || type == DBE_T_BINARY || type == DBE_T_IMAGE ||
           type == DBE_T_VARCHAR;
}
// Binary and image blobs hold bytes; memo and variable text hold text.
constexpr bool IsBinaryBlobType(uint16_t type) {
    return type == DBE_T_BINARY || type == DBE_T_IMAGE;
}
// Blank-padded Windows-1252 text; DBE_T_CISTRING compares without case.
constexpr bool IsStringType(uint16_t type) {
    return type == DBE_T_STRING || type == DBE_T_CISTRING;
}
constexpr bool IsKnownType(uint16_t type) {
    return (type >= DBE_T_LOGICAL && type <= DBE_T_CURDOUBLE) || type == DBE_T_CISTRING;
}

// The bytes a type's image takes; 0 for the types whose length the table
// gives (numeric, date of 4 or 8, string, raw) and for unknown types.
constexpr uint32_t FixedImageLength(uint16_t type) {
    switch (type) {
    case DBE_T_LOGICAL:
        return 1;
    case DBE_T_SHORTINT:
        return 2;
    case DBE_T_COMPACTDATE:
        return 3;
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
    case DBE_T_INTEGER:
    case DBE_T_TIME:
    case DBE_T_AUTOINC:
        return 4;
    case DBE_T_DOUBLE:
    case DBE_T_TIMESTAMP:
    case DBE_T_CURDOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The name DbeCreateTable's field list takes for the type ("Logical",
// "CIString", ...); null for an unknown type.
constexpr const char *TypeName(uint16_t type) {
    switch (type) {
    case DBE_T_LOGICAL:
        return "Logical";
    case DBE_T_NUMERIC:
        return "Numeric";
    case DBE_T_DATE:
        return "Date";
    case DBE_T_STRING:
        return "String";
    case DBE_T_MEMO:
        return "Memo";
    case DBE_T_BINARY:
        return "Binary";
    case DBE_T_IMAGE:
        return "Image";
    case DBE_T_VARCHAR:
        return "VarChar";
    case DBE_T_COMPACTDATE:
        return "CompactDate";
    case DBE_T_DOUBLE:
        return "Double";
    case DBE_T_INTEGER:
        return "Integer";
    case DBE_T_SHORTINT:
        return "ShortInt";
    case DBE_T_TIME:
        return "Time";
    case DBE_T_TIMESTAMP:
        return "TimeStamp";
    case DBE_T_AUTOINC:
        return "AutoInc";
    case DBE_T_RAW:
        return "Raw";
    case DBE_T_CURDOUBLE:
        return "CurDouble";
    case DBE_T_CISTRING:
        return "CIString";
    default:
        return nullptr;
    }
}

// --- the status byte ---------------------------------------------------------

inline constexpr uint32_t kStatusLength = 1; // the first field starts after it
inline constexpr char kRecordPresent = ' ';
inline constexpr char kRecordGone = '*'; // no longer in the table

// --- words -------------------------------------------------------------------

inline uint32_t Load32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(void *p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline uint16_t Load16(const void *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(void *p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline double LoadDouble(const void *p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void StoreDouble(void *p, double v) {
    std::memcpy(p, &v, 8);
}

// Whether each of the n bytes is a or b.
inline bool AllBytesAre(const void *p, size_t n, unsigned char a, unsigned char b) {
    const auto *bytes = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != a && bytes[i] != b) return false;
    return true;
}

// --- the encodings -----------------------------------------------------------

inline constexpr int64_t kMillisecondsPerDay = 86400000;

// Logical: 'T' or 'F', a blank when empty. Read, 'T', 't', 'Y', 'y' and '1'
// are true.
inline constexpr char kLogicalTrue = 'T', kLogicalFalse = 'F', kLogicalEmpty = ' ';
constexpr bool LogicalIsTrue(char c) {
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
}

// Integer, short integer, time (milliseconds of the day) and auto-increment:
// the word's value, or the type's empty marker.
inline constexpr uint32_t kEmptyInteger = 0x80000000u;
inline constexpr uint16_t kEmptyShortInt = 0x8000;
inline constexpr uint32_t kEmptyTime = 0xFFFFFFFFu;
inline constexpr uint32_t kEmptyAutoinc = 0xFFFFFFFFu;

// Double and currency double: the IEEE value, or the words 0x20 and
// 0x80000000 when empty.
inline constexpr uint32_t kEmptyDoubleLow = 0x20, kEmptyDoubleHigh = 0x80000000u;
inline bool IsEmptyDouble(const void *p) {
    return Load32(p) == kEmptyDoubleLow &&
           Load32(static_cast<const char *>(p) + 4) == kEmptyDoubleHigh;
}
inline void StoreEmptyDouble(void *p) {
    Store32(p, kEmptyDoubleLow);
    Store32(static_cast<char *>(p) + 4, kEmptyDoubleHigh);
}

// Timestamp: the Julian day, then the milliseconds of the day; day 0 is
// empty (its milliseconds word then 0xFFFFFFFF).
inline constexpr uint32_t kEmptyTimestampMs = 0xFFFFFFFFu;
inline uint32_t TimestampDay(const void *p) {
    return Load32(p);
}
inline uint32_t TimestampMs(const void *p) {
    return Load32(static_cast<const char *>(p) + 4);
}
inline void StoreTimestamp(void *p, uint32_t julianDay, uint32_t ms) {
    Store32(p, julianDay);
    Store32(static_cast<char *>(p) + 4, ms);
}

// Compact date: a 16-bit big-endian year*2 + month/8, then one byte
// (month%8)*32 + day; three zero bytes when empty. A date read back is not
// checked: damaged bytes can give a month or day out of range.
struct CivilDate {
    int year = 0, month = 0, day = 0;
};
inline bool IsEmptyCompactDate(const void *p) {
    return AllBytesAre(p, 3, 0, 0);
}
inline CivilDate LoadCompactDate(const void *p) {
    const auto *b = static_cast<const unsigned char *>(p);
    const int high = (b[0] << 8) | b[1];
    return {high / 2, (high % 2) * 8 + b[2] / 32, b[2] % 32};
}
inline void StoreCompactDate(void *p, CivilDate date) {
    auto *b = static_cast<unsigned char *>(p);
    const auto high = static_cast<uint16_t>(date.year * 2 + date.month / 8);
    b[0] = static_cast<unsigned char>(high >> 8);
    b[1] = static_cast<unsigned char>(high & 0xFF);
    b[2] = static_cast<unsigned char>((date.month % 8) * 32 + date.day);
}

// String: the text blank-padded to the field's length, all zero bytes when
// empty. The text of an image: trailing blanks and zero bytes dropped, and
// ended at a zero byte left inside (the engine writes none).
inline std::string_view StringImageText(const char *p, size_t length) {
    // A walk asks for the text of every record, and the padding mostly
    // outweighs the text: blanks go eight at a time first.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    for (uint64_t word; length >= 8; length -= 8) {
        std::memcpy(&word, p + length - 8, 8);
        if (word != kBlanks) break;
    }
    while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == '\0'))
        --length;
    const void *zero = std::memchr(p, '\0', length);
    return {p, zero ? size_t(static_cast<const char *>(zero) - p) : length};
}

// Date of length 4: the Julian day, 0 when empty. Date of length 8: the
// text YYYYMMDD, zero bytes when empty. Numeric: the number as text,
// right-aligned, zero bytes when empty. Raw: the bytes, zero-padded, all
// zero when empty. Blob slots: 0 when empty.

// Whether the field's image holds its type's empty value as the engine
// writes it (an unknown type counts as empty).
inline bool IsEmptyImage(uint16_t type, const void *p, uint32_t length) {
    switch (type) {
    case DBE_T_LOGICAL:
        return *static_cast<const char *>(p) == kLogicalEmpty;
    case DBE_T_NUMERIC:
    case DBE_T_DATE:
    case DBE_T_STRING:
    case DBE_T_COMPACTDATE:
    case DBE_T_RAW:
    case DBE_T_CISTRING:
        return AllBytesAre(p, length, 0, 0);
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
        return Load32(p) == 0;
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        return IsEmptyDouble(p);
    case DBE_T_INTEGER:
        return Load32(p) == kEmptyInteger;
    case DBE_T_SHORTINT:
        return Load16(p) == kEmptyShortInt;
    case DBE_T_TIME:
        return Load32(p) == kEmptyTime;
    case DBE_T_AUTOINC:
        return Load32(p) == kEmptyAutoinc;
    case DBE_T_TIMESTAMP:
        return TimestampDay(p) == 0;
    default:
        return true;
    }
}

// Writes the type's empty value into the field's image (zero bytes for an
// unknown type).
inline void StoreEmptyImage(uint16_t type, void *p, uint32_t length) {
    switch (type) {
    case DBE_T_LOGICAL:
        *static_cast<char *>(p) = kLogicalEmpty;
        break;
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        StoreEmptyDouble(p);
        break;
    case DBE_T_INTEGER:
        Store32(p, kEmptyInteger);
        break;
    case DBE_T_SHORTINT:
        Store16(p, kEmptyShortInt);
        break;
    case DBE_T_TIME:
        Store32(p, kEmptyTime);
        break;
    case DBE_T_AUTOINC:
        Store32(p, kEmptyAutoinc);
        break;
    case DBE_T_TIMESTAMP:
        StoreTimestamp(p, 0, kEmptyTimestampMs);
        break;
    default:
        std::memset(p, 0, length);
    }
}

} // namespace dbe
