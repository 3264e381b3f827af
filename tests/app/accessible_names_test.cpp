// The main window as assistive technology reads it: every control named by
// its caption or titles, never by its object name, with its role, and the
// buttons pressed through their accessible action as through a click.
#include "../support/accessible_reader.h"
#include "box_answerer.h"
#include "check_fixture.h"
#include "db_grid.h"
#include "result_table.h"
#include "slimbutton.h"
#include "slimprogressbar.h"

#include <QAccessible>

#include <functional>

namespace {

QAccessibleInterface *Interface(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

TEST(AccessibleWindow, ControlsAreNamedByTheirCaptionsAndTitles) {
    HostDatabase db;
    db.AddArticles({{"100", "Schraube"}, {"100", "Mutter"}, {"200", "Scheibe"}});
    db.AddBooking(1, 4);
    TFMain w({QStringLiteral("artnrcheck"), db.dir.path(), QStringLiteral("1"),
              QStringLiteral("12272")});
    Start(w);
    // Pressed as a screen reader presses it; the check runs after the
    // press has been answered.
    Interface(w.SlimButton4())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.KM()->RecordCount() == 2 && w.DBGrid_ARTMAIN()->model()->rowCount() == 2; },
        5000));

    const struct {
        const char *name;
        QWidget *widget;
        QAccessible::Role role;
        QString text;
    } cases[] = {
        {"Überprüfen", w.SlimButton4(), QAccessible::Button, QStringLiteral("Überprüfen")},
        {"Artikelnummer ändern", w.SlimButton2(), QAccessible::Button,
         QStringLiteral("Artikelnummer ändern")},
        {"Alle doppelten löschen", w.SlimButton3(), QAccessible::Button,
         QStringLiteral("Alle doppelten löschen")},
        {"Schliessen", w.SlimButton1(), QAccessible::Button, QStringLiteral("Schliessen")},
        {"status line", w.rlb(), QAccessible::StaticText,
         QStringLiteral("Es existieren mindestens 2\ndoppelte Artikelnummern.")},
        {"progress bar", w.PG(), QAccessible::ProgressBar, QString()},
        {"grid", w.DBGrid_ARTMAIN(), QAccessible::Table, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *iface = Interface(c.widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.text);
        EXPECT_NE(iface->text(QAccessible::Name), c.widget->objectName());
        EXPECT_FALSE(iface->state().disabled);
    }

    // The window itself is a frame, named by its caption.
    QAccessibleInterface *window = Interface(&w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_FALSE(w.windowTitle().isEmpty());
    EXPECT_EQ(window->text(QAccessible::Name), w.windowTitle());

    // The bar: the range of the last operation, back at its start.
    QAccessibleValueInterface *bar = Interface(w.PG())->valueInterface();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimumValue().toInt(), 0);
    EXPECT_EQ(bar->maximumValue().toInt(), 2);
    EXPECT_EQ(bar->currentValue().toInt(), 0);

    // The grid: the titles as headers, the result rows with their quantities.
    QAccessibleTableInterface *table = Interface(w.DBGrid_ARTMAIN())->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), 3);
    QStringList headers, cells;
    for (int c = 0; c < 3; ++c)
        headers << table->columnDescription(c);
    EXPECT_EQ(headers, (QStringList{"Bezeichnung 1", "Artikelnummer", "Bereits gebucht"}));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            cells << table->cellAt(r, c)->text(QAccessible::Name);
    EXPECT_EQ(cells, (QStringList{"Mutter", "100", "", "Schraube", "100", "4"}));
    EXPECT_EQ(table->selectedRows(), QList<int>{0});
}

// The accessible press goes through the before-click veto: refused while a
// scan runs, as a click would be. The presses are answered at once and
// their clicks run when the scan next handles the events.
TEST(AccessibleWindow, PressingCheckDuringAScanDoesNothing) {
    HostDatabase db;
    std::vector<Article> articles;
    for (int i = 0; i < 40; ++i)
        articles.push_back({QStringLiteral("N%1").arg(i / 2)});
    db.AddArticles(articles);
    TFMain w({QStringLiteral("artnrcheck"), db.dir.path(), QStringLiteral("1"),
              QStringLiteral("12272")});
    Start(w);
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Escape, QString()}});
    int busySeen = -1;
    int checks = 0;
    QObject::connect(w.SlimButton4(), &TSlimButton::OnClick, [&] { ++checks; });
    QTimer::singleShot(0, [&] {
        busySeen = w.KM()->Tag();
        Interface(w.SlimButton4())
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        Interface(w.SlimButton3())
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // The scan handles its events here as after any record.
        QCoreApplication::processEvents();
    });
    w.SlimButton4()->Click();
    EXPECT_EQ(busySeen, 1);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(w.KM()->RecordCount(), 40);
}

// A screen reader presses "Alle doppelten löschen" or "Artikelnummer
// ändern": the press is answered before the box it opens appears; the box
// is a dialog whose texts and buttons it reads, and it answers the box
// through the same interfaces.
TEST(AccessibleWindow, BoxesOpenedByAPressAreReadAndAnsweredAfterIt) {
    const struct {
        const char *name;
        int button; // 2 or 3
        std::function<void(QAccessibleInterface *box)> answer;
        QString caption;
        AccessibleView shown; // the input box's edit shows the current number
        QList<int> idsLeft;
        QString newNumber; // of the article that was current, when changed
    } cases[] = {
        {"delete, Nein",
         3,
         [](QAccessibleInterface *box) { PressAccessible(box, QStringLiteral("Nein")); },
         QStringLiteral("Check auf doppelte Artikelnummern"),
         {{QStringLiteral("Doppelte Artikel jetzt löschen?")}, {"Ja", "Nein"}, {}},
         {1, 2, 3, 4, 5},
         QString()},
        {"delete, Ja",
         3,
         [](QAccessibleInterface *box) { PressAccessible(box, QStringLiteral("Ja")); },
         QStringLiteral("Check auf doppelte Artikelnummern"),
         {{QStringLiteral("Doppelte Artikel jetzt löschen?")}, {"Ja", "Nein"}, {}},
         {2, 5},
         QString()},
        {"change number",
         2,
         [](QAccessibleInterface *box) {
             QAccessibleInterface *edit = FindAccessible(box, QAccessible::EditableText);
             ASSERT_NE(edit, nullptr);
             edit->setText(QAccessible::Value, QStringLiteral("8"));
             PressAccessible(box, QStringLiteral("OK"));
         },
         QStringLiteral("Eingabedialog"),
         {{QStringLiteral("Eingabeaufforderung")}, {"OK", "Abbrechen"}, {}},
         {1, 2, 3, 4, 5},
         QStringLiteral("8")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HostDatabase db;
        db.AddArticles({{"7"}, {"7"}, {"7"}, {"5"}, {"5"}});
        TFMain w({QStringLiteral("artnrcheck"), db.dir.path(), QStringLiteral("1"),
                  QStringLiteral("12272")});
        Start(w);
        w.SlimButton4()->Click();
        ASSERT_EQ(w.KM()->RecordCount(), 5);
        const int currentId = w.KM()->FieldByName(QStringLiteral("ID"))->AsInteger();
        const QString currentNumber = w.KM()->FieldByName(QStringLiteral("ARTN"))->AsString();

        QStringList steps;
        QAccessible::Role role = QAccessible::NoRole;
        QString caption;
        AccessibleView shown;
        QWidget *answered = nullptr;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == answered || !box->isVisible()) return;
            answered = box;
            steps << QStringLiteral("box open");
            QAccessibleInterface *iface = Interface(box);
            role = iface->role();
            caption = iface->text(QAccessible::Name);
            ReadAccessible(iface, shown);
            c.answer(iface);
        });
        reader.start(5);

        TSlimButton *button = c.button == 2 ? w.SlimButton2() : w.SlimButton3();
        Interface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        steps << QStringLiteral("press answered");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return answered && !QApplication::activeModalWidget() && w.KM()->Tag() == 0; },
            10000));
        EXPECT_EQ(steps.join(QStringLiteral(", ")), QStringLiteral("press answered, box open"));
        EXPECT_EQ(role, QAccessible::Dialog);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(shown.texts, c.shown.texts);
        EXPECT_EQ(shown.buttons, c.shown.buttons);
        EXPECT_EQ(shown.editables, c.button == 2 ? QStringList{currentNumber} : QStringList());

        QList<int> ids;
        TDbTable *t = w.Table_ARTMAIN();
        t->SetIndexName(QStringLiteral("ID"));
        for (t->First(); !t->Eof(); t->Next())
            ids << t->FieldByName(QStringLiteral("ID"))->AsInteger();
        EXPECT_EQ(ids, c.idsLeft);
        if (!c.newNumber.isEmpty()) {
            ASSERT_TRUE(t->Locate(QStringLiteral("ID"), currentId, 0));
            EXPECT_EQ(t->FieldByName(QStringLiteral("ARTN"))->AsString(), c.newNumber);
        }
    }
}

} // namespace
