/*
 * Tests the modal message boxes by scheduling a zero-delay timer before each ShowInfoBox or
 * ShowQuestionBox call. When the timer fires, it finds the open TFSB_BOX, acts on it with keys,
 * clicks or reads, and records how the box ended. The Show call blocks until the box closes, so
 * the timer's callback runs inside the box's own modal loop and the test can check the answer
 * afterwards. Results are 1 for the yes answer and 2 for every other way out. Layout cases measure
 * heights as 13 pixels per text line plus fixed margins.
 */
#include "application_title.h"
#include "minihtmllabel.h"
#include "sb.h"
#include "slimbutton.h"
#include "slimpanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// What became of a box that a test answered.
struct Outcome {
    // Stays -1 unless QDialog::finished reports a result, so a box that never finished is told
    // apart from one that did.
    int result = -1;
    // Set when `act` left the box visible and the callback had to close it; the kOpen cases expect
    // exactly this.
    bool stayedOpen = false;
};

// Waits, for as long as QTest's default wait allows, for a modal widget to appear. Answers null
// both when none appears and when the active modal widget is not a TFSB_BOX.
TFSB_BOX *OpenBox() {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
        return nullptr;
    return qobject_cast<TFSB_BOX *>(QApplication::activeModalWidget());
}

// Runs `act` on the real box once it is open, records the result it closes
// with, and closes it with its close box when `act` left it open.
void WhenBoxOpens(Outcome &outcome, std::function<void(TFSB_BOX *)> act) {
    // A zero-delay timer fires only once an event loop runs, and the next one to run is the box's
    // modal loop. `outcome` is captured by reference, which holds because the Show call blocks in
    // the caller's scope until this callback has finished.
    QTimer::singleShot(0, [&outcome, act = std::move(act)] {
        TFSB_BOX *box = OpenBox();
        if (!box) {
            ADD_FAILURE() << "no modal message box";
            // Closing any stray box lets the blocked Show call return, so a missing box fails the
            // case instead of hanging the test.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<TFSB_BOX *>(w)) b->close();
            return;
        }
        // Connected before `act` runs, so a key or click that closes the box still has its result
        // recorded.
        QObject::connect(box, &QDialog::finished, [&outcome](int r) { outcome.result = r; });
        act(box);
        // The box is still visible only if `act` did not close it; closing it here is what lets
        // the Show call return.
        if (box->isVisible()) {
            outcome.stayedOpen = true;
            box->close();
        }
    });
}

// Keys go to the control that has the focus, as the platform sends them.
void Press(TFSB_BOX *box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Falls back to the box itself when no child control has the focus.
    QWidget *target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, key, modifiers);
}

using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
// Same value as an Outcome that never finished; a case with this result checks stayedOpen instead
// of the result.
constexpr int kOpen = -1;

struct KeyCase {
    const char *name;
    bool question;
    Keys keys;
    int result; // kOpen: the keys leave the box open
};

// In an info box the table expects Enter to answer 1, while Escape, Left, Right, Space and a plain
// letter answer 2; F1, Tab, Down and modified letters leave the box open. In a question box the
// focus starts on Ja: Right then Enter gives 2, Left twice then Enter gives 1, and a plain letter
// does nothing.
TEST(MessageBox, KeyTable) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const KeyCase cases[] = {
        {"info F1", false, {{Qt::Key_F1, none}}, kOpen},
        {"info Enter", false, {{Qt::Key_Return, none}}, 1},
        {"info Escape", false, {{Qt::Key_Escape, none}}, 2},
        {"info Left", false, {{Qt::Key_Left, none}}, 2},
        {"info Right", false, {{Qt::Key_Right, none}}, 2},
        {"info Space", false, {{Qt::Key_Space, none}}, 2},
        {"info letter", false, {{Qt::Key_A, none}}, 2},
        {"info Shift+letter", false, {{Qt::Key_A, Qt::ShiftModifier}}, kOpen},
        {"info Ctrl+letter", false, {{Qt::Key_A, Qt::ControlModifier}}, kOpen},
        {"info Tab", false, {{Qt::Key_Tab, none}}, kOpen},
        {"info Down", false, {{Qt::Key_Down, none}}, kOpen},
        {"question F1", true, {{Qt::Key_F1, none}}, kOpen},
        {"question Enter on Ja", true, {{Qt::Key_Return, none}}, 1},
        {"question Escape", true, {{Qt::Key_Escape, none}}, 2},
        {"question Right, Enter", true, {{Qt::Key_Right, none}, {Qt::Key_Return, none}}, 2},
        {"question Left twice, Enter",
         true,
         {{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_Return, none}},
         1},
        {"question Tab, Enter", true, {{Qt::Key_Tab, none}, {Qt::Key_Return, none}}, 2},
        {"question Down, Enter", true, {{Qt::Key_Down, none}, {Qt::Key_Return, none}}, 2},
        {"question Right, Escape", true, {{Qt::Key_Right, none}, {Qt::Key_Escape, none}}, 2},
        {"question Space on Ja", true, {{Qt::Key_Space, none}}, 1},
        {"question Right, Space", true, {{Qt::Key_Right, none}, {Qt::Key_Space, none}}, 2},
        {"question letter", true, {{Qt::Key_A, none}}, kOpen},
        {"question Right", true, {{Qt::Key_Right, none}}, kOpen},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        // The key list is copied into the callback, which runs later, inside the box's modal loop.
        WhenBoxOpens(outcome, [keys = c.keys](TFSB_BOX *box) {
            for (const auto &[key, modifiers] : keys) {
                // Stops once a key has closed the box, so no later key reaches a hidden control.
                if (!box->isVisible()) break;
                Press(box, key, modifiers);
            }
        });
        if (c.question) {
            const bool yes = ShowQuestionBox(QStringLiteral("<B>Wirklich?</B><BR>Alle löschen."));
            // The question's answer must be true exactly when the box finished with 1.
            EXPECT_EQ(yes, c.result == 1);
        } else {
            ShowInfoBox(QStringLiteral("<B>Abgebrochen.</B>"));
        }
        if (c.result == kOpen) {
            EXPECT_TRUE(outcome.stayedOpen);
        } else {
            EXPECT_FALSE(outcome.stayedOpen);
            EXPECT_EQ(outcome.result, c.result);
        }
    }
}

// A click on FB_OK (Ja) answers 1; FB_BREAK1 (Nein), FB_BREAK2 (Schließen) and the close box
// answer 2, and none of them leaves the box open.
TEST(MessageBox, MouseAndCloseBoxResults) {
    struct Case {
        const char *name;
        bool question;
        std::function<void(TFSB_BOX *)> act;
        int result;
    };
    const Case cases[] = {
        {"Ja", true, [](TFSB_BOX *b) { QTest::mouseClick(b->FB_OK, Qt::LeftButton); }, 1},
        {"Nein", true, [](TFSB_BOX *b) { QTest::mouseClick(b->FB_BREAK1, Qt::LeftButton); }, 2},
        {"question close box", true, [](TFSB_BOX *b) { b->close(); }, 2},
        {"Schließen", false, [](TFSB_BOX *b) { QTest::mouseClick(b->FB_BREAK2, Qt::LeftButton); },
         2},
        {"info close box", false, [](TFSB_BOX *b) { b->close(); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        WhenBoxOpens(outcome, c.act);
        if (c.question)
            EXPECT_EQ(ShowQuestionBox(QStringLiteral("Frage")), c.result == 1);
        else
            ShowInfoBox(QStringLiteral("Hinweis"));
        EXPECT_FALSE(outcome.stayedOpen);
        EXPECT_EQ(outcome.result, c.result);
    }
}

// An empty caption shows the application title, and any other caption is shown as given; both box
// kinds are checked for each caption.
TEST(MessageBox, EmptyCaptionMeansApplicationTitle) {
    SetApplicationTitle(QStringLiteral("Check auf doppelte Artikelnummern"));
    for (const QString &caption : {QString(), QStringLiteral("Eigener Titel")}) {
        SCOPED_TRACE(caption.toStdString());
        QString shownInfo;
        QString shownQuestion;
        Outcome outcome;
        // Each WhenBoxOpens is scheduled just before its own Show call, so each timer meets its
        // own box. The callback only reads the title, so the helper closes the box afterwards.
        WhenBoxOpens(outcome, [&](TFSB_BOX *box) { shownInfo = box->windowTitle(); });
        ShowInfoBox(QStringLiteral("x"), QString(), caption);
        WhenBoxOpens(outcome, [&](TFSB_BOX *box) { shownQuestion = box->windowTitle(); });
        ShowQuestionBox(QStringLiteral("x"), QString(), caption);
        const QString expected =
            caption.isEmpty() ? QStringLiteral("Check auf doppelte Artikelnummern") : caption;
        EXPECT_EQ(shownInfo, expected);
        EXPECT_EQ(shownQuestion, expected);
    }
}

// CRLF, a lone CR, a lone LF and <br> in any letter case all become "<br>". Leading breaks and a
// trailing break are dropped, but inner runs stay: "<BR><br>a<BR>b" gives "a<br>b", while
// "a\r\n\r\nb" keeps both breaks.
TEST(MessageBox, ConvertBoxTextNormalisesLineBreaks) {
    struct Case {
        const char *text;
        const char *converted;
    };
    for (const Case c :
         {Case{"a\r\nb", "a<br>b"}, Case{"a<br>b", "a<br>b"}, Case{"a<BR>b", "a<br>b"},
          Case{"a<bR>b", "a<br>b"}, Case{"a\rb", "a<br>b"}, Case{"a\nb", "a<br>b"},
          Case{"\r\n\r\na", "a"}, Case{"<BR><br>a<BR>b", "a<br>b"},
          Case{"a\r\n\r\nb", "a<br><br>b"}, Case{"a<BR>", "a"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertBoxText(QString::fromLatin1(c.text)), QString::fromLatin1(c.converted));
    }
}

TEST(MessageBox, LimitsMessageTo21LinesDotsAndLastLine) {
    const QString dots = QStringLiteral("................");
    for (int count : {30, 22, 21, 2}) {
        SCOPED_TRACE(count);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        QStringList expected = lines.mid(0, 21);
        if (count > 21) expected << dots << lines.last();

        QStringList shown;
        int labelHeight = 0;
        int clientHeight = 0;
        int stripTop = 0;
        Outcome outcome;
        WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
            shown = box->TextLabel->Document().LineTexts();
            labelHeight = box->TextLabel->height();
            clientHeight = box->ClientHeight();
            // Pmsg's top relative to the client area, so the check does not depend on the 2-pixel
            // border.
            stripTop = box->Pmsg->y() - box->ClientRect().top();
            Press(box, Qt::Key_Escape);
        });
        ShowInfoBox(lines.join(QStringLiteral("\r\n")));
        EXPECT_EQ(shown, expected);
        // Each line takes 13 pixels, plus 6 for the label's margins.
        EXPECT_EQ(labelHeight, int(expected.size()) * 13 + 6);
        EXPECT_EQ(clientHeight, labelHeight + 37);
        EXPECT_EQ(stripTop, labelHeight + 2);
    }
}

// An empty message still takes one line: the label is 19 high and the client area 56. Without help
// text, neither the help button nor the help strip shows.
TEST(MessageBox, EmptyMessageIsOneLineHigh) {
    int labelHeight = 0;
    int clientHeight = 0;
    bool helpShown = true;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        labelHeight = box->TextLabel->height();
        clientHeight = box->ClientHeight();
        helpShown = !box->FBhelpS->isHidden() || !box->FP_help->isHidden();
    });
    ShowInfoBox(QString());
    EXPECT_EQ(labelHeight, 13 + 6);
    EXPECT_EQ(clientHeight, 13 + 6 + 37);
    EXPECT_FALSE(helpShown);
}

// The first click on FBhelpS grows the box by the help strip's height and disables the button, so
// the second click changes nothing. The strip sits at the client area's bottom, directly below
// Pmsg.
TEST(MessageBox, HelpButtonUnfoldsHelpStripOnce) {
    bool buttonShown = false;
    int before = 0;
    int afterFirst = 0;
    int afterSecond = 0;
    int stripHeight = 0;
    bool stripAtBottom = false;
    bool buttonEnabled = true;
    QStringList helpLines;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        buttonShown = !box->FBhelpS->isHidden();
        before = box->height();
        QTest::mouseClick(box->FBhelpS, Qt::LeftButton);
        afterFirst = box->height();
        stripHeight = box->FP_help->height();
        stripAtBottom = box->FP_help->isVisible() &&
                        box->FP_help->geometry().bottom() == box->ClientRect().bottom() &&
                        box->Pmsg->geometry().bottom() == box->FP_help->y() - 1;
        buttonEnabled = box->FBhelpS->isEnabled();
        helpLines = box->HelpLabel->Document().LineTexts();
        QTest::mouseClick(box->FBhelpS, Qt::LeftButton);
        afterSecond = box->height();
    });
    ShowInfoBox(QStringLiteral("Text"), QStringLiteral("Erste Zeile<BR>zweite Zeile"));
    EXPECT_TRUE(buttonShown);
    // Two help lines: 2·13+6+5 = 37 pixels.
    EXPECT_EQ(stripHeight, 2 * 13 + 6 + 5);
    EXPECT_EQ(afterFirst, before + stripHeight);
    EXPECT_EQ(afterSecond, afterFirst);
    EXPECT_TRUE(stripAtBottom);
    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(helpLines,
              (QStringList{QStringLiteral("Erste Zeile"), QStringLiteral("zweite Zeile")}));
}

// The form's border of 2 pixels in its own white surrounds the client
// area: 406 wide at design, the message at its top, the button strip at
// its bottom.
TEST(MessageBox, ClientAreaLiesInsideATwoPixelBorder) {
    QRect form, client, label, strip;
    QImage picture;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        form = box->rect();
        client = box->ClientRect();
        label = box->TextLabel->geometry();
        strip = box->Pmsg->geometry();
        picture = box->grab().toImage();
        Press(box, Qt::Key_Escape);
    });
    ShowInfoBox(QStringLiteral("<B>Abgebrochen.</B>"));
    EXPECT_EQ(client, form.adjusted(2, 2, -2, -2));
    EXPECT_EQ(client.width(), 406);
    // The one-line label is 19 high at (2,2), and the strip starts 2 pixels below it, at y 23, and
    // is 35 high. That makes the client area 19+37 = 56 high.
    EXPECT_EQ(label, QRect(2, 2, 406, 13 + 6));
    EXPECT_EQ(strip, QRect(2, 2 + label.height() + 2, 406, 35));
    EXPECT_EQ(client.height(), label.height() + 37);
    ASSERT_EQ(picture.size(), form.size());
    // Samples the two outermost pixel columns at the strip's middle height and the two bottom rows
    // below its centre, all expected white. The first pixel inside the border must not be white.
    const int middle = strip.center().y();
    const QColor white(Qt::white);
    for (const QPoint &border :
         {QPoint(0, middle), QPoint(1, middle), QPoint(form.right(), middle),
          QPoint(form.right() - 1, middle), QPoint(strip.center().x(), form.bottom()),
          QPoint(strip.center().x(), form.bottom() - 1)})
        EXPECT_EQ(QColor(picture.pixel(border)), white) << border.x() << "," << border.y();
    EXPECT_NE(QColor(picture.pixel(2, middle)), white);
    EXPECT_NE(QColor(picture.pixel(strip.center().x(), form.bottom() - 2)), white);
}

// The whole form, caption and frame included, is at most 70 % of the
// screen high; the message is cut within it and the buttons keep their
// place at the bottom of the client area.
TEST(MessageBox, TallMessageIsCutAndButtonsStayAtTheBottom) {
    // 70 % of the screen height, rounded to the nearest pixel: a 768-pixel screen gives 537.6, so
    // 538.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    const int maxHeight = int(std::nearbyint(screenHeight * 0.7));
    int formHeight = 0;
    int frameHeight = 0;
    int labelHeight = 0;
    QRect client;
    QRect strip;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        formHeight = box->frameGeometry().height();
        frameHeight = formHeight - box->height();
        client = box->ClientRect();
        labelHeight = box->TextLabel->height();
        strip = box->Pquestion->geometry();
        Press(box, Qt::Key_Escape);
    });
    // 1500 words overflow any screen; Escape answers no, so the call returns false.
    EXPECT_FALSE(ShowQuestionBox(QStringLiteral("Wort ").repeated(1500)));
    EXPECT_EQ(formHeight, maxHeight);
    // The platform draws a frame here, so the form and its widget differ.
    EXPECT_GT(frameHeight, 0);
    // A label taller than the client area shows the message was cut, not shrunk.
    EXPECT_GT(labelHeight, client.height());
    EXPECT_EQ(strip.bottom(), client.bottom());
    EXPECT_EQ(strip.height(), 35);
}

// Runs only on screens at most 800 pixels wide, where Panel2 must stay 89 wide and the text font
// 11 pixels.
TEST(MessageBox, KeepsDesignSizesOnNarrowScreen) {
    if (QGuiApplication::primaryScreen()->geometry().width() > 800)
        GTEST_SKIP() << "screen wider than 800 pixels";
    int panelWidth = 0;
    int fontPixels = 0;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        panelWidth = box->Panel2->width();
        fontPixels = box->TextLabel->font().pixelSize();
    });
    ShowInfoBox(QStringLiteral("x"));
    EXPECT_EQ(panelWidth, 89);
    EXPECT_EQ(fontPixels, 11); // 8 pt
}

// Records the URLs handed to it instead of opening them. setUrlHandler calls the slot by its name,
// so it must be a slot, which needs Q_OBJECT and the moc include at the end of the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(MessageBox, ClickOnLinkOpensItAndAnswersNo) {
    UrlCatcher catcher;
    // Every http link opened through QDesktopServices goes to the catcher until unsetUrlHandler.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    bool linkClicked = false;
    Outcome outcome;
    WhenBoxOpens(outcome, [&](TFSB_BOX *box) {
        const THtmlDocument &doc = box->TextLabel->Document();
        // Finds the first run of the first line that has an anchor and clicks its middle. The
        // point comes from the run's X and Width and the line's Height.
        for (const THtmlRun &run : doc.Lines.first().Runs) {
            if (run.Anchor.isEmpty()) continue;
            QTest::mouseClick(box->TextLabel, Qt::LeftButton, {},
                              QPoint(run.X + run.Width / 2, doc.Lines.first().Height / 2));
            break;
        }
        linkClicked = box->LinkClicked;
    });
    const bool yes = ShowQuestionBox(
        QStringLiteral("Siehe <A href=\"http://example.invalid/hilfe\">Hilfe</A> dazu."));
    // Gives events still pending a turn before the handler is removed.
    QCoreApplication::processEvents();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // A click on a link opens it and ends the question with 2, so the answer is no.
    EXPECT_FALSE(yes);
    EXPECT_TRUE(linkClicked);
    EXPECT_EQ(outcome.result, 2);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("http://example.invalid/hilfe"))});
}

} // namespace

#include "message_box_test.moc"
