// A table cursor's blob fields: the per-buffer caches of their contents,
// loaded from the engine on demand, and the streams over them.
#include "db_table.h"

#include "db_errors.h"
#include "db_table_internal.h"
#include "dbe_dispatch.h"

using namespace dbtable;

// Finds the field's cache by where its zero-based field index sits in blobFields_, because a
// buffer's blobs run parallel to that list. For example, with blobFields_ {2, 5}, field number 6
// gives index 5, found at i = 1, so blobs[1] is returned. A field that is not in the list gets
// nullptr.
TDbBlobCache *TDbDataSet::CacheFor(TRecordBuffer &buffer, const TField *field) {
    const int index = field->FieldNo() - 1;
    for (size_t i = 0; i < blobFields_.size(); ++i)
        if (blobFields_[i] == index) return &Buf(buffer).blobs[i];
    return nullptr;
}

// A cache is keyed by table handle, record number and field number. The same key, when not forced,
// only rewinds the cache. Any other key clears it and reads it again.
void TDbDataSet::LoadCache(TDbBlobCache &cache, int fieldNumber, bool forced,
                           uint32_t recordNumber) {
    if (!forced && cache.table == tableHandle_ && cache.recordNumber == recordNumber &&
        cache.fieldNumber == fieldNumber) {
        cache.position = 0;
        return;
    }
    cache.Clear();
    cache.table = tableHandle_;
    cache.recordNumber = recordNumber;
    cache.fieldNumber = fieldNumber;
    // Record number 0 stands for a record not stored yet, so the cache is left empty under that
    // key.
    if (recordNumber == 0) return;
    try {
        uint32_t current = 0;
        // Reading a field reads the record the engine stands on, so the engine is moved only when
        // it stands elsewhere. This can move the cursor's engine position.
        Check(Dbe().DbeGetRecordNum(tableHandle_, DBE_IGNORE_FILTERS, &current));
        if (current != recordNumber) Check(Dbe().DbeGotoRecord(tableHandle_, recordNumber));
        uint16_t type = 0;
        Check(Dbe().DbeGetFieldType(tableHandle_, DBE_FIELD(fieldNumber), &type));
        // A memo field can still hold binary data, which its memo data type shows.
        bool binary = dbe::IsBinaryBlobType(type);
        if (type == DBE_T_MEMO) {
            uint16_t memoType = DBE_T_MEMO;
            Check(Dbe().DbeGetMemoDataType(tableHandle_, DBE_FIELD(fieldNumber), &memoType));
            binary = memoType != DBE_T_MEMO;
        }
        uint32_t length = 0;
        int32_t rc = binary
                         ? Dbe().DbeGetBinaryLength(tableHandle_, DBE_FIELD(fieldNumber), &length)
                         : Dbe().DbeGetMemoLength(tableHandle_, DBE_FIELD(fieldNumber), &length);
        // With no current record the cache stays empty and its record number is reset, so the next
        // call reads it again.
        if (rc == DBE_E_NO_CURRENT_RECORD) {
            cache.recordNumber = 0;
            return;
        }
        Check(rc);
        // A text read is given one byte beyond the length reported. The buffer is then cut to what
        // DbeGetField says it delivered.
        if (!binary) length += 1;
        cache.data.resize(length);
        uint32_t got = length;
        Check(Dbe().DbeGetField(tableHandle_, DBE_FIELD(fieldNumber), cache.data.data(), &got,
                                DBE_PADDED));
        if (got != length) cache.data.resize(got);
    } catch (const EDbEngineError &e) {
        cache.data.clear();
        cache.recordNumber = 0;
        if (e.ErrorCode() == DBE_E_NO_CURRENT_RECORD || e.ErrorCode() == DBE_E_RECORD_NOT_FOUND)
            return;
        throw;
    }
}

std::unique_ptr<TDbBlobStream> TDbDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode) {
    const TDataSetState s = State();
    const bool editing = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    if (mode != TBlobStreamMode::bmRead && !editing)
        RaiseLayerError(
            this, QStringLiteral(
                      "Table must be in Edit or Insert state to open blob stream in Write Mode."));
    TDbBlobCache *cache = nullptr;
    const bool hasBufferState = s == TDataSetState::dsBrowse || editing ||
                                s == TDataSetState::dsCalcFields || s == TDataSetState::dsNewValue;
    if (hasBufferState) {
        if (TRecordBuffer *buffer = ActiveBuffer()) {
            // A buffer fetched by its key alone is read whole first, so its record number and blob
            // slots are real.
            Materialise(*buffer);
            uint16_t type = 0;
            Check(Dbe().DbeGetFieldType(tableHandle_, DBE_FIELD(field->FieldNo()), &type));
            if (!dbe::IsBlobType(type))
                RaiseLayerError(this, QStringLiteral("Invalid blob open on non-blob field."));
            cache = CacheFor(*buffer, field);
            // While inserting, a record not yet appended has no number, so 0 loads an empty cache.
            uint32_t recno = Buf(*buffer).inserted || s != TDataSetState::dsInsert
                                 ? Buf(*buffer).RecordNumber()
                                 : 0;
            // Read-write while editing with no unsaved changes reloads even a matching cache, so
            // changes start from the stored contents.
            bool forced = editing && mode == TBlobStreamMode::bmReadWrite && !cache->modified;
            // Unsaved contents must survive even when the cache lost its
            // record number (a new record, a failed load); like a cache that
            // is found loaded, they are read again from the start.
            if (cache->modified && editing)
                cache->position = 0;
            else
                LoadCache(*cache, field->FieldNo(), forced, recno);
            // LoadCache may have moved the engine.
            CursorPosChanged();
        }
    }
    return std::make_unique<TDbBlobStream>(this, field, mode, cache);
}
