// A reader that asks for little beyond the key (DbeGetKeyRecord) meets the
// same records with the same values as one that reads every record whole,
// also around writes of other handles of this process.
#include "key_walk.h"

#include <algorithm>
#include <cstring>

namespace dbetest {
namespace {

class KeyWalk : public EngineTest {
protected:
    DBEHANDLE MakeArticles(Recnos *recnos = nullptr) {
        return MakeTable("walk.tbl", kKeyWalkFields,
                         {{"KEY", "KEY"}, {"DOWN", "KEY", DBE_INDEX_DESCENDING}},
                         {"KEY", "TXT", "NUM", "MEMO"}, KeyWalkRows(kKeyWalkRows), recnos);
    }
};

TEST_F(KeyWalk, KeyReadersMeetTheRecordsAndValuesOfAWholeWalk) {
    DBEHANDLE whole = MakeArticles();
    DBEHANDLE keys = Open("walk.tbl");
    for (const char *tag : {"KEY", "DOWN"}) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(std::string(tag) + (forward ? " forward" : " backward"));
            const Transcript expected = WalkWhole(IndexOf(whole, tag), whole, forward);
            ASSERT_EQ(expected.size(), size_t(kKeyWalkRows));
            int partial = 0;
            const Transcript seen = WalkByKey(IndexOf(keys, tag), keys, forward, &partial);
            ExpectSameWalk(expected, seen);
            // Most of the walk came from the tag alone.
            EXPECT_GT(partial, kKeyWalkRows / 2);
        }
    }
}

TEST_F(KeyWalk, WritesOfOtherHandlesDuringTheWalkAreSeenAsByAWholeWalk) {
    Recnos r;
    DBEHANDLE writer = MakeArticles(&r);
    DBEHANDLE whole = Open("walk.tbl"), keys = Open("walk.tbl");
    DBEHANDLE wholeOrder = IndexOf(whole, "KEY"), keyOrder = IndexOf(keys, "KEY");
    // Both halfway, the key reader well into reading the tag alone.
    Transcript expected = WalkWhole(wholeOrder, whole, true, 600);
    int partial = 0;
    Transcript seen = WalkByKey(keyOrder, keys, true, &partial, 600);
    ASSERT_GT(partial, 300);
    // Ahead of both: a text changed, a key moved further on and one moved
    // back behind them, a record removed, one added.
    auto at = [&](size_t steps) {
        // The record `steps` further on in the key order, from the whole walk.
        Ok(DbeGotoRecord(writer, expected.back().recno), "DbeGotoRecord");
        DBEHANDLE order = IndexOf(writer, "KEY");
        Ok(DbeSkip(order, int32_t(steps)), "DbeSkip");
        return RecNo(writer);
    };
    const uint32_t changed = at(5), movedOn = at(40), movedBack = at(60), removed = at(20);
    SetText(writer, changed, "TXT", "geändert");
    SetText(writer, movedOn, "KEY", "ZZ-9999");
    SetText(writer, movedBack, "KEY", "A");
    Ok(DbeGotoRecord(writer, removed), "DbeGotoRecord");
    Ok(DbeDeleteRecord(writer), "DbeDeleteRecord");
    AppendRow(writer, {"KEY", "TXT"}, {"M-5000", "neu"});
    const Transcript restWhole = WalkWhole(wholeOrder, whole, true, -1, false);
    const Transcript restKeys = WalkByKey(keyOrder, keys, true, nullptr, -1, false, 1);
    ExpectSameWalk(restWhole, restKeys);
    bool sawChange = false, sawRemoved = false, sawMovedOn = false;
    for (const WalkRow &row : restKeys) {
        sawChange |= row.recno == changed && row.image.find("geändert") != std::string::npos;
        sawRemoved |= row.recno == removed;
        sawMovedOn |= row.recno == movedOn;
    }
    EXPECT_TRUE(sawChange);
    EXPECT_FALSE(sawRemoved);
    EXPECT_TRUE(sawMovedOn);
}

// The check looks at the record before a match and goes on: the step back
// and forth gives the neighbours with their values, whole or by key.
TEST_F(KeyWalk, StepsBackAndForthInTheMiddleOfAKeyWalk) {
    DBEHANDLE whole = MakeArticles();
    DBEHANDLE keys = Open("walk.tbl");
    const Transcript expected = WalkWhole(IndexOf(whole, "KEY"), whole, true);
    DBEHANDLE order = IndexOf(keys, "KEY");
    Ok(DbeGotoTop(order), "DbeGotoTop");
    for (size_t i = 1; i < expected.size(); ++i) {
        Ok(DbeSkip(order, 1), "DbeSkip");
        ASSERT_EQ(RecNo(keys), expected[i].recno) << i;
        EXPECT_EQ(KeyImage(order, keys), expected[i].key) << i;
        if (i % 97 != 0) continue;
        EXPECT_EQ(WholeImage(keys), expected[i].image) << i;
        Ok(DbeSkip(order, -1), "DbeSkip");
        ASSERT_EQ(RecNo(keys), expected[i - 1].recno) << i;
        EXPECT_EQ(KeyImage(order, keys), expected[i - 1].key) << i;
        EXPECT_EQ(WholeImage(keys), expected[i - 1].image) << i;
        Ok(DbeSkip(order, 1), "DbeSkip");
        ASSERT_EQ(RecNo(keys), expected[i].recno) << i;
        EXPECT_EQ(WholeImage(keys), expected[i].image) << i;
    }
    Ok(DbeSkip(order, 1), "DbeSkip");
    EXPECT_TRUE(AtEOF(order));
}

TEST_F(KeyWalk, FieldsBeyondTheKeyAreReadWholeByEveryCall) {
    DBEHANDLE whole = MakeArticles();
    DBEHANDLE keys = Open("walk.tbl");
    const Transcript expected = WalkWhole(IndexOf(whole, "KEY"), whole, true);
    DBEHANDLE order = IndexOf(keys, "KEY");
    int partial = 0;
    WalkByKey(order, keys, true, &partial, 500);
    ASSERT_GT(partial, 200);
    // Each call on a record met by key alone answers as on a whole record.
    for (size_t i = 500; i < 520; ++i) {
        Ok(DbeSkip(order, 1), "DbeSkip");
        uint16_t complete = 1;
        EXPECT_EQ(KeyImage(order, keys, &complete), expected[i].key) << i;
        ASSERT_EQ(complete, 0) << i;
        DBEHANDLE reference = whole;
        Ok(DbeGotoRecord(reference, expected[i].recno), "DbeGotoRecord");
        switch (i % 4) {
        case 0:
            EXPECT_EQ(Text(keys, "TXT"), Text(reference, "TXT")) << i;
            break;
        case 1: {
            uint16_t a = 9, b = 9;
            Ok(DbeIsEmpty(keys, "MEMO", &a), "DbeIsEmpty");
            Ok(DbeIsEmpty(reference, "MEMO", &b), "DbeIsEmpty");
            EXPECT_EQ(a, b) << i;
            EXPECT_EQ(Text(keys, "MEMO"), Text(reference, "MEMO")) << i;
            break;
        }
        case 2: {
            uint32_t a = 0, b = 1;
            Ok(DbeGetRecordCRC(keys, &a, 0), "DbeGetRecordCRC");
            Ok(DbeGetRecordCRC(reference, &b, 0), "DbeGetRecordCRC");
            EXPECT_EQ(a, b) << i;
            break;
        }
        default: {
            uint16_t match = 0;
            Ok(DbeEvalLogicalExpr(order, ("(NUM=" + Text(reference, "NUM") + ")").c_str(), &match),
               "DbeEvalLogicalExpr");
            EXPECT_EQ(match, 1) << i;
        }
        }
        EXPECT_EQ(WholeImage(keys), expected[i].image) << i;
    }
}

// A record read whole brings its neighbours along where that saves a round
// trip; a neighbour changed or removed by another handle meanwhile is read
// as it is then, on both sides of the walk.
TEST_F(KeyWalk, NeighboursOfARecordReadWholeAreReadAsTheyAreThen) {
    DBEHANDLE writer = MakeArticles();
    DBEHANDLE keys = Open("walk.tbl");
    DBEHANDLE order = IndexOf(keys, "KEY");
    const Transcript expected = WalkWhole(IndexOf(writer, "KEY"), writer, true);
    int partial = 0;
    WalkByKey(order, keys, true, &partial, 700);
    ASSERT_GT(partial, 300);
    for (size_t i = 700; i < 760; i += 6) {
        SCOPED_TRACE(i);
        Ok(DbeSkip(order, 1), "DbeSkip");
        ASSERT_EQ(RecNo(keys), expected[i].recno);
        EXPECT_EQ(WholeImage(keys), expected[i].image);
        SetText(writer, expected[i - 1].recno, "TXT", "vorher " + std::to_string(i));
        SetText(writer, expected[i + 1].recno, "TXT", "nachher " + std::to_string(i));
        Ok(DbeSkip(order, -1), "DbeSkip");
        EXPECT_EQ(Text(keys, "TXT"), "vorher " + std::to_string(i));
        Ok(DbeSkip(order, 2), "DbeSkip");
        ASSERT_EQ(RecNo(keys), expected[i + 1].recno);
        EXPECT_EQ(Text(keys, "TXT"), "nachher " + std::to_string(i));
        Ok(DbeSkip(order, 4), "DbeSkip");
    }
}

// The check reads the records of each run of equal keys whole, the one
// before too, and walks on. Where that saves round trips the runs of a
// refill are read with it; a record of a run changed by another handle
// before the reader comes to it is read as it is then.
TEST_F(KeyWalk, RunsOfEqualKeysReadWholeAreReadAsTheyAreThen) {
    DBEHANDLE writer = MakeArticles();
    DBEHANDLE keys = Open("walk.tbl");
    DBEHANDLE order = IndexOf(keys, "KEY");
    Transcript expected = WalkWhole(IndexOf(writer, "KEY"), writer, true);
    std::vector<size_t> runEnds; // a record whose key is that of the one before
    for (size_t i = 1; i < expected.size(); ++i)
        if (expected[i].key == expected[i - 1].key) runEnds.push_back(i);
    ASSERT_GT(runEnds.size(), size_t(100));
    auto change = [&](size_t i, const std::string &text) {
        SetText(writer, expected[i].recno, "TXT", text);
        expected[i].image = WholeImage(writer);
    };
    int partial = 0, changed = 0;
    size_t run = 0;
    Ok(DbeGotoTop(order), "DbeGotoTop");
    for (size_t i = 0; !AtEOF(order); ++i) {
        uint16_t complete = 1;
        ASSERT_EQ(KeyImage(order, keys, &complete), expected[i].key) << i;
        partial += !complete;
        if (run < runEnds.size() && runEnds[run] == i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(WholeImage(keys), expected[i].image);
            Ok(DbeSkip(order, -1), "DbeSkip");
            EXPECT_EQ(WholeImage(keys), expected[i - 1].image);
            Ok(DbeSkip(order, 1), "DbeSkip");
            ASSERT_EQ(RecNo(keys), expected[i].recno);
            // Every seventh run, one of a run further on changes.
            if (++run % 7 == 0 && run + 3 < runEnds.size()) {
                change(runEnds[run + 3] - (run % 2), "anders " + std::to_string(i));
                ++changed;
            }
        }
        Ok(DbeSkip(order, 1), "DbeSkip");
    }
    EXPECT_EQ(run, runEnds.size());
    EXPECT_GT(changed, 10);
    // Most of the walk came from the tag alone.
    EXPECT_GT(partial, kKeyWalkRows / 2);
}

// The way back after a search that found nothing: the record left is
// current again, as it is then.
TEST_F(KeyWalk, TheWayBackAfterAFailedSearchMeetsTheRecordAsItIsThen) {
    Recnos r;
    DBEHANDLE writer = MakeTable("back.tbl", "KEY,String,10;TXT,String,20", {{"KEY", "KEY"}},
                                 {"KEY", "TXT"}, {{"A", "eins"}, {"B", "zwei"}, {"C", "drei"}}, &r);
    DBEHANDLE reader = Open("back.tbl");
    DBEHANDLE order = IndexOf(reader, "KEY");
    auto seekMissing = [&](uint32_t recno) {
        Ok(DbeGotoRecord(reader, recno), "DbeGotoRecord");
        ASSERT_EQ(Text(reader, "TXT").empty(), false);
        Ok(DbeInitRawKey(order), "DbeInitRawKey");
        Ok(DbeSetField(order, "KEY", "X", 1), "DbeSetField");
        char key[64];
        uint16_t length = sizeof key;
        Ok(DbeBuildRawKey(order, key, &length), "DbeBuildRawKey");
        uint16_t found = 1;
        Ok(DbeSeek(order, key, length, DBE_RAWKEY, DBE_SOFTSEEK, &found), "DbeSeek");
        ASSERT_EQ(found, 0);
    };
    seekMissing(r[1]);
    Ok(DbeGotoBookmark(reader, r[1]), "DbeGotoBookmark");
    EXPECT_EQ(Text(reader, "TXT"), "zwei");
    seekMissing(r[1]);
    SetText(writer, r[1], "TXT", "geändert");
    Ok(DbeGotoBookmark(reader, r[1]), "DbeGotoBookmark");
    EXPECT_EQ(Text(reader, "TXT"), "geändert");
    seekMissing(r[2]);
    Ok(DbeGotoRecord(writer, r[2]), "DbeGotoRecord");
    Ok(DbeDeleteRecord(writer), "DbeDeleteRecord");
    EXPECT_EQ(DbeGotoBookmark(reader, r[2]), DBE_E_RECORD_NOT_FOUND);
}

// Seeks announced ahead (DbeSeekAhead) stand where seeks without the
// announcement stand: in any order, twice, for keys not there and keys not
// announced, with walks between them, and after writes of this process.
class SeekAhead : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        Rows rows;
        for (int i = 0; i < 400; ++i)
            rows.push_back({std::to_string((i * 37) % 300), "Zeile " + std::to_string(i)});
        writer_ = MakeTable("ahead.tbl", "KEY,Integer;TXT,String,20", {{"KEY", "KEY"}},
                            {"KEY", "TXT"}, rows);
        reader_ = Open("ahead.tbl");
        order_ = IndexOf(reader_, "KEY");
        reference_ = Open("ahead.tbl");
    }

    std::string RawKey(DBEHANDLE order, int key) {
        Ok(DbeInitRawKey(order), "DbeInitRawKey");
        const std::string text = std::to_string(key);
        Ok(DbeSetField(order, "KEY", text.c_str(), uint32_t(text.size())), "DbeSetField");
        char raw[64];
        uint16_t length = sizeof raw;
        Ok(DbeBuildRawKey(order, raw, &length), "DbeBuildRawKey");
        return std::string(raw, length);
    }

    void Announce(const std::vector<int> &keys) {
        std::string all;
        for (int k : keys)
            all += RawKey(order_, k);
        const uint16_t length = uint16_t(RawKey(order_, 0).size());
        Ok(DbeSeekAhead(order_, all.data(), length, uint32_t(keys.size())), "DbeSeekAhead");
    }

    // Where a seek stands: found, the record and its image, or EOF.
    std::string SeekFrom(DBEHANDLE table, DBEHANDLE order, int key) {
        const std::string raw = RawKey(order, key);
        uint16_t found = 9;
        Ok(DbeSeek(order, raw.data(), uint16_t(raw.size()), DBE_RAWKEY, DBE_SOFTSEEK, &found),
           "DbeSeek");
        if (AtEOF(order)) return std::to_string(found) + " EOF";
        return std::to_string(found) + " " + std::to_string(RecNo(table)) + " " +
               Hex(WholeImage(table));
    }
    void ExpectSameSeek(int key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(SeekFrom(reader_, order_, key),
                  SeekFrom(reference_, IndexOf(reference_, "KEY"), key));
    }

    DBEHANDLE writer_ = 0, reader_ = 0, order_ = 0, reference_ = 0;
};

TEST_F(SeekAhead, SeeksStandWhereSeeksWithoutTheAnnouncementStand) {
    std::vector<int> keys;
    for (int k = 0; k < 700; k += 2)
        keys.push_back(k); // 300 and above are not there
    keys.push_back(4);     // twice
    Announce(keys);
    for (int k : {8, 4, 4, 301, 5, 650, 0, 298})
        ExpectSameSeek(k); // 5 is not announced
    // A walk from a sought record and seeks after it.
    ExpectSameSeek(100);
    Ok(DbeSkip(order_, 3), "DbeSkip");
    DBEHANDLE referenceOrder = IndexOf(reference_, "KEY");
    Ok(DbeSkip(referenceOrder, 3), "DbeSkip");
    EXPECT_EQ(RecNo(reader_), RecNo(reference_));
    for (int k = 0; k < 700; k += 14)
        ExpectSameSeek(k);
    // Forgetting them changes nothing either.
    Ok(DbeSeekAhead(order_, nullptr, 0, 0), "DbeSeekAhead");
    ExpectSameSeek(26);
}

TEST_F(SeekAhead, AWriteOfThisProcessSinceTheAnnouncementIsSeen) {
    Announce({10, 20, 30, 40});
    ExpectSameSeek(10);
    // Another handle of this process moves key 20 away and adds a key 30.
    DBEHANDLE writerOrder = IndexOf(writer_, "KEY");
    std::string raw = RawKey(writerOrder, 20);
    uint16_t found = 0;
    Ok(DbeSeek(writerOrder, raw.data(), uint16_t(raw.size()), DBE_RAWKEY, DBE_HARDSEEK, &found),
       "DbeSeek");
    ASSERT_EQ(found, 1);
    uint32_t moved = RecNo(writer_);
    while (!AtEOF(writerOrder) && Text(writer_, "KEY") == "20") {
        Ok(DbeSetField(writer_, "KEY", "1000", 4), "DbeSetField");
        Ok(DbeWriteRecord(writer_), "DbeWriteRecord");
        Ok(DbeSeek(writerOrder, raw.data(), uint16_t(raw.size()), DBE_RAWKEY, DBE_HARDSEEK, &found),
           "DbeSeek");
    }
    ASSERT_NE(moved, 0u);
    const uint32_t added = AppendRow(writer_, {"KEY", "TXT"}, {"30", "neu"});
    EXPECT_EQ(SeekFrom(reader_, order_, 20).substr(0, 2), "0 ");
    ExpectSameSeek(20);
    ExpectSameSeek(30);
    ExpectSameSeek(40);
    // The new record is the last of key 30.
    SeekFrom(reader_, order_, 30);
    std::string last;
    for (DBEHANDLE order = order_; !AtEOF(order) && Text(reader_, "KEY") == "30";
         Ok(DbeSkip(order, 1), "DbeSkip"))
        last = std::to_string(RecNo(reader_));
    EXPECT_EQ(last, std::to_string(added));
}

TEST_F(SeekAhead, TakesWholeKeysOnly) {
    EXPECT_EQ(DbeSeekAhead(order_, "\x01", 1, 1), DBE_E_INVALID_ARGUMENT);
    EXPECT_EQ(DbeSeekAhead(order_, nullptr, 4, 2), DBE_E_INVALID_ARGUMENT);
    ExpectSameSeek(12);
}

// What `count` rounds of a reader's DbeSkip(+1), DbeIsRecordVisible and
// DbeGetKeyRecord hand over, and the same from one DbeSkipKeyRecords.
Transcript StepByStep(DBEHANDLE order, DBEHANDLE table, uint32_t count) {
    Transcript out;
    while (out.size() < count) {
        Ok(DbeSkip(order, 1), "DbeSkip");
        if (AtEOF(order)) break;
        uint16_t visible = 0;
        Ok(DbeIsRecordVisible(order, &visible), "DbeIsRecordVisible");
        if (visible) out.push_back({RecNo(table), KeyImage(order, table), {}});
    }
    return out;
}

Transcript InOneCall(DBEHANDLE order, DBEHANDLE table, uint32_t count) {
    uint32_t length = 0;
    Ok(DbeGetRecordLength(table, &length), "DbeGetRecordLength");
    const size_t room = std::max<size_t>(count, 1);
    std::string images(room * length, '\0');
    std::vector<uint32_t> recnos(room);
    std::vector<uint16_t> complete(room);
    uint32_t delivered = 12345;
    Ok(DbeSkipKeyRecords(order, count, images.data(), length, recnos.data(), complete.data(),
                         &delivered),
       "DbeSkipKeyRecords");
    EXPECT_LE(delivered, count);
    Transcript out;
    for (uint32_t i = 0; i < delivered && i < count; ++i)
        out.push_back({recnos[i], FieldBytes(table, images.substr(i * length, length), "KEY"), {}});
    return out;
}

// A script of steps run on two handles of one table: the one hands over
// records by DbeSkipKeyRecords, the other by the per-record calls; after
// every step both have handed over the same records and stand on the same
// record (or at EOF).
struct BatchStep {
    char op; // 'B' batch/records, 'S' skip, 'K' soft seek, 'F' filter, 'X' delete ahead
    int n = 0;
    const char *text = "";
};

TEST_F(KeyWalk, RecordsHandedOverInOneCallAreThoseOfTheStepsOneByOne) {
    Recnos r;
    MakeArticles(&r);
    MakeTable("empty.tbl", kKeyWalkFields, {{"KEY", "KEY"}});
    const uint32_t all = kKeyWalkRows;
    const struct Case {
        const char *name;
        const char *table;
        std::vector<BatchStep> steps;
    } cases[] = {
        {"one at a time from BOF", "walk.tbl", {{'B', 1}, {'B', 1}, {'B', 1}}},
        {"exactly to the last", "walk.tbl", {{'B', int(all)}, {'B', 1}}},
        {"past the end, then from EOF", "walk.tbl", {{'B', 100}, {'B', int(all)}, {'B', 5}}},
        {"none asked", "walk.tbl", {{'B', 10}, {'B', 0}, {'B', 3}}},
        {"empty table", "empty.tbl", {{'B', 1}, {'B', 64}}},
        {"with a filter", "walk.tbl", {{'F', 0, "(NUM=7)"}, {'B', 5}, {'B', 1000}, {'B', 1}}},
        {"filter rejecting all", "walk.tbl", {{'F', 0, "(NUM=999)"}, {'B', 8}}},
        {"between skips and seeks",
         "walk.tbl",
         {{'B', 7},
          {'S', -3},
          {'B', 5},
          {'K', 0, "K-1000"},
          {'B', 300},
          {'S', 2},
          {'B', 1},
          {'S', -1000},
          {'B', 2}}},
        // Last: it changes the table.
        {"records removed ahead", "walk.tbl", {{'B', 50}, {'X', 1}, {'X', 3}, {'B', 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DBEHANDLE batch = Open(c.table), single = Open(c.table), writer = Open(c.table);
        DBEHANDLE batchOrder = IndexOf(batch, "KEY"), singleOrder = IndexOf(single, "KEY");
        Ok(DbeGotoBOF(batchOrder), "DbeGotoBOF");
        Ok(DbeGotoBOF(singleOrder), "DbeGotoBOF");
        size_t handedOver = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const BatchStep &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.op) {
            case 'B': {
                const Transcript expected = StepByStep(singleOrder, single, uint32_t(s.n));
                const Transcript seen = InOneCall(batchOrder, batch, uint32_t(s.n));
                ExpectSameWalk(expected, seen);
                handedOver += seen.size();
                break;
            }
            case 'S':
                Ok(DbeSkip(batchOrder, s.n), "DbeSkip");
                Ok(DbeSkip(singleOrder, s.n), "DbeSkip");
                break;
            case 'K': {
                uint16_t found = 0;
                for (DBEHANDLE order : {batchOrder, singleOrder})
                    Ok(DbeSeek(order, s.text, uint16_t(std::strlen(s.text)), DBE_STRINGKEY,
                               DBE_SOFTSEEK, &found),
                       "DbeSeek");
                break;
            }
            case 'F':
                Ok(DbeSetFilter(batch, s.text), "DbeSetFilter");
                Ok(DbeSetFilter(single, s.text), "DbeSetFilter");
                break;
            case 'X': {
                // The record n steps on from where both stand, deleted by a
                // third handle.
                Ok(DbeGotoRecord(writer, RecNo(single)), "DbeGotoRecord");
                Ok(DbeSkip(IndexOf(writer, "KEY"), s.n), "DbeSkip");
                Ok(DbeDeleteRecord(writer), "DbeDeleteRecord");
                break;
            }
            }
            ASSERT_EQ(RecNo(batch), RecNo(single));
            ASSERT_EQ(AtEOF(batchOrder), AtEOF(singleOrder));
        }
        const std::string name = c.name;
        if (name != "empty table" && name != "filter rejecting all") {
            EXPECT_GT(handedOver, 0u);
        }
        for (DBEHANDLE h : {batch, single, writer})
            Ok(DbeCloseTable(h), "DbeCloseTable");
    }
}

TEST_F(KeyWalk, RecordsInOneCallRefuseTooSmallARoomAndStay) {
    DBEHANDLE table = MakeArticles();
    DBEHANDLE order = IndexOf(table, "KEY");
    Ok(DbeGotoTop(order), "DbeGotoTop");
    const uint32_t here = RecNo(table);
    uint32_t length = 0;
    Ok(DbeGetRecordLength(table, &length), "DbeGetRecordLength");
    std::string images(4 * length, '\0');
    uint32_t recnos[4] = {};
    uint16_t complete[4] = {};
    uint32_t delivered = 9;
    EXPECT_EQ(DbeSkipKeyRecords(order, 4, images.data(), length - 1, recnos, complete, &delivered),
              DBE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(DbeSkipKeyRecords(order, 4, images.data(), length, recnos, complete, nullptr),
              DBE_E_INVALID_ARGUMENT);
    EXPECT_EQ(RecNo(table), here);
}

} // namespace
} // namespace dbetest
