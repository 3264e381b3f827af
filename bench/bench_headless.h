// The check without a window, in this process: the check's own code on a
// console-like part of the window that shows nothing, with the heap
// allocations its walk of the article table makes.
#pragma once

#include <QString>

#include <cstdint>

namespace bench {

struct HeadlessCheck {
    double scanMs = 0, bookedMs = 0;
    // Heap blocks handed out during the scan (the walk of the article
    // table in number order) and during the reads of the booked quantities.
    uint64_t scanAllocations = 0, bookedAllocations = 0;
    int articles = 0, resultRows = 0;
    QString verdict;
};

// Runs the scan and the booked quantities on the host tables of `folder`
// (local tables) as "Überprüfen" runs them.
HeadlessCheck RunHeadlessCheck(const QString &folder);

} // namespace bench
