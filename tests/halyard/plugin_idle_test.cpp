// The idle list over the thread-less timer and message pump, and stopping a
// worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <windows.h>

#include "CORE/CoreThreads.h"
#include "fake_fixture.h"
#include "halyard/IdleList.h"
#include "halyard/KillThread.h"

using namespace Halyard;

namespace {

// Drives the idle list, the timers and the message pump with a clock that the tests move by hand.
// PluginIdleTest installs testClock, and pump() adds to g_now and dispatches what has become due,
// so most ticks need no waiting. The list, its timer and its interval are shared by all editors,
// which is why the fixture empties the list before and after each test. The thread stop and
// GetMessageW tests do without the fixture and run in real time.
std::atomic<DWORD> g_now{0};
DWORD testClock() { return g_now; }

struct Editor : IPluginEditor {
    bool opened = false;
    int idles = 0;
    bool isOpen() override { return opened; }
    void idle() override { ++idles; }
    // The flag rises before the editor is listed, and close() removes it before the flag falls, so
    // a listed editor reports itself open.
    void open() {
        opened = true;
        IdleList::add(this);
    }
    void close() {
        IdleList::remove(this);
        opened = false;
    }
};

class PluginIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        qor_platform::setTimerClock(&testClock);
        IdleList::stopAndClear();
    }
    void TearDown() override {
        // The list's timer is stopped while the test clock is still installed, and the clock is
        // given back afterwards.
        IdleList::stopAndClear();
        qor_platform::setTimerClock(nullptr);
    }
    // Advances the clock and dispatches what the pump holds; answers the ticks.
    int pump(DWORD ms) {
        g_now += ms;
        int ticks = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_TIMER) ++ticks;
            DispatchMessageW(&m);
        }
        return ticks;
    }
};

}  // namespace

TEST_F(PluginIdleTest, OneTimerServesEveryEditorAndStopsWhenEmpty) {
    Editor a, b;
    a.open();
    b.open();
    EXPECT_TRUE(IdleList::isTimerRunning());
    EXPECT_EQ(pump(10), 0);  // not due yet
    // 10 + 15 reaches the 25 ms interval. Two open editors still give a single tick, which idles
    // both.
    EXPECT_EQ(pump(15), 1);  // one timer for both
    EXPECT_EQ(a.idles, 1);
    EXPECT_EQ(b.idles, 1);
    EXPECT_EQ(pump(25), 1);
    EXPECT_EQ(a.idles, 2);

    a.close();
    b.close();
    // Closing marks the entries but leaves the timer alone. The next tick sweeps them out and,
    // finding the list empty, stops the timer.
    EXPECT_TRUE(IdleList::isTimerRunning());
    EXPECT_EQ(pump(25), 1);  // drops both entries and stops
    EXPECT_EQ(IdleList::entryCount(), 0);
    EXPECT_FALSE(IdleList::isTimerRunning());
    EXPECT_EQ(pump(100), 0);
    EXPECT_EQ(a.idles, 2);

    a.open();
    EXPECT_TRUE(IdleList::isTimerRunning());
    EXPECT_EQ(pump(25), 1);
    EXPECT_EQ(a.idles, 3);
}

TEST_F(PluginIdleTest, RemovedAndAddedAgainIdlesOnce) {
    Editor a;
    a.open();
    a.close();
    a.open();
    // The closed entry waits for the next tick beside the new one, so the same editor is listed
    // twice. That tick must drop the old entry without idling it.
    EXPECT_EQ(IdleList::entryCount(), 2);
    pump(25);
    EXPECT_EQ(IdleList::entryCount(), 1);
    EXPECT_EQ(a.idles, 1);
}

TEST_F(PluginIdleTest, TickSkipsWhileAnotherThreadHoldsTheList) {
    // An editor whose idle waits holds the list's lock on a worker's tick.
    struct Blocking : Editor {
        // 1 asks the next idle to hold, 2 says it is holding, and 3 lets it go on.
        std::atomic<int> stage{0};
        void idle() override {
            Editor::idle();
            if (stage.load() == 1) {
                stage = 2;
                while (stage.load() == 2) Sleep(0);
            }
        }
    };
    Editor a;
    Blocking blocker;
    a.open();
    blocker.open();
    blocker.stage = 1;
    CThread worker([] { IdleList::timerProc(nullptr, WM_TIMER, 1, 0); }, 0);
    while (blocker.stage.load() != 2) Sleep(0);
    // a was added first, so the worker's tick had idled it before it got stuck in blocker.
    EXPECT_EQ(a.idles, 1);
    // This call must not wait for the lock: the stage that frees the worker is set further down on
    // this same thread.
    IdleList::timerProc(nullptr, WM_TIMER, 1, 0);  // returns at once, idles nobody
    EXPECT_EQ(a.idles, 1);
    EXPECT_EQ(blocker.stage.load(), 2);
    blocker.stage = 3;
    worker.join();
    IdleList::timerProc(nullptr, WM_TIMER, 1, 0);
    EXPECT_EQ(a.idles, 2);
    a.close();
    blocker.close();
}

TEST_F(PluginIdleTest, TimersBelongToTheirThreadAndKillStopsThem) {
    static int fired;
    fired = 0;
    // With a null window Win32 picks the timer's ID itself, so the returned one is kept for
    // KillTimer and not the 7.
    UINT_PTR id = SetTimer(nullptr, 7, 30, [](HWND, UINT, UINT_PTR, DWORD) { ++fired; });
    ASSERT_NE(id, 0u);
    std::atomic<bool> otherSaw{false};
    CThread other(
        [&] {
            MSG m;
            otherSaw = PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) != 0;
        },
        0);
    g_now += 30;
    other.join();
    EXPECT_FALSE(otherSaw.load());
    // The clock has already moved by 30 ms, so a pump of 0 finds the timer due on the thread that
    // set it.
    EXPECT_EQ(pump(0), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    EXPECT_EQ(pump(60), 0);
}

TEST(PluginThreadStop, KillReturnsOnceThePollingWorkerEnded) {
    static std::atomic<bool> ended;
    ended = false;
    HANDLE worker = startThread(
        [](LPVOID) -> DWORD {
            while (!qor_platform::threadStopRequested()) Sleep(1);
            ended = true;
            return 0;
        },
        nullptr, 0);
    ASSERT_NE(worker, nullptr);
    // Gives the worker time to run and shows that it does not end before it is asked to.
    Sleep(5);
    EXPECT_FALSE(ended.load());
    killThread(worker);
    EXPECT_TRUE(ended.load());
}

TEST(PluginMessagePump, GetMessageWaitsForTimersAndEndsOnQuit) {
    static int fired;
    fired = 0;
    const UINT_PTR id = SetTimer(nullptr, 1, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++fired; });
    MSG m;
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);  // waits on the system clock
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, id);
    DispatchMessageW(&m);
    EXPECT_EQ(fired, 1);
    // Stopped before the posted messages are read, so that no further tick comes in between.
    KillTimer(nullptr, id);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 7, 0);
    // The quit is handed out after the message posted before it. GetMessageW then answers FALSE,
    // with the exit code 3 in wParam.
    PostQuitMessage(3);
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

TEST_F(PluginIdleTest, NewIntervalRestartsARunningTimerAndWaitsForAStoppedOne) {
    Editor a;
    a.open();
    EXPECT_EQ(pump(IdleList::kIntervalMs), 1);
    // The running timer starts over with the new length: 9 ms bring nothing and the tenth brings
    // the tick.
    IdleList::setInterval(10);
    EXPECT_EQ(IdleList::interval(), 10);
    EXPECT_TRUE(IdleList::isTimerRunning());
    EXPECT_EQ(pump(9), 0);
    EXPECT_EQ(pump(1), 1);
    EXPECT_EQ(pump(10), 1);
    a.close();
    IdleList::stopAndClear();
    IdleList::setInterval(40);
    EXPECT_FALSE(IdleList::isTimerRunning());
    IdleList::setInterval(0);  // refused
    EXPECT_EQ(IdleList::interval(), 40);
    Editor b;
    b.open();
    EXPECT_EQ(pump(39), 0);
    EXPECT_EQ(pump(1), 1);
    b.close();
    // Put back by hand, since SetUp and TearDown clear the list but do not set the interval.
    IdleList::setInterval(IdleList::kIntervalMs);
}
