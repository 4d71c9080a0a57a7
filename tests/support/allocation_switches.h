// Switches of the allocation counter: whether this thread's allocations are counted and
// whether its nothrow allocations fail. Any source of a test program may include this; the
// replaced allocators that read the switches are in allocation_counter.h.
#pragma once

namespace qor_test {
// Per thread: a thread counts only what it allocates itself.
inline thread_local long allocations = 0;
inline thread_local bool countingAllocations = false;
inline thread_local bool failingNothrowAllocations = false;
// Told of each of this thread's allocations while set, counted or not (the
// real-time guard's count of a marked thread).
inline thread_local void (*allocationSeen)() = nullptr;

// Counts this thread's allocations (operator new, malloc, calloc, realloc and the
// aligned kinds) for the scope's life.
class CountAllocations {
public:
    CountAllocations() {
        allocations = 0;
        countingAllocations = true;
    }
    ~CountAllocations() { countingAllocations = false; }
    long count() const { return allocations; }
};

// Makes this thread's nothrow allocations fail for the scope's life.
class FailNothrowAllocations {
public:
    FailNothrowAllocations() { failingNothrowAllocations = true; }
    ~FailNothrowAllocations() { failingNothrowAllocations = false; }
};
}  // namespace qor_test
