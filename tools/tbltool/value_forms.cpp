/*
 * Converts a CSV cell into the value the engine takes for a field, and turns a field's record
 * image or blob bytes back into a cell. engineValueFromCell checks each cell against its field's
 * type using the helpers in the unnamed namespace, and throws ToolError with a reason when the
 * cell does not fit. appendEngineValue handles the common forms by appending bytes straight to a
 * shared buffer, and hands every other cell to engineValueFromCell. cellFromImage checks that a
 * field lies inside the record before decoding it, and shortestDoubleBytes gives the double text
 * used in both directions.
 */
#include "value_forms.h"

#include "dbe_record_image.h"
#include "text_codec.h"
#include "tool_error.h"

#include <QDate>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace tbltool {

namespace {

// Marks binary cells in both directions: base64Bytes requires it on input, and cellFromImage and
// cellFromBlob put it before the encoded bytes.
const QString kBase64Prefix = QStringLiteral("base64:");

// Every check in this file fails through here, so the caller gets one ToolError carrying the
// reason. Being noreturn, it lets a switch case end in a reject without a value.
[[noreturn]] void reject(const QString &reason) {
    throw ToolError(reason);
}

QByteArray latin(const QString &ascii) {
    return ascii.toLatin1();
}

// Digits 0-9 from `i` on; answers how many.
qsizetype digits(QStringView s, qsizetype &i) {
    // Moves i past the run, so the caller continues from the first non-digit; a result of 0 means
    // there was no digit at i.
    const qsizetype start = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    return i - start;
}

// [+-]?(D+(.D*)?|.D+)([eE][+-]?D+)? over ASCII digits, the exponent only
// where allowed; as with a pattern ending in $, one line feed may follow.
bool isNumber(QStringView s, bool allowExponent) {
    // A pattern's $ also matches before one final line feed, and this does the same: "1.5\n"
    // passes, "1.5\n\n" does not.
    if (s.endsWith(u'\n')) s.chop(1);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    const qsizetype whole = digits(s, i);
    qsizetype fraction = 0;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        fraction = digits(s, i);
    }
    // A sign or a lone point has no digits: "-", "." and "+." fail, while "5.", ".5" and "-.5"
    // pass.
    if (whole == 0 && fraction == 0) return false;
    if (allowExponent && i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
        // An e must bring at least one digit: "1e" and "1e+" fail, "1e5" and "1.E-3" pass.
        if (digits(s, i) == 0) return false;
    }
    // Any character left over, such as the comma in "1,5", fails the whole text.
    return i == s.size();
}

// [+-]?D+ over ASCII digits; one line feed may follow.
bool isWholeNumber(QStringView s) {
    if (s.endsWith(u'\n')) s.chop(1);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    return digits(s, i) > 0 && i == s.size();
}

double parseDouble(const QString &cell, bool allowExponent) {
    // isNumber runs first, so from_chars only ever sees a form it reads as a number.
    if (!isNumber(cell, allowExponent))
        reject(QStringLiteral("'%1' is not a number (use '.' for decimals)").arg(cell));
    // ASCII by now: taken over character by character, on the stack when short.
    char shortText[64];
    std::string longText;
    char *text = shortText;
    // A cell of exactly 64 characters still fits on the stack, because from_chars takes a range
    // and needs no terminating zero.
    if (size_t(cell.size()) > sizeof shortText) {
        longText.resize(size_t(cell.size()));
        text = longText.data();
    }
    for (qsizetype i = 0; i < cell.size(); ++i)
        text[i] = static_cast<char>(cell.at(i).unicode());
    // from_chars accepts a leading minus but not a plus, so "+2.5" is read starting at the 2.
    const char *begin = text + (text[0] == '+' ? 1 : 0);
    double value = 0;
    // result.ptr is not compared with the end, so a trailing line feed that isNumber allowed is
    // simply left unread.
    const auto result = std::from_chars(begin, text + cell.size(), value);
    // Example: "1e400" passes isNumber but exceeds the double range, so it is rejected as out of
    // range rather than as not a number.
    if (result.ec != std::errc() || !std::isfinite(value))
        reject(QStringLiteral("'%1' is out of range").arg(cell));
    return value;
}

// -?D+(.D+)? over ASCII digits, short enough to stay finite: the engine
// reads such a text as the number it is, as this tool does.
bool isPlainDecimal(QStringView s) {
    // Anything over 40 characters, and any exponent, plus sign or bare point such as "5." or ".5",
    // is left to the checked route.
    if (s.size() > 40) return false;
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'-') ++i;
    if (digits(s, i) == 0) return false;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        if (digits(s, i) == 0) return false;
    }
    return i == s.size();
}

// -?D+ of at most 18 digits as its value.
std::optional<int64_t> plainInteger(QStringView s) {
    qsizetype i = 0;
    const bool negative = i < s.size() && s[i] == u'-';
    if (negative) ++i;
    const qsizetype first = i;
    // Allowing at most 18 digits keeps the value below 10^18, well inside int64_t, so the loop
    // below cannot overflow. A 19-digit cell returns nullopt instead.
    if (digits(s, i) == 0 || i != s.size() || i - first > 18) return std::nullopt;
    int64_t value = 0;
    for (qsizetype k = first; k < i; ++k)
        value = value * 10 + (s[k].unicode() - u'0');
    return negative ? -value : value;
}

int64_t parseInteger(const QString &cell, int64_t lowest, int64_t highest) {
    // A text with too many digits passes isWholeNumber, but toLongLong then clears ok, so it is
    // reported as outside the range.
    if (!isWholeNumber(cell)) reject(QStringLiteral("'%1' is not a whole number").arg(cell));
    bool ok = false;
    const qlonglong value = cell.toLongLong(&ok);
    if (!ok || value < lowest || value > highest)
        reject(QStringLiteral("%1 is outside %2..%3")
                   .arg(cell, QString::number(lowest), QString::number(highest)));
    return value;
}

QDate parseDate(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto match = form.match(text);
    const QDate date =
        match.hasMatch()
            ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
            : QDate();
    // QDate refuses impossible days, so a month 02 with day 30 fails just as a text off the
    // pattern does. Years before 1 are refused too.
    if (!date.isValid() || date.year() < 1)
        reject(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(text));
    return date;
}

void checkTime(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d{1,3})?$"));
    const auto match = form.match(text);
    // Hours run 00..23, minutes and seconds 00..59, and the fraction has one to three digits:
    // "23:59:59.5" passes, "24:00:00" fails.
    if (!match.hasMatch() || match.captured(1).toInt() > 23 || match.captured(2).toInt() > 59 ||
        match.captured(3).toInt() > 59)
        reject(QStringLiteral("'%1' is not a time of the form HH:MM:SS[.mmm]").arg(text));
}

QByteArray textBytes(const FieldInfo &field, const QString &cell, bool limited) {
    // A conversion that yields nothing is reported by naming the first character that Windows-1252
    // cannot hold.
    const auto bytes = ToAnsi(cell);
    if (!bytes)
        reject(QStringLiteral("the character %1 is not in Windows-1252")
                   .arg(describeFirstUnencodable(cell)));
    // The limit counts bytes after conversion. A field length of 0 sets no limit, and memo cells
    // pass limited as false, so they are not measured at all.
    if (limited && field.length > 0 && uint32_t(bytes->size()) > field.length)
        reject(QStringLiteral("the text has %1 characters, the field holds %2")
                   .arg(bytes->size())
                   .arg(field.length));
    return *bytes;
}

QByteArray base64Bytes(const FieldInfo &field, const QString &cell) {
    if (!cell.startsWith(kBase64Prefix))
        reject(QStringLiteral("a %1 value is written as base64:...")
                   .arg(QString::fromLatin1(fieldTypeName(field.type))));
    auto decoded = QByteArray::fromBase64Encoding(cell.mid(kBase64Prefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) reject(QStringLiteral("the text after base64: is not valid base64"));
    // Only raw fields are held to their length here; binary and image values are not measured
    // against the field.
    if (field.type == DBE_T_RAW && uint32_t(decoded.decoded.size()) > field.length)
        reject(QStringLiteral("%1 bytes do not fit the field's %2")
                   .arg(decoded.decoded.size())
                   .arg(field.length));
    return decoded.decoded;
}

// The bytes a type's image takes at least (a date 4 or 8); 0 for the types
// of any length and for blobs, which are not read from the image.
uint32_t imageBytes(uint16_t type) {
    // cellFromImage reads a 4-byte date image as a day number and a longer one as yyyyMMdd digits,
    // so 4 bytes is the least a date needs.
    if (type == DBE_T_DATE) return 4;
    return dbe::IsBlobType(type) ? 0 : dbe::FixedImageLength(type);
}

QString isoDate(int64_t julian) {
    return QDate::fromJulianDay(julian).toString(Qt::ISODate);
}

QString clock(uint32_t ms) {
    // Example: 3723004 ms gives 01:02:03.004, and 3723000 gives 01:02:03 with no fraction. Hours
    // are not wrapped, so a day or more prints 24 or higher.
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                       .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000) text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace

QString shortestDouble(double value) {
    return QString::fromLatin1(shortestDoubleBytes(value));
}

QByteArray shortestDoubleBytes(double value) {
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, picking fixed or scientific by length: 0.1 gives "0.1" and 1e21 gives "1e+21". 64
    // bytes hold any double in this form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

EngineValue engineValueFromCell(const FieldInfo &field, const QString &cell) {
    // An empty cell never reaches the type checks, so no field type can reject it.
    if (cell.isEmpty()) {
        // An auto-increment field left empty is one the engine numbers itself.
        return {field.type == DBE_T_AUTOINC ? EngineValue::Kind::Skip : EngineValue::Kind::Empty,
                {}};
    }
    // Every case below either fills bytes or throws, so each value that gets past the switch is of
    // kind Text.
    EngineValue value{EngineValue::Kind::Text, {}};
    switch (field.type) {
    case DBE_T_LOGICAL: {
        // Case is ignored, so "t" and "f" count like "T" and "F".
        const QString upper = cell.toUpper();
        if (upper == u"T" || upper == u"1")
            value.bytes = "T";
        else if (upper == u"F" || upper == u"0")
            value.bytes = "F";
        else
            reject(QStringLiteral("'%1' is not a logical (T, F, 1 or 0)").arg(cell));
        break;
    }
    case DBE_T_NUMERIC: {
        const double number = parseDouble(cell, false);
        // The image is the number printed with the field's decimals; it must fit.
        char printed[512];
        // The fixed printing only measures the value. Example: with length 6 and 2 decimals,
        // "123.4" prints as "123.40" (6 characters) and fits, while "1234.5" prints as "1234.50"
        // (7) and is rejected. A value too long even for 512 bytes fails through ec.
        const auto end = std::to_chars(printed, printed + sizeof printed, number,
                                       std::chars_format::fixed, int(field.decimals));
        if (end.ec != std::errc() || uint32_t(end.ptr - printed) > field.length)
            reject(QStringLiteral("%1 does not fit a numeric field of length %2 with %3 decimals")
                       .arg(cell, QString::number(field.length), QString::number(field.decimals)));
        // The engine still receives the shortest form, not the padded printing.
        value.bytes = shortestDoubleBytes(number);
        break;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        value.bytes = shortestDoubleBytes(parseDouble(cell, true));
        break;
    case DBE_T_INTEGER:
        // The lowest 32-bit value is the image of "empty".
        value.bytes = QByteArray::number(parseInteger(
            cell, std::numeric_limits<int32_t>::min() + 1ll, std::numeric_limits<int32_t>::max()));
        break;
    case DBE_T_SHORTINT:
        // The accepted ranges are -2147483647..2147483647 for integers, -32767..32767 for short
        // integers and 0..4294967294 for auto-increment.
        value.bytes = QByteArray::number(parseInteger(cell, -32767, 32767));
        break;
    case DBE_T_AUTOINC:
        value.bytes = QByteArray::number(parseInteger(cell, 0, 0xFFFFFFFEll));
        break;
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE:
        // Both date types get the same eight digits, which are the YYYY-MM-DD cell without its
        // dashes.
        value.bytes = latin(parseDate(cell).toString(QStringLiteral("yyyyMMdd")));
        break;
    case DBE_T_TIME:
        checkTime(cell);
        value.bytes = latin(cell);
        break;
    case DBE_T_TIMESTAMP: {
        // Only the first space splits the date from the time; any later space makes the time part
        // fail its pattern.
        const qsizetype space = cell.indexOf(u' ');
        if (space < 0)
            reject(QStringLiteral("'%1' is not a timestamp of the form YYYY-MM-DD HH:MM:SS[.mmm]")
                       .arg(cell));
        // The result is discarded: parseDate serves here only as a check that throws.
        parseDate(cell.left(space));
        checkTime(cell.mid(space + 1));
        value.bytes = latin(cell);
        break;
    }
    case DBE_T_STRING:
    case DBE_T_CISTRING:
        value.bytes = textBytes(field, cell, true);
        break;
    case DBE_T_VARCHAR:
        value.bytes = textBytes(field, cell, true);
        break;
    case DBE_T_MEMO:
        value.bytes = textBytes(field, cell, false);
        break;
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_RAW:
        value.bytes = base64Bytes(field, cell);
        break;
    default:
        // Any other type number ends here, with the number in the message.
        reject(QStringLiteral("the field type %1 is unknown to this tool").arg(field.type));
    }
    return value;
}

QString cellFromImage(const FieldInfo &field, const QByteArray &record) {
    const uint32_t at = field.offset;
    // The sum is taken in 64 bits, so a huge offset plus a length cannot wrap around 32 bits and
    // slip past the check.
    if (uint64_t(at) + field.length > uint64_t(record.size()))
        throw ToolError(QStringLiteral("field %1 lies outside the record image").arg(field.name));
    // A damaged catalogue may give a length that cannot hold the type.
    if (field.length < imageBytes(field.type))
        throw ToolError(QStringLiteral("field %1 has %2 bytes, too few for its type")
                            .arg(field.name, QString::number(field.length)));
    // From here on every read stays within the field's bytes.
    const QByteArray bytes = record.mid(at, field.length);
    const char *p = bytes.constData();
    switch (field.type) {
    case DBE_T_LOGICAL:
        // A byte that is neither the true mark nor the false mark reads as an empty cell.
        return p[0] == dbe::kLogicalTrue    ? QStringLiteral("T")
               : p[0] == dbe::kLogicalFalse ? QStringLiteral("F")
                                            : QString();
    case DBE_T_NUMERIC:
        // The numeric image is text padded with zero bytes and spaces, so "  12.5" followed by
        // zeros gives "12.5".
        return QString::fromLatin1(bytes).remove(QChar(u'\0')).trimmed();
    case DBE_T_DATE:
        // A 4-byte date holds a day number, with 0 meaning empty. A longer date holds yyyyMMdd
        // digits in its first 8 bytes, and digits that do not form a valid date read as empty.
        if (field.length == 4) {
            const uint32_t julian = dbe::Load32(p);
            return julian ? isoDate(julian) : QString();
        } else {
            const QString digits = QString::fromLatin1(bytes.left(8));
            const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
            return date.isValid() ? date.toString(Qt::ISODate) : QString();
        }
    case DBE_T_COMPACTDATE: {
        // An empty compact date is recognised before decoding, and a decoded day that QDate
        // refuses also gives an empty cell.
        if (dbe::IsEmptyCompactDate(p)) return {};
        const dbe::CivilDate civil = dbe::LoadCompactDate(p);
        const QDate date(civil.year, civil.month, civil.day);
        return date.isValid() ? date.toString(Qt::ISODate) : QString();
    }
    case DBE_T_STRING:
    case DBE_T_CISTRING: {
        const std::string_view text = dbe::StringImageText(p, size_t(bytes.size()));
        return FromAnsi(text.data(), qsizetype(text.size()));
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        return shortestDouble(dbe::LoadDouble(p));
    case DBE_T_INTEGER:
        // The casts give integers and short integers their sign, while auto-increment values stay
        // unsigned, up to 4294967295.
        return QString::number(static_cast<int32_t>(dbe::Load32(p)));
    case DBE_T_SHORTINT:
        return QString::number(static_cast<int16_t>(dbe::Load16(p)));
    case DBE_T_AUTOINC:
        return QString::number(dbe::Load32(p));
    case DBE_T_TIME:
        return clock(dbe::Load32(p));
    case DBE_T_TIMESTAMP: {
        const uint32_t julian = dbe::TimestampDay(p);
        if (julian == 0) return {};
        // Day 0 is an empty timestamp. The milliseconds are taken modulo one day, so clock never
        // prints an hour past 23 here.
        return isoDate(julian) + u' ' + clock(dbe::TimestampMs(p) % dbe::kMillisecondsPerDay);
    }
    case DBE_T_RAW: {
        // The image pads a raw value with zero bytes; they are not part of it.
        QByteArray raw = bytes;
        // Example: bytes 01 02 00 00 give the base64 of 01 02, and all-zero bytes give an empty
        // cell.
        while (raw.endsWith('\0'))
            raw.chop(1);
        return raw.isEmpty() ? QString() : kBase64Prefix + QString::fromLatin1(raw.toBase64());
    }
    }
    // Reached by any type that has no case above, since the switch is left by falling out of it.
    throw ToolError(QStringLiteral("field %1 has a type (%2) unknown to this tool")
                        .arg(field.name, QString::number(field.type)));
}

QString cellFromBlob(const FieldInfo &field, const QByteArray &bytes) {
    // An empty blob is an empty cell whatever its type, matching how engineValueFromCell treats an
    // empty cell.
    if (bytes.isEmpty()) return {};
    // Binary blobs get the base64: form that base64Bytes reads back; any other blob is decoded
    // with FromAnsi.
    if (dbe::IsBinaryBlobType(field.type))
        return kBase64Prefix + QString::fromLatin1(bytes.toBase64());
    return FromAnsi(bytes);
}

EngineValue::Kind appendEngineValue(const FieldInfo &field, QStringView cell, QByteArray &out) {
    if (cell.isEmpty())
        return field.type == DBE_T_AUTOINC ? EngineValue::Kind::Skip : EngineValue::Kind::Empty;
    // The usual forms are taken here; anything else, and every cell that does
    // not fit, goes the way of engineValueFromCell, which also says why.
    const qsizetype at = out.size();
    int64_t lowest = 0, highest = 0;
    switch (field.type) {
    case DBE_T_STRING:
    case DBE_T_CISTRING:
    case DBE_T_VARCHAR:
    case DBE_T_MEMO: {
        // Memo text has no length limit, and the other text types are held to field.length in
        // bytes, as in textBytes.
        const bool limited = field.type != DBE_T_MEMO;
        if (AppendAnsi(cell, out) &&
            !(limited && field.length > 0 && uint32_t(out.size() - at) > field.length))
            return EngineValue::Kind::Text;
        // The partial text is removed before the slow path appends again, so out never holds two
        // attempts.
        out.truncate(at);
        break;
    }
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        // Passed on as written: it reads as the number the shortest form
        // would give.
        if (isPlainDecimal(cell)) {
            // isPlainDecimal has already established that every character is ASCII, so each
            // converts to one byte.
            out.resize(at + cell.size());
            for (qsizetype i = 0; i < cell.size(); ++i)
                out[at + i] = static_cast<char>(cell[i].unicode());
            return EngineValue::Kind::Text;
        }
        break;
    case DBE_T_LOGICAL:
        // Only one-character cells are taken here; longer ones go the slow way and are rejected
        // there with a reason.
        if (cell.size() == 1) {
            const char16_t c = cell[0].unicode();
            if (c == u'T' || c == u't' || c == u'1') {
                out.append('T');
                return EngineValue::Kind::Text;
            }
            if (c == u'F' || c == u'f' || c == u'0') {
                out.append('F');
                return EngineValue::Kind::Text;
            }
        }
        break;
    case DBE_T_INTEGER:
        lowest = std::numeric_limits<int32_t>::min() + 1ll;
        highest = std::numeric_limits<int32_t>::max();
        break;
    case DBE_T_SHORTINT:
        lowest = -32767;
        highest = 32767;
        break;
    case DBE_T_AUTOINC:
        highest = 0xFFFFFFFEll;
        break;
    default:
        break;
    }
    // highest is positive only for the three integer types and stays 0 for all others, so it
    // decides whether the integer fast path applies.
    if (highest > 0) {
        const std::optional<int64_t> value = plainInteger(cell);
        // Out-of-range values and forms such as "+5" or 19 digits fall through to
        // engineValueFromCell, while "007" is taken here and written as "7".
        if (value && *value >= lowest && *value <= highest) {
            char printed[24];
            const auto end = std::to_chars(printed, printed + sizeof printed, *value);
            out.append(printed, end.ptr - printed);
            return EngineValue::Kind::Text;
        }
    }
    // The slow path copies the view into a QString. It throws for a bad cell and yields the bytes
    // for a good cell in a less common form.
    EngineValue value = engineValueFromCell(field, cell.toString());
    out.append(value.bytes);
    return value.kind;
}

} // namespace tbltool
