// One open table handle: its current record, the pending change, the
// fetch-ahead of rows in the order being walked, key buffers for seeks and
// the filter. All storage goes through the handle's TableStore.
//
// A long walk in index order whose reader asks for little beyond the key
// (DbeGetKeyRecord) is fetched from the tag alone; a row is read whole when
// something beyond its key is asked for (taken from the table at that
// moment: a record changed meanwhile is read as it is then, one removed
// meanwhile reads as gone).
#pragma once

#include "filter_expr.h"
#include "table_store.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbe {

// Bumped by every write of any handle of this process on one table file, so
// that fetched-ahead rows of the other handles are dropped.
using TableGeneration = std::shared_ptr<std::atomic<uint64_t>>;
TableGeneration GenerationOf(const std::string &path);

struct KeyBuffer {
    std::vector<Value> values;      // per segment
    std::vector<int32_t> lengths;   // per segment: -1 unset, else the set length
};

// A seek mostly wants one record (a lookup by key); a walk that follows
// refills from there.
constexpr int kSeekRows = 2;

class TableCursor {
public:
    TableCursor(std::unique_ptr<TableStore> store, uint32_t openOptions);

    const Schema &schema() const { return store_->schema(); }
    TableStore &store() { return *store_; }
    uint32_t openOptions() const { return options_; }
    void SetCacheSize(int records) { cacheSize_ = records < 1 ? 1 : records; }

    // Moving; `index` -1 is natural order.
    int32_t GotoTop(int index);
    int32_t GotoBottom(int index);
    int32_t GotoBOF(int index);
    int32_t Skip(int index, int32_t count);
    bool AtEOF() const { return eof_; }
    bool AtBOF() const { return bof_; }
    bool OnRecord() const { return !eof_ && !bof_; }
    int32_t GotoRecord(uint32_t recno);
    // GotoRecord for the way back to where a search started: right after a
    // seek that found nothing, the record it left is taken again as it was
    // read, unless a write of this process came between.
    int32_t ReturnTo(uint32_t recno);
    uint32_t RecordNumber() const { return OnRecord() ? cur_.recno : 0; }
    int32_t IsVisible(uint16_t &visible);
    int32_t Count(int index, uint16_t option, uint32_t &count);
    int32_t KeyNumber(int index, uint32_t &number);
    int32_t RelativeKeyPosition(int index, double &position);

    // Reading.
    int32_t GetRecord(unsigned char *out, uint32_t &length);
    // The image with the fields of `index`'s key filled; the others are
    // filled too when `complete` (else they hold their empty values).
    int32_t GetKeyRecord(int index, unsigned char *out, uint32_t &length, bool &complete);
    void NullRecord(std::vector<unsigned char> &image) const;
    int32_t FieldValue(int field, Value &value);  // blob contents loaded
    int32_t IsEmpty(int field, bool &empty);
    int32_t RecordCrc(uint32_t &crc);

    // Writing.
    int32_t SetValue(int field, Value value);
    int32_t Append();
    int32_t Write();
    int32_t Cancel();
    int32_t Delete(); // into the journal of deleted records
    // The deletes between the two are one delete run; its number is drawn
    // at its first delete.
    void BeginDeleteRun() {
        inRun_ = true;
        run_ = 0;
    }
    void EndDeleteRun() {
        inRun_ = false;
        run_ = 0;
    }
    int32_t Recall(uint32_t recno);
    int32_t Purge(uint32_t recno);
    int32_t Lock(uint32_t recno);
    int32_t Unlock(uint32_t recno);
    int32_t IsLocked(uint32_t recno, bool &locked);

    // Seeking on an index with a decoded key.
    int32_t Seek(int index, const std::vector<Value> &key, bool partial, bool hard, bool &found);
    // The full keys the next seeks on `index` will ask for, in any order:
    // where every seek is a round trip, they are sent to the server ahead of
    // the seeks and each seek takes its answer (as the server gave it then)
    // unless a write of this process came between. No keys forgets those not
    // asked for yet.
    void SeekAhead(int index, const std::vector<std::vector<Value>> &keys);

    // Filters.
    int32_t SetFilter(std::string_view text, bool optimized, const std::string &dateFormat);
    void ClearFilter(bool optimized);
    const std::string *FilterText(bool optimized) const;
    void SetExact(bool exact) { exact_ = exact; }
    bool Exact() const { return exact_; }
    int32_t Evaluate(std::string_view text, const std::string &dateFormat, bool &result);

private:
    bool Passes(const Row &row) const;
    int32_t Next(int index, bool forward, bool &found);
    // One step against the walk's direction, served from the fetch-ahead.
    bool StepBack(int index, bool forward);
    // The current row read whole (it may have come from a tag alone);
    // `field` >= 0 asks for that field only, which the key may hold already.
    int32_t Full(int field = -1);
    void EncodeCurrent(const Row &row);
    // A row from a tag alone as an image: the null record with its key.
    void EncodeKeyImage(const Row &row, unsigned char *to);
    void SetCurrent(Row row);
    void DropFetchAhead() { batch_.rows.clear(); }
    // Statements sent ahead to the store are answered as of their sending:
    // a write of this process since then drops them.
    void AheadStillValid();
    void DropAhead();
    // Sends the statement of the next refill of a long key walk ahead.
    void ScanAhead(int index, bool forward);
    void DropPending();
    int32_t RefreshIfChanged();
    void Touch();  // after a write of this handle
    // `write` under the record's lock: the handle's own, or one taken for
    // it and given back after (also when `write` throws).
    int32_t WriteGuarded(uint32_t recno, const std::function<int32_t()> &write);

    std::unique_ptr<TableStore> store_;
    uint32_t options_;
    TableGeneration generation_;
    int cacheSize_ = 512;

    bool bof_ = true, eof_ = false;
    Row cur_;
    uint64_t curGeneration_ = 0;
    bool curGone_ = false;  // deleted through this handle or found missing
    bool inRun_ = false;    // deletes belong to a delete run
    int64_t run_ = 0;       // its number, 0 until its first delete

    bool editing_ = false, appending_ = false;
    Row edit_;
    std::vector<bool> modified_;
    Row beforeAppend_;
    bool beforeAppendOn_ = false;

    struct FetchAhead {
        int index = -2;
        bool forward = true;
        uint64_t generation = 0;
        std::vector<Row> rows;
        size_t next = 0;
        bool complete = false;
        int size = 16;
        bool keyOnly = false; // the rows come from the tag alone
        int delivered = 0;    // rows made current
        int fullReads = 0;    // of those, rows read beyond their key
    } batch_;
    // The row current before the last step of the walk, for a step back.
    Row back_;
    bool backValid_ = false;
    // The current row was read whole and its key differs from the one the
    // walk delivered (changed meanwhile): the walk goes on from this key.
    Row walkKey_;
    bool walkKeyValid_ = false;
    bool fullReadNoted_ = false; // the current row counted in fullReads
    // Whole rows fetched with the current one, for the reads that follow.
    std::vector<Row> wholeAhead_;
    uint64_t wholeAheadGeneration_ = 0;
    bool aheadSent_ = false;
    uint64_t aheadGeneration_ = 0;
    // Keys announced by SeekAhead, sent a piece at a time as the seeks
    // come, so that neither the sending nor the answers waiting take long.
    std::vector<std::vector<Value>> aheadKeys_;
    int aheadIndex_ = -1;
    size_t aheadKeysSent_ = 0;
    size_t aheadSeeks_ = 0;
    void SendAheadKeys();
    int32_t FetchWhole(std::optional<Row> &fresh);
    // The record numbers of the rows in runs of equal keys in the
    // fetch-ahead from row `first` on (itself in `recnos` already when
    // `firstIn`), added to `recnos` up to a bound.
    void AddEqualKeyRuns(std::vector<uint32_t> &recnos, size_t first, bool firstIn) const;
    bool SameKey(const Row &a, const Row &b) const;
    // A reader that read rows of the last refill whole will read those of
    // the runs of equal keys in this one: their fetch goes ahead of the
    // next refill's (see FetchWhole).
    void SendWholeAhead();
    std::vector<uint32_t> wholeSent_;
    uint64_t wholeSentGeneration_ = 0;
    int32_t SeekKey(int index, const std::vector<Value> &key, bool partial, bool hard, bool &found);
    // The whole row current before the last seek that found nothing.
    Row leftBySeek_;
    bool leftValid_ = false;
    uint64_t leftGeneration_ = 0;

    // The current record's image, encoded once for all the reads of one
    // position (for a key-only row: its key fields, the rest empty).
    std::vector<unsigned char> image_;
    bool imageValid_ = false;
    std::vector<unsigned char> nullImage_;

    FilterExpr filter_, optFilter_;
    bool exact_ = false;
};

}  // namespace dbe
