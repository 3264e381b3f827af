// The cursors against the real engine, on the host's three tables.
#include "child_process.h"
#include "db_errors.h"
#include "db_fixture.h"
#include "dbe_codes.h"
#include "dbe_recorder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

using Walked = std::vector<std::pair<QString, int>>;

// Every test starts from the rows FillHost writes, opened through a HostForm whose articles,
// bookings and settings cursors the tests use. The expectations below take the ARTN order of those
// rows to be IDs 2, 5, 1, 3, 6, 4.
class HostTables : public ::testing::Test {
protected:
    void SetUp() override {
        FillHost(folder);
        form = std::make_unique<HostForm>(folder.Path());
    }

    TDbTable &Articles() { return *form->articles; }
    QString Text(TDbTable &t, const char *field) {
        return t.FieldByName(QString::fromLatin1(field))->AsString();
    }
    int Id() { return Articles().FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // The ARTN of an article as a fresh cursor reads it.
    QString StoredArtn(int id) {
        // A second form on the same folder reads only what reached the table, not what this cursor
        // holds in its buffer. It is closed when the function returns.
        HostForm fresh(folder.Path());
        EXPECT_TRUE(fresh.articles->Locate(QStringLiteral("ID"), id, 0));
        return fresh.articles->FieldByName(QStringLiteral("ARTN"))->AsString();
    }

    HostFolder folder;
    std::unique_ptr<HostForm> form;
};

// Equal ARTN values follow ID order: A-100 comes as IDs 2 then 5, and B-200 as 1, 3, 6.
TEST_F(HostTables, TheArtnOrderKeepsEqualNumbersInRecordOrder) {
    Articles().SetIndexName(QStringLiteral("ARTN"));
    const Walked expected = {{"A-100", 2}, {"A-100", 5}, {"B-200", 1},
                             {"B-200", 3}, {"B-200", 6}, {"C-300", 4}};
    EXPECT_EQ(Walk(Articles()), expected);
    EXPECT_TRUE(Articles().Eof());
    EXPECT_EQ(Articles().RecordCount(), 6);
    // And back again from the end.
    Walked backwards;
    // Walking from Last with Prior until Bof must visit the same records, so the reversed list
    // equals the forward one.
    Articles().Last();
    while (!Articles().Bof()) {
        backwards.emplace_back(Text(Articles(), "ARTN"), Id());
        Articles().Prior();
    }
    EXPECT_EQ(Walked(backwards.rbegin(), backwards.rend()), expected);
}

// A walk in number order that reads little beyond the number fetches the
// articles by their number alone; any other field, memos included, reads as
// a walk of whole records reads it, also on the record before (Prior) and
// after a step back.
TEST(LongWalks, ReadingByNumberAloneGivesEveryFieldAsAWholeWalk) {
    // A folder without FillHost, so the IDs and the reference cover exactly these 700 rows.
    HostFolder folder;
    std::vector<Row> rows;
    // (i*37)%650 repeats after 650 rows, so rows 650 to 699 reuse the numbers of rows 0 to 49. For
    // example, i=1 and i=651 both give N-37, so the ARTN order holds fifty pairs of equal numbers.
    // The numbers sort as text, so N-100 comes before N-37. Every fifth row has a memo, and LAART
    // alternates.
    for (int i = 0; i < 700; ++i)
        rows.push_back({{"ARTN", "N-" + std::to_string((i * 37) % 650)},
                        {"BZK", Ansi(QStringLiteral("Dübel %1").arg(i))},
                        {"BST", std::to_string(i) + ".5"},
                        {"LAART", i % 2 ? "T" : "F"},
                        {"MEM", i % 5 ? std::string() : "Notiz " + std::to_string(i)}});
    folder.Append("ArtikelMain.TBL", rows);
    HostForm form(folder.Path());
    TDbTable &t = *form.articles;
    // The seven fields are joined with '|', ID first, so section 1 is ARTN.
    auto all = [&] {
        QStringList values;
        for (const char *f : {"ID", "ARTN", "BZK", "BST", "LAART", "MEM", "EINH"})
            values << t.FieldByName(QString::fromLatin1(f))->AsString();
        return values.join(u'|');
    };
    // The whole records, in number order, read from a walk in ID order.
    std::map<int, QString> whole;
    // The reference is read in ID order and keyed by ID, before the recorder starts.
    t.SetIndexName(QStringLiteral("ID"));
    for (t.First(); !t.Eof(); t.Next())
        whole[t.FieldByName(QStringLiteral("ID"))->AsInteger()] = all();
    ASSERT_EQ(whole.size(), rows.size());

    DbeRecorder recorder;
    recorder.Start();
    t.SetIndexName(QStringLiteral("ARTN"));
    TField *artn = t.FieldByName(QStringLiteral("ARTN"));
    QString previous;
    int seen = 0;
    // Every record is checked against the reference's ARTN and, for order, against the previous
    // number. Records 39, 79, 119 and so on (seen % 40 == 39) also have every field read. The
    // record before is then checked, and after stepping forward again the same ID and fields must
    // return.
    for (t.First(); !t.Eof(); t.Next(), ++seen) {
        const int id = t.FieldByName(QStringLiteral("ID"))->AsInteger();
        EXPECT_EQ(artn->AsString(), whole[id].section(u'|', 1, 1)) << id;
        EXPECT_LE(previous, artn->AsString());
        previous = artn->AsString();
        if (seen % 40 != 39) continue;
        EXPECT_EQ(all(), whole[id]) << id;
        t.Prior();
        EXPECT_EQ(all(), whole[t.FieldByName(QStringLiteral("ID"))->AsInteger()]);
        t.Next();
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID"))->AsInteger(), id);
        EXPECT_EQ(all(), whole[id]);
    }
    // Each row is visited exactly once.
    EXPECT_EQ(seen, int(rows.size()));
    recorder.Stop();
    // The walk must have read records through DbeGetKeyRecord.
    EXPECT_FALSE(recorder.CallsOf("DbeGetKeyRecord").empty());
    // Forward by the number alone, the step, the question whether the record
    // is visible and the read of its key are one engine call.
    EXPECT_FALSE(recorder.CallsOf("DbeSkipKeyRecords").empty());
}

// A walk may compare the texts of a string field as the table keeps them:
// two records' stored texts are equal exactly when their texts are, on
// records read whole and on records read by their number alone, through a
// step back, for texts that differ only in case, in a trailing blank, in a
// byte Windows-1252 leaves unassigned, or are empty.
TEST(StoredTexts, AreEqualExactlyWhenTheTextsAre) {
    // Ten texts are repeated over 120 rows, so each is stored twelve times.
    const std::vector<std::string> numbers = {"a-1",   "A-1", "a-1 ",   "",       "x\x81",
                                              "x\x8D", "x",   "\xE4-1", "\xC4-1", "a-10"};
    HostFolder folder;
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i)
        rows.push_back({{"ARTN", numbers[size_t(i) % numbers.size()]}, {"BZK", "T"}});
    folder.Append("ArtikelMain.TBL", rows);
    HostForm form(folder.Path());
    TDbTable &t = *form.articles;
    t.SetIndexName(QStringLiteral("ARTN"));
    TField *artn = t.FieldByName(QStringLiteral("ARTN"));
    // For each record this holds what AsString gives and the bytes StoredText returns.
    std::vector<std::pair<QString, std::string>> seen; // AsString, StoredText
    for (t.First(); !t.Eof(); t.Next()) {
        seen.emplace_back(artn->AsString(), std::string(t.StoredText(artn)));
        // The stored bytes are the field's text in Ansi's encoding.
        EXPECT_EQ(seen.back().second, Ansi(seen.back().first));
        // At every 25th record, a step back and forward again must give the same stored bytes.
        if (seen.size() % 25 == 0) {
            t.Prior();
            t.Next();
            EXPECT_EQ(std::string(t.StoredText(artn)), seen.back().second);
        }
    }
    ASSERT_EQ(seen.size(), rows.size());
    // Across all 120 by 120 pairs, texts are equal exactly when their stored bytes are. So repeats
    // of one text match, while a-1 and A-1 do not.
    for (const auto &a : seen)
        for (const auto &b : seen)
            EXPECT_EQ(a.first == b.first, a.second == b.second) << a.second << " / " << b.second;
    // StoredText refuses a field read as an integer (ID) and a field of another cursor (the
    // settings table's stringItem).
    EXPECT_THROW(t.StoredText(t.FieldByName(QStringLiteral("ID"))), EDatabaseError);
    EXPECT_THROW(t.StoredText(form.settings->FieldByName(QStringLiteral("stringItem"))),
                 EDatabaseError);
}

TEST_F(HostTables, TextsWithUmlautsAreReadAsTheyWereStored) {
    // Locate moves to ID 3 and reports whether it found it.
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 3, 0));
    EXPECT_EQ(Text(Articles(), "BZK"), QStringLiteral("Dübel"));
    // A string field holding nothing reads as empty text.
    EXPECT_TRUE(Articles().FieldByName(QStringLiteral("EINH"))->IsNull());
}

// After First and Next the cursor is on ID 5. A tag the table lacks throws EDbEngineError,
// prefixed with the table's name and carrying the engine's code. Neither the index nor the current
// record changes.
TEST_F(HostTables, AnUnknownTagRaisesAndKeepsTheOrder) {
    Articles().SetIndexName(QStringLiteral("ARTN"));
    Articles().First();
    Articles().Next();  // A-100, ID 5
    try {
        Articles().SetIndexName(QStringLiteral("NOSUCHTAG"));
        ADD_FAILURE() << "no error";
    } catch (const EDbEngineError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table_ARTMAIN: "))) << e.what();
        EXPECT_EQ(e.ErrorCode(), DBE_E_INDEX_NOT_FOUND);
    }
    EXPECT_EQ(Articles().IndexName(), QStringLiteral("ARTN"));
    EXPECT_EQ(Id(), 5);
    Articles().Next();
    EXPECT_EQ(Id(), 1);  // the first B-200 follows in ARTN order
}

// In ARTN order the last record is ID 4 (C-300). With an empty name the cursor keeps ID 4 and
// walks in record order, 1 to 6.
TEST_F(HostTables, AnEmptyIndexNameReturnsToNaturalOrder) {
    Articles().SetIndexName(QStringLiteral("ARTN"));
    Articles().Last();
    EXPECT_EQ(Id(), 4);
    Articles().SetIndexName(QString());
    EXPECT_EQ(Id(), 4);  // the current record stays current
    const Walked expected = {{"B-200", 1}, {"A-100", 2}, {"B-200", 3},
                             {"C-300", 4}, {"A-100", 5}, {"B-200", 6}};
    EXPECT_EQ(Walk(Articles()), expected);
}

TEST_F(HostTables, ATagIsFoundWithoutRegardToCase) {
    // The window's design value is IDENT; the settings loader asks for Ident.
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    std::vector<int> idents;
    s.First();
    while (!s.Eof()) {
        idents.push_back(s.FieldByName(QStringLiteral("Ident"))->AsInteger());
        s.Next();
    }
    // Walked in Ident order, the idents come out ascending.
    EXPECT_EQ(idents, (std::vector<int>{1, 100, 949}));
}

// Locate searches by ID although the order is ARTN, and the order stays ARTN afterwards. A failed
// Locate leaves the cursor where it was, so Next from ID 1 reaches 3.
TEST_F(HostTables, LocateFindsArticlesByIdAndBookingsByArticle) {
    Articles().SetIndexName(QStringLiteral("ARTN"));
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 5, 0));
    EXPECT_EQ(Id(), 5);
    EXPECT_EQ(Text(Articles(), "BZK"), QStringLiteral("Scheibe"));
    // The order stays ARTN: after the second A-100 comes the first B-200.
    Articles().Next();
    EXPECT_EQ(Id(), 1);
    // Nothing found: the current record stays.
    EXPECT_FALSE(Articles().Locate(QStringLiteral("ID"), 42, 0));
    EXPECT_EQ(Id(), 1);
    Articles().Next();
    EXPECT_EQ(Id(), 3);

    TDbTable &b = *form->bookings;
    b.SetIndexName(QStringLiteral("ID_ART"));
    // Article 2 has a booking with STK 7; article 4 has none.
    ASSERT_TRUE(b.Locate(QStringLiteral("ID_ART"), 2, 0));
    EXPECT_EQ(b.FieldByName(QStringLiteral("STK"))->AsInteger(), 7);
    EXPECT_FALSE(b.Locate(QStringLiteral("ID_ART"), 4, 0));
}

TEST_F(HostTables, AnEditedNumberWithUmlautsIsStored) {
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 2, 0));
    Articles().Edit();
    Articles().FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("Größe-Ä1"));
    Articles().Post();
    // After Post the cursor is back in browse, and both this cursor and a fresh one read the new
    // number.
    EXPECT_EQ(Articles().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Text(Articles(), "ARTN"), QStringLiteral("Größe-Ä1"));
    EXPECT_EQ(StoredArtn(2), QStringLiteral("Größe-Ä1"));
    // The index follows the new number.
    Articles().SetIndexName(QStringLiteral("ARTN"));
    // Größe-Ä1 sorts after C-300, so ID 2 is now last in ARTN order.
    Articles().Last();
    EXPECT_EQ(Id(), 2);
}

TEST_F(HostTables, ANumberOfExactlyTheFieldsLengthIsStored) {
    // 50 characters, one fewer than the text RefusedNumbers refuses.
    const QString full(50, u'Z');
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 2, 0));
    Articles().Edit();
    Articles().FieldByName(QStringLiteral("ARTN"))->SetAsString(full);
    Articles().Post();
    EXPECT_EQ(StoredArtn(2), full);
}

// Lookup finds ID 4's BZK and answers an invalid QVariant for a missing ID. In both cases the
// cursor keeps ID 2 and its place in the order, so Next reaches ID 5.
TEST_F(HostTables, LookupAnswersAFieldOfTheMatchAndLeavesTheCursorWhereItWas) {
    Articles().SetIndexName(QStringLiteral("ARTN"));
    Articles().First();  // A-100, ID 2
    EXPECT_EQ(Articles().Lookup(QStringLiteral("ID"), 4, QStringLiteral("BZK")).toString(),
              QStringLiteral("Nagel"));
    EXPECT_FALSE(Articles().Lookup(QStringLiteral("ID"), 42, QStringLiteral("BZK")).isValid());
    EXPECT_EQ(Id(), 2);
    Articles().Next();
    EXPECT_EQ(Id(), 5);
}

// This cursor read C-300 before another form posted ANDERS and was closed. Edit must show ANDERS,
// and Cancel ends the edit without writing.
TEST_F(HostTables, EditStartsFromTheStoredValuesNotTheBufferedOnes) {
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 4, 0));
    EXPECT_EQ(Text(Articles(), "ARTN"), QStringLiteral("C-300"));
    {
        HostForm other(folder.Path());
        ASSERT_TRUE(other.articles->Locate(QStringLiteral("ID"), 4, 0));
        other.articles->Edit();
        other.articles->FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("ANDERS"));
        other.articles->Post();
    }
    Articles().Edit();
    EXPECT_EQ(Text(Articles(), "ARTN"), QStringLiteral("ANDERS"));
    Articles().Cancel();
}

// Each Edit must fail while the other cursor edits the same record. Cancel and Post both release
// it, and after theirs posts, mine's Edit reads DEIN.
TEST_F(HostTables, ARecordIsLockedFromEditUntilPostOrCancel) {
    HostForm other(folder.Path());
    TDbTable &mine = Articles(), &theirs = *other.articles;
    ASSERT_TRUE(mine.Locate(QStringLiteral("ID"), 4, 0));
    ASSERT_TRUE(theirs.Locate(QStringLiteral("ID"), 4, 0));
    mine.Edit();
    EXPECT_THROW(theirs.Edit(), EDbEngineError);
    mine.Cancel();
    theirs.Edit();  // released by Cancel
    EXPECT_THROW(mine.Edit(), EDbEngineError);
    theirs.FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("DEIN"));
    theirs.Post();
    mine.Edit();  // released by Post
    EXPECT_EQ(Text(mine, "ARTN"), QStringLiteral("DEIN"));
    mine.Cancel();
}

// The memo is set as text with umlauts, a euro sign and a CRLF line break, and must read back the
// same from a fresh form. stringItem on record 1 and record 949's memo keep their values.
TEST_F(HostTables, AMemoWrittenAsTextReachesTheTableAtPost) {
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    ASSERT_TRUE(s.SeekKey(QStringLiteral("1"), true));
    s.Edit();
    const QString text = QStringLiteral("Neu: äöü €\r\nZeile 2");
    s.FieldByName(QStringLiteral("MemoItem"))->SetAsString(text);
    s.Post();
    HostForm fresh(folder.Path());
    fresh.settings->SetIndexName(QStringLiteral("Ident"));
    ASSERT_TRUE(fresh.settings->SeekKey(QStringLiteral("1"), true));
    EXPECT_EQ(fresh.settings->FieldByName(QStringLiteral("MemoItem"))->AsString(), text);
    // The other memo and the text field stay as they were.
    EXPECT_EQ(fresh.settings->FieldByName(QStringLiteral("stringItem"))->AsString(),
              QStringLiteral("eins"));
    ASSERT_TRUE(fresh.settings->SeekKey(QStringLiteral("949"), true));
    EXPECT_EQ(fresh.settings->FieldByName(QStringLiteral("MemoItem"))->AsString(), Memo949());
}

// Reading the memo twice during the edit gives the written text both times, and Cancel brings back
// the stored memo.
TEST_F(HostTables, AMemoWrittenWhileEditingReadsBackBeforePost) {
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    ASSERT_TRUE(s.SeekKey(QStringLiteral("949"), true));
    TField *memo = s.FieldByName(QStringLiteral("MemoItem"));
    s.Edit();
    memo->SetAsString(QStringLiteral("ersetzt"));
    EXPECT_EQ(memo->AsString(), QStringLiteral("ersetzt"));
    EXPECT_EQ(memo->AsString(), QStringLiteral("ersetzt"));
    s.Cancel();
    EXPECT_EQ(memo->AsString(), Memo949());
}

TEST_F(HostTables, AReadWriteStreamWhileEditingKeepsWhatAnEarlierStreamWrote) {
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    ASSERT_TRUE(s.SeekKey(QStringLiteral("949"), true));
    TField *memo = s.FieldByName(QStringLiteral("MemoItem"));
    s.Edit();
    // Nothing written yet: the value comes from the table.
    EXPECT_EQ(s.CreateBlobStream(memo, TBlobStreamMode::bmReadWrite)->ReadAll().toStdString(),
              Ansi(Memo949()));
    // The bmWrite stream is a temporary that ends with its statement, and the next read-write
    // stream starts from what it wrote. After its read, "er" is expected to follow "neu". reset
    // ends that stream before Post, and the field then reads neuer.
    s.CreateBlobStream(memo, TBlobStreamMode::bmWrite)->Write("neu", 3);
    auto again = s.CreateBlobStream(memo, TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(again->ReadAll().toStdString(), "neu");
    again->Write("er", 2);
    again.reset();
    s.Post();
    EXPECT_EQ(memo->AsString(), QStringLiteral("neuer"));
}

// A table outside the host's three, opened through a connection set up by hand. Numeric of width 4
// becomes ftSmallint, and width 5 becomes ftFloat with or without decimals.
TEST(NumericText, NarrowFieldsAreSmallIntegersAndTooWideValuesAreRefused) {
    HostFolder folder;
    folder.CreateTable("Zahlen.TBL", "K,Numeric,4;L,Numeric,5;N,Numeric,5,2",
                       {{{"K", "12"}, {"L", "34567"}, {"N", "3.25"}}});
    TComponent owner;
    TDbConnection connection(&owner);
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_LOCAL};
    connection.SetConnectPath(folder.Path());
    TDbTable table(&owner);
    table.SetName(QStringLiteral("Zahlen"));
    table.SetTableName(QStringLiteral("Zahlen.TBL"));
    table.SetDbConnection(&connection);
    table.SetActive(true);
    TField *k = table.FieldByName(QStringLiteral("K"));
    TField *l = table.FieldByName(QStringLiteral("L"));
    TField *n = table.FieldByName(QStringLiteral("N"));
    EXPECT_EQ(k->DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(l->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(n->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(k->AsInteger(), 12);
    EXPECT_DOUBLE_EQ(l->AsFloat(), 34567);
    EXPECT_DOUBLE_EQ(n->AsFloat(), 3.25);

    table.Edit();
    n->SetAsFloat(12.5);
    // 12.5 is accepted for N (5,2), while 123.5 is refused at SetAsFloat with the layer's code.
    // The message starts with the name set by SetName, N keeps 12.5, and Post stores it.
    try {
        n->SetAsFloat(123.5);
        ADD_FAILURE() << "accepted";
    } catch (const EDbEngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zahlen: Numeric out of range."));
        EXPECT_EQ(e.ErrorCode(), DBE_E_LAYER_ERROR);
    }
    table.Post();
    EXPECT_DOUBLE_EQ(n->AsFloat(), 12.5);
}

// A "%1" in a field's name is text in the layer's message, not a
// placeholder that takes the number after it.
TEST(LongText, IsRefusedNamingTheFieldAsItIs) {
    HostFolder folder;
    // Field T%1 holds at most 3 characters; abcd has four.
    folder.CreateTable("Texte.TBL", "T%1,String,3", {{{"T%1", "abc"}}});
    TComponent owner;
    TDbConnection connection(&owner);
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_LOCAL};
    connection.SetConnectPath(folder.Path());
    TDbTable table(&owner);
    table.SetName(QStringLiteral("Texte"));
    table.SetTableName(QStringLiteral("Texte.TBL"));
    table.SetDbConnection(&connection);
    table.SetActive(true);
    table.Edit();
    // The refusal may come at SetAsString or at Post, and the try covers both. The message must
    // keep "%1" as written and give the width 3.
    try {
        table.FieldByName(QStringLiteral("T%1"))->SetAsString(QStringLiteral("abcd"));
        table.Post();
        ADD_FAILURE() << "accepted";
    } catch (const EDbEngineError &e) {
        EXPECT_EQ(e.message().toStdString(),
                  "Texte: The value is too long for field 'T%1' (at most 3 characters).");
    }
    // Ends the edit left open by the refusal.
    table.Cancel();
}

struct RefusedText {
    const char *name;
    QString text;
};
void PrintTo(const RefusedText &c, std::ostream *os) { *os << c.name; }

class RefusedNumbers : public HostTables, public ::testing::WithParamInterface<RefusedText> {};

// The refused write throws with the table's prefix, leaves A-100 in the field and the record
// unmodified. Post then stores A-100 unchanged.
TEST_P(RefusedNumbers, AreRefusedWhenWrittenAndChangeNothing) {
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 2, 0));
    Articles().Edit();
    TField *artn = Articles().FieldByName(QStringLiteral("ARTN"));
    try {
        artn->SetAsString(GetParam().text);
        ADD_FAILURE() << "accepted";
    } catch (const EDbEngineError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table_ARTMAIN: "))) << e.what();
    }
    EXPECT_EQ(artn->AsString(), QStringLiteral("A-100"));
    EXPECT_FALSE(Articles().Modified());
    // Posting what is left writes the record unchanged.
    Articles().Post();
    EXPECT_EQ(StoredArtn(2), QStringLiteral("A-100"));
}

// Ω has no Windows-1252 byte, and 51 Zs are one more than the 50 ARTN takes.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedNumbers,
                         ::testing::Values(RefusedText{"OutsideWindows1252", QStringLiteral("A-Ω")},
                                           RefusedText{"LongerThanTheField", QString(51, u'Z')}),
                         [](const auto &info) { return std::string(info.param.name); });

// Cancel drops the buffer, so neither this cursor nor a fresh form sees NEU.
TEST_F(HostTables, CancelDropsTheEditedValue) {
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), 2, 0));
    Articles().Edit();
    Articles().FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("NEU"));
    Articles().Cancel();
    EXPECT_EQ(Text(Articles(), "ARTN"), QStringLiteral("A-100"));
    EXPECT_EQ(StoredArtn(2), QStringLiteral("A-100"));
}

struct DeleteCase {
    const char *name;
    int id;
    int next;  // current afterwards
};
void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.name; }

class Deleting : public HostTables, public ::testing::WithParamInterface<DeleteCase> {};

// In ARTN order (2, 5, 1, 3, 6, 4), deleting 3 leaves 6 current and deleting 2 leaves 5. Deleting
// 4, the last, leaves the record before it, 6. The count and a walk drop to five, and the ID is no
// longer found.
TEST_P(Deleting, LeavesTheCursorOnTheNextRecord) {
    const DeleteCase &c = GetParam();
    Articles().SetIndexName(QStringLiteral("ARTN"));
    ASSERT_TRUE(Articles().Locate(QStringLiteral("ID"), c.id, 0));
    Articles().Delete();
    EXPECT_EQ(Id(), c.next);
    EXPECT_EQ(Articles().RecordCount(), 5);
    EXPECT_FALSE(Articles().Locate(QStringLiteral("ID"), c.id, 0));
    Walked walk = Walk(Articles());
    EXPECT_EQ(walk.size(), 5u);
    for (const auto &[artn, id] : walk) EXPECT_NE(id, c.id) << artn.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Records, Deleting,
                         ::testing::Values(DeleteCase{"Middle", 3, 6}, DeleteCase{"First", 2, 5},
                                           // The last in order: the one before it.
                                           DeleteCase{"Last", 4, 6}),
                         [](const auto &info) { return std::string(info.param.name); });

// Record 949's memo reads as Ansi bytes through a bmRead stream and as the same text through
// AsString. Record 1's memo is null with a stream of size 0, and its stringItem is eins.
TEST_F(HostTables, AMemoIsReadThroughAStreamAndAsText) {
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    ASSERT_TRUE(s.SeekKey(QStringLiteral("949"), true));
    TField *memo = s.FieldByName(QStringLiteral("MemoItem"));
    auto stream = s.CreateBlobStream(memo, TBlobStreamMode::bmRead);
    EXPECT_EQ(stream->ReadAll().toStdString(), Ansi(Memo949()));
    EXPECT_EQ(memo->AsString(), Memo949());
    ASSERT_TRUE(s.SeekKey(QStringLiteral("1"), true));
    EXPECT_TRUE(memo->IsNull());
    EXPECT_EQ(s.CreateBlobStream(memo, TBlobStreamMode::bmRead)->Size(), 0);
    EXPECT_EQ(s.FieldByName(QStringLiteral("stringItem"))->AsString(), QStringLiteral("eins"));
}

struct SeekCase {
    const char *name;
    const char *key;
    bool exact;
    bool found;
    int ident;  // current afterwards
};
void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }

class SeekingIdents : public HostTables, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekingIdents, AnswerWhetherTheKeyExistsAndWhereTheCursorStands) {
    const SeekCase &c = GetParam();
    TDbTable &s = *form->settings;
    s.SetIndexName(QStringLiteral("Ident"));
    EXPECT_EQ(s.SeekKey(QString::fromLatin1(c.key), c.exact), c.found);
    EXPECT_EQ(s.FieldByName(QStringLiteral("Ident"))->AsInteger(), c.ident);
}

// The idents are 1, 100 and 949. A missing key leaves the cursor on 949: the next ident after 500,
// and the last for 5000. An inexact seek also reports false and stands on the nearest following
// ident, 1 for 0.
INSTANTIATE_TEST_SUITE_P(
    Idents, SeekingIdents,
    ::testing::Values(SeekCase{"Found", "949", true, true, 949},
                      SeekCase{"FoundFirst", "1", true, true, 1},
                      SeekCase{"MissingBeyondTheEnd", "5000", true, false, 949},
                      SeekCase{"MissingInBetween", "500", true, false, 949},
                      SeekCase{"NearestInBetween", "500", false, false, 949},
                      SeekCase{"NearestBeforeTheStart", "0", false, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A folder without FillHost. All three tables open with no records and are at Eof and Bof at once,
// and Locate and SeekKey find nothing.
TEST(EmptyTable, IsAtBothEndsWithNoRecords) {
    HostFolder folder;
    HostForm form(folder.Path());
    for (TDbTable *t : {form.articles, form.bookings, form.settings}) {
        EXPECT_TRUE(t->Eof()) << t->Name().toStdString();
        EXPECT_TRUE(t->Bof()) << t->Name().toStdString();
        EXPECT_EQ(t->RecordCount(), 0) << t->Name().toStdString();
    }
    form.bookings->SetIndexName(QStringLiteral("ID_ART"));
    EXPECT_TRUE(form.bookings->Eof());
    EXPECT_FALSE(form.bookings->Locate(QStringLiteral("ID_ART"), 1, 0));
    EXPECT_FALSE(form.settings->SeekKey(QStringLiteral("949"), true));
    EXPECT_TRUE(form.settings->Eof());
}

// --- two processes ----------------------------------------------------------

using testsupport::Child;
using testsupport::Hear;
using testsupport::Tell;

TEST(TwoProcesses, ARecordEditedInOneProcessCannotBeEditedInTheOther) {
    HostFolder folder;
    FillHost(folder);
    // Forked while this process has no table open.
    Child child([&](int in, int out) {
        HostForm form(folder.Path());
        if (!form.articles->Locate(QStringLiteral("ID"), 3, 0)) return 5;
        form.articles->Edit();
        form.articles->FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("KIND"));
        Tell(out, 'L');
        if (Hear(in) != 'Q') return 6;
        form.articles->Cancel();
        return 0;
    });
    // The parent waits for L, so the record is locked before its own form opens.
    ASSERT_EQ(child.Receive(), 'L');

    HostForm form(folder.Path());
    TDbTable &t = *form.articles;
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 3, 0));
    // Edit must fail with DBE_E_RECORD_LOCKED and the table's prefix. The cursor is left browsing
    // record 3 with its stored B-200.
    try {
        t.Edit();
        ADD_FAILURE() << "the locked record could be edited";
    } catch (const EDbEngineError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table_ARTMAIN: "))) << e.what();
        EXPECT_EQ(e.ErrorCode(), DBE_E_RECORD_LOCKED);
    }
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("B-200"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);

    // Q lets the child cancel and exit, and Finish gives its return code.
    child.Send('Q');
    EXPECT_EQ(child.Finish(), 0);
    // Released: now this process may edit it, and nothing of the child's
    // unposted value arrived.
    t.Edit();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("B-200"));
    t.FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("VATER"));
    t.Post();
    // A fresh form shows that VATER was stored.
    HostForm fresh(folder.Path());
    ASSERT_TRUE(fresh.articles->Locate(QStringLiteral("ID"), 3, 0));
    EXPECT_EQ(fresh.articles->FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("VATER"));
}

}  // namespace
