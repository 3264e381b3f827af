/*
 * Keeps one table's current record over a TableStore, along with a pending edit or append, two
 * filters and a batch of rows read by a seek. SetValue starts an edit by copying the full current
 * row into edit_, and Append starts a new row under a recno it reserves. Write then hands edit_ to
 * Insert or Update, and Cancel or any move drops it through DropPending. Every cursor on the same
 * path shares one generation counter: a write bumps it with Touch, and RefreshIfChanged in any
 * cursor whose snapshot is older refetches its row.
 */
#include "table_cursor.h"

#include "dbe.h"
#include "engine_error.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace dbe {

// Cursors on the same path share one counter for as long as any of them holds it; once all have
// released it, the weak_ptr expires and the next caller starts a new counter at 1.
TableGeneration GenerationOf(const std::string &path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<std::atomic<uint64_t>>> generations;
    std::lock_guard<std::mutex> lock(mutex);
    auto &slot = generations[path];
    if (auto g = slot.lock()) return g;
    auto g = std::make_shared<std::atomic<uint64_t>>(1);
    slot = g;
    return g;
}

// The initializer reads store_, so store_ must be declared before generation_ for this to see a
// moved-in store.
TableCursor::TableCursor(std::unique_ptr<TableStore> store, uint32_t openOptions)
    : store_(std::move(store)), options_(openOptions), generation_(GenerationOf(store_->path())) {}

// A row must pass both filters, and an empty filter passes every row.
bool TableCursor::Passes(const Row &row) const {
    return (filter_.empty() || filter_.Matches(row, exact_)) &&
           (optFilter_.empty() || optFilter_.Matches(row, exact_));
}

// Each piece of per-record state is reset here. The generation snapshot marks the row as current
// as of now, so only a later Touch makes RefreshIfChanged read it again.
void TableCursor::SetCurrent(Row row) {
    cur_ = std::move(row);
    imageValid_ = false;
    bof_ = eof_ = false;
    curGone_ = false;
    walkKeyValid_ = false;
    fullReadNoted_ = false;
    backValid_ = false;
    leftValid_ = false;
    curGeneration_ = generation_->load(std::memory_order_relaxed);
}

// The cached image is dropped only when it may have been built from edit_, since an image of cur_
// stays valid.
void TableCursor::DropPending() {
    leftValid_ = false;
    if (editing_ || appending_) imageValid_ = false;
    editing_ = appending_ = false;
    modified_.clear();
}

// The shared counter is bumped and this cursor adopts the new value. For example, 5 becomes 6:
// this cursor's row counts as current, while another cursor still holding 5 refetches.
void TableCursor::Touch() {
    uint64_t g = generation_->fetch_add(1) + 1;
    curGeneration_ = g;
}

// An appended row is not stored yet, so there is nothing to refetch. While an edit is pending, the
// stored row does not replace cur_, and curGone_ is set only if the row vanished.
int32_t TableCursor::RefreshIfChanged() {
    if (!OnRecord() || appending_ || curGeneration_ == generation_->load()) return DBE_SUCCESS;
    std::optional<Row> fresh;
    if (int32_t rc = store_->Fetch(cur_.recno, fresh)) return rc;
    curGeneration_ = generation_->load();
    if (!fresh) {
        curGone_ = true;
    } else if (!editing_) {
        cur_ = std::move(*fresh);
        imageValid_ = false;
        curGone_ = false;
    }
    return DBE_SUCCESS;
}

int32_t TableCursor::GotoRecord(uint32_t recno) {
    std::optional<Row> row;
    if (int32_t rc = store_->Fetch(recno, row)) return rc;
    if (!row) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
    DropPending();
    SetCurrent(std::move(*row));
    return DBE_SUCCESS;
}

// The row saved by a failed Seek is reused only for the same recno with no write since; otherwise
// the row is read again from the store.
int32_t TableCursor::ReturnTo(uint32_t recno) {
    if (!leftValid_ || leftBySeek_.recno != recno ||
        leftGeneration_ != generation_->load(std::memory_order_relaxed))
        return GotoRecord(recno);
    DropPending();
    SetCurrent(std::move(leftBySeek_));
    return DBE_SUCCESS;
}

// A row being appended counts as visible whatever the filters say. When cur_ carries a keyIndex
// and a filter is active, Full runs first so that Passes sees the whole row.
int32_t TableCursor::IsVisible(uint16_t &visible) {
    visible = 0;
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (appending_) {
        visible = 1;
        return DBE_SUCCESS;
    }
    if (int32_t rc = RefreshIfChanged()) return rc;
    if (cur_.keyIndex >= 0 && (!filter_.empty() || !optFilter_.empty()))
        if (int32_t rc = Full()) return rc;
    visible = !curGone_ && Passes(cur_);
    return DBE_SUCCESS;
}

// A filtered count reads pages of 1024 rows, each resuming after the last row of the one before.
// For example, 2500 rows take pages of 1024, 1024 and 452; with exactly 2048 rows a third, empty
// page ends the loop. last is a copy because rows is refilled on each pass.
int32_t TableCursor::Count(int index, uint16_t option, uint32_t &count) {
    (void)index;
    // DBE_FRESH_COUNT only asks for a count not taken from a cache, and every
    // count here is fresh; it must not turn a filtered count into a full one.
    const bool respectFilters = (option & ~DBE_FRESH_COUNT) == DBE_RESPECT_FILTERS;
    if (respectFilters && (!filter_.empty() || !optFilter_.empty())) {
        count = 0;
        std::vector<Row> rows;
        Row last;
        const Row *from = nullptr;
        do {
            if (int32_t rc = store_->Scan(-1, from, true, 1024, rows)) return rc;
            for (const auto &r : rows) count += Passes(r);
            if (!rows.empty()) {
                last = rows.back();
                from = &last;
            }
        } while (rows.size() == 1024);
        return DBE_SUCCESS;
    }
    return store_->Count(count);
}

// The position is 1-based: the number of rows before cur_ in the index, plus one.
int32_t TableCursor::KeyNumber(int index, uint32_t &number) {
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (cur_.keyIndex >= 0 && cur_.keyIndex != index)
        if (int32_t rc = Full()) return rc;
    uint32_t before = 0;
    if (int32_t rc = store_->CountBefore(index, cur_, before)) return rc;
    number = before + 1;
    return DBE_SUCCESS;
}

// The fraction runs from 0 to 1. For example, with 5 rows and key number 3 it is 2/4 = 0.5; a
// single row gives 0.
int32_t TableCursor::RelativeKeyPosition(int index, double &position) {
    uint32_t count = 0;
    if (int32_t rc = store_->Count(count)) return rc;
    if (count == 0) return Fail(DBE_E_NO_KEY_POSITION);
    if (bof_) {
        position = 0;
    } else if (eof_) {
        position = 1;
    } else {
        uint32_t number = 0;
        if (int32_t rc = KeyNumber(index, number)) return rc;
        position = count > 1 ? double(number - 1) / double(count - 1) : 0;
    }
    return DBE_SUCCESS;
}

// Byte 0 is set to a blank, and each field is encoded from an empty Value at its offset.
void TableCursor::NullRecord(std::vector<unsigned char> &image) const {
    const Schema &s = schema();
    image.assign(s.recordLength, 0);
    image[0] = ' ';
    for (const auto &f : s.fields) EncodeImage(f, Value(), image.data() + f.offset);
}

// A short buffer gets the needed length back in length. The image is built from edit_ during an
// edit and kept in image_ until imageValid_ is cleared.
int32_t TableCursor::GetRecord(unsigned char *out, uint32_t &length) {
    const Schema &s = schema();
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (int32_t rc = Full()) return rc;
    if (curGone_ && !appending_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    if (length < s.recordLength) {
        length = s.recordLength;
        return Fail(DBE_E_BUFFER_TOO_SMALL);
    }
    if (!imageValid_) EncodeCurrent((editing_ || appending_) ? edit_ : cur_);
    std::memcpy(out, image_.data(), s.recordLength);
    length = s.recordLength;
    return DBE_SUCCESS;
}

// Pending and appended values come from edit_ without a read. A non-null blob value in the row is
// only a marker (Write stores 1), so its bytes are fetched from the store, and a missing blob
// reads as null.
int32_t TableCursor::FieldValue(int field, Value &value) {
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    const bool pending = (editing_ || appending_) && modified_[field];
    if (pending || appending_) {
        value = edit_.values[field];
        return DBE_SUCCESS;
    }
    if (int32_t rc = Full(field)) return rc;
    if (curGone_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    const Row &row = editing_ ? edit_ : cur_;
    if (!IsBlobType(schema().fields[field].type) || IsNull(row.values[field])) {
        value = row.values[field];
        return DBE_SUCCESS;
    }
    std::optional<std::string> bytes;
    if (int32_t rc = store_->FetchBlob(row.recno, field, bytes)) return rc;
    if (bytes)
        value = std::move(*bytes);
    else
        value = Value();
    return DBE_SUCCESS;
}

int32_t TableCursor::IsEmpty(int field, bool &empty) {
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (int32_t rc = Full(field)) return rc;
    const Row &row = (editing_ || appending_) ? edit_ : cur_;
    const Value &v = row.values[field];
    // Null and an empty string both count as empty.
    empty = IsNull(v) || (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty());
    return DBE_SUCCESS;
}

// The hash covers the stored row, not a pending edit. It is 32-bit FNV-1a over the encoded image,
// and bytes outside every field stay zero.
int32_t TableCursor::RecordCrc(uint32_t &crc) {
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    std::optional<Row> fresh;
    if (int32_t rc = store_->Fetch(cur_.recno, fresh)) return rc;
    if (!fresh) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    const Schema &s = schema();
    std::vector<unsigned char> image(s.recordLength);
    for (size_t i = 0; i < s.fields.size(); ++i)
        EncodeImage(s.fields[i], fresh->values[i], image.data() + s.fields[i].offset);
    uint32_t h = 2166136261u;
    for (unsigned char c : image) h = (h ^ c) * 16777619u;
    crc = h;
    return DBE_SUCCESS;
}

// The first change reads the full row and copies it into edit_. An empty string put into a blob
// field becomes null.
int32_t TableCursor::SetValue(int field, Value value) {
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (curGone_ && !appending_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    if (!editing_ && !appending_) {
        if (int32_t rc = Full()) return rc;
        if (curGone_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
        editing_ = true;
        edit_ = cur_;
        modified_.assign(schema().fields.size(), false);
    }
    if (IsBlobType(schema().fields[field].type) && std::holds_alternative<std::string>(value) &&
        std::get<std::string>(value).empty())
        value = Value();
    edit_.values[field] = std::move(value);
    modified_[field] = true;
    imageValid_ = false;
    return DBE_SUCCESS;
}

// The recno is reserved first, so a failure leaves the cursor as it was. The record left is kept
// in beforeAppend_ so that Cancel can return to it.
int32_t TableCursor::Append() {
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    uint32_t recno = 0;
    if (int32_t rc = store_->ReserveRecno(recno)) return rc;
    beforeAppendOn_ = OnRecord() && !appending_;
    // cur_ is the appended record from here on: the one before is moved
    // aside, not copied (an import appends a million in a row).
    if (beforeAppendOn_) beforeAppend_ = std::move(cur_);
    DropPending();
    Row fresh;
    fresh.recno = recno;
    fresh.values.resize(schema().fields.size());
    edit_ = fresh;
    modified_.assign(schema().fields.size(), false);
    appending_ = true;
    SetCurrent(std::move(fresh));
    return DBE_SUCCESS;
}

// On a failed write, LastErrorKept keeps the write's error while the lock is released; on success,
// the release's result is returned.
int32_t TableCursor::WriteGuarded(uint32_t recno, const std::function<int32_t()> &write) {
    RecordLockGuard lock(*store_, recno);
    if (int32_t rc = lock.Take()) return rc;
    if (int32_t rc = write()) {
        const LastErrorKept kept;
        lock.Release();
        return rc;
    }
    return lock.Release();
}

// Blob values are reduced to the marker 1 so their bytes are not kept in cur_. Touch comes before
// SetCurrent, so the new row carries the bumped generation.
int32_t TableCursor::Write() {
    if (!editing_ && !appending_) return DBE_SUCCESS;
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    int32_t rc;
    if (appending_)
        rc = store_->Insert(edit_, modified_);
    else
        rc = WriteGuarded(edit_.recno, [&] { return store_->Update(edit_, modified_); });
    if (rc) return rc;
    Row written = std::move(edit_);
    const Schema &s = schema();
    for (size_t i = 0; i < s.fields.size(); ++i)
        if (IsBlobType(s.fields[i].type) && !IsNull(written.values[i])) written.values[i] = int64_t(1);
    DropPending();
    Touch();
    SetCurrent(std::move(written));
    return DBE_SUCCESS;
}

// After an appended row is dropped, the cursor returns to the earlier record and refreshes it if
// another write happened meanwhile; with no earlier record it sits at eof.
int32_t TableCursor::Cancel() {
    if (appending_) {
        DropPending();
        if (beforeAppendOn_) {
            SetCurrent(beforeAppend_);
            return RefreshIfChanged();
        }
        bof_ = false;
        eof_ = true;
        return DBE_SUCCESS;
    }
    DropPending();
    return DBE_SUCCESS;
}

// Deleting a row being appended only cancels it. A store that refuses locked records itself is
// called without a record lock. The cursor stays on the deleted row, marked gone.
int32_t TableCursor::Delete() {
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (appending_) return Cancel();
    if (curGone_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    DropPending();
    const uint32_t recno = cur_.recno;
    DeleteStamp stamp = StampNow();
    if (inRun_) stamp.run = &run_;
    const int32_t rc = store_->RemoveRefusesLockedRecords()
                           ? store_->Remove(recno, stamp)
                           : WriteGuarded(recno, [&] { return store_->Remove(recno, stamp); });
    if (rc) return rc;
    Touch();
    curGone_ = true;
    return DBE_SUCCESS;
}

int32_t TableCursor::Recall(uint32_t recno) {
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    if (int32_t rc = store_->Recall(recno)) return rc;
    Touch();
    return DBE_SUCCESS;
}

int32_t TableCursor::Purge(uint32_t recno) {
    if (options_ & DBE_READONLY) return Fail(DBE_E_READ_ONLY, store_->path());
    if (int32_t rc = store_->Purge(recno)) return rc;
    Touch();
    return DBE_SUCCESS;
}

// A recno of 0 means the current record. An appended row is not stored yet, so it needs no lock.
// The guard releases the lock on every early return and keeps it only after Keep.
int32_t TableCursor::Lock(uint32_t recno) {
    if (recno == 0) {
        if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
        recno = cur_.recno;
    }
    if (appending_ && recno == cur_.recno) return DBE_SUCCESS;
    // The lock stays only once the record has been read.
    RecordLockGuard lock(*store_, recno);
    if (int32_t rc = lock.Take()) return rc;
    // Whoever locks is about to change the record: give it the stored values.
    std::optional<Row> fresh;
    if (int32_t rc = store_->Fetch(recno, fresh)) return rc;
    if (!fresh) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(recno));
    lock.Keep();
    if (OnRecord() && cur_.recno == recno && !editing_) SetCurrent(std::move(*fresh));
    return DBE_SUCCESS;
}

int32_t TableCursor::Unlock(uint32_t recno) {
    if (recno == 0) {
        if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
        recno = cur_.recno;
    }
    return store_->UnlockRecord(recno);
}

// A lock this store holds answers at once; only otherwise is another holder asked about.
int32_t TableCursor::IsLocked(uint32_t recno, bool &locked) {
    if (recno == 0) {
        if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
        recno = cur_.recno;
    }
    locked = store_->HoldsRecord(recno);
    return locked ? DBE_SUCCESS : store_->LockedByOther(recno, locked);
}

// Only a plain full row that nothing changed since it was read is remembered, so that ReturnTo can
// skip a fetch after a failed seek.
int32_t TableCursor::Seek(int index, const std::vector<Value> &key, bool partial, bool hard,
                          bool &found) {
    // A search that finds nothing usually goes back to this record next.
    std::optional<Row> before;
    const uint64_t beforeGeneration = generation_->load(std::memory_order_relaxed);
    if (OnRecord() && !editing_ && !appending_ && !curGone_ && cur_.keyIndex < 0 &&
        curGeneration_ == beforeGeneration)
        before = cur_;
    const int32_t rc = SeekKey(index, key, partial, hard, found);
    if (rc == DBE_SUCCESS && !found && before) {
        leftBySeek_ = std::move(*before);
        leftValid_ = true;
        leftGeneration_ = beforeGeneration;
    }
    return rc;
}

// The store returns up to kSeekRows rows from the sought position, and the batch is complete when
// fewer come back. Rows failing the filters are skipped; if the batch runs out while more rows
// exist, Next continues from its last row. found then compares the key fields: a partial last
// string field matches as a prefix, so "AB" finds "ABC" but not "A". A hard seek that fails leaves
// the cursor at eof, while a soft one stays on the row reached.
int32_t TableCursor::SeekKey(int index, const std::vector<Value> &key, bool partial, bool hard,
                             bool &found) {
    found = false;
    DropPending();
    const Schema &s = schema();
    const IndexDef &ix = s.indexes[index];
    std::vector<Row> rows;
    AheadStillValid();
    if (index == aheadIndex_) {
        ++aheadSeeks_;
        SendAheadKeys();
    }
    int32_t rc = store_->Seek(index, key, partial, kSeekRows, rows);
    // Landing on an unreadable record fails; one further on is met by the
    // walk that follows.
    if (rc && !(rc == DBE_E_UNREADABLE_TEXT && !rows.empty())) return rc;
    batch_.index = index;
    batch_.forward = true;
    batch_.generation = generation_->load();
    batch_.rows = std::move(rows);
    batch_.next = 0;
    batch_.complete = rc == DBE_SUCCESS && static_cast<int>(batch_.rows.size()) < kSeekRows;
    batch_.size = 16;
    batch_.keyOnly = false;
    batch_.delivered = batch_.fullReads = 0;
    // Walk on from the sought position past rows the filter rejects.
    bof_ = false;
    eof_ = false;
    bool any = false;
    while (batch_.next < batch_.rows.size()) {
        Row &r = batch_.rows[batch_.next];
        ++batch_.next;
        if (!Passes(r)) continue;
        any = true;
        break;
    }
    if (!any && !batch_.complete && !batch_.rows.empty()) {
        SetCurrent(batch_.rows.back());
        if (int32_t rc = Next(index, true, any)) return rc;
        if (!any) {
            eof_ = true;
            return DBE_SUCCESS;
        }
    } else if (any) {
        SetCurrent(batch_.rows[batch_.next - 1]);
    }
    if (!any) {
        eof_ = true;
        return DBE_SUCCESS;
    }
    found = true;
    for (size_t i = 0; i < key.size() && found; ++i) {
        const FieldDef &f = s.fields[ix.fields[i]];
        const Value &have = cur_.values[ix.fields[i]];
        if (partial && i + 1 == key.size() && IsStringType(f.type)) {
            const auto &prefix = std::get<std::string>(key[i]);
            std::string h = IsNull(have) ? std::string() : std::get<std::string>(have);
            found = h.size() >= prefix.size() &&
                    ComparePadded(std::string_view(h).substr(0, prefix.size()), prefix,
                                  f.type == DBE_T_CISTRING) == 0;
        } else {
            found = CompareValues(f.type, have, key[i]) == 0;
        }
    }
    if (hard && !found) {
        bof_ = false;
        eof_ = true;
    }
    return DBE_SUCCESS;
}

// A syntax error leaves both filters as they were. Setting batch_.index to -2 discards the cached
// batch, so the next move reads again under the new filter.
int32_t TableCursor::SetFilter(std::string_view text, bool optimized, const std::string &dateFormat) {
    FilterExpr expr;
    std::string error;
    if (!expr.Parse(text, schema(), dateFormat, error))
        return Fail(DBE_E_FILTER_SYNTAX, error + ": " + std::string(text));
    (optimized ? optFilter_ : filter_) = std::move(expr);
    DropFetchAhead();
    batch_.index = -2;
    return DBE_SUCCESS;
}

// This also discards the cached batch, so rows the filter hid can be read again.
void TableCursor::ClearFilter(bool optimized) {
    (optimized ? optFilter_ : filter_) = FilterExpr();
    batch_.index = -2;
}

const std::string *TableCursor::FilterText(bool optimized) const {
    const FilterExpr &f = optimized ? optFilter_ : filter_;
    return f.empty() ? nullptr : &f.text();
}

// The text is parsed before the record check, so a syntax error is reported even off a record.
// Pending values are what gets tested.
int32_t TableCursor::Evaluate(std::string_view text, const std::string &dateFormat, bool &result) {
    FilterExpr expr;
    std::string error;
    if (!expr.Parse(text, schema(), dateFormat, error))
        return Fail(DBE_E_FILTER_SYNTAX, error + ": " + std::string(text));
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (int32_t rc = Full()) return rc;
    result = expr.Matches((editing_ || appending_) ? edit_ : cur_, exact_);
    return DBE_SUCCESS;
}

}  // namespace dbe
