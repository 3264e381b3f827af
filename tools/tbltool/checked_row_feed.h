// The rows of a CSV file read and checked on a thread of their own, a piece
// at a time, while the rows before them are written: reading and checking
// cost about as much as writing, and a machine has more than one core.
#pragma once

#include "csv.h"
#include "row_loader.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tbltool {

class CheckedRowFeed {
public:
    // Starts reading the records after the header, which the caller has
    // taken. Blank lines at the end are an editor's doing, not empty
    // records, once the header shows that a record has more than one cell
    // (`multiColumn`): they wait until a record follows them.
    CheckedRowFeed(CsvFile &csv, const RowLoader &loader, bool multiColumn);
    // Stops the reading and waits for it.
    ~CheckedRowFeed();
    CheckedRowFeed(const CheckedRowFeed &) = delete;
    CheckedRowFeed &operator=(const CheckedRowFeed &) = delete;

    // The next row in file order, valid until the next call; null after the
    // last. A malformed record or a cell that does not fit is thrown where
    // its row would come.
    const RowLoader::CheckedRow *next();

private:
    // Rows checked into it, of `rows`, which keep their memory when the piece
    // comes back to be filled again.
    struct Piece {
        std::vector<RowLoader::CheckedRow> rows;
        size_t size = 0;
        RowLoader::CheckedRow &add() {
            if (size == rows.size()) rows.emplace_back();
            return rows[size++];
        }
    };
    void read();
    // Hands a piece over and takes an empty one; false when the reading is
    // to stop.
    bool deliver(Piece &piece);

    CsvFile &csv_;
    const RowLoader &loader_;
    const bool multiColumn_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;
    // Pieces written, back to the reader to be filled again: a row's memory
    // stays with the thread that took it, which keeps the two threads'
    // heaps apart.
    std::deque<Piece> spent_;
    std::exception_ptr failure_;
    bool ended_ = false;   // no piece will follow
    bool stopped_ = false; // the reading is to stop

    Piece taking_;
    size_t next_ = 0;
    std::thread thread_;
};

} // namespace tbltool
