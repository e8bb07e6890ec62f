#pragma once
// Counts the heap allocations this thread makes while an instance lives (other threads' are
// not counted): per-frame paths must make none. The test program's operator new does the
// counting.
namespace enginetest {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    long count() const { return count_; }

private:
    long count_ = 0;
    long* outer_;
};

}  // namespace enginetest
