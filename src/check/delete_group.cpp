#include "delete_group.h"

#include "db_connection.h"
#include "db_errors.h"
#include "db_table.h"

namespace {

// A group's start and end fail as the article table's deletes would: with
// the table's name and the engine's code.
template <class F> void AsTheTables(TDbTable *articles, F step) {
    try {
        step();
    } catch (const DbError &e) {
        throw EDbEngineError(articles, e.message(), e.ErrorCode());
    }
}

} // namespace

TDeleteGroups::TDeleteGroups(TDbTable *articles) : articles_(articles) {
    TDbConnection *connection = articles->DbConnection();
    grouped_ = connection && connection->IsConnected() &&
               connection->ConnectionType() != QLatin1String("Local") &&
               !connection->TransactionActive();
}

TDeleteGroups::~TDeleteGroups() {
    if (!open_) return;
    try {
        articles_->DbConnection()->Rollback();
    } catch (...) {
        // A connection that is gone has taken the group back itself.
    }
}

void TDeleteGroups::BeforeDelete() {
    if (!grouped_ || open_) return;
    AsTheTables(articles_, [&] { articles_->DbConnection()->BeginTransaction(); });
    open_ = true;
    slice_.start();
}

void TDeleteGroups::AfterEntry() {
    if (open_ && slice_.elapsed() >= kSliceMs) Commit();
}

void TDeleteGroups::Commit() {
    if (!open_) return;
    // A commit that fails has taken the group back: nothing is left open.
    open_ = false;
    AsTheTables(articles_, [&] { articles_->DbConnection()->Commit(); });
}
