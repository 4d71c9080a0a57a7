// The window layer's shared tables and OLE's initialisation count as instances
// made on several threads at once use them: each thread its own class and windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 200;

// Per thread: how many steps of its rounds failed.
struct Failures {
    int registered = 0;
    int created = 0;
    int unregistered = 0;
};

TEST(WindowThreads, ClassesWindowsAndOleOnFourThreadsAtOnce) {
    const int windowsBefore = qor_platform::liveWindowCount();
    const int oleBefore = qor_platform::oleInitCount();
    std::barrier start(kThreads);
    std::vector<Failures> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::u16string name = u"ThreadClass" + std::u16string(1, char16_t(u'0' + t));
            WNDCLASSW c = {};
            c.lpfnWndProc = DefWindowProcW;
            c.lpszClassName = name.c_str();
            Failures& f = failures[size_t(t)];
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                OleInitialize(nullptr);
                f.registered += RegisterClassW(&c) == 0;
                HWND host = qor_platform::createHostWindow(0, 0, 64, 48);
                HWND child = CreateWindowExW(0, name.c_str(), u"w", WS_CHILD | WS_VISIBLE, 0, 0, 32, 24, host, nullptr,
                                             nullptr, nullptr);
                f.created += !host || !child;
                InvalidateRect(child, nullptr, FALSE);
                // A class with a window left is kept.
                f.unregistered += UnregisterClassW(name.c_str(), nullptr) != FALSE;
                DestroyWindow(host);
                f.unregistered += UnregisterClassW(name.c_str(), nullptr) == FALSE;
                OleUninitialize();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(failures[size_t(t)].registered, 0);
        EXPECT_EQ(failures[size_t(t)].created, 0);
        EXPECT_EQ(failures[size_t(t)].unregistered, 0);
    }
    EXPECT_EQ(qor_platform::liveWindowCount(), windowsBefore) << "a child goes with its host";
    EXPECT_EQ(qor_platform::oleInitCount(), oleBefore);
}

}  // namespace
