/*
 * Runs the article check in this process with no window and measures it. RunHeadlessCheck opens
 * the local tables of a folder through a connection, builds the check on them with a UI that shows
 * nothing, then times CheckDuplicates and FillBookedQuantities one after the other, reading the
 * allocation counter around each. The UI keeps only the progress position and the last status
 * text, which becomes the verdict.
 */
#include "bench_headless.h"

#include "article_check.h"
#include "bench_alloc.h"
#include "db_connection.h"
#include "db_table.h"

#include <QElapsedTimer>

namespace bench {

namespace {

// Everything a window would show is dropped; nothing is asked.
class SilentUi : public TCheckUi {
public:
    void SetProgressMax(int) override {}
    // The position is kept so that ProgressPosition reads back what the check set.
    void SetProgressPosition(int position) override { position_ = position; }
    int ProgressPosition() const override { return position_; }
    void SetStatus(const QString &miniHtml) override { status = miniHtml; }
    void ShowInfo(const QString &) override {}
    // Every question is answered no and every number prompt cancelled, so the check never waits.
    bool AskQuestion(const QString &) override { return false; }
    void BusyCursorOn() override {}
    void BusyCursorOff() override {}
    void ProcessMessages() override {}
    std::optional<QString> InputNumber(const QString &) override { return std::nullopt; }
    void ClickCheckButton() override {}

    QString status;

private:
    int position_ = 0;
};

} // namespace

HeadlessCheck RunHeadlessCheck(const QString &folder) {
    TComponent owner;
    auto *connection = new TDbConnection(&owner);
    connection->SetName(QStringLiteral("DbConnection"));
    connection->DbServerTypes = {TDbServerType::stDB_LOCAL};
    connection->LoginPrompt = false;
    connection->SetConnectPath(folder);
    // The connection is opened before the tables are linked to it and activated.
    connection->SetIsConnected(true);
    auto table = [&](const QString &name, const QString &tableName) {
        auto *t = new TDbTable(&owner);
        t->SetName(name);
        t->SetDbConnection(connection);
        t->SetTableName(tableName);
        t->SetActive(true);
        return t;
    };
    TDbTable *articles = table(QStringLiteral("Table_ARTMAIN"), QStringLiteral("ArtikelMain.TBL"));
    TDbTable *bookings = table(QStringLiteral("Subtable"), QStringLiteral("Artikelsub.TBL"));
    auto *km = new TResultTable(&owner);
    SilentUi ui;
    TArticleCheck check(articles, bookings, km, &ui);

    HeadlessCheck r;
    QElapsedTimer clock;
    clock.start();
    const uint64_t before = Allocations();
    check.CheckDuplicates();
    // The counter counts blocks from any thread, so the difference includes anything else
    // allocating meanwhile.
    r.scanAllocations = Allocations() - before;
    r.scanMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    const uint64_t between = Allocations();
    check.FillBookedQuantities();
    r.bookedAllocations = Allocations() - between;
    r.bookedMs = double(clock.nsecsElapsed()) / 1e6;
    r.articles = articles->RecordCount();
    r.resultRows = km->RecordCount();
    r.verdict = ui.status;
    return r;
}

} // namespace bench
