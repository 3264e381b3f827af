#include "checked_row_feed.h"

namespace tbltool {

namespace {
constexpr size_t kPieceRows = 256;
// Pieces read ahead at most: the memory stays small however long the file.
constexpr size_t kPiecesAhead = 4;
} // namespace

CheckedRowFeed::CheckedRowFeed(CsvFile &csv, const RowLoader &loader, bool multiColumn)
    : csv_(csv), loader_(loader), multiColumn_(multiColumn), thread_([this] { read(); }) {}

CheckedRowFeed::~CheckedRowFeed() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CheckedRowFeed::read() {
    std::vector<RowLoader::CheckedRow> piece;
    try {
        std::vector<CsvRecord> blanks;
        int row = 0;
        for (CsvRecord record; csv_.next(record);) {
            if (multiColumn_ && record.cells == QStringList{QString()}) {
                blanks.push_back(std::move(record));
                continue;
            }
            for (const CsvRecord &blank : blanks)
                piece.push_back(loader_.check(blank.cells, ++row, blank.line));
            blanks.clear();
            piece.push_back(loader_.check(record.cells, ++row, record.line));
            if (piece.size() >= kPieceRows && !deliver(piece)) return;
        }
        if (!piece.empty() && !deliver(piece)) return;
    } catch (...) {
        // The rows checked before the failure go first.
        if (!piece.empty() && !deliver(piece)) return;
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
        changed_.wait(lock, [this] { return stopped_ || pieces_.size() < kPiecesAhead; });
        if (stopped_) return false;
        pieces_.push_back(std::move(piece));
        if (!spent_.empty()) {
            spent = std::move(spent_.front());
            spent_.pop_front();
        }
    }
    changed_.notify_all();
    spent.clear();
    piece = std::move(spent);
    return true;
}

const RowLoader::CheckedRow *CheckedRowFeed::next() {
    if (next_ == taking_.size()) {
        std::unique_lock lock(mutex_);
        if (!taking_.empty()) spent_.push_back(std::move(taking_));
        taking_.clear();
        next_ = 0;
        changed_.wait(lock, [this] { return !pieces_.empty() || ended_; });
        if (pieces_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return nullptr;
        }
        taking_ = std::move(pieces_.front());
        pieces_.pop_front();
        lock.unlock();
        changed_.notify_all();
    }
    return &taking_[next_++];
}

} // namespace tbltool
