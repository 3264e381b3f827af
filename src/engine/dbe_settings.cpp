// Process-wide settings of the engine: server types, caches, the date
// format and its conversions, decimals, showing deleted records, the
// version.
#include "dbe.h"

#include "cp1252.h"
#include "dbe_call.h"

#include <cstring>
#include <string>

using namespace dbe;

namespace {

// Two day and two month letters, and two or four for the year ('Y', or 'C'
// for century digits), in any case.
bool IsDateFormat(const std::string &format) {
    // Letters are counted after Windows-1252 upper-casing, so "dd/mm/yyyy" and "DD.MM.YY" both
    // pass. "DDD-MM-YY" fails because it has three D, and "DD/MM/YYY" fails because it has three
    // year letters. Separators and other characters are not checked.
    int d = 0, m = 0, y = 0;
    for (char c : format) {
        char u = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
        d += u == 'D';
        m += u == 'M';
        y += u == 'Y' || u == 'C';
    }
    return d == 2 && m == 2 && (y == 2 || y == 4);
}

int32_t StringToJulian(const char *text, uint16_t length, double *julian) {
    if (!text || !julian) return Fail(DBE_E_INVALID_ARGUMENT);
    std::string s(text, strnlen(text, length));
    // strnlen stops at the first NUL within length, so a text that is empty or all spaces gives
    // julian 0 and success rather than a conversion error.
    if (s.find_first_not_of(' ') == std::string::npos) {
        *julian = 0;
        return Ok();
    }
    int64_t j;
    if (!ParseDate(s, E().dateFormat, j)) return Fail(DBE_E_VALUE_CONVERSION, "date " + s);
    *julian = static_cast<double>(j);
    return Ok();
}

} // namespace

extern "C" {

DBESTATUS DbeSetServerType(uint16_t mask) {
    return Call([&] {
        // A mask is refused only when it holds none of the three server bits; any other bits in it
        // are stored in serverTypes as given.
        if (!(mask & (DBE_LOCAL_SERVER | DBE_REMOTE_SERVER | DBE_INTERNET_SERVER)))
            return Fail(DBE_E_INVALID_ARGUMENT, "server type mask 0");
        E().serverTypes = mask;
        return Ok();
    });
}
DBESTATUS DbeCacheOpenCursors(int16_t count) {
    return Call([&] {
        if (count < 0) return Fail(DBE_E_INVALID_ARGUMENT);
        E().cachedCursors = count;
        return Ok();
    });
}
DBESTATUS DbeCacheOpenTables(int16_t count) {
    return Call([&] {
        if (count < 0) return Fail(DBE_E_INVALID_ARGUMENT);
        E().cachedTables = count;
        return Ok();
    });
}
DBESTATUS DbeSetDateFormat(const char *format) {
    return Call([&] {
        // The length check runs before the letter check, so a format longer than 11 characters is
        // refused even if its letters would pass IsDateFormat.
        if (!format || !*format || std::strlen(format) > 11)
            return Fail(DBE_E_INVALID_ARGUMENT, "date format");
        if (!IsDateFormat(format))
            return Fail(DBE_E_INVALID_ARGUMENT, "date format " + std::string(format));
        E().dateFormat = format;
        return Ok();
    });
}
DBESTATUS DbeGetDateFormat(char *format, uint16_t *length) {
    return Call([&] { return PutText(E().dateFormat, format, length); });
}
DBESTATUS DbeSetDecimals(uint16_t decimals) {
    return Call([&] {
        // Only 0 to 15 are accepted; the stored count is what DbeGetDecimals answers.
        if (decimals > 15) return Fail(DBE_E_INVALID_ARGUMENT, "decimals");
        E().decimals = decimals;
        return Ok();
    });
}
DBESTATUS DbeGetDecimals(uint16_t *decimals) {
    return Call([&] { return Put(decimals, E().decimals); });
}
DBESTATUS DbeShowDeleted(uint16_t show) {
    return Call([&] {
        // Any nonzero value is stored as 1, so DbeGetDeleted answers only 0 or 1.
        E().showDeleted = show ? 1 : 0;
        return Ok();
    });
}
DBESTATUS DbeGetDeleted(uint16_t *show) {
    return Call([&] { return Put(show, E().showDeleted); });
}
DBESTATUS DbeGetNumOpenTables(uint16_t *count) {
    return Call([&] { return Put(count, static_cast<uint16_t>(E().tables.size())); });
}
DBESTATUS DbeGetVersion(uint32_t *major, uint32_t *minor, char *letter, char *description,
                        uint16_t *length) {
    return Call([&] {
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (letter) *letter = ' ';
        // Each output is optional. The description is written only when length is given, and a
        // null length still answers success with the numbers filled in.
        return length ? PutText("dbe table engine", description, length) : Ok();
    });
}
DBESTATUS DbeConvertStringToJulian(const char *text, uint16_t length, double *julian) {
    return Call([&] { return StringToJulian(text, length, julian); });
}
DBESTATUS DbeConvertJulianToString(double julian, char *text, uint16_t *length) {
    return Call([&] {
        // A value outside this range gives empty text and success, not an error. Inside it, the
        // cast drops the fraction, so 2451545.7 is formatted as day 2451545.
        if (julian < 1721426 || julian > 5373484) return PutText("", text, length);
        return PutText(FormatDateCompact(static_cast<int64_t>(julian)), text, length);
    });
}

} // extern "C"
