// The tool's window driven as a user drives it: start-up with the host's
// command lines, the buttons, Escape and the boxes answered through the
// real boxes.
#include "application_title.h"
#include "box_answerer.h"
#include "check_fixture.h"
#include "command_line.h"
#include "db_grid.h"
#include "delete_runs.h"
#include "exceptions.h"
#include "input_dialog.h"
#include "main_window.h"
#include "menu_registration.h"
#include "minihtmllabel.h"
#include "sb.h"
#include "slimbutton.h"
#include "test_server.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// One start-up case: the arguments after the executable name, with "$DB" swapped for the test
// database's folder before the window sees them, and the single box text the start must show. An
// empty message means the start must succeed without any box.
struct StartCase {
    const char *name;
    QStringList args;  // after the executable; "$DB" is the database folder
    QString message;   // empty: the start succeeds
};

// All cases share one database holding one article, so a case can only fail because of its command
// line. Missing arguments or an empty release give the start-via-menu text. A release below 12272,
// with letters, or with trailing text gives the release text. An unusable path, selector "2" on a
// local folder, or a lower-case "install" gives the host-only text. "$2FF0" is read as
// hexadecimal: 2·4096 + 15·256 + 15·16 + 0 = 12272, exactly the minimum, so it passes.
TEST(Startup, AnswersEveryHostCommandLine) {
    HostDatabase db;
    db.AddArticles({{"A"}});
    const QString missing = QStringLiteral("Starten Sie das Programm über zusätzlich > Check auf doppelte Artikelnummern.");
    const QString release = QStringLiteral("Das Programm benötigt mindestens  , Release 12272");
    const QString onlyFromHost = QStringLiteral("Das Programm kann nur von  aus gestartet werden");
    const std::vector<StartCase> cases = {
        {"no arguments", {}, missing},
        {"two arguments", {"$DB", "1"}, missing},
        {"an empty release", {"$DB", "1", ""}, missing},
        {"release too old", {"$DB", "1", "12271"}, release},
        {"release not a number", {"$DB", "1", "abc"}, release},
        {"release with text after it", {"$DB", "1", "12272x"}, release},
        {"a path the engine rejects", {"/no/such/folder", "1", "12272"}, onlyFromHost},
        {"remote server type", {"$DB", "2", "12272"}, onlyFromHost},
        {"install in lower case is a path", {"install", "1", "12272"}, onlyFromHost},
        {"the oldest release accepted", {"$DB", "1", "12272"}, QString()},
        {"release in hexadecimal", {"$DB", "1", "$2FF0"}, QString()},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{QStringLiteral("artnrcheck")};
        // Only the literal "$DB" is replaced; every other argument, "install" included, reaches
        // the window unchanged.
        for (const QString &a : c.args) args << (a == QStringLiteral("$DB") ? db.dir.path() : a);
        // The answerer exists before the window, so every box raised during start-up lands in its
        // texts.
        BoxAnswerer boxes;
        TFMain w(args);
        Start(w);
        // However the start ended, the busy cursor went with it.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A good start shows no box and leaves the window visible and enabled. Its caption is the
        // folder, all three tables are open, and the connection's server types include local. A
        // refused start shows exactly one box and the window stays hidden.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.isEnabled());
            EXPECT_EQ(w.windowTitle(), db.dir.path());
            EXPECT_TRUE(w.Table_ARTMAIN()->Active() && w.Subtable()->Active() && w.DbTableSettings()->Active());
            EXPECT_TRUE(w.DbConnection()->DbServerTypes.contains(TDbServerType::stDB_LOCAL));
        } else {
            // Comparing with a one-element list also proves that no second box followed the first.
            EXPECT_EQ(boxes.texts, QStringList{c.message});
            EXPECT_FALSE(w.isVisible());
        }
    }
}

// Only the exact text "1" selects the local type. "01" and "LOCAL" both fall to remote, so the
// selector is compared as text, not parsed as a number or a name.
TEST(Startup, TheSelectorPicksTheServerType) {
    struct Case {
        const char *selector;
        TDbServerType type;
    };
    HostDatabase db;
    for (const Case c : {Case{"1", TDbServerType::stDB_LOCAL}, Case{"01", TDbServerType::stDB_REMOTE},
                         Case{"LOCAL", TDbServerType::stDB_REMOTE}}) {
        SCOPED_TRACE(c.selector);
        BoxAnswerer boxes;
        TFMain w({QStringLiteral("artnrcheck"), db.dir.path(), QString::fromUtf8(c.selector), QStringLiteral("12272")});
        Start(w);
        // Equality with a one-element set shows the selector yields exactly that type, never local
        // and remote together.
        EXPECT_EQ(w.DbConnection()->DbServerTypes, TDbServerTypes{c.type});
    }
}

// The caption is the connect path as given with the password masked: any
// program on the display can read a window's title.
TEST(Startup, TheCaptionShowsNoPassword) {
    // When TestServer returns null the test is skipped, not failed.
    const char *server = testsupport::TestServer();
    if (!server)
        GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
    // The password holds a blank, a quote and a percent sequence, so it appears quoted in the
    // keyword form and percent-encoded in the URI form. The mask has to find it in both.
    const std::string password = "Geheim 'x%3D1";
    testsupport::PasswordRole role(server, password);
    ASSERT_EQ(role.error(), "");
    const std::string keywords = role.Keywords(), uri = role.Uri();
    const std::string quoted = testsupport::QuotedConninfoValue(password);
    const std::string userPart = ':' + testsupport::PasswordRole::Encoded(password) + '@';
    // These two assertions pin the shapes the expected captions are built from: the keyword string
    // ends with the quoted password, and the URI contains ":<encoded password>@".
    ASSERT_EQ(keywords.substr(keywords.size() - quoted.size()), quoted);
    ASSERT_NE(uri.find(userPart), std::string::npos);
    // Each expected caption is the path with only the password replaced. In keyword form the
    // trailing quoted value becomes '****'; in URI form the user part becomes ":****@".
    const struct {
        std::string path, caption;
    } cases[] = {
        {keywords, keywords.substr(0, keywords.size() - quoted.size()) + "'****'"},
        {uri, std::string(uri).replace(uri.find(userPart), userPart.size(), ":****@")},
    };
    HostDatabase db(QString::fromStdString(keywords));
    for (const auto &c : cases) {
        BoxAnswerer boxes;
        // With a server connect path, selector "2" starts without a box, unlike the local folder
        // case where "2" is refused.
        TFMain w({QStringLiteral("artnrcheck"), QString::fromStdString(c.path), QStringLiteral("2"),
                  QStringLiteral("12272")});
        Start(w);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
        EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
    }
}

// Open seeds the articles and starts the window on the local folder with the lowest accepted
// release. ArticleIds reads back which articles remain.
class Window : public ::testing::Test {
protected:
    // ids holds the IDs AddArticles assigned, in the order the articles were given. A failed
    // ASSERT here only leaves Open, so the calling test goes on running.
    void Open(const std::vector<Article> &articles) {
        ids = db.AddArticles(articles);
        window = std::make_unique<TFMain>(
            QStringList{QStringLiteral("artnrcheck"), db.dir.path(), QStringLiteral("1"), QStringLiteral("12272")});
        Start(*window);
        ASSERT_TRUE(window->isEnabled());
    }
    // This switches the window's own article table to the ID index and walks it to Eof. The list
    // comes out in ID order, and the table is left positioned at its end with that index selected.
    QList<int> ArticleIds() {
        QList<int> out;
        TDbTable *t = window->Table_ARTMAIN();
        t->SetIndexName(QStringLiteral("ID"));
        t->First();
        while (!t->Eof()) {
            out << t->FieldByName(QStringLiteral("ID"))->AsInteger();
            t->Next();
        }
        return out;
    }

    HostDatabase db;
    std::vector<int> ids;
    std::unique_ptr<TFMain> window;
};

// Two articles share "100", so the check yields two result rows and the verdict for 2. A Tag of 0
// shows the window is idle again after the click.
TEST_F(Window, CheckShowsTheVerdictAndTheRows) {
    Open({{"100"}, {"100"}, {"200"}});
    QTest::mouseClick(window->SlimButton4(), Qt::LeftButton);
    EXPECT_EQ(window->KM()->RecordCount(), 2);
    EXPECT_EQ(window->rlb()->Text(), VerdictText(2));
    EXPECT_EQ(window->KM()->Tag(), 0);
}

// While a scan runs, Escape, the buttons and the grid's double-click are
// refused; the scan runs once and the window stays.
TEST_F(Window, NothingElseStartsWhileAScanRuns) {
    // i / 2 gives N0, N0, N1, N1 … N29, N29: 60 articles, each in a pair, enough for the scan to
    // handle events while it runs.
    std::vector<Article> articles;
    for (int i = 0; i < 60; ++i) articles.push_back({QStringLiteral("N%1").arg(i / 2)});
    Open(articles);
    BoxAnswerer boxes;
    int busySeen = 0;
    // A zero timer fires at the first event handling inside the scan the click below starts. It
    // records Tag (1 while busy) and then sends every input that could start something else.
    QTimer::singleShot(0, [&] {
        busySeen = window->KM()->Tag();
        QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Escape);
        window->SlimButton4()->Click();
        window->SlimButton3()->Click();
        window->SlimButton2()->Click();
        QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Z, Qt::ControlModifier);
    });
    // Click returns only after the whole scan, including the nested inputs. 60 result rows show
    // the refused inputs neither restarted nor cut short the scan, and no box was opened.
    window->SlimButton4()->Click();
    EXPECT_EQ(busySeen, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(window->KM()->RecordCount(), 60);
    // Idle again: Escape closes.
    QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// IDs 1–3 carry "7" and IDs 4–5 carry "5". The yes answer deletes three, leaving one of each
// number, 2 and 5. The verdict for 0 comes from the check that follows the delete.
TEST_F(Window, DeleteAllDuplicatesAfterYes) {
    Open({{"7"}, {"7"}, {"7"}, {"5"}, {"5"}});
    window->SlimButton4()->Click();
    // The answerer is created after the check, so its texts hold only what the delete press shows.
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Return, QString()}});
    window->SlimButton3()->Click();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Doppelte Artikel <b>jetzt löschen</b>?")});
    EXPECT_EQ(ArticleIds(), (QList<int>{2, 5}));
    EXPECT_EQ(window->rlb()->Text(), VerdictText(0));
}

// Escape declines the question: exactly one box was shown and both articles remain.
TEST_F(Window, DecliningTheQuestionDeletesNothing) {
    Open({{"7"}, {"7"}});
    window->SlimButton4()->Click();
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Escape, QString()}});
    window->SlimButton3()->Click();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(ArticleIds(), (QList<int>{1, 2}));
}

// The workstation's user and host as a delete run in a folder names them.
QString Deleter() {
    // getpwuid may return null, which leaves the user part empty. The buffer is zeroed and one
    // byte is held back, so the name stays terminated even if gethostname truncates it.
    const passwd *entry = ::getpwuid(::geteuid());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return QString::fromLocal8Bit(entry ? entry->pw_name : "") + u'|' +
           QString::fromLocal8Bit(host);
}

// Ctrl+Z lists the delete runs newest first with the newest selected;
// Return takes back exactly its articles and the check runs again.
TEST_F(Window, CtrlZRestoresTheSelectedDeleteRun) {
    // The first delete removes 1, 3 and 4, a run of 3 articles. The second removes one of the two
    // "9" articles, a run of 1. The dialog lists the runs newest first, separated by ";", with "*"
    // on the selected one and each run's article count after the deleter.
    Open({{"7"}, {"7"}, {"7"}, {"5"}, {"5"}});
    window->SlimButton4()->Click();
    {
        BoxAnswerer yes;
        window->SlimButton3()->Click();
    }
    ASSERT_EQ(ArticleIds(), (QList<int>{2, 5}));
    // These "9" articles are added after the first run; the newest run deletes one of them, and
    // restoring it must bring both back.
    const std::vector<int> nines = db.AddArticles({{"9"}, {"9"}});
    window->SlimButton4()->Click();
    {
        BoxAnswerer yes;
        window->SlimButton3()->Click();
    }
    // Three articles remain: 2, 5 and one "9".
    ASSERT_EQ(ArticleIds().size(), 3);

    {
        // This answerer has no answers queued; what follows shows its answer restored the
        // selected, newest run.
        BoxAnswerer boxes;
        QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(boxes.dialogs, 1);
        EXPECT_EQ(boxes.texts,
                  QStringList{QStringLiteral("runs:*") + Deleter() + QStringLiteral("|1;") +
                              Deleter() + QStringLiteral("|3")});
    }
    // Both "9" articles are back while 1, 3 and 4 stay deleted, so exactly the newest run was
    // restored.
    EXPECT_EQ(ArticleIds(), (QList<int>{2, 5, nines[0], nines[1]}));
    EXPECT_EQ(window->KM()->RecordCount(), 2) << "the check ran again: both 9 are back";
    EXPECT_EQ(window->rlb()->Text(), VerdictText(2));
    // The older run is still there, now alone and selected. Ctrl+Z on a
    // control that does not take the key opens the dialog once as well.
    BoxAnswerer close(std::vector<BoxAnswerer::Answer>(3, {Qt::Key_Escape, QString()}));
    // SlimButton4 does not handle Ctrl+Z itself, yet the shortcut still reaches the window and
    // opens the dialog.
    QTest::keyClick(window->SlimButton4(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(close.dialogs, 1);
    EXPECT_EQ(close.texts,
              QStringList{QStringLiteral("runs:*") + Deleter() + QStringLiteral("|3")});
    // Escape closes the dialog without restoring, so the article list is unchanged.
    EXPECT_EQ(ArticleIds(), (QList<int>{2, 5, nines[0], nines[1]}));
}

// A run whose article's ID another program has given away meanwhile comes
// back not at all: the message names the article, the dialog stays for
// "Schliessen", and the run stays in the journal.
TEST_F(Window, ATakenKeyRestoresNothingAndNamesTheArticle) {
    // Deleting one of the two "7" articles creates one run. gone is whichever of the two original
    // IDs is not the survivor.
    Open({{"7"}, {"7"}});
    window->SlimButton4()->Click();
    {
        BoxAnswerer yes;
        window->SlimButton3()->Click();
    }
    const QList<int> left = ArticleIds();
    ASSERT_EQ(left.size(), 1);
    const QByteArray gone = QByteArray::number(left[0] == ids[0] ? ids[1] : ids[0]);
    {
        // A separate engine connection appends an article that takes the deleted article's ID,
        // with number "8", as another program would.
        DBEHANDLE c = 0, t = 0;
        ASSERT_EQ(db.Connect(&c), DBE_SUCCESS);
        ASSERT_EQ(DbeOpenTable(c, "ArtikelMain.TBL", nullptr, DBE_TBL, 1, 1, 1, 0, &t),
                  DBE_SUCCESS);
        ASSERT_EQ(DbeAppendRecord(t), DBE_SUCCESS);
        ASSERT_EQ(DbeSetField(t, "ID", gone.constData(), uint32_t(gone.size())), DBE_SUCCESS);
        ASSERT_EQ(DbeSetField(t, "ARTN", "8", 1), DBE_SUCCESS);
        ASSERT_EQ(DbeWriteRecord(t), DBE_SUCCESS);
        DbeDisconnect(c);
    }
    // The survivor and the new "8" article: two in all.
    const QList<int> before = ArticleIds();
    ASSERT_EQ(before.size(), 2);

    // Return restores, Return acknowledges the refusal, and Escape closes the dialog, which is
    // shown again with the run still listed.
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{
        {Qt::Key_Return, QString()}, {Qt::Key_Return, QString()}, {Qt::Key_Escape, QString()}});
    QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Z, Qt::ControlModifier);
    const QString run = QStringLiteral("runs:*") + Deleter() + QStringLiteral("|1");
    EXPECT_EQ(
        boxes.texts,
        (QStringList{run,
                     QStringLiteral("Der Löschlauf wurde nicht wiederhergestellt: Der Artikel "
                                    "mit der Artikelnummer <b>7</b> (ID ") +
                         QString::fromLatin1(gone) +
                         QStringLiteral(") kann nicht zurückgeholt werden, weil sein "
                                        "Schlüssel inzwischen vergeben ist.<br>Es wurde "
                                        "kein Artikel wiederhergestellt."),
                     run}));
    // Nothing came back and the journal still holds the run, so a restore is all or nothing.
    EXPECT_EQ(ArticleIds(), before);
    EXPECT_EQ(ReadDeleteRuns(window->Table_ARTMAIN()).size(), 1u);
}

// Without a run in the journal the dialog says so and cannot restore.
TEST_F(Window, CtrlZWithoutADeleteRunHasNothingToRestore) {
    // With no run in the journal, Escape closes the dialog and both articles stay.
    Open({{"7"}, {"5"}});
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Escape, QString()}});
    QTest::keyClick(window->DBGrid_ARTMAIN(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("runs:Es gibt keinen Löschlauf, der "
                                         "wiederhergestellt werden kann. [gesperrt]")});
    EXPECT_EQ(ArticleIds(), (QList<int>{1, 2}));
}

// After the check the first result row is ID 2 (the scan puts the second of a pair first). The
// double-click near the viewport's top left changes that article.
TEST_F(Window, DoubleClickChangesTheSelectedNumber) {
    Open({{"A-1"}, {"A-1"}});
    window->SlimButton4()->Click();
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Return, QStringLiteral("A-2")}});
    // A zero wait handles pending events, so the grid has its rows laid out before the click lands
    // on one.
    QTest::qWait(0);
    QWidget *viewport = window->DBGrid_ARTMAIN()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(boxes.dialogs, 1);
    ASSERT_TRUE(window->Table_ARTMAIN()->Locate(QStringLiteral("ID"), 2, 0));
    EXPECT_EQ(window->Table_ARTMAIN()->FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("A-2"));
}

// With no check run the result is empty. The change button still opens the input box with nothing
// offered, and the typed "NEU" is written nowhere.
TEST_F(Window, ChangingWithAnEmptyResultWritesNothing) {
    Open({{"A-1"}, {"B-1"}});
    BoxAnswerer boxes(std::vector<BoxAnswerer::Answer>{{Qt::Key_Return, QStringLiteral("NEU")}});
    window->SlimButton2()->Click();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("input:")});
    ASSERT_TRUE(window->Table_ARTMAIN()->Locate(QStringLiteral("ID"), 1, 0));
    EXPECT_EQ(window->Table_ARTMAIN()->FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("A-1"));
}

struct MenuCase {
    const char *name;
    QByteArray before;  // no file when null
    QByteArray after;
};

// The outcome of one registration: the menu file's path, its bytes afterwards and any error
// message.
struct MenuRun {
    QString file;
    QByteArray after;  // the file's bytes afterwards
    QString error;     // the registration's error, empty when it went through
};

// The registration of `executable` in a fresh folder whose menu file holds
// `before` (no file when null).
MenuRun Register(const QByteArray &before, const QString &executable) {
    // The temporary folder is removed when Register returns, after the bytes have been read back.
    QTemporaryDir dir;
    MenuRun run;
    run.file = dir.filePath(QStringLiteral("ZS.MNU"));
    // A null array means no file at all; an empty but non-null one would create an empty file.
    if (!before.isNull()) {
        QFile f(run.file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // A read or write error becomes run.error, so a case can expect refusal. The file is read back
    // either way.
    try {
        const QStringList lines = QFile::exists(run.file) ? ReadMenuLines(run.file) : QStringList();
        WriteMenuLines(run.file, WithToolEntry(lines, executable));
    } catch (const Exception &e) {
        run.error = e.message();
    }
    QFile f(run.file);
    // If no file exists afterwards, after stays null.
    if (f.open(QIODevice::ReadOnly)) run.after = f.readAll();
    return run;
}

// The tool's line matches when the text after the first ";" equals the caption after trimming,
// with the same case, the period and no further field. The first match gets the current path; with
// no match the line is appended. Every line end becomes CRLF, including a last line that had none.
TEST(MenuRegistration, ReplacesOrAppendsTheToolsLine) {
    const QByteArray me = "/opt/tool/artnrcheck;Check auf doppelte Artikelnummern.\r\n";
    const std::vector<MenuCase> cases = {
        {"no file", QByteArray(), me},
        {"another tool and an old path",
         "C:\\x\\other.exe;Anderes Werkzeug\r\nC:\\old\\artnrcheck.exe;Check auf doppelte Artikelnummern.\r\n",
         "C:\\x\\other.exe;Anderes Werkzeug\r\n" + me},
        {"blanks around the caption", "/old/a; Check auf doppelte Artikelnummern.  \r\n", me},
        {"other case or no period appends",
         "/old/a;check auf doppelte artikelnummern.\r\n/old/b;Check auf doppelte Artikelnummern\r\n",
         "/old/a;check auf doppelte artikelnummern.\r\n/old/b;Check auf doppelte Artikelnummern\r\n" + me},
        {"further fields do not match", "/old/a;Check auf doppelte Artikelnummern.;x\r\n",
         "/old/a;Check auf doppelte Artikelnummern.;x\r\n" + me},
        {"LF only and no final line end", "/x/o;Other\n\n/y/p;More", "/x/o;Other\r\n\r\n/y/p;More\r\n" + me},
        {"only the first match is replaced",
         "/a;Check auf doppelte Artikelnummern.\r\n/b;Check auf doppelte Artikelnummern.\r\n",
         me + "/b;Check auf doppelte Artikelnummern.\r\n"},
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MenuRun run = Register(c.before, QStringLiteral("/opt/tool/artnrcheck"));
        EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
        EXPECT_EQ(run.after, c.after);
    }
}

// The menu file is Windows-1252: the tool's own path in that code page, the
// bytes of other tools' lines as they were, and a path the code page cannot
// hold refused rather than written as "?".
TEST(MenuRegistration, KeepsTheFileInWindows1252) {
    const QByteArray caption = ";Check auf doppelte Artikelnummern.\r\n";
    // Every byte above 127, the five unassigned ones included.
    QByteArray high;
    // All 128 byte values from 0x80 to 0xFF, so other tools' lines must come back byte for byte.
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    struct Case {
        const char *name;
        QString executable;
        QByteArray before, after;  // an empty `after`: refused, the file unchanged
    };
    // The euro sign is written as byte 0x80 and "Ü" as 0xDC. "Ł" has no Windows-1252 byte, so the
    // registration is refused and the file keeps its old bytes.
    const std::vector<Case> cases = {
        {"a euro sign in the path", QStringLiteral("/opt/Preise €/artnrcheck"), QByteArray(),
         "/opt/Preise \x80/artnrcheck" + caption},
        {"umlauts in the path", QStringLiteral("/opt/Übersicht/artnrcheck"), QByteArray(),
         "/opt/\xDC" "bersicht/artnrcheck" + caption},
        {"other lines byte for byte", QStringLiteral("/opt/a"), "C:\\" + high + ";Anderes \x80\r\n",
         "C:\\" + high + ";Anderes \x80\r\n/opt/a" + caption},
        {"a path the code page cannot hold", QStringLiteral("/opt/Łódź/artnrcheck"), "/x;Andere\r\n", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MenuRun run = Register(c.before, c.executable);
        if (c.after.isEmpty()) {
            EXPECT_TRUE(run.error.startsWith(QStringLiteral("Datei ") + run.file + QStringLiteral(" kann die Zeile")))
                << run.error.toStdString();
            EXPECT_EQ(run.after, c.before);
        } else {
            EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
            EXPECT_EQ(run.after, c.after);
        }
    }
}

// Without the separator it returns false and leaves both outputs as they were. The first ";"
// splits the text: the part before keeps its blanks ("a " with its blanks), the part after is
// trimmed ("b;c"). The part after is cut to 200 characters, so 300 "y" become 200.
TEST(MenuRegistration, SplitAtFirst) {
    QString before = QStringLiteral("keep"), after = QStringLiteral("keep");
    EXPECT_FALSE(SplitAtFirst(QStringLiteral("no separator"), u';', before, after));
    EXPECT_EQ(before, QStringLiteral("keep"));
    EXPECT_TRUE(SplitAtFirst(QStringLiteral(" a ;\t b;c \r"), u';', before, after));
    EXPECT_EQ(before, QStringLiteral(" a "));
    EXPECT_EQ(after, QStringLiteral("b;c"));
    EXPECT_TRUE(SplitAtFirst(QStringLiteral("x;") + QString(300, u'y'), u';', before, after));
    EXPECT_EQ(after.size(), 200);
}

// The install run writes beside the executable, tells the user unless
// "SILENT", reports a failure even then, and closes the window.
TEST(Install, WritesTheMenuFileBesideTheExecutable) {
    // The menu file sits beside the test executable; removing it first keeps earlier runs from
    // mattering.
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/ZS.MNU");
    QFile::remove(file);
    struct Case {
        QStringList args;
        bool expectMessage;
    };
    // Either way the file ends up with exactly one line: the running executable's path and the
    // caption. With "SILENT" no box is shown; without it, one success box.
    for (const Case &c : {Case{{"artnrcheck", "INSTALL", "SILENT"}, false}, Case{{"artnrcheck", "INSTALL"}, true}}) {
        BoxAnswerer boxes;
        TFMain w(c.args);
        w.show();
        // This polls for up to ten seconds until the window reports that the start-up was handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.StartupHandled(); }, 10000));
        EXPECT_EQ(boxes.texts.size(), c.expectMessage ? 1 : 0);
        if (c.expectMessage) {
            EXPECT_EQ(boxes.texts[0], QStringLiteral("Check auf doppelte Artikelnummern. wurde installiert. Starten Sie das "
                                                     "Programm über zusätzlich > Check auf doppelte Artikelnummern."));
        }
        EXPECT_EQ(ReadMenuLines(file),
                  QStringList{QCoreApplication::applicationFilePath() + QStringLiteral(";Check auf doppelte Artikelnummern.")});
    }
    // A menu file that cannot be read: the failure message, also with SILENT.
    QFile::remove(file);
    // A folder under the menu file's name makes reading the file fail.
    QDir().mkdir(file);
    BoxAnswerer boxes;
    TFMain w({QStringLiteral("artnrcheck"), QStringLiteral("INSTALL"), QStringLiteral("SILENT")});
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StartupHandled(); }, 10000));
    // The folder is removed again so that later runs can write the file.
    QDir().rmdir(file);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(
        QStringLiteral("Check auf doppelte Artikelnummern. Installation fehlgeschlagen: Fehler: Datei ")));
}

}  // namespace

// Widgets are created, so a QApplication is needed. The title is set before any test; the expected
// texts above carry it followed by a period.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("Check auf doppelte Artikelnummern"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
