// The audio thread's use of the envelopes while another thread holds one of
// them (an edit in the editor, a state load): nothing waits, the last value
// holds, and the next free block catches up.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "halyard/AudioThread.h"
#include "mouthform_fixture.h"
#include "tests/support/wait_for.h"

namespace mouthform_test {
namespace {

// Holds a list's lock on another thread until it lets go or goes.
class HeldElsewhere {
public:
    explicit HeldElsewhere(CCriticalSection* lock)
        : m_thread([this, lock] {
              lock->enter();
              m_held = true;
              while (!m_release) std::this_thread::yield();
              lock->leave();
          }) {
        while (!m_held) std::this_thread::yield();
    }
    ~HeldElsewhere() { letGo(); }
    void letGo() {
        if (!m_thread.joinable()) return;
        m_release = true;
        m_thread.join();
    }
    // Makes the call on a thread of its own, marked as the audio thread when
    // asked; true when it returned within the bounded wait of `ms` while the
    // lock was held. A call still waiting then is let through.
    bool returnsWhileHeld(const std::function<void()>& call, bool audioThread, int ms = 5000) {
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            std::optional<Halyard::AudioThreadScope> audio;
            if (audioThread) audio.emplace();
            call();
            returned = true;
        });
        const bool inTime = qor_test::waitUntil([&] { return returned.load(); }, ms);
        if (!inTime) letGo();
        caller.join();
        return inTime;
    }

private:
    std::atomic<bool> m_held{false}, m_release{false};
    std::thread m_thread;
};

class MouthformEnvelopeThreads : public MouthformTest {};

TEST_F(MouthformEnvelopeThreads, BlocksKeepTheLastEnvelopeValueWhileAListIsHeld) {
    struct Case {
        const char* what;
        int32_t held;
        bool playing;
    };
    for (const Case& c : {Case{"first, transport playing", 0, true}, Case{"first, Play on", 0, false},
                          Case{"second, transport playing", 1, true}}) {
        SCOPED_TRACE(c.what);
        auto fx = makeEffect();
        const int32_t route = c.held == 0 ? kEnv1ToMix : kEnv2ToMix;
        constantEnvelope(*fx, c.held, 1.0f);
        set(*fx, route, 1.0f);
        const Halyard::TransportInfo t = playingAt(0.0);
        const Halyard::TransportInfo* transport = c.playing ? &t : nullptr;
        const Stereo x = constant(CFXMouthform::kSubBlock, 0.25f);
        run(*fx, x, CFXMouthform::kSubBlock, transport);
        ASSERT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 1.0f);

        constantEnvelope(*fx, c.held, 0.0f);
        {
            HeldElsewhere edit(fx->envelope(c.held).getListLock());
            EXPECT_TRUE(edit.returnsWhileHeld([&] { run(*fx, x, CFXMouthform::kSubBlock, transport); }, true))
                << "the block waited for the list";
            EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 1.0f) << "the last value holds";
        }
        run(*fx, x, CFXMouthform::kSubBlock, transport);
        EXPECT_EQ(*fx->getModulationAmount(CFXMouthform::kModMix), 0.0f);
    }
}

// A tempo the binding passes on the audio thread while a list is held stays
// for the next block; on a host thread the change waits and is taken.
TEST_F(MouthformEnvelopeThreads, TempoOnTheAudioThreadWaitsForNoList) {
    for (int32_t held : {0, 1}) {
        SCOPED_TRACE(held);
        auto fx = makeEffect();
        {
            HeldElsewhere edit(fx->envelope(held).getListLock());
            EXPECT_TRUE(edit.returnsWhileHeld([&] { fx->setTempo(60.0f); }, true)) << "the tempo waited for the list";
            EXPECT_EQ(fx->getTempo(), 120.0f);
            EXPECT_EQ(fx->envelope(0).getPoint(0)->timeMs, 1000.0);
            EXPECT_EQ(fx->envelope(1).getPoint(0)->timeMs, 1000.0);
        }
        {
            const Halyard::AudioThreadScope audio;
            fx->setTempo(60.0f);
        }
        EXPECT_EQ(fx->getTempo(), 60.0f);
        EXPECT_DOUBLE_EQ(fx->envelope(0).getPoint(0)->timeMs, 2000.0);
        EXPECT_DOUBLE_EQ(fx->envelope(1).getPoint(0)->timeMs, 2000.0);
        // A host thread's change waits for the list and is not dropped.
        HeldElsewhere edit(fx->envelope(held).getListLock());
        EXPECT_FALSE(edit.returnsWhileHeld([&] { fx->setTempo(120.0f); }, false, 200))
            << "a host thread's change waited for no list";
        EXPECT_DOUBLE_EQ(fx->envelope(held).getPoint(0)->timeMs, 1000.0);
    }
}

// A state saved while the audio thread plays the envelopes holds their points.
TEST_F(MouthformEnvelopeThreads, ChunksSavedWhileTheAudioRunsHoldTheEnvelopes) {
    auto fx = makeEffect();
    const void* data = nullptr;
    uint32_t size = 0;
    fx->getChunk(&data, &size);
    const std::vector<uint8_t> quiet(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        const Halyard::AudioThreadScope scope;
        Halyard::TransportInfo t = playingAt(0.0);
        const Stereo x = noise(CFXMouthform::kSubBlock);
        while (running.load()) {
            run(*fx, x, CFXMouthform::kSubBlock, &t);
            t.samplePosition += CFXMouthform::kSubBlock;
            ++blocks;
        }
    });
    for (int k = 0; k < 50; ++k) {
        fx->getChunk(&data, &size);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
                  quiet);
    }
    while (blocks.load() < 4) std::this_thread::yield();
    running = false;
    audio.join();
}

}  // namespace
}  // namespace mouthform_test
