// tbltool's value forms on record images as a damaged catalogue describes
// them: a field that cannot hold its type, or that lies outside the image,
// is refused instead of read past.
#include "tool_error.h"
#include "value_forms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a one-field catalogue entry in which only type, length and offset vary. Number and name
// are fixed because neither the fit check nor the cell conversion is expected to depend on them.
tbltool::FieldInfo Field(uint16_t type, uint32_t length, uint32_t offset) {
    tbltool::FieldInfo field;
    field.number = 1;
    field.name = QStringLiteral("F");
    field.type = type;
    field.length = length;
    field.offset = offset;
    return field;
}

} // namespace

// Every case must throw ToolError rather than read memory. The first six give a fixed-width type
// fewer bytes than it needs. The last two pick offsets near 2^32 where a 32-bit sum wraps:
// 0xFFFFFF00 + 0x100 wraps to 0, and 0xFFFFFFFE + 4 wraps to 2, both of which look inside the
// 24-byte image.
TEST(ValueForms, ImageOfAFieldThatDoesNotFitIsRefused) {
    const struct {
        const char *what;
        uint16_t type;
        uint32_t length, offset;
    } cases[] = {
        {"logical of no bytes", DBE_T_LOGICAL, 0, 1},
        {"compact date of one byte", DBE_T_COMPACTDATE, 1, 1},
        {"short integer of one byte", DBE_T_SHORTINT, 1, 1},
        {"integer of two bytes", DBE_T_INTEGER, 2, 1},
        {"double of four bytes", DBE_T_DOUBLE, 4, 1},
        {"timestamp of four bytes", DBE_T_TIMESTAMP, 4, 1},
        {"text beyond the image", DBE_T_STRING, 10, 20},
        {"text whose offset wraps around", DBE_T_STRING, 0x100, 0xFFFFFF00u},
        {"integer whose offset wraps around", DBE_T_INTEGER, 4, 0xFFFFFFFEu},
    };
    // A 24-byte image of 'T'. "Text beyond the image" ends at 20 + 10 = 30, past 24.
    const QByteArray record(24, 'T');
    for (const auto &c : cases)
        EXPECT_THROW(tbltool::cellFromImage(Field(c.type, c.length, c.offset), record),
                     tbltool::ToolError)
            << c.what;
    // These controls show the bounds check is not too strict. A one-byte logical reads one 'T',
    // and a 23-byte text at offset 1 ends where 1 + 23 = 24 meets the image size, so it still
    // fits.
    EXPECT_EQ(tbltool::cellFromImage(Field(DBE_T_LOGICAL, 1, 1), record), QStringLiteral("T"));
    EXPECT_EQ(tbltool::cellFromImage(Field(DBE_T_STRING, 23, 1), record), QString(23, u'T'));
}

// The cells of a large import take a way of their own to the engine's text;
// every cell must come out as the one-cell way gives it: the same kind and
// bytes (a number the same value), or the same refusal.
TEST(ValueForms, CellsOfAnImportGiveWhatASingleCellGives) {
    // Cases probe text width limits and multi-byte UTF-8 near them, loose number spellings,
    // integer bounds at exactly and just past 32 and 16 bits, logical spellings, impossible dates
    // and a binary cell with and without a prefix. Accepting or refusing is left to
    // engineValueFromCell; the test only demands agreement.
    const struct {
        uint16_t type;
        uint32_t length;
        const char *cell;
    } cases[] = {
        {DBE_T_STRING, 10, ""},
        {DBE_T_STRING, 10, "Grün"},
        {DBE_T_STRING, 10, "€ 5 – „x“"},
        {DBE_T_STRING, 4, "12345"},
        {DBE_T_STRING, 4, "Üßäö"},
        {DBE_T_STRING, 4, "Ü\xc3\x9f\xc3\xa4\xc3\xb6x"},
        {DBE_T_STRING, 10, "Ω"},
        {DBE_T_STRING, 10, "a😀"},
        {DBE_T_CISTRING, 3, "abcd"},
        {DBE_T_MEMO, 0, "lang\nund \"quoted\" ä"},
        {DBE_T_MEMO, 0, "ĳ"},
        {DBE_T_DOUBLE, 8, "2.10"},
        {DBE_T_DOUBLE, 8, "-0"},
        {DBE_T_DOUBLE, 8, "-0.0"},
        {DBE_T_DOUBLE, 8, "0012.5"},
        {DBE_T_DOUBLE, 8, "+3.5"},
        {DBE_T_DOUBLE, 8, ".5"},
        {DBE_T_DOUBLE, 8, "5."},
        {DBE_T_DOUBLE, 8, "1e3"},
        {DBE_T_DOUBLE, 8, "1e400"},
        {DBE_T_DOUBLE, 8, "0.1000000000000000055511151231257827"},
        {DBE_T_DOUBLE, 8, "123456789012345678901234567890123456789012345"},
        {DBE_T_DOUBLE, 8, "1,5"},
        {DBE_T_DOUBLE, 8, "-"},
        {DBE_T_DOUBLE, 8, "1.5\n"},
        {DBE_T_DOUBLE, 8, "١٢"},
        {DBE_T_CURDOUBLE, 8, "19.99"},
        {DBE_T_INTEGER, 4, "007"},
        {DBE_T_INTEGER, 4, "-2147483647"},
        {DBE_T_INTEGER, 4, "-2147483648"},
        {DBE_T_INTEGER, 4, "2147483648"},
        {DBE_T_INTEGER, 4, "+12"},
        {DBE_T_INTEGER, 4, "12\n"},
        {DBE_T_INTEGER, 4, "1.0"},
        {DBE_T_INTEGER, 4, "99999999999999999999"},
        {DBE_T_SHORTINT, 2, "32767"},
        {DBE_T_SHORTINT, 2, "-32768"},
        {DBE_T_SHORTINT, 2, "-0"},
        {DBE_T_AUTOINC, 4, "4294967294"},
        {DBE_T_AUTOINC, 4, "4294967295"},
        {DBE_T_AUTOINC, 4, "-1"},
        {DBE_T_AUTOINC, 4, ""},
        {DBE_T_LOGICAL, 1, "t"},
        {DBE_T_LOGICAL, 1, "F"},
        {DBE_T_LOGICAL, 1, "1"},
        {DBE_T_LOGICAL, 1, "0"},
        {DBE_T_LOGICAL, 1, "Y"},
        {DBE_T_LOGICAL, 1, "true"},
        {DBE_T_LOGICAL, 1, ""},
        {DBE_T_DATE, 4, "2024-02-29"},
        {DBE_T_DATE, 4, "2023-02-29"},
        {DBE_T_TIME, 4, "12:30:00.5"},
        {DBE_T_NUMERIC, 6, "12.345"},
        {DBE_T_NUMERIC, 6, "1234567.5"},
        {DBE_T_BINARY, 0, "base64:AAE="},
        {DBE_T_BINARY, 0, "AAE="},
    };
    // Each cell goes through both paths. A refusal is captured as its message, so an empty message
    // means the path accepted the cell.
    for (const auto &c : cases) {
        const QString cell = QString::fromUtf8(c.cell);
        SCOPED_TRACE(std::string(c.cell) + " as type " + std::to_string(c.type));
        // The offset has no bearing when converting from text, so 1 serves for every case.
        const tbltool::FieldInfo field = Field(c.type, c.length, 1);
        QString single, many;
        tbltool::EngineValue expected;
        try {
            expected = tbltool::engineValueFromCell(field, cell);
        } catch (const tbltool::ToolError &error) {
            single = error.message();
        }
        // Behind the bytes of other cells, which stay as they were.
        QByteArray bytes = "before";
        tbltool::EngineValue::Kind kind = tbltool::EngineValue::Kind::Empty;
        try {
            kind = tbltool::appendEngineValue(field, cell, bytes);
        } catch (const tbltool::ToolError &error) {
            many = error.message();
        }
        // Both paths must refuse with the same message or both accept. A refusal on only one side
        // shows up here as unequal strings.
        EXPECT_EQ(many, single);
        if (!single.isEmpty()) continue;
        // appendEngineValue must append, never overwrite. The six prefix bytes are checked and
        // then stripped so that the remainder is comparable with the single-cell bytes.
        ASSERT_TRUE(bytes.startsWith("before"));
        bytes.remove(0, 6);
        EXPECT_EQ(int(kind), int(expected.kind));
        // Doubles are compared by the bit pattern of the value their text parses to. Different
        // spellings like "1e3" and "1000" then agree, while memcmp still tells -0 from 0, which ==
        // would not.
        if (c.type == DBE_T_DOUBLE || c.type == DBE_T_CURDOUBLE) {
            const double a = bytes.toDouble(), b = expected.bytes.toDouble();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << bytes.constData();
        } else {
            EXPECT_EQ(bytes, expected.bytes);
        }
    }
}
