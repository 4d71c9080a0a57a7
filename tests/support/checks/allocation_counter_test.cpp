// The allocation counter sees every allocator, and a thread counts only its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "allocation_counter.h"

namespace {

// The allocation escapes here, so that it is not folded away.
void* volatile g_sink = nullptr;

// The count is read while the counter is still in scope, so it covers what allocate does and
// nothing after it. The caller owns the returned block.
void* counted(void* (*allocate)(), long& count) {
    qor_test::CountAllocations counter;
    void* p = allocate();
    g_sink = p;
    count = counter.count();
    return p;
}

TEST(AllocationCounter, SeesEveryAllocator) {
    struct Allocator {
        const char* name;
        void* (*allocate)();
    };
    const Allocator allocators[] = {
        {"operator new", [] { return static_cast<void*>(new int(1)); }},
        {"nothrow new", [] { return static_cast<void*>(new (std::nothrow) int(1)); }},
        {"malloc", [] { return std::malloc(16); }},
        {"calloc", [] { return std::calloc(4, 4); }},
        {"realloc", [] { return std::realloc(nullptr, 16); }},
        {"aligned_alloc", [] { return std::aligned_alloc(64, 64); }},
    };
    for (const Allocator& a : allocators) {
        // Starts at a value no real count can have, so a count left unwritten fails the check.
        long count = -1;
        void* p = counted(a.allocate, count);
        ASSERT_NE(p, nullptr) << a.name;
        // Also right for the blocks from new, since the replaced operator new takes them from
        // malloc.
        std::free(p);
        // One, not two, for operator new as well: it adds nothing itself and is counted in the
        // malloc it calls.
        EXPECT_EQ(count, 1) << a.name;
    }
    long none = -1;
    counted([]() -> void* { return nullptr; }, none);
    EXPECT_EQ(none, 0);
}

TEST(AllocationCounter, EachThreadCountsOnlyItsOwn) {
    // Goes from 0 to 1 once the main thread is counting, and to 2 once the worker has finished.
    // The worker's allocations thus fall inside the main thread's counting scope; otherwise a main
    // count of 0 would prove nothing.
    std::atomic<int> step{0};
    long workerCount = -1;
    // Started before counting: making a thread allocates on its starter.
    std::thread worker([&] {
        while (step.load() != 1) std::this_thread::yield();
        qor_test::CountAllocations counter;
        for (int k = 0; k < 2; ++k) {
            g_sink = std::malloc(32);
            // Freeing is not counted, so two rounds give 2.
            std::free(g_sink);
        }
        workerCount = counter.count();
        step.store(2);
    });
    long mainCount = -1;
    {
        qor_test::CountAllocations counter;
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        mainCount = counter.count();
    }
    // The join also makes the plain workerCount readable here.
    worker.join();
    EXPECT_EQ(workerCount, 2);
    EXPECT_EQ(mainCount, 0) << "the other thread's allocations are not this one's";
}

}  // namespace
