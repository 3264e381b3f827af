/*
 * Converts field values between the engine's in-memory Value variant and two outside forms, the
 * fixed-width record image and the text form, and orders values for keys. ParseFieldList turns a
 * field-list text into FieldDefs and hands them to CheckFields, the same check a stored catalogue
 * passes; Schema::Layout then places each field after the status bytes. EncodeImage and
 * DecodeImage move one field's bytes, while ParseText and FormatText do the same for text. Both
 * rest on the date and time helpers at the end, which count dates as Julian day numbers and
 * timestamps as day times 86400000 plus milliseconds. Nothing here holds mutable state.
 */
#include "field_codec.h"

#include "cp1252.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dbe {
namespace {

// The older spellings of two types in a field list, beside their names.
struct TypeAlias {
    const char *name;
    uint16_t type;
};
// Searched only after the types' own names, so a type's own name wins should an alias ever spell
// the same.
constexpr TypeAlias kTypeAliases[] = {{"Char", DBE_T_STRING}, {"CIChar", DBE_T_CISTRING}};

// The type a field list names, by its name or an older spelling; 0 for none.
uint16_t TypeOfName(std::string_view name) {
    // Walks each code from DBE_T_LOGICAL to DBE_T_CISTRING and asks TypeName for it; codes without
    // a name give null and are skipped, and a name matches in any case.
    for (uint16_t type = DBE_T_LOGICAL; type <= DBE_T_CISTRING; ++type)
        if (const char *own = TypeName(type); own && EqualsNoCase(own, name)) return type;
    for (const auto &alias : kTypeAliases)
        if (EqualsNoCase(alias.name, name)) return alias.type;
    return 0;
}

// Drops blanks and tabs at both ends but NULs at the end only, so a zero-padded buffer trims to
// its text; a leading NUL stays and makes the parse that follows fail.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Trailing spaces only: leading blanks and tabs belong to a text value, and strings are kept
// without trailing blanks.
std::string_view TrimRightBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Takes one leading '+', which from_chars refuses, and fails unless every byte left after trimming
// is consumed: " +42 " gives 42, "12x" and "" fail, and a value beyond int64 fails with
// result_out_of_range.
bool ParseInt(std::string_view s, int64_t &v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Same rules as ParseInt; from_chars also takes exponents ("1e3") and "inf" or "nan", which the
// isfinite test then refuses.
bool ParseDouble(std::string_view s, double &v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// The value of n decimal digits starting at pos, or -1 when the run passes the end or holds a
// non-digit; n of 0 gives 0.
int Digits(std::string_view s, size_t pos, size_t n) {
    // Nine digits at most, so that the value always fits.
    if (n > 9 || pos + n > s.size()) return -1;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Years 1-9999 under the Gregorian leap rules: 2000-02-29 passes, 1900-02-29 fails.
bool ValidCivil(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Fixed-point with the field's decimals, blank-padded on the left to its length but never cut, so
// callers compare the size with f.length to learn whether it fits. Length 6 with 2 decimals:
// 3.14159 gives "  3.14", while 12345.6 gives "12345.60", eight bytes.
std::string FormatNumeric(const FieldDef &f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, v);
    std::string s = buf;
    if (s.size() < f.length) s.insert(0, f.length - s.size(), ' ');
    return s;
}

// The shortest text that to_chars guarantees reads back to the same double.
std::string FormatDouble(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// Byte by byte through Cp1252Upper with equal lengths required, so "abc" and "abc " differ here,
// unlike in ComparePadded.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1252Upper(static_cast<unsigned char>(a[i])) !=
            Cp1252Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// First match ignoring case; CheckFields keeps names unique ignoring case, so a checked schema has
// at most one.
int Schema::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (EqualsNoCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The index number is the position in `indexes`, found by its name ignoring case.
int Schema::IndexNumber(std::string_view tag) const {
    for (size_t i = 0; i < indexes.size(); ++i)
        if (EqualsNoCase(indexes[i].name, tag)) return static_cast<int>(i);
    return -1;
}

int Schema::AutoincField() const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type == DBE_T_AUTOINC) return static_cast<int>(i);
    return -1;
}

// Packs the fields in order after kStatusLength bytes: fields of 10 and 8 bytes get offsets
// kStatusLength and kStatusLength + 10. CheckFields bounds the total by kMaxRecordLength, so the
// uint32 sum cannot wrap.
void Schema::Layout() {
    uint32_t offset = kStatusLength;
    for (auto &f : fields) {
        f.offset = offset;
        offset += f.length;
    }
    recordLength = offset;
}

// With no NUL, find gives npos and substr takes every byte; else the text stops at the first NUL
// and all that follows must be NULs. "ab\0\0" gives "ab" and true, "a\0b" gives "a" and false.
bool ZeroTerminatedText(std::string_view bytes, std::string_view &text) {
    const size_t zero = bytes.find('\0');
    text = bytes.substr(0, zero);
    return zero == std::string_view::npos ||
           bytes.find_first_not_of('\0', zero) == std::string_view::npos;
}

bool CheckFields(const std::vector<FieldDef> &fields, std::string &error) {
    if (fields.empty()) return (error = "no fields"), false;
    // Summed in 64 bits so that many long fields are still caught by the bound at the end.
    uint64_t record = kStatusLength;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &f = fields[i];
        const std::string what = "field " + std::to_string(i + 1) + " " + f.name + ": ";
        if (f.name.empty()) return (error = what + "no name"), false;
        // Against every earlier field, ignoring case: "Name" after "NAME" fails.
        for (size_t j = 0; j < i; ++j)
            if (EqualsNoCase(fields[j].name, f.name))
                return (error = what + "a second field of that name"), false;
        if (!IsKnownType(f.type))
            return (error = what + "unknown type " + std::to_string(f.type)), false;
        bool fits;
        switch (f.type) {
        case DBE_T_NUMERIC:
            fits = f.length >= 1 && f.length <= kMaxNumericLength && f.decimals < f.length;
            break;
        case DBE_T_DATE:
            fits = f.length == 4 || f.length == 8;
            break;
        case DBE_T_STRING:
        case DBE_T_RAW:
        case DBE_T_CISTRING:
            fits = f.length >= 1 && f.length <= kMaxTextLength;
            break;
        default:
            // Every type without a case of its own must have exactly FixedImageLength bytes.
            fits = f.length == FixedImageLength(f.type);
            break;
        }
        if (!fits)
            return (error = what + "length " + std::to_string(f.length) + " does not suit type " +
                            std::to_string(f.type)),
                   false;
        if (f.type != DBE_T_NUMERIC && f.decimals != 0)
            return (error = what + "decimals on a type without them"), false;
        record += f.length;
    }
    if (record > kMaxRecordLength)
        return (error = "a record of " + std::to_string(record) + " bytes is longer than " +
                        std::to_string(kMaxRecordLength)),
               false;
    return true;
}

// Splits on ';' into items and each item on ',' into two to four trimmed parts; empty items, such
// as the one after a trailing ';', are skipped. "Name,Char,30" gives a DBE_T_STRING field of 30
// characters.
bool ParseFieldList(std::string_view text, std::vector<FieldDef> &fields, std::string &error) {
    fields.clear();
    while (!text.empty()) {
        size_t semi = text.find(';');
        std::string_view item = Trim(text.substr(0, semi));
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        if (item.empty()) continue;
        std::vector<std::string_view> parts;
        while (true) {
            size_t comma = item.find(',');
            parts.push_back(Trim(item.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            item = item.substr(comma + 1);
        }
        FieldDef f;
        f.name = std::string(parts[0]);
        if (f.name.empty() || parts.size() < 2 || parts.size() > 4) {
            error = "bad field definition: " + std::string(item);
            return false;
        }
        int64_t code = 0;
        // A type is its number or its name; a text that parses as a number is never looked up as a
        // name, and an unknown name gives 0, which the test below refuses.
        if (!ParseInt(parts[1], code)) code = TypeOfName(parts[1]);
        if (!IsKnownType(static_cast<uint16_t>(code)) || code <= 0) {
            error = "unknown field type " + std::string(parts[1]) + " of field " + f.name;
            return false;
        }
        f.type = static_cast<uint16_t>(code);
        int64_t len = 0, dec = 0;
        // Length and decimals stay 0 when omitted, which the numeric and text cases refuse, so
        // those types need a length; fixed types ignore a given one.
        if (parts.size() >= 3 && !ParseInt(parts[2], len)) {
            error = "bad length of field " + f.name;
            return false;
        }
        if (parts.size() == 4 && !ParseInt(parts[3], dec)) {
            error = "bad decimals of field " + f.name;
            return false;
        }
        switch (f.type) {
        case DBE_T_NUMERIC:
            if (len <= 0 || len > kMaxNumericLength || dec < 0 || dec >= len) {
                error = "numeric field " + f.name + " needs a length of 1-32 and fewer decimals";
                return false;
            }
            f.length = static_cast<uint32_t>(len);
            f.decimals = static_cast<uint16_t>(dec);
            break;
        case DBE_T_DATE:
            // Any length but 8, an omitted one included, gives the 4-byte form.
            f.length = (len == 8) ? 8 : 4;
            break;
        case DBE_T_STRING:
        case DBE_T_CISTRING:
        case DBE_T_RAW:
            if (len <= 0 || len > kMaxTextLength) {
                error = "field " + f.name + " needs a length of 1-65000";
                return false;
            }
            f.length = static_cast<uint32_t>(len);
            break;
        default:
            f.length = FixedImageLength(f.type);
            break;
        }
        // Duplicates get their own message here; CheckFields repeats the test with the others.
        for (const auto &other : fields)
            if (EqualsNoCase(other.name, f.name)) {
                error = "duplicate field name " + f.name;
                return false;
            }
        fields.push_back(std::move(f));
    }
    // Adds the record-length bound, which no per-field test checks.
    return CheckFields(fields, error);
}

// The Value's alternative must be the one the type holds (int64 for logicals, dates and integers,
// double for numeric and double types, string for texts and raw), or std::get throws
// bad_variant_access. Null writes the type's empty image.
void EncodeImage(const FieldDef &f, const Value &v, unsigned char *out) {
    if (IsNull(v)) {
        StoreEmptyImage(f.type, out, f.length);
        return;
    }
    switch (f.type) {
    case DBE_T_LOGICAL:
        out[0] = std::get<int64_t>(v) ? kLogicalTrue : kLogicalFalse;
        break;
    case DBE_T_NUMERIC: {
        std::string s = FormatNumeric(f, std::get<double>(v));
        // Too wide a number becomes all '*' rather than a cut text: length 4 with 2 decimals turns
        // 123.0 into "123.00", six bytes, so "****".
        if (s.size() > f.length) s.assign(f.length, '*');
        std::memcpy(out, s.data(), f.length);
        break;
    }
    case DBE_T_DATE:
        // A 4-byte date holds the Julian day as a 32-bit number; an 8-byte date holds YYYYMMDD
        // text, blank-padded.
        if (f.length == 4) {
            Store32(out, static_cast<uint32_t>(std::get<int64_t>(v)));
        } else {
            std::string s = FormatDateCompact(std::get<int64_t>(v));
            std::memset(out, ' ', f.length);
            std::memcpy(out, s.data(), std::min<size_t>(s.size(), f.length));
        }
        break;
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        const std::string &s = std::get<std::string>(v);
        // The empty text is stored as all NULs, the value CompareValues sorts first; other texts
        // are blank-padded and cut at the field's length.
        if (s.empty()) {
            std::memset(out, 0, f.length);
        } else {
            std::memset(out, ' ', f.length);
            std::memcpy(out, s.data(), std::min<size_t>(s.size(), f.length));
        }
        break;
    }
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
        // Any non-null blob writes the 32-bit value 1, whatever the Value holds; the image carries
        // no blob contents.
        Store32(out, 1u);
        break;
    case DBE_T_COMPACTDATE: {
        CivilDate date;
        CivilFromJulian(std::get<int64_t>(v), date.year, date.month, date.day);
        StoreCompactDate(out, date);
        break;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        StoreDouble(out, std::get<double>(v));
        break;
    case DBE_T_INTEGER:
    case DBE_T_TIME:
    case DBE_T_AUTOINC:
        // Only the low 32 bits of the int64 are stored.
        Store32(out, static_cast<uint32_t>(std::get<int64_t>(v)));
        break;
    case DBE_T_SHORTINT:
        Store16(out, static_cast<uint16_t>(std::get<int64_t>(v)));
        break;
    case DBE_T_TIMESTAMP: {
        const int64_t t = std::get<int64_t>(v);
        // Split into day and milliseconds of the day: 2451545 * 86400000 + 3600000 stores day
        // 2451545 and 3600000 ms.
        StoreTimestamp(out, static_cast<uint32_t>(t / kMillisecondsPerDay),
                       static_cast<uint32_t>(t % kMillisecondsPerDay));
        break;
    }
    case DBE_T_RAW: {
        const auto &s = std::get<std::string>(v);
        // Zero-padded and cut at the field's length.
        std::memset(out, 0, f.length);
        std::memcpy(out, s.data(), std::min<size_t>(s.size(), f.length));
        break;
    }
    default:
        std::memset(out, 0, f.length);
    }
}

bool DecodeImage(const FieldDef &f, const unsigned char *in, Value &v) {
    // Starts as null, so empty images read as null and a false return also leaves null behind.
    v = std::monostate{};
    switch (f.type) {
    case DBE_T_LOGICAL:
        // A zero byte reads as empty too: an image from elsewhere may have one.
        if (in[0] == kLogicalEmpty || in[0] == 0) return true;
        v = int64_t(LogicalIsTrue(static_cast<char>(in[0])));
        return true;
    case DBE_T_NUMERIC: {
        // An image of NULs and blanks only reads as null.
        if (AllBytesAre(in, f.length, 0, ' ')) return true;
        double d;
        // ParseDouble trims the blank padding that FormatNumeric puts on the left.
        if (!ParseDouble(std::string_view(reinterpret_cast<const char *>(in), f.length), d))
            return false;
        // "1e300" fits the image's bytes, but not as the image writes it.
        if (FormatNumeric(f, d).size() > f.length) return false;
        v = d;
        return true;
    }
    case DBE_T_DATE:
        if (f.length == 4) {
            uint32_t j = Load32(in);
            if (j != 0) v = int64_t(j);
            return true;
        } else {
            if (AllBytesAre(in, f.length, 0, ' ')) return true;
            int64_t j;
            // With no date format given, only YYYYMMDD fits eight bytes.
            if (!ParseDate(std::string_view(reinterpret_cast<const char *>(in), f.length), "", j))
                return false;
            v = j;
            return true;
        }
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        std::string_view s;
        if (!ZeroTerminatedText(std::string_view(reinterpret_cast<const char *>(in), f.length), s))
            return false;
        // Trailing blanks go, keeping strings in the form the Value rules call for.
        s = TrimRightBlanks(s);
        v = std::string(s);
        return true;
    }
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
        return false;  // blobs travel through DbeSetField, never in an image
    case DBE_T_COMPACTDATE: {
        if (IsEmptyCompactDate(in)) return true;
        const CivilDate date = LoadCompactDate(in);
        if (!ValidCivil(date.year, date.month, date.day)) return false;
        v = JulianFromCivil(date.year, date.month, date.day);
        return true;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE: {
        if (IsEmptyDouble(in)) return true;
        const double d = LoadDouble(in);
        if (!std::isfinite(d)) return false;
        v = d;
        return true;
    }
    case DBE_T_INTEGER: {
        uint32_t u = Load32(in);
        // Any other pattern reads as a signed 32-bit number.
        if (u != kEmptyInteger) v = int64_t(static_cast<int32_t>(u));
        return true;
    }
    case DBE_T_SHORTINT: {
        uint16_t u = Load16(in);
        if (u != kEmptyShortInt) v = int64_t(static_cast<int16_t>(u));
        return true;
    }
    case DBE_T_TIME: {
        uint32_t u = Load32(in);
        if (u == kEmptyTime) return true;
        // A time of a day or more fails rather than wrapping.
        if (u >= kMillisecondsPerDay) return false;
        v = int64_t(u);
        return true;
    }
    case DBE_T_AUTOINC: {
        uint32_t u = Load32(in);
        if (u != kEmptyAutoinc) v = int64_t(u);
        return true;
    }
    case DBE_T_TIMESTAMP: {
        uint32_t day = TimestampDay(in), ms = TimestampMs(in);
        // Day 0 is null; a millisecond count of a day or more is taken as 0 rather than failing.
        if (day == 0) return true;
        if (ms >= kMillisecondsPerDay) ms = 0;
        v = int64_t(day) * kMillisecondsPerDay + ms;
        return true;
    }
    case DBE_T_RAW:
        // All NULs reads as null; otherwise every byte is kept, trailing NULs included.
        if (AllBytesAre(in, f.length, 0, 0)) return true;
        v = std::string(reinterpret_cast<const char *>(in), f.length);
        return true;
    }
    return false;
}

bool ParseText(const FieldDef &f, std::string_view text, Value &v) {
    v = std::monostate{};
    if (IsBlobType(f.type) || f.type == DBE_T_RAW) {
        // Raw text may be at most the field's length; for blobs the test compares the size with
        // itself and never fails. Empty text is null for both.
        if (text.size() > (f.type == DBE_T_RAW ? f.length : text.size())) return false;
        if (!text.empty()) v = std::string(text);
        return true;
    }
    if (IsStringType(f.type)) {
        // Trailing blanks drop before the length test, so "abc   " fits 3 characters; leading
        // blanks count. Strings never come back null: empty text gives "".
        std::string_view s = TrimRightBlanks(text);
        if (s.size() > f.length) return false;
        v = std::string(s);
        return true;
    }
    std::string_view s = Trim(text);
    // For every other type blank text is null.
    if (s.empty()) return true;
    switch (f.type) {
    case DBE_T_LOGICAL:
        if (s == "T" || s == "t" || s == "Y" || s == "y" || s == "1" || s == ".T." || s == ".t.")
            v = int64_t(1);
        else if (s == "F" || s == "f" || s == "N" || s == "n" || s == "0" || s == ".F." || s == ".f.")
            v = int64_t(0);
        else
            return false;
        return true;
    case DBE_T_NUMERIC:
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE: {
        double d;
        if (!ParseDouble(s, d)) return false;
        // A number too wide for the field fails: length 5 with 2 decimals refuses "123.4", which
        // formats as six bytes.
        if (f.type == DBE_T_NUMERIC && FormatNumeric(f, d).size() > f.length) return false;
        v = d;
        return true;
    }
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE: {
        int64_t j;
        // No date format is given here, so only YYYYMMDD and YYYY-MM-DD convert.
        if (!ParseDate(s, "", j)) return false;
        v = j;
        return true;
    }
    case DBE_T_INTEGER:
    case DBE_T_SHORTINT:
    case DBE_T_AUTOINC: {
        int64_t i;
        if (!ParseInt(s, i)) return false;
        // Shortint takes -32767 to 32767, integer every int32 but INT32_MIN, autoinc 0 to
        // 0xFFFFFFFE.
        if (f.type == DBE_T_SHORTINT && (i < -32767 || i > 32767)) return false;
        if (f.type == DBE_T_INTEGER && (i <= INT32_MIN || i > INT32_MAX)) return false;
        if (f.type == DBE_T_AUTOINC && (i < 0 || i >= 0xFFFFFFFFll)) return false;
        v = i;
        return true;
    }
    case DBE_T_TIME: {
        int64_t ms;
        if (!ParseTime(s, ms)) return false;
        v = ms;
        return true;
    }
    case DBE_T_TIMESTAMP: {
        int64_t t;
        if (!ParseTimestamp(s, t)) return false;
        v = t;
        return true;
    }
    }
    return false;
}

std::string FormatText(const FieldDef &f, const Value &v, bool trimmed) {
    if (IsStringType(f.type)) {
        std::string s = IsNull(v) ? std::string() : std::get<std::string>(v);
        // Unless trimmed, a non-empty text is blank-padded to the field's length; the empty text
        // stays empty.
        if (!trimmed && !s.empty() && s.size() < f.length) s.append(f.length - s.size(), ' ');
        return s;
    }
    if (IsNull(v)) return std::string();
    switch (f.type) {
    case DBE_T_LOGICAL:
        return std::get<int64_t>(v) ? "T" : "F";
    case DBE_T_NUMERIC: {
        std::string s = FormatNumeric(f, std::get<double>(v));
        return trimmed ? std::string(Trim(s)) : s;
    }
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE:
        return FormatDateCompact(std::get<int64_t>(v));
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        return FormatDouble(std::get<double>(v));
    case DBE_T_INTEGER:
    case DBE_T_SHORTINT:
    case DBE_T_AUTOINC:
    case DBE_T_TIME:
        return std::to_string(std::get<int64_t>(v));
    case DBE_T_TIMESTAMP:
        return FormatTimestampIso(std::get<int64_t>(v));
    case DBE_T_RAW:
        return std::get<std::string>(v);
    }
    return std::string();
}

// The shorter text counts as padded with blanks: "ab" equals "ab  ", and "ab" against "ab!" gives
// -1 because a blank sorts before '!'.
int ComparePadded(std::string_view a, std::string_view b, bool ignoreCase) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (ignoreCase) {
            x = Cp1252Upper(x);
            y = Cp1252Upper(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int CompareValues(uint16_t type, const Value &a, const Value &b) {
    bool an = IsNull(a), bn = IsNull(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    // Raw and blob strings compare as plain bytes, with no padding.
    if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b)) {
        const auto &x = std::get<std::string>(a);
        const auto &y = std::get<std::string>(b);
        if (IsStringType(type)) {
            // The empty text is the all-zero value and sorts before every other.
            if (x.empty() || y.empty()) return x.empty() == y.empty() ? 0 : (x.empty() ? -1 : 1);
            return ComparePadded(x, y, type == DBE_T_CISTRING);
        }
        int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Mixes an int64 with a double by comparing both as doubles: 3 against 2.5 gives 1.
    auto num = [](const Value &v) -> double {
        if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
        if (auto d = std::get_if<double>(&v)) return *d;
        return 0;
    };
    // Two int64 values compare exactly, since timestamps pass 2^53 and would lose precision as
    // doubles.
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
        int64_t x = std::get<int64_t>(a), y = std::get<int64_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    double x = num(a), y = num(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Counts months from March so that February ends the year: 2000-01-01 gives mm 10, yy 6799 and day
// 2451545.
int64_t JulianFromCivil(int y, int m, int d) {
    int a = (14 - m) / 12;
    int64_t yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// The inverse of JulianFromCivil: 2451545 gives b 67, dd 99, e 306 and mm 10, so 2000-01-01.
void CivilFromJulian(int64_t j, int &y, int &m, int &d) {
    int64_t a = j + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

bool ParseDate(std::string_view text, std::string_view format, int64_t &julian) {
    std::string_view s = Trim(text);
    int y = -1, m = -1, d = -1;
    // Eight digits read as YYYYMMDD, ten with dashes at 4 and 7 as YYYY-MM-DD; only other texts
    // are walked against the format.
    if (s.size() == 8 && Digits(s, 0, 8) >= 0) {
        y = Digits(s, 0, 4), m = Digits(s, 4, 2), d = Digits(s, 6, 2);
    } else if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
        y = Digits(s, 0, 4), m = Digits(s, 5, 2), d = Digits(s, 8, 2);
    } else if (!format.empty() && s.size() == format.size()) {
        // Walk the format: runs of D, M, Y/C pick digits, anything else must match.
        int yv = 0, mv = 0, dv = 0, ydigits = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            char fc = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(format[i])));
            char c = s[i];
            if (fc == 'D' || fc == 'M' || fc == 'Y' || fc == 'C') {
                if (c < '0' || c > '9') return false;
                int digit = c - '0';
                if (fc == 'D') dv = dv * 10 + digit;
                else if (fc == 'M') mv = mv * 10 + digit;
                else yv = yv * 10 + digit, ++ydigits;
            } else if (fc != c) {
                return false;
            }
        }
        // Two year digits pivot at 50: 49 gives 2049, 50 gives 1950. "31.12.1999" in "DD.MM.yyyy"
        // gives day 31, month 12 and year 1999.
        if (ydigits == 2) yv += yv < 50 ? 2000 : 1900;
        y = yv, m = mv, d = dv;
    } else {
        return false;
    }
    // Every form ends here, so 20230230 fails as 2023-02-30 does.
    if (!ValidCivil(y, m, d)) return false;
    julian = JulianFromCivil(y, m, d);
    return true;
}

std::string FormatDateCompact(int64_t j) {
    int y, m, d;
    CivilFromJulian(j, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

std::string FormatDateIso(int64_t j) {
    int y, m, d;
    CivilFromJulian(j, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string FormatTimestampIso(int64_t t) {
    // 2451545 * 86400000 + 45296789 splits into day 2451545 and 45296789 ms, printed "2000-01-01
    // 12:34:56.789".
    int64_t day = t / kMillisecondsPerDay, ms = t % kMillisecondsPerDay;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%03d", FormatDateIso(day).c_str(),
                  static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return buf;
}

// Takes HH:MM, HH:MM:SS or HH:MM:SS.f to .fff; any other text must be a millisecond count under a
// day.
bool ParseTime(std::string_view s, int64_t &ms) {
    s = Trim(s);
    int h = Digits(s, 0, 2), mi = Digits(s, 3, 2), sec = 0, milli = 0;
    if (h < 0 || mi < 0 || s.size() < 5 || s[2] != ':') {
        return ParseInt(s, ms) && ms >= 0 && ms < kMillisecondsPerDay;
    }
    size_t pos = 5;
    if (s.size() > pos) {
        if (s[pos] != ':' || (sec = Digits(s, pos + 1, 2)) < 0) return false;
        pos += 3;
        if (s.size() > pos) {
            if (s[pos] != '.' || s.size() - pos - 1 > 3 ||
                (milli = Digits(s, pos + 1, s.size() - pos - 1)) < 0)
                return false;
            // Fewer than three fraction digits are scaled up: ".5" gives 500 ms, ".05" gives 50.
            for (size_t k = s.size() - pos - 1; k < 3; ++k) milli *= 10;
        }
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    ms = ((h * 60 + mi) * 60 + sec) * 1000LL + milli;
    return true;
}

// A date, then an optional time after the first blank or 'T'; a date alone is midnight.
// "2000-01-01T12:00" gives 2451545 * 86400000 + 43200000.
bool ParseTimestamp(std::string_view s, int64_t &t) {
    s = Trim(s);
    size_t sep = s.find_first_of(" T");
    int64_t day, ms = 0;
    if (!ParseDate(s.substr(0, sep), "", day)) return false;
    if (sep != std::string_view::npos && !ParseTime(s.substr(sep + 1), ms)) return false;
    t = day * kMillisecondsPerDay + ms;
    return true;
}

}  // namespace dbe
