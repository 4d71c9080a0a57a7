/*
 * Exercises threads, waits, events and critical sections through the Win32 calls, then checks when
 * a thread counts as ended. Threads work on objects on the test's stack, so a test waits for them
 * before those objects go. The later tests share one thread function, runToTheEnd, whose LastSteps
 * lets a test hold the thread back and see whether its thread-local destructor has finished. Some
 * also check the count that qor_platform::joinThreads returns, so threads left by earlier tests
 * have to be joined before the counting starts.
 */
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Probe {
    std::atomic<DWORD> idInside{0};
    std::atomic<DWORD> pseudoIdInside{0};
};

DWORD WINAPI recordIds(LPVOID argument) {
    Probe* probe = static_cast<Probe*>(argument);
    probe->idInside = GetCurrentThreadId();
    // GetCurrentThread gives a pseudo-handle that means whichever thread uses it, so it has to be
    // resolved here, inside the new thread, to yield that thread's id.
    probe->pseudoIdInside = GetThreadId(GetCurrentThread());
    return 0;
}

TEST(Win32Threads, ThreadIdsAndWaiting) {
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &recordIds, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // An ended thread stays signalled, so a second wait succeeds at once, even with a zero
    // timeout.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(probe.idInside.load(), id);
    EXPECT_EQ(probe.pseudoIdInside.load(), id);
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), id);

    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    EXPECT_NE(SetThreadAffinityMask(thread, 0xFFFFFFFFu), 0u);  // ended threads keep the request
    EXPECT_EQ(SetThreadAffinityMask(thread, 0), 0u);

    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST(Win32Threads, NamedEventsAreOpenedByName) {
    const char16_t* name = u"QorTestEvent";
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name), nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, name);
    ASSERT_NE(created, nullptr);
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    ASSERT_NE(opened, nullptr);
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, name);
    // CreateEventW also succeeds on an existing name and only the last error tells that no new
    // event was made, so it is read before any other call.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_TIMEOUT);
    // Set through one handle and awaited through another, which shows that both refer to the same
    // event.
    std::thread setter([opened] { SetEvent(opened); });
    EXPECT_EQ(WaitForSingleObject(created, INFINITE), WAIT_OBJECT_0);
    setter.join();
    // Manual reset: it stays set.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(opened, 10), WAIT_OBJECT_0);

    CloseHandle(created);
    CloseHandle(opened);
    HANDLE last = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    EXPECT_NE(last, nullptr) << "one handle is still open";
    CloseHandle(again);
    CloseHandle(last);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Win32Threads, AutoResetEventReleasesOneWait) {
    // Auto-reset and set from the start: the first wait takes the signal, so the second finds the
    // event unset and times out.
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(SetEvent(nullptr));
    CloseHandle(event);
}

TEST(Win32Threads, CriticalSectionIsRecursiveAndExclusive) {
    CRITICAL_SECTION section{};
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 0x80000400u));
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    bool otherTook = true;
    // The try has to come from another thread, since the owner's own try succeeds. Joining at once
    // makes otherTook ready to read on the next line.
    std::thread([&] { otherTook = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherTook);
    // This thread entered twice, so it has to leave twice before another thread can get in.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    // Contended: sleepers are woken and every increment lands.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 50000; ++i) {
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 150000);
    std::thread([&] {
        otherTook = TryEnterCriticalSection(&section);
        LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherTook);
    DeleteCriticalSection(&section);
}

}  // namespace

namespace {

// Marks `gone` from a thread-local destructor, the last thing a thread runs,
// after a pause so that a wait that returns early would see it unset.
struct LastSteps {
    std::atomic<bool> started{false};
    std::atomic<bool> release{true};
    std::atomic<bool> gone{false};
};

struct GoneOnExit {
    LastSteps* steps = nullptr;
    ~GoneOnExit() {
        if (!steps) return;
        Sleep(30);
        steps->gone = true;
    }
};
thread_local GoneOnExit tGoneOnExit;

DWORD WINAPI runToTheEnd(LPVOID argument) {
    LastSteps* steps = static_cast<LastSteps*>(argument);
    // Using the thread-local here creates it in this thread, which is what makes its destructor
    // run when the thread exits.
    tGoneOnExit.steps = steps;
    steps->started = true;
    while (!steps->release.load()) Sleep(1);
    return 0;
}

}  // namespace

TEST(Win32Threads, AWaitReturnsOnceTheThreadHasEnded) {
    // Covers the unbounded and the bounded wait. Each round has its own steps, which the thread's
    // destructor still writes to, so the wait must not return before that destructor is done.
    for (DWORD timeout : {INFINITE, 5000u}) {
        LastSteps steps;
        HANDLE thread = CreateThread(nullptr, 0, &runToTheEnd, &steps, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, timeout), WAIT_OBJECT_0);
        EXPECT_TRUE(steps.gone.load()) << "timeout " << timeout;
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(Win32Threads, SeveralWaitersOfOneThreadAllSeeItEnded) {
    qor_platform::joinThreads();  // whatever earlier tests left
    LastSteps steps;
    steps.release = false;
    HANDLE thread = CreateThread(nullptr, 0, &runToTheEnd, &steps, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!steps.started.load()) Sleep(1);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    std::atomic<int> sawGone{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 && steps.gone.load()) sawGone.fetch_add(1);
        });
    // Gives the waiters time to block before the release; the expected count also holds for one
    // that starts waiting later.
    Sleep(5);
    steps.release = true;
    for (std::thread& w : waiters) w.join();
    EXPECT_EQ(sawGone.load(), 4);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(qor_platform::joinThreads(), 0) << "joined once, by the first wait";
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Win32Threads, AThreadClosedUnwaitedRunsOnAndTheUnloadHookJoinsIt) {
    qor_platform::joinThreads();
    LastSteps running, ended;
    running.release = false;
    HANDLE first = CreateThread(nullptr, 0, &runToTheEnd, &running, 0, nullptr);
    HANDLE second = CreateThread(nullptr, 0, &runToTheEnd, &ended, 0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    while (!running.started.load()) Sleep(1);
    EXPECT_FALSE(running.gone.load()) << "closing the handle does not stop the thread";
    // joinThreads blocks until the held thread ends, so the release has to come from another
    // thread meanwhile.
    std::thread releaser([&] {
        Sleep(20);
        running.release = true;
    });
    // Joins the one still running as well as one that may have ended already.
    const int joined = qor_platform::joinThreads();
    releaser.join();
    // The held thread is still there to be joined, while the other may have ended already, so both
    // 1 and 2 are accepted.
    EXPECT_GE(joined, 1);
    EXPECT_LE(joined, 2);
    EXPECT_TRUE(running.gone.load());
    EXPECT_TRUE(ended.gone.load());
    EXPECT_EQ(qor_platform::joinThreads(), 0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED) << "the handle is gone";
}
