// Walking an order: the fetch-ahead, key-only rows from a tag and reading
// the current row whole when more than its key is asked for.
#include "table_cursor.h"

#include "dbe.h"
#include "engine_error.h"

#include <algorithm>
#include <cstring>

namespace dbe {

namespace {

// A reader that needs more than the key for at most one row in eight of a
// batch is given the next batch from the tag alone.
bool KeyReader(int delivered, int fullReads) {
    return delivered > 0 && fullReads * 8 <= delivered;
}

// Rows from the tag alone are small: a refill takes four times as many.
int KeyOnlyLimit(int batchSize) {
    return batchSize * 4;
}

} // namespace

// Rows come from the fetch-ahead while it continues from the current record
// in the same order and direction and no write of this process intervened;
// otherwise it is refilled from the current record's key. Refills grow from
// 16 rows (one when the walk goes on from a record) up to the cache size
// fourfold each time, so a seek that reads one record stays cheap
// and a long walk costs one query per few hundred rows (up to two thousand
// when the rows come from the tag alone: more would keep a server busy with
// one query for longer than the window may wait for its events).
int32_t TableCursor::Next(int index, bool forward, bool &found) {
    found = false;
    const bool fromStart = forward ? bof_ : eof_;
    const uint64_t gen = generation_->load(std::memory_order_relaxed);
    bool continues = batch_.index == index && batch_.forward == forward &&
                     batch_.generation == gen && batch_.next > 0 && !fromStart && OnRecord() &&
                     batch_.rows[batch_.next - 1].recno == cur_.recno;
    if (!continues) {
        // A walk that starts afresh does not want what was sent ahead for
        // the one before.
        DropAhead();
        batch_.index = index;
        batch_.forward = forward;
        batch_.generation = gen;
        batch_.rows.clear();
        batch_.next = 0;
        batch_.complete = false;
        // A walk from an end fills a page of the grid at once; one that
        // goes on from a record (after a seek, or from a record just
        // deleted) most often wants just the next row.
        batch_.size = fromStart ? 16 : 1;
        batch_.keyOnly = false;
        batch_.delivered = batch_.fullReads = 0;
    }
    bool lastMoved = continues; // the last delivered row now lives in cur_
    bool adjacent = continues;  // cur_ is the row right before the next one
    const bool filtered = !filter_.empty() || !optFilter_.empty();
    while (true) {
        while (batch_.next < batch_.rows.size()) {
            Row &r = batch_.rows[batch_.next++];
            if (!Passes(r)) {
                lastMoved = adjacent = false;
                continue;
            }
            Row taken;
            taken.recno = r.recno;
            taken.values.swap(r.values);
            taken.keyIndex = r.keyIndex;
            const bool keep = adjacent && !filtered && !walkKeyValid_;
            Row previous;
            // The values of the row that drops out go into the room the
            // taken one left, with the tag they were read from, for the next
            // refill to read into (its record number stays: a refill may
            // start from it).
            if (keep) {
                previous = std::move(cur_);
                r.values.swap(back_.values);
                r.keyIndex = back_.keyIndex;
            } else {
                r.values.swap(cur_.values);
                r.keyIndex = cur_.keyIndex;
            }
            SetCurrent(std::move(taken));
            if (keep) {
                back_ = std::move(previous);
                backValid_ = true;
            }
            ++batch_.delivered;
            found = true;
            return DBE_SUCCESS;
        }
        if (batch_.complete) return DBE_SUCCESS;
        Row last;
        const Row *from = nullptr;
        if (!batch_.rows.empty()) {
            if (lastMoved) {
                from = walkKeyValid_ ? &walkKey_ : &cur_;
            } else {
                last = std::move(batch_.rows.back());
                from = &last;
            }
        } else if (!fromStart) {
            if (!OnRecord()) return DBE_SUCCESS;
            from = walkKeyValid_ ? &walkKey_ : &cur_;
        }
        // The reader's use of the rows so far decides how the next ones are read.
        const bool keyOnly = index >= 0 && !filtered && !batch_.rows.empty() &&
                             KeyReader(batch_.delivered, batch_.fullReads);
        const bool readsWhole = batch_.fullReads > 0;
        const int limit = keyOnly ? KeyOnlyLimit(batch_.size) : batch_.size;
        // The rows passed on are read into again.
        std::vector<Row> rows;
        rows.swap(batch_.rows);
        AheadStillValid();
        int32_t rc = store_->Scan(index, from, forward, limit, rows, keyOnly);
        // The rows before an unreadable one are delivered; the walk fails
        // when it reaches that one, and again each time it tries.
        if (rc && !(rc == DBE_E_UNREADABLE_TEXT && !rows.empty())) {
            batch_.index = -2;
            batch_.next = 0;
            return rc;
        }
        batch_.complete = rc == DBE_SUCCESS && static_cast<int>(rows.size()) < limit;
        batch_.size = std::min(batch_.size * 4, std::max(cacheSize_, 16));
        batch_.rows = std::move(rows);
        batch_.next = 0;
        batch_.keyOnly = keyOnly;
        batch_.delivered = batch_.fullReads = 0;
        lastMoved = false;
        if (keyOnly && readsWhole) SendWholeAhead();
        if (keyOnly && !batch_.complete) ScanAhead(index, forward);
    }
}

void TableCursor::AheadStillValid() {
    if (aheadSent_ && aheadGeneration_ != generation_->load(std::memory_order_relaxed)) DropAhead();
}

void TableCursor::DropAhead() {
    wholeSent_.clear();
    aheadKeys_.clear();
    aheadIndex_ = -1;
    aheadKeysSent_ = aheadSeeks_ = 0;
    if (!aheadSent_) return;
    store_->DropAhead();
    aheadSent_ = false;
}

// A walk that reads the tag alone goes on reading it: its next refill, from
// the last row just read, with the limit it will have, is sent now.
void TableCursor::ScanAhead(int index, bool forward) {
    if (!store_->FetchesAtOnce() || batch_.rows.empty()) return;
    AheadStillValid();
    if (!aheadSent_) aheadGeneration_ = batch_.generation;
    aheadSent_ = true;
    store_->ScanAhead(index, batch_.rows.back(), forward, KeyOnlyLimit(batch_.size), true);
}

// The rows of the runs are asked for before the next refill is: the server
// answers them at once, and the reader that waits for them at the first
// run finds the next refill under way while it walks the rest.
void TableCursor::SendWholeAhead() {
    wholeSent_.clear();
    if (!store_->FetchesAtOnce() || batch_.rows.empty()) return;
    // A run may begin with the row current now, the last of the refill before.
    const bool goesOn = OnRecord() && !walkKeyValid_ &&
                        cur_.values.size() == schema().fields.size() &&
                        SameKey(cur_, batch_.rows.front());
    if (goesOn) wholeSent_ = {cur_.recno, batch_.rows.front().recno};
    AddEqualKeyRuns(wholeSent_, 0, goesOn);
    if (wholeSent_.empty()) return;
    AheadStillValid();
    if (!aheadSent_) aheadGeneration_ = batch_.generation;
    aheadSent_ = true;
    wholeSentGeneration_ = batch_.generation;
    store_->FetchSomeAhead(wholeSent_);
}

void TableCursor::SeekAhead(int index, const std::vector<std::vector<Value>> &keys) {
    DropAhead();
    if (keys.empty() || !store_->FetchesAtOnce()) return;
    aheadKeys_ = keys;
    aheadIndex_ = index;
    aheadGeneration_ = generation_->load(std::memory_order_relaxed);
    SendAheadKeys();
}

void TableCursor::SendAheadKeys() {
    constexpr size_t kPiece = 256;
    if (aheadKeysSent_ >= aheadKeys_.size() || aheadKeysSent_ > aheadSeeks_ + kPiece / 2) return;
    const size_t end = std::min(aheadKeys_.size(), aheadKeysSent_ + kPiece);
    const std::vector<std::vector<Value>> piece(aheadKeys_.begin() + std::ptrdiff_t(aheadKeysSent_),
                                                aheadKeys_.begin() + std::ptrdiff_t(end));
    aheadKeysSent_ = end;
    aheadSent_ = true;
    store_->SeekAhead(aheadIndex_, piece, kSeekRows);
}

// The step back that a reader takes to look at the row before (and the step
// forward again) need no query: the row left behind is kept.
bool TableCursor::StepBack(int index, bool forward) {
    if (!backValid_ || batch_.index != index || batch_.forward == forward || batch_.next == 0 ||
        !OnRecord() || walkKeyValid_ || editing_ || appending_ ||
        batch_.generation != generation_->load(std::memory_order_relaxed) ||
        batch_.rows[batch_.next - 1].recno != cur_.recno)
        return false;
    batch_.rows[--batch_.next] = std::move(cur_);
    SetCurrent(std::move(back_));
    return true;
}

int32_t TableCursor::GotoTop(int index) {
    DropPending();
    bof_ = true;
    eof_ = false;
    bool found;
    if (int32_t rc = Next(index, true, found)) return rc;
    if (!found) bof_ = eof_ = true;
    return DBE_SUCCESS;
}

int32_t TableCursor::GotoBottom(int index) {
    DropPending();
    eof_ = true;
    bof_ = false;
    bool found;
    if (int32_t rc = Next(index, false, found)) return rc;
    if (!found) bof_ = eof_ = true;
    return DBE_SUCCESS;
}

int32_t TableCursor::GotoBOF(int index) {
    (void)index;
    DropPending();
    bof_ = true;
    eof_ = false;
    return DBE_SUCCESS;
}

int32_t TableCursor::Skip(int index, int32_t count) {
    if (count == 0) return RefreshIfChanged();
    DropPending();
    const bool forward = count > 0;
    int64_t steps = count > 0 ? int64_t(count) : -int64_t(count);
    for (int64_t i = 0; i < steps; ++i) {
        if (StepBack(index, forward)) continue;
        const bool fromStart = forward ? bof_ : eof_;
        bool found;
        if (int32_t rc = Next(index, forward, found)) return rc;
        if (!found) {
            if (forward) {
                eof_ = true;
                bof_ = fromStart;
            } else {
                bof_ = true;
                eof_ = fromStart;
            }
            break;
        }
    }
    return DBE_SUCCESS;
}

int32_t TableCursor::Full(int field) {
    if (appending_ || editing_) return DBE_SUCCESS;
    const Schema &s = schema();
    const int keyIndex = cur_.keyIndex >= 0 ? cur_.keyIndex : batch_.index;
    if (field >= 0 && keyIndex >= 0 && keyIndex < static_cast<int>(s.indexes.size()))
        for (int f : s.indexes[keyIndex].fields)
            if (f == field) return DBE_SUCCESS;
    if (!fullReadNoted_) {
        fullReadNoted_ = true;
        ++batch_.fullReads;
    }
    if (cur_.keyIndex < 0 || curGone_) return DBE_SUCCESS;
    std::optional<Row> fresh;
    if (int32_t rc = FetchWhole(fresh)) return rc;
    if (!fresh) {
        curGone_ = true;
        return DBE_SUCCESS;
    }
    bool sameKey = true;
    for (int f : s.indexes[cur_.keyIndex].fields)
        sameKey = sameKey && CompareValues(s.fields[f].type, fresh->values[f], cur_.values[f]) == 0;
    if (!sameKey) {
        walkKey_ = std::move(cur_);
        walkKeyValid_ = true;
    }
    cur_ = std::move(*fresh);
    imageValid_ = false;
    return DBE_SUCCESS;
}

// A reader that reads one row of a key walk whole mostly reads a neighbour
// too (a duplicate and the record before or after it), and then the rows of
// the next runs of equal keys: where a fetch is a round trip, the rows
// either side in the walk and those of the runs further on in the rows
// fetched ahead come with it, kept until a write of this process or the
// next fetch.
int32_t TableCursor::FetchWhole(std::optional<Row> &fresh) {
    fresh.reset();
    const uint64_t gen = generation_->load(std::memory_order_relaxed);
    if (wholeAheadGeneration_ == gen)
        for (auto it = wholeAhead_.begin(); it != wholeAhead_.end(); ++it)
            if (it->recno == cur_.recno) {
                fresh = std::move(*it);
                wholeAhead_.erase(it);
                return DBE_SUCCESS;
            }
    wholeAhead_.clear();
    std::vector<uint32_t> recnos;
    if (wholeSentGeneration_ == gen &&
        std::find(wholeSent_.begin(), wholeSent_.end(), cur_.recno) != wholeSent_.end())
        recnos.swap(wholeSent_);
    if (recnos.empty() && store_->FetchesAtOnce() && batch_.keyOnly && batch_.generation == gen) {
        recnos.push_back(cur_.recno);
        if (batch_.next >= 2) recnos.push_back(batch_.rows[batch_.next - 2].recno);
        if (batch_.next < batch_.rows.size()) recnos.push_back(batch_.rows[batch_.next].recno);
        AddEqualKeyRuns(recnos, batch_.next, true);
    }
    std::vector<Row> rows;
    // One that cannot be read goes the single way, which names it.
    if (recnos.size() > 1 && store_->FetchSome(recnos, rows) == DBE_SUCCESS) {
        wholeAheadGeneration_ = gen;
        for (Row &r : rows)
            if (r.recno == cur_.recno)
                fresh = std::move(r);
            else
                wholeAhead_.push_back(std::move(r));
        return DBE_SUCCESS;
    }
    return store_->Fetch(cur_.recno, fresh);
}

bool TableCursor::SameKey(const Row &a, const Row &b) const {
    const Schema &s = schema();
    for (int f : s.indexes[batch_.index].fields)
        if (CompareValues(s.fields[f].type, a.values[f], b.values[f]) != 0) return false;
    return true;
}

void TableCursor::AddEqualKeyRuns(std::vector<uint32_t> &recnos, size_t first, bool firstIn) const {
    constexpr size_t kMostRows = 64;
    bool previousIn = firstIn;
    for (size_t j = first + 1; j < batch_.rows.size() && recnos.size() < kMostRows; ++j) {
        if (!SameKey(batch_.rows[j - 1], batch_.rows[j])) {
            previousIn = false;
            continue;
        }
        if (!previousIn) recnos.push_back(batch_.rows[j - 1].recno);
        recnos.push_back(batch_.rows[j].recno);
        previousIn = true;
    }
}

void TableCursor::EncodeCurrent(const Row &row) {
    const Schema &s = schema();
    image_.resize(s.recordLength);
    if (row.keyIndex < 0) {
        image_[0] = ' ';
        for (size_t i = 0; i < s.fields.size(); ++i)
            EncodeImage(s.fields[i], row.values[i], image_.data() + s.fields[i].offset);
    } else {
        EncodeKeyImage(row, image_.data());
    }
    imageValid_ = true;
}

void TableCursor::EncodeKeyImage(const Row &row, unsigned char *to) {
    const Schema &s = schema();
    if (nullImage_.empty()) NullRecord(nullImage_);
    std::memcpy(to, nullImage_.data(), s.recordLength);
    for (int f : s.indexes[row.keyIndex].fields)
        EncodeImage(s.fields[f], row.values[f], to + s.fields[f].offset);
}

int32_t TableCursor::GetKeyRecord(int index, unsigned char *out, uint32_t &length, bool &complete) {
    complete = true;
    // A whole row (or one from another tag) answers whole; reading it so
    // counts as no read beyond the key.
    if (index < 0 || editing_ || appending_ || (cur_.keyIndex >= 0 && cur_.keyIndex != index))
        return GetRecord(out, length);
    const Schema &s = schema();
    if (!OnRecord()) return Fail(DBE_E_NO_CURRENT_RECORD);
    if (curGone_) return Fail(DBE_E_RECORD_NOT_FOUND, "record " + std::to_string(cur_.recno));
    if (length < s.recordLength) {
        length = s.recordLength;
        return Fail(DBE_E_BUFFER_TOO_SMALL);
    }
    // A row from the tag is mostly read once, by a walk that moves on: its
    // image goes straight to the reader, not through the cursor's own.
    if (!imageValid_ && cur_.keyIndex >= 0) {
        EncodeKeyImage(cur_, out);
    } else {
        if (!imageValid_) EncodeCurrent(cur_);
        std::memcpy(out, image_.data(), s.recordLength);
    }
    length = s.recordLength;
    complete = cur_.keyIndex < 0;
    return DBE_SUCCESS;
}

} // namespace dbe
