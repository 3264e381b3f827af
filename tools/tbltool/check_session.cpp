/*
 * Builds what a headless check needs. One TComponent owns a connection, the two host tables and a
 * result table, and the TArticleCheck works on them. The check talks to a ConsoleCheckUi, which
 * turns messages into text and progress into a line on `err`. bookedCell and plainText shape
 * values for the tool's output.
 */
#include "check_session.h"

#include "db_connection.h"
#include "db_table.h"
#include "format_settings.h"
#include "table_commands.h"
#include "value_forms.h"

#include <QRegularExpression>

namespace tbltool {

void ConsoleCheckUi::ShowInfo(const QString &miniHtml) {
    // On a line of its own, not after the progress; the progress comes back
    // at its next update.
    if (progress_) progress_->finish();
    writeText(err_, plainText(miniHtml) + u'\n');
}

void ConsoleCheckUi::SetProgressPosition(int position) {
    // Kept even without a bar, so ProgressPosition still answers the last position.
    position_ = position;
    if (!progress_) return;
    // The bar goes back to 0 at the end of an operation.
    if (position == 0)
        progress_.reset();
    else
        progress_->show(uint64_t(position));
}

CheckSession::CheckSession(const Place &place, FILE *err, const QString &label) : ui(err, label) {
    owner_.SetName(QStringLiteral("tbltool"));
    // Parented to owner_, which frees it. The connection is connected before any table uses it.
    auto *connection = new TDbConnection(&owner_);
    connection->SetName(QStringLiteral("DbConnection"));
    connection->DbServerTypes = {place.server ? TDbServerType::stDB_REMOTE
                                              : TDbServerType::stDB_LOCAL};
    connection->LoginPrompt = false;
    connection->SetConnectPath(place.connectPath);
    connection->SetIsConnected(true);
    auto table = [&](const QString &name, const QString &tableName) {
        auto *t = new TDbTable(&owner_);
        t->SetName(name);
        t->SetDbConnection(connection);
        t->SetTableName(tableName);
        // Opening the table here means a missing or unreadable table fails in the constructor, as
        // the database layer's Exception.
        t->SetActive(true);
        return t;
    };
    articles = table(QStringLiteral("Table_ARTMAIN"), QStringLiteral("ArtikelMain.TBL"));
    bookings = table(QStringLiteral("Subtable"), QStringLiteral("Artikelsub.TBL"));
    km = new TResultTable(&owner_);
    // Made last, since it needs both tables, the result table and the ui.
    check = std::make_unique<TArticleCheck>(articles, bookings, km, &ui);
}

QString bookedCell(const QString &stk) {
    // An empty STK stays empty; any other is turned into a number and written back through
    // shortestDouble.
    return stk.isEmpty() ? QString() : shortestDouble(TextToFloatOrZero(stk));
}

QString plainText(const QString &miniHtml) {
    // Static, so the pattern is built once. It matches <B>, </B>, <b> and </b>; only the
    // upper-case <BR> becomes a line break.
    static const QRegularExpression bold(QStringLiteral("</?[Bb]>"));
    QString text = miniHtml;
    text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"));
    return text.remove(bold);
}

} // namespace tbltool
