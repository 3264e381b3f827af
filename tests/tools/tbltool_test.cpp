// tbltool end to end: the built program on real table files, and on a
// PostgreSQL server when DBE_TEST_PG names one.
#include "dbe.h"
#include "tbltool_run.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <map>
#include <set>

#include <pwd.h>
#include <unistd.h>

// Failures show texts as texts, not as lists of characters.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The file is truncated and closed when the QFile goes out of scope; an ASSERT here returns only
// from this helper, so the caller goes on even after a failed open.
void writeFile(const QString &path, const QString &text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// A plain reader for the exported CSV, independent of the tool's own.
std::vector<QStringList> parseCsv(const QString &text) {
    // A quoted cell may hold commas and line ends, and "" inside it stands for one quote; only \n
    // ends a row, so an unquoted \r stays in the cell. Traced: a,"b""c"\n gives one row {a, b"c}.
    // A quote met outside a quoted cell switches quoting on, wherever it stands.
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        any = true;
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                cell += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
        }
    }
    // A last row without a closing \n still counts; text that ends in \n, or empty text, adds
    // nothing here.
    if (any) rows.push_back(row << cell);
    return rows;
}

// One column of an exported table, by header name.
QStringList column(const std::vector<QStringList> &rows, const QString &name) {
    // Empty when there are no rows or the header lacks the name; a row shorter than the header
    // yields an empty value instead of failing.
    QStringList values;
    if (rows.empty()) return values;
    const qsizetype at = rows.front().indexOf(name);
    if (at < 0) return values;
    for (size_t i = 1; i < rows.size(); ++i)
        values << rows[i].value(at);
    return values;
}

// Deletes, through the engine as the database layer does (the record, then
// the write), the records of `table` in `place` whose `field` reads as one
// of `values`; answers their record numbers.
std::vector<uint32_t> deleteRecords(const QString &place, uint16_t serverType, const QString &table,
                                    const char *field, const QStringList &values) {
    // Walks the table in record order, reading each field trimmed into a buffer of 255 characters
    // plus its terminator, and decodes it as Latin-1 before comparing it with values. The record
    // number is taken before the delete; DbeSkip in the loop step then moves on whether or not the
    // record was deleted.
    std::vector<uint32_t> recnos;
    DBEHANDLE connection = 0, handle = 0;
    EXPECT_EQ(DbeConnectEx(place.toLocal8Bit().constData(), serverType, "", "", 0, &connection), 0);
    const QByteArray name = (place + u'/' + table).toLocal8Bit();
    EXPECT_EQ(DbeOpenTable(connection, name.constData(), nullptr, DBE_TBL, 0, 0, 0, 0, &handle), 0);
    EXPECT_EQ(DbeGotoTop(handle), 0);
    for (uint16_t atEnd = 0; DbeAtEOF(handle, &atEnd) == 0 && !atEnd; DbeSkip(handle, 1)) {
        char text[256] = {};
        uint32_t length = sizeof text - 1;
        EXPECT_EQ(DbeGetField(handle, field, text, &length, DBE_TRIMMED), 0);
        if (!values.contains(QString::fromLatin1(text, int(length)))) continue;
        uint32_t recno = 0;
        EXPECT_EQ(DbeGetRecordNum(handle, 0, &recno), 0);
        EXPECT_EQ(DbeDeleteRecord(handle), 0);
        EXPECT_EQ(DbeWriteRecord(handle), 0);
        recnos.push_back(recno);
    }
    EXPECT_EQ(DbeDisconnect(connection), 0);
    return recnos;
}

// Local time as TIME takes it and the journal lists it.
constexpr const char *kTimeForm = "yyyy-MM-ddTHH:mm:ss.zzz";

// Local time as TIME takes it, to the millisecond, once the clock has
// passed every moment before this call.
QString localTimeAfterNow() {
    // Busy-waits until the millisecond clock moves on, so the time returned is strictly later than
    // anything that happened before the call; two calls bracket a delete, and fixed-width fields
    // let the texts compare as strings.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() <= now) {
    }
    return QDateTime::currentDateTime().toString(QLatin1String(kTimeForm));
}

// Waits until the clock has passed the local time `text`, to the
// millisecond; false when it has not within a few seconds.
bool waitPast(const QString &text) {
    // The text is read as local time; invalid text skips the loop and answers false, as does a
    // clock that has not passed it within 5000 ms.
    const QDateTime at = QDateTime::fromString(text, QLatin1String(kTimeForm));
    QDeadlineTimer deadline(5000);
    while (at.isValid() && QDateTime::currentMSecsSinceEpoch() <= at.toMSecsSinceEpoch())
        if (deadline.hasExpired()) return false;
    return at.isValid();
}

QString userName() {
    // Empty when the effective user has no passwd entry.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Who a delete at `place` names: the workstation's user in a folder, the
// role the session logged in as on the server.
QString deleter(const QString &place, uint16_t serverType) {
    // On a server the delete is made under the connection's session role, which the server itself
    // is asked for.
    if (serverType == DBE_LOCAL_SERVER) return userName();
    return QString::fromStdString(
        testsupport::QueryValue(place.toStdString(), "SELECT session_user"));
}

QString hostName() {
    // The buffer is zeroed and gethostname is given one byte less than its size, so the name stays
    // terminated even if it is cut short.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

// Fields are separated by ';', each as name, type and an optional length and decimals. N is
// Numeric 8,2: 12.5 exports as 12.50, and 99999.99, eight characters, fits where 100000 does not.
constexpr const char *kAllTypes =
    "ID,AutoInc;L,Logical;N,Numeric,8,2;D,Date;S,String,30;M,Memo;B,Binary;I,Image;"
    "V,VarChar,30;CD,CompactDate;DB,Double;IN,Integer;SI,ShortInt;T,Time;TS,TimeStamp;R,Raw,4;"
    "CU,CurDouble;CI,CIString,10";

// Each test gets a fresh temporary folder, which the helpers use as the default place for tables
// and CSV files.
class TbltoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString &name) const { return dir_.filePath(name); }

    // A table with one field of every type; the host layout has only some.
    // `place` is a folder, or a connection string when `serverType` says so.
    QString createAllTypesTable(const QString &name, QString place = {},
                                uint16_t serverType = DBE_LOCAL_SERVER) {
        // Without a place the tables go into the test's own folder; the table's full name is the
        // place, a slash and the name, also for a connection string.
        if (place.isEmpty()) place = dir_.path();
        const QString table = place + u'/' + name;
        DBEHANDLE connection = 0, handle = 0;
        EXPECT_EQ(DbeConnectEx(place.toLocal8Bit().constData(), serverType, "", "", 0, &connection),
                  0);
        EXPECT_EQ(DbeCreateTable(connection, table.toLocal8Bit().constData(), kAllTypes, &handle),
                  0);
        DBEHANDLE index = 0;
        // A unique tag named ID on the ID field, which the import tests rely on to reject a
        // repeated ID.
        EXPECT_EQ(DbeCreateIndex(handle, "ID", "ID", DBE_INDEX_UNIQUE, &index), 0);
        EXPECT_EQ(DbeDisconnect(connection), 0);
        return table;
    }

    // Lays out the host tables in the test's folder and answers the path of its ArtikelMain.TBL.
    QString createHost() {
        const ToolRun run = tbltool({QStringLiteral("create-host"), dir_.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return path(QStringLiteral("ArtikelMain.TBL"));
    }

    // Only standard output is answered; a failing export is recorded as a test failure but still
    // answers its output.
    QString exported(const QString &table, const QStringList &extra = {}) {
        const ToolRun run = tbltool(QStringList{QStringLiteral("export"), table} + extra);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    }

    void roundTripEveryFieldForm(const QString &table, const QString &copy);
    // The journal of deleted records through the tool, with the tables in
    // `place` (a folder, or a connection string for DBE_REMOTE_SERVER).
    void deletedListsWhatRecallPutsBack(const QString &place, uint16_t serverType);
    void sinceAndBeforeSplitTheJournal(const QString &place, uint16_t serverType);
    void journalTimesAreTheZonesLocalTime(const QString &place, uint16_t serverType);
    void aTakenKeyRecallsNothing(const QString &place, uint16_t serverType);

    QTemporaryDir dir_;
};

// Imports one row of every field form into `table`, then the export into
// `copy`; both must export the same.
void TbltoolTest::roundTripEveryFieldForm(const QString &table, const QString &copy) {
    // The expected header follows the table's field order, whatever order the input used.
    const QString header = QStringLiteral("ID,L,N,D,S,M,B,I,V,CD,DB,IN,SI,T,TS,R,CU,CI\n");
    // Column names in another case and order on import; alternative spellings
    // (1/0, "+", trailing zeros) come back in the tool's one form.
    const QString input =
        QStringLiteral(
            "cu,ci,id,l,n,d,s,m,b,i,v,cd,db,in,si,t,ts,r\n"
            "1234.5,Müller,,1,12.5,2024-02-29,Größe „XL“ €,"
            "\"Zeile 1\nZeile \"\"2\"\", mit Komma\",base64:AAEC/w==,base64:iVBORw0K,vär,"
            "1999-12-31,0.1,-2147483647,-32767,23:59:59.999,2024-01-02 03:04:05.678,"
            "base64:AQI=\n"
            "-0.25,ab,7,0,-3,0001-01-01,\" Anfang mit Leerzeichen\",\"\r\nCRLF\r\n\",,,,,"
            "1e21,+42,32767,00:00:00,1970-01-01 00:00:00,\n"
            ",,9,F") +
        QString(14, u',') + u'\n';
    // Traced: row 1 has no ID, so the AutoInc field gives it 1; L 1 reads T, 0 and F read F; N -3
    // becomes -3.00; DB 1e21 becomes 1e+21; IN +42 becomes 42. Row 3 names ID, L and fourteen
    // empty cells, and exports as ID, L and sixteen empty cells, one per remaining field.
    const QString expected =
        header +
        QStringLiteral("1,T,12.50,2024-02-29,Größe „XL“ €,\"Zeile 1\nZeile \"\"2\"\", mit Komma\","
                       "base64:AAEC/w==,base64:iVBORw0K,vär,1999-12-31,0.1,-2147483647,-32767,"
                       "23:59:59.999,2024-01-02 03:04:05.678,base64:AQI=,1234.5,Müller\n"
                       "7,F,-3.00,0001-01-01, Anfang mit Leerzeichen,\"\r\nCRLF\r\n\",,,,,1e+21,42,"
                       "32767,00:00:00,1970-01-01 00:00:00,,-0.25,ab\n"
                       "9,F") +
        QString(16, u',') + u'\n';
    writeFile(path(QStringLiteral("in.csv")), input);

    // Import must succeed before the first export is compared with the expected text.
    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString first = exported(table);
    EXPECT_EQ(first.toStdString(), expected.toStdString());

    // The export is itself valid input that reproduces the table.
    writeFile(path(QStringLiteral("again.csv")), first);
    // Importing the export into a second table must give the same export again, so the export form
    // is a fixed point of import and export.
    const ToolRun again =
        tbltool({QStringLiteral("import"), copy, path(QStringLiteral("again.csv"))});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(exported(copy).toStdString(), expected.toStdString());
}

TEST_F(TbltoolTest, ImportExportRoundTripsEveryFieldForm) {
    roundTripEveryFieldForm(createAllTypesTable(QStringLiteral("Alltypes.TBL")),
                            createAllTypesTable(QStringLiteral("Copy.TBL")));
}

// One rejected cell, with a good value for the same column.
struct BadCell {
    const char *table; // "host" or "all"
    const char *column;
    const char *good;
    const char *bad;    // as written in the CSV file
    const char *reason; // part of the message
};

void PrintTo(const BadCell &c, std::ostream *os) {
    *os << c.column << " = " << c.bad;
}

class RejectedRowTest : public TbltoolTest, public ::testing::WithParamInterface<BadCell> {};

TEST_P(RejectedRowTest, LeavesTheTableEmptyAndNamesRowAndColumn) {
    const BadCell c = GetParam();
    const QString table = QString::fromLatin1(c.table) == u"host"
                              ? createHost()
                              : createAllTypesTable(QStringLiteral("Alltypes.TBL"));
    const QString column = QString::fromUtf8(c.column);
    writeFile(path(QStringLiteral("in.csv")),
              QStringLiteral("%1\n%2\n%3\n%2\n")
                  .arg(column, QString::fromUtf8(c.good), QString::fromUtf8(c.bad)));

    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("row 2 (line 3), column %1").arg(column)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    EXPECT_EQ(parseCsv(exported(table)).size(), 1u) << "only the header may be left";
}

// Each case pairs a column with a value its field cannot hold; the reason is only a part of the
// message that must appear.
INSTANTIATE_TEST_SUITE_P(
    Cells, RejectedRowTest,
    ::testing::Values(BadCell{"host", "BZK", "Schraube 5 €", "Schraube Ω", "'Ω' (U+03A9)"},
                      BadCell{"host", "ARTN", "A-1",
                              "A-123456789012345678901234567890123456789012345678901",
                              "the field holds 50"},
                      BadCell{"host", "BST", "12.5", "\"12,5\"", "not a number"},
                      BadCell{"host", "LAART", "T", "ja", "not a logical"},
                      BadCell{"host", "GRUP", "3", "40000", "outside"},
                      BadCell{"host", "ID", "4", "x", "not a whole number"},
                      BadCell{"all", "D", "2024-02-28", "2023-02-29", "not a date"},
                      BadCell{"all", "TS", "2024-01-01 10:00:00", "2024-01-01", "not a timestamp"},
                      BadCell{"all", "B", "base64:AAEC", "AAEC", "base64:"},
                      BadCell{"all", "N", "99999.99", "100000", "does not fit"}));

// The file is read a megabyte at a time: a doubled quote and a line end
// split by the edge of a piece read as they would in one piece.
TEST_F(TbltoolTest, AnImportLongerThanOnePieceKeepsEveryCell) {
    // 40000 rows with every cell quoted and CRLF line ends make a file of more than two pieces of
    // 1 MiB.
    const QString table = createHost();
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    std::vector<QStringList> rows;
    for (int i = 0; i < 40000; ++i)
        rows.push_back({QStringLiteral("A-%1").arg(i), QStringLiteral("Teil \"%1\", lang").arg(i),
                        QStringLiteral("Zeile 1\r\nZeile %1 \u00e4").arg(i)});
    auto render = [&] {
        QString text = QStringLiteral("ARTN,BZK,MEM\r\n");
        for (const QStringList &r : rows) {
            QStringList cells;
            for (const QString &c : r)
                cells << u'"' + QString(c).replace(u'"', QStringLiteral("\"\"")) + u'"';
            text += cells.join(u',') + QStringLiteral("\r\n");
        }
        return text.toUtf8();
    };
    // Filler in one row's memo moves the next doubled quote (then the next
    // line end) onto the last byte of a piece.
    auto align = [&](const QByteArray &what, qsizetype edge, size_t row) {
        const QByteArray bytes = render();
        const qsizetype at = bytes.lastIndexOf(what, edge - 1);
        ASSERT_GT(at, 0);
        rows[row][2] += QString(edge - 1 - at, u'x');
    };
    align("\"\"", kPiece, 0);
    align("\r\n", 2 * kPiece, 22000);
    // A final render checks both placements: the doubled quote straddles the first edge and the
    // line end the second.
    const QByteArray bytes = render();
    ASSERT_EQ(bytes.mid(kPiece - 1, 2), QByteArray("\"\""));
    ASSERT_EQ(bytes.mid(2 * kPiece - 1, 2), QByteArray("\r\n"));
    QFile file(path(QStringLiteral("in.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Every row must come back with all three cells exactly as written, quotes, CRLF and ä
    // included.
    const std::vector<QStringList> out = parseCsv(exported(table));
    ASSERT_EQ(out.size(), rows.size() + 1);
    const QStringList header = out.front();
    const qsizetype a = header.indexOf(QStringLiteral("ARTN")),
                    b = header.indexOf(QStringLiteral("BZK")),
                    m = header.indexOf(QStringLiteral("MEM"));
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ((QStringList{out[i + 1][a], out[i + 1][b], out[i + 1][m]}), rows[i])
            << "row " << i + 1;
}

TEST_F(TbltoolTest, AFailedWriteRollsBackTheRowsBeforeIt) {
    // IDs 5 and 6 are written; the third row's ID 5 breaks the unique tag, and the import must
    // leave only the header.
    const QString table = createHost();
    // Only the unique ID tag can catch the third row, so the first two are
    // already written when it fails.
    writeFile(path(QStringLiteral("in.csv")), QStringLiteral("ID,ARTN\n5,A-5\n6,A-6\n5,A-7\n"));
    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("row 3"))) << run.err.toStdString();
    EXPECT_EQ(parseCsv(exported(table)).size(), 1u);
}

// Rows are read and checked ahead of the ones being written: a row that
// fails far into the file, at its check or at its write, still stops the
// import at that row and leaves nothing behind.
TEST_F(TbltoolTest, ARowThatFailsFarIntoTheFileRollsBackEveryRowBeforeIt) {
    // The bad row is row 3000 in both cases: "zwölf" is no number for BST and fails at its check,
    // while ID 5 repeats row 5's and fails only at its write. Rows 3001 to 3099 follow, and none
    // of the 3099 rows may remain.
    struct Case {
        const char *bad;    // the last row's cells
        const char *reason; // in the message beside the row
    };
    int n = 0;
    for (const Case &c : {Case{"9999,A-x,zwölf", "column BST"}, Case{"5,A-x,1", "row 3000"}}) {
        SCOPED_TRACE(c.bad);
        // Each case gets its own host folder, so the second case starts from empty tables.
        const QString folder = path(QStringLiteral("host%1").arg(++n));
        ASSERT_EQ(tbltool({QStringLiteral("create-host"), folder}).exitCode, 0);
        const QString table = folder + QStringLiteral("/ArtikelMain.TBL");
        QString text = QStringLiteral("ID,ARTN,BST\n");
        for (int i = 1; i < 3000; ++i)
            text += QStringLiteral("%1,A-%1,%1.5\n").arg(i);
        text += QString::fromUtf8(c.bad) + QStringLiteral("\n");
        for (int i = 3001; i < 3100; ++i)
            text += QStringLiteral("%1,A-%1,1\n").arg(i);
        writeFile(path(QStringLiteral("in.csv")), text);
        const ToolRun run =
            tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("row 3000 (line 3001)")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        EXPECT_EQ(parseCsv(exported(table)).size(), 1u) << "only the header may be left";
    }
}

TEST_F(TbltoolTest, ImportRejectsAnUnknownColumn) {
    // Preis is no field of the host table, so the import fails and must name it.
    const QString table = createHost();
    writeFile(path(QStringLiteral("in.csv")), QStringLiteral("ARTN,Preis\nA-1,3\n"));
    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Preis"))) << run.err.toStdString();
}

TEST_F(TbltoolTest, ExportFollowsTheRequestedIndexTag) {
    // K-3, A-2, B-1, A-2 in record order: by ARTN, A-2 keeps zwei before vier, then B-1 and K-3;
    // by BZK the texts sort as drei, eins, vier, zwei.
    const QString table = createHost();
    writeFile(path(QStringLiteral("in.csv")),
              QStringLiteral("ARTN,BZK\nK-3,eins\nA-2,zwei\nB-1,drei\nA-2,vier\n"));
    const ToolRun run = tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const struct {
        QStringList options;
        QStringList order;
    } cases[] = {
        {{}, {"eins", "zwei", "drei", "vier"}},
        // Equal keys keep record order.
        {{"--index", "ARTN"}, {"zwei", "vier", "drei", "eins"}},
        {{"--index", "artn"}, {"zwei", "vier", "drei", "eins"}},
        {{"--index", "BZK"}, {"drei", "eins", "vier", "zwei"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(column(parseCsv(exported(table, c.options)), QStringLiteral("BZK")), c.order)
            << c.options.join(u' ').toStdString();

    // An unknown tag fails the export with exit 1 and the tag's name in the message.
    const ToolRun unknown = tbltool(
        {QStringLiteral("export"), table, QStringLiteral("--index"), QStringLiteral("NOPE")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("NOPE"))) << unknown.err.toStdString();
}

// A "%2" in a field's or tag's name is text, not a placeholder of the
// description: it reads as a table whose names hold none.
TEST_F(TbltoolTest, InfoTakesNamesAsTheyAre) {
    // Builds a table whose string field and tag carry the given names and answers its info from
    // the second line on, since the first names the file, with the names replaced by NAME and TAG.
    // If the tool filled "%2" or "%1" as placeholders, the outputs for P%2Q/T%1 and PxyQ/Txy would
    // differ.
    const auto describe = [&](const QString &field, const QString &tag) {
        const QString table = path(field + QStringLiteral(".TBL"));
        DBEHANDLE connection = 0, handle = 0, index = 0;
        EXPECT_EQ(DbeConnect(dir_.path().toLocal8Bit().constData(), &connection), 0);
        const QByteArray fields = (field + QStringLiteral(",String,4;R,Integer")).toLatin1();
        EXPECT_EQ(DbeCreateTable(connection, table.toLocal8Bit().constData(), fields.constData(),
                                 &handle),
                  0);
        EXPECT_EQ(DbeCreateIndex(handle, tag.toLatin1().constData(), field.toLatin1().constData(),
                                 0, &index),
                  0);
        EXPECT_EQ(DbeDisconnect(connection), 0);
        const ToolRun run = tbltool({QStringLiteral("info"), table});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out.section(u'\n', 1)
            .replace(field, QStringLiteral("NAME"))
            .replace(tag, QStringLiteral("TAG"));
    };
    EXPECT_EQ(describe(QStringLiteral("P%2Q"), QStringLiteral("T%1")).toStdString(),
              describe(QStringLiteral("PxyQ"), QStringLiteral("Txy")).toStdString());
}

TEST_F(TbltoolTest, CreateHostLaysOutTheHostTablesOnce) {
    // The patterns allow any run of spaces between columns, so column widths do not matter, only
    // the values shown.
    createHost();
    const ToolRun info = tbltool({QStringLiteral("info"), path(QStringLiteral("ArtikelMain.TBL"))});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QString text = info.out;
    EXPECT_TRUE(text.contains(path(QStringLiteral("ArtikelMain.TBL")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Records: 0"))) << text.toStdString();
    for (const QString &line :
         {QStringLiteral("ARTN  *4 String  +50"), QStringLiteral("GEK  *17 CurDouble"),
          QStringLiteral("MATCH0  +MATCH0;MATCH1;MATCH2;MATCH3;MATCH4  +no"),
          QStringLiteral("ID  +ID  +yes")}) {
        EXPECT_TRUE(text.contains(QRegularExpression(line))) << line.toStdString() << "\n"
                                                             << text.toStdString();
    }
    EXPECT_EQ(parseCsv(exported(path(QStringLiteral("Artikelsub.TBL")))).front(),
              QStringList({"ID", "ID_ART", "STK"}));
    EXPECT_EQ(parseCsv(exported(path(QStringLiteral("setup.TBL")))).front(),
              QStringList({"ID", "Ident", "MemoItem", "stringItem", "logo"}));

    // A second create-host into the same folder fails with exit 1 instead of overwriting the
    // tables.
    const ToolRun again = tbltool({QStringLiteral("create-host"), dir_.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("exists already"))) << again.err.toStdString();
}

TEST_F(TbltoolTest, DemoHoldsTheDuplicatesTheCheckLooksFor) {
    // Makes a demo of 60 articles with the given seed in its own folder and answers the exports of
    // its three tables.
    const auto demo = [&](const QString &name, const QString &seed) {
        const QString folder = path(name);
        const ToolRun run = tbltool({QStringLiteral("demo"), folder, QStringLiteral("--articles"),
                                     QStringLiteral("60"), QStringLiteral("--seed"), seed});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList exports;
        for (const char *table : {"ArtikelMain.TBL", "Artikelsub.TBL", "setup.TBL"})
            exports << exported(QDir(folder).filePath(QString::fromLatin1(table)));
        return exports;
    };
    // The same seed must give the same three exports; another seed must give other articles.
    const QStringList one = demo(QStringLiteral("one"), QStringLiteral("7"));
    EXPECT_EQ(demo(QStringLiteral("two"), QStringLiteral("7")), one) << "same seed, same data";
    EXPECT_NE(demo(QStringLiteral("three"), QStringLiteral("8")).front(), one.front());

    const auto articles = parseCsv(one.at(0));
    // 60 articles plus the header.
    ASSERT_EQ(articles.size(), 61u);
    std::map<QString, int> counts;
    for (const QString &number : column(articles, QStringLiteral("ARTN")))
        ++counts[number];
    // Two articles have no number, and ab-100 and AB-100 are two numbers, each once, since the
    // counting is case-sensitive.
    EXPECT_EQ(counts[QString()], 2);
    EXPECT_EQ(counts[QStringLiteral("ab-100")], 1);
    EXPECT_EQ(counts[QStringLiteral("AB-100")], 1);
    int pairs = 0, triples = 0, longPairs = 0;
    // Empty numbers are left out: at least two numbers appear twice, exactly one three times, and
    // exactly one of the doubled numbers is longer than 30 characters.
    for (const auto &[number, count] : counts) {
        if (number.isEmpty()) continue;
        if (count == 2) ++pairs;
        if (count == 3) ++triples;
        if (count == 2 && number.size() > 30) ++longPairs;
    }
    EXPECT_GE(pairs, 2);
    EXPECT_EQ(triples, 1);
    EXPECT_EQ(longPairs, 1);

    // Every booking's ID_ART must be an article's ID, and at least one quantity must have a
    // decimal point.
    const QStringList ids = column(articles, QStringLiteral("ID"));
    const std::set<QString> known(ids.begin(), ids.end());
    const auto bookings = parseCsv(one.at(1));
    ASSERT_GT(bookings.size(), 1u);
    bool fractional = false;
    for (const QString &id : column(bookings, QStringLiteral("ID_ART")))
        EXPECT_TRUE(known.count(id)) << id.toStdString();
    for (const QString &quantity : column(bookings, QStringLiteral("STK")))
        fractional = fractional || quantity.contains(u'.');
    EXPECT_TRUE(fractional);

    const auto setup = parseCsv(one.at(2));
    const QStringList idents = column(setup, QStringLiteral("Ident"));
    // The setup table must hold a row with Ident 949, whose stringItem is 1,5.
    const qsizetype at = idents.indexOf(QStringLiteral("949"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(column(setup, QStringLiteral("stringItem")).at(at), QStringLiteral("1,5"));
}

// The progress of the long commands is for a terminal: with standard error a
// pipe, as scripts and CI have it, it holds what it held before (nothing
// but the check's verdict), however long the commands run.
TEST_F(TbltoolTest, OffATerminalLongCommandsWriteNoProgress) {
    // QProcess gives the tool pipes for its output, so none of these runs is on a terminal, and
    // 20000 articles make each command run long.
    const QString demo = path(QStringLiteral("demo"));
    const ToolRun made = tbltool(
        {QStringLiteral("demo"), demo, QStringLiteral("--articles"), QStringLiteral("20000")});
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_EQ(made.err, QString());
    const ToolRun out =
        tbltool({QStringLiteral("export"), QDir(demo).filePath(QStringLiteral("ArtikelMain.TBL"))});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.err, QString());
    QFile file(path(QStringLiteral("articles.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(out.out.toUtf8());
    file.close();
    // The export is imported into a fresh host in the test's folder, apart from the demo's folder.
    const ToolRun in = tbltool({QStringLiteral("import"), createHost(), file.fileName()});
    EXPECT_EQ(in.exitCode, 0);
    EXPECT_EQ(in.err, QString());
    const ToolRun check = tbltool({QStringLiteral("check"), demo});
    // Exit 3 with the verdict as the only text; a \r would show progress written over itself on
    // one line.
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_TRUE(check.err.startsWith(QStringLiteral("Es existieren mindestens ")) &&
                !check.err.contains(u'\r'))
        << check.err.toStdString();
    const ToolRun near = tbltool({QStringLiteral("near"), demo});
    EXPECT_EQ(near.err, QString());
}

// A relative DIR or TABLE is taken from the working directory, by every
// command, however it is spelled.
TEST_F(TbltoolTest, RelativePathsAreTakenFromTheWorkingDirectory) {
    // Every run has work as its working directory and must exit 0.
    QTemporaryDir work;
    auto run = [&](const QStringList &args) {
        const ToolRun r = tbltool(args, work.path());
        EXPECT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
        return r;
    };
    run({"demo", "shop", "--articles", "20"});
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("shop/ArtikelMain.TBL"))));
    run({"create-host", "./empty"});
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("empty/setup.TBL"))));
    // A .. step and a backslash as separator must both reach the same table of 20 records.
    for (const char *table : {"shop/../shop/ArtikelMain.TBL", "shop\\ArtikelMain.TBL"}) {
        const ToolRun info = run({"info", table});
        EXPECT_TRUE(info.out.contains(QStringLiteral("Records: 20"))) << info.out.toStdString();
    }
    const ToolRun exported = run({"export", "shop/ArtikelMain.TBL", "--index", "ID"});
    writeFile(work.filePath(QStringLiteral("articles.csv")), exported.out);
    run({"import", "empty/ArtikelMain.TBL", "articles.csv"});
    // An export through "./" and a doubled slash, ordered by ID, must equal the export that was
    // imported.
    EXPECT_EQ(run({"export", "./empty//ArtikelMain.TBL", "--index", "ID"}).out, exported.out);
}

void TbltoolTest::deletedListsWhatRecallPutsBack(const QString &place, uint16_t serverType) {
    // The rows get IDs from the AutoInc field on import; before holds the header and the three
    // rows as exported.
    const QString table = createAllTypesTable(QStringLiteral("Journal.TBL"), place, serverType);
    writeFile(path(QStringLiteral("rows.csv")),
              QStringLiteral(
                  "S,M,B,N,TS,CI\n"
                  "eins,\"Zeile 1\nZeile 2\",base64:AAEC/w==,1.5,2024-01-02 03:04:05.678,Müller\n"
                  "zwei,,,,,\n"
                  "drei,€ und ä,base64:iVBORw0K,-3,,x\n"));
    const ToolRun import =
        tbltool({QStringLiteral("import"), table, path(QStringLiteral("rows.csv"))});
    ASSERT_EQ(import.exitCode, 0) << import.err.toStdString();
    const auto before = parseCsv(exported(table));
    ASSERT_EQ(before.size(), 4u);

    // The two times bracket both deletes, so each listed DELETED_AT must lie between them.
    const QString start = localTimeAfterNow();
    const std::vector<uint32_t> gone =
        deleteRecords(place, serverType, QStringLiteral("Journal.TBL"), "S",
                      {QStringLiteral("eins"), QStringLiteral("drei")});
    ASSERT_EQ(gone.size(), 2u);
    const QString end = localTimeAfterNow();
    // Only zwei, before[2], is left in the table.
    EXPECT_EQ(parseCsv(exported(table)), (std::vector<QStringList>{before[0], before[2]}));

    const ToolRun listed = tbltool({QStringLiteral("deleted"), table});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const auto rows = parseCsv(listed.out);
    ASSERT_EQ(rows.size(), 3u) << listed.out.toStdString();
    // Five journal columns come first, then the table's own header.
    EXPECT_EQ(rows[0],
              QStringList({"DELETED_AT", "DELETED_BY", "DELETED_HOST", "DELETED_RUN", "RECNO"}) +
                  before[0]);
    // Entry 1 is eins, before[1]; entry 2 is drei, before[3]; their RECNOs follow the order
    // deleteRecords met them. DELETED_RUN is empty, since these deletes ran outside a delete run.
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].join(u',').toStdString());
        const QString at = rows[i].value(0);
        EXPECT_TRUE(QDateTime::fromString(at, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).isValid());
        EXPECT_LE(start, at);
        EXPECT_LE(at, end);
        EXPECT_EQ(rows[i].value(1), deleter(place, serverType));
        EXPECT_EQ(rows[i].value(2), hostName());
        EXPECT_EQ(rows[i].value(3), QString()) << "deleted outside a delete run";
        EXPECT_EQ(rows[i].value(4), QString::number(gone[i - 1]));
        EXPECT_EQ(rows[i].mid(5), before[i == 1 ? 1 : 3]) << "the record as export wrote it";
    }
    const ToolRun info = tbltool({QStringLiteral("info"), table});
    EXPECT_TRUE(info.out.contains(QStringLiteral("Records: 1\nDeleted: 2 ")))
        << info.out.toStdString();

    // Recalling by drei's record number alone puts it back after zwei and leaves only eins in the
    // journal.
    const ToolRun one = tbltool(
        {QStringLiteral("recall"), table, QStringLiteral("--recno"), QString::number(gone[1])});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out, QStringLiteral("recalled 1 record\n"));
    EXPECT_EQ(parseCsv(exported(table)),
              (std::vector<QStringList>{before[0], before[2], before[3]}));
    EXPECT_EQ(
        column(parseCsv(tbltool({QStringLiteral("deleted"), table}).out), QStringLiteral("RECNO")),
        QStringList{QString::number(gone[0])});

    // Recalling the rest must restore the table exactly, IDs and order included, and empty the
    // journal.
    const ToolRun all = tbltool({QStringLiteral("recall"), table});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, QStringLiteral("recalled 1 record\n"));
    EXPECT_EQ(parseCsv(exported(table)), before) << "numbers, values and IDs as they were";
    EXPECT_EQ(parseCsv(tbltool({QStringLiteral("deleted"), table}).out).size(), 1u);
    EXPECT_TRUE(
        tbltool({QStringLiteral("info"), table}).out.contains(QStringLiteral("Deleted: 0 ")));
}

// The split is the moment of a delete as the journal lists it, so that an
// entry stands exactly on it: --since takes it, --before leaves it.
void TbltoolTest::sinceAndBeforeSplitTheJournal(const QString &place, uint16_t serverType) {
    // Three rows: früh, spät and noch später.
    const QString table = createAllTypesTable(QStringLiteral("Times.TBL"), place, serverType);
    writeFile(path(QStringLiteral("rows.csv")), QStringLiteral("S\nfrüh\nspät\nnoch später\n"));
    ASSERT_EQ(tbltool({QStringLiteral("import"), table, path(QStringLiteral("rows.csv"))}).exitCode,
              0);
    const auto before = parseCsv(exported(table));
    auto names = [&](const QStringList &args) {
        const ToolRun run = tbltool(args);
        EXPECT_EQ(run.exitCode, 0)
            << args.join(u' ').toStdString() << ": " << run.err.toStdString();
        return column(parseCsv(run.out), QStringLiteral("S"));
    };
    // DELETED_AT of the journal entry whose S is name; empty when no entry has it.
    auto deletedAt = [&](const QString &name) {
        const auto rows = parseCsv(tbltool({QStringLiteral("deleted"), table}).out);
        return column(rows, QStringLiteral("DELETED_AT"))
            .value(column(rows, QStringLiteral("S")).indexOf(name));
    };
    const QString table0 = QStringLiteral("Times.TBL");
    // The second delete waits until the clock has passed the first one's listed time, so the two
    // entries cannot share a millisecond and split can fall between them.
    deleteRecords(place, serverType, table0, "S", {QStringLiteral("früh")});
    const QString early = deletedAt(QStringLiteral("früh"));
    ASSERT_TRUE(waitPast(early)) << "the journal lists a time ahead of the clock: "
                                 << early.toStdString();
    deleteRecords(place, serverType, table0, "S", {QStringLiteral("spät")});
    const QString split = deletedAt(QStringLiteral("spät"));
    ASSERT_LT(early, split);

    // --since takes the split itself; a date alone, its first ten characters, means that day's
    // midnight and takes both entries.
    EXPECT_EQ(names({"deleted", table, "--since", split}), QStringList{"spät"});
    EXPECT_EQ(names({"deleted", table, "--since", split.left(10)}), (QStringList{"früh", "spät"}))
        << "a date alone is its midnight";
    // --before leaves the entry at the split, so only früh is purged.
    const ToolRun purged =
        tbltool({QStringLiteral("purge"), table, QStringLiteral("--before"), split});
    ASSERT_EQ(purged.exitCode, 0) << purged.err.toStdString();
    EXPECT_EQ(purged.out, QStringLiteral("purged 1 record\n"));
    EXPECT_EQ(names({"deleted", table}), QStringList{"spät"});
    const ToolRun back =
        tbltool({QStringLiteral("recall"), table, QStringLiteral("--since"), split});
    ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_EQ(back.out, QStringLiteral("recalled 1 record\n"));
    EXPECT_EQ(names({"export", table}), (QStringList{"spät", "noch später"}));
    EXPECT_TRUE(names({"deleted", table}).isEmpty());

    // A --since far ahead recalls nothing; purge without options then empties the journal, and
    // spät stays in the table with its original ID.
    deleteRecords(place, serverType, table0, "S", {QStringLiteral("noch später")});
    const ToolRun none = tbltool(
        {QStringLiteral("recall"), table, QStringLiteral("--since"), QStringLiteral("2999-01-01")});
    EXPECT_EQ(none.out, QStringLiteral("recalled 0 records\n"));
    ASSERT_EQ(tbltool({QStringLiteral("purge"), table}).exitCode, 0);
    EXPECT_TRUE(names({"deleted", table}).isEmpty());
    EXPECT_EQ(names({"export", table}), (QStringList{"spät"}));
    EXPECT_EQ(parseCsv(exported(table)).at(1), before.at(2)) << "the recalled record as it was";
}

// The journal lists the moment of a delete in the local time of the zone the
// tool runs in, and reads --since and --before in it, whatever zone the test
// runs in: zones of fixed offsets that are not whole hours, east and west.
void TbltoolTest::journalTimesAreTheZonesLocalTime(const QString &place, uint16_t serverType) {
    const QString table = createAllTypesTable(QStringLiteral("Zones.TBL"), place, serverType);
    writeFile(path(QStringLiteral("rows.csv")), QStringLiteral("S\neins\nzwei\n"));
    ASSERT_EQ(tbltool({QStringLiteral("import"), table, path(QStringLiteral("rows.csv"))}).exitCode,
              0);
    // One deleted record, listed below in several zones.
    deleteRecords(place, serverType, QStringLiteral("Zones.TBL"), "S", {QStringLiteral("eins")});
    auto deleted = [&](const QString &zone, const QStringList &options = {}) {
        const ToolRun run =
            tbltool(QStringList{QStringLiteral("deleted"), table} + options, QString(), zone);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return parseCsv(run.out);
    };
    // Read under UTC, the listed time is the delete's moment; date and time are parsed apart and
    // set as UTC.
    const QString utc =
        column(deleted(QStringLiteral("UTC")), QStringLiteral("DELETED_AT")).value(0);
    const QDateTime moment(QDate::fromString(utc.left(10), QStringLiteral("yyyy-MM-dd")),
                           QTime::fromString(utc.mid(11), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
    ASSERT_TRUE(moment.isValid());
    const struct {
        const char *zone;
        int minutesEast;
    } zones[] = {
        {"UTC", 0}, {"Asia/Kathmandu", 5 * 60 + 45}, {"Pacific/Marquesas", -(9 * 60 + 30)}};
    // For a fixed offset the local time is the UTC time plus the offset: a delete at 10:00:00.000
    // UTC lists as 15:45:00.000 in Asia/Kathmandu and 00:30:00.000 in Pacific/Marquesas. --since
    // at that time must take the entry, one millisecond later must not, and --before it purges
    // nothing.
    for (const auto &z : zones) {
        const QString zone = QString::fromLatin1(z.zone);
        SCOPED_TRACE(z.zone);
        const QString local = moment.addSecs(z.minutesEast * 60).toString(QLatin1String(kTimeForm));
        const QString later =
            moment.addSecs(z.minutesEast * 60).addMSecs(1).toString(QLatin1String(kTimeForm));
        EXPECT_EQ(column(deleted(zone), QStringLiteral("DELETED_AT")), QStringList{local})
            << "no such zone here? (tzdata)";
        EXPECT_EQ(column(deleted(zone, {QStringLiteral("--since"), local}), QStringLiteral("S")),
                  QStringList{"eins"});
        EXPECT_EQ(column(deleted(zone, {QStringLiteral("--since"), later}), QStringLiteral("S")),
                  QStringList{});
        const ToolRun purged = tbltool(
            {QStringLiteral("purge"), table, QStringLiteral("--before"), local}, QString(), zone);
        EXPECT_EQ(purged.out, QStringLiteral("purged 0 records\n")) << purged.err.toStdString();
    }
}

void TbltoolTest::aTakenKeyRecallsNothing(const QString &place, uint16_t serverType) {
    // The host tables are laid out at place; any other tables there are left alone.
    const ToolRun host = tbltool({QStringLiteral("create-host"), place});
    ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
    const QString table = place + QStringLiteral("/ArtikelMain.TBL");
    writeFile(path(QStringLiteral("in.csv")), QStringLiteral("ID,ARTN\n5,A-5\n6,A-6\n7,A-7\n"));
    ASSERT_EQ(tbltool({QStringLiteral("import"), table, path(QStringLiteral("in.csv"))}).exitCode,
              0);
    // A-5 and A-6 are deleted; gone holds their record numbers in that order.
    const std::vector<uint32_t> gone =
        deleteRecords(place, serverType, QStringLiteral("ArtikelMain.TBL"), "ARTN",
                      {QStringLiteral("A-5"), QStringLiteral("A-6")});
    ASSERT_EQ(gone.size(), 2u);
    // Article ID 6 exists again, under another number.
    writeFile(path(QStringLiteral("again.csv")), QStringLiteral("ID,ARTN\n6,B-6\n"));
    ASSERT_EQ(
        tbltool({QStringLiteral("import"), table, path(QStringLiteral("again.csv"))}).exitCode, 0);
    const QString kept = exported(table);

    // The recall of both must fail on A-6, its ID 6 being taken under the ID tag, and put A-5 back
    // out too: table and journal stay as they were.
    const ToolRun refused = tbltool({QStringLiteral("recall"), table});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nothing was recalled")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("record %1 ").arg(gone[1])))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("tag ID"))) << refused.err.toStdString();
    EXPECT_EQ(exported(table), kept) << "the record recalled before the refusal went back too";
    EXPECT_EQ(
        column(parseCsv(tbltool({QStringLiteral("deleted"), table}).out), QStringLiteral("ARTN")),
        (QStringList{"A-5", "A-6"}));

    // An unknown record number fails the whole request, so gone[0], named with it, is not recalled
    // either.
    const ToolRun unknown =
        tbltool({QStringLiteral("recall"), table, QStringLiteral("--recno"),
                 QString::number(gone[0]), QStringLiteral("--recno"), QStringLiteral("999")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("record 999 is not in the journal")))
        << unknown.err.toStdString();
    EXPECT_EQ(exported(table), kept);

    // Alone, A-5 comes back, and by ID it sorts before B-6 and A-7.
    const ToolRun first = tbltool(
        {QStringLiteral("recall"), table, QStringLiteral("--recno"), QString::number(gone[0])});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(column(parseCsv(exported(table, {QStringLiteral("--index"), QStringLiteral("ID")})),
                     QStringLiteral("ARTN")),
              (QStringList{"A-5", "B-6", "A-7"}));
}

// The journal tests in a folder, with the local engine.
TEST_F(TbltoolTest, DeletedListsWhatRecallPutsBack) {
    deletedListsWhatRecallPutsBack(dir_.path(), DBE_LOCAL_SERVER);
}

TEST_F(TbltoolTest, SinceAndBeforeSplitTheJournal) {
    sinceAndBeforeSplitTheJournal(dir_.path(), DBE_LOCAL_SERVER);
}

TEST_F(TbltoolTest, JournalTimesAreTheZonesLocalTime) {
    journalTimesAreTheZonesLocalTime(dir_.path(), DBE_LOCAL_SERVER);
}

TEST_F(TbltoolTest, ATakenKeyRecallsNothing) {
    aTakenKeyRecallsNothing(dir_.path(), DBE_LOCAL_SERVER);
}

TEST_F(TbltoolTest, BadUsageExitsWithTwoAndTheUsage) {
    // Each case is wrong usage: no or an unknown command, a missing or extra argument, an unknown
    // option, or an option value or combination the command does not take, such as 2026-02-30 or
    // T25:00.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"import", "only-one"},
        {"export"},
        {"export", "t.TBL", "--index"},
        {"export", "t.TBL", "--order", "ARTN"},
        {"info", "a.TBL", "b.TBL"},
        {"demo", "d", "--articles", "viele"},
        {"check"},
        {"check", "d", "--keep"},
        {"deleted", "t.TBL", "--before", "2026-01-01"},
        {"deleted", "t.TBL", "--since", "gestern"},
        {"recall", "t.TBL", "--since", "2026-02-30"},
        {"recall", "t.TBL", "--since", "2026-01-01", "--recno", "4"},
        {"recall", "t.TBL", "--recno", "vier"},
        {"purge", "t.TBL", "--since", "2026-01-01"},
        {"purge", "t.TBL", "--before", "2026-01-01T25:00"},
    };
    for (const QStringList &args : cases) {
        const ToolRun run = tbltool(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: tbltool")))
            << args.join(u' ').toStdString();
    }
}

// A connection is named without its password, and whatever it holds is
// text: "%3D" in a URI is no placeholder of the message.
TEST_F(TbltoolTest, MessagesNameAConnectionWithoutItsPassword) {
    // Each argument is expected to fail: passwords come back as ****, quoted if they were quoted,
    // and %3D in a URI stays as written.
    const struct {
        QString argument;
        const char *shown;
    } cases[] = {
        // No server answers on a socket in a folder that does not exist.
        {"host=/nonexistent user=anna password='Geheim 1' dbname=d/ArtikelMain.TBL",
         "cannot connect to host=/nonexistent user=anna password='****' dbname=d: "},
        {"postgresql://anna:Geheim%25@/d?host=%2Fnonexistent&options=-csearch_path%3Dartikel"
         "/ArtikelMain.TBL",
         "cannot connect to postgresql://anna:****@/d?host=%2Fnonexistent"
         "&options=-csearch_path%3Dartikel: "},
        {"port=1 password=Geheim", "port=1 password=**** names no table"},
        {"host=/nonexistent password=Geheim oops/ArtikelMain.TBL",
         "no such table file: host=/nonexistent password=**** oops/ArtikelMain.TBL"},
    };
    // A connection failure's message must end with a number in parentheses and the line end.
    static const QRegularExpression endsInCode(QStringLiteral("\\(\\d+\\)\n$"));
    for (const auto &c : cases) {
        const ToolRun run = tbltool({QStringLiteral("info"), c.argument});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Geheim"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.shown))) << run.err.toStdString();
        if (run.err.contains(QStringLiteral("cannot connect"))) {
            EXPECT_TRUE(run.err.contains(endsInCode)) << run.err.toStdString();
        }
    }
}

// Runs SQL of the test's own on the server, past the engine; answers the
// server's message, empty when it went through.
QString execute(const QByteArray &conninfo, const QString &sql) {
    // The server's error text, empty when the statement succeeded.
    return QString::fromStdString(
        testsupport::ExecuteSql(conninfo.toStdString(), sql.toStdString()));
}

QString quotedConninfoValue(const QString &value) {
    return QString::fromStdString(testsupport::QuotedConninfoValue(value.toStdString()));
}

// The commands on the PostgreSQL server that DBE_TEST_PG names, each test in
// a schema of its own, reached both as a keyword connection string and as a
// URI.
class TbltoolServerTest : public TbltoolTest {
protected:
    // Tests skip when DBE_TEST_PG is unset; otherwise each one creates a schema tbltool_ followed
    // by the 32 hex digits of a new UUID.
    void SetUp() override {
        TbltoolTest::SetUp();
        base_ = qgetenv("DBE_TEST_PG");
        if (base_.isEmpty())
            GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
        const QString schema =
            QStringLiteral("tbltool_") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_EQ(execute(base_, QStringLiteral("CREATE SCHEMA ") + schema).toStdString(), "");
        // Set only once the schema exists, so TearDown never drops a schema this test did not
        // make.
        schema_ = schema;

        char *error = nullptr;
        PQconninfoOption *options = PQconninfoParse(base_.constData(), &error);
        const QString message = QString::fromLocal8Bit(error);
        PQfreemem(error);
        ASSERT_TRUE(options) << "DBE_TEST_PG: " << message.toStdString();
        QStringList keywords, query;
        QString database, serverOptions;
        // Every option with a value is kept, except the server options, which are set aside to be
        // extended. dbname goes into the URI's path and the rest into its query, percent-encoded:
        // host /tmp becomes host=%2Ftmp.
        for (const PQconninfoOption *o = options; o->keyword; ++o) {
            if (!o->val || !*o->val) continue;
            const QString key = QString::fromLatin1(o->keyword);
            const QString value = QString::fromLocal8Bit(o->val);
            if (key == u"options") {
                serverOptions = value + u' ';
                continue;
            }
            keywords << key + u'=' + quotedConninfoValue(value);
            if (key == u"dbname")
                database = value;
            else
                query << key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        PQconninfoFree(options);
        // The search_path option sends unqualified table names into the test's schema; any server
        // options of the base string are kept in front of it.
        serverOptions += QStringLiteral("-csearch_path=") + schema;
        keywords << QStringLiteral("options=") + quotedConninfoValue(serverOptions);
        query << QStringLiteral("options=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(serverOptions));
        keyword_ = keywords.join(u' ');
        uri_ = QStringLiteral("postgresql:///") +
               QString::fromLatin1(QUrl::toPercentEncoding(database)) + u'?' + query.join(u'&');
    }

    void TearDown() override {
        // Nothing to drop when SetUp skipped or failed before the schema existed.
        if (schema_.isEmpty()) return;
        const QString error = execute(base_, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }

    QString createServerTable(const QString &name, const QString &place) {
        return createAllTypesTable(name, place, DBE_REMOTE_SERVER);
    }

    QByteArray base_;
    QString schema_, keyword_, uri_;
};

TEST_F(TbltoolServerTest, DemoExportsAndDescribesAsOnAFolder) {
    const QString folder = path(QStringLiteral("folder"));
    // The same seed fills a folder and the server schema, so their exports must match.
    for (const QString &place : {folder, keyword_}) {
        const ToolRun run =
            tbltool({QStringLiteral("demo"), place, QStringLiteral("--articles"),
                     QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("7")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    const struct {
        const char *table;
        QStringList options;
        bool uri;
    } cases[] = {
        {"ArtikelMain.TBL", {"--index", "ARTN"}, false},
        {"ArtikelMain.TBL", {"--index", "MATCH0"}, true},
        {"ArtikelMain.TBL", {}, true},
        {"Artikelsub.TBL", {"--index", "ID_ART"}, true},
        {"setup.TBL", {}, false},
    };
    // Cases alternate between the keyword string and the URI, with and without an index tag, and
    // the folder's export must not be empty.
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const QString local = exported(QDir(folder).filePath(table), c.options);
        EXPECT_GT(parseCsv(local).size(), 1u) << c.table;
        EXPECT_EQ(exported((c.uri ? uri_ : keyword_) + u'/' + table, c.options).toStdString(),
                  local.toStdString())
            << c.table << " " << c.options.join(u' ').toStdString();
    }

    // Past the lines that name the place, the descriptions agree.
    const ToolRun local =
        tbltool({QStringLiteral("info"), QDir(folder).filePath(QStringLiteral("ArtikelMain.TBL"))});
    const ToolRun remote =
        tbltool({QStringLiteral("info"), uri_ + QStringLiteral("/ArtikelMain.TBL")});
    ASSERT_EQ(remote.exitCode, 0) << remote.err.toStdString();
    // The remote description has two lines naming the place, the local one only one; past those
    // the texts must be equal, and the Server line must not show the connection string.
    const QStringList lines = remote.out.split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("Table:   ArtikelMain.TBL"));
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Server:  ")));
    EXPECT_FALSE(lines.value(1).contains(schema_)) << "the connection string is not for show";
    EXPECT_EQ(lines.mid(2).join(u'\n').toStdString(), local.out.section(u'\n', 1).toStdString());
}

TEST_F(TbltoolServerTest, ImportExportRoundTripsEveryFieldForm) {
    roundTripEveryFieldForm(createServerTable(QStringLiteral("Alltypes.TBL"), keyword_),
                            createServerTable(QStringLiteral("Copy.TBL"), uri_));
}

TEST_F(TbltoolServerTest, DeletedListsWhatRecallPutsBack) {
    deletedListsWhatRecallPutsBack(keyword_, DBE_REMOTE_SERVER);
}

TEST_F(TbltoolServerTest, SinceAndBeforeSplitTheJournal) {
    sinceAndBeforeSplitTheJournal(uri_, DBE_REMOTE_SERVER);
}

TEST_F(TbltoolServerTest, JournalTimesAreTheZonesLocalTime) {
    journalTimesAreTheZonesLocalTime(keyword_, DBE_REMOTE_SERVER);
}

TEST_F(TbltoolServerTest, ATakenKeyRecallsNothing) {
    aTakenKeyRecallsNothing(keyword_, DBE_REMOTE_SERVER);
}

// On the server too: the role's password stays out of the message of a
// table that is not there, and the URI's "%3D" stays as it is.
TEST_F(TbltoolServerTest, AMissingTableIsNamedWithoutThePassword) {
    // A role whose password holds a quote and %3D.
    testsupport::PasswordRole role(base_.toStdString(), "Geheim 'x%3D1");
    ASSERT_EQ(role.error(), "");
    const std::string keywords = role.Keywords();
    const std::string quoted = testsupport::QuotedConninfoValue("Geheim 'x%3D1");
    // Keywords() ends with the quoted password: the expected text is that string with its last
    // quoted.size() characters replaced by '****', then the table name.
    const struct {
        QString place, shown;
    } cases[] = {
        {QString::fromStdString(keywords),
         QString::fromStdString(keywords.substr(0, keywords.size() - quoted.size())) +
             QStringLiteral("'****'/NOSUCH.TBL: ")},
        {QString::fromStdString(role.Uri()), QStringLiteral(":****@")},
        {uri_, QStringLiteral("-csearch_path%3D") + schema_ + QStringLiteral("/NOSUCH.TBL: ")},
    };
    for (const auto &c : cases) {
        const ToolRun run =
            tbltool({QStringLiteral("info"), c.place + QStringLiteral("/NOSUCH.TBL")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Geheim"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("tbltool: cannot open ")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.shown)) << run.err.toStdString();
    }
}

TEST_F(TbltoolServerTest, RefusalsLeaveTheServerAsItWas) {
    const QString setup = createServerTable(QStringLiteral("setup.TBL"), keyword_);
    // The setup table lives in the test's schema, so create-host on the URI finds it already
    // there.
    writeFile(path(QStringLiteral("twice.csv")), QStringLiteral("ID,S\n5,a\n6,b\n5,c\n"));
    writeFile(path(QStringLiteral("unknown.csv")), QStringLiteral("S,Preis\na,3\n"));
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        // Asked before anything is created, so ArtikelMain.TBL must not appear.
        {{"create-host", uri_}, "setup.TBL exists already"},
        {{"info", keyword_ + QStringLiteral("/ArtikelMain.TBL")}, "ArtikelMain.TBL"},
        // Only the unique ID tag catches the third row, after two were written.
        {{"import", setup, path(QStringLiteral("twice.csv"))}, "row 3"},
        {{"import", setup, path(QStringLiteral("unknown.csv"))}, "Preis"},
        {{"export", setup, "--index", "NOPE"}, "NOPE"},
        {{"export", keyword_}, "names no table"},
    };
    // Every refusal must exit 1 with its message, and setup.TBL must still hold no rows.
    for (const auto &c : cases) {
        const ToolRun run = tbltool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
    EXPECT_EQ(parseCsv(exported(setup)).size(), 1u) << "only the header may be left";
}

// A role may list the journal of a table it may read, but recall only with
// the right to insert and purge only as the owner: the refusal says so,
// naming the action and the table, and leaves the journal as it was.
TEST_F(TbltoolServerTest, ARefusedRightNamesTheActionAndTheTable) {
    // The owner fills the schema through the demo; the clerk is given SELECT and DELETE on
    // ArtikelMain.TBL only.
    const testsupport::TestRoles roles(base_.toStdString(), schema_.toStdString(),
                                       {"owner", "clerk"});
    const QString owner = QString::fromStdString(roles["owner"]);
    const QString clerk = QString::fromStdString(roles["clerk"]);
    const ToolRun demo =
        tbltool({QStringLiteral("demo"), keyword_ + QStringLiteral(" user=") + owner,
                 QStringLiteral("--articles"), QStringLiteral("5")});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    // The test's own role deletes one article past the engine; the table
    // journals it all the same.
    ASSERT_EQ(execute(keyword_.toUtf8(),
                      QStringLiteral("GRANT SELECT, DELETE ON \"ArtikelMain.TBL\" TO %1;"
                                     " DELETE FROM \"ArtikelMain.TBL\" WHERE _recno = 1")
                          .arg(clerk))
                  .toStdString(),
              "");
    // The clerk reaches the table through the keyword string with its own user.
    const QString table =
        keyword_ + QStringLiteral(" user=") + clerk + QStringLiteral("/ArtikelMain.TBL");
    const struct {
        const char *command;
        const char *refusal; // empty: allowed
    } cases[] = {
        {"deleted", ""},
        {"recall", "no permission to recall records into ArtikelMain.TBL"},
        {"purge", "no permission to purge the deleted records of ArtikelMain.TBL"},
    };
    // deleted must list record 1; recall and purge must fail with 5054, naming the action and the
    // table.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun run = tbltool({QString::fromLatin1(c.command), table});
        if (!*c.refusal) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(column(parseCsv(run.out), QStringLiteral("RECNO")), QStringList{"1"});
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.refusal))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("(5054)"))) << run.err.toStdString();
    }
    // After the refusals the journal still holds record 1 alone.
    EXPECT_EQ(
        column(parseCsv(tbltool({QStringLiteral("deleted"), table}).out), QStringLiteral("RECNO")),
        QStringList{"1"});
}

} // namespace
