// tbltool near: the built program on host tables in a folder and on the
// PostgreSQL server, filled through tbltool import.
#include "server_schema.h"
#include "tbltool_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

// Failures show texts as texts, not as lists of characters.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The cells of one CSV line of tbltool's, whose quoted cells hold no quote.
QStringList Cells(const QString &line) {
    QStringList cells{QString()};
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            cells << QString();
        else
            cells.last() += c;
    }
    return cells;
}

class NearCommand : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !schema_.Create())
            GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server";
        place_ = GetParam() ? schema_.conninfo : folder_.filePath(QStringLiteral("db"));
        const ToolRun made = tbltool({"create-host", place_});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    QString Table(const QString &name) const { return place_ + u'/' + name; }

    // Appends the CSV's rows to the table through tbltool import.
    void Import(const QString &name, const QString &csv) {
        QFile file(folder_.filePath(name + QStringLiteral(".csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(csv.toUtf8());
        file.close();
        const ToolRun run = tbltool({"import", Table(name), file.fileName()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    // The articles' IDs by their BZK, as tbltool export shows them.
    std::map<QString, QString> IdsByText() {
        const ToolRun run = tbltool({"export", Table(QStringLiteral("ArtikelMain.TBL"))});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        const QStringList header = Cells(lines.value(0));
        const qsizetype id = header.indexOf(QStringLiteral("ID")),
                        text = header.indexOf(QStringLiteral("BZK"));
        std::map<QString, QString> ids;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList cells = Cells(lines[i]);
            ids[cells.value(text)] = cells.value(id);
        }
        return ids;
    }

    QString place_;

private:
    QTemporaryDir folder_;
    ServerSchema schema_;
};

INSTANTIATE_TEST_SUITE_P(Backends, NearCommand, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Server" : "Local"; });

// Every article of each key that different numbers share, exact duplicates
// included; groups by key and rows by number, then ID, in code-point order
// (ÿ before Š, z before both), whatever the order of the table; the booked
// quantity as the check writes it. Trailing blanks make no other number, and
// numbers without a key meet nobody.
TEST_P(NearCommand, GroupsTheArticlesOfNumbersWrittenDifferently) {
    Import(QStringLiteral("ArtikelMain.TBL"), QStringLiteral("ARTN,BZK\n"
                                                             "A-00100,eins\n"
                                                             "ŠTAB-07,zwei\n"
                                                             "a100,drei\n"
                                                             "z-9,vier\n"
                                                             "A 100,\"Bohrer 6,5 mm\"\n"
                                                             "X-1,sechs\n"
                                                             "a100,sieben\n"
                                                             "\"X-1  \",acht\n"
                                                             "štab7,neun\n"
                                                             "A10,zehn\n"
                                                             "Z9,elf\n"
                                                             "---,zwölf\n"
                                                             "ÿ1,dreizehn\n"
                                                             "//,vierzehn\n"
                                                             ",fünfzehn\n"
                                                             "Ÿ-01,sechzehn\n"));
    auto ids = IdsByText();
    Import(QStringLiteral("Artikelsub.TBL"),
           QStringLiteral("ID_ART,STK\n%1,2.5\n%2,3\n").arg(ids["drei"], ids["zwei"]));

    const ToolRun run = tbltool({"near", place_});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const auto row = [&](const char *key, const char *number, const char *text,
                         const char *booked = "") {
        const QString shown = QString::fromUtf8(text);
        return QStringLiteral("%1,%2,%3,%4,%5\n")
            .arg(QString::fromUtf8(key), ids[shown], QString::fromUtf8(number),
                 shown.contains(u',') ? u'"' + shown + u'"' : shown, QString::fromUtf8(booked));
    };
    EXPECT_EQ(run.out, QStringLiteral("KEY,ID,ARTN,BZK,STK\n") +
                           row("a100", "A 100", "Bohrer 6,5 mm") + row("a100", "A-00100", "eins") +
                           row("a100", "a100", "drei", "2.5") + row("a100", "a100", "sieben") +
                           row("z9", "Z9", "elf") + row("z9", "z-9", "vier") +
                           row("ÿ1", "ÿ1", "dreizehn") + row("ÿ1", "Ÿ-01", "sechzehn") +
                           row("štab7", "ŠTAB-07", "zwei", "3") + row("štab7", "štab7", "neun"));
}

TEST_P(NearCommand, ExitCodeTellsNoGroupGroupsAndErrors) {
    // The same number twice is the check's business, not near's.
    Import(QStringLiteral("ArtikelMain.TBL"), QStringLiteral("ARTN,BZK\nA1,a\nA100,b\nA1,c\n"
                                                             "A10,d\n"));
    const ToolRun none = tbltool({"near", place_});
    EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_EQ(none.out, QStringLiteral("KEY,ID,ARTN,BZK,STK\n"));
    EXPECT_EQ(none.err, QString());

    Import(QStringLiteral("ArtikelMain.TBL"), QStringLiteral("ARTN,BZK\nA1-0,e\n"));
    const ToolRun found = tbltool({"near", place_});
    EXPECT_EQ(found.exitCode, 3) << found.err.toStdString();
    EXPECT_EQ(found.out.count(u'\n'), 3) << found.out.toStdString();

    const ToolRun missing =
        tbltool({"near", place_ + (GetParam() ? QStringLiteral(" dbname=nirgends")
                                              : QStringLiteral("/nirgends"))});
    EXPECT_EQ(missing.exitCode, 1) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("tbltool: "))) << missing.err.toStdString();
    EXPECT_EQ(missing.out, QString());
    EXPECT_TRUE(tbltool({"--help"}).out.contains(QStringLiteral("\n  near DIR ")));
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
