// The window on a server whose sessions end under it (the server restarted,
// an administrator ended them): the next action connects anew and does its
// work, a connection that cannot be had again is reported and the window
// stays usable. The server comes from DBE_TEST_PG; each test keeps its host
// tables in a database of its own there, so that ending that database's
// sessions, or renaming it, touches no other test.
#include "box_answerer.h"
#include "check_fixture.h"
#include "db_grid.h"
#include "slimbutton.h"
#include "test_server.h"

#include <libpq-fe.h>

#include <random>
#include <string>
#include <unistd.h>

namespace {

using testsupport::ExecuteSql;
using testsupport::TestServer;

// The first value of the answer to `sql`, -1 when it failed.
long long QueryNumber(const std::string &conninfo, const std::string &sql) {
    PGconn *pg = PQconnectdb(conninfo.c_str());
    long long value = -1;
    if (PQstatus(pg) == CONNECTION_OK) {
        PGresult *result = PQexec(pg, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            value = std::stoll(PQgetvalue(result, 0, 0));
        PQclear(result);
    }
    PQfinish(pg);
    return value;
}

// The window with a hand in its status line.
class TStatusProbedMain : public TFMain {
public:
    using TFMain::TFMain;
    void SetStatus(const QString &miniHtml) override {
        TFMain::SetStatus(miniHtml);
        if (onStatus) onStatus(miniHtml);
    }
    std::function<void(const QString &)> onStatus;
};

const QString kLost =
    QStringLiteral("<B>Fehler:</B><BR>Die Verbindung zur Datenbank ist unterbrochen und "
                   "konnte nicht wiederhergestellt werden.<BR>");

class LostConnection : public ::testing::Test {
protected:
    void SetUp() override {
        const char *server = TestServer();
        if (!server) GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server";
        server_ = server;
    }
    void TearDown() override { Drop(); }

    // A database of the test's own, empty.
    void Create() {
        Drop();
        name_ = "artnr_lost_" + std::to_string(::getpid()) + '_' +
                std::to_string(std::random_device{}() % 1000000);
        ASSERT_EQ(ExecuteSql(server_, "CREATE DATABASE " + name_), "");
        conninfo_ = QString::fromStdString(testsupport::WithDatabase(server_, name_));
    }
    void Drop() {
        window.reset();
        db.reset();
        if (name_.empty()) return;
        for (const std::string &name : {name_, name_ + "_away"})
            EXPECT_EQ(ExecuteSql(server_, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"), "");
        name_.clear();
    }

    // The host tables with these articles, and the window on them, started
    // with the server selector.
    void Open(const std::vector<Article> &articles) {
        Create();
        db = std::make_unique<HostDatabase>(conninfo_);
        ASSERT_EQ(db->AddArticles(articles).size(), articles.size());
        window = std::make_unique<TStatusProbedMain>(QStringList{
            QStringLiteral("artnrcheck"), conninfo_, QStringLiteral("2"), QStringLiteral("12272")});
        Start(*window);
        ASSERT_TRUE(window->isEnabled());
    }

    // Ends every session on the test's database, as the server does when it
    // restarts: each is told so and closed, and each process is waited for
    // until it is gone.
    void EndSessions() {
        ASSERT_EQ(QueryNumber(server_,
                              "SELECT count(*) FILTER (WHERE NOT pg_terminate_backend(pid, 10000)) "
                              "FROM pg_stat_activity WHERE datname = '" +
                                  name_ + "'"),
                  0)
            << "the sessions did not end";
    }
    // Renames the test's database away (it cannot be reached any more) or
    // back.
    void Rename(bool away) {
        const std::string here = name_, there = name_ + "_away";
        ASSERT_EQ(ExecuteSql(server_, "ALTER DATABASE " + (away ? here : there) + " RENAME TO " +
                                          (away ? there : here)),
                  "");
    }

    QStringList Rows() {
        QStringList rows;
        TResultTable *km = window->KM();
        for (km->First(); !km->Eof(); km->Next())
            rows << km->FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                        km->FieldByName(QStringLiteral("ARTN"))->AsString();
        km->First();
        return rows;
    }
    // The articles as "ID:ARTN" in ID order, read through the window's table.
    QStringList Articles() {
        QStringList out;
        TDbTable *t = window->Table_ARTMAIN();
        t->SetIndexName(QStringLiteral("ID"));
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                       t->FieldByName(QStringLiteral("ARTN"))->AsString();
        return out;
    }
    // The window ready for the next action: enabled, idle, its tables open.
    void ExpectIdleAndOpen() {
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(window->KM()->Tag(), 0);
        EXPECT_TRUE(window->Table_ARTMAIN()->Active() && window->Subtable()->Active() &&
                    window->DbTableSettings()->Active());
    }

    std::unique_ptr<HostDatabase> db;
    std::unique_ptr<TStatusProbedMain> window;

    std::string server_, name_;
    QString conninfo_;
};

// Each action, pressed first after the sessions ended, connects anew and
// does its work without a word: the check lists a duplicate added since the
// last one, the change writes the number, the delete run deletes.
TEST_F(LostConnection, TheNextActionConnectsAnewAndDoesItsWork) {
    struct Case {
        const char *name;
        std::function<void(TFMain &)> press;
        std::vector<BoxAnswerer::Answer> answers;
        QStringList boxes, rows, articles;
        QString status;
    };
    const Case cases[] = {
        {"Überprüfen",
         [](TFMain &w) { QTest::mouseClick(w.SlimButton4(), Qt::LeftButton); },
         {},
         {},
         {"2:100", "1:100", "4:100"},
         {"1:100", "2:100", "3:200", "4:100"},
         VerdictText(3)},
        {"Artikelnummer ändern",
         [](TFMain &w) { QTest::mouseClick(w.SlimButton2(), Qt::LeftButton); },
         {{Qt::Key_Return, QStringLiteral("NEU")}},
         {"input:100"},
         {"2:NEU", "1:100"},
         {"1:100", "2:NEU", "3:200", "4:100"},
         VerdictText(2)},
        {"Alle doppelten löschen",
         [](TFMain &w) { QTest::mouseClick(w.SlimButton3(), Qt::LeftButton); },
         {{Qt::Key_Return, QString()}},
         {"Doppelte Artikel <b>jetzt löschen</b>?"},
         {"4:100", "2:100"},
         {"2:100", "3:200", "4:100"},
         VerdictText(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open({{"100"}, {"100"}, {"200"}});
        QTest::mouseClick(window->SlimButton4(), Qt::LeftButton);
        ASSERT_EQ(Rows(), (QStringList{"2:100", "1:100"}));
        // Not in the window's check: only a check from now on lists it.
        ASSERT_EQ(db->AddArticles({{"100"}}), std::vector<int>{4});
        const QString settingsIndex = window->DbTableSettings()->IndexName();
        EndSessions();

        BoxAnswerer boxes(c.answers);
        c.press(*window);
        EXPECT_EQ(boxes.texts, c.boxes);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(window->rlb()->Text(), c.status);
        EXPECT_EQ(Articles(), c.articles);
        ExpectIdleAndOpen();
        EXPECT_EQ(window->DbTableSettings()->IndexName(), settingsIndex);
    }
}

// While the server cannot be reached the actions do not run: each says
// so, none opens its dialog, and the window stays usable. Once the server
// is back, the next action connects anew and runs.
TEST_F(LostConnection, AFailedReconnectIsReportedAndTheNextActionTriesAgain) {
    Open({{"100"}, {"100"}, {"200"}});
    QTest::mouseClick(window->SlimButton4(), Qt::LeftButton);
    ASSERT_EQ(Rows(), (QStringList{"2:100", "1:100"}));
    ASSERT_EQ(db->AddArticles({{"200"}}), std::vector<int>{4});
    EndSessions();
    Rename(true);
    struct Step {
        const char *name;
        TSlimButton *button;
        bool reachable; // the database is back
    };
    const Step steps[] = {
        {"Überprüfen", window->SlimButton4(), false},
        {"Artikelnummer ändern", window->SlimButton2(), false},
        {"Alle doppelten löschen", window->SlimButton3(), false},
        {"Überprüfen once the server is back", window->SlimButton4(), true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.reachable) Rename(false);
        BoxAnswerer boxes;
        QTest::mouseClick(step.button, Qt::LeftButton);
        if (step.reachable) {
            EXPECT_EQ(boxes.texts, QStringList{});
            EXPECT_EQ(Rows(), (QStringList{"2:100", "1:100", "4:200", "3:200"}));
            EXPECT_EQ(window->rlb()->Text(), VerdictText(4));
            ExpectIdleAndOpen();
        } else {
            ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'|').toStdString();
            EXPECT_TRUE(boxes.texts[0].startsWith(ConvertBoxText(kLost)))
                << boxes.texts[0].toStdString();
            EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(name_)))
                << "the engine's words name the database";
            EXPECT_EQ(Rows(), (QStringList{"2:100", "1:100"}));
            EXPECT_EQ(window->rlb()->Text(), VerdictText(2));
            EXPECT_TRUE(window->isEnabled());
            EXPECT_EQ(window->KM()->Tag(), 0);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
    }
}

// The sessions end in the middle of a delete run: the run stops at the
// delete it could not make and ends with the engine's error, after its
// closing check (which connects anew) has shown what is left. Nothing was
// deleted behind the user's back.
TEST_F(LostConnection, ADeleteRunCutByTheLossEndsWithItsError) {
    Open({{"100"}, {"100"}, {"200"}, {"200"}});
    QTest::mouseClick(window->SlimButton4(), Qt::LeftButton);
    ASSERT_EQ(Rows(), (QStringList{"2:100", "1:100", "4:200", "3:200"}));
    window->onStatus = [&](const QString &status) {
        if (status.endsWith(QStringLiteral(" <b>löschen.."))) {
            window->onStatus = nullptr;
            EndSessions();
        }
    };
    BoxAnswerer boxes;
    QTest::mouseClick(window->SlimButton3(), Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join(u'|').toStdString();
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Doppelte Artikel <b>jetzt löschen</b>?"));
    EXPECT_TRUE(boxes.texts[1].startsWith(
        QStringLiteral("Table_ARTMAIN: No server of the requested type is available.")))
        << boxes.texts[1].toStdString();
    EXPECT_EQ(Rows(), (QStringList{"2:100", "1:100", "4:200", "3:200"}));
    EXPECT_EQ(window->rlb()->Text(), VerdictText(4));
    EXPECT_EQ(Articles(), (QStringList{"1:100", "2:100", "3:200", "4:200"}));
    ExpectIdleAndOpen();
}

} // namespace
