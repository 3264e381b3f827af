// Every field type through a table cursor: a value the engine stored from
// its text form is the field's value; a value the cursor writes is the
// engine's own image of it; a field the cursor empties is empty in the
// engine and in the cursor.
#include "db_fixture.h"
#include "dbe_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dbtest;

namespace {

// One parameter of the suite: the field's declaration, the text the table is created with, and the
// value the cursor must show. When written is false, the test stops after the first read.
struct TypeCase {
    const char *name;
    const char *field;   // the field "F" in DbeCreateTable's list
    std::string text;    // what the engine stored, in DbeSetField's form
    QVariant value;      // the field's value in the cursor
    bool written = true; // false: only the engine gives the value
};
void PrintTo(const TypeCase &c, std::ostream *os) {
    *os << c.name;
}

// The time 13:45:30.250 as a fraction of a day. 13*60+45 = 825 minutes, *60+30 = 49530 seconds,
// *1000+250 = 49530250 ms. Divided by 86400000 ms per day this gives about 0.5733, which TimeStamp
// adds to the date's value.
constexpr double kMs134530250 = (((13 * 60 + 45) * 60 + 30) * 1000 + 250) / 86400000.0;

// The QVariant type of each value is part of the expectation, because ExpectSameValue compares
// type ids. A Numeric of width 4 reads as qint32, while Numeric 10,2 reads as a double. Raw,6
// given three bytes reads as six, the last three zero.
std::vector<TypeCase> TypeCases() {
    return {
        {"Logical", "F,Logical", "T", true},
        {"Numeric", "F,Numeric,10,2", "12.50", 12.5},
        {"NarrowNumeric", "F,Numeric,4", "42", qint32(42)},
        {"Date", "F,Date", "20251224", EncodeDate(2025, 12, 24)},
        {"DateText", "F,Date,8", "20000101", EncodeDate(2000, 1, 1)},
        {"CompactDate", "F,CompactDate", "20251224", EncodeDate(2025, 12, 24)},
        {"CompactDateInJanuary", "F,CompactDate", "19990131", EncodeDate(1999, 1, 31)},
        {"String", "F,String,10", Ansi(QStringLiteral("Grüß €")), QStringLiteral("Grüß €")},
        {"CIString", "F,CIString,10", "MiXed", QStringLiteral("MiXed")},
        {"Double", "F,Double", "1.5", 1.5},
        {"CurDouble", "F,CurDouble", "12.34", 12.34},
        {"Integer", "F,Integer", "-949", qint32(-949)},
        {"ShortInt", "F,ShortInt", "-7", qint32(-7)},
        {"Time", "F,Time", "13:45:30.250", kMs134530250},
        {"TimeStamp", "F,TimeStamp", "2025-12-24 13:45:30.250",
         EncodeDate(2025, 12, 24) + kMs134530250},
        {"AutoInc", "F,AutoInc", "42", qint32(42), false},
        {"Raw", "F,Raw,6", "ab\xFF", QByteArray("ab\xFF\0\0\0", 6)},
        {"Memo", "F,Memo", Ansi(QStringLiteral("Notiz über €")), QStringLiteral("Notiz über €")},
        {"Binary", "F,Binary", std::string("\0\x01\xFF", 3), QByteArray("\0\x01\xFF", 3)},
    };
}

class FieldTypes : public ::testing::TestWithParam<TypeCase> {
protected:
    void SetUp() override {
        const TypeCase &c = GetParam();
        // The table holds one record, record 1, whose field F the engine stored from c.text.
        folder.CreateTable("Typen.TBL", c.field, {{{"F", c.text}}});
        form = std::make_unique<HostForm>(folder.Path());
        // The cursor is created with the form's owner and held as a raw pointer that the fixture
        // never deletes.
        table = new TDbTable(form->owner.get());
        table->SetDbConnection(form->connection);
        table->SetTableName(QStringLiteral("Typen.TBL"));
        table->Open();
        field = table->FieldByName(QStringLiteral("F"));
    }

    // An invalid QVariant stands for no data, so a field emptied by Clear compares as invalid.
    QVariant Data() {
        QVariant v;
        return table->GetFieldData(field, v) ? v : QVariant();
    }
    // The field's bytes in the engine's image of a record.
    std::string Image(uint32_t recno) {
        const auto &api = DbeRealApi();
        const DBEHANDLE t = table->TableHandle();
        // These use EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void. A failed call is reported and the slice is still taken.
        EXPECT_EQ(api.DbeGotoRecord(t, recno), DBE_SUCCESS);
        uint32_t length = 0, offset = 0, fieldLength = 0;
        EXPECT_EQ(api.DbeGetRecordLength(t, &length), DBE_SUCCESS);
        std::string record(length, '\0');
        // The record is read whole into a buffer of the engine's record length, and F's bytes are
        // cut out at its offset and length.
        EXPECT_EQ(api.DbeGetRecord(t, record.data(), &length), DBE_SUCCESS);
        EXPECT_EQ(api.DbeGetFieldOffset(t, "F", &offset), DBE_SUCCESS);
        EXPECT_EQ(api.DbeGetFieldLength(t, "F", &fieldLength), DBE_SUCCESS);
        return record.substr(offset, fieldLength);
    }
    std::string Blob(uint32_t recno) {
        const auto &api = DbeRealApi();
        const DBEHANDLE t = table->TableHandle();
        EXPECT_EQ(api.DbeGotoRecord(t, recno), DBE_SUCCESS);
        // The 64-byte buffer holds the blobs of TypeCases. length goes in as the buffer's size and
        // comes back as the bytes written, and the string is cut to that.
        std::string bytes(64, '\0');
        uint32_t length = uint32_t(bytes.size());
        EXPECT_EQ(api.DbeGetField(t, "F", bytes.data(), &length, DBE_PADDED), DBE_SUCCESS);
        bytes.resize(length);
        return bytes;
    }
    bool EngineEmpty(uint32_t recno) {
        const auto &api = DbeRealApi();
        uint16_t empty = 0;
        EXPECT_EQ(api.DbeGotoRecord(table->TableHandle(), recno), DBE_SUCCESS);
        EXPECT_EQ(api.DbeIsEmpty(table->TableHandle(), "F", &empty), DBE_SUCCESS);
        // DbeIsEmpty reports through a 16-bit flag, and any nonzero value counts as empty.
        return empty != 0;
    }

    // Members are destroyed in reverse order, so the form goes before the folder whose path it
    // uses.
    HostFolder folder;
    std::unique_ptr<HostForm> form;
    TDbTable *table = nullptr;
    TField *field = nullptr;
};

// The types must match exactly. Doubles are then compared within gtest's four-ULP tolerance, and
// everything else by QVariant equality.
void ExpectSameValue(const QVariant &actual, const QVariant &expected) {
    EXPECT_EQ(actual.typeId(), expected.typeId()) << actual.typeName();
    if (expected.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble());
    else
        EXPECT_EQ(actual, expected);
}

// Record 1 is read as the engine stored it. Record 2 is then appended from the expected value; it
// must read back the same and, in the engine, equal record 1's bytes or, for a blob, the original
// text. Last, record 1 is cleared and must be empty on both sides.
TEST_P(FieldTypes, ReadWriteAndEmptyAsTheEngineDoes) {
    const TypeCase &c = GetParam();
    ExpectSameValue(Data(), c.value);
    if (!c.written) return;

    table->Append();
    field->SetValue(c.value);
    table->Post();
    ExpectSameValue(Data(), c.value);
    // A blob's content is read through DbeGetField, so only other fields are compared byte for
    // byte in the record image.
    if (field->IsBlob())
        EXPECT_EQ(Blob(2), c.text);
    else
        EXPECT_EQ(Image(2), Image(1));

    // Back to record 1, the record the table was created with.
    table->First();
    table->Edit();
    field->Clear();
    table->Post();
    EXPECT_FALSE(Data().isValid());
    EXPECT_TRUE(field->IsNull());
    EXPECT_TRUE(EngineEmpty(1));
}

// Each case's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(Types, FieldTypes, ::testing::ValuesIn(TypeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
