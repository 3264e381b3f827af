// Filters in the forms the database layer builds them.
#include "engine_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dbetest {
namespace {

class Filter : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        // The length goes in as the buffer's size, so the call can report a format that would not
        // fit.
        uint16_t length = sizeof savedFormat_;
        // The current format is saved so that TearDown can put it back for the tests that follow.
        ASSERT_EQ(DbeGetDateFormat(savedFormat_, &length), DBE_SUCCESS);
        // Date literals in the expressions, such as ctod("24.12.2025"), are read in this format,
        // while the rows give their dates as yyyymmdd.
        ASSERT_EQ(DbeSetDateFormat("DD.MM.yyyy"), DBE_SUCCESS);
        // Rows: row 3 has an empty ARTN, LAART and DAT; row 6's BEZ holds brackets and AND inside
        // its text. The ARTN tag indexes ARTN, and recnos_ receives the record numbers in row
        // order.
        table_ =
            MakeTable("flt.tbl", "ARTN,String,10;ID,Integer;LAART,Logical;BEZ,String,30;DAT,Date",
                      {{"ARTN", "ARTN"}}, {"ARTN", "ID", "LAART", "BEZ", "DAT"},
                      {{"A1", "5", "T", "a\"b", "20251224"},
                       {"A10", "6", "F", "ab", "20251225"},
                       {"", "7", "", "AB", ""},
                       {"ab", "5", "T", "x", "20251224"},
                       {"AB", "8", "F", "a", ""},
                       {"Z9", "9", "F",
                        "Gr\xF6\xDF"
                        "e (M4) AND Mutter",
                        ""}},
                      &recnos_);
    }
    void TearDown() override {
        DbeSetDateFormat(savedFormat_);
        EngineTest::TearDown();
    }

    // Turns the 1-based row positions of a case into record numbers; for example, {1, 4} gives
    // recnos_[0] and recnos_[3].
    Recnos Pick(std::initializer_list<int> rows) const {
        Recnos out;
        for (int r : rows)
            out.push_back(recnos_[r - 1]);
        return out;
    }

    char savedFormat_[32] = {};
    DBEHANDLE table_ = 0;
    Recnos recnos_;
};

TEST_F(Filter, ExpressionsOfTheDatabaseLayerSelectTheirRecords) {
    struct Case {
        const char *expression;
        // With exact 0, a text compare matches on the given prefix: "A" selects "A1", "A10" and
        // "AB" (rows 1, 2 and 5) but not "ab". With exact 1, it selects nothing. "A1" inexact also
        // takes "A10".
        uint16_t exact;
        std::initializer_list<int> rows;
    };
    const Case cases[] = {
        {R"((ARTN="A1"))", 1, {1}},
        {R"((ARTN="A1"))", 0, {1, 2}},
        {R"((ARTN="A"))", 0, {1, 2, 5}},
        {R"((ARTN="A"))", 1, {}},
        {R"((ID=5))", 1, {1, 4}},
        {R"((empty(ARTN)))", 1, {3}},
        {R"((UPPER(ARTN)=UPPER("ab")))", 1, {4, 5}},
        {R"((LAART=.TRUE.))", 1, {1, 4}},
        {R"((BEZ="a"+ Chr(34) + "b"))", 1, {1}},
        {R"((DAT=ctod("24.12.2025")))", 1, {1, 4}},
        {R"((ARTN="A1") AND (ID=5))", 0, {1}},
        {R"((ID=5) AND (LAART=.TRUE.) AND (UPPER(ARTN)=UPPER("AB")))", 1, {4}},
        // Brackets and AND inside a quoted text are text; UPPER folds umlauts.
        {"(BEZ=\"Gr\xF6\xDF"
         "e (M4) AND Mutter\")",
         1,
         {6}},
        {"(UPPER(BEZ)=UPPER(\"GR\xD6\xDF"
         "E (m4)\"))",
         0,
         {6}},
    };
    // The walk through the tag meets matches in key order, so its result is sorted before it is
    // compared with the row-order list.
    const DBEHANDLE index = IndexOf(table_, "ARTN");
    // Each case runs once through the plain filter and once through the optimized one, and both
    // must select the same records.
    for (bool optimized : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(optimized ? "DbeSetOptFilter " : "DbeSetFilter ") +
                         c.expression + " exact " + std::to_string(c.exact));
            // Exactness is a setting of the table, so each case sets it again before its filter.
            ASSERT_EQ(DbeSetExact(table_, c.exact), DBE_SUCCESS);
            ASSERT_EQ(optimized ? DbeSetOptFilter(table_, c.expression, 0)
                                : DbeSetFilter(table_, c.expression),
                      DBE_SUCCESS)
                << LastError();
            const Recnos expected = Pick(c.rows);
            EXPECT_EQ(Walk(table_, table_, true), expected);
            // A backward walk, reversed, must equal the forward one; this checks that stepping
            // back also skips every rejected row.
            Recnos backward = Walk(table_, table_, false);
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(backward, expected);
            Recnos byIndex = Walk(index, table_, true);
            std::sort(byIndex.begin(), byIndex.end());
            EXPECT_EQ(byIndex, expected);
            // Each filter is cleared before the next case. Otherwise it would still apply
            // alongside the next one, since plain and optimized filters both count.
            ASSERT_EQ(optimized ? DbeClearOptFilter(table_) : DbeClearFilter(table_), DBE_SUCCESS);
        }
    }
    // Once every filter is cleared, all six rows are visible again.
    ASSERT_EQ(Walk(table_, table_).size(), recnos_.size());
}

// Few matches among many rows: the walk has to refill past long runs of
// rejected rows, forward and backward, in natural and index order.
// A value of another kind than its field holds is refused when the filter
// is set, with an engine error, never later as a C++ exception out of a
// walk.
TEST_F(Filter, ValueOfTheWrongKindForItsFieldIsRefused) {
    // A second table supplies Memo and Numeric fields, which the fixture's table lacks.
    const DBEHANDLE memoTable = MakeTable("memo.tbl", "ARTN,String,10;M,Memo;N,Numeric,8,2", {},
                                          {"ARTN", "M", "N"}, {{"A1", "x", "1.5"}});
    const struct {
        DBEHANDLE table;
        const char *expression;
    } cases[] = {
        {table_, R"((ID="5"))"},
        {table_, R"((DAT="24.12.2025"))"},
        {table_, R"((LAART="T"))"},
        {table_, R"((ARTN=.TRUE.))"},
        {table_, R"((ARTN=ctod("24.12.2025")))"},
        {table_, R"((ARTN="A1") AND (ID="5"))"},
        {table_, R"((UPPER(ID)=UPPER("5")))"},
        {memoTable, R"((M="x"))"},
        {memoTable, R"((M=x))"},
        {memoTable, R"((N="1.5"))"},
        {memoTable, R"((N=.FALSE.))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        for (bool optimized : {false, true}) {
            // Both forms of the filter refuse a mismatched value when it is set. They give
            // DBE_E_FILTER_SYNTAX, and the error text says "does not suit".
            EXPECT_EQ(optimized ? DbeSetOptFilter(c.table, c.expression, 0)
                                : DbeSetFilter(c.table, c.expression),
                      DBE_E_FILTER_SYNTAX);
            EXPECT_EQ(LastErrorCode(), uint32_t(DBE_E_FILTER_SYNTAX));
            EXPECT_NE(LastErrorText().find("does not suit"), std::string::npos) << LastErrorText();
        }
        ASSERT_EQ(DbeGotoTop(c.table), DBE_SUCCESS);
        uint16_t result = 9;
        // Evaluating the expression on the current record applies the same kind check.
        EXPECT_EQ(DbeEvalLogicalExpr(c.table, c.expression, &result), DBE_E_FILTER_SYNTAX);
        // A refused filter leaves none in place, so the walk sees every row: six in the fixture's
        // table, one in memoTable.
        EXPECT_EQ(Walk(c.table, c.table).size(), c.table == table_ ? recnos_.size() : 1u);
    }
}

TEST_F(Filter, SparseFilterOverManyRowsMeetsEveryMatchOnce) {
    Rows rows;
    for (int i = 0; i < 1300; ++i) {
        char artn[16];
        // 37 shares no factor with 1300, so (i * 37) % 1300 gives each key N0000 to N1299 exactly
        // once, but in an order unlike the append order.
        std::snprintf(artn, sizeof artn, "N%04d", (i * 37) % 1300);
        // GRP is i % 100, so GRP 7 falls on i = 7, 107, …, 1207. That makes 13 matches, each
        // followed by 99 rejected rows.
        rows.push_back({artn, std::to_string(i % 100)});
    }
    Recnos recnos;
    DBEHANDLE t = MakeTable("sparse.tbl", "ARTN,String,10;GRP,Integer", {{"ARTN", "ARTN"}},
                            {"ARTN", "GRP"}, rows, &recnos);
    Recnos natural, byKey;
    std::vector<std::pair<std::string, uint32_t>> keyed;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][1] == "7") {
            natural.push_back(recnos[i]);
            keyed.push_back({rows[i][0], recnos[i]});
        }
    // The keys are zero-padded to four digits, so sorting them as strings yields the index's key
    // order.
    std::sort(keyed.begin(), keyed.end());
    for (const auto &k : keyed)
        byKey.push_back(k.second);
    ASSERT_EQ(natural.size(), 13u);

    ASSERT_EQ(DbeSetOptFilter(t, "(GRP=7)", 0), DBE_SUCCESS);
    for (DBEHANDLE order : {t, IndexOf(t, "ARTN")}) {
        const Recnos &expected = order == t ? natural : byKey;
        SCOPED_TRACE(order == t ? "natural" : "index");
        EXPECT_EQ(Walk(order, t, true), expected);
        Recnos backward = Walk(order, t, false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);
    }
}

TEST_F(Filter, FilteredOutRecordIsNotVisible) {
    // With exact on, ID=5 keeps rows 1 and 4.
    ASSERT_EQ(DbeSetExact(table_, 1), DBE_SUCCESS);
    ASSERT_EQ(DbeSetOptFilter(table_, R"((ID=5))", 0), DBE_SUCCESS);
    uint16_t visible = 9;
    // Going to recnos_[1] (row 2, ID 6) succeeds even though the filter hides it; visibility is
    // asked for separately.
    ASSERT_EQ(DbeGotoRecord(table_, recnos_[1]), DBE_SUCCESS);
    ASSERT_EQ(DbeIsRecordVisible(table_, &visible), DBE_SUCCESS);
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(DbeGotoRecord(table_, recnos_[3]), DBE_SUCCESS);
    ASSERT_EQ(DbeIsRecordVisible(table_, &visible), DBE_SUCCESS);
    EXPECT_EQ(visible, 1);
}

// A count takes the filters only when asked to, and then both of them;
// the order it is asked through does not matter.
TEST_F(Filter, RecordCountTakesTheFiltersOnlyWhenAsked) {
    ASSERT_EQ(DbeSetExact(table_, 1), DBE_SUCCESS);
    // Expected counts: ID=5 keeps rows 1 and 4; UPPER(ARTN)=UPPER("ab") keeps rows 4 ("ab") and 5
    // ("AB"); both together keep only row 4.
    const struct {
        const char *plain, *optimized;
        uint32_t filtered;
    } filters[] = {
        {"", "", 6},
        {R"((ID=5))", "", 2},
        {"", R"((UPPER(ARTN)=UPPER("ab")))", 2},
        {R"((ID=5))", R"((UPPER(ARTN)=UPPER("ab")))", 1},
    };
    // Only DBE_RESPECT_FILTERS, with or without DBE_FRESH_COUNT, counts through the filters. Every
    // other option counts all six rows.
    const struct {
        uint16_t option;
        bool filtered;
    } options[] = {
        {DBE_RESPECT_FILTERS, true},
        {DBE_IGNORE_FILTERS, false},
        {DBE_RESPECT_SCOPES, false},
        {DBE_RESPECT_FILTERS + DBE_FRESH_COUNT, true},
        {DBE_IGNORE_FILTERS + DBE_FRESH_COUNT, false},
        {DBE_RESPECT_SCOPES + DBE_FRESH_COUNT, false},
    };
    for (const auto &f : filters) {
        ASSERT_EQ(DbeSetFilter(table_, f.plain), DBE_SUCCESS);
        // An empty expression sets the filter to no condition, as the first row's count of six
        // shows.
        ASSERT_EQ(DbeSetOptFilter(table_, f.optimized, DBE_RESOLVE_DYNAMIC), DBE_SUCCESS);
        for (const auto &o : options) {
            // The count must be the same whether asked through the table or through its tag.
            for (DBEHANDLE order : {table_, IndexOf(table_, "ARTN")}) {
                SCOPED_TRACE(std::string(f.plain) + " " + f.optimized + ", option " +
                             std::to_string(o.option) + (order == table_ ? ", table" : ", tag"));
                uint32_t count = 99;
                ASSERT_EQ(DbeGetRecordCount(order, o.option, &count), DBE_SUCCESS);
                EXPECT_EQ(count, o.filtered ? f.filtered : 6u);
            }
        }
    }
}

TEST_F(Filter, GetOptFilterTellsNoneFromTooSmall) {
    const char *expression = R"((ARTN="A1") AND (ID=5))";
    char buffer[128];
    uint16_t length = sizeof buffer;
    // With no filter set, the answer is DBE_E_NO_FILTER whatever the buffer.
    EXPECT_EQ(DbeGetOptFilter(table_, buffer, &length), DBE_E_NO_FILTER);
    length = 0;
    EXPECT_EQ(DbeGetOptFilter(table_, nullptr, &length), DBE_E_NO_FILTER);

    ASSERT_EQ(DbeSetOptFilter(table_, expression, 0), DBE_SUCCESS);
    length = 0;
    // A length of 0 draws DBE_E_BUFFER_TOO_SMALL, and the length is set to the expression's length
    // without a terminator.
    EXPECT_EQ(DbeGetOptFilter(table_, nullptr, &length), DBE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, std::strlen(expression));
    length = sizeof buffer;
    EXPECT_EQ(DbeGetOptFilter(table_, buffer, &length), DBE_SUCCESS);
    EXPECT_STREQ(buffer, expression);
    // The two filters are separate.
    length = sizeof buffer;
    // Setting the optimized filter leaves the plain filter unset.
    EXPECT_EQ(DbeGetFilter(table_, buffer, &length), DBE_E_NO_FILTER);

    ASSERT_EQ(DbeClearOptFilter(table_), DBE_SUCCESS);
    length = sizeof buffer;
    EXPECT_EQ(DbeGetOptFilter(table_, buffer, &length), DBE_E_NO_FILTER);
}

TEST_F(Filter, EvalLogicalExprJudgesTheCurrentRecord) {
    struct Case {
        const char *expression;
        uint16_t exact;
        uint16_t result;
    };
    const Case cases[] = {
        {R"((ARTN="A1"))", 1, 1},
        {R"((ID=6))", 1, 0},
        {R"((BEZ="a"+ Chr(34) + "b") AND (LAART=.TRUE.))", 1, 1},
        {R"((DAT=ctod("24.12.2025")))", 1, 1},
        {R"((DAT=ctod("25.12.2025")))", 1, 0},
        {R"((ARTN="A"))", 0, 1},
        {R"((ARTN="A"))", 1, 0},
        {R"((empty(ARTN)))", 1, 0},
    };
    // Every case judges row 1: ARTN "A1", ID 5, LAART true, BEZ a"b, DAT 24.12.2025.
    ASSERT_EQ(DbeGotoRecord(table_, recnos_[0]), DBE_SUCCESS);
    for (DBEHANDLE order : {table_, IndexOf(table_, "ARTN")}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.expression) + " exact " + std::to_string(c.exact));
            // Exactness is set on the table, and evaluation through the tag follows it too.
            ASSERT_EQ(DbeSetExact(table_, c.exact), DBE_SUCCESS);
            uint16_t result = 9;
            ASSERT_EQ(DbeEvalLogicalExpr(order, c.expression, &result), DBE_SUCCESS) << LastError();
            EXPECT_EQ(result, c.result);
        }
    }
    // Evaluating expressions leaves the record pointer where it was.
    EXPECT_EQ(RecNo(table_), recnos_[0]);
}

} // namespace
} // namespace dbetest
