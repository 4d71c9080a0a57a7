// The audio thread's position read: it never waits for an edit holding the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/libFXPingPongEnvelope.h"

namespace {

struct Held : libFX::libFXPingPongEnvelope {
    Held() {
        setSampleRate(44100.0f);
        setTempo(120.0f);
        setLengthInBeats(4.0f);
    }
    CCriticalSection& editLock() { return lock; }
};

TEST(PingPongEnvelopeTryPosition, AnswersAtOnceWhileAnotherThreadHoldsTheLock) {
    Held e;
    e.setPosition(44100.0);
    e.getNextValue(1);
    int index = -5;
    float fraction = -5.0f;
    std::atomic<bool> held{false}, release{false};
    std::thread edit([&] {
        e.editLock().enter();
        held = true;
        while (!release) std::this_thread::yield();
        e.editLock().leave();
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(e.tryGetPosition(&index, &fraction));
    EXPECT_EQ(index, -5);
    EXPECT_EQ(fraction, -5.0f);
    release = true;
    edit.join();

    ASSERT_TRUE(e.tryGetPosition(&index, &fraction));
    int expectedIndex = -5;
    float expectedFraction = -5.0f;
    e.getPosition(&expectedIndex, &expectedFraction);
    EXPECT_EQ(index, expectedIndex);
    EXPECT_EQ(fraction, expectedFraction);
    EXPECT_EQ(index, 0);
    // The thread holding the lock itself reads through it.
    e.editLock().enter();
    EXPECT_TRUE(e.tryGetPosition(&index, &fraction));
    e.editLock().leave();
}

}  // namespace
