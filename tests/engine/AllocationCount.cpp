#include "tests/engine/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long* counter = nullptr;

void* allocate(std::size_t size) noexcept {
    if (counter) ++*counter;
    return std::malloc(size ? size : 1);
}
}  // namespace

namespace enginetest {
AllocationCount::AllocationCount() : outer_(counter) { counter = &count_; }
AllocationCount::~AllocationCount() { counter = outer_; }
}  // namespace enginetest

// Every form but the aligned ones, which the library makes and frees on its own, so that the
// sanitizers see matching pairs.
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
