// Switches of the allocation counter: whether this thread's allocations are counted and
// whether its nothrow allocations fail. Any source of a test program may include this; the
// replaced operators that read the switches are in allocation_counter.h.
#pragma once
#include <atomic>

namespace qor_test {
inline std::atomic<long> allocations{0};
inline thread_local bool countingAllocations = false;
inline thread_local bool failingNothrowAllocations = false;

// Counts this thread's allocations for the scope's life.
class CountAllocations {
public:
    CountAllocations() {
        allocations.store(0, std::memory_order_relaxed);
        countingAllocations = true;
    }
    ~CountAllocations() { countingAllocations = false; }
    long count() const { return allocations.load(std::memory_order_relaxed); }
};

// Makes this thread's nothrow allocations fail for the scope's life.
class FailNothrowAllocations {
public:
    FailNothrowAllocations() { failingNothrowAllocations = true; }
    ~FailNothrowAllocations() { failingNothrowAllocations = false; }
};
}  // namespace qor_test
