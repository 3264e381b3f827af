// The engine calls the layer makes, in order, for the operations the tool
// relies on. The recorder forwards to the real engine unless a test answers
// in its place.
#include "db_errors.h"
#include "db_fixture.h"
#include "db_settings.h"
#include "dbe_recorder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbtest;

namespace {

// Turns a handle or count into decimal text so it can stand in a Vars entry and be substituted
// into expected call patterns such as "$T".
std::string Num(uint32_t v) { return std::to_string(v); }

// Asks DbeRealApi directly for the handle of the index with this tag on the table's open handle.
// On a nonzero answer the tag is reported as a failure, but the test goes on with h still 0.
uint32_t IndexHandle(const TDbTable &table, const char *tag) {
    DBEHANDLE h = 0;
    EXPECT_EQ(DbeRealApi().DbeGetIndexHandle(table.TableHandle(), tag, &h), 0) << tag;
    return h;
}

// Gives the field number with a leading "#", the form in which field numbers appear in recorded
// calls such as "DbeSetField($T,#3,...)".
std::string FieldNo(TDbTable &table, const char *name) {
    return "#" + std::to_string(table.FieldByName(QString::fromLatin1(name))->FieldNo());
}

// True as soon as one recorded call matches the glob pattern, so the call's position does not
// matter; an empty list gives false.
bool Contains(const std::vector<std::string> &calls, const std::string &pattern) {
    for (const auto &c : calls)
        if (Glob(pattern, c)) return true;
    return false;
}

// Fixture for the article table: it opens a filled host folder with ARTN as the active order and
// collects the handles that expected patterns name as $T, $ARTN, $ID and $DIR.
class HostCalls : public ::testing::Test {
protected:
    // The active index is set to ARTN before the handles are read, so $ARTN names the order that
    // searches and record counts run on in these tests.
    void SetUp() override {
        FillHost(folder);
        form = std::make_unique<HostForm>(folder.Path());
        form->articles->SetIndexName(QStringLiteral("ARTN"));
        // The keys ARTN and ID match the field lists passed to Locate, so "$" plus a field list
        // expands to the index handle for that field.
        vars = {{"T", Num(form->articles->TableHandle())},
                {"ARTN", Num(IndexHandle(*form->articles, "ARTN"))},
                {"ID", Num(IndexHandle(*form->articles, "ID"))},
                {"DIR", folder.Path().toStdString()}};
    }

    // Reads the ID field of the current record, which tells the tests where a search or delete
    // left the cursor.
    int CurrentId() { return form->articles->FieldByName(QStringLiteral("ID"))->AsInteger(); }

    // Declared first, so it is constructed before the folder, form and recorder and destroyed
    // after all of them.
    ProcessSettingsGuard guard;
    HostFolder folder;
    std::unique_ptr<HostForm> form;
    // Tests call Start right before the steps whose engine calls they check, so the calls made
    // while opening the form in SetUp are not part of what they match.
    DbeRecorder rec;
    Vars vars;
};

// --- settings ---------------------------------------------------------------

TEST(SettingsCalls, TheMainWindowsFormValuesReachTheEngineInOrder) {
    // Each test that changes FormatSettings holds its own guard for as long as it runs.
    ProcessSettingsGuard guard;
    // With a slash pattern and a dot separator, the first date format sent in the expected list
    // below is "dd.mm.yyyy": the separator takes the place of the slashes.
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    FormatSettings().DateSeparator = u'.';
    DbeRecorder rec;
    // The comma expression stores 2 as the engine's answer and then returns 0, the success code.
    // The reported value therefore equals the value the form will set.
    rec.hooks.DbeGetDecimals = [](uint16_t *d) { return *d = 2, 0; };
    // The engine reports that deleted records are shown, which again equals what the form sets.
    rec.hooks.DbeGetDeleted = [](uint16_t *d) { return *d = 1, 0; };
    // Recording starts before TDbSettings is constructed, so its constructor's calls come first in
    // the list: cached cursors, date format, and reads of decimals and deleted records.
    rec.Start();
    TDbSettings settings;
    // What reading the form file does: every published value, in order.
    settings.BeginLoading();
    settings.SetDateFormat(QStringLiteral("DD.MM.yyyy"));
    settings.SetNumDecimals(2);
    settings.SetSetProcessDate(true);
    settings.SetShowDeleted(true);
    // The two server types reach the engine as one DbeSetServerType call with a single combined
    // value.
    settings.SetDbServerTypes({TDbServerType::stDB_REMOTE, TDbServerType::stDB_INTERNET});
    // A table cache of 0 produces no call at all in the expected list, and 25 cached cursors is
    // sent only once, by the constructor.
    settings.SetNumCachedTables(0);
    settings.SetNumCachedCursors(25);
    // After EndLoading the calls come in the engine's own order: server type, date format,
    // decimals, deleted records. SetDateFormat was the first setter called, yet its call is not
    // the first one sent.
    settings.EndLoading();

    // Decimals and deleted records are sent although they equal what the
    // engine reported; server types and cache sizes equal to the current
    // values are not.
    EXPECT_TRUE(CallsMatch(rec.Calls(), {
                                            "DbeCacheOpenCursors(25)",
                                            R"(DbeSetDateFormat("dd.mm.yyyy"))",
                                            "DbeGetDecimals(*)",
                                            "DbeGetDeleted(*)",
                                            "DbeSetServerType(6)",
                                            R"(DbeSetDateFormat("DD.MM.yyyy"))",
                                            "DbeSetDecimals(2)",
                                            "DbeShowDeleted(1)",
                                        }));
    // The loaded format replaces the process's short date format, while the separator set at the
    // start stays '.'.
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("DD.MM.yyyy"));
    EXPECT_EQ(FormatSettings().DateSeparator, QChar(u'.'));
    EXPECT_EQ(settings.DateFormat(), QStringLiteral("DD.MM.yyyy"));
    EXPECT_EQ(settings.NumDecimals(), 2);
    EXPECT_TRUE(settings.ShowDeleted());
}

TEST(SettingsCalls, ARefusedProcessDateFormatFallsBackToTheEnginesDefault) {
    ProcessSettingsGuard guard;
    DbeRecorder rec;
    // The engine refuses the first DbeSetDateFormat call with an invalid-argument code.
    rec.Fail("DbeSetDateFormat", DBE_E_INVALID_ARGUMENT, {}, 1);
    rec.Start();
    TDbSettings settings;
    // Construction alone triggers both attempts: the refused format and then "MM/dd/ccyy", which
    // becomes the format the settings object reports.
    const auto formats = rec.CallsOf("DbeSetDateFormat");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[1], R"(DbeSetDateFormat("MM/dd/ccyy"))");
    EXPECT_EQ(settings.DateFormat(), QStringLiteral("MM/dd/ccyy"));
}

// --- opening ----------------------------------------------------------------

TEST(OpenCalls, OpeningTheSettingsTableTakesItsStepsInOrder) {
    HostFolder folder;
    FillHost(folder);
    // The form is built and the connection is marked connected by hand before recording starts, so
    // the recorded list holds only the calls of opening the table.
    HostForm form(folder.Path(), false);
    form.connection->SetIsConnected(true);
    DbeRecorder rec;
    rec.Start();
    form.settings->SetActive(true);
    // Recording stops before the handle lookups below, so any call those lookups make falls
    // outside the checked list.
    rec.Stop();
    ASSERT_TRUE(form.settings->Active());

    const Vars vars = {{"C", Num(form.connection->ConnectionHandle())},
                       {"T", Num(form.settings->TableHandle())},
                       {"I", Num(IndexHandle(*form.settings, "IDENT"))},
                       {"DIR", folder.Path().toStdString()}};
    // The bookmark length is read more than once while the order settles;
    // what counts is that it is read for the index finally chosen.
    std::vector<std::string> calls;
    // The prefix test rfind(...,0)==0 drops every DbeGetBookmarkLength call, however often it
    // occurs. Only their position after the index lookup is checked below.
    for (const auto &c : rec.Calls())
        if (c.rfind("DbeGetBookmarkLength(", 0) != 0) calls.push_back(c);
    std::vector<std::string> expected = {
        R"(DbeOpenTable($C,"$DIR/setup.TBL",null,3,1,1,1,0,*))",
        "DbeGetRecordLength($T,*)",
        "DbeGetTableOpenOptions($T,*)",
        "DbeGetAllIndexes($T,*,&1)",
        "DbeGetIndexPageSize($I,*)",
        "DbeGetNumFields($T,*)",
    };
    // The table has five fields. For each field the layer asks for type, length, name, offset and
    // permissions in that order. The name call takes the plain number, while the other four take
    // the "#n" form.
    for (int f = 1; f <= 5; ++f) {
        const std::string n = std::to_string(f);
        expected.push_back("DbeGetFieldType($T,#" + n + ",*)");
        expected.push_back("DbeGetFieldLength($T,#" + n + ",*)");
        expected.push_back("DbeGetFieldName($T," + n + ",buf,*)");
        expected.push_back("DbeGetFieldOffset($T,#" + n + ",*)");
        expected.push_back("DbeGetColumnPermissions($T,#" + n + ",*)");
    }
    // After the schema the index IDENT is described segment by segment and then looked up by name.
    // Next comes the cursor's first move, then reading the first record: the end checks,
    // visibility, record, bookmark, the empty tests for fields 3 and 5, and the record number.
    for (const char *c : {
             "DbeGetNumIndexes($T,*)",
             "DbeGetAllIndexes($T,*,&1)",
             "DbeGetIndexName($I,buf,*)",
             "DbeGetNumSegments($I,*)",
             "DbeGetSegmentFieldname($I,1,buf,*)",
             "DbeIsIndexUnique($I,*)",
             "DbeIsIndexDescending($I,*)",
             "DbeIsIndexPrimaryKey($I,*)",
             R"(DbeGetIndexHandle($T,"IDENT",*))",
             "DbeGotoBOF($I)",
             // The framework moves to the first record.
             "DbeGotoBOF($I)",
             "DbeSkip($I,1)",
             "DbeGetNumFields($T,*)",
             "DbeAtEOF($T,*)",
             "DbeAtBOF($T,*)",
             "DbeIsRecordVisible($I,*)",
             "DbeGetRecord($T,buf,*)",
             "DbeGetBookmarkEx($I,buf,*)",
             "DbeIsEmpty($T,#3,*)",
             "DbeIsEmpty($T,#5,*)",
             "DbeGetRecordNum($T,2,*)",
         })
        expected.push_back(c);
    EXPECT_TRUE(CallsMatch(calls, expected, vars));
    // From returns the calls starting at the first match, so element 0 is the IDENT handle lookup
    // itself and element 1 is the call made right after it.
    const auto handle = From(rec.Calls(), R"(DbeGetIndexHandle($T,"IDENT",*))", vars);
    ASSERT_GE(handle.size(), 2u);
    EXPECT_TRUE(Glob(Expand("DbeGetBookmarkLength($I,*)", vars), handle[1])) << handle[1];
}

// --- locate -----------------------------------------------------------------

struct IndexLocateCase {
    const char *name;
    const char *fields;
    QVariant value;
    TLocateOptions options;
    // The expected call that writes the search value into the key buffer, before the raw key is
    // built.
    std::string setKey;  // the key segment call
    bool found;
    int id;  // current afterwards
};
// gtest prints a parameter with this overload; only the case name appears in failure output.
void PrintTo(const IndexLocateCase &c, std::ostream *os) { *os << c.name; }

class LocateThroughIndex : public HostCalls, public ::testing::WithParamInterface<IndexLocateCase> {};

// Runs Locate on the article table from the second record and checks that the search goes through
// the index named like the field list, builds a raw key, seeks, and never touches filters.
TEST_P(LocateThroughIndex, SeeksTheQualifyingIndexWithARawKey) {
    const IndexLocateCase &c = GetParam();
    form->articles->First();
    // Starting away from the first record lets an unsuccessful search show that the cursor returns
    // to where it was.
    form->articles->Next();  // A-100, ID 5
    rec.Start();
    EXPECT_EQ(form->articles->Locate(QString::fromLatin1(c.fields), c.value, c.options), c.found);
    rec.Stop();
    EXPECT_EQ(CurrentId(), c.id);
    ASSERT_FALSE(rec.Calls().empty());
    // The first engine call reads the current bookmark, which is the position restored when
    // nothing is found.
    EXPECT_TRUE(Glob(Expand("DbeGetBookmark($T,*)", vars), rec.Calls().front()));
    // Only the slice from DbeInitRawKey through DbeSeek is compared, so the scope and index checks
    // that come before it may vary.
    const auto seek = UpTo(From(rec.Calls(), "DbeInitRawKey(*"), "DbeSeek(*");
    EXPECT_TRUE(CallsMatch(seek, {
                                     "DbeInitRawKey($" + std::string(c.fields) + ")",
                                     c.setKey,
                                     "DbeBuildRawKey($" + std::string(c.fields) + ",buf,&4082)",
                                     "DbeSeek($" + std::string(c.fields) + ",*,*,1,1,*)",
                                 },
                           vars));
    // An index that begins with the searched field avoids the filter path entirely, so none of the
    // three filter calls may appear.
    for (const char *filterCall : {"DbeSetOptFilter(*", "DbeSetFilter(*", "DbeGetOptFilter(*"})
        EXPECT_FALSE(Contains(rec.Calls(), filterCall)) << filterCall;
    if (!c.found) {
        // Without a match the layer returns to the bookmark read first, here the one shown as 5,
        // and CurrentId stays 5.
        EXPECT_TRUE(Contains(rec.Calls(), Expand("DbeGotoBookmark($T,5)", vars)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocateThroughIndex,
    ::testing::Values(
        IndexLocateCase{"IdFound", "ID", 3, 0, R"(DbeSetFieldRaw($ID,"ID","\x03\x00\x00\x00",4))",
                        true, 3},
        IndexLocateCase{"IdMissing", "ID", 99, 0,
                        R"(DbeSetFieldRaw($ID,"ID","c\x00\x00\x00",4))", false, 5},
        IndexLocateCase{"ArtnWhole", "ARTN", QStringLiteral("C-300"), 0,
                        "DbeSetField($ARTN,\"ARTN\"," + Quoted(Padded("C-300", 50)) + ",50)", true,
                        4},
        IndexLocateCase{"ArtnPrefixWithoutPartial", "ARTN", QStringLiteral("B-2"), 0,
                        "DbeSetField($ARTN,\"ARTN\"," + Quoted(Padded("B-2", 50)) + ",50)", false,
                        5},
        IndexLocateCase{"ArtnPartial", "ARTN", QStringLiteral("B-2"), loPartialKey,
                        R"(DbeSetField($ARTN,"ARTN","B-2",3))", true, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The booking table already has ID_ART active. The expected calls show the layer checking that
// index's scopes, condition, uniqueness and custom flag, then seeking it with a raw integer key.
TEST(LocateCalls, TheBookingTableUsesItsActiveIndexWithoutLookingFurther) {
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    form.bookings->SetIndexName(QStringLiteral("ID_ART"));
    DbeRecorder rec;
    const Vars vars = {{"T", Num(form.bookings->TableHandle())},
                       {"I", Num(IndexHandle(*form.bookings, "ID_ART"))}};
    rec.Start();
    ASSERT_TRUE(form.bookings->Locate(QStringLiteral("ID_ART"), 3, 0));
    rec.Stop();
    // The record found for ID_ART 3 is identified by its STK value of 12.
    EXPECT_EQ(form.bookings->FieldByName(QStringLiteral("STK"))->AsInteger(), 12);
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), "DbeSeek(*"),
                           {
                               "DbeGetBookmark($T,*)",
                               "DbeClearRecordBuffer($T,buf,*)",
                               "DbeGetScope($I,1,*)",
                               "DbeGetScope($I,2,*)",
                               "DbeGetIndexCondition($I,*)",
                               "DbeIsIndexUnique($I,*)",
                               "DbeIsIndexCustom($I,*)",
                               "DbeInitRawKey($I)",
                               R"(DbeSetFieldRaw($I,"ID_ART","\x03\x00\x00\x00",4))",
                               "DbeBuildRawKey($I,buf,&4082)",
                               "DbeSeek($I,*,*,1,1,*)",
                           },
                           vars));
}

TEST_F(HostCalls, KeyFieldsInAnyOrderUseAnIndexThatStartsWithThem) {
    // The index whose handle is named $MATCH0 is added to the fixture's vars only for this test.
    vars["MATCH0"] = Num(IndexHandle(*form->articles, "MATCH0"));
    rec.Start();
    // The fields are listed in the order MATCH1;MATCH0, with one value for each, and the index
    // chosen is MATCH0.
    ASSERT_TRUE(form->articles->Locate(QStringLiteral("MATCH1;MATCH0"),
                                       QVariantList{QStringLiteral("N1"), QStringLiteral("NAGEL")}, 0));
    rec.Stop();
    EXPECT_EQ(CurrentId(), 4);
    // The key segments are written in the order the fields were given, each padded to its own
    // width: 10 for MATCH1 and 50 for MATCH0.
    EXPECT_TRUE(CallsMatch(UpTo(From(rec.Calls(), "DbeInitRawKey(*"), "DbeSeek(*"),
                           {
                               "DbeInitRawKey($MATCH0)",
                               "DbeSetField($MATCH0,\"MATCH1\"," + Quoted(Padded("N1", 10)) + ",10)",
                               "DbeSetField($MATCH0,\"MATCH0\"," + Quoted(Padded("NAGEL", 50)) + ",50)",
                               "DbeBuildRawKey($MATCH0,buf,&4082)",
                               "DbeSeek($MATCH0,*,*,1,1,*)",
                           },
                           vars));
}

TEST_F(HostCalls, AFieldThatNoIndexStartsWithIsSearchedByFilter) {
    form->articles->First();
    rec.Start();
    // No index begins with MATCH1, so the search falls back to an optimized filter expression.
    ASSERT_TRUE(form->articles->Locate(QStringLiteral("MATCH1"), QStringLiteral("N1"), 0));
    rec.Stop();
    EXPECT_EQ(CurrentId(), 4);
    // No raw key is ever built on this path.
    EXPECT_FALSE(Contains(rec.Calls(), "DbeInitRawKey(*"));
    // The filter is a single equality clause sent with option 2 on the table handle.
    EXPECT_TRUE(Contains(rec.Calls(), Expand(R"x(DbeSetOptFilter($T,"(MATCH1=\"N1\")",2))x", vars)));
}

// The expression built for each kind of value, on a table without indexes.
struct ExpressionCase {
    const char *name;
    const char *fields;
    QVariant values;
    TLocateOptions options;
    std::string expression;
    QString foundName;
};
void PrintTo(const ExpressionCase &c, std::ostream *os) { *os << c.name; }

class FilterExpressions : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(FilterExpressions, RenderEachValueByItsEngineType) {
    const ExpressionCase &c = GetParam();
    ProcessSettingsGuard guard;
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    FormatSettings().DateSeparator = u'.';
    // The engine's date format is set directly through DbeRealApi, so the Date case can expect
    // ctod("09.03.2024"), with day, month and year in that order.
    ASSERT_EQ(DbeRealApi().DbeSetDateFormat("dd.mm.ccyy"), 0);
    HostFolder folder;
    // The second record has no NAME and no DATUM. The Null case therefore finds it and expects an
    // empty NAME.
    folder.CreateTable("Typen.TBL",
                       "NAME,String,20;MENGE,Integer;AKTIV,Logical;DATUM,Date;CI,CIString,10",
                       {{{"NAME", "Sch\"raube"}, {"MENGE", "12"}, {"AKTIV", "T"}, {"DATUM", "20240309"}},
                        {{"MENGE", "4"}, {"AKTIV", "F"}},
                        {{"NAME", "X"}, {"MENGE", "3"}, {"AKTIV", "F"}, {"CI", "Abc"}}});
    // Connection and table are set up by hand on a local server type, so the table carries no
    // indexes and every Locate has to use a filter.
    TComponent owner;
    TDbConnection connection(&owner);
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_LOCAL};
    connection.SetConnectPath(folder.Path());
    TDbTable table(&owner);
    table.SetName(QStringLiteral("Typen"));
    table.SetTableName(QStringLiteral("Typen.TBL"));
    table.SetDbConnection(&connection);
    table.SetActive(true);
    DbeRecorder rec;
    rec.Start();
    EXPECT_TRUE(table.Locate(QString::fromLatin1(c.fields), c.values, c.options));
    rec.Stop();
    // Exactly one DbeSetOptFilter call is expected, made with the table handle, the quoted
    // expression and option 2.
    EXPECT_EQ(rec.CallsOf("DbeSetOptFilter"),
              std::vector<std::string>{"DbeSetOptFilter(" + std::to_string(table.TableHandle()) + "," +
                                       Quoted(c.expression) + ",2)"});
    EXPECT_EQ(table.FieldByName(QStringLiteral("NAME"))->AsString(), c.foundName);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FilterExpressions,
    ::testing::Values(
        ExpressionCase{"QuoteInText", "NAME", QStringLiteral("Sch\"raube"), 0,
                       R"x((NAME="Sch"+ Chr(34) + "raube"))x", QStringLiteral("Sch\"raube")},
        ExpressionCase{"Integer", "MENGE", 12, 0, "(MENGE=12)", QStringLiteral("Sch\"raube")},
        ExpressionCase{"IntegerIgnoringCase", "MENGE", 3, loCaseInsensitive, "(MENGE=3)",
                       QStringLiteral("X")},
        ExpressionCase{"Logical", "AKTIV", true, 0, "(AKTIV=.TRUE.)", QStringLiteral("Sch\"raube")},
        ExpressionCase{"Null", "NAME", QVariant(), 0, "(empty(NAME))", QString()},
        ExpressionCase{"TwoFields", "NAME;MENGE", QVariantList{QStringLiteral("X"), 3}, 0,
                       R"x((NAME="X") AND (MENGE=3))x", QStringLiteral("X")},
        ExpressionCase{"CaseInsensitiveString", "CI", QStringLiteral("aBC"), loCaseInsensitive,
                       R"x((UPPER(CI)=UPPER("aBC")))x", QStringLiteral("X")},
        ExpressionCase{"Date", "DATUM", EncodeDate(2024, 3, 9), 0, R"x((DATUM=ctod("09.03.2024")))x",
                       QStringLiteral("Sch\"raube")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostCalls, RecordCountAsksTheActiveOrderWithTheDefaultOption) {
    rec.Start();
    // With ARTN active, the count is asked on the index handle, not the table handle, with option
    // 2. All 6 records are counted.
    EXPECT_EQ(form->articles->RecordCount(), 6);
    EXPECT_TRUE(CallsMatch(rec.Calls(), {"DbeGetRecordCount($ARTN,2,*)"}, vars));
}

// The filter path, with the answers of the probe of existing filters.
struct FilterLocateCase {
    const char *name;
    QString value;
    TLocateOptions options;
    // The engine is probed with a null buffer of size 0. DBE_E_BUFFER_TOO_SMALL then stands for an
    // existing filter, and DBE_E_NO_FILTER for none.
    int32_t optFilter;    // DbeGetOptFilter's answer
    int32_t plainFilter;  // DbeGetFilter's answer
    // The expected calls from the first filter probe up to the first DbeSetExact($T,0).
    std::vector<std::string> tail;  // from DbeGetOptFilter on
};
void PrintTo(const FilterLocateCase &c, std::ostream *os) { *os << c.name; }

class LocateThroughFilter : public HostCalls,
                            public ::testing::WithParamInterface<FilterLocateCase> {};

TEST_P(LocateThroughFilter, ProbesSetsAndRestoresTheFilters) {
    const FilterLocateCase &c = GetParam();
    // Only answers other than DBE_E_NO_FILTER are forced. Otherwise the real engine answers the
    // probe on a table without filters.
    if (c.optFilter != DBE_E_NO_FILTER) rec.Fail("DbeGetOptFilter", c.optFilter);
    if (c.plainFilter != DBE_E_NO_FILTER) rec.Fail("DbeGetFilter", c.plainFilter);
    // The engine reports exactness as off, so the closing DbeSetExact($T,0) puts back the state
    // found at the start.
    rec.hooks.DbeGetExact = [](DBEHANDLE, uint16_t *exact) { return *exact = 0, 0; };
    rec.Start();
    EXPECT_TRUE(form->articles->Locate(QStringLiteral("ARTN"), c.value, c.options));
    rec.Stop();
    EXPECT_EQ(CurrentId(), 1);  // the first B-200 in ARTN order
    EXPECT_TRUE(CallsMatch(UpTo(From(rec.Calls(), "DbeGetOptFilter(*"), "DbeSetExact($T,0)", vars),
                           c.tail, vars));
    // Whichever filter slot the layer filled itself has to be cleared afterwards. When both slots
    // are taken, nothing is set and so nothing is cleared.
    if (c.optFilter == DBE_E_NO_FILTER) {
        EXPECT_TRUE(Contains(rec.Calls(), Expand("DbeClearOptFilter($T)", vars)));
    } else if (c.plainFilter == DBE_E_NO_FILTER) {
        EXPECT_TRUE(Contains(rec.Calls(), Expand("DbeClearFilter($T)", vars)));
    }
    EXPECT_FALSE(Contains(rec.Calls(), "DbeSeek(*"));
}

// The search value keeps its lowercase spelling inside the expression, and UPPER on both sides
// makes the comparison ignore case.
const std::string kUpperB200 = R"x("(UPPER(ARTN)=UPPER(\"b-200\"))")x";

INSTANTIATE_TEST_SUITE_P(
    Filters, LocateThroughFilter,
    ::testing::Values(
        FilterLocateCase{"NoFilterSet", QStringLiteral("b-200"), loCaseInsensitive,
                         DBE_E_NO_FILTER, DBE_E_NO_FILTER,
                         {
                             "DbeGetOptFilter($T,null,&0)",
                             "DbeGetFilter($T,null,&0)",
                             "DbeGetExact($T,*)",
                             "DbeSetExact($T,1)",
                             "DbeSetOptFilter($T," + kUpperB200 + ",2)",
                             "DbeGotoTop($ARTN)",
                             "DbeAtEOF($T,*)",
                             "DbeSetExact($T,0)",
                         }},
        FilterLocateCase{"PartialTurnsExactOff", QStringLiteral("b-2"),
                         loCaseInsensitive | loPartialKey, DBE_E_NO_FILTER, DBE_E_NO_FILTER,
                         {
                             "DbeGetOptFilter($T,null,&0)",
                             "DbeGetFilter($T,null,&0)",
                             "DbeGetExact($T,*)",
                             "DbeSetExact($T,0)",
                         }},
        FilterLocateCase{"OptimizedFilterSet", QStringLiteral("b-200"), loCaseInsensitive,
                         DBE_E_BUFFER_TOO_SMALL, DBE_E_NO_FILTER,
                         {
                             "DbeGetOptFilter($T,null,&0)",
                             "DbeGetFilter($T,null,&0)",
                             "DbeGetExact($T,*)",
                             "DbeSetExact($T,1)",
                             "DbeSetFilter($T," + kUpperB200 + ")",
                             "DbeGotoTop($ARTN)",
                             "DbeAtEOF($T,*)",
                             "DbeSetExact($T,0)",
                         }},
        FilterLocateCase{"BothFiltersSet", QStringLiteral("b-200"), loCaseInsensitive,
                         DBE_E_BUFFER_TOO_SMALL, DBE_E_BUFFER_TOO_SMALL,
                         {
                             "DbeGetOptFilter($T,null,&0)",
                             "DbeGetFilter($T,null,&0)",
                             "DbeGetExact($T,*)",
                             "DbeSetExact($T,1)",
                             // Evaluated record by record: A-100, A-100, B-200.
                             "DbeGotoTop($ARTN)",
                             "DbeAtEOF($T,*)",
                             "DbeEvalLogicalExpr($ARTN," + kUpperB200 + ",*)",
                             "DbeSkip($ARTN,1)",
                             "DbeAtEOF($T,*)",
                             "DbeEvalLogicalExpr($ARTN," + kUpperB200 + ",*)",
                             "DbeSkip($ARTN,1)",
                             "DbeAtEOF($T,*)",
                             "DbeEvalLogicalExpr($ARTN," + kUpperB200 + ",*)",
                             "DbeSetExact($T,0)",
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

// An unsuccessful filter search must clear its filter and return to the starting record, here ID
// 2, the first in ARTN order.
TEST_F(HostCalls, TheFilterPathLeavesNoFilterBehindWhenNothingIsFound) {
    form->articles->First();
    rec.Start();
    EXPECT_FALSE(form->articles->Locate(QStringLiteral("ARTN"), QStringLiteral("zz"), loCaseInsensitive));
    rec.Stop();
    EXPECT_EQ(CurrentId(), 2);
    // The cleanup is looked for only after exactness is set again, where the search ends.
    const auto tail = From(rec.Calls(), "DbeSetExact($T,*)", vars);
    ASSERT_FALSE(tail.empty());
    EXPECT_TRUE(Contains(tail, Expand("DbeClearOptFilter($T)", vars)));
    EXPECT_TRUE(Contains(tail, Expand("DbeGotoBookmark($T,2)", vars)));
    // Walking afterwards sees every record again.
    EXPECT_EQ(Walk(*form->articles).size(), 6u);
}

TEST_F(HostCalls, AFailingSearchStepPutsFiltersExactnessAndPositionBack) {
    form->articles->First();  // ID 2
    rec.hooks.DbeGetExact = [](DBEHANDLE, uint16_t *exact) { return *exact = 0, 0; };
    // The first DbeGotoTop fails with an I/O code, which interrupts the search after the filter
    // has been set.
    rec.Fail("DbeGotoTop", DBE_E_IO, {}, 1);
    rec.Start();
    // Locate must throw. If it returns normally, the test records a failure.
    try {
        form->articles->Locate(QStringLiteral("ARTN"), QStringLiteral("b-200"), loCaseInsensitive);
        ADD_FAILURE() << "no error";
    } catch (const EDbEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), DBE_E_IO);
        // The error text starts with the table's name and a colon.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table_ARTMAIN: ")));
    }
    rec.Stop();
    // The sequence after the failure: the error is read, exactness goes back to 0, the optimized
    // filter is cleared, and the cursor returns to bookmark 2. Exactness is restored before the
    // filter is cleared.
    EXPECT_TRUE(CallsMatch(From(rec.Calls(), "DbeGotoTop(*"),
                           {"DbeGotoTop($ARTN)", "DbeGetLastError(*)", "DbeSetExact($T,0)",
                            "DbeClearOptFilter($T)", "DbeGotoBookmark($T,2)"},
                           vars));
    // The table stays in browse state and on ID 2, and a walk still sees all 6 records.
    EXPECT_EQ(form->articles->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(Walk(*form->articles).size(), 6u);
}

// --- editing ----------------------------------------------------------------

struct PostCase {
    const char *name;
    std::vector<std::pair<const char *, QString>> writes;
    // The DbeSetEmpty and DbeSetField calls expected between DbeGotoRecord and DbeWriteRecord.
    std::vector<std::string> fieldCalls;  // between positioning and writing
};
void PrintTo(const PostCase &c, std::ostream *os) { *os << c.name; }

class PostCalls : public HostCalls, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostCalls, WritesModifiedFieldsLastToFirstThenUnlocks) {
    const PostCase &c = GetParam();
    // Field numbers appear in the write calls as "#n", so each field's number is stored under its
    // own key.
    vars["ARTN_NO"] = FieldNo(*form->articles, "ARTN");
    vars["BZK_NO"] = FieldNo(*form->articles, "BZK");
    vars["EINH_NO"] = FieldNo(*form->articles, "EINH");
    ASSERT_TRUE(form->articles->Locate(QStringLiteral("ID"), 2, 0));
    rec.Start();
    form->articles->Edit();
    // Edit locks the current record, number 2, and that lock is its first engine call.
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), "DbeLockRecord(*"), {"DbeLockRecord($T,2)"}, vars));
    for (const auto &[field, value] : c.writes)
        form->articles->FieldByName(QString::fromLatin1(field))->SetAsString(value);
    // Starting again means the list checked below is expected to begin with the post's calls, not
    // the lock.
    rec.Start();
    form->articles->Post();
    // Post positions the engine on the buffered record, writes the changed fields, writes the
    // record and unlocks it, in that order.
    std::vector<std::string> expected = {"DbeGotoRecord($T,2)"};
    expected.insert(expected.end(), c.fieldCalls.begin(), c.fieldCalls.end());
    expected.push_back("DbeWriteRecord($T)");
    expected.push_back("DbeUnlockRecord($T,2)");
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), "DbeUnlockRecord(*"), expected, vars));
    EXPECT_EQ(form->articles->State(), TDataSetState::dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PostCalls,
    ::testing::Values(
        PostCase{"ThreeFields",
                 {{"BZK", QStringLiteral("Neu")},
                  {"ARTN", QStringLiteral("X-1")},
                  {"EINH", QStringLiteral("   ")}},
                 {
                     "DbeSetEmpty($T,$EINH_NO)",
                     "DbeSetField($T,$ARTN_NO," + Quoted(Padded("X-1", 50)) + ",50)",
                     "DbeSetField($T,$BZK_NO," + Quoted(Padded("Neu", 50)) + ",50)",
                 }},
        PostCase{"Umlauts", {{"ARTN", QStringLiteral("Ä-ß")}},
                 {"DbeSetField($T,$ARTN_NO," + Quoted(Padded("\xC4-\xDF", 50)) + ",50)"}},
        PostCase{"NothingWritten", {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct DeleteCase {
    const char *name;
    // What the engine reports about showing deleted records. It decides how the cursor moves after
    // the delete.
    uint16_t shown;  // DbeGetDeleted's answer
    std::vector<std::string> calls;
};
void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.name; }

class DeleteCalls : public HostCalls, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCalls, DeletesWritesAndSkipsOnlyWhenDeletedRecordsAreHidden) {
    const DeleteCase &c = GetParam();
    const uint16_t shown = c.shown;
    // The hook copies the case's value into the engine's answer and returns success.
    rec.hooks.DbeGetDeleted = [shown](uint16_t *show) { return *show = shown, 0; };
    ASSERT_TRUE(form->articles->Locate(QStringLiteral("ID"), 3, 0));
    rec.Start();
    form->articles->Delete();
    rec.Stop();
    // The calls are compared up to the case's last expected call. That call shows whether the
    // cursor stayed in place or skipped forward.
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), c.calls.back(), vars), c.calls, vars));
    // Deleting ID 3 leaves the cursor on ID 6 either way, and 5 records remain.
    EXPECT_EQ(CurrentId(), 6);
    EXPECT_EQ(form->articles->RecordCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Shown, DeleteCalls,
    ::testing::Values(DeleteCase{"DeletedShown",
                                 1,
                                 {"DbeGetRecordNum($T,0,*)", "DbeDeleteRecord($T)",
                                  "DbeWriteRecord($T)", "DbeGetDeleted(*)", "DbeGetNumFields(*)"}},
                      DeleteCase{"DeletedHidden",
                                 0,
                                 {"DbeGetRecordNum($T,0,*)", "DbeDeleteRecord($T)",
                                  "DbeWriteRecord($T)", "DbeGetDeleted(*)", "DbeSkip($ARTN,1)"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostCalls, AFailedDeleteCancelsTheEnginesUpdate) {
    ASSERT_TRUE(form->articles->Locate(QStringLiteral("ID"), 3, 0));
    // The first record write fails with a lock error after the engine has marked the record
    // deleted.
    rec.Fail("DbeWriteRecord", DBE_E_RECORD_LOCKED, {}, 1);
    rec.Start();
    // The error reaches the caller, and the pending update is cancelled right after the failed
    // write.
    EXPECT_THROW(form->articles->Delete(), EDbEngineError);
    rec.Stop();
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), "DbeCancelUpdate(*"),
                           {"DbeGetRecordNum($T,0,*)", "DbeDeleteRecord($T)", "DbeWriteRecord($T)",
                            "DbeCancelUpdate($T)"},
                           vars));
}

// The buffered article 3 is deleted through another handle; then a lookup
// moves the engine to article 5, or a locate of article 3 itself finds
// nothing and leaves the engine on the next one, 6, since the way back to 3
// fails. Delete goes to the buffered record number and fails there: the
// engine is never asked to delete the record it stands on.
TEST_F(HostCalls, DeleteGoesToTheBufferedRecordAndFailsWhenItIsGone) {
    // Each case moves the engine away from the buffered record in its own way before Delete is
    // called.
    struct Case {
        const char *name;
        std::function<void(TDbTable &)> reposition;
    };
    const Case cases[] = {
        {"a lookup",
         [](TDbTable &t) { t.Lookup(QStringLiteral("ID"), 5, QStringLiteral("ARTN")); }},
        {"a locate that finds nothing",
         [](TDbTable &t) { EXPECT_FALSE(t.Locate(QStringLiteral("ID"), 3, 0)); }},
    };
    // Each case gets a new folder and two forms, so the deletion done in one case does not carry
    // into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostFolder fresh;
        FillHost(fresh);
        // Two forms on the same folder open separate handles. A delete through elsewhere removes
        // the record that here still holds in its buffer.
        HostForm here(fresh.Path()), elsewhere(fresh.Path());
        here.articles->SetIndexName(QStringLiteral("ARTN"));
        // Only the handle of here is substituted, since its calls are the only ones checked.
        const Vars v = {{"T", Num(here.articles->TableHandle())}};
        ASSERT_TRUE(here.articles->Locate(QStringLiteral("ID"), 3, 0));
        ASSERT_TRUE(elsewhere.articles->Locate(QStringLiteral("ID"), 3, 0));
        elsewhere.articles->Delete();
        c.reposition(*here.articles);
        rec.Start();
        try {
            here.articles->Delete();
            ADD_FAILURE() << "a delete of the gone record went through";
        } catch (const EDbEngineError &e) {
            EXPECT_EQ(e.ErrorCode(), DBE_E_RECORD_NOT_FOUND);
            // The message names the table, the engine's text and the buffered record number, 3.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Table_ARTMAIN: The record does not exist. record 3"));
        }
        rec.Stop();
        // The move to record 3 fails, and the error is read at once. No later delete can reach the
        // record the engine stands on.
        EXPECT_TRUE(CallsMatch(From(rec.Calls(), "DbeGotoRecord(*"),
                               {"DbeGotoRecord($T,3)", "DbeGetLastError(*"}, v));
        EXPECT_TRUE(rec.CallsOf("DbeDeleteRecord").empty());
        // Exactly one record is gone, and every other ID can still be found.
        EXPECT_EQ(here.articles->RecordCount(), 5);
        for (int id : {1, 2, 4, 5, 6})
            EXPECT_TRUE(here.articles->Locate(QStringLiteral("ID"), id, 0)) << id;
    }
}

// --- SeekKey ----------------------------------------------------------------

struct SeekCase {
    const char *name;
    const char *key;
    bool exact;
    // The exact DbeSeek call expected. Its third argument is the key's length, 3 for "949" and 2
    // for "50".
    const char *seek;
    bool found;
    // The Ident value of the record the cursor stands on after the seek.
    int ident;
};
void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }

class SeekKeyCalls : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekKeyCalls, SeeksWithATextKeyAndAsksForTheEnds) {
    const SeekCase &c = GetParam();
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    form.settings->SetIndexName(QStringLiteral("Ident"));
    DbeRecorder rec;
    const Vars vars = {{"T", Num(form.settings->TableHandle())},
                       {"I", Num(IndexHandle(*form.settings, "IDENT"))}};
    rec.Start();
    EXPECT_EQ(form.settings->SeekKey(QString::fromLatin1(c.key), c.exact), c.found);
    rec.Stop();
    // A text-key seek is followed by reading both end flags, EOF first and then BOF.
    EXPECT_TRUE(CallsMatch(UpTo(rec.Calls(), "DbeAtBOF(*"),
                           {c.seek, "DbeAtEOF($T,*)", "DbeAtBOF($T,*)"}, vars));
    EXPECT_EQ(form.settings->FieldByName(QStringLiteral("Ident"))->AsInteger(), c.ident);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SeekKeyCalls,
    ::testing::Values(SeekCase{"ExactFound", "949", true, R"(DbeSeek($I,"949",3,2,2,*))", true, 949},
                      SeekCase{"NearestFound", "949", false, R"(DbeSeek($I,"949",3,2,1,*))", true,
                               949},
                      // A hard seek on a missing key ends at EOF: the last record.
                      SeekCase{"ExactMissing", "500", true, R"(DbeSeek($I,"500",3,2,2,*))", false,
                               949},
                      // A soft seek stands on the next greater key.
                      SeekCase{"NearestMissing", "50", false, R"(DbeSeek($I,"50",2,2,1,*))", false,
                               100}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SeekKeyCallsNatural, InNaturalOrderTheSeekGoesToHandleMinusOneAndFails) {
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    // With an empty index name the table is in natural order and has no index to seek.
    form.settings->SetIndexName(QString());
    DbeRecorder rec;
    rec.Start();
    try {
        form.settings->SeekKey(QStringLiteral("949"), true);
        ADD_FAILURE() << "no error";
    } catch (const EDbEngineError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("DbTableSettings: "))) << e.what();
        EXPECT_EQ(e.ErrorCode(), DBE_E_INVALID_HANDLE);
    }
    ASSERT_FALSE(rec.Calls().empty());
    // The seek uses the handle -1, seen in its unsigned 32-bit form 4294967295, and the engine
    // rejects it as an invalid handle.
    EXPECT_TRUE(Glob(R"(DbeSeek(4294967295,"949",3,2,2,*))", rec.Calls().front()))
        << rec.Calls().front();
}

// --- blobs ------------------------------------------------------------------

class BlobCalls : public ::testing::Test {
protected:
    void SetUp() override {
        FillHost(folder);
        form = std::make_unique<HostForm>(folder.Path());
        form->settings->SetIndexName(QStringLiteral("Ident"));
        // The memo field of the settings table. Its "#n" number is stored under M.
        memo = form->settings->FieldByName(QStringLiteral("MemoItem"));
        vars = {{"T", Num(form->settings->TableHandle())}, {"M", "#" + Num(memo->FieldNo())}};
    }

    HostFolder folder;
    std::unique_ptr<HostForm> form;
    TField *memo = nullptr;
    DbeRecorder rec;
    Vars vars;
};

// The memo of the record with Ident 100 is 100 bytes long.
TEST_F(BlobCalls, AMemoOfLength100IsReadWithACacheOf101AndYields100Bytes) {
    ASSERT_TRUE(form->settings->SeekKey(QStringLiteral("100"), true));
    rec.Start();
    auto stream = form->settings->CreateBlobStream(memo, TBlobStreamMode::bmRead);
    rec.Stop();
    // Field type and record number are read first, then the memo's type and length. The read asks
    // for 101 bytes, one more than the length, and the stream still holds exactly 100.
    EXPECT_TRUE(CallsMatch(rec.Calls(),
                           {
                               "DbeGetFieldType($T,$M,*)",
                               "DbeGetRecordNum($T,2,*)",
                               "DbeGetFieldType($T,$M,*)",
                               "DbeGetMemoDataType($T,$M,*)",
                               "DbeGetMemoLength($T,$M,*)",
                               "DbeGetField($T,$M,buf,&101,0)",
                           },
                           vars));
    EXPECT_EQ(stream->Size(), 100);
    EXPECT_EQ(stream->ReadAll().toStdString(), Memo100());
}

TEST_F(BlobCalls, ASecondStreamOnTheSameRecordReusesTheCacheFromTheStart) {
    ASSERT_TRUE(form->settings->SeekKey(QStringLiteral("100"), true));
    auto first = form->settings->CreateBlobStream(memo, TBlobStreamMode::bmRead);
    char buffer[10];
    // The first stream's position is moved 10 bytes in, so the second stream must start at 0 on
    // its own.
    ASSERT_EQ(first->Read(buffer, 10), 10);
    rec.Start();
    auto second = form->settings->CreateBlobStream(memo, TBlobStreamMode::bmRead);
    rec.Stop();
    // On the same record only the field type is asked again, and the cached memo serves the second
    // stream.
    EXPECT_TRUE(CallsMatch(rec.Calls(), {"DbeGetFieldType($T,$M,*)"}, vars));
    EXPECT_EQ(second->ReadAll().toStdString(), Memo100());
}

struct BlobFailure {
    const char *name;
    const char *call;
    // The engine code that the named call is forced to return.
    int32_t code;
};
void PrintTo(const BlobFailure &c, std::ostream *os) { *os << c.name; }

class BlobLoadFailures : public BlobCalls, public ::testing::WithParamInterface<BlobFailure> {};

TEST_P(BlobLoadFailures, ARecordTheEngineNoLongerHasGivesAnEmptyStream) {
    const BlobFailure &c = GetParam();
    // The buffered record is the one with Ident 949. Positioning the engine for the load targets
    // record number 2.
    ASSERT_TRUE(form->settings->SeekKey(QStringLiteral("949"), true));
    // Another record number makes the load position the engine first.
    rec.hooks.DbeGetRecordNum = [](DBEHANDLE, uint16_t, uint32_t *n) { return *n = 1, 0; };
    // The named call fails with the case's code each time it is made.
    rec.Fail(c.call, c.code);
    rec.Start();
    auto stream = form->settings->CreateBlobStream(memo, TBlobStreamMode::bmRead);
    rec.Stop();
    ASSERT_TRUE(stream);
    // These codes mean the record is gone or there is no current record, so the stream opens empty
    // instead of throwing.
    EXPECT_EQ(stream->Size(), 0);
    EXPECT_TRUE(stream->ReadAll().isEmpty());
    // The failing call is made only once, and the layer positions on record 2 before loading.
    EXPECT_EQ(rec.CallsOf(c.call).size(), 1u);
    EXPECT_TRUE(Contains(rec.Calls(), Expand("DbeGotoRecord($T,2)", vars)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BlobLoadFailures,
    ::testing::Values(BlobFailure{"GotoRecordNotFound", "DbeGotoRecord", DBE_E_RECORD_NOT_FOUND},
                      BlobFailure{"MemoLengthNoCurrentRecord", "DbeGetMemoLength",
                                  DBE_E_NO_CURRENT_RECORD},
                      BlobFailure{"MemoLengthNotFound", "DbeGetMemoLength", DBE_E_RECORD_NOT_FOUND},
                      BlobFailure{"GetFieldNotFound", "DbeGetField", DBE_E_RECORD_NOT_FOUND},
                      BlobFailure{"GetFieldNoCurrentRecord", "DbeGetField",
                                  DBE_E_NO_CURRENT_RECORD}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BlobCalls, OtherFailuresWhileLoadingAreRaisedWithTheCursorsName) {
    ASSERT_TRUE(form->settings->SeekKey(QStringLiteral("949"), true));
    // An I/O code on the memo read is not one of the codes that give an empty stream.
    rec.Fail("DbeGetField", DBE_E_IO);
    try {
        form->settings->CreateBlobStream(memo, TBlobStreamMode::bmRead);
        ADD_FAILURE() << "no error";
    } catch (const EDbEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), DBE_E_IO);
        // The message is the cursor's name, a colon, and the engine's status text for the code.
        EXPECT_EQ(e.message(), QStringLiteral("DbTableSettings: ") + QString::fromLatin1(DbeStatusText(DBE_E_IO)));
    }
}

}  // namespace
