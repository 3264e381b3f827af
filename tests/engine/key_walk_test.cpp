// A reader that asks for little beyond the key (DbeGetKeyRecord) meets the
// same records with the same values as one that reads every record whole,
// also around writes of other handles of this process.
#include "key_walk.h"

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

} // namespace
} // namespace dbetest
