// tbltool check: the built program on host tables in a folder and on the
// PostgreSQL server, beside the check's own delete run through the check
// harness.
#include "check_fixture.h"
#include "server_schema.h"
#include "tbltool_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The check's CSV as lines of cells. Only a BZK can be quoted (the demo's
// texts hold commas): ID, the first cell, and KEEP, the last, read right.
std::vector<QStringList> Rows(const QString &csv) {
    std::vector<QStringList> rows;
    for (const QString &line : csv.split(u'\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(u','));
    return rows;
}

class CheckCommand : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        server_ = GetParam();
        if (server_ && !schema_.Create()) GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server";
        // The host tables: in a folder of the test's own, or in its schema.
        place_ = server_ ? schema_.conninfo : folder_.filePath(QStringLiteral("db"));
    }

    TDbServerTypes Servers() const {
        return {server_ ? TDbServerType::stDB_REMOTE : TDbServerType::stDB_LOCAL};
    }
    QString Articles() const { return place_ + QStringLiteral("/ArtikelMain.TBL"); }
    // The host tables made by the check's own test fixture.
    std::unique_ptr<HostDatabase> Host() {
        auto host = std::make_unique<HostDatabase>(server_ ? schema_.conninfo : QString());
        place_ = host->path;
        return host;
    }
    ToolRun Check(const QStringList &extra = {}) {
        return tbltool(QStringList{"check", place_} + extra);
    }

    bool server_ = false;
    QString place_;

private:
    QTemporaryDir folder_;
    ServerSchema schema_;
};

INSTANTIATE_TEST_SUITE_P(Backends, CheckCommand, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Server" : "Local"; });

// The result table in its order, the full number past the 30 characters
// the window shows, the booked quantity in the tool's number form, and the
// verdict as plain text.
TEST_P(CheckCommand, WritesTheResultTableAndTheVerdict) {
    const QString longNumber = QStringLiteral("SONDERANFERTIGUNG-KUNDE-4711-BLAU-2024");
    const auto db = Host();
    const std::vector<int> ids = db->AddArticles({{"100", "Schraube"},
                                                  {"7", "Mutter"},
                                                  {longNumber, "lang eins"},
                                                  {"100", "Scheibe"},
                                                  {longNumber, "lang zwei"},
                                                  {"solo", "allein"}});
    db->AddBooking(ids[0], 2.5);
    db->AddBooking(ids[4], 3);
    const ToolRun run = Check();
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("Es existieren mindestens 4\ndoppelte Artikelnummern.\n"));
    const auto id = [&](int i) { return QString::number(ids[size_t(i)]); };
    EXPECT_EQ(Rows(run.out), (std::vector<QStringList>{{"ID", "ARTN", "BZK", "STK"},
                                                       {id(3), "100", "Scheibe", ""},
                                                       {id(0), "100", "Schraube", "2.5"},
                                                       {id(4), longNumber, "lang zwei", "3"},
                                                       {id(2), longNumber, "lang eins", ""}}));
}

TEST_P(CheckCommand, ExitCodeTellsUniqueDuplicatesAndErrors) {
    const auto db = Host();
    db->AddArticles({{"A-1"}, {"A-2"}});
    const ToolRun unique = Check({"--survivors"});
    EXPECT_EQ(unique.exitCode, 0) << unique.err.toStdString();
    EXPECT_EQ(unique.out, QStringLiteral("ID,ARTN,BZK,STK,KEEP\n"));
    EXPECT_EQ(unique.err, QStringLiteral("Alle Artikelnummern sind eindeutig.\n"));

    const ToolRun missing = tbltool({"check", place_ + (server_ ? QStringLiteral(" dbname=nirgends")
                                                                : QStringLiteral("/nirgends"))});
    EXPECT_EQ(missing.exitCode, 1) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("tbltool: "))) << missing.err.toStdString();
}

// What --survivors predicts is what the check's own delete run does, on the
// demo data with its pairs, triple, letter-case twins, empty numbers and
// long numbers. The run is then undone by one recall since its start.
TEST_P(CheckCommand, SurvivorsAreWhatTheDeleteRunKeepsAndOneRecallUndoesIt) {
    const ToolRun demo = tbltool({"demo", place_, "--articles", "80", "--seed", "11"});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    const ToolRun before = tbltool({"export", Articles(), "--index", "ID"});
    ASSERT_EQ(before.exitCode, 0) << before.err.toStdString();

    // Predicted from another working directory, with a relative path there.
    QTemporaryDir elsewhere;
    const QString given = server_ ? place_ : QDir(elsewhere.path()).relativeFilePath(place_);
    const ToolRun predicted = tbltool({"check", given, "--survivors"}, elsewhere.path());
    ASSERT_EQ(predicted.exitCode, 3) << predicted.err.toStdString();
    const auto rows = Rows(predicted.out);
    ASSERT_EQ(rows.front(), (QStringList{"ID", "ARTN", "BZK", "STK", "KEEP"}));
    std::set<int> doomed;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].back() == u"0") doomed.insert(rows[i].front().toInt());
    ASSERT_FALSE(doomed.empty());
    ASSERT_LT(doomed.size(), rows.size() - 1) << "every number keeps an article";

    const QString start =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    {
        CheckHarness h(place_, Servers());
        QList<int> survivors;
        for (int id : h.ArticleIds())
            if (!doomed.count(id)) survivors << id;
        h.check->CheckDuplicates();
        h.check->FillBookedQuantities();
        h.ui.answer = true;
        h.check->DeleteDuplicates();
        EXPECT_EQ(h.ArticleIds(), survivors);
    }

    // One recall since the run's start takes the whole run back.
    const ToolRun info = tbltool({"info", Articles()});
    EXPECT_TRUE(info.out.contains(QStringLiteral("Deleted: %1 ").arg(doomed.size())))
        << info.out.toStdString();
    const ToolRun recalled = tbltool({"recall", Articles(), "--since", start});
    ASSERT_EQ(recalled.exitCode, 0) << recalled.err.toStdString();
    EXPECT_EQ(tbltool({"export", Articles(), "--index", "ID"}).out, before.out);
    EXPECT_EQ(Check({"--survivors"}).out, predicted.out);
}

// Each delete run of the check ("Alle doppelten löschen") is one run in the
// journal: `tbltool deleted` shows its number after the host, and `recall
// --run` takes back exactly that run's articles, and only once.
TEST_P(CheckCommand, RecallRunTakesBackExactlyOneDeleteRun) {
    const auto db = Host();
    db->AddArticles({{"100", "Schraube"},
                     {"100", "Scheibe"},
                     {"7", "Mutter"},
                     {"7", "Mutter klein"},
                     {"solo", "allein"}});
    const auto deleteRun = [&] {
        CheckHarness h(place_, Servers());
        h.check->CheckDuplicates();
        h.check->FillBookedQuantities();
        h.ui.answer = true;
        h.check->DeleteDuplicates();
        return h.ArticleIds();
    };
    const QList<int> afterFirst = deleteRun();
    ASSERT_EQ(afterFirst.size(), 3);
    db->AddArticles({{"solo", "noch einmal"}});
    const QList<int> afterSecond = deleteRun();
    ASSERT_EQ(afterSecond.size(), 3);

    const auto journal = [&] {
        const ToolRun listed = tbltool({"deleted", Articles()});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        const auto rows = Rows(listed.out);
        // Each run's numbers, and the IDs of its articles.
        std::map<QString, std::pair<QStringList, QList<int>>> runs;
        if (rows.empty()) return runs;
        EXPECT_EQ(rows[0].mid(0, 5), (QStringList{"DELETED_AT", "DELETED_BY", "DELETED_HOST",
                                                  "DELETED_RUN", "RECNO"}));
        const qsizetype artn = rows[0].indexOf(QStringLiteral("ARTN"));
        const qsizetype id = rows[0].indexOf(QStringLiteral("ID"));
        for (size_t i = 1; i < rows.size(); ++i) {
            auto &run = runs[rows[i].value(3)];
            run.first << rows[i].value(artn);
            run.second << rows[i].value(id).toInt();
        }
        for (auto &[number, run] : runs) {
            run.first.sort();
            std::sort(run.second.begin(), run.second.end());
        }
        return runs;
    };
    const auto runs = journal();
    ASSERT_EQ(runs.size(), 2u);
    const QString first = runs.begin()->first, second = std::next(runs.begin())->first;
    EXPECT_EQ(first.toInt() + 1, second.toInt()) << "numbered in the order of the runs";
    EXPECT_EQ(runs.begin()->second.first, (QStringList{"100", "7"}));
    EXPECT_EQ(std::next(runs.begin())->second.first, QStringList{"solo"});

    const ToolRun recalled = tbltool({"recall", Articles(), "--run", first});
    ASSERT_EQ(recalled.exitCode, 0) << recalled.err.toStdString();
    EXPECT_EQ(recalled.out, QStringLiteral("recalled 2 records\n"));
    QList<int> expected = afterSecond + runs.begin()->second.second;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CheckHarness(place_, Servers()).ArticleIds(), expected);
    const auto left = journal();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->first, second);

    const ToolRun again = tbltool({"recall", Articles(), "--run", first});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(
        again.err.contains(QStringLiteral("delete run %1 is not in the journal").arg(first)))
        << again.err.toStdString();
    const ToolRun mixed = tbltool({"recall", Articles(), "--run", second, "--recno", "1"});
    EXPECT_NE(mixed.exitCode, 0);
    EXPECT_TRUE(mixed.err.contains(QStringLiteral("--run"))) << mixed.err.toStdString();
    EXPECT_EQ(journal().size(), 1u) << "nothing recalled by the refused commands";
}

// More than 5000 duplicates: the window's abandon message on standard error,
// then the verdict for what was collected. One run of 5001 equal numbers
// meets the limit exactly at its last article, which is not listed; a run of
// 5000 is listed whole without the message.
TEST(CheckCommandLimit, AbandonsAsTheWindowDoes) {
    const struct {
        int articles;
        int rows;
        bool abandoned;
    } cases[] = {{5001, 5000, true}, {5000, 5000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.articles);
        HostDatabase db;
        QString csv = QStringLiteral("ARTN,BZK\n");
        for (int i = 0; i < c.articles; ++i)
            csv += QStringLiteral("X-1,Teil %1\n").arg(i);
        QFile file(db.dir.filePath(QStringLiteral("many.csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();
        ASSERT_EQ(
            tbltool({"import", db.dir.filePath(QStringLiteral("ArtikelMain.TBL")), file.fileName()})
                .exitCode,
            0);

        const ToolRun run = tbltool({"check", db.path});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.out.count(u'\n') - 1, c.rows);
        const QString verdict =
            QStringLiteral("Es existieren mindestens %1\ndoppelte Artikelnummern.\n").arg(c.rows);
        EXPECT_EQ(run.err,
                  c.abandoned ? QStringLiteral("Abgebrochen.\nEs existieren mehr als 5000 doppelte "
                                               "Nummern.\n") +
                                    verdict
                              : verdict);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
