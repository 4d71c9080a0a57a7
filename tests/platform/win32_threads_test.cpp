#include <windows.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Probe {
    std::atomic<DWORD> idInside{0};
    std::atomic<DWORD> pseudoIdInside{0};
};

DWORD WINAPI recordIds(LPVOID argument) {
    Probe* probe = static_cast<Probe*>(argument);
    probe->idInside = GetCurrentThreadId();
    probe->pseudoIdInside = GetThreadId(GetCurrentThread());
    return 0;
}

TEST(Win32Threads, ThreadIdsAndWaiting) {
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &recordIds, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(probe.idInside.load(), id);
    EXPECT_EQ(probe.pseudoIdInside.load(), id);
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), id);

    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    EXPECT_NE(SetThreadAffinityMask(thread, 0xFFFFFFFFu), 0u); // ended threads keep the request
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
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_TIMEOUT);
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
    std::thread([&] { otherTook = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherTook);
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

} // namespace
