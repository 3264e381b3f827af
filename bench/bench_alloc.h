// Heap allocations counted: this program's malloc, calloc and realloc
// (which operator new and Qt's containers call too) count every block they
// hand out, from any thread, before passing to the C library's own.
#pragma once

#include <cstdint>

namespace bench {

// Blocks handed out since the program started.
uint64_t Allocations();

} // namespace bench
