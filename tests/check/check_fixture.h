// A host database in a temporary folder, opened the way the tool opens it,
// and a check wired to a window stand-in that records what the check shows.
#pragma once

#include "article_check.h"
#include "db_connection.h"
#include "db_settings.h"
#include "db_table.h"
#include "dbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>

// Failures show texts as texts, not as lists of characters.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

struct Article {
    QString number;
    QString text = QStringLiteral("Artikel");
};

// Stands in for the window: each call is counted or appended to a public list that the test reads
// afterwards. The optional callbacks let a test act at that exact moment, for example by changing
// an article from another process while a question is open.
class RecordingUi : public TCheckUi {
public:
    void SetProgressMax(int max) override { progressMax = max; }
    void SetProgressPosition(int p) override { position = p; }
    // Answers the last position set, so code that reads the bar back sees its own writes.
    int ProgressPosition() const override { return position; }
    // The status is recorded before onStatus runs, so a callback that counts statuses already
    // counts this one.
    void SetStatus(const QString &s) override {
        statuses << s;
        if (onStatus) onStatus(s);
    }
    void ShowInfo(const QString &s) override { infos << s; }
    // The question is recorded and onAsk runs before the preset answer is returned. answer starts
    // true, so a delete run goes on unless a test sets it otherwise.
    bool AskQuestion(const QString &s) override {
        questions << s;
        if (onAsk) onAsk();
        return answer;
    }
    // cursorDepth counts nesting: balanced on and off calls leave it at 0.
    void BusyCursorOn() override { ++cursorDepth; }
    void BusyCursorOff() override { --cursorDepth; }
    // onPump runs on every pump. A test that wants to act only once clears onPump inside its own
    // callback.
    void ProcessMessages() override {
        ++messagePumps;
        if (onPump) onPump();
    }
    // Records the number offered as the starting text and returns input unchanged on every call.
    // With no input set, every call answers an empty optional.
    std::optional<QString> InputNumber(const QString &initial) override {
        offered << initial;
        return input;
    }
    // A test that sets onCheckClick to CheckDuplicates makes each click run the check again.
    void ClickCheckButton() override {
        ++checkClicks;
        if (onCheckClick) onCheckClick();
    }

    // progressMax starts at -1 so a test can tell that no maximum was ever set.
    int progressMax = -1, position = 0, cursorDepth = 0, messagePumps = 0, checkClicks = 0;
    bool answer = true;
    std::optional<QString> input;
    QStringList statuses, infos, questions, offered;
    std::function<void()> onPump, onCheckClick, onAsk;
    std::function<void(const QString &)> onStatus;
};

// Creates the host tables by running tbltool from the folder named in DBE_TEST_BIN, then writes
// rows straight through the engine. Each writing call opens a connection of its own and closes it
// again.
class HostDatabase {
public:
    // The host tables in a fresh folder or, given a connection string, in
    // the current schema of that database on the server.
    explicit HostDatabase(const QString &conninfo = QString())
        : path(conninfo.isEmpty() ? dir.path() : conninfo),
          servers{conninfo.isEmpty() ? TDbServerType::stDB_LOCAL : TDbServerType::stDB_REMOTE} {
        // tbltool gets up to 60 seconds. A non-zero exit fails the test and shows its standard
        // error, but construction goes on.
        const QString bin = qEnvironmentVariable("DBE_TEST_BIN");
        QProcess p;
        p.start(bin + QStringLiteral("/tbltool"), {QStringLiteral("create-host"), path});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    DBESTATUS Connect(DBEHANDLE *connection) const {
        // The path goes to the engine as local 8-bit bytes, together with the engine mask of the
        // chosen server type; the remaining arguments are empty or zero.
        return DbeConnectEx(path.toLocal8Bit().constData(), servers.EngineMask(), "", "", 0, connection);
    }

    // Appends articles through the engine; the record number order is the
    // order given. Answers their IDs.
    std::vector<int> AddArticles(const std::vector<Article> &articles) {
        std::vector<int> ids;
        DBEHANDLE c = 0, t = 0;
        EXPECT_EQ(Connect(&c), DBE_SUCCESS);
        EXPECT_EQ(DbeOpenTable(c, "ArtikelMain.TBL", nullptr, DBE_TBL, 1, 1, 1, 0, &t),
                  DBE_SUCCESS);
        // All appends share one transaction, which is committed once after the last record.
        EXPECT_EQ(DbeBeginTransaction(c), DBE_SUCCESS);
        for (const Article &a : articles) {
            QByteArray n = a.number.toLatin1(), bz = a.text.toLatin1();
            EXPECT_EQ(DbeAppendRecord(t), DBE_SUCCESS);
            // An empty number leaves ARTN unset instead of writing zero bytes.
            if (!n.isEmpty()) {
                EXPECT_EQ(DbeSetField(t, "ARTN", n.constData(), uint32_t(n.size())), DBE_SUCCESS);
            }
            EXPECT_EQ(DbeSetField(t, "BZK", bz.constData(), uint32_t(bz.size())), DBE_SUCCESS);
            EXPECT_EQ(DbeWriteRecord(t), DBE_SUCCESS);
            // The ID is read only after DbeWriteRecord, trimmed into a zeroed 16-byte buffer and
            // parsed with toInt.
            char id[16] = {};
            uint32_t len = sizeof id;
            EXPECT_EQ(DbeGetField(t, "ID", id, &len, DBE_TRIMMED), DBE_SUCCESS);
            ids.push_back(QByteArray(id).toInt());
        }
        EXPECT_EQ(DbeCommitTransaction(c), DBE_SUCCESS);
        DbeDisconnect(c);
        return ids;
    }

    // Appends one booking to Artikelsub.TBL, without a transaction. The quantity is written with
    // 17 significant digits, so 3.5 becomes "3.5" and the double reads back unchanged.
    void AddBooking(int articleId, double quantity) {
        DBEHANDLE c = 0, t = 0;
        EXPECT_EQ(Connect(&c), DBE_SUCCESS);
        EXPECT_EQ(DbeOpenTable(c, "Artikelsub.TBL", nullptr, DBE_TBL, 1, 1, 1, 0, &t), DBE_SUCCESS);
        QByteArray id = QByteArray::number(articleId), q = QByteArray::number(quantity, 'g', 17);
        EXPECT_EQ(DbeAppendRecord(t), DBE_SUCCESS);
        EXPECT_EQ(DbeSetField(t, "ID_ART", id.constData(), uint32_t(id.size())), DBE_SUCCESS);
        EXPECT_EQ(DbeSetField(t, "STK", q.constData(), uint32_t(q.size())), DBE_SUCCESS);
        EXPECT_EQ(DbeWriteRecord(t), DBE_SUCCESS);
        DbeDisconnect(c);
    }

    // Declared before path, so the temporary folder already exists when the constructor's
    // initialiser reads dir.path(). It is also created when a connection string is given.
    QTemporaryDir dir;
    const QString path;  // the connect path: the folder or the connection string
    const TDbServerTypes servers;
};

// The components as the main window holds them, opened on a host database.
class CheckHarness {
public:
    // Builds the components under owner, which is named like the main window: a connection set to
    // the path and marked connected, the two tables on it, the result table, and finally the check
    // wired to all of them and to ui.
    explicit CheckHarness(const QString &path, TDbServerTypes servers = {TDbServerType::stDB_LOCAL}) {
        owner.SetName(QStringLiteral("FMain"));
        connection = new TDbConnection(&owner);
        connection->SetName(QStringLiteral("DbConnection"));
        connection->DbServerTypes = servers;
        connection->SetConnectPath(path);
        connection->SetIsConnected(true);
        // The tables are made only after the connection is configured, because MakeTable activates
        // each of them on it.
        articles = MakeTable(QStringLiteral("Table_ARTMAIN"), QStringLiteral("ArtikelMain.TBL"));
        bookings = MakeTable(QStringLiteral("Subtable"), QStringLiteral("Artikelsub.TBL"));
        km = new TResultTable(&owner);
        check = std::make_unique<TArticleCheck>(articles, bookings, km, &ui);
    }

    // The result table's rows as "ID:ARTN".
    QStringList Rows() {
        QStringList rows;
        // Walks from the first row and returns to it afterwards, so after the call the first row
        // is current, whatever row was current before.
        km->First();
        while (!km->Eof()) {
            rows << km->FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                        km->FieldByName(QStringLiteral("ARTN"))->AsString();
            km->Next();
        }
        km->First();
        return rows;
    }

    // The article IDs left in the table, in ID order.
    QList<int> ArticleIds() {
        QList<int> ids;
        // Switches the index to ID for the walk and leaves it set; the cursor stays at the end.
        articles->SetIndexName(QStringLiteral("ID"));
        articles->First();
        while (!articles->Eof()) {
            ids << articles->FieldByName(QStringLiteral("ID"))->AsInteger();
            articles->Next();
        }
        return ids;
    }

    // Members are destroyed in reverse order, so check goes first, while ui and the tables it
    // points to still exist.
    TComponent owner;
    TDbConnection *connection;
    TDbTable *articles;
    TDbTable *bookings;
    TResultTable *km;
    RecordingUi ui;
    std::unique_ptr<TArticleCheck> check;

private:
    TDbTable *MakeTable(const QString &name, const QString &table) {
        auto *t = new TDbTable(&owner);
        t->SetName(name);
        t->SetDbConnection(connection);
        t->SetTableName(table);
        t->SetActive(true);
        return t;
    }
};
