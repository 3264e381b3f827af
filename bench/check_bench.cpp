// check_bench: the tool's real paths beside what a user could type into the
// database shells instead, on one generated data set, in one run.
//
//   check_bench [--server CONNINFO] [--articles N] [--pairs P] [--booked-every K]
//               [--rounds R] [--fill-rows F] [--only import,headless,check,fill,delete]
//               [--scale S] [--work DIR] [--keep 1] [--tables DIR] [--scaled-tables DIR]
//               [--server-tables CONNINFO] [--delete-given 1]
//
// The data set: N articles (default 1,000,000) whose numbers are unique but
// for P pairs (default 2,500), and a booking on every K-th article (default
// 3). Each part runs R times (default 3), the tool and the shell's side by
// side in each round, and the median of the rounds' ratios is reported:
//
// - import: `tbltool import` of the articles into fresh host tables, beside
//   the sqlite3 shell's `.import` into a plain table with the same 32 columns
//   and 7 indexes;
// - headless: `tbltool check` (the check's own code without a window) on the
//   local tables, beside the same sqlite3 query as the check's; then again on
//   a second data set S times as large (default 3; 1 leaves it out), made
//   like the first with as many pairs and the same K. At both sizes it also
//   runs the check in this process, without a window, and counts the heap
//   blocks its walk of the article table asks for (malloc, calloc and
//   realloc, as operator new and Qt's containers call them), per article,
//   and those of the reads of the booked quantities, per result row;
// - check: "Überprüfen" clicked in the real window (offscreen) on the local
//   tables, from the click to the verdict and the booked quantities, with the
//   longest gap between two passes of its event processing and the peak heap
//   (malloc's heap in use, sampled at every pass), beside the sqlite3 shell's
//   query for the duplicates with their booked quantity on the same table
//   files; then the same over the server beside psql's query;
// - delete: after the last check round on the tables the bench made (on
//   tables given with --tables or --server-tables only with
//   --delete-given 1), "Alle doppelten
//   löschen" answered "Ja", to the verdict of the check that follows (and
//   apart, the deletes until that check starts), with its longest event gap
//   and peak heap;
// - fill: `tbltool import` of the first F articles (default 200,000) into
//   fresh host tables on the server, beside psql's `\copy` of the same rows
//   into the same (empty) relation.
//
// Peak memory of child processes is their RssAnon (heap and private memory,
// not the table files they map), polled every 20 ms. The bench reports and
// enforces nothing; it says whether the check's rows and quantities agree
// with the shell's answer. --tables checks existing local host tables instead
// of importing new ones, --server-tables host tables on the server instead of
// filling new ones, --scaled-tables local host tables for the second size
// of the headless part instead of making them; --delete-given 1 lets the
// delete run change tables given with --tables or --server-tables (copies
// made for it, so that it can be run again without a new import); --keep 1
// leaves the work folder (data and tables).
#include "bench_data.h"
#include "bench_headless.h"
#include "bench_process.h"
#include "bench_window.h"
#include "conninfo.h"

#include "currency_format.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace bench;

namespace {

struct Options {
    QString server;
    DataShape shape;
    int rounds = 3;
    int fillRows = 200000;
    QStringList only = {QStringLiteral("import"), QStringLiteral("headless"),
                        QStringLiteral("check"), QStringLiteral("fill"), QStringLiteral("delete")};
    int scale = 3; // the headless part's second data set, times the first
    QString work;
    QString tables;       // local host tables to check instead of importing
    QString serverTables; // host tables on the server (a conninfo) to check instead of filling
    QString scaledTables; // local host tables of the second size instead of new ones
    bool keep = false;    // leave the work folder behind
    bool deleteGiven = false; // the delete run may change given tables
};

QString Tbltool() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tbltool");
}

// Rows of a shell's answer "ID|BZK|ARTN|STK": ID -> quantity.
QMap<int, QString> ShellRows(const QByteArray &out) {
    QMap<int, QString> rows;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> cells = line.split('|');
        rows.insert(cells.front().toInt(), QString::fromUtf8(cells.back()));
    }
    return rows;
}

// The check's quantities ("2,5") against the shell's ("2.5").
bool SameRows(const QMap<int, QString> &check, const QMap<int, QString> &shell) {
    if (check.size() != shell.size()) return false;
    for (auto it = check.begin(); it != check.end(); ++it) {
        auto other = shell.find(it.key());
        if (other == shell.end()) return false;
        QString a = it.value(), b = other.value();
        a.replace(u',', u'.');
        if (a.isEmpty() != b.isEmpty() || (!a.isEmpty() && a.toDouble() != b.toDouble()))
            return false;
    }
    return true;
}

const char *kShellQuery =
    "SELECT a.ID, a.BZK, a.ARTN, (SELECT s.STK FROM sub.records s WHERE s.ID_ART = a.ID ORDER BY "
    "s._recno LIMIT 1)"
    " FROM records a WHERE a.ARTN IN (SELECT ARTN FROM records GROUP BY ARTN HAVING count(*) > 1)"
    " ORDER BY a.ARTN, a._recno;\n";

const char *kPsqlQuery = "SELECT a.\"ID\", a.\"BZK\", a.\"ARTN\", (SELECT s.\"STK\" FROM "
                         "\"Artikelsub.TBL\" s WHERE s.\"ID_ART\" = a.\"ID\""
                         " ORDER BY s._recno LIMIT 1) FROM \"ArtikelMain.TBL\" a WHERE a.\"ARTN\" "
                         "IN (SELECT \"ARTN\" FROM \"ArtikelMain.TBL\""
                         " GROUP BY \"ARTN\" HAVING count(*) > 1) ORDER BY a.\"ARTN\", a._recno";

QByteArray PlainImportScript(const QString &csv) {
    QByteArray s = "CREATE TABLE a(";
    for (int i = 0; i < 32; ++i)
        s += QByteArray(i ? ", " : "") + '"' + kArticleColumns[i].name + "\" " +
             kArticleColumns[i].sqlType;
    s += ");\n";
    for (const TagSpec &t : kArticleTags) {
        QByteArray cols;
        for (const QByteArray &c : QByteArray(t.columns).split(','))
            cols += (cols.isEmpty() ? "\"" : ", \"") + c + '"';
        s += "CREATE INDEX \"tag_" + QByteArray(t.name) + "\" ON a(" + cols + ");\n";
    }
    s += ".import --csv --skip 1 '" + csv.toUtf8() + "' a\n";
    return s;
}

class Server {
public:
    explicit Server(const QString &conninfo) : conninfo_(conninfo) {
        admin_ = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(admin_) != CONNECTION_OK)
            Die(QString::fromStdString(
                dbe::MaskPasswordsIn(PQerrorMessage(admin_), conninfo.toStdString())));
        PQsetNoticeProcessor(
            admin_, [](void *, const char *) {}, nullptr);
    }
    ~Server() {
        for (const std::string &s : schemas_)
            Exec("DROP SCHEMA IF EXISTS " + s + " CASCADE");
        PQfinish(admin_);
    }
    // A fresh schema; its conninfo.
    QString Schema(const std::string &suffix) {
        const std::string name = "check_bench_" + std::to_string(::getpid()) + "_" + suffix;
        Exec("DROP SCHEMA IF EXISTS " + name + " CASCADE");
        Exec("CREATE SCHEMA " + name);
        schemas_.push_back(name);
        return conninfo_ +
               QStringLiteral(" options='-csearch_path=%1'").arg(QString::fromStdString(name));
    }
    void Drop(const QString &schemaConninfo) {
        Exec("DROP SCHEMA " + SchemaOf(schemaConninfo) + " CASCADE");
    }
    // Vacuums the host tables of a schema's conninfo until every page of
    // its article table is marked visible to all (right after a load one
    // vacuum does not always mark them all), at most `tries` times a second
    // apart; "pages P, visible to all V, after N vacuums".
    QString VacuumUntilVisible(const QString &schemaConninfo, int tries) {
        const std::string schema = SchemaOf(schemaConninfo);
        const std::string sql =
            "SELECT c.relpages, c.relallvisible FROM pg_class c JOIN pg_namespace n ON n.oid = "
            "c.relnamespace WHERE n.nspname = '" +
            schema + "' AND c.relname = 'ArtikelMain.TBL'";
        long pages = -1, visible = -1;
        int vacuums = 0;
        while (vacuums < tries && (pages < 0 || visible < pages)) {
            if (vacuums) ::sleep(1);
            Exec("VACUUM ANALYZE " + schema + ".\"ArtikelMain.TBL\", " + schema +
                 ".\"Artikelsub.TBL\"");
            ++vacuums;
            PGresult *r = PQexec(admin_, sql.c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
                pages = std::atol(PQgetvalue(r, 0, 0));
                visible = std::atol(PQgetvalue(r, 0, 1));
            }
            PQclear(r);
        }
        return QStringLiteral("%1 pages, %2 visible to all, after %3 vacuums")
            .arg(pages)
            .arg(visible)
            .arg(vacuums);
    }
    void Exec(const std::string &sql) {
        PGresult *r = PQexec(admin_, sql.c_str());
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) Die(QString::fromUtf8(PQerrorMessage(admin_)));
    }

private:
    // The schema of a conninfo that Schema made.
    static std::string SchemaOf(const QString &schemaConninfo) {
        const int at = int(schemaConninfo.lastIndexOf(QStringLiteral("search_path="))) + 12;
        return schemaConninfo.mid(at).chopped(1).toStdString();
    }

    QString conninfo_;
    PGconn *admin_;
    std::vector<std::string> schemas_;
};

QString CopyCommand(const char *table, const QString &columns, const QString &csv) {
    return QStringLiteral("\\copy \"%1\"(%2) FROM '%3' WITH (FORMAT csv, HEADER true)")
        .arg(QString::fromLatin1(table), columns, csv);
}

QString ArticleCopyColumns() {
    QString cols = QStringLiteral("_recno");
    for (const ColumnSpec &c : kArticleColumns)
        cols += QStringLiteral(",\"%1\"").arg(QString::fromLatin1(c.name));
    return cols;
}

// psql's \copy of articles (and bookings) into a schema's host tables.
ChildRun PsqlCopy(const QString &conninfo, const QString &articlesPg, int articles,
                  const QString &bookingsPg = {}, int bookings = 0) {
    QStringList args{QStringLiteral("-X"),
                     QStringLiteral("-q"),
                     QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"),
                     conninfo,
                     QStringLiteral("-c"),
                     CopyCommand("ArtikelMain.TBL", ArticleCopyColumns(), articlesPg)};
    if (!bookingsPg.isEmpty())
        args << QStringLiteral("-c")
             << CopyCommand("Artikelsub.TBL", QStringLiteral("_recno,\"ID\",\"ID_ART\",\"STK\""),
                            bookingsPg);
    ChildRun run = RunChild(QStringLiteral("psql"), args);
    // The engine's counters go on after the rows copied in.
    QString setvals = QStringLiteral("SELECT setval('\"ArtikelMain.TBL#recno\"', %1), "
                                     "setval('\"ArtikelMain.TBL#autoinc\"', %1)")
                          .arg(articles);
    if (bookings)
        setvals += QStringLiteral(", setval('\"Artikelsub.TBL#recno\"', %1), "
                                  "setval('\"Artikelsub.TBL#autoinc\"', %1)")
                       .arg(bookings);
    RunChild(QStringLiteral("psql"),
             {QStringLiteral("-X"), QStringLiteral("-q"), conninfo, QStringLiteral("-c"), setvals});
    return run;
}

void PrintCheck(const char *where, const std::vector<WindowCheck> &runs,
                const std::vector<double> &shellMs, const char *shell, bool agree) {
    std::vector<double> ms, gaps, heaps, ratios;
    for (size_t i = 0; i < runs.size(); ++i) {
        ms.push_back(runs[i].ms);
        gaps.push_back(runs[i].longestGapMs);
        heaps.push_back(runs[i].peakHeapMb);
        ratios.push_back(runs[i].ms / shellMs[i]);
    }
    const WindowCheck &last = runs.back();
    std::printf("check, %s: %.0f ms to the verdict (%s: %.0f ms), ratio %.2fx (rounds:", where,
                Median(ms), shell, Median(shellMs), Median(ratios));
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::printf(")\n  longest event gap %.1f ms (max of rounds %.1f), %d passes; peak heap %.1f MB "
                "(max %.1f)\n",
                Median(gaps), *std::max_element(gaps.begin(), gaps.end()), last.passes,
                Median(heaps), *std::max_element(heaps.begin(), heaps.end()));
    std::printf("  longest gap of the last round: ends at %.0f ms, progress %s -> %s\n",
                last.gapEndMs, qPrintable(last.gapFrom), qPrintable(last.gapTo));
    std::printf(
        "  %d result rows, progress max %d, end %d, verdict \"%s\"; rows and quantities %s %s\n",
        int(last.booked.size()), last.progressMax, last.progressEnd, qPrintable(last.verdict),
        agree ? "agree with" : "DIFFER FROM", shell);
    std::fflush(stdout);
}

// The delete run on the window of the last check round: how long, its
// longest event gap and peak heap, and what it left.
void PrintDeleteRun(const char *where, CheckWindow &window, int resultRows) {
    const WindowCheck run = window.DeleteRun();
    std::printf("delete run, %s: %.0f ms to the verdict after it (the deletes until its check "
                "starts: %.0f ms), result rows %d before, %d after\n"
                "  longest event gap %.1f ms (ends at %.0f ms, progress %s -> %s), %d passes; peak "
                "heap %.1f MB; verdict \"%s\"\n",
                where, run.ms, run.secondPhaseMs, resultRows, int(run.booked.size()),
                run.longestGapMs, run.gapEndMs, qPrintable(run.gapFrom), qPrintable(run.gapTo),
                run.passes, run.peakHeapMb, qPrintable(run.verdict));
    std::fflush(stdout);
}

// Rows of tbltool check's CSV "ID,ARTN,BZK,STK" (header first): ID ->
// quantity (the last cell; the tool writes numbers with a point).
QMap<int, QString> ToolRows(const QByteArray &out) {
    QMap<int, QString> rows;
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty()) continue;
        rows.insert(line.left(line.indexOf(',')).toInt(),
                    QString::fromUtf8(line.mid(line.lastIndexOf(',') + 1)));
    }
    return rows;
}

QByteArray ShellScript(const QString &folder) {
    return "ATTACH '" + (folder + QStringLiteral("/Artikelsub.TBL")).toUtf8() + "' AS sub;\n" +
           kShellQuery;
}

ChildRun ShellQuery(const QString &folder) {
    return RunChild(QStringLiteral("sqlite3"), {folder + QStringLiteral("/ArtikelMain.TBL")},
                    ShellScript(folder));
}

// `tbltool check` on the local host tables of `folder` beside the shell's
// query, R rounds, after the check in this process with its allocations.
void HeadlessRounds(const Options &o, const QString &folder) {
    const HeadlessCheck in = RunHeadlessCheck(folder);
    std::vector<double> toolMs, shellMs, ratios, heap;
    bool agree = true;
    for (int r = 0; r < o.rounds; ++r) {
        // Exit code 3: duplicates exist.
        const ChildRun tool = RunChild(Tbltool(), {QStringLiteral("check"), folder}, {}, 3);
        const ChildRun shell = ShellQuery(folder);
        toolMs.push_back(tool.ms);
        shellMs.push_back(shell.ms);
        ratios.push_back(tool.ms / shell.ms);
        heap.push_back(tool.peakAnonMb);
        agree = agree && SameRows(ToolRows(tool.output), ShellRows(shell.output));
    }
    std::printf(
        "headless check, %d articles: tbltool check %.0f ms (sqlite3 query: %.0f ms), ratio "
        "%.2fx (rounds:",
        in.articles, Median(toolMs), Median(shellMs), Median(ratios));
    for (double x : ratios)
        std::printf(" %.2f", x);
    std::printf("); peak RssAnon %.1f MB; rows and quantities %s sqlite3 query\n", Median(heap),
                agree ? "agree with" : "DIFFER FROM");
    std::printf("  in this process: scan %.0f ms, booked quantities %.0f ms, %d result rows, "
                "verdict \"%s\"\n"
                "  heap allocations: %.2f per article on the scan (%llu), %.2f per result row on "
                "the booked quantities (%llu)\n",
                in.scanMs, in.bookedMs, in.resultRows, qPrintable(in.verdict),
                double(in.scanAllocations) / std::max(1, in.articles),
                static_cast<unsigned long long>(in.scanAllocations),
                double(in.bookedAllocations) / std::max(1, in.resultRows),
                static_cast<unsigned long long>(in.bookedAllocations));
    std::fflush(stdout);
}

// Local host tables of the data set `shape` in `work`/scaled.
QString ScaledTables(const DataShape &shape, const QString &work) {
    const QString folder = work + QStringLiteral("/scaled");
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    const DataFiles files = WriteDataSet(shape, 0, folder);
    const QString tables = folder + QStringLiteral("/tables");
    RunChild(Tbltool(), {QStringLiteral("create-host"), tables});
    RunChild(Tbltool(), {QStringLiteral("import"), tables + QStringLiteral("/ArtikelMain.TBL"),
                         files.articles});
    RunChild(Tbltool(), {QStringLiteral("import"), tables + QStringLiteral("/Artikelsub.TBL"),
                         files.bookings});
    QFile::remove(files.articles);
    QFile::remove(files.bookings);
    QFile::remove(files.articlesPg);
    QFile::remove(files.bookingsPg);
    std::printf("second size: %d articles written and imported in %.1f s\n", shape.articles,
                double(clock.elapsed()) / 1000);
    std::fflush(stdout);
    return tables;
}

std::vector<WindowCheck> CheckRounds(const Options &o, CheckWindow &window,
                                     const std::function<ChildRun()> &shell,
                                     std::vector<double> &shellMs, bool &agree) {
    std::vector<WindowCheck> runs;
    agree = true;
    for (int r = 0; r < o.rounds; ++r) {
        runs.push_back(window.Click());
        const ChildRun s = shell();
        shellMs.push_back(s.ms);
        agree = agree && SameRows(runs.back().booked, ShellRows(s.output));
    }
    return runs;
}

Options Parse(const QStringList &args) {
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (i + 1 >= args.size()) Die(QStringLiteral("option %1 needs a value").arg(a));
        const QString v = args.at(++i);
        if (a == QStringLiteral("--server"))
            o.server = v;
        else if (a == QStringLiteral("--articles"))
            o.shape.articles = v.toInt();
        else if (a == QStringLiteral("--pairs"))
            o.shape.pairs = v.toInt();
        else if (a == QStringLiteral("--booked-every"))
            o.shape.bookedEvery = std::max(1, v.toInt());
        else if (a == QStringLiteral("--rounds"))
            o.rounds = std::max(1, v.toInt());
        else if (a == QStringLiteral("--fill-rows"))
            o.fillRows = v.toInt();
        else if (a == QStringLiteral("--only"))
            o.only = v.split(u',');
        else if (a == QStringLiteral("--work"))
            o.work = v;
        else if (a == QStringLiteral("--tables"))
            o.tables = v;
        else if (a == QStringLiteral("--server-tables"))
            o.serverTables = v;
        else if (a == QStringLiteral("--scaled-tables"))
            o.scaledTables = v;
        else if (a == QStringLiteral("--scale"))
            o.scale = std::max(1, v.toInt());
        else if (a == QStringLiteral("--keep"))
            o.keep = v == QStringLiteral("1");
        else if (a == QStringLiteral("--delete-given"))
            o.deleteGiven = v == QStringLiteral("1");
        else
            Die(QStringLiteral("unknown option %1").arg(a));
    }
    if (o.shape.articles <= 0) Die(QStringLiteral("--articles needs a positive number"));
    return o;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's complaint about size hints would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (!text.contains(QStringLiteral("propagateSizeHints")) &&
            !text.contains(QStringLiteral("does not support raise()")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    InitFormatSettings();
    const Options o = Parse(app.arguments());
    QTemporaryDir temp(o.work.isEmpty() ? QDir::tempPath() + QStringLiteral("/check_bench-XXXXXX")
                                        : o.work + QStringLiteral("/check_bench-XXXXXX"));
    if (!temp.isValid()) {
        // An empty path would put the tables in the root folder, beside
        // whatever an earlier run left there.
        std::fprintf(stderr, "check_bench: cannot make a work folder: %s\n",
                     qPrintable(temp.errorString()));
        return 1;
    }
    const QString work = temp.path();
    std::printf(
        "check_bench: %d articles, %d duplicate pairs, a booking on every %d. article, %d rounds\n",
        o.shape.articles, o.shape.pairs, o.shape.bookedEvery, o.rounds);
    if (o.keep) {
        temp.setAutoRemove(false);
        std::printf("work folder %s is kept\n", qPrintable(work));
    }
    QElapsedTimer clock;
    clock.start();
    DataFiles files;
    if (o.tables.isEmpty() || (!o.server.isEmpty() && o.serverTables.isEmpty())) {
        files = WriteDataSet(o.shape, o.fillRows, work);
        std::printf("data written in %.1f s (%d bookings)\n", double(clock.elapsed()) / 1000,
                    files.bookingRows);
        std::fflush(stdout);
    }

    // Local tables: every import round builds fresh ones; the check runs on the last.
    const bool measureImport = o.only.contains(QStringLiteral("import"));
    QString local = o.tables;
    std::vector<double> importMs, plainMs, importRatios, importHeap;
    for (int r = 0; o.tables.isEmpty() && r < (measureImport ? o.rounds : 1); ++r) {
        if (!local.isEmpty()) QDir(local).removeRecursively();
        local = work + QStringLiteral("/local%1").arg(r);
        RunChild(Tbltool(), {QStringLiteral("create-host"), local});
        const ChildRun imp =
            RunChild(Tbltool(), {QStringLiteral("import"),
                                 local + QStringLiteral("/ArtikelMain.TBL"), files.articles});
        if (!measureImport) break;
        const QString plain = work + QStringLiteral("/plain.db");
        QFile::remove(plain);
        const ChildRun ref =
            RunChild(QStringLiteral("sqlite3"), {plain}, PlainImportScript(files.articles));
        QFile::remove(plain);
        importMs.push_back(imp.ms);
        plainMs.push_back(ref.ms);
        importRatios.push_back(imp.ms / ref.ms);
        importHeap.push_back(imp.peakAnonMb);
    }
    if (o.tables.isEmpty())
        RunChild(Tbltool(), {QStringLiteral("import"), local + QStringLiteral("/Artikelsub.TBL"),
                             files.bookings});
    if (measureImport && o.tables.isEmpty()) {
        std::printf("import, %d rows: tbltool %.1f s, sqlite3 .import %.1f s, ratio %.2fx (rounds:",
                    o.shape.articles, Median(importMs) / 1000, Median(plainMs) / 1000,
                    Median(importRatios));
        for (double x : importRatios)
            std::printf(" %.2f", x);
        std::printf("); tbltool peak RssAnon %.1f MB\n", Median(importHeap));
        std::fflush(stdout);
    }

    if (o.only.contains(QStringLiteral("headless"))) {
        HeadlessRounds(o, local);
        if (o.scale > 1 || !o.scaledTables.isEmpty()) {
            DataShape scaled = o.shape;
            scaled.articles = o.shape.articles * o.scale;
            const QString tables =
                o.scaledTables.isEmpty() ? ScaledTables(scaled, work) : o.scaledTables;
            HeadlessRounds(o, tables);
        }
    }

    if (o.only.contains(QStringLiteral("check"))) {
        std::vector<double> shellMs;
        bool agree = false;
        CheckWindow window(local, QStringLiteral("1"));
        auto runs = CheckRounds(
            o, window, [&] { return ShellQuery(local); }, shellMs, agree);
        PrintCheck("local tables", runs, shellMs, "sqlite3 query", agree);
        // On tables the bench was given only when told: the run deletes articles.
        if (o.only.contains(QStringLiteral("delete")) && (o.tables.isEmpty() || o.deleteGiven))
            PrintDeleteRun("local tables", window, int(runs.back().booked.size()));
    }

    if (o.server.isEmpty()) {
        std::printf("server: skipped (no --server)\n");
        return 0;
    }
    Server server(o.server);
    if (o.only.contains(QStringLiteral("fill"))) {
        std::vector<double> fillMs, copyMs, ratios, heap;
        for (int r = 0; r < o.rounds; ++r) {
            const QString ref = server.Schema("ref");
            RunChild(Tbltool(), {QStringLiteral("create-host"), ref});
            const ChildRun copy = PsqlCopy(ref, files.articlesPgPrefix, files.prefixRows);
            server.Drop(ref);
            const QString fill = server.Schema("fill");
            RunChild(Tbltool(), {QStringLiteral("create-host"), fill});
            const ChildRun imp = RunChild(Tbltool(), {QStringLiteral("import"),
                                                      fill + QStringLiteral("/ArtikelMain.TBL"),
                                                      files.articlesPrefix});
            server.Drop(fill);
            fillMs.push_back(imp.ms);
            copyMs.push_back(copy.ms);
            ratios.push_back(imp.ms / copy.ms);
            heap.push_back(imp.peakAnonMb);
        }
        std::printf(
            "server fill, %d rows: tbltool import %.1f s, psql \\copy %.1f s, ratio %.2fx (rounds:",
            files.prefixRows, Median(fillMs) / 1000, Median(copyMs) / 1000, Median(ratios));
        for (double x : ratios)
            std::printf(" %.2f", x);
        std::printf("); tbltool peak RssAnon %.1f MB\n", Median(heap));
        std::fflush(stdout);
    }
    if (o.only.contains(QStringLiteral("check"))) {
        QString data = o.serverTables;
        if (data.isEmpty()) {
            data = server.Schema("data");
            RunChild(Tbltool(), {QStringLiteral("create-host"), data});
            const ChildRun copy = PsqlCopy(data, files.articlesPg, o.shape.articles,
                                           files.bookingsPg, files.bookingRows);
            std::printf("server tables filled by psql \\copy in %.1f s\n", copy.ms / 1000);
            // As the server's own cleaner leaves tables some time after a
            // load: every page marked visible to all, so that a walk of a
            // tag reads the tag alone. A vacuum right after the load cannot
            // mark them where commits are not waited for (the throw-away
            // server's synchronous_commit = off) until the log is flushed:
            // the checkpoint flushes it and writes the load's pages out.
            server.Exec("CHECKPOINT");
            std::printf("server tables: %s\n", qPrintable(server.VacuumUntilVisible(data, 30)));
        }
        std::vector<double> psqlMs;
        bool agree = false;
        CheckWindow window(data, QStringLiteral("2"));
        auto runs = CheckRounds(
            o, window,
            [&] {
                return RunChild(QStringLiteral("psql"),
                                {QStringLiteral("-XAtq"), data, QStringLiteral("-c"),
                                 QString::fromLatin1(kPsqlQuery)});
            },
            psqlMs, agree);
        PrintCheck("server", runs, psqlMs, "psql query", agree);
        if (o.only.contains(QStringLiteral("delete")) && (o.serverTables.isEmpty() || o.deleteGiven))
            PrintDeleteRun("server", window, int(runs.back().booked.size()));
    }
    return 0;
}
