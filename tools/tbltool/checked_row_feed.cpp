/*
 * A worker thread reads the CSV records, checks each through the RowLoader into pieces of up to
 * 256 rows, and queues the full pieces, at most four waiting. next() on the caller's thread hands
 * out rows of the current piece and gives used pieces back for the reader to refill. One mutex and
 * one condition variable guard the queues and the ended, stopped and failure state. The destructor
 * sets stopped and joins the thread.
 */
#include "checked_row_feed.h"

namespace tbltool {

namespace {
// Rows a piece holds before it is handed over; the last piece may hold fewer.
constexpr size_t kPieceRows = 256;
// Pieces read ahead at most: the memory stays small however long the file.
constexpr size_t kPiecesAhead = 4;
} // namespace

CheckedRowFeed::CheckedRowFeed(CsvFile &csv, const RowLoader &loader, bool multiColumn)
    : csv_(csv), loader_(loader), multiColumn_(multiColumn), thread_([this] { read(); }) {}

CheckedRowFeed::~CheckedRowFeed() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a deliver waiting on a full queue sees it once woken.
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CheckedRowFeed::read() {
    Piece piece;
    try {
        // A blank line is one empty cell.
        const qsizetype blankEnds[] = {0};
        std::vector<int> blanks; // their lines
        int row = 0;
        auto check = [&](const CsvRow &cells) {
            // The slot is taken before checking; on a throw the count drops again, so the
            // half-filled row is never handed out.
            RowLoader::CheckedRow &into = piece.add();
            try {
                loader_.check(cells, ++row, into);
            } catch (...) {
                --piece.size;
                throw;
            }
        };
        for (CsvRow record; csv_.next(record);) {
            // In a multi-column file, a record of one empty cell is held back. If a record
            // follows, each held blank is checked, in line order, as a one-cell empty row. If the
            // file ends first, the held blanks are dropped.
            if (multiColumn_ && record.count == 1 && record.ends[0] == 0) {
                blanks.push_back(record.line);
                continue;
            }
            for (int line : blanks)
                check(CsvRow{line, {}, blankEnds, 1});
            blanks.clear();
            check(record);
            // False means the feed is being destroyed; the thread returns at once.
            if (piece.size >= kPieceRows && !deliver(piece)) return;
        }
        if (piece.size && !deliver(piece)) return;
    } catch (...) {
        // The rows checked before the failure go first.
        if (piece.size && !deliver(piece)) return;
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool CheckedRowFeed::deliver(Piece &piece) {
    Piece spent;
    {
        std::unique_lock lock(mutex_);
        // Blocks while four pieces wait unread, which bounds memory however long the file.
        changed_.wait(lock, [this] { return stopped_ || pieces_.size() < kPiecesAhead; });
        if (stopped_) return false;
        pieces_.push_back(std::move(piece));
        // Takes a spent piece to reuse when one is waiting; otherwise `spent` stays an empty
        // piece.
        if (!spent_.empty()) {
            spent = std::move(spent_.front());
            spent_.pop_front();
        }
    }
    changed_.notify_all();
    // Only the count is reset, so the rows keep their memory for refilling.
    spent.size = 0;
    piece = std::move(spent);
    return true;
}

const RowLoader::CheckedRow *CheckedRowFeed::next() {
    // The current piece is used up: it goes back to the reader, and the call waits for the next
    // piece.
    if (next_ == taking_.size) {
        std::unique_lock lock(mutex_);
        if (taking_.size) spent_.push_back(std::move(taking_));
        taking_ = Piece();
        next_ = 0;
        changed_.wait(lock, [this] { return !pieces_.empty() || ended_; });
        // No piece and ended: rethrow the recorded failure, or answer null at the true end.
        if (pieces_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return nullptr;
        }
        taking_ = std::move(pieces_.front());
        pieces_.pop_front();
        lock.unlock();
        // Wakes a reader that was waiting for room in the queue.
        changed_.notify_all();
    }
    // Valid until the next call, which may give taking_ back to the reader.
    return &taking_.rows[next_++];
}

} // namespace tbltool
