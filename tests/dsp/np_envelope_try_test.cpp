// The breakpoint envelope's calls for the audio thread never wait for an edit
// holding the list, and a copy taken while the audio thread plays it reads the
// list whole.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "dsp/CNPointEnvelope.h"

namespace {

struct Envelope : DSP::CNPointEnvelope {
    Envelope() {
        setSampleRate(1000.0f);
        insertPoint(-1, EnvelopePoint(10.0, 1.0f, 0.0f, 0));
        insertPoint(-1, EnvelopePoint(20.0, 0.25f, 2.0f, 0));
        insertPoint(-1, EnvelopePoint(5.0, 0.75f, -1.0f, 0));
    }
    CCriticalSection& editLock() { return lock; }
};

struct Position {
    int index = -9;
    float fraction = -9.0f;
    bool operator==(const Position&) const = default;
};

Position positionOf(DSP::CNPointEnvelope& e) {
    Position p;
    e.getPosition(&p.index, &p.fraction);
    return p;
}

// Holds the envelope's lock on another thread for the scope's lifetime.
class HeldElsewhere {
public:
    explicit HeldElsewhere(Envelope& e)
        : m_thread([this, &e] {
              e.editLock().enter();
              m_held = true;
              while (!m_release) std::this_thread::yield();
              e.editLock().leave();
          }) {
        while (!m_held) std::this_thread::yield();
    }
    ~HeldElsewhere() {
        m_release = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_held{false}, m_release{false};
    std::thread m_thread;
};

// Each call with the list held elsewhere answers false and changes neither the
// play position nor what it writes; once free it does what the waiting call does.
TEST(NPointEnvelopeTry, AnswersAtOnceWhileAnotherThreadHoldsTheListThenActsAsTheWaitingCall) {
    struct Case {
        const char* what;
        std::function<bool(DSP::CNPointEnvelope&, float&)> attempt;
        std::function<void(DSP::CNPointEnvelope&, float&)> waiting;
    };
    const std::vector<Case> cases = {
        {"next value", [](DSP::CNPointEnvelope& e, float& out) { return e.tryNextValue(7, &out); },
         [](DSP::CNPointEnvelope& e, float& out) { out = e.getNextValue(7); }},
        {"set position", [](DSP::CNPointEnvelope& e, float&) { return e.trySetPosition(17.0); },
         [](DSP::CNPointEnvelope& e, float&) { e.setPosition(17.0); }},
        {"get position",
         [](DSP::CNPointEnvelope& e, float& out) {
             int index = -9;
             const bool done = e.tryGetPosition(&index, &out);
             if (done) out += float(index);
             return done;
         },
         [](DSP::CNPointEnvelope& e, float& out) {
             int index = -9;
             e.getPosition(&index, &out);
             out += float(index);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Envelope e, twin;
        for (Envelope* x : {&e, &twin}) {
            x->setPosition(3.0);
            x->getNextValue(2);
        }
        const Position before = positionOf(e);
        float written = -123.0f;
        {
            HeldElsewhere held(e);
            EXPECT_FALSE(c.attempt(e, written));
        }
        EXPECT_EQ(written, -123.0f);
        EXPECT_EQ(positionOf(e), before);

        float expected = -123.0f;
        c.waiting(twin, expected);
        ASSERT_TRUE(c.attempt(e, written));
        EXPECT_EQ(written, expected);
        EXPECT_EQ(positionOf(e), positionOf(twin));
        // The thread holding the lock itself goes through.
        e.editLock().enter();
        EXPECT_TRUE(c.attempt(e, written));
        e.editLock().leave();
    }
}

// Copies taken while another thread plays the envelope hold its points and
// settings, and start from no play position.
TEST(NPointEnvelopeTry, CopiesWhileTheAudioThreadPlays) {
    Envelope e;
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        for (double at = 0.0; running.load(); at += 64.0) {
            float value = 0.0f;
            e.trySetPosition(at);
            e.tryNextValue(64, &value);
            ++blocks;
        }
    });
    for (int k = 0; k < 200; ++k) {
        const DSP::CNPointEnvelope copy(e);
        ASSERT_EQ(copy.getNumPoints(), 3);
        EXPECT_EQ(copy.getSampleRate(), 1000.0f);
        auto& c = const_cast<DSP::CNPointEnvelope&>(copy);
        EXPECT_EQ(c.getPoint(1)->timeMs, 20.0);
        EXPECT_EQ(c.getPoint(2)->value, 0.75f);
        EXPECT_EQ(positionOf(c), (Position{-1, -1.0f}));
    }
    while (blocks.load() < 10) std::this_thread::yield();
    running = false;
    audio.join();
}

}  // namespace
