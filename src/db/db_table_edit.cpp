// Changing records through a table cursor: editing under a record lock,
// initialising a new record, posting the changed fields, cancelling and
// deleting.
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

using namespace dbtable;

// Both the permissions granted when the table was opened and the ReadOnly property must allow
// changes.
bool TDbDataSet::CanModify() const {
    return canModify_ && !readOnly_;
}

void TDbDataSet::InternalEdit() {
    // The engine's last error text is set before Check, so the refusal raises the same way an
    // engine failure would.
    if (!(openOptions_ & DBE_UPDATE_ALLOWED)) {
        Dbe().DbeSetLastError(DBE_E_PERMISSION_DENIED,
                              "Update permission not granted on this table.");
        Check(DBE_E_PERMISSION_DENIED);
    }
    const uint32_t recno = CurrentRecordNumber();
    const bool pessimistic = options_.DbRecordLockingMode == TDbTableOptions::lmPessimistic;
    // An exclusive table needs no record lock. In optimistic mode the lock is taken only while
    // posting.
    if (!exclusive_ && pessimistic) {
        int32_t rc = Dbe().DbeLockRecord(tableHandle_, recno);
        if (rc == DBE_E_STATIC_VIEW)
            RaiseLayerError(
                this,
                QStringLiteral(
                    "This table is based on a static VIEW. Static VIEWs can not be updated."),
                DBE_E_STATIC_VIEW);
        Check(rc);
    }
    // Editing starts from the locked, fresh values.
    TGetResult r;
    // If re-reading the locked record fails, the lock taken above is released, so no record stays
    // locked without an edit.
    try {
        r = Fetch(*ActiveBuffer(), TGetMode::gmCurrent);
    } catch (...) {
        if (!exclusive_ && pessimistic) Dbe().DbeUnlockRecord(tableHandle_, recno);
        throw;
    }
    if (r != TGetResult::grOK) {
        if (!exclusive_ && pessimistic) Dbe().DbeUnlockRecord(tableHandle_, recno);
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    }
    // The checksum of the record as edit begins. InternalPost compares it with the stored record
    // to detect changes made by others.
    if (!exclusive_ && !pessimistic) Check(Dbe().DbeGetRecordCRC(tableHandle_, &checksum_, 0));
    oldRecord_ = Buf(*ActiveBuffer()).image;
    for (auto &d : fieldDefs_)
        d.modified = false;
}

// The record current now, and whether the cursor stood at the end or on an empty table, tell
// InternalCancel where to return. The buffer is cleared even when the permission check at the end
// refuses the insert.
void TDbDataSet::InternalInitRecord(TRecordBuffer &buffer) {
    DbBuffer &b = Buf(buffer);
    insertReturnRecord_ = CurrentRecordNumber();
    insertAtEof_ = Eof() || IsEmpty();
    Check(Dbe().DbeClearRecordBuffer(tableHandle_, b.image.data(), recordLength_));
    std::fill(b.bookmark.begin(), b.bookmark.end(), '\0');
    for (auto &c : b.blobs)
        c.Clear();
    std::fill(b.calc.begin(), b.calc.end(), QVariant());
    b.inserted = false;
    for (auto &d : fieldDefs_) {
        d.modified = false;
        if (d.typeCode == DBE_T_AUTOINC)
            dbe::Store32(b.image.data() + d.offset, dbe::kEmptyAutoinc);
    }
    if (!(openOptions_ & DBE_INSERT_ALLOWED)) {
        Dbe().DbeSetLastError(DBE_E_PERMISSION_DENIED,
                              "Insert permission not granted on this table.");
        Check(DBE_E_PERMISSION_DENIED);
    }
}

// Posting an edit returns the engine to the buffered record. In optimistic mode it locks that
// record now and refuses if the record's checksum changed since InternalEdit.
void TDbDataSet::InternalPost() {
    DbBuffer &b = Buf(*ActiveBuffer());
    const bool editing = State() == TDataSetState::dsEdit;
    const bool optimistic = options_.DbRecordLockingMode == TDbTableOptions::lmOptimistic;
    const uint32_t recno = b.RecordNumber();
    bool optimisticLock = false;
    try {
        if (editing) {
            Check(Dbe().DbeGotoRecord(tableHandle_, recno));
            if (!exclusive_ && optimistic) {
                Check(Dbe().DbeLockRecord(tableHandle_, DBE_CURRENT_RECORD));
                optimisticLock = true;
                uint32_t crc = 0;
                Check(Dbe().DbeGetRecordCRC(tableHandle_, &crc, 0));
                if (crc != checksum_)
                    RaiseLayerError(this, QStringLiteral("Record was changed by another user."),
                                    DBE_E_RECORD_CHANGED);
            }
        } else if (!b.inserted) {
            Check(Dbe().DbeAppendRecord(tableHandle_));
            b.inserted = true;
            uint32_t n = 0;
            Check(Dbe().DbeGetRecordNum(tableHandle_, DBE_IGNORE_FILTERS, &n));
            dbe::Store32(b.bookmark.data(), n);
        }
        // Only modified plain fields are written, in reverse field order. Autoinc fields are never
        // written, and blobs follow below.
        for (int i = static_cast<int>(fieldDefs_.size()) - 1; i >= 0; --i) {
            const TDbeFieldDef &d = fieldDefs_[i];
            if (!d.modified || dbe::IsBlobType(d.typeCode) || d.typeCode == DBE_T_AUTOINC) continue;
            const char *p = b.image.constData() + d.offset;
            if (dbe::IsStringType(d.typeCode)) {
                // A string field that is all blanks is stored as empty, not as blanks. For
                // example, a length-5 field holding "     " calls DbeSetEmpty.
                if (dbe::AllBytesAre(p, size_t(d.length), ' ', ' '))
                    Check(Dbe().DbeSetEmpty(tableHandle_, DBE_FIELD(d.fieldNumber)));
                else
                    Check(Dbe().DbeSetField(tableHandle_, DBE_FIELD(d.fieldNumber), p,
                                            uint32_t(d.length)));
            } else {
                Check(Dbe().DbeSetFieldRaw(tableHandle_, DBE_FIELD(d.fieldNumber), p,
                                           uint32_t(d.length)));
            }
        }
        // The blob slot in the image records whether the blob has any contents. A cache that never
        // got a table handle is written through the cursor's own table.
        for (size_t i = 0; i < blobFields_.size(); ++i) {
            TDbBlobCache &c = b.blobs[i];
            if (!c.modified) continue;
            const TDbeFieldDef &d = fieldDefs_[blobFields_[i]];
            dbe::Store32(b.image.data() + d.offset,
                         c.data.isEmpty() ? kBlobSlotEmpty : kBlobSlotFilled);
            Check(Dbe().DbeSetField(c.table == UINT32_MAX ? tableHandle_ : c.table,
                                    DBE_FIELD(d.fieldNumber), c.data.constData(),
                                    uint32_t(c.data.size())));
            c.modified = false;
        }
        Check(Dbe().DbeWriteRecord(tableHandle_));
        // This releases the pessimistic lock from InternalEdit or the optimistic lock from above.
        // On failure only the optimistic lock is released here, and a pessimistic lock stays held.
        if (editing && !exclusive_) Check(Dbe().DbeUnlockRecord(tableHandle_, recno));
    } catch (...) {
        if (optimisticLock) Dbe().DbeUnlockRecord(tableHandle_, recno);
        throw;
    }
    for (auto &d : fieldDefs_)
        d.modified = false;
}

// Having no current record or no pending update is not an error when cancelling.
void TDbDataSet::InternalCancel() {
    int32_t rc = Dbe().DbeCancelUpdate(tableHandle_);
    if (rc != DBE_SUCCESS && rc != DBE_E_NO_CURRENT_RECORD && rc != DBE_E_NO_UPDATE_PENDING)
        Check(rc);
    const uint32_t recno = CurrentRecordNumber();
    const bool editing = State() == TDataSetState::dsEdit;
    if (State() == TDataSetState::dsInsert) {
        // An insert begun at the end, or with no record current, returns to the end.
        if (insertAtEof_ || insertReturnRecord_ == 0) {
            Check(Dbe().DbeGotoBottom(orderHandle_));
            Check(Dbe().DbeSkip(orderHandle_, 1));
            return;
        }
        // The record to return to may have been deleted meanwhile, and that is ignored.
        int32_t grc = Dbe().DbeGotoBookmark(tableHandle_, insertReturnRecord_);
        if (grc != DBE_E_RECORD_NOT_FOUND) Check(grc);
    }
    Fetch(*ActiveBuffer(), TGetMode::gmCurrent);
    // Only the lock taken by InternalEdit in pessimistic mode is released here.
    if (editing && !exclusive_ && options_.DbRecordLockingMode != TDbTableOptions::lmOptimistic)
        Check(Dbe().DbeUnlockRecord(tableHandle_, recno));
    for (auto &d : fieldDefs_)
        d.modified = false;
}

// Off calls DbeEndDeleteRun whether or not a run was begun.
void TDbDataSet::SetDeleteRun(bool on) {
    Check(on ? Dbe().DbeBeginDeleteRun(tableHandle_) : Dbe().DbeEndDeleteRun(tableHandle_));
}

void TDbDataSet::InternalDelete() {
    // The buffered record goes, or nothing: after a re-positioning that
    // failed (a lookup, or a locate that found nothing, while the record
    // was deleted elsewhere) the engine stands on another record, and
    // returning to a buffered record ignores that it is gone. Record
    // numbers are never reused and the engine deletes the record it stands
    // on under that record's lock, so nothing else can be deleted between
    // the two calls; a record deleted meanwhile fails the delete.
    // Where the engine already stands on it (after a Locate), going there
    // again would only read it once more.
    const uint32_t recno = CurrentRecordNumber();
    uint32_t standing = 0;
    // If the engine's record number cannot be read, the code moves to the record as if the engine
    // stood elsewhere.
    if (Dbe().DbeGetRecordNum(tableHandle_, 0, &standing) != DBE_SUCCESS || standing != recno)
        Check(Dbe().DbeGotoRecord(tableHandle_, recno));
    // A failed delete or write cancels the pending update before raising, so no half-done delete
    // stays pending.
    int32_t rc = Dbe().DbeDeleteRecord(tableHandle_);
    if (rc == DBE_SUCCESS) rc = Dbe().DbeWriteRecord(tableHandle_);
    if (rc) {
        Dbe().DbeCancelUpdate(tableHandle_);
        Check(rc);
    }
    // When deleted records are hidden, the engine moves one record on in the current order.
    uint16_t shown = 1;
    Check(Dbe().DbeGetDeleted(&shown));
    if (!shown) Check(Dbe().DbeSkip(orderHandle_, 1));
}
