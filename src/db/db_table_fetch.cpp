// Fetching records into a table cursor's buffers in the order chosen:
// moving to the ends and to a record, skipping records the engine or the
// OnFilterRecord handler hides, and counting records.
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

using namespace dbtable;

void TDbDataSet::InternalFirst() {
    ResetWalk();
    Check(Dbe().DbeGotoBOF(orderHandle_));
}

void TDbDataSet::InternalLast() {
    ResetWalk();
    Check(Dbe().DbeGotoBottom(orderHandle_));
    Check(Dbe().DbeSkip(orderHandle_, 1));
}

void TDbDataSet::InternalSetToRecord(TRecordBuffer &buffer) {
    if (State() == TDataSetState::dsInsert) return;
    uint32_t recno = Buf(buffer).RecordNumber();
    int32_t rc = Dbe().DbeGotoBookmark(tableHandle_, recno);
    if (rc != DBE_E_RECORD_NOT_FOUND) Check(rc);
}

TGetResult TDbDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode) {
    return Fetch(buffer, mode);
}

void TDbDataSet::ResetWalk() {
    walkFetches_ = keyFetches_ = keyFetchesRead_ = wholeFetches_ = 0;
}

// After the first records of a walk in index order, records are fetched by
// their key alone as long as at most one in eight has to be read whole
// afterwards (over the last few hundred fetches); where more are, records
// are fetched whole for a while before the key alone is tried again.
// Filters and calculated fields read whole records, and so do OEM tables,
// whose texts the engine translates field by field.
bool TDbDataSet::FetchKeyOnly(TGetMode mode) {
    if (mode == TGetMode::gmCurrent) {
        ResetWalk();
        return false;
    }
    if (++walkFetches_ <= 16 || orderHandle_ == tableHandle_ || OnCalcFields ||
        (Filtered && OnFilterRecord) || options_.DbCharType == TDbTableOptions::OEM)
        return false;
    if (keyFetches_ >= 64 && keyFetchesRead_ * 8 > keyFetches_) {
        if (++wholeFetches_ >= 256) keyFetches_ = keyFetchesRead_ = wholeFetches_ = 0;
        return false;
    }
    if (keyFetches_ >= 256) {
        keyFetches_ /= 2;
        keyFetchesRead_ /= 2;
    }
    return true;
}

bool TDbDataSet::IsKeyField(int fieldNo) {
    if (keyFieldsOrder_ != orderHandle_) {
        keyFields_.assign(fieldDefs_.size(), false);
        const TDbIndexDef *def = nullptr;
        for (const auto &d : IndexDefs()) {
            uint32_t handle = 0;
            if (Dbe().DbeGetIndexHandle(tableHandle_, Ansi(d.name).constData(), &handle) == 0 &&
                handle == orderHandle_)
                def = &d;
        }
        if (def)
            for (const QString &name : def->fields.split(u';'))
                for (size_t i = 0; i < fieldDefs_.size(); ++i)
                    if (fieldDefs_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                        keyFields_[i] = true;
        keyFieldsOrder_ = orderHandle_;
    }
    return fieldNo >= 1 && size_t(fieldNo) <= keyFields_.size() && keyFields_[size_t(fieldNo - 1)];
}

void TDbDataSet::Materialise(TRecordBuffer &buffer) {
    DbBuffer &b = Buf(buffer);
    if (!b.partial) return;
    const uint32_t recno = b.RecordNumber();
    uint32_t here = 0;
    Check(Dbe().DbeGetRecordNum(tableHandle_, DBE_IGNORE_FILTERS, &here));
    if (here != recno) Check(Dbe().DbeGotoBookmark(tableHandle_, recno));
    uint32_t length = recordLength_;
    Check(Dbe().DbeGetRecord(tableHandle_, b.image.data(), &length));
    b.partial = false;
    ++keyFetchesRead_;
    AfterFetch(buffer);
}

TGetResult TDbDataSet::Fetch(TRecordBuffer &buffer, TGetMode mode) {
    if (tableHandle_ == UINT32_MAX || State() == TDataSetState::dsInsert)
        return TGetResult::grError;
    const bool keyOnly = FetchKeyOnly(mode);
    if (keyOnly && mode == TGetMode::gmNext) return FetchNextKey(Buf(buffer));
    if (mode == TGetMode::gmNext) Check(Dbe().DbeSkip(orderHandle_, 1));
    if (mode == TGetMode::gmPrior) Check(Dbe().DbeSkip(orderHandle_, -1));
    uint16_t numFields = 0;
    if (!keyOnly) Check(Dbe().DbeGetNumFields(tableHandle_, &numFields));
    DbBuffer &b = Buf(buffer);
    while (true) {
        uint16_t visible = 0;
        // A walk forward by key alone that stands on a visible record is at
        // neither end (at an end there is no current record): it asks for
        // its end only when it stands on none.
        const bool onVisible = keyOnly && mode == TGetMode::gmNext &&
                               Dbe().DbeIsRecordVisible(orderHandle_, &visible) == DBE_SUCCESS &&
                               visible;
        if (!onVisible) {
            // A walk by key alone asks only for the end it walks to.
            uint16_t at = 0;
            if (!keyOnly || mode != TGetMode::gmPrior) Check(Dbe().DbeAtEOF(tableHandle_, &at));
            if (at && mode != TGetMode::gmPrior) return TGetResult::grEOF;
            at = 0;
            if (!keyOnly || mode != TGetMode::gmNext) Check(Dbe().DbeAtBOF(tableHandle_, &at));
            if (at && mode != TGetMode::gmNext) return TGetResult::grBOF;
            visible = 0;
            int32_t rc = Dbe().DbeIsRecordVisible(orderHandle_, &visible);
            if (rc == DBE_E_NO_CURRENT_RECORD)
                visible = 0;
            else
                Check(rc);
        }
        if (!visible) {
            if (mode == TGetMode::gmCurrent) return TGetResult::grError;
            Check(Dbe().DbeSkip(orderHandle_, mode == TGetMode::gmNext ? 1 : -1));
            continue;
        }
        uint32_t length = recordLength_;
        uint16_t complete = 1;
        if (keyOnly) {
            Check(Dbe().DbeGetKeyRecord(orderHandle_, b.image.data(), &length, &complete));
            ++keyFetches_;
        } else {
            Check(Dbe().DbeGetRecord(tableHandle_, b.image.data(), &length));
        }
        b.partial = !complete;
        uint32_t bmLength = static_cast<uint32_t>(b.bookmark.size());
        Check(Dbe().DbeGetBookmarkEx(orderHandle_, b.bookmark.data(), &bmLength));
        if (keyOnly)
            AfterKeyFetch(b, complete);
        else
            AfterFetch(buffer);
        if (Filtered && OnFilterRecord) {
            bool accept = true;
            {
                const TempState filtering(*this, TDataSetState::dsFilter);
                OnFilterRecord(this, accept);
            }
            if (!accept) {
                Check(Dbe().DbeSkip(orderHandle_, mode == TGetMode::gmPrior ? -1 : 1));
                if (mode == TGetMode::gmCurrent) mode = TGetMode::gmNext;
                continue;
            }
        }
        b.bookmarkFlag = 0;
        // The record number is the bookmark's first four bytes.
        uint32_t position = keyOnly ? b.RecordNumber() : 0;
        if (!keyOnly) Check(Dbe().DbeGetRecordNum(tableHandle_, DBE_IGNORE_FILTERS, &position));
        b.position = static_cast<int32_t>(position);
        b.inserted = false;
        return TGetResult::grOK;
    }
}

// The engine's skip, visibility question and read of the key in one call,
// with the very steps (and so the filters and the position) of those calls.
TGetResult TDbDataSet::FetchNextKey(DbBuffer &b) {
    uint32_t recno = 0, delivered = 0;
    uint16_t complete = 1;
    Check(Dbe().DbeSkipKeyRecords(orderHandle_, 1, b.image.data(), recordLength_, &recno, &complete,
                                  &delivered));
    if (delivered == 0) return TGetResult::grEOF;
    ++keyFetches_;
    b.partial = !complete;
    std::memcpy(b.bookmark.data(), &recno, 4);
    AfterKeyFetch(b, complete);
    b.bookmarkFlag = 0;
    b.position = static_cast<int32_t>(recno);
    b.inserted = false;
    return TGetResult::grOK;
}

void TDbDataSet::AfterKeyFetch(DbBuffer &b, bool complete) {
    // The image's blob slots say whether there is a value (a partial image
    // gets them when it is read whole).
    for (size_t i = 0; i < blobFields_.size(); ++i) {
        char *slot = b.image.data() + fieldDefs_[blobFields_[i]].offset;
        if (complete) dbe::Store32(slot, dbe::Load32(slot) ? kBlobSlotFilled : kBlobSlotEmpty);
        b.blobs[i].Clear();
    }
    // No calculated fields are computed on this way (see FetchKeyOnly).
}

void TDbDataSet::AfterFetch(TRecordBuffer &buffer) {
    DbBuffer &b = Buf(buffer);
    for (size_t i = 0; i < blobFields_.size(); ++i) {
        const TDbeFieldDef &d = fieldDefs_[blobFields_[i]];
        uint16_t empty = 0;
        Check(Dbe().DbeIsEmpty(tableHandle_, DBE_FIELD(d.fieldNumber), &empty));
        dbe::Store32(b.image.data() + d.offset, empty ? kBlobSlotEmpty : kBlobSlotFilled);
        b.blobs[i].Clear();
    }
    if (options_.DbCharType == TDbTableOptions::OEM) {
        for (const TDbeFieldDef &d : fieldDefs_) {
            if (!dbe::IsStringType(d.typeCode)) continue;
            char *p = b.image.data() + d.offset;
            char after = (d.offset + d.length < b.image.size()) ? p[d.length] : 0;
            uint32_t len = static_cast<uint32_t>(d.length + 1);
            QByteArray tmp(d.length + 1, '\0');
            Check(Dbe().DbeGetField(tableHandle_, DBE_FIELD(d.fieldNumber), tmp.data(), &len,
                                    DBE_PADDED));
            std::memcpy(p, tmp.constData(), size_t(d.length));
            if (d.offset + d.length < b.image.size()) p[d.length] = after;
        }
    }
    std::fill(b.calc.begin(), b.calc.end(), QVariant());
    if (OnCalcFields) {
        const TempState calculating(*this, TDataSetState::dsCalcFields);
        OnCalcFields(this);
    }
}

uint32_t TDbDataSet::CurrentRecordNumber() const {
    TRecordBuffer *b = ActiveBuffer();
    return b ? Buf(*b).RecordNumber() : 0;
}

int TDbDataSet::RecordCount() {
    CheckActive();
    uint16_t option = options_.DbFilterOptions == TDbTableOptions::RESPECT_WHEN_COUNTING
                          ? DBE_RESPECT_FILTERS
                      : options_.DbScopeOptions == TDbTableOptions::RESPECT_SCOPES_WHEN_COUNTING
                          ? DBE_RESPECT_SCOPES
                          : DBE_IGNORE_FILTERS;
    if (options_.DbFreshRecordCount) option += DBE_FRESH_COUNT;
    uint32_t handle = orderHandle_;
    if ((option & ~DBE_FRESH_COUNT) == DBE_RESPECT_FILTERS && orderHandle_ != tableHandle_) {
        uint32_t flags = 0;
        Check(Dbe().DbeGetIndexFlags(orderHandle_, &flags));
        char condition[511] = {};
        uint16_t length = 510;
        if (tableType_ == TDbTableType::ttDbTBL || !(flags & DBE_INDEX_UNIQUE))
            Check(Dbe().DbeGetIndexCondition(orderHandle_, condition, &length));
        if (qstrnlen(condition, sizeof condition) == 0) handle = tableHandle_;
    }
    uint32_t count = 0;
    Check(Dbe().DbeGetRecordCount(handle, option, &count));
    return static_cast<int>(count);
}
