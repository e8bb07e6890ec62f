#pragma once
// Counts the heap allocations of the process and, while `recording`, keeps their callers, so
// that the ones made by our code can be told from the GL driver's. Include it in one file of a
// benchmark program only: it replaces malloc and its relatives.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace allocationcount {
constexpr int kMaxCallers = 1 << 16;
inline std::atomic<uint64_t> allocations{0};
inline std::atomic<bool> recording{false};
inline std::atomic<int> callerCount{0};
inline void* callers[kMaxCallers];

inline void count(void* caller) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!recording.load(std::memory_order_relaxed)) return;
    const int i = callerCount.fetch_add(1, std::memory_order_relaxed);
    if (i < kMaxCallers) callers[i] = caller;
}

// Starts recording callers; returns the allocation count so far.
inline uint64_t start() {
    callerCount = 0;
    recording = true;
    return allocations.load();
}

// Stops recording; the allocations since `before` and, of the recorded ones, those whose
// caller lies in the same object as `anchor` (the program, with the engines linked in
// statically) rather than in a shared library such as the GL driver.
inline void stop(uint64_t before, const void* anchor, uint64_t* all, int* ours) {
    recording = false;
    *all = allocations.load() - before;
    Dl_info self{};
    dladdr(anchor, &self);
    *ours = 0;
    for (int i = 0; i < std::min(callerCount.load(), kMaxCallers); ++i) {
        Dl_info info{};
        if (dladdr(callers[i], &info) && info.dli_fbase == self.dli_fbase) ++*ours;
    }
}
}  // namespace allocationcount

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t size) {
    allocationcount::count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    allocationcount::count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    allocationcount::count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    allocationcount::count(__builtin_return_address(0));
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
}
