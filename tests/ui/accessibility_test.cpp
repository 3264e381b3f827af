// What assistive technology reads of the kit's widgets, through Qt's
// accessibility interfaces as a screen reader's bridge reads them, and the
// events it is told.
#include "../framework/km_table.h"
#include "../support/accessible_reader.h"
#include "application_title.h"
#include "db_grid.h"
#include "kit_accessibility.h"
#include "minihtmllabel.h"
#include "sb.h"
#include "slimbutton.h"
#include "slimprogressbar.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// One event as the watch saw it. value is set only for value-change events; for any other type it
// stays an invalid QVariant.
struct SeenEvent {
    QAccessible::Event type;
    QObject *object;
    int child;
    QVariant value;
};

// Records what the kit's widgets tell assistive technology.
class EventLog {
public:
    EventLog() {
        // The callback captures this; the destructor installs an empty function so that no event
        // reaches a log that is gone.
        SetAccessibleEventWatch([this](QAccessibleEvent *e) {
            QVariant value;
            // Only a ValueChanged event carries a value, so the downcast is guarded by this type
            // check.
            if (e->type() == QAccessible::ValueChanged)
                value = static_cast<QAccessibleValueChangeEvent *>(e)->value();
            events.push_back({e->type(), e->object(), e->child(), value});
        });
    }
    ~EventLog() { SetAccessibleEventWatch({}); }
    // The events of one type about one object, in order.
    std::vector<SeenEvent> Of(QAccessible::Event type, QObject *object) const {
        // Filters by event type and object pointer, keeping arrival order. The tests clear events
        // before each case, so results belong to that case alone.
        std::vector<SeenEvent> out;
        for (const SeenEvent &e : events)
            if (e.type == type && e.object == object) out.push_back(e);
        return out;
    }

    std::vector<SeenEvent> events;
};

QAccessibleInterface *Interface(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Dereferences without a null check, so it is used only on objects known to have an interface.
QString Name(QObject *object) {
    return Interface(object)->text(QAccessible::Name);
}

// Caption markup decides the name: a single "&" marks the accelerator and is dropped, "&&" becomes
// one "&", "<BR>" becomes a space, and an empty caption gives an empty name. One button is reused,
// so each SetCaption must fully replace the previous case's name and accelerator.
TEST(KitAccessibility, ButtonsAreNamedByTheirCaption) {
    const struct {
        const char *caption;
        QString name;
        QString accelerator;
    } cases[] = {
        {"Überprüfen", QStringLiteral("Überprüfen"), QString()},
        {"&Schliessen", QStringLiteral("Schliessen"), QStringLiteral("Alt+S")},
        {"Kauf && Verkauf", QStringLiteral("Kauf & Verkauf"), QString()},
        {"Alle doppelten<BR>löschen", QStringLiteral("Alle doppelten löschen"), QString()},
        {"", QString(), QString()},
    };
    QWidget form;
    auto *button = new TSlimButton(&form);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        button->SetCaption(QString::fromUtf8(c.caption));
        QAccessibleInterface *iface = Interface(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_EQ(iface->text(QAccessible::Accelerator), c.accelerator);
    }
    // A name given by the owner wins.
    button->setAccessibleName(QStringLiteral("Prüfen"));
    EXPECT_EQ(Name(button), QStringLiteral("Prüfen"));
}

// The press action is a click of the user: the veto decides, and a
// disabled button (also one in a disabled window) does nothing. The press
// is answered first; the click runs when the events are next handled, and
// not when the button was disabled meanwhile.
TEST(KitAccessibility, PressingAButtonAsksItsVeto) {
    QWidget form;
    auto *button = new TSlimButton(&form);
    button->SetCaption(QStringLiteral("Überprüfen"));
    // A tab stop and an active window let the set-focus action at the end actually give the button
    // focus.
    button->SetTabStop(true);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    bool allow = false;
    int asked = 0, clicks = 0;
    // The veto gets its answer by reference. The handler counts the query and writes allow into
    // it, and false stops the click.
    QObject::connect(button, &TSlimButton::OnBeforeClick, [&](QObject *, bool &clicked) {
        ++asked;
        clicked = allow;
    });
    QObject::connect(button, &TSlimButton::OnClick, [&] { ++clicks; });
    QAccessibleInterface *iface = Interface(button);
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());

    const auto nothing = [] {};
    const struct {
        const char *name;
        std::function<void()> setUp, afterPress;
        bool allow;
        int asked, clicks;
        bool disabled;
    } cases[] = {
        {"veto refuses", nothing, nothing, false, 1, 0, false},
        {"veto lets it pass", nothing, nothing, true, 1, 1, false},
        {"disabled button", [&] { button->setEnabled(false); }, nothing, true, 0, 0, true},
        {"disabled window", [&] { form.setEnabled(false); }, nothing, true, 0, 0, true},
        {"disabled after the press", nothing, [&] { button->setEnabled(false); }, true, 0, 0, true},
    };
    // Both enabled flags are restored before setUp, since earlier cases leave the button or the
    // window disabled.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        button->setEnabled(true);
        form.setEnabled(true);
        c.setUp();
        allow = c.allow;
        asked = clicks = 0;
        // doAction only queues the click, so nothing has been asked or clicked yet. afterPress
        // runs before processEvents, which is how the last case disables the button between the
        // press and the queued click; then even the veto is not asked.
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(clicks, 0);
        c.afterPress();
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(clicks, c.clicks);
        // The reported disabled state follows both the button's own flag and that of its window.
        EXPECT_EQ(iface->state().disabled, c.disabled);
    }
    form.setEnabled(true);
    button->setEnabled(true);
    EXPECT_FALSE(iface->state().focused);
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(iface->state().focused);
}

// A press that opens a modal box is answered before the box opens: the
// screen reader can go on reading while the box waits. The box is a dialog
// named by its caption, its text and buttons are read and pressed through
// the same interfaces, and its answer reaches the click that opened it.
TEST(KitAccessibility, APressIsAnsweredBeforeTheBoxItOpensIsClosed) {
    // The title set here is what the modal box is expected to carry as its accessible name.
    SetApplicationTitle(QStringLiteral("Check auf doppelte Artikelnummern"));
    const QString question = QStringLiteral("<B>Wirklich?</B><BR>Alle löschen.");
    const struct {
        const char *name;
        bool question;
        QString press;
        QStringList buttons;
        int answer; // 1 for "Ja" or a closed info box, 0 for "Nein"
    } cases[] = {
        {"question answered Ja", true, QStringLiteral("Ja"), {"Ja", "Nein"}, 1},
        {"question answered Nein", true, QStringLiteral("Nein"), {"Ja", "Nein"}, 0},
        {"info box closed", false, QStringLiteral("Schließen"), {"Schließen"}, 1},
    };
    // Each case builds its own form and button, so a box or connection from an earlier case cannot
    // interfere.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto *button = new TSlimButton(&form);
        button->SetCaption(QStringLiteral("Alle doppelten<BR>löschen"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

        QStringList steps;
        std::optional<bool> answer;
        // The click handler blocks inside ShowQuestionBox or ShowInfoBox until the box closes.
        // steps records the order in which the press, the click and the box happen.
        QObject::connect(button, &TSlimButton::OnClick, [&] {
            steps << QStringLiteral("click");
            if (c.question) {
                answer = ShowQuestionBox(question);
            } else {
                ShowInfoBox(question);
                answer = true;
            }
            steps << QStringLiteral("box closed");
        });
        // The screen reader, reading and answering the box once it is open.
        AccessibleView read;
        QAccessible::Role role = QAccessible::NoRole;
        QString caption;
        bool pressed = false;
        QTimer reader;
        // Polls every 5 ms while the box's own event loop runs. It waits until a visible box is
        // the active modal widget, and pressed keeps it from acting twice. If no button of that
        // name is pressed, the box is closed so the test cannot hang, and the later check on
        // pressed fails instead.
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto *box = qobject_cast<TFSB_BOX *>(QApplication::activeModalWidget());
            if (!box || pressed || !box->isVisible()) return;
            steps << QStringLiteral("box open");
            QAccessibleInterface *iface = Interface(box);
            role = iface->role();
            caption = iface->text(QAccessible::Name);
            ReadAccessible(iface, read);
            pressed = PressAccessible(iface, c.press);
            if (!pressed) box->close();
        });
        reader.start(5);

        // The press returns before any click runs, so "press answered" comes first and no modal
        // box exists yet.
        Interface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        steps << QStringLiteral("press answered");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Waiting processes events. The queued click opens the box there, and the timer reads and
        // answers it, all within 5000 ms.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_EQ(steps.join(QStringLiteral(", ")).toStdString(),
                  "press answered, click, box open, box closed");
        EXPECT_EQ(role, QAccessible::Dialog);
        EXPECT_EQ(caption, QStringLiteral("Check auf doppelte Artikelnummern"));
        // The box text comes out as one text: bold tags dropped and <BR> turned into a newline.
        EXPECT_EQ(read.texts.join(u'|').toStdString(), "Wirklich?\nAlle löschen.");
        EXPECT_EQ(read.buttons.join(u'|'), c.buttons.join(u'|'));
        EXPECT_TRUE(pressed);
        EXPECT_EQ(*answer, c.answer == 1);
    }
}

// A form of the suite built on the plain widget.
class TFTestForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A form is a frame for assistive technology, named by its caption; the
// same class inside another window is a part of it.
TEST(KitAccessibility, AFormIsAFrameNamedByItsCaption) {
    // A top-level TFTestForm is a Window named by its title. The same class with a parent window
    // is not, and a plain top-level QWidget is not made a Window either, so the class decides.
    TFTestForm form;
    form.setWindowTitle(QStringLiteral("Artikelnummern-Überprüfung"));
    new TSlimButton(&form);
    form.show();
    QAccessibleInterface *iface = Interface(&form);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Artikelnummern-Überprüfung"));

    QWidget outer;
    auto *inner = new TFTestForm(&outer);
    EXPECT_NE(Interface(inner)->role(), QAccessible::Window);
    // A plain widget keeps what Qt makes of it.
    QWidget plain;
    EXPECT_NE(Interface(&plain)->role(), QAccessible::Window);
}

// The log is created before the bar. The cases share the bar and run in order, each starting from
// the last state. An event is told only when the position changes: SetMax(3) at position 0 tells
// nothing, SetMax(2) at position 3 clamps to 2 and tells 2, and SetPosition(50) clamps to 2, which
// is already the position, so it tells nothing.
TEST(KitAccessibility, TheProgressBarTellsRangeAndPosition) {
    EventLog log;
    QWidget form;
    auto *bar = new TSlimProgressBar(&form);
    form.show();
    QAccessibleInterface *iface = Interface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface *value = iface->valueInterface();
    ASSERT_NE(value, nullptr);

    const struct {
        const char *name;
        std::function<void()> change;
        int min, max, position;
        std::vector<int> told; // value-change events
    } cases[] = {
        {"design values", [] {}, 0, 100, 0, {}},
        {"maximum of an operation", [&] { bar->SetMax(3); }, 0, 3, 0, {}},
        {"one step per record",
         [&] {
             for (int i = 1; i <= 3; ++i)
                 bar->SetPosition(i);
         },
         0,
         3,
         3,
         {1, 2, 3}},
        {"the same position again", [&] { bar->SetPosition(3); }, 0, 3, 3, {}},
        {"a smaller maximum lowers the position", [&] { bar->SetMax(2); }, 0, 2, 2, {2}},
        {"a position beyond the maximum is clamped", [&] { bar->SetPosition(50); }, 0, 2, 2, {}},
        {"back to 0", [&] { bar->SetPosition(0); }, 0, 2, 0, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        c.change();
        EXPECT_EQ(value->minimumValue().toInt(), c.min);
        EXPECT_EQ(value->maximumValue().toInt(), c.max);
        EXPECT_EQ(value->currentValue().toInt(), c.position);
        // The Value text is the position written as a decimal number.
        EXPECT_EQ(iface->text(QAccessible::Value), QString::number(c.position));
        std::vector<int> told;
        for (const SeenEvent &e : log.Of(QAccessible::ValueChanged, bar))
            told.push_back(e.value.toInt());
        EXPECT_EQ(told, c.told);
    }
    // Nobody moves the bar from outside.
    value->setCurrentValue(1);
    EXPECT_EQ(bar->Position(), 0);
}

// Tags are dropped, <BR> becomes a newline and entities are decoded. An unclosed tag ends the
// text, and an 81-character line in a 120-pixel form gets no inserted breaks. In TMiniHtmlLabel a
// decoded "&" still acts as a prefix mark, so "&amp;B" reads "B" and "&amp;&amp;" reads "&";
// TSBHTM keeps every ampersand.
TEST(KitAccessibility, LabelsReadTheTextTheyShow) {
    const struct {
        const char *name;
        bool messageBox; // TSBHTM, else TMiniHtmlLabel
        QString html;
        QString read;
    } cases[] = {
        {"bold verdict", false, QStringLiteral("<B>Alle Artikelnummern sind eindeutig."),
         QStringLiteral("Alle Artikelnummern sind eindeutig.")},
        {"two lines", false,
         QStringLiteral("<B>Es existieren mindestens 2<BR>doppelte Artikelnummern."),
         QStringLiteral("Es existieren mindestens 2\ndoppelte Artikelnummern.")},
        {"bold part", false, QStringLiteral("100 <b>löschen.."), QStringLiteral("100 löschen..")},
        {"error with its text", false, QStringLiteral("<B>Fehler:</B><BR>Datensatz gesperrt"),
         QStringLiteral("Fehler:\nDatensatz gesperrt")},
        {"entities", false, QStringLiteral("&lt;b&gt; 5&euro; &quot;x&quot;"),
         QStringLiteral("<b> 5€ \"x\"")},
        {"an unclosed tag cuts the rest", false, QStringLiteral("vorher <B nachher"),
         QStringLiteral("vorher")},
        {"no wrapping at the label's width", false,
         QString(40, u'w') + QStringLiteral(" ") + QString(40, u'v'),
         QString(40, u'w') + QStringLiteral(" ") + QString(40, u'v')},
        {"the label's prefix ampersand", false, QStringLiteral("A &amp;B &amp;&amp; C"),
         QStringLiteral("A B & C")},
        {"the message box shows every ampersand", true, QStringLiteral("A &amp; B"),
         QStringLiteral("A & B")},
        {"empty", false, QString(), QString()},
    };
    QWidget form;
    form.resize(120, 80);
    // Both labels share one form and each case picks one. Every SetText must tell exactly one name
    // change.
    TCustomHtmlLabel *labels[] = {new TMiniHtmlLabel(&form), new TSBHTM(&form)};
    EventLog log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TCustomHtmlLabel *label = labels[c.messageBox ? 1 : 0];
        log.events.clear();
        label->SetText(c.html);
        QAccessibleInterface *iface = Interface(label);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::StaticText);
        EXPECT_EQ(iface->text(QAccessible::Name), c.read);
        // Each case's text differs from the text its label held before, so each SetText is a real
        // change.
        EXPECT_EQ(log.Of(QAccessible::NameChanged, label).size(), 1u);
    }
}

// The grid is a table: its titles are the column headers, its cells the
// display texts, the current record the selected row and the current cell.
TEST(KitAccessibility, TheGridIsATableOfTheDataSet) {
    // Rows are appended after the grid is bound to the source. The table lists them in append
    // order (Schraube, Mutter, Scheibe), not by their leading numbers 2, 1, 4.
    auto km = MakeKm();
    TDataSource source;
    source.SetDataSet(km.get());
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *grid = new TI_DBGrid(&form);
    layout->addWidget(grid);
    // Row selection makes the selected rows whole records, which is what selectedRows reports.
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    const struct {
        const char *field, *title;
    } columns[] = {{"BZ", "Bezeichnung 1"}, {"ARTN", "Artikelnummer"}, {"STK", "Bereits gebucht"}};
    for (const auto &c : columns) {
        TColumn *column = grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->Title()->SetCaption(QString::fromLatin1(c.title));
    }
    grid->SetDataSource(&source);
    AppendKm(*km,
             {2, QStringLiteral("Schraube"), QStringLiteral("100"), QStringLiteral("3"), false});
    AppendKm(*km, {1, QStringLiteral("Mutter"), QStringLiteral("100"), QString(), false});
    AppendKm(*km,
             {4, QStringLiteral("Scheibe"), QStringLiteral("7"), QStringLiteral("2,5"), false});
    // First makes record 0 current, hence the selected rows {0} below.
    km->First();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The grid needs focus so that the key click in the moves reaches it.
    grid->setFocus();
    QCoreApplication::processEvents();

    QAccessibleInterface *iface = Interface(grid);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    QAccessibleTableInterface *table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 3);
    QStringList headers, cells;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->columnDescription(c);
    EXPECT_EQ(headers, (QStringList{"Bezeichnung 1", "Artikelnummer", "Bereits gebucht"}));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->cellAt(r, c)->text(QAccessible::Name);
    // An empty STK reads as an empty cell, and "2,5" comes through as display text.
    EXPECT_EQ(cells,
              (QStringList{"Schraube", "100", "3", "Mutter", "100", "", "Scheibe", "7", "2,5"}));
    EXPECT_EQ(table->selectedRows(), QList<int>{0});

    // A renamed title is a renamed header.
    grid->Columns()[2]->Title()->SetCaption(QStringLiteral("Gebucht"));
    EXPECT_EQ(table->columnDescription(2), QStringLiteral("Gebucht"));

    const struct {
        const char *name;
        std::function<void()> move;
        int row;
    } moves[] = {
        {"the data set moves", [&] { km->Last(); }, 2},
        {"a key moves the record", [&] { QTest::keyClick(grid, Qt::Key_Up); }, 1},
        {"a click moves the record",
         [&] {
             // Clicks the centre of row 0, column 1.
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 1)).center());
         },
         0},
    };
    // Qt's table view tells the focus and the selection from its current
    // index and its selection: one change of each per move, on that row.
    std::vector<int> currentRows, selectedRows;
    // Connected only after setup, so only the moves are recorded. Each move starts from the row
    // the previous one left: Last gives 2, Up gives 1 and the click gives 0.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     [&](const QModelIndex &current) { currentRows.push_back(current.row()); });
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [&](const QItemSelection &selected) {
                         // With row selection every column of the row is selected, so counting
                         // only column 0 records each row once.
                         for (const QModelIndex &i : selected.indexes())
                             if (i.column() == 0) selectedRows.push_back(i.row());
                     });
    for (const auto &m : moves) {
        SCOPED_TRACE(m.name);
        currentRows.clear();
        selectedRows.clear();
        m.move();
        EXPECT_EQ(table->selectedRows(), QList<int>{m.row});
        EXPECT_TRUE(table->isRowSelected(m.row));
        EXPECT_EQ(currentRows, std::vector<int>{m.row});
        EXPECT_EQ(selectedRows, std::vector<int>{m.row});
    }
}

} // namespace

#include "accessibility_test.moc"
