// Shared timer registry and the animation time base.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "CORE/CoreFile.h"
#include "velum/Velum_Animation.h"

namespace velum_test {
namespace {

using namespace Velum;

// Records the elapsed value of each call and can run a hook from inside the tick, which lets a
// test change the registry while it is being walked.
class Client : public CTimerObject {
public:
    void timerFired(int32_t elapsed) override {
        calls.push_back(elapsed);
        if (onFire) onFire();
    }
    std::vector<int32_t> calls;
    std::function<void()> onFire;
};

struct TimerTest : ::testing::Test {
    // The registry is shared by the whole process, so it is emptied after each test, even one that
    // stopped at a failed check.
    void TearDown() override { clearTimerClients(true); }
    static void ticks(int n) {
        // Calling the timer procedure directly makes one tick equal one base period and needs no
        // waiting.
        for (int i = 0; i < n; ++i) timerProc(nullptr, WM_TIMER, 0, 0);
    }
};

TEST_F(TimerTest, TheSmallestIntervalSetsTheBaseAndEachClientKeepsItsOwnPace) {
    Client slow, fast;
    EXPECT_TRUE(registerTimerClient(&slow, 15, false));
    EXPECT_EQ(timerBasePeriod(), 15);
    EXPECT_TRUE(registerTimerClient(&fast, 1, true));
    EXPECT_EQ(timerBasePeriod(), 1);
    EXPECT_EQ(fast.calls, std::vector<int32_t>{0}) << "call now gives elapsed 0";
    fast.calls.clear();
    // The base is now 1 ms, so the slow client is due every 15 ticks: 45 / 15 = 3 calls, against
    // 45 for the fast one.
    ticks(45);
    EXPECT_EQ(slow.calls.size(), 3u);
    EXPECT_EQ(fast.calls.size(), 45u);
    unregisterTimerClient(&slow);
    unregisterTimerClient(&fast);
}

TEST_F(TimerTest, ALargerIntervalKeepsTheBaseAndRunsEveryWholeMultiple) {
    Client a, b;
    registerTimerClient(&a, 25, false);
    registerTimerClient(&b, 60, false);
    EXPECT_EQ(timerBasePeriod(), 25);
    // Only whole multiples of the base are possible, so b runs every second tick, at 50 ms rather
    // than 60: 6 / 2 = 3 calls.
    ticks(6);
    EXPECT_EQ(a.calls.size(), 6u);
    EXPECT_EQ(b.calls.size(), 3u) << "reload 60 / 25 = 2";
    unregisterTimerClient(&a);
    unregisterTimerClient(&b);
}

TEST_F(TimerTest, ReRegisteringUpdatesTheEntry) {
    Client a, b;
    registerTimerClient(&a, 10, false);
    registerTimerClient(&b, 10, false);
    // Registering b again changes its interval in place and adds no entry. Its reload becomes 30 /
    // 10 = 3, so six ticks give two calls.
    registerTimerClient(&b, 30, false);
    EXPECT_EQ(timerEntryCount(), 2);
    ticks(6);
    EXPECT_EQ(b.calls.size(), 2u);
    unregisterTimerClient(&a);
    unregisterTimerClient(&b);
}

TEST_F(TimerTest, OnlyTheLastClientAloneKillsTheTimer) {
    {
        Client only;
        registerTimerClient(&only, 20, false);
        EXPECT_NE(timerBasePeriod(), 0);
    }  // the destructor unregisters
    EXPECT_EQ(timerBasePeriod(), 0);
    EXPECT_EQ(timerEntryCount(), 0);

    Client a, b;
    registerTimerClient(&a, 20, false);
    registerTimerClient(&b, 20, false);
    // Neither removal here kills the timer, unlike that of a client which was alone from the
    // start. The next tick leaves the registry empty and calls neither client.
    unregisterTimerClient(&a);
    unregisterTimerClient(&b);
    EXPECT_EQ(timerBasePeriod(), 20) << "two in turn leave it running";
    ticks(1);
    EXPECT_EQ(timerEntryCount(), 0);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(b.calls.empty());
}

TEST_F(TimerTest, AZeroIntervalCountsAsOneMillisecond) {
    Client zero, other;
    EXPECT_TRUE(registerTimerClient(&zero, 0, false));
    // A base of 0 stands for "no timer" in these tests, so an interval of 0 is raised to 1.
    EXPECT_EQ(timerBasePeriod(), 1);
    registerTimerClient(&other, 0, false);
    ticks(3);
    EXPECT_EQ(zero.calls.size(), 3u);
    EXPECT_EQ(other.calls.size(), 3u);
    unregisterTimerClient(&zero);
    unregisterTimerClient(&other);
}

TEST_F(TimerTest, AClientRemovedDuringATickIsNotCalledInIt) {
    Client first, second;
    registerTimerClient(&first, 10, false);
    registerTimerClient(&second, 10, false);
    // The first client is called first and removes the second in the middle of the same tick. The
    // second must then be passed over although it was due.
    first.onFire = [&] { unregisterTimerClient(&second); };
    ticks(1);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    first.onFire = nullptr;
    ticks(1);
    EXPECT_EQ(timerEntryCount(), 1);
    unregisterTimerClient(&first);
}

TEST_F(TimerTest, ThePumpDeliversTheSharedTimer) {
    // Static storage lets the lambda read the clock without a capture, so it can be passed as a
    // plain function.
    static DWORD clock = 1000;
    qor_platform::setTimerClock([] { return clock; });
    Client client;
    registerTimerClient(&client, 20, false);
    // The queue is emptied first, so that messages left from earlier are not counted as
    // deliveries.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Moves the clock by exactly one interval, which makes the timer due without real waiting.
    clock += 20;
    int delivered = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        delivered += msg.message == WM_TIMER;
        DispatchMessageW(&msg);
    }
    EXPECT_GE(delivered, 1);
    EXPECT_EQ(client.calls.size(), static_cast<size_t>(delivered));
    unregisterTimerClient(&client);
    EXPECT_EQ(timerBasePeriod(), 0);
    // Five intervals pass, so a timer still running would have a message ready.
    clock += 100;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "the timer was killed";
    // Takes the test's clock out again so that later tests do not depend on it.
    qor_platform::setTimerClock(nullptr);
}

TEST(Animation, ProgressAndFinishFollowTheLastQuery) {
    Velum_Animation a;
    a.init();
    EXPECT_EQ(a.duration, 100);
    a.start();
    EXPECT_FALSE(a.isFinished());
    // Start in the past instead of waiting: 150 ms ago.
    const uint32_t now = getTickCount();
    a.startTick = static_cast<uint32_t>(now - 150);
    a.lastTick = static_cast<int32_t>(a.startTick);  // as start() left it
    EXPECT_FALSE(a.isFinished()) << "no query since the start";
    // 150 ms of 100 would be 1.5, and progress stops at 1. The query also stores the tick it used,
    // and isFinished looks at that stored tick rather than at the clock.
    EXPECT_FLOAT_EQ(a.getProgress(), 1.0f);
    EXPECT_TRUE(a.isFinished());

    a.startTick = static_cast<uint32_t>(getTickCount() - 100);
    // The end itself still belongs to the animation: a distance of 100 is not finished, 101 is.
    a.lastTick = static_cast<int32_t>(a.startTick + 100);
    EXPECT_FALSE(a.isFinished()) << "t + 100 is not past the end";
    a.lastTick = static_cast<int32_t>(a.startTick + 101);
    EXPECT_TRUE(a.isFinished());

    a.loop = 1;
    a.startTick = static_cast<uint32_t>(getTickCount() - 150);
    const float looped = a.getProgress();
    // Looping keeps the remainder: 150 ms into a 100 ms cycle is 50, so 0.5. The tolerance allows
    // about 5 ms between the two clock readings.
    EXPECT_NEAR(looped, 0.5f, 0.05f);
    EXPECT_FALSE(a.isFinished());
}

TEST(Animation, WrappingTickCountsStillMeasureTheDistance) {
    Velum_Animation a;
    a.init();
    a.startTick = 0xFFFFFFF0u;  // 16 ms before the counter wraps
    a.lastTick = 0x00000060;    // 96 ms after it wrapped: 112 ms in all
    // The distance is taken in 32 bits and wraps along with the counter: 0x60 - 0xFFFFFFF0 = 0x70,
    // which is 112 and past the duration of 100.
    EXPECT_TRUE(a.isFinished());
    a.lastTick = 0x00000050;  // 96 ms in all
    EXPECT_FALSE(a.isFinished());
}

}  // namespace
}  // namespace velum_test
