// The in-memory result table: the check appends its findings in the order it
// finds them and the grid walks them in that order, so append order, the end
// flags, the current record after each edit, and the notification bracket
// around bulk fills are what the tool relies on.
#include "exceptions.h"
#include "km_table.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// IDs and article numbers deliberately out of order: nothing may sort them.
const KmRow kRows[] = {
    {30, QStringLiteral("Mutter M8"), QStringLiteral("B-200"), QStringLiteral("10"), false},
    {10, QStringLiteral("Schraube M8"), QStringLiteral("C-300"), QStringLiteral("5"), true},
    {20, QStringLiteral("Scheibe 8"), QStringLiteral("A-100"), QStringLiteral("0"), false},
};

// Appends the first rows entries of kRows, so rows must lie between 0 and 3; zero gives an open,
// empty table.
std::unique_ptr<TMemTable> Filled(int rows = 3) {
    auto km = MakeKm();
    for (int i = 0; i < rows; ++i)
        AppendKm(*km, kRows[i]);
    return km;
}

// Stops on Eof, which the move cases show is not set by a Next onto the last record but by one
// past it, so the last record is still collected.
std::vector<int> WalkForward(TMemTable &km) {
    std::vector<int> ids;
    for (km.First(); !km.Eof(); km.Next())
        ids.push_back(CurrentId(km));
    return ids;
}

// Last sets Eof but not Bof, and Prior onto the first record leaves Bof false, so the loop
// collects the first record and ends on the Prior past it.
std::vector<int> WalkBackward(TMemTable &km) {
    std::vector<int> ids;
    for (km.Last(); !km.Bof(); km.Prior())
        ids.push_back(CurrentId(km));
    return ids;
}

// -1 stands for "no current record".
int CurrentOrNone(TMemTable &km) {
    // IsEmpty is checked first, so CurrentId is called only when a record exists.
    return km.IsEmpty() ? -1 : CurrentId(km);
}

// Expects 30, 10, 20 both ways round: neither the IDs nor the article numbers, which would sort as
// A-100, B-200, C-300, decide the order.
TEST(MemTable, KeepsAppendOrderInBothDirections) {
    auto km = Filled();
    EXPECT_EQ(km->RecordCount(), 3);
    EXPECT_EQ(WalkForward(*km), (std::vector<int>{30, 10, 20}));
    EXPECT_EQ(WalkBackward(*km), (std::vector<int>{20, 10, 30}));

    std::vector<QString> artn;
    for (km->First(); !km->Eof(); km->Next())
        artn.push_back(km->FieldByName("ARTN")->AsString());
    EXPECT_EQ(artn, (std::vector<QString>{"B-200", "C-300", "A-100"}));
}

// Each case starts from a freshly filled table, makes its moves and checks both end flags and the
// record it stands on. An empty table has both flags set; otherwise First sets Bof and Last sets
// Eof even with one record, Next onto the last record leaves Eof false, and a move past an end
// keeps the current record. Passing an end adds no extra step: after four Next calls from the
// first of three records, one Prior lands on 10.
TEST(MemTable, EndFlagsAndCurrentRecordAfterMoves) {
    using Moves = std::function<void(TMemTable &)>;
    struct Case {
        const char *name;
        int rows;
        Moves moves;
        bool eof, bof;
        int current;
    };
    const Case cases[] = {
        {"empty, opened", 0, [](TMemTable &) {}, true, true, -1},
        {"empty, First Next", 0,
         [](TMemTable &t) {
             t.First();
             t.Next();
         },
         true, true, -1},
        {"empty, Last Prior", 0,
         [](TMemTable &t) {
             t.Last();
             t.Prior();
         },
         true, true, -1},
        {"one, First", 1, [](TMemTable &t) { t.First(); }, false, true, 30},
        {"one, First Next", 1,
         [](TMemTable &t) {
             t.First();
             t.Next();
         },
         true, false, 30},
        {"one, Last", 1, [](TMemTable &t) { t.Last(); }, true, false, 30},
        {"First", 3, [](TMemTable &t) { t.First(); }, false, true, 30},
        {"First Next", 3,
         [](TMemTable &t) {
             t.First();
             t.Next();
         },
         false, false, 10},
        {"Next up to the last", 3,
         [](TMemTable &t) {
             t.First();
             t.Next();
             t.Next();
         },
         false, false, 20},
        {"Next past the end", 3,
         [](TMemTable &t) {
             t.First();
             t.Next();
             t.Next();
             t.Next();
         },
         true, false, 20},
        {"Next twice past the end", 3,
         [](TMemTable &t) {
             t.First();
             for (int i = 0; i < 5; ++i)
                 t.Next();
         },
         true, false, 20},
        {"Prior after passing the end", 3,
         [](TMemTable &t) {
             t.First();
             for (int i = 0; i < 4; ++i)
                 t.Next();
             t.Prior();
         },
         false, false, 10},
        {"Prior before the start", 3,
         [](TMemTable &t) {
             t.First();
             t.Prior();
         },
         false, true, 30},
        {"Prior back to the first", 3,
         [](TMemTable &t) {
             t.First();
             t.Next();
             t.Prior();
         },
         false, false, 30},
        {"Prior past the first", 3,
         [](TMemTable &t) {
             t.First();
             t.Next();
             t.Prior();
             t.Prior();
         },
         false, true, 30},
        {"Last", 3, [](TMemTable &t) { t.Last(); }, true, false, 20},
        {"Last Next", 3,
         [](TMemTable &t) {
             t.Last();
             t.Next();
         },
         true, false, 20},
        {"Last Prior", 3,
         [](TMemTable &t) {
             t.Last();
             t.Prior();
         },
         false, false, 10},
        {"Prior past the start then Next", 3,
         [](TMemTable &t) {
             t.First();
             t.Prior();
             t.Prior();
             t.Next();
         },
         false, false, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto km = Filled(c.rows);
        c.moves(*km);
        EXPECT_EQ(km->Eof(), c.eof);
        EXPECT_EQ(km->Bof(), c.bof);
        EXPECT_EQ(CurrentOrNone(*km), c.current);
    }
}

// Each case is checked by state, current record, count and forward walk. Delete moves to the
// following record or, for the last, the preceding one; Cancel of an Append returns to the record
// current before it; a move during an Append with a written field posts the new record at the end,
// giving 30, 10, 20, 7.
TEST(MemTable, CurrentRecordAndContentsAfterEditing) {
    using Steps = std::function<void(TMemTable &)>;
    struct Case {
        const char *name;
        int rows;
        Steps steps;
        int current;
        std::vector<int> ids;
    };
    // Captured by reference in the cases whose lambdas write [&]; it writes ID on whatever record
    // is being edited or appended.
    const auto setId = [](TMemTable &t, int id) { t.FieldByName("ID")->SetAsInteger(id); };
    const Case cases[] = {
        {"append to empty",
         0,
         [](TMemTable &t) {
             AppendKm(t, {7, "", "", "", false});
         },
         7,
         {7}},
        {"append from the first",
         3,
         [](TMemTable &t) {
             t.First();
             AppendKm(t, {7, "", "", "", false});
         },
         7,
         {30, 10, 20, 7}},
        {"edit the middle",
         3,
         [&](TMemTable &t) {
             t.First();
             t.Next();
             t.Edit();
             setId(t, 11);
             t.Post();
         },
         11,
         {30, 11, 20}},
        {"edit after passing the end",
         3,
         [&](TMemTable &t) {
             // Next past the end leaves the cursor on 20, so the edit changes that record to 21.
             t.Last();
             t.Next();
             t.Edit();
             setId(t, 21);
             t.Post();
         },
         21,
         {30, 10, 21}},
        {"edit after Prior before the start",
         3,
         [&](TMemTable &t) {
             t.First();
             // Prior before the start keeps 30 current, so the edit lands on the first record.
             t.Prior();
             t.Edit();
             setId(t, 31);
             t.Post();
         },
         31,
         {31, 10, 20}},
        {"cancel an edit",
         3,
         [&](TMemTable &t) {
             t.First();
             t.Next();
             t.Edit();
             setId(t, 11);
             t.Cancel();
         },
         10,
         {30, 10, 20}},
        {"cancel an append from the middle",
         3,
         [&](TMemTable &t) {
             t.First();
             t.Next();
             t.Append();
             setId(t, 7);
             t.Cancel();
         },
         10,
         {30, 10, 20}},
        {"cancel an append after passing the end",
         3,
         [&](TMemTable &t) {
             t.Last();
             t.Next();
             t.Append();
             setId(t, 7);
             t.Cancel();
         },
         20,
         {30, 10, 20}},
        {"cancel an append to empty",
         0,
         [&](TMemTable &t) {
             t.Append();
             setId(t, 7);
             t.Cancel();
         },
         -1,
         {}},
        {"moving posts a written append",
         3,
         [&](TMemTable &t) {
             t.First();
             t.Append();
             setId(t, 7);
             t.First();
         },
         30,
         {30, 10, 20, 7}},
        {"delete the middle",
         3,
         [](TMemTable &t) {
             t.First();
             t.Next();
             t.Delete();
         },
         20,
         {30, 20}},
        {"delete the last",
         3,
         [](TMemTable &t) {
             t.Last();
             t.Delete();
         },
         10,
         {30, 10}},
        {"delete the only", 1, [](TMemTable &t) { t.Delete(); }, -1, {}},
        {"empty the table",
         3,
         [](TMemTable &t) {
             t.Next();
             t.EmptyTable();
         },
         -1,
         {}},
        {"empty while appending",
         3,
         [&](TMemTable &t) {
             t.Append();
             setId(t, 7);
             // EmptyTable during an Append drops the pending record as well, leaving the table
             // empty and back in browse state.
             t.EmptyTable();
         },
         -1,
         {}},
        {"append after emptying",
         3,
         [](TMemTable &t) {
             t.EmptyTable();
             AppendKm(t, {7, "", "", "", false});
         },
         7,
         {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto km = Filled(c.rows);
        c.steps(*km);
        // No case may leave the table editing or inserting, including those ending in Cancel,
        // Delete, EmptyTable or a move.
        EXPECT_EQ(km->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(CurrentOrNone(*km), c.current);
        EXPECT_EQ(km->RecordCount(), static_cast<int>(c.ids.size()));
        EXPECT_EQ(km->IsEmpty(), c.ids.empty());
        EXPECT_EQ(WalkForward(*km), c.ids);
    }
}

// Changes ARTN and DEL of the middle record and compares every field of every row as text in
// Fields() order; DEL, which was true for ID 10, now reads "False" there like the others, and the
// other fields and rows are untouched.
TEST(MemTable, EditKeepsTheOtherFieldsAndRecords) {
    auto km = Filled();
    km->First();
    km->Next();
    km->Edit();
    km->FieldByName("ARTN")->SetAsString("C-301");
    km->FieldByName("DEL")->SetAsBoolean(false);
    km->Post();

    std::vector<QString> rows;
    for (km->First(); !km->Eof(); km->Next()) {
        QStringList row;
        for (TField *f : km->Fields())
            row << f->AsString();
        rows.push_back(row.join(u'|'));
    }
    EXPECT_EQ(rows,
              (std::vector<QString>{"30|Mutter M8|B-200|10|False", "10|Schraube M8|C-301|5|False",
                                    "20|Scheibe 8|A-100|0|False"}));
}

// Locate moves the cursor only on a match, and afterNext checks that the move is real: locating 30
// from the last record and then calling Next gives 10. A string key "10" matches the integer ID
// 10. A miss leaves the cursor where it was, also past the end, where Next stays on 20.
TEST(MemTable, LocateMovesOnlyWhenFound) {
    struct Case {
        QVariant key;
        int startMoves; // Next calls after First before locating
        bool found;
        int current;
        int afterNext; // current after one Next: the cursor must follow
    };
    const Case cases[] = {
        {QVariant(20), 0, true, 20, 20},  {QVariant(10), 2, true, 10, 20},
        {QVariant(30), 2, true, 30, 10},  {QVariant(QStringLiteral("10")), 0, true, 10, 20},
        {QVariant(99), 1, false, 10, 20}, {QVariant(99), 0, false, 30, 10},
        {QVariant(99), 3, false, 20, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString() + " after " + std::to_string(c.startMoves));
        auto km = Filled();
        km->First();
        for (int i = 0; i < c.startMoves; ++i)
            km->Next();
        EXPECT_EQ(km->Locate("ID", c.key, 0), c.found);
        EXPECT_EQ(CurrentId(*km), c.current);
        km->Next();
        EXPECT_EQ(CurrentId(*km), c.afterNext);
    }
}

// Two DisableControls calls need two EnableControls calls; the append, edit and moves in between
// are all held back, and the second enable sends a single deDataSetChange in their place.
TEST(MemTable, DisabledControlsHearOneChangeWhenTheLastDisableIsMatched) {
    auto km = Filled();
    TDataSource source;
    source.SetDataSet(km.get());
    std::vector<TDataEvent> heard;
    QObject::connect(&source, &TDataSource::dataChanged,
                     [&](TDataEvent e, qintptr) { heard.push_back(e); });

    km->DisableControls();
    km->DisableControls();
    AppendKm(*km, {40, "", "", "", false});
    km->First();
    km->Next();
    km->Edit();
    km->FieldByName("STK")->SetAsString("3");
    km->Post();
    km->EnableControls();
    km->Last();
    EXPECT_TRUE(heard.empty());

    km->EnableControls();
    EXPECT_EQ(heard, std::vector<TDataEvent>{TDataEvent::deDataSetChange});

    // A surplus enable must not leave the count below zero: the next
    // bracket still holds back notifications.
    km->EnableControls();
    heard.clear();
    km->DisableControls();
    km->First();
    EXPECT_TRUE(heard.empty());
    km->EnableControls();
    EXPECT_EQ(heard, std::vector<TDataEvent>{TDataEvent::deDataSetChange});

    // Enabled again, moves reach the view one by one.
    heard.clear();
    km->Next();
    EXPECT_FALSE(heard.empty());
}

// A data set sends its notifications only while something listens: every
// view that follows it hears each move, also after another view stopped
// following or a view came and went, and one connected straight to the
// data set hears them too.
TEST(MemTable, EveryViewStillFollowingHearsTheMoves) {
    auto km = Filled();
    // Attaches a data source and counts only deDataSetScroll events; the First call here adds
    // none, since first hears two of its three moves and passing one of its two.
    auto follower = [&](TDataSource &source, int &moves) {
        source.SetDataSet(km.get());
        QObject::connect(&source, &TDataSource::dataChanged, [&moves](TDataEvent e, qintptr) {
            moves += e == TDataEvent::deDataSetScroll;
        });
    };
    int firstMoves = 0, secondMoves = 0, directMoves = 0;
    TDataSource first;
    follower(first, firstMoves);
    {
        // passing is destroyed at the end of this block, and the later counts show first and
        // second still hear each move.
        TDataSource passing;
        int passingMoves = 0;
        follower(passing, passingMoves);
        km->First();
        km->Next();
        EXPECT_EQ(passingMoves, 1);
    }
    TDataSource second;
    follower(second, secondMoves);
    km->Next();
    EXPECT_EQ(firstMoves, 2);
    EXPECT_EQ(secondMoves, 1);

    // Detaching with nullptr stops first's count at 2 while second keeps counting.
    first.SetDataSet(nullptr);
    km->Prior();
    EXPECT_EQ(firstMoves, 2);
    EXPECT_EQ(secondMoves, 2);

    second.SetDataSet(nullptr);
    // With no source attached, a slot on the data set's own dataEvent still receives the scroll,
    // and after disconnect nothing does.
    const QMetaObject::Connection direct =
        QObject::connect(km.get(), &TDataSet::dataEvent, [&](TDataEvent e, qintptr) {
            directMoves += e == TDataEvent::deDataSetScroll;
        });
    km->Next();
    EXPECT_EQ(directMoves, 1);
    QObject::disconnect(direct);
    km->Next();
    EXPECT_EQ(directMoves, 1);

    // Reattaching first makes it hear moves again, while second, still detached, stays at 2.
    first.SetDataSet(km.get());
    km->Prior();
    EXPECT_EQ(firstMoves, 3);
    EXPECT_EQ(secondMoves, 2);
}

// The guard gives the controls back however its scope ends; nested in
// another, it leaves them off until the outer one goes.
TEST(MemTable, ControlsDisabledGuardEnablesThemAlsoThroughAnError) {
    auto km = Filled();
    TDataSource source;
    source.SetDataSet(km.get());
    std::vector<TDataEvent> heard;
    QObject::connect(&source, &TDataSource::dataChanged,
                     [&](TDataEvent e, qintptr) { heard.push_back(e); });
    {
        TControlsDisabled outer(km.get());
        try {
            TControlsDisabled inner(km.get());
            km->Last();
            // The throw unwinds inner, but outer keeps the controls disabled, so nothing is heard
            // until the block closes.
            throw EDatabaseError(QStringLiteral("walk failed"));
        } catch (const EDatabaseError &) {
        }
        EXPECT_TRUE(km->ControlsDisabled());
        EXPECT_TRUE(heard.empty());
    }
    EXPECT_FALSE(km->ControlsDisabled());
    // Leaving the outer scope enables the controls, and the held-back Last arrives as one
    // deDataSetChange.
    EXPECT_EQ(heard, std::vector<TDataEvent>{TDataEvent::deDataSetChange});
}

// FieldByName raises on an unknown name and matches names without regard to case. Each write while
// browsing raises EDatabaseError and leaves the state in browse and the first record's values as
// they were.
TEST(MemTable, MisuseRaisesWithoutChangingTheRecord) {
    auto km = Filled();
    km->First();
    EXPECT_THROW(km->FieldByName("NOPE"), EDatabaseError);
    EXPECT_EQ(km->FieldByName("artn"), km->FieldByName("ARTN"));

    const std::function<void(TMemTable &)> writes[] = {
        [](TMemTable &t) { t.FieldByName("ID")->SetAsInteger(1); },
        [](TMemTable &t) { t.FieldByName("ARTN")->SetAsString("X"); },
        [](TMemTable &t) { t.FieldByName("DEL")->SetAsBoolean(true); },
        [](TMemTable &t) { t.FieldByName("BZ")->Clear(); },
    };
    for (const auto &write : writes) {
        EXPECT_THROW(write(*km), EDatabaseError);
        EXPECT_EQ(km->State(), TDataSetState::dsBrowse);
    }
    EXPECT_EQ(CurrentId(*km), 30);
    EXPECT_EQ(km->FieldByName("ARTN")->AsString(), QStringLiteral("B-200"));
    EXPECT_FALSE(km->FieldByName("DEL")->AsBoolean());
    EXPECT_EQ(km->FieldByName("BZ")->AsString(), QStringLiteral("Mutter M8"));

    // After EmptyTable there is no record to write to, so the write raises and no record appears.
    km->EmptyTable();
    EXPECT_THROW(km->FieldByName("ID")->SetAsInteger(1), EDatabaseError);
    EXPECT_TRUE(km->IsEmpty());
}

// QPointer becomes null when the TField object is deleted, so this checks that destroying the
// table also destroys its fields.
TEST(MemTable, FieldsDieWithAnOpenTable) {
    auto km = Filled();
    QPointer<TField> id = km->FieldByName("ID");
    km.reset();
    EXPECT_TRUE(id.isNull());
}

} // namespace
