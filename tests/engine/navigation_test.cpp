// Moving through natural and index order, key order of every key type, and
// seeking.
#include "engine_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace dbetest {
namespace {

// This subclass adds nothing to EngineTest and only names the group of tests.
class Navigation : public EngineTest {};

// The copy is taken by value and returned reversed, so a backward walk can be compared with a
// forward expectation.
std::vector<std::string> Reversed(std::vector<std::string> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// This is the same reversal for lists of record numbers.
Recnos Reversed(Recnos v) {
    std::reverse(v.begin(), v.end());
    return v;
}

TEST_F(Navigation, NaturalOrderFollowsRecordNumbersAndIndexOrderKeysThenRecordNumbers) {
    // Equal keys far apart in record number show whether ties fall back on
    // the record number rather than on insertion accidents.
    DBEHANDLE t =
        MakeTable("nav.tbl", "ARTN,String,8;ID,Integer", {{"ARTN", "ARTN"}}, {"ARTN", "ID"},
                  {{"C", "1"}, {"A", "2"}, {"B", "3"}, {"A", "4"}, {"C", "5"}});
    DBEHANDLE ix = IndexOf(t, "ARTN");
    const std::vector<std::string> natural = {"1", "2", "3", "4", "5"};
    // The A keys are on IDs 2 and 4, B is on 3, and C is on 1 and 5. Within each key the lower
    // record number comes first, giving 2, 4, 3, 1, 5.
    const std::vector<std::string> indexed = {"2", "4", "3", "1", "5"};
    EXPECT_EQ(WalkField(t, t, "ID"), natural);
    // Passing false walks backward. The expected result is the exact reverse, so ties also come
    // back in descending record number.
    EXPECT_EQ(WalkField(t, t, "ID", false), Reversed(natural));
    EXPECT_EQ(WalkField(ix, t, "ID"), indexed);
    EXPECT_EQ(WalkField(ix, t, "ID", false), Reversed(indexed));
}

TEST_F(Navigation, EndsOfEveryOrder) {
    // In natural order the first ID is 1 and the last is 3. In ARTN order A(3) comes first and
    // C(2) comes last.
    DBEHANDLE t = MakeTable("ends.tbl", "ARTN,String,8;ID,Integer", {{"ARTN", "ARTN"}},
                            {"ARTN", "ID"}, {{"B", "1"}, {"C", "2"}, {"A", "3"}});
    struct Order {
        const char *name;
        DBEHANDLE handle;
        const char *first, *last;
    };
    for (const Order &o :
         {Order{"natural", t, "1", "3"}, Order{"index", IndexOf(t, "ARTN"), "3", "2"}}) {
        SCOPED_TRACE(o.name);
        // DbeGotoBOF stands before the first record, so one forward skip reaches the first record
        // of the order.
        ASSERT_EQ(DbeGotoBOF(o.handle), DBE_SUCCESS);
        EXPECT_TRUE(AtBOF(o.handle));
        ASSERT_EQ(DbeSkip(o.handle, 1), DBE_SUCCESS);
        EXPECT_FALSE(AtBOF(o.handle));
        EXPECT_EQ(Text(t, "ID"), o.first);

        ASSERT_EQ(DbeGotoBottom(o.handle), DBE_SUCCESS);
        EXPECT_EQ(Text(t, "ID"), o.last);
        ASSERT_EQ(DbeSkip(o.handle, 1), DBE_SUCCESS);
        EXPECT_TRUE(AtEOF(o.handle));
        std::string record(64, '\0');
        uint32_t length = static_cast<uint32_t>(record.size());
        // At EOF there is no record to copy, even though the 64-byte buffer is large enough.
        EXPECT_EQ(DbeGetRecord(t, record.data(), &length), DBE_E_NO_CURRENT_RECORD);
        // Skipping past an end stays there.
        ASSERT_EQ(DbeSkip(o.handle, 1), DBE_SUCCESS);
        EXPECT_TRUE(AtEOF(o.handle));
        // One step back from EOF lands on the last record again.
        ASSERT_EQ(DbeSkip(o.handle, -1), DBE_SUCCESS);
        EXPECT_FALSE(AtEOF(o.handle));
        EXPECT_EQ(Text(t, "ID"), o.last);

        ASSERT_EQ(DbeGotoTop(o.handle), DBE_SUCCESS);
        // A backward skip from the top reaches BOF, and a further backward skip stays at BOF,
        // still returning success.
        ASSERT_EQ(DbeSkip(o.handle, -1), DBE_SUCCESS);
        EXPECT_TRUE(AtBOF(o.handle));
        ASSERT_EQ(DbeSkip(o.handle, -1), DBE_SUCCESS);
        EXPECT_TRUE(AtBOF(o.handle));
        ASSERT_EQ(DbeSkip(o.handle, 1), DBE_SUCCESS);
        EXPECT_EQ(Text(t, "ID"), o.first);
    }
}

TEST_F(Navigation, EmptyTableIsAtBothEnds) {
    DBEHANDLE t = MakeTable("empty.tbl", "ARTN,String,8", {{"ARTN", "ARTN"}});
    for (DBEHANDLE order : {t, IndexOf(t, "ARTN")}) {
        // On an empty table both DbeGotoTop and DbeGotoBottom set both end flags, in natural order
        // and in index order alike.
        for (auto go : {DbeGotoTop, DbeGotoBottom}) {
            ASSERT_EQ(go(order), DBE_SUCCESS);
            EXPECT_TRUE(AtEOF(order));
            EXPECT_TRUE(AtBOF(order));
            // The flag is preset to 7 so that the test depends only on the returned status.
            uint16_t visible = 7;
            EXPECT_EQ(DbeIsRecordVisible(order, &visible), DBE_E_NO_CURRENT_RECORD);
        }
    }
}

// At BOF and at EOF there is no current record: every call about it answers
// so and leaves the position and the table as they were, except the record
// number (0) and the relative key position (0 at BOF, 1 at EOF).
TEST_F(Navigation, AtAnEndThereIsNoCurrentRecord) {
    const DBEHANDLE t = MakeTable("end.tbl", "ARTN,String,10;M,Memo", {{"ARTN", "ARTN"}},
                                  {"ARTN", "M"}, {{"A1", "memo"}, {"B2", ""}});
    // e has the same layout as t but no rows, which covers the case where BOF and EOF hold at
    // once.
    const DBEHANDLE e = MakeTable("none.tbl", "ARTN,String,10;M,Memo", {{"ARTN", "ARTN"}});
    char buffer[128];
    uint32_t length = 0;
    uint16_t flag = 0;
    uint32_t number = 0;
    struct Call {
        const char *name;
        std::function<DBESTATUS(DBEHANDLE table, DBEHANDLE tag)> call;
    };
    // Each lambda receives both the table handle and the tag handle and uses the one its call
    // expects.
    const Call calls[] = {
        {"DbeGetRecord", [&](DBEHANDLE h, DBEHANDLE) { return DbeGetRecord(h, buffer, &length); }},
        {"DbeGetKeyRecord",
         [&](DBEHANDLE, DBEHANDLE tag) { return DbeGetKeyRecord(tag, buffer, &length, &flag); }},
        {"DbeGetField",
         [&](DBEHANDLE h, DBEHANDLE) {
             return DbeGetField(h, "ARTN", buffer, &length, DBE_PADDED);
         }},
        {"DbeIsEmpty", [&](DBEHANDLE h, DBEHANDLE) { return DbeIsEmpty(h, "ARTN", &flag); }},
        {"DbeGetMemoLength",
         [&](DBEHANDLE h, DBEHANDLE) { return DbeGetMemoLength(h, "M", &number); }},
        {"DbeGetRecordCRC", [&](DBEHANDLE h, DBEHANDLE) { return DbeGetRecordCRC(h, &number, 0); }},
        {"DbeGetBookmark", [&](DBEHANDLE h, DBEHANDLE) { return DbeGetBookmark(h, &number); }},
        {"DbeGetBookmarkEx",
         [&](DBEHANDLE, DBEHANDLE tag) { return DbeGetBookmarkEx(tag, buffer, &length); }},
        {"DbeIsRecordVisible",
         [&](DBEHANDLE, DBEHANDLE tag) { return DbeIsRecordVisible(tag, &flag); }},
        {"DbeGetKeyNum",
         [&](DBEHANDLE, DBEHANDLE tag) { return DbeGetKeyNum(tag, DBE_IGNORE_FILTERS, &number); }},
        {"DbeEvalLogicalExpr",
         [&](DBEHANDLE, DBEHANDLE tag) {
             return DbeEvalLogicalExpr(tag, R"((ARTN="A1"))", &flag);
         }},
        {"DbeSetField", [&](DBEHANDLE h, DBEHANDLE) { return DbeSetField(h, "ARTN", "Z9", 2); }},
        {"DbeSetEmpty", [&](DBEHANDLE h, DBEHANDLE) { return DbeSetEmpty(h, "ARTN"); }},
        {"DbeDeleteRecord", [&](DBEHANDLE h, DBEHANDLE) { return DbeDeleteRecord(h); }},
        {"DbeLockRecord",
         [&](DBEHANDLE h, DBEHANDLE) { return DbeLockRecord(h, DBE_CURRENT_RECORD); }},
        {"DbeUnlockRecord",
         [&](DBEHANDLE h, DBEHANDLE) { return DbeUnlockRecord(h, DBE_CURRENT_RECORD); }},
        {"DbeIsRecordLocked",
         [&](DBEHANDLE h, DBEHANDLE) { return DbeIsRecordLocked(h, DBE_CURRENT_RECORD, &flag); }},
    };
    const struct {
        const char *name;
        DBEHANDLE table;
        bool bof, eof;
        // Each end is reached through the tag handle, so that the index position is what gets
        // tested.
        DBESTATUS (*go)(DBEHANDLE order);
        DBESTATUS position; // of DbeGetRelKeyPos
        double relative;
    } ends[] = {
        {"BOF", t, true, false, DbeGotoBOF, DBE_SUCCESS, 0},
        {"EOF", t, false, true,
         [](DBEHANDLE o) {
             const DBESTATUS rc = DbeGotoBottom(o);
             // EOF is reached by going to the last record and then stepping once past it. A
             // failing DbeGotoBottom status is passed on unchanged.
             return rc ? rc : DbeSkip(o, 1);
         },
         DBE_SUCCESS, 1},
        {"empty table", e, true, true, DbeGotoTop, DBE_E_NO_KEY_POSITION, 0},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        const DBEHANDLE tag = IndexOf(end.table, "ARTN");
        for (const Call &c : calls) {
            SCOPED_TRACE(c.name);
            // The end is set up again before every call, so each call starts from the same
            // position.
            ASSERT_EQ(end.go(tag), DBE_SUCCESS);
            // The length is reset to the buffer's capacity because earlier calls may have written
            // a different value into it.
            length = sizeof buffer;
            EXPECT_EQ(c.call(end.table, tag), DBE_E_NO_CURRENT_RECORD);
            EXPECT_EQ(AtBOF(tag), end.bof);
            EXPECT_EQ(AtEOF(tag), end.eof);
            EXPECT_EQ(RecNo(end.table), 0u);
            // The position is preset to -1 so that a value the call never wrote cannot match 0 or
            // 1.
            double position = -1;
            EXPECT_EQ(DbeGetRelKeyPos(tag, &position), end.position);
            if (end.position == DBE_SUCCESS) {
                EXPECT_EQ(position, end.relative);
            }
        }
        // Nothing was changed, written or deleted on the way.
        ASSERT_EQ(DbeWriteRecord(end.table), DBE_SUCCESS);
        const std::vector<std::string> kept =
            end.table == t ? std::vector<std::string>{"A1", "B2"} : std::vector<std::string>{};
        EXPECT_EQ(WalkField(tag, end.table, "ARTN"), kept);
    }
}

// Enough rows for several fetch-ahead refills in each direction, with keys
// repeating so that ties straddle the refill boundaries, and with empty
// numbers, which sort first and need their own continuation after a refill.
TEST_F(Navigation, LongWalksMeetEveryRecordOnceInEveryOrderAndDirection) {
    // The text key runs through K00 to K40, because 7 and 41 share no factor. With 1300 rows, each
    // text value repeats about 31 times.
    constexpr int kRows = 1300;
    struct Key {
        std::string text;
        std::optional<int> number; // nullopt: empty
        uint32_t recno;
    };
    std::vector<Key> keys;
    Rows rows;
    for (int i = 0; i < kRows; ++i) {
        char text[8];
        // For example, row 1 gets K07, row 2 gets K14 and row 6 gets K01.
        std::snprintf(text, sizeof text, "K%02d", (i * 7) % 41);
        std::optional<int> number;
        // A third of the rows (i divisible by 3) keep an empty number. The others fall in -25..24,
        // so row 1 gets 13 - 25 = -12 and row 2 gets 1.
        if (i % 3 != 0) number = (i * 13) % 50 - 25;
        rows.push_back({text, number ? std::to_string(*number) : std::string()});
        keys.push_back({text, number, 0});
    }
    Recnos recnos;
    DBEHANDLE t = MakeTable("long.tbl", "KEY,String,6;NUM,Integer",
                            {{"UP", "KEY"},
                             {"DOWN", "KEY", DBE_INDEX_DESCENDING},
                             {"NUM", "NUM"},
                             {"NUMDOWN", "NUM", DBE_INDEX_DESCENDING},
                             {"MIX", "KEY;NUM"}},
                            {"KEY", "NUM"}, rows, &recnos);
    // Record numbers are attached after the table is built, so the sort below can break ties
    // exactly the way the engine is expected to.
    for (int i = 0; i < kRows; ++i)
        keys[i].recno = recnos[i];

    // Empty numbers first, then by value; ties by record number.
    auto sorted = [&](auto less) {
        // The comparison first asks the given key order and falls back on the record number only
        // when neither key is less than the other.
        std::vector<Key> k = keys;
        std::sort(k.begin(), k.end(), [&](const Key &a, const Key &b) {
            if (less(a, b)) return true;
            if (less(b, a)) return false;
            return a.recno < b.recno;
        });
        Recnos out;
        for (const auto &x : k)
            out.push_back(x.recno);
        return out;
    };
    // A comparison that is always false leaves only the record number to decide, which gives
    // natural order.
    const Recnos natural = sorted([](const Key &, const Key &) { return false; });
    const Recnos byText = sorted([](const Key &a, const Key &b) { return a.text < b.text; });
    // std::optional orders nullopt before every value, matching empty numbers sorting first.
    const Recnos byNumber = sorted([](const Key &a, const Key &b) { return a.number < b.number; });
    const Recnos byBoth = sorted([](const Key &a, const Key &b) {
        // std::tie compares the text first and then the number, which is the same nullopt-first
        // rule as the order of the MIX tag.
        return std::tie(a.text, a.number) < std::tie(b.text, b.number);
    });

    struct Order {
        const char *name;
        DBEHANDLE handle;
        Recnos expected;
    };
    // A descending tag is expected to give the exact reverse of the ascending order, including
    // ties running from the highest record number down.
    const Order orders[] = {{"natural", t, natural},
                            {"string tag", IndexOf(t, "UP"), byText},
                            {"descending string tag", IndexOf(t, "DOWN"), Reversed(byText)},
                            {"integer tag", IndexOf(t, "NUM"), byNumber},
                            {"descending integer tag", IndexOf(t, "NUMDOWN"), Reversed(byNumber)},
                            {"string and integer tag", IndexOf(t, "MIX"), byBoth}};
    for (const Order &o : orders) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(Walk(o.handle, t, true), o.expected);
        EXPECT_EQ(Walk(o.handle, t, false), Reversed(o.expected));

        // Turning round in the middle of a refill walks back over the same rows.
        ASSERT_EQ(DbeGotoTop(o.handle), DBE_SUCCESS);
        // The top is expected[0], so step i lands on expected[i]. The walk stops at 700, partway
        // through the rows.
        for (int i = 1; i <= 700; ++i) {
            ASSERT_EQ(DbeSkip(o.handle, 1), DBE_SUCCESS);
            ASSERT_EQ(RecNo(t), o.expected[i]) << "forward step " << i;
        }
        for (int i = 699; i >= 0; --i) {
            ASSERT_EQ(DbeSkip(o.handle, -1), DBE_SUCCESS);
            ASSERT_EQ(RecNo(t), o.expected[i]) << "backward step to " << i;
        }
        // The backward loop ends on expected[0], so a skip of 650 reaches expected[650] and a skip
        // of -600 then reaches expected[50].
        ASSERT_EQ(DbeSkip(o.handle, 650), DBE_SUCCESS);
        EXPECT_EQ(RecNo(t), o.expected[650]);
        ASSERT_EQ(DbeSkip(o.handle, -600), DBE_SUCCESS);
        EXPECT_EQ(RecNo(t), o.expected[50]);
    }

    // A seek leaves the walk going on from the sought record in both directions.
    DBEHANDLE up = IndexOf(t, "UP");
    uint16_t found = 0;
    // On success RecNo(t) must be one of the K20 records. Its place in byText becomes the starting
    // point for both walks.
    ASSERT_EQ(DbeSeek(up, "K20", 3, DBE_STRINGKEY, DBE_HARDSEEK, &found), DBE_SUCCESS);
    ASSERT_EQ(found, 1);
    const size_t start = std::find(byText.begin(), byText.end(), RecNo(t)) - byText.begin();
    ASSERT_LT(start, byText.size());
    EXPECT_EQ(Text(t, "KEY"), "K20");
    for (size_t i = start + 1; i < byText.size(); ++i) {
        ASSERT_EQ(DbeSkip(up, 1), DBE_SUCCESS);
        ASSERT_EQ(RecNo(t), byText[i]) << "after seek, forward to " << i;
    }
    ASSERT_EQ(DbeSkip(up, 1), DBE_SUCCESS);
    // After the last record of byText, one more step reaches EOF.
    EXPECT_TRUE(AtEOF(up));
    ASSERT_EQ(DbeSeek(up, "K20", 3, DBE_STRINGKEY, DBE_HARDSEEK, &found), DBE_SUCCESS);
    ASSERT_EQ(DbeSkip(up, -1), DBE_SUCCESS);
    // Landing on K19 with one backward step shows that the hard seek stood on the first K20 in
    // index order.
    EXPECT_EQ(Text(t, "KEY"), "K19");
    // The first backward step has already reached start - 1, so this loop begins at start - 2 and
    // ends at index 0.
    for (size_t i = start - 1; i-- > 0;) {
        ASSERT_EQ(DbeSkip(up, -1), DBE_SUCCESS);
        ASSERT_EQ(RecNo(t), byText[i]) << "after seek, backward to " << i;
    }
    ASSERT_EQ(DbeSkip(up, -1), DBE_SUCCESS);
    EXPECT_TRUE(AtBOF(up));
}

// The check tool corrects keys while it walks: after a write the walk goes
// on from the written record's new place in the order.
TEST_F(Navigation, WalkGoesOnFromWhereAWriteMovedTheRecord) {
    // The tag is on ARTN, and the rows A, C, E and G are stored in both natural and key order.
    Recnos r;
    DBEHANDLE t = MakeTable("moved.tbl", "ARTN,String,8", {{"ARTN", "ARTN"}}, {"ARTN"},
                            {{"A"}, {"C"}, {"E"}, {"G"}}, &r);
    DBEHANDLE ix = IndexOf(t, "ARTN");
    ASSERT_EQ(DbeGotoTop(ix), DBE_SUCCESS);
    // The top record A is rewritten as F, which moves it between E and G in ARTN order while it
    // stays current.
    ASSERT_EQ(DbeSetField(t, "ARTN", "F", 1), DBE_SUCCESS);
    ASSERT_EQ(DbeWriteRecord(t), DBE_SUCCESS) << LastError();
    EXPECT_EQ(RecNo(t), r[0]);
    ASSERT_EQ(DbeSkip(ix, 1), DBE_SUCCESS);
    EXPECT_EQ(Text(t, "ARTN"), "G");
    // Two steps back from G pass over F, the moved record, and reach E.
    ASSERT_EQ(DbeSkip(ix, -2), DBE_SUCCESS);
    EXPECT_EQ(Text(t, "ARTN"), "E");

    // The skips that follow expect the appended B to be current: forward gives C, back gives B
    // again, and one more step back reaches BOF, because A has become F.
    AppendRow(t, {"ARTN"}, {"B"});
    ASSERT_EQ(DbeSkip(ix, 1), DBE_SUCCESS);
    EXPECT_EQ(Text(t, "ARTN"), "C");
    ASSERT_EQ(DbeSkip(ix, -1), DBE_SUCCESS);
    EXPECT_EQ(Text(t, "ARTN"), "B");
    ASSERT_EQ(DbeSkip(ix, -1), DBE_SUCCESS);
    EXPECT_TRUE(AtBOF(ix));
}

TEST_F(Navigation, MultiFieldKeyOrdersByEveryField) {
    DBEHANDLE t =
        MakeTable("match.tbl", "MATCH0,String,4;MATCH1,String,4;MATCH2,Integer;ID,Integer",
                  {{"MATCH0", "MATCH0;MATCH1;MATCH2"}}, {"MATCH0", "MATCH1", "MATCH2", "ID"},
                  {{"B", "A", "1", "1"},
                   {"A", "B", "2", "2"},
                   {"A", "B", "1", "3"},
                   {"A", "A", "9", "4"},
                   {"A", "B", "1", "5"},
                   {"A", "A", "-3", "6"}});
    // The expected order is A/A/-3, then A/A/9, A/B/1 twice, A/B/2 and B/A/1. MATCH2 compares as a
    // number, and the two A/B/1 rows fall back on record numbers 3 and 5.
    EXPECT_EQ(WalkField(IndexOf(t, "MATCH0"), t, "ID"),
              (std::vector<std::string>{"6", "4", "3", "5", "2", "1"}));
}

struct KeyOrderCase {
    const char *name;
    const char *field; // definition of the one field V
    std::vector<std::string> values;
    // The values are written one per row in the given order, so the Nth value lands in the Nth
    // record.
    std::vector<std::string> expected; // the same values in index order
};

TEST_F(Navigation, KeyOrderOfEveryKeyType) {
    const KeyOrderCase cases[] = {
        // Blank-padded bytes: a tab (0x09) sorts before the padding blank;
        // the euro sign is 0x80, before a-umlaut 0xE4, which Unicode order
        // would turn round.
        {"string",
         "V,String,6",
         {"Ab", "AB1", "\xE4", "AB", "z", "\x80", "A B", "", "AB\t"},
         {"", "A B", "AB\t", "AB", "AB1", "Ab", "z", "\x80", "\xE4"}},
        // Texts that part after a common start beyond ASCII, or inside a
        // character's bytes as the table stores it (the euro sign 0x80 and
        // the low quote 0x82 begin alike there, in the other order).
        {"string parting beyond ASCII",
         "V,String,6",
         {"\xE4\xE4", "\xE4\x80", "\xE4z", "\xE4", "\xE4\x80\t", "\xE4 \xE4", "\xC4", "\x82",
          "\x80"},
         {"\x80", "\x82", "\xC4", "\xE4", "\xE4 \xE4", "\xE4z", "\xE4\x80\t", "\xE4\x80",
          "\xE4\xE4"}},
        // Equal keys keep record-number order: "A" was appended before "a".
        {"case-insensitive string",
         "V,CIString,6",
         {"b", "A", "a", "B", "\xE4", "\xC4"},
         {"A", "a", "b", "B", "\xE4", "\xC4"}},
        {"integer",
         "V,Integer",
         {"10", "-5", "0", "2", "-100", ""},
         {"", "-100", "-5", "0", "2", "10"}},
        {"short integer", "V,ShortInt", {"-7", "300", "0", "-30000"}, {"-30000", "-7", "0", "300"}},
        {"numeric",
         "V,Numeric,8,2",
         {"9.5", "-1.25", "10", "0", "-10"},
         {"-10", "-1.25", "0", "9.5", "10"}},
        {"double",
         "V,Double",
         {"9.5", "-1.25", "10", "0", "1e3", "-0.5"},
         {"-1.25", "-0.5", "0", "9.5", "10", "1e3"}},
        {"currency", "V,CurDouble", {"-0.5", "0.25", "-12", "100"}, {"-12", "-0.5", "0.25", "100"}},
        {"date",
         "V,Date",
         {"20251224", "19991231", "", "20000101", "20000102"},
         {"", "19991231", "20000101", "20000102", "20251224"}},
        {"compact date",
         "V,CompactDate",
         {"20251224", "19991231", "20000101", "20250901"},
         {"19991231", "20000101", "20250901", "20251224"}},
        {"logical", "V,Logical", {"T", "", "F", "T", "F"}, {"", "F", "F", "T", "T"}},
        {"timestamp",
         "V,TimeStamp",
         {"2025-12-24 10:00:00", "2025-12-24 09:59:59.999", "2024-01-01 00:00:00"},
         {"2024-01-01 00:00:00", "2025-12-24 09:59:59.999", "2025-12-24 10:00:00"}},
    };
    // The counter gives each case its own table file name.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows;
        for (const auto &v : c.values)
            rows.push_back({v});
        Recnos recnos;
        DBEHANDLE t = MakeTable("order" + std::to_string(++n) + ".tbl", c.field, {{"V", "V"}},
                                {"V"}, rows, &recnos);
        // Each walked record number is mapped back to the value written for it. Equal values, such
        // as the repeated T, can therefore be compared only as values.
        std::map<uint32_t, std::string> valueOf;
        for (size_t i = 0; i < recnos.size(); ++i)
            valueOf[recnos[i]] = c.values[i];
        std::vector<std::string> walked;
        for (uint32_t r : Walk(IndexOf(t, "V"), t))
            walked.push_back(valueOf[r]);
        EXPECT_EQ(walked, c.expected);
        // Each table is closed before the next case builds its own.
        DbeCloseTable(t);
    }
}

// --- seeks ----------------------------------------------------------------

struct Segment {
    // Full pads the text with blanks to ARTN's ten characters. Prefix and TextForm set the text as
    // it is given. Image writes the int32 directly with DbeSetFieldRaw.
    enum How { Full, Prefix, Image, TextForm } how;
    const char *field;
    std::string text;
    // number is read only by Image segments.
    int32_t number = 0;
};

struct SeekCase {
    const char *name;
    const char *tag;
    // A case uses either the segments or stringKey: Run takes the string path whenever stringKey
    // is non-null.
    std::vector<Segment> segments; // a raw key built from these
    const char *stringKey;         // or a string key
    uint16_t seekType;
    uint16_t found;
    // The row is an index into recnos_ counted from 1, so a row of 3 means recnos_[2].
    int row; // 1-based row of the fixture where the seek stands, 0 for EOF
};

class Seek : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // When the base fixture has skipped the test, no table is built.
        if (IsSkipped()) return;
        table_ = MakeTable("seek.tbl", "ARTN,String,10;ID,Integer",
                           {{"ARTN", "ARTN"}, {"ID", "ID"}, {"ARTID", "ARTN;ID"}}, {"ARTN", "ID"},
                           {{"C3", "300"},
                            {"B2", "949"},
                            {"A1", "100"},
                            {"B20", "949"},
                            {"B2", "200"},
                            {"AB", "50"}},
                           &recnos_);
    }

    // Seeks as the case says; answers the found flag.
    uint16_t Run(const SeekCase &c) {
        DBEHANDLE ix = IndexOf(table_, c.tag);
        // found starts at 99, so a flag the seek never wrote matches neither 0 nor 1.
        uint16_t found = 99;
        if (c.stringKey) {
            // A string key is passed without padding, and its length comes from strlen.
            Ok(DbeSeek(ix, c.stringKey, static_cast<uint16_t>(std::strlen(c.stringKey)),
                       DBE_STRINGKEY, c.seekType, &found),
               "DbeSeek");
            return found;
        }
        // A raw key is built on the index handle: the segment fields are set, the raw key is built
        // from them and then sought as DBE_RAWKEY.
        Ok(DbeInitRawKey(ix), "DbeInitRawKey");
        for (const Segment &s : c.segments) {
            std::string value = s.text;
            switch (s.how) {
            case Segment::Full:
                // Padding to ten blanks makes the key a whole ARTN value, unlike a Prefix segment.
                value.resize(10, ' ');
                [[fallthrough]];
            case Segment::Prefix:
            case Segment::TextForm:
                Ok(DbeSetField(ix, s.field, value.data(), static_cast<uint32_t>(value.size())),
                   "DbeSetField on the index");
                break;
            case Segment::Image:
                Ok(DbeSetFieldRaw(ix, s.field, &s.number, sizeof s.number),
                   "DbeSetFieldRaw on the index");
                break;
            }
        }
        char key[64];
        // length goes in as the buffer's capacity, and the seek uses its value after the build as
        // the key's size.
        uint16_t length = sizeof key;
        Ok(DbeBuildRawKey(ix, key, &length), "DbeBuildRawKey");
        Ok(DbeSeek(ix, key, length, DBE_RAWKEY, c.seekType, &found), "DbeSeek");
        return found;
    }

    DBEHANDLE table_ = 0;
    Recnos recnos_;
};

// Index orders of the fixture:
//   ARTN:  A1(3) AB(6) B2(2) B2(5) B20(4) C3(1)
//   ID:    50(6) 100(3) 200(5) 300(1) 949(2) 949(4)
//   ARTID: A1/100(3) AB/50(6) B2/200(5) B2/949(2) B20/949(4) C3/300(1)
TEST_F(Seek, LandsWhereTheKeyBelongs) {
    using S = Segment;
    // Worked cases from the orders above: a soft seek for B3 lands on C3, which is row 1. A fully
    // padded A sorts before A1 (row 3). An ID of 250 lands on 300 (row 1). An ID of -1 lands on 50
    // (row 6). B2 alone on ARTID lands on B2/200 (row 5), the lower key. b2 misses, because String
    // compares case exactly.
    const uint16_t soft = DBE_SOFTSEEK, hard = DBE_HARDSEEK;
    // clang-format off
    const SeekCase cases[] = {
        {"full key, duplicates: lowest record number", "ARTN", {{S::Full, "ARTN", "B2"}}, nullptr, hard, 1, 2},
        {"full key soft", "ARTN", {{S::Full, "ARTN", "B2"}}, nullptr, soft, 1, 2},
        {"full key between: soft lands on next greater", "ARTN", {{S::Full, "ARTN", "B3"}}, nullptr, soft, 0, 1},
        {"full key miss: hard lands at EOF", "ARTN", {{S::Full, "ARTN", "B3"}}, nullptr, hard, 0, 0},
        {"full key shorter than a stored one", "ARTN", {{S::Full, "ARTN", "A"}}, nullptr, soft, 0, 3},
        {"full key past the last", "ARTN", {{S::Full, "ARTN", "Z"}}, nullptr, soft, 0, 0},
        {"full key other case", "ARTN", {{S::Full, "ARTN", "b2"}}, nullptr, hard, 0, 0},
        {"prefix", "ARTN", {{S::Prefix, "ARTN", "B"}}, nullptr, hard, 1, 2},
        {"prefix of two keys", "ARTN", {{S::Prefix, "ARTN", "B2"}}, nullptr, hard, 1, 2},
        {"prefix of one key", "ARTN", {{S::Prefix, "ARTN", "B20"}}, nullptr, hard, 1, 4},
        {"prefix miss hard", "ARTN", {{S::Prefix, "ARTN", "B3"}}, nullptr, hard, 0, 0},
        {"prefix miss soft", "ARTN", {{S::Prefix, "ARTN", "B3"}}, nullptr, soft, 0, 1},
        {"integer image, duplicates", "ID", {{S::Image, "ID", "", 949}}, nullptr, hard, 1, 2},
        {"integer image between", "ID", {{S::Image, "ID", "", 250}}, nullptr, soft, 0, 1},
        {"integer image below all", "ID", {{S::Image, "ID", "", -1}}, nullptr, soft, 0, 6},
        {"integer image above all", "ID", {{S::Image, "ID", "", 950}}, nullptr, soft, 0, 0},
        {"integer in text form", "ID", {{S::TextForm, "ID", "949"}}, nullptr, hard, 1, 2},
        {"two segments", "ARTID", {{S::Full, "ARTN", "B2"}, {S::Image, "ID", "", 949}}, nullptr, hard, 1, 2},
        {"two segments between", "ARTID", {{S::Full, "ARTN", "B2"}, {S::Image, "ID", "", 300}}, nullptr, soft, 0, 2},
        {"first segment only", "ARTID", {{S::Full, "ARTN", "B2"}}, nullptr, hard, 1, 5},
        {"prefix of the first segment", "ARTID", {{S::Prefix, "ARTN", "B"}}, nullptr, hard, 1, 5},
        {"string key on an integer tag", "ID", {}, "949", hard, 1, 2},
        {"string key on an integer tag between", "ID", {}, "250", soft, 0, 1},
        {"string key on an integer tag miss", "ID", {}, "251", hard, 0, 0},
        {"string key on a string tag", "ARTN", {}, "B2", hard, 1, 2},
        {"string key miss soft", "ARTN", {}, "B3", soft, 0, 1},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from elsewhere so that a seek that does not move shows.
        ASSERT_EQ(DbeGotoBottom(table_), DBE_SUCCESS);
        // Run both seeks and returns the found flag, so the position is checked separately below.
        EXPECT_EQ(Run(c), c.found);
        if (c.row == 0) {
            EXPECT_TRUE(AtEOF(table_));
        } else {
            EXPECT_FALSE(AtEOF(table_));
            EXPECT_EQ(RecNo(table_), recnos_[c.row - 1]);
        }
    }
}

TEST_F(Seek, WalkGoesOnInIndexOrderFromTheSoughtRecord) {
    DBEHANDLE ix = IndexOf(table_, "ARTN");
    uint16_t found = 0;
    ASSERT_EQ(DbeSeek(ix, "B2", 2, DBE_STRINGKEY, DBE_HARDSEEK, &found), DBE_SUCCESS);
    // B2 has records 2 and 5, and the seek stands on row 2, the lower record number.
    EXPECT_EQ(RecNo(table_), recnos_[1]);
    ASSERT_EQ(DbeSkip(ix, 1), DBE_SUCCESS);
    EXPECT_EQ(RecNo(table_), recnos_[4]);
    ASSERT_EQ(DbeSkip(ix, 1), DBE_SUCCESS);
    EXPECT_EQ(RecNo(table_), recnos_[3]);
    // From B20(4), three steps back pass B2(5) and B2(2) and reach AB(6).
    ASSERT_EQ(DbeSkip(ix, -3), DBE_SUCCESS);
    EXPECT_EQ(RecNo(table_), recnos_[5]);
}

// In descending order a prefix seek lands on the greatest key that starts
// with the prefix, letters above 'Z' and either case included.
TEST_F(Navigation, DescendingPrefixSeekLandsOnTheGreatestKeyWithThePrefix) {
    struct Case {
        const char *type, *prefix, *expected;
    };
    // "AB\xC4" is AB followed by an A umlaut in Windows-1252.
    int n = 0;
    for (const Case &c : {Case{"String", "AB", "AB\xC4"}, Case{"CIString", "ab", "AB\xC4"},
                          Case{"CIString", "AB\xE4", "AB\xC4"}, Case{"String", "AC", "AC"}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.prefix);
        // Each case builds its own table with a single descending tag over the same five keys.
        DBEHANDLE t = MakeTable("down" + std::to_string(++n) + ".tbl", std::string("KEY,") + c.type + ",6",
                                {{"DOWN", "KEY", DBE_INDEX_DESCENDING}}, {"KEY"},
                                {{"AA"}, {"AB\xC4"}, {"ABZ"}, {"AC"}, {"AB"}});
        uint16_t found = 0;
        // A soft seek with the prefix must land on the largest key that starts with it, not on the
        // first one in ascending order.
        ASSERT_EQ(DbeSeek(IndexOf(t, "DOWN"), c.prefix, static_cast<uint16_t>(std::strlen(c.prefix)),
                          DBE_STRINGKEY, DBE_SOFTSEEK, &found),
                  DBE_SUCCESS);
        EXPECT_EQ(Text(t, "KEY"), c.expected);
        DbeCloseTable(t);
    }
}

} // namespace
} // namespace dbetest
