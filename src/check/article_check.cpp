#include "article_check.h"

#include "db_errors.h"
#include "db_table.h"
#include "dbe_codes.h"
#include "delete_group.h"
#include "exceptions.h"
#include "format_settings.h"
#include "operation_scope.h"

#include <QLocale>

#include <string>
#include <string_view>

namespace {

const QString kAbandon = QStringLiteral("<B>Abgebrochen.</B><BR>Es existieren mehr als 5000 doppelte Nummern.");
const QString kQuestion = QStringLiteral("Doppelte Artikel <b>jetzt löschen</b>?");

// Lookups announced for one operation, forgotten at its end.
class SeekAheadScope {
public:
    SeekAheadScope(TDbTable *table, const QString &field, const QVariantList &values)
        : table_(table), field_(field) {
        table_->SeekAhead(field_, values);
    }
    ~SeekAheadScope() {
        try {
            table_->SeekAhead(field_, {});
        } catch (...) {
            // Only a hint: the next write drops what is left anyway.
        }
    }

private:
    TDbTable *table_;
    QString field_;
};

}  // namespace

QString VerdictText(int count) {
    if (count == 0) return QStringLiteral("<B>Alle Artikelnummern sind eindeutig.");
    return QStringLiteral("<B>Es existieren mindestens ") + QString::number(count) +
           QStringLiteral("<BR>doppelte Artikelnummern.");
}

QString QuantityText(double value) { return FloatToStr(value); }

// --- the duplicate list -------------------------------------------------------

TDuplicateList::TDuplicateList() : collator_(QLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void TDuplicateList::Add(const QString &text, std::unique_ptr<TID> id) {
    // Bisection to the first entry that does not compare less.
    size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (collator_.compare(entries_[mid].text, text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(lo), Entry{text, std::move(id), false});
}

int TDuplicateList::CountExact(const QString &text) const {
    int n = 0;
    for (const Entry &e : entries_) n += e.text == text;
    return n;
}

// --- the check ----------------------------------------------------------------

TArticleCheck::TArticleCheck(TDbTable *articles, TDbTable *bookings, TResultTable *result, TCheckUi *ui)
    : articles_(articles), bookings_(bookings), km_(result), ui_(ui) {}

void TArticleCheck::AppendResult() {
    const int id = articles_->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString number = articles_->FieldByName(QStringLiteral("ARTN"))->AsString();
    km_->Append();
    km_->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    km_->FieldByName(QStringLiteral("BZ"))->SetAsString(articles_->FieldByName(QStringLiteral("BZK"))->AsString());
    km_->FieldByName(QStringLiteral("ARTN"))->SetAsString(number);
    km_->Post();
    fullNumbers_.insert(id, number);
}

void TArticleCheck::CheckDuplicates() {
    try {
        TOperationScope operation(
            km_, ui_,
            [this] { return ui_->WhileResponsive([this] { return articles_->RecordCount(); }); },
            [this] {
                km_->EmptyTable();
                fullNumbers_.clear();
            });
        ui_->ProcessMessages();
        // The numbers are compared as the table keeps them: equal bytes are
        // equal texts, and no text is decoded for the records that do not
        // go into the result.
        std::string previous;
        int count = 0;
        bool first = true;
        articles_->SetIndexName(QStringLiteral("ARTN"));
        articles_->First();
        // The field objects stay while the table is open: looked up once.
        TField *const artn = articles_->FieldByName(QStringLiteral("ARTN"));
        while (!articles_->Eof()) {
            std::string_view current = articles_->StoredText(artn);
            if (previous == current) {
                if (count >= kMaxDuplicates) {
                    ui_->ShowInfo(kAbandon);
                    break;
                }
                AppendResult();
                if (!first) {
                    // The predecessor belongs to the run too; the cursor goes
                    // back to the current record whatever happens there.
                    articles_->Prior();
                    try {
                        if (articles_->StoredText(artn) == previous) {
                            // Every result record is in fullNumbers_: a lookup there
                            // answers as a walk of the result table would, without
                            // making the scan quadratic in the number of matches.
                            const int id = articles_->FieldByName(QStringLiteral("ID"))->AsInteger();
                            if (!fullNumbers_.contains(id)) {
                                AppendResult();
                                ++count;
                            }
                        }
                    } catch (...) {
                        articles_->Next();
                        throw;
                    }
                    articles_->Next();
                }
                ++count;
                // The cursor went back and forth: the record's text anew.
                current = articles_->StoredText(artn);
            }
            previous.assign(current);
            operation.Step();
            first = false;
            articles_->Next();
        }
        ui_->SetProgressPosition(0);
        ui_->SetStatus(VerdictText(count));
    } catch (...) {
        // A failed scan says nothing; the grid and the bar are restored by
        // the scope, the table keeps what was collected.
    }
}

void TArticleCheck::FillBookedQuantities() {
    TOperationScope operation(km_, ui_, [this] { return km_->RecordCount(); });
    ui_->ProcessMessages();
    bookings_->SetIndexName(QStringLiteral("ID_ART"));
    // Every lookup is known before the first: on a server they are asked
    // for at once instead of one round trip each.
    QVariantList ids;
    for (km_->First(); !km_->Eof(); km_->Next())
        ids.append(km_->FieldByName(QStringLiteral("ID"))->AsInteger());
    SeekAheadScope ahead(bookings_, QStringLiteral("ID_ART"), ids);
    km_->First();
    while (!km_->Eof()) {
        const int id = km_->FieldByName(QStringLiteral("ID"))->AsInteger();
        if (bookings_->Locate(QStringLiteral("ID_ART"), id, 0)) {
            const double booked = bookings_->FieldByName(QStringLiteral("STK"))->AsFloat();
            km_->Edit();
            TField *stk = km_->FieldByName(QStringLiteral("STK"));
            stk->SetAsString(QuantityText(TextToFloatOrZero(stk->AsString()) + booked));
            km_->Post();
        }
        operation.Step();
        km_->Next();
    }
    ui_->SetProgressPosition(0);
    km_->First();
}

void TArticleCheck::ChangeNumber() {
    if (km_->Busy()) return;
    TField *heldNumber = km_->FieldByName(QStringLiteral("ARTN"));
    const std::optional<QString> input = ui_->InputNumber(heldNumber->AsString());
    if (!input || input->isEmpty() || *input == heldNumber->AsString()) return;
    const int id = km_->FieldByName(QStringLiteral("ID"))->AsInteger();
    if (!articles_->Locate(QStringLiteral("ID"), id, 0)) return;
    try {
        articles_->Edit();
        articles_->FieldByName(QStringLiteral("ARTN"))->SetAsString(*input);
        articles_->Post();
        fullNumbers_.insert(id, *input);
        km_->Edit();
        heldNumber->SetAsString(*input);
        km_->Post();
    } catch (const Exception &e) {
        // A refused change must not leave a pending edit or a record lock
        // behind for the next operation.
        try {
            articles_->Cancel();
        } catch (...) {
        }
        try {
            km_->Cancel();
        } catch (...) {
        }
        ui_->ShowInfo(QStringLiteral("<B>Fehler:</B><BR>") + e.message());
    }
}

void TArticleCheck::BuildDuplicateList() {
    list_.Clear();
    TOperationScope operation(km_, ui_, [this] { return km_->RecordCount(); });
    ui_->ProcessMessages();
    km_->First();
    while (!km_->Eof()) {
        km_->Edit();
        km_->FieldByName(QStringLiteral("DEL"))->SetAsBoolean(true);
        km_->Post();
        const int id = km_->FieldByName(QStringLiteral("ID"))->AsInteger();
        // Grouping follows the full number, not the 30 characters shown.
        const QString text = fullNumbers_.contains(id)
                                 ? fullNumbers_.value(id)
                                 : km_->FieldByName(QStringLiteral("ARTN"))->AsString();
        list_.Add(text, std::make_unique<TID>(QString::number(id)));
        operation.Step();
        km_->Next();
    }
    ui_->SetProgressPosition(0);
    km_->First();
}

bool TArticleCheck::LocateWithNumber(const TDuplicateList::Entry &entry) {
    return articles_->Locate(QStringLiteral("ID"), entry.id->ID.toInt(), 0) &&
           articles_->FieldByName(QStringLiteral("ARTN"))->AsString() == entry.text;
}

void TArticleCheck::DeleteDuplicates() {
    BuildDuplicateList();
    if (list_.Count() == 0) return;
    if (!ui_->AskQuestion(kQuestion)) return;
    const QString skipping = QStringLiteral(" <b>überspringen..");
    // The run's deletes share a number in the journal of deleted records,
    // by which the window's undo takes them back together.
    articles_->SetDeleteRun(true);
    struct RunEnd {
        TDbTable *articles;
        ~RunEnd() {
            try {
                articles->SetDeleteRun(false);
            } catch (...) {
                // A table that is gone has ended the run.
            }
        }
    } runEnd{articles_};
    try {
        TDeleteGroups groups(articles_);
        WalkDeleteRun([&](const TDuplicateList::Entry &entry, bool remove) {
            ui_->SetStatus(entry.text + (remove ? QStringLiteral(" <b>löschen..") : skipping));
            if (remove) {
                groups.BeforeDelete();
                try {
                    articles_->Delete();
                } catch (const EDbEngineError &e) {
                    // Another workstation got there between the re-check
                    // and the delete; neither refusal changed anything.
                    // Any other refusal ends the run and takes its open
                    // group back.
                    if (e.ErrorCode() != DBE_E_RECORD_NOT_FOUND &&
                        e.ErrorCode() != DBE_E_RECORD_LOCKED)
                        throw;
                    ui_->SetStatus(entry.text + skipping);
                    remove = false;
                }
            }
            groups.AfterEntry();
            return remove;
        });
        groups.Commit();
    } catch (...) {
        // The table changed part of the way: show what is left, then report.
        try {
            ui_->ClickCheckButton();
        } catch (...) {
        }
        throw;
    }
    ui_->ClickCheckButton();
}

QSet<int> TArticleCheck::DeletedByDeleteRun() {
    BuildDuplicateList();
    QSet<int> deleted;
    if (list_.Count() == 0) return deleted;
    WalkDeleteRun([&](const TDuplicateList::Entry &entry, bool remove) {
        if (remove) deleted.insert(entry.id->ID.toInt());
        return true;
    });
    return deleted;
}

void TArticleCheck::WalkDeleteRun(const TDecision &decide) {
    // While busy the grid neither follows nor moves the result table.
    TOperationScope operation(km_, ui_, [this] { return list_.Count(); });
    // An entry whose article is gone or carries another number by now
    // (deleted or renumbered on another workstation since the scan) must
    // not count for its number, or every existing article of that number
    // could be deleted.
    {
        // A server is asked for all of them at once, not entry by entry.
        QVariantList ids;
        ids.reserve(list_.Count());
        for (int i = 0; i < list_.Count(); ++i)
            ids.append(list_[i].id->ID.toInt());
        SeekAheadScope ahead(articles_, QStringLiteral("ID"), ids);
        for (int i = 0; i < list_.Count(); ++i) {
            list_[i].stale = !LocateWithNumber(list_[i]);
            ui_->ProcessMessages();
        }
    }
    // How many entries of each number stand for an existing article that
    // still carries it, kept up to date as entries go stale or are deleted.
    QHash<QString, int> existing;
    for (int i = 0; i < list_.Count(); ++i)
        if (!list_[i].stale) ++existing[list_[i].text];
    const auto goneStale = [&](TDuplicateList::Entry &entry) {
        entry.stale = true;
        --existing[entry.text];
    };
    int position = 0;
    while (position < list_.Count()) {
        TDuplicateList::Entry &entry = list_[position];
        const int n = existing.value(entry.text);
        bool found = false;
        if (n > 1 && !entry.stale) {
            // Looked at again right before the delete: the other
            // workstation may have renumbered it meanwhile.
            found = LocateWithNumber(entry);
            if (!found) goneStale(entry);
        }
        bool removed = false;
        if (n > 1 && found) {
            removed = decide(entry, true);
            // Its article is gone or held by the other workstation: if it
            // still counted, the last existing article of its number could
            // go.
            if (!removed) goneStale(entry);
        } else {
            decide(entry, false);
        }
        if (removed) {
            --existing[entry.text];
            list_.Delete(position);
        } else {
            ++position;
        }
        operation.Step();
    }
}
