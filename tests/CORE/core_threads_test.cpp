/*
 * Exercises the lock, the event, the thread helpers, the thread object and the reader gate by
 * running real threads against them. Results pass from the other threads through flags and plain
 * variables that are read after a join, an event or a wait on a flag. Several helpers join in
 * their destructors, so the tests must let the other thread finish before the scope ends, or they
 * would hang.
 */
#include "CORE/CoreThreads.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/wait_for.h"

namespace {

class CoreLock : public ::testing::Test {
protected:
    void SetUp() override { lock_.create(); }
    void TearDown() override { lock_.destroy(); }

    // tryEnter from a thread that does not hold the lock.
    bool takenElsewhere() {
        // True means the lock was free. The probing thread leaves it again before ending, so the
        // probe does not change the lock's state, and the join puts the write to taken before the
        // read.
        bool taken = false;
        std::thread other([&] {
            taken = lock_.tryEnter();
            if (taken) lock_.leave();
        });
        other.join();
        return taken;
    }

    CCriticalSection lock_;
};

TEST_F(CoreLock, OwnerMayEnterAgainAndLeavesOncePerEnter) {
    EXPECT_NE(lock_.section, nullptr);
    lock_.enter();
    EXPECT_TRUE(lock_.tryEnter());
    // The lock has been entered twice here, so one leave is not enough to free it for others.
    EXPECT_FALSE(takenElsewhere());
    lock_.leave();
    EXPECT_FALSE(takenElsewhere());
    lock_.leave();
    EXPECT_TRUE(takenElsewhere());
}

TEST_F(CoreLock, ScopedLockExcludesOtherThreads) {
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The counter is a plain long, so without mutual exclusion increments could be
                // lost and the sum fall short of 4 * 20000 = 80000.
                CScopedLock guard(&lock_);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

TEST_F(CoreLock, ScopedLockUnlockLeavesOnlyOnce) {
    {
        CScopedLock outer(&lock_);
        {
            CScopedLock inner(&lock_);
            // The guard's destructor still runs after this. A second leave there would undo the
            // outer guard's enter, which the check after the inner block would notice.
            inner.unlock();
            EXPECT_FALSE(takenElsewhere());  // the outer guard still holds it
        }
        EXPECT_FALSE(takenElsewhere());
    }
    EXPECT_TRUE(takenElsewhere());

    CScopedLock none(nullptr);
    none.unlock();
}

TEST(CoreThreadEvent, SetBeforeWaitMakesEveryWaitReturn) {
    Core::Threads::ThreadEvent event;
    EXPECT_FALSE(event.isSignalled());
    // Set before anyone waits, so both waits have to return from the stored state and not from a
    // wake-up.
    event.set();
    event.wait();
    event.wait();
    EXPECT_TRUE(event.isSignalled());

    // With auto-reset the flag is cleared, and the event itself stays set.
    event.setAutoReset(true);
    event.wait();
    EXPECT_FALSE(event.isSignalled());
    event.wait();
}

struct StartRecord {
    Core::Threads::ThreadEvent* ready;
    int input;
    int answer;
};

DWORD WINAPI takeOver(LPVOID argument) {
    StartRecord* record = static_cast<StartRecord*>(argument);
    const int copied = record->input;
    record->answer = copied * 2;
    record->ready->set();
    return 0;
}

TEST(CoreThreadEvent, HandsStartUpDataToANewThread) {
    for (int round = 0; round < 20; ++round) {
        Core::Threads::ThreadEvent ready;
        // The answer starts at -1, which no round * 2 can equal, so an answer the thread never
        // wrote is noticed.
        StartRecord record{&ready, round, -1};
        HANDLE thread = startThread(&takeOver, &record, THREAD_PRIORITY_LOWEST);
        ASSERT_NE(thread, nullptr);
        ready.wait();
        EXPECT_EQ(record.answer, round * 2);
        // The event and the record live on this stack frame, and the new thread may still be
        // inside set() when wait returns. Waiting for the thread to end keeps both alive long
        // enough.
        EXPECT_EQ(waitForHandle(thread), WAIT_OBJECT_0);
        closeHandleIfSet(thread);
    }
}

DWORD WINAPI doNothing(LPVOID) { return 0; }

TEST(CoreThreadHelpers, StartThreadSetsOnlyANonZeroPriority) {
    HANDLE normal = startThread(&doNothing, nullptr, 0);
    HANDLE low = startThread(&doNothing, nullptr, THREAD_PRIORITY_BELOW_NORMAL);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(low, nullptr);
    // Either thread may already have ended; its handle stays open until closeHandleIfSet.
    EXPECT_EQ(GetThreadPriority(normal), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(GetThreadPriority(low), THREAD_PRIORITY_BELOW_NORMAL);
    waitForHandle(normal);
    waitForHandle(low);
    closeHandleIfSet(normal);
    closeHandleIfSet(low);
    closeHandleIfSet(nullptr);
    EXPECT_EQ(waitForHandle(nullptr), WAIT_FAILED);
}

TEST(CoreThreadHelpers, SleepMs) {
    sleepMs(0);
    // Negative times must return at once. Read as an unsigned 32-bit count, -5 would be 4294967291
    // ms, almost 50 days.
    sleepMs(-5);
    sleepMs(INT32_MIN);
    const auto before = std::chrono::steady_clock::now();
    sleepMs(15);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(15));
}

TEST(CoreThread, JoinWaitsForTheBody) {
    std::atomic<bool> done{false};
    CThread* thread = new CThread(
        [&] {
            sleepMs(10);
            done = true;
        },
        0);
    ASSERT_NE(thread->getHandle(), nullptr);
    // The constructor's second argument holds flags, not a priority: with 0 the thread still runs
    // below normal.
    EXPECT_EQ(GetThreadPriority(thread->getHandle()), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(thread->isOtherThread());
    thread->join();
    EXPECT_TRUE(done);
    thread->destroy(0);
    EXPECT_EQ(thread->getHandle(), nullptr);
    thread->join();  // no handle: returns at once
    delete thread;
}

TEST(CoreThread, JoinFromItsOwnBodyReturnsAtOnce) {
    // The body needs the pointer that new returns, but may run before it is assigned. The promise
    // makes it wait for the value.
    std::promise<CThread*> self;
    std::shared_future<CThread*> selfFuture = self.get_future().share();
    // Both flags start at the opposite of what is expected, so a body that never ran fails the
    // test.
    std::atomic<bool> sawHandle{false};
    std::atomic<bool> wasOther{true};
    CThread* thread = new CThread(
        [selfFuture, &sawHandle, &wasOther] {
            CThread* me = selfFuture.get();
            sawHandle = me->getHandle() != nullptr;
            wasOther = me->isOtherThread();
            me->join();
        },
        0);
    self.set_value(thread);
    thread->join();
    EXPECT_TRUE(sawHandle);
    EXPECT_FALSE(wasOther);
    delete thread;
}

TEST(CoreThread, SelfDeletingThreadFreesItselfAfterTheBody) {
    for (int round = 0; round < 50; ++round) {
        auto token = std::make_shared<int>(round);
        std::weak_ptr<int> watch = token;
        std::atomic<bool> ran{false};
        // The pointer is not kept, because the object may be gone as soon as the body ends. After
        // token.reset() the body's copy is the last owner, so watch expires when that copy is
        // destroyed.
        new CThread([token, &ran] { ran = true; }, CThread::kDeleteWhenDone);
        token.reset();
        // The body (and the token it holds) goes when the object is deleted.
        for (int i = 0; i < 5000 && !watch.expired(); ++i) sleepMs(1);
        EXPECT_TRUE(watch.expired()) << round;
        EXPECT_TRUE(ran) << round;
    }
}

}  // namespace

namespace {

// A writer's waitForReaders on a thread of its own; returned once it has.
struct Writer {
    explicit Writer(CReaderGate& gate)
        : thread([this, &gate] {
              gate.waitForReaders();
              returned = true;
          }) {}
    ~Writer() { thread.join(); }
    // Declared before thread, since members are initialised in this order and the thread writes
    // the flag as soon as it starts.
    std::atomic<bool> returned{false};
    std::thread thread;
};

// A pass held on a thread of its own until release.
struct HeldPass {
    // Returns only after waiting for the pass to be taken. release must be called before
    // destruction, as destroying a joinable std::thread ends the program.
    explicit HeldPass(CReaderGate& gate)
        : thread([this, &gate] {
              CReaderGate::Pass pass(gate);
              entered = true;
              qor_test::waitForFlag(leave);
          }) {
        qor_test::waitForFlag(entered);
    }
    void release() {
        leave = true;
        thread.join();
    }
    std::atomic<bool> entered{false}, leave{false};
    std::thread thread;
};

}  // namespace

TEST(CoreReaderGate, WriterWaitsForAPassTakenBeforeItAndNoLonger) {
    CReaderGate gate;
    HeldPass reader(gate);
    {
        Writer writer(gate);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(writer.returned.load()) << "the reader still holds its pass";
        // Must come before the closing brace, where the writer's destructor joins a thread that is
        // waiting for this pass.
        reader.release();
    }
    // Nothing held: a writer returns at once.
    gate.waitForReaders();
}

TEST(CoreReaderGate, PassesTakenAfterTheWriterNeverHoldItUp) {
    CReaderGate gate;
    std::atomic<bool> stop{false};
    HeldPass first(gate);
    Writer writer(gate);
    // Readers that keep coming, with a pass always open among them.
    std::vector<std::thread> later;
    for (int t = 0; t < 2; ++t)
        later.emplace_back([&] {
            while (!stop.load()) CReaderGate::Pass pass(gate);
        });
    first.release();
    EXPECT_TRUE(qor_test::waitForFlag(writer.returned)) << "passes taken after the writer held it up";
    // The readers keep running until the check is done, then stop before the writer's destructor
    // joins.
    stop = true;
    for (std::thread& t : later) t.join();
}

TEST(CoreReaderGate, WriterDoesNotWaitForItsOwnPasses) {
    CReaderGate gate, other;
    // Held through pointers so that they can be released before the scope ends. The writer,
    // declared later, is destroyed first and would otherwise join while these passes still block
    // it.
    auto outer = std::make_unique<CReaderGate::Pass>(gate);
    auto inner = std::make_unique<CReaderGate::Pass>(other);
    auto nested = std::make_unique<CReaderGate::Pass>(gate);
    gate.waitForReaders();
    other.waitForReaders();
    // Another thread does wait for them.
    Writer writer(gate);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(writer.returned.load());
    nested.reset();
    inner.reset();
    outer.reset();
    EXPECT_TRUE(qor_test::waitForFlag(writer.returned)) << "the writer still waits with every pass gone";
}
