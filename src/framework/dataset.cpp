/*
 * Implements the generic dataset on top of the storage hooks a subclass supplies. Opening
 * allocates two record buffers. Each fetch fills the spare buffer and is swapped in only on
 * success, so a failed fetch leaves the current record intact. Post, Cancel and Delete each return
 * the state to browse and re-read the current record through Resync. DataEvent is held back while
 * controls are disabled and goes out only when something is connected; TDataSource relays it to
 * its own receivers.
 */
#include "dataset.h"

#include <QMetaMethod>

TDataSet::TDataSet(TComponent *owner) : TComponent(owner) {}

// Fields have no owner (they are not components of the form), so a dataset
// destroyed while open must delete them itself.
TDataSet::~TDataSet() { DestroyFields(); }

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                                 .arg(Name()));
}

void TDataSet::CheckEditing() const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
}

void TDataSet::SetActive(bool active) {
    // Opening an open dataset or closing a closed one does nothing, and no Before/After handlers
    // fire.
    if (active == Active()) return;
    if (active)
        DoOpen();
    else
        DoClose();
}

void TDataSet::DoOpen() {
    Fire(BeforeOpen, this);
    // dsOpening already counts as Active(), so code that InternalOpen reaches can pass CheckActive
    // before the dataset is in browse.
    state_ = TDataSetState::dsOpening;
    try {
        InternalOpen();
        active_ = AllocRecordBuffer();
        spare_ = AllocRecordBuffer();
    } catch (...) {
        // Any failure rolls back to inactive. Close errors are swallowed so the original exception
        // is the one rethrown, and the fields InternalOpen added are deleted.
        state_ = TDataSetState::dsInactive;
        try {
            InternalClose();
        } catch (...) {
        }
        DestroyFields();
        active_.reset();
        spare_.reset();
        throw;
    }
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
    hasRecord_ = false;
    bof_ = eof_ = true;
    synced_ = true;
    // The state must already be dsBrowse here, because First runs CheckBrowseMode; the scroll
    // handlers therefore fire before AfterOpen.
    First();
    DataEvent(TDataEvent::deUpdateState);
    Fire(AfterOpen, this);
}

void TDataSet::DoClose() {
    Fire(BeforeClose, this);
    // A pending edit is discarded, never posted, and a failing InternalCancel does not stop the
    // close.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        try {
            InternalCancel();
        } catch (...) {
        }
    }
    state_ = TDataSetState::dsInactive;
    hasRecord_ = false;
    bof_ = eof_ = true;
    active_.reset();
    spare_.reset();
    InternalClose();
    DestroyFields();
    DataEvent(TDataEvent::deUpdateState);
    Fire(AfterClose, this);
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    // Every real state change clears modified_, so Edit and Append start unmodified and Post or
    // Cancel leave it cleared.
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
    // Unlike SetState, this sends no event and leaves modified_ alone; the caller must hand the
    // result back to RestoreState.
    TDataSetState old = state_;
    state_ = state;
    return old;
}

void TDataSet::DataEvent(TDataEvent event, qintptr info) {
    if (disableCount_ > 0) {
        // Every event other than these two marks that views have missed a change, which
        // EnableControls later reports as a single deDataSetChange.
        if (event != TDataEvent::deUpdateRecord && event != TDataEvent::deCheckBrowseMode)
            changedWhileDisabled_ = true;
        return;
    }
    // A walk sends two per record, mostly to nobody: Qt's dispatch of a
    // signal without receivers costs as much as a good part of the step.
    if (eventReceivers_ > 0) emit dataEvent(event, info);
}

void TDataSet::connectNotify(const QMetaMethod &signal) {
    // Counts only connections to dataEvent, including the one TDataSource makes.
    if (signal == QMetaMethod::fromSignal(&TDataSet::dataEvent)) ++eventReceivers_;
}

// Counted high rather than low: a disconnect of everything at once names no
// signal and leaves the count, so at worst a signal goes out to nobody.
void TDataSet::disconnectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&TDataSet::dataEvent) && eventReceivers_ > 0)
        --eventReceivers_;
}

void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
    // An unmatched Enable is ignored, so the count never goes below zero. Example: Disable twice,
    // then a field change, then one Enable sends nothing; the second Enable sends one
    // deDataSetChange.
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::SyncCursor() {
    // With no current record there is nothing to return the cursor to; the flag is cleared either
    // way.
    if (!synced_ && hasRecord_) InternalSetToRecord(*active_);
    synced_ = true;
}

bool TDataSet::Move(TGetMode mode) {
    SyncCursor();
    // A failed fetch (grBOF, grEOF or grError) leaves only the spare buffer touched, so the
    // current record stays current.
    TGetResult r = GetRecord(*spare_, mode);
    if (r == TGetResult::grOK) {
        std::swap(active_, spare_);
        hasRecord_ = true;
        return true;
    }
    // The storage's cursor stands past the end now, not on our record.
    synced_ = false;
    return false;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll, this);
    InternalFirst();
    synced_ = true;
    // The first record fetched forward after InternalFirst becomes current. On an empty dataset
    // both end flags stay true.
    TGetResult r = GetRecord(*spare_, TGetMode::gmNext);
    if (r == TGetResult::grOK) {
        std::swap(active_, spare_);
        hasRecord_ = true;
        bof_ = true;
        eof_ = false;
    } else {
        hasRecord_ = false;
        bof_ = eof_ = true;
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll, this);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll, this);
    InternalLast();
    synced_ = true;
    // Mirrors First: the record fetched backward after InternalLast becomes current, with eof_
    // set.
    TGetResult r = GetRecord(*spare_, TGetMode::gmPrior);
    if (r == TGetResult::grOK) {
        std::swap(active_, spare_);
        hasRecord_ = true;
        eof_ = true;
        bof_ = false;
    } else {
        hasRecord_ = false;
        bof_ = eof_ = true;
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll, this);
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    // No scroll handlers fire for these no-ops. Example: moving forward while eof_ is set returns
    // 0 with the record unchanged.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_) || !hasRecord_) {
        if (!hasRecord_) bof_ = eof_ = true;
        return 0;
    }
    Fire(BeforeScroll, this);
    int moved = 0;
    const TGetMode mode = distance > 0 ? TGetMode::gmNext : TGetMode::gmPrior;
    const int steps = distance > 0 ? distance : -distance;
    // Both flags are cleared, and only the side whose fetch fails is set again. Example: from
    // record 3 of 5, MoveBy(5) moves twice, fails the third fetch, sets eof_ with record 5 still
    // current, and returns 2; a later Prior first puts the cursor back on record 5.
    bof_ = eof_ = false;
    while (moved < steps) {
        if (!Move(mode)) {
            (distance > 0 ? eof_ : bof_) = true;
            break;
        }
        ++moved;
    }
    DataEvent(TDataEvent::deDataSetScroll);
    Fire(AfterScroll, this);
    return distance > 0 ? moved : -moved;
}

void TDataSet::Resync() {
    synced_ = true;
    // The first mode that succeeds wins. Example: when the current and next fetches both fail, the
    // previous record becomes current.
    for (TGetMode mode : {TGetMode::gmCurrent, TGetMode::gmNext, TGetMode::gmPrior}) {
        if (GetRecord(*spare_, mode) == TGetResult::grOK) {
            std::swap(active_, spare_);
            hasRecord_ = true;
            bof_ = eof_ = false;
            DataEvent(TDataEvent::deDataSetChange);
            return;
        }
    }
    hasRecord_ = false;
    bof_ = eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::ResyncCurrent() {
    synced_ = true;
    // No fallback here: on failure it raises and the active buffer is not replaced.
    if (GetRecord(*spare_, TGetMode::gmCurrent) != TGetResult::grOK)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    std::swap(active_, spare_);
    hasRecord_ = true;
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // deUpdateRecord is sent before modified_ is read, so field writes made by receivers
        // decide between Post and Cancel.
        DataEvent(TDataEvent::deUpdateRecord);
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Edit() {
    // Calling Edit while already editing or inserting returns without any check.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    CheckActive();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    // Editing an empty dataset turns into an Append.
    if (!hasRecord_) {
        Append();
        return;
    }
    CheckBrowseMode();
    Fire(BeforeEdit, this);
    SyncCursor();
    InternalEdit();
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    Fire(AfterEdit, this);
}

void TDataSet::Append() {
    CheckActive();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    // Any pending edit is posted or cancelled before the new record is set up.
    CheckBrowseMode();
    Fire(BeforeInsert, this);
    SyncCursor();
    InternalInitRecord(*spare_);
    std::swap(active_, spare_);
    // The record left behind is found again by Resync after Cancel.
    hasRecord_ = true;
    synced_ = false;
    bof_ = eof_ = false;
    SetState(TDataSetState::dsInsert);
    Fire(OnNewRecord, this);
    // Cleared after OnNewRecord so that defaults the handler writes do not count. A
    // CheckBrowseMode with no later writes then cancels the new record.
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterInsert, this);
}

void TDataSet::Post() {
    CheckActive();
    DataEvent(TDataEvent::deUpdateRecord);
    // Receivers hear deUpdateRecord even in browse mode; only then does Post return without
    // acting.
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    Fire(BeforePost, this);
    InternalPost();
    SetState(TDataSetState::dsBrowse);
    // Re-reads the posted record as the storage now has it.
    Resync();
    Fire(AfterPost, this);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    Fire(BeforeCancel, this);
    InternalCancel();
    SetState(TDataSetState::dsBrowse);
    Resync();
    Fire(AfterCancel, this);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting an unposted insert only cancels it.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (!hasRecord_)
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                                 .arg(Name()));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    // Unlike CheckBrowseMode, this only notifies and does not post a pending edit.
    DataEvent(TDataEvent::deCheckBrowseMode);
    Fire(BeforeDelete, this);
    Fire(BeforeScroll, this);
    SyncCursor();
    InternalDelete();
    SetState(TDataSetState::dsBrowse);
    // The record the storage shows after the delete becomes current, or the dataset becomes empty.
    Resync();
    Fire(AfterDelete, this);
    Fire(AfterScroll, this);
}

// The base class only knows whether a record is current, so it returns 0 or 1.
int TDataSet::RecordCount() { return hasRecord_ ? 1 : 0; }

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) {
    // Walks from the first record; storage with keys does better.
    CheckBrowseMode();
    const QStringList names = keyFields.split(u';');
    // With one key name, keyValues is the whole value. With several, it is a list matched to the
    // names by position.
    QVariantList values = names.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    QList<TField *> keys;
    for (const QString &n : names) keys.append(FieldByName(n.trimmed()));
    // Views hear one change when the walk ends, not one per record.
    TControlsDisabled walking(this);
    First();
    while (!Eof()) {
        bool match = true;
        for (int i = 0; i < keys.size() && match; ++i) {
            // An invalid or null value matches only a null field.
            if (!values[i].isValid() || values[i].isNull()) {
                match = keys[i]->IsNull();
                continue;
            }
            QString have = keys[i]->AsString(), want = values[i].toString();
            Qt::CaseSensitivity cs =
                (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            match = (options & loPartialKey) ? have.startsWith(want, cs)
                                             : have.compare(want, cs) == 0;
        }
        // The matching record is left current. Without a match the dataset ends at its end.
        if (match) return true;
        Next();
    }
    return false;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                          const QString &resultFields) {
    (void)keyFields, (void)keyValues, (void)resultFields;
    return QVariant();
}

TField *TDataSet::FindField(const QString &name) const {
    // Names compare case-insensitively, and the first match wins.
    for (TField *f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const {
    if (TField *f = FindField(name)) return f;
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
}

void TDataSet::AddField(TField *field) {
    field->SetDataSet(this);
    fields_.append(field);
}

void TDataSet::DestroyFields() {
    QList<TField *> fields;
    // fields_ is emptied before any delete runs, so it never holds deleted pointers and a second
    // call does nothing.
    fields.swap(fields_);
    for (TField *f : fields) delete f;
}

void TDataSet::FieldChanged(TField *field) {
    // Writes made in these temporary states neither mark the record modified nor notify views.
    if (state_ == TDataSetState::dsCalcFields || state_ == TDataSetState::dsFilter ||
        state_ == TDataSetState::dsNewValue)
        return;
    modified_ = true;
    // The changed field travels as the event's info value.
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<qintptr>(field));
}

void TDataSource::SetDataSet(TDataSet *dataSet) {
    if (dataSet_ == dataSet) return;
    // Only one dataset's events are ever relayed.
    if (connection_) disconnect(connection_);
    dataSet_ = dataSet;
    if (dataSet_)
        connection_ = connect(dataSet_, &TDataSet::dataEvent, this,
                              [this](TDataEvent e, qintptr info) {
                                  // enabled_ is read at delivery, so disabling silences the source
                                  // without disconnecting.
                                  if (enabled_) emit dataChanged(e, info);
                              });
    // Sent on every real change of dataset, including to null.
    emit dataChanged(TDataEvent::deLayoutChange, 0);
}
