#include "bench_alloc.h"

#include <atomic>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
}

namespace {
std::atomic<uint64_t> allocations{0};
} // namespace

namespace bench {

uint64_t Allocations() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace bench

// Defined in the executable, these take the place of the C library's for
// every library the program loads; free stays the library's, which takes
// back what its own functions handed out.
extern "C" {

void *malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

} // extern "C"
