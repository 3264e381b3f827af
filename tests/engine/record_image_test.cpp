// The public record image header against the engine's own images: the
// type names and lengths its field lists take, the empty value of every
// type, and each encoding read and written as the engine reads and writes
// it.
#include "dbe_record_image.h"
#include "engine_fixture.h"

#include <charconv>
#include <cstdio>
#include <functional>

namespace dbetest {
namespace {

// Adds nothing to EngineTest; it only gathers the tests that compare the header with a live table.
class RecordImage : public EngineTest {};

// One field per known type, named after it: "Logical,Logical;...".
std::string EveryType() {
    // Walks type codes 0 through 32, the same range the type test scans, so a known type outside
    // it would be left out of every table here.
    std::string fields;
    for (uint16_t type = 0; type <= 32; ++type) {
        if (!dbe::IsKnownType(type)) continue;
        const std::string name = dbe::TypeName(type);
        fields += name + "," + name;
        // Numeric takes a length and a scale, string types a length, Raw a length; for example
        // type Numeric gives "Numeric,Numeric,10,2;".
        if (type == DBE_T_NUMERIC) fields += ",10,2";
        if (dbe::IsStringType(type)) fields += ",10";
        if (type == DBE_T_RAW) fields += ",6";
        fields += ";";
    }
    // The last field is a second Date field given a length of its own; the tests that look fields
    // up by type name never reach it, but the empty-image test, walking fields by number, does.
    return fields + "LongDate,Date,8";
}

// Each code from 0 to 32 is either refused by both sides or known to both with the same code and,
// where the header fixes one, the same length.
TEST_F(RecordImage, TypeNamesAndFixedLengthsAreTheEnginesOwn) {
    const DBEHANDLE t = MakeTable("types.tbl", EveryType());
    int known = 0;
    for (uint16_t type = 0; type <= 32; ++type) {
        SCOPED_TRACE(type);
        if (!dbe::IsKnownType(type)) {
            EXPECT_EQ(dbe::TypeName(type), nullptr);
            DBEHANDLE refused = 0;
            // The field list gives the type as a bare number, and each refused code tries its own
            // table name.
            EXPECT_NE(DbeCreateTable(conn_, ("t" + std::to_string(type) + ".tbl").c_str(),
                                     ("F," + std::to_string(type)).c_str(), &refused),
                      DBE_SUCCESS);
            continue;
        }
        ++known;
        const char *name = dbe::TypeName(type);
        uint16_t engineType = 0;
        uint32_t length = 0;
        Ok(DbeGetFieldType(t, name, &engineType), name);
        Ok(DbeGetFieldLength(t, name, &length), name);
        EXPECT_EQ(engineType, type) << name;
        // Only a nonzero FixedImageLength is held against the engine's length.
        if (dbe::FixedImageLength(type)) {
            EXPECT_EQ(length, dbe::FixedImageLength(type)) << name;
        }
    }
    EXPECT_EQ(known, 18);
}

// Fills a buffer with the engine's empty record, then for each field compares its slice both with
// IsEmptyImage and byte for byte with what StoreEmptyImage writes.
TEST_F(RecordImage, EveryTypesEmptyImageIsTheEnginesEmptyField) {
    const DBEHANDLE t = MakeTable("empty.tbl", EveryType());
    uint32_t length = 0;
    Ok(DbeGetRecordLength(t, &length), "record length");
    // The 0x55 filler makes any byte that DbeGetNullRecord or StoreEmptyImage leaves unwritten
    // show up as a difference instead of passing as zero.
    std::string nullRecord(length, '\x55');
    Ok(DbeGetNullRecord(t, nullRecord.data(), &length), "null record");
    uint16_t count = 0;
    Ok(DbeGetNumFields(t, &count), "fields");
    for (uint16_t n = 1; n <= count; ++n) {
        uint16_t type = 0;
        uint32_t offset = 0, size = 0;
        // Fields are taken by position 1..count, so the extra LongDate field is checked too.
        Ok(DbeGetFieldType(t, DBE_FIELD(n), &type), "type");
        Ok(DbeGetFieldOffset(t, DBE_FIELD(n), &offset), "offset");
        Ok(DbeGetFieldLength(t, DBE_FIELD(n), &size), "length");
        SCOPED_TRACE(dbe::TypeName(type));
        const std::string engine = nullRecord.substr(offset, size);
        EXPECT_TRUE(dbe::IsEmptyImage(type, engine.data(), size));
        std::string written(size, '\x55');
        dbe::StoreEmptyImage(type, written.data(), size);
        EXPECT_EQ(Hex(written), Hex(engine));
    }
}

// An image as the header reads it, "(empty)" for the type's empty value.
std::string Read(uint16_t type, const std::string &image) {
    const char *p = image.data();
    // The empty check runs before any decoding, so an empty value reads "(empty)" rather than
    // whatever its stored bytes would decode to.
    if (dbe::IsEmptyImage(type, p, uint32_t(image.size()))) return "(empty)";
    char text[64];
    switch (type) {
    case DBE_T_LOGICAL:
        return dbe::LogicalIsTrue(p[0]) ? "true" : "false";
    case DBE_T_DATE:
        return std::to_string(dbe::Load32(p));
    case DBE_T_COMPACTDATE: {
        const dbe::CivilDate d = dbe::LoadCompactDate(p);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        return text;
    }
    case DBE_T_STRING:
    case DBE_T_CISTRING:
        return std::string(dbe::StringImageText(p, image.size()));
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        // std::to_chars without a format gives the shortest text that reads back to the same
        // double, so -0.25 prints as "-0.25" with no trailing zeros.
        return std::string(text, std::to_chars(text, text + sizeof text, dbe::LoadDouble(p)).ptr);
    case DBE_T_INTEGER:
        // Load32 gives the bits unsigned; the cast makes -2147483647 read back negative, while
        // Date, Time and AutoInc stay unsigned, as AutoInc's 4294967294 needs.
        return std::to_string(static_cast<int32_t>(dbe::Load32(p)));
    case DBE_T_SHORTINT:
        return std::to_string(static_cast<int16_t>(dbe::Load16(p)));
    case DBE_T_TIME:
    case DBE_T_AUTOINC:
        return std::to_string(dbe::Load32(p));
    case DBE_T_TIMESTAMP:
        return std::to_string(dbe::TimestampDay(p)) + "+" + std::to_string(dbe::TimestampMs(p));
    // A type with no case of its own returns the image bytes unchanged.
    default:
        return image;
    }
}

// One value set through DbeSetField's text and the text Read must give for the bytes the engine
// stored.
struct ReadCase {
    const char *field; // of EveryType()
    std::string text;  // DbeSetField's form
    std::string read;  // as Read gives the engine's image
};

// Each value is stored by the engine from text and decoded by the header from the raw image; for
// example Time "23:59:59.999" becomes 23*3600000 + 59*60000 + 59*1000 + 999 = 86399999, and the
// TimeStamp of 00:00:00.001 on the Date case's day reads 2451545+1.
TEST_F(RecordImage, TheHeaderReadsTheEnginesImageOfEachValue) {
    const DBEHANDLE t = MakeTable("values.tbl", EveryType());
    const ReadCase cases[] = {
        {"Logical", "T", "true"},
        {"Logical", "F", "false"},
        {"Date", "20000101", "2451545"},
        {"CompactDate", "20251224", "2025-12-24"},
        {"CompactDate", "20240229", "2024-02-29"},
        {"CompactDate", "00010101", "0001-01-01"},
        {"CompactDate", "99991231", "9999-12-31"},
        {"String", "Gr\xF6\xDF", "Gr\xF6\xDF"},
        {"String", " a b", " a b"},
        {"CIString", "MiXed", "MiXed"},
        {"Double", "-0.25", "-0.25"},
        {"CurDouble", "12.34", "12.34"},
        {"Integer", "-2147483647", "-2147483647"},
        {"ShortInt", "-32767", "-32767"},
        {"Time", "23:59:59.999", "86399999"},
        {"TimeStamp", "2000-01-01 00:00:00.001", "2451545+1"},
        {"AutoInc", "4294967294", "4294967294"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        // Each case goes into a new record, so Image reads only the field this case set.
        Ok(DbeAppendRecord(t), "append");
        Ok(DbeSetField(t, c.field, c.text.data(), uint32_t(c.text.size())), "set");
        Ok(DbeWriteRecord(t), "write");
        uint16_t type = 0;
        Ok(DbeGetFieldType(t, c.field, &type), "type");
        // The type comes from the engine, not from the field's name, so Read decodes by what the
        // engine stored.
        EXPECT_EQ(Read(type, Image(t, c.field)), c.read);
    }
}

// A raw image built by the header and the text DbeGetField gives once the engine has taken it.
struct WriteCase {
    const char *field; // of EveryType()
    std::function<void(char *image)> write;
    std::string text; // DbeGetField's trimmed form of what the engine took
};

// The reverse of the read test: the header writes the bytes, DbeSetFieldRaw stores them, and the
// engine's text of the field must match.
TEST_F(RecordImage, TheEngineTakesTheHeadersImageOfEachValue) {
    const DBEHANDLE t = MakeTable("written.tbl", EveryType());
    const WriteCase cases[] = {
        {"CompactDate",
         [](char *p) {
             dbe::StoreCompactDate(p, {2025, 12, 24});
         },
         "20251224"},
        {"CompactDate",
         [](char *p) {
             // A one-digit month and day come back zero-padded in the eight-digit form, 19990131.
             dbe::StoreCompactDate(p, {1999, 1, 31});
         },
         "19990131"},
        {"TimeStamp", [](char *p) { dbe::StoreTimestamp(p, 2451545, 1); },
         "2000-01-01 00:00:00.001"},
        {"Double", [](char *p) { dbe::StoreDouble(p, 1.5); }, "1.5"},
        {"ShortInt", [](char *p) { dbe::Store16(p, uint16_t(-7)); }, "-7"},
        {"Integer", [](char *p) { dbe::Store32(p, dbe::kEmptyInteger); }, ""},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        uint32_t length = 0;
        Ok(DbeGetFieldLength(t, c.field, &length), "length");
        // The buffer is zeroed and exactly the engine's field length, so each Store function
        // writes into a field-sized image.
        std::string image(length, '\0');
        c.write(image.data());
        Ok(DbeAppendRecord(t), "append");
        Ok(DbeSetFieldRaw(t, c.field, image.data(), length), "set");
        Ok(DbeWriteRecord(t), "write");
        // Writing kEmptyInteger raw must leave the field empty, so its text is "".
        EXPECT_EQ(Text(t, c.field), c.text);
    }
}

// The text of a string image: the blanks and zero bytes at its end go, a
// zero byte inside ends it; images of any length, with the text ending on
// either side of each eight bytes.
TEST(StringImageText, DropsThePaddingAndEndsAtAZeroByte) {
    struct Case {
        std::string image, text;
    };
    const std::string blanks(40, ' ');
    // Images with zero bytes are built with an explicit length, since a literal would end at its
    // first zero; the text ends at 7, 8 and 9 bytes to fall either side of an eight-byte boundary.
    const Case cases[] = {
        {"", ""},
        {"        ", ""},
        {blanks, ""},
        {std::string(40, '\0'), ""},
        {"A-1" + blanks, "A-1"},
        {"A-1 x" + blanks.substr(0, 7), "A-1 x"},
        {"1234567" + blanks.substr(0, 9), "1234567"},
        {"12345678" + blanks.substr(0, 8), "12345678"},
        {"123456789" + blanks.substr(0, 7), "123456789"},
        {"12345678", "12345678"},
        {"1234567 ", "1234567"},
        {" leading" + blanks, " leading"},
        {"\xE4\xFC" + blanks.substr(0, 14), "\xE4\xFC"},
        {std::string("A-1\0\0\0\0\0\0\0\0\0\0\0", 14), "A-1"},
        {std::string("A-1  \0\0\0  \0\0\0\0\0", 16), "A-1"},
        {std::string("A-1\0B-2", 7) + blanks.substr(0, 9), "A-1"},
        {std::string("A-1 \0 B", 7) + blanks.substr(0, 9), "A-1 "},
        {blanks.substr(0, 12) + std::string("\0x", 2) + blanks.substr(0, 8),
         blanks.substr(0, 12)},
    };
    // Blanks and zeros go only as a whole tail: in "A-1 \0 B" more text follows the zero, so the
    // zero ends the text and the blank before it stays, giving "A-1 "; the message prints the size
    // because zero bytes do not show.
    for (const Case &c : cases)
        EXPECT_EQ(dbe::StringImageText(c.image.data(), c.image.size()), c.text)
            << "image \"" << c.image << "\" of " << c.image.size() << " bytes";
}

} // namespace
} // namespace dbetest
