// The audio thread's position read and table render: they never wait for an
// edit holding the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/libFXPingPongEnvelope.h"
#include "tests/support/wait_for.h"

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

// The render after an edit finds the lock held: the block reads the last table,
// and the next block after the edit renders the new one.
TEST(PingPongEnvelopeTryPosition, RenderKeepsTheLastTableWhileAnotherThreadHoldsTheLock) {
    Held e;
    e.getNextValue(1);
    const std::vector<float> old(e.table, e.table + Held::kTableSize);
    e.insertPoint(0, EnvelopePoint(500.0, 1.0f, 0.0f, 0));
    ASSERT_TRUE(e.isDirty());
    std::atomic<bool> held{false}, release{false}, rendered{false};
    std::thread edit([&] {
        e.editLock().enter();
        held = true;
        while (!release) std::this_thread::yield();
        e.editLock().leave();
    });
    while (!held) std::this_thread::yield();
    // A render that waits for the lock is let through once the bounded wait is over.
    std::thread render([&] {
        e.getNextValue(1);
        rendered = true;
    });
    const bool renderedWhileHeld = qor_test::waitForFlag(rendered);
    bool dirty = false;
    std::vector<float> table;
    if (renderedWhileHeld) {
        dirty = e.isDirty();
        table.assign(e.table, e.table + Held::kTableSize);
    }
    release = true;
    render.join();
    edit.join();
    ASSERT_TRUE(renderedWhileHeld) << "the render waited for the lock";
    EXPECT_TRUE(dirty);
    EXPECT_EQ(table, old);

    e.getNextValue(1);
    EXPECT_FALSE(e.isDirty());
    EXPECT_NE(std::vector<float>(e.table, e.table + Held::kTableSize), old);
    Held fresh;
    fresh.insertPoint(0, EnvelopePoint(500.0, 1.0f, 0.0f, 0));
    fresh.renderTable();
    EXPECT_EQ(std::vector<float>(e.table, e.table + Held::kTableSize),
              std::vector<float>(fresh.table, fresh.table + Held::kTableSize));
}

}  // namespace
