// State loads on one thread while another runs blocks: every block sees one
// whole state, the one before a load or the one it loaded, in both the host's
// form and the preset file's.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "insertfx/EditorShell.h"
#include "insertfx/CSinglePresetFile.h"
#include "tests/support/test_support.h"

namespace {

using Glaciate::CFXGlaciate;

// What a block of the engine sees of a state.
struct Seen {
    int points;      // of the Time envelope
    int laneA;       // step 5 of the pattern
    float volume;    // "Volume" as the engine stores it
    uint32_t steps;  // step count of the Time envelope's table
    bool operator==(const Seen&) const = default;
};

// A state that differs from the other in every part that Seen looks at.
void shape(CFXGlaciate& fx, int points, int lane, float volume, float steps) {
    libFX::libFXPingPongEnvelope* envelope = fx.engine()->getEnvelope(0);
    envelope->removeAllPoints();
    for (int j = 0; j < points; ++j) envelope->insertPoint(j, EnvelopePoint(1000.0 / points, 0.1f * j, 0.0f, 1));
    for (int k = 0; k < 64; ++k) fx.sequencer().laneA[k] = lane;
    fx.getParameter(Glaciate::kVolume)->setValue(volume);
    fx.getParameter(Glaciate::kTimeEnvNumSteps)->setValue(steps);
}

struct SeenLog {
    CFXGlaciate* fx;
    std::vector<Seen> distinct;  // audio thread only
    std::atomic<long> blocks{0};
};

void observe(void* user, double, int) {
    auto* log = static_cast<SeenLog*>(user);
    Glaciate::libFXGlaciate* engine = log->fx->engine();
    const Seen now{engine->getEnvelope(0)->getNumPoints(), int32_t(log->fx->sequencer().laneA[5]),
                   engine->getStoredParameter(Glaciate::kVolume), engine->getStepTable(0)->stepsPerCycle()};
    if (log->distinct.empty() || !(log->distinct.back() == now)) log->distinct.push_back(now);
    log->blocks.fetch_add(1);
}

class EffectLoadThreads : public qor_test::HomeTest {};

TEST_F(EffectLoadThreads, EveryBlockSeesOneWholeState) {
    const Seen a{3, 0, 0.25f, 4}, b{7, 1, 1.75f, 12};
    std::vector<uint8_t> chunks[2];
    std::string presets[2];
    for (int s = 0; s < 2; ++s) {
        CFXGlaciate source;
        const Seen& want = s == 0 ? a : b;
        shape(source, want.points, want.laneA, want.volume, float(want.steps));
        const void* data = nullptr;
        uint32_t size = 0;
        source.getChunk(&data, &size);
        chunks[s].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        presets[s] = (home_.root() / (s == 0 ? "a.fxPreset" : "b.fxPreset")).string();
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.write(&source, presets[s].c_str()), 1);
    }

    CFXGlaciate fx;
    fx.setBlockSize(512);
    fx.setSampleRate(48000.0f);
    fx.setChunk(chunks[0].data(), int32_t(chunks[0].size()));
    SeenLog log{&fx, {}, {0}};
    fx.engine()->subBlockObserver = &observe;
    fx.engine()->subBlockObserverUser = &log;

    constexpr int kLoads = 200;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> inL(512, 0.1f), inR(512, -0.1f), outL(512), outR(512);
        StereoBuffers in{inL.data(), inR.data()}, out{outL.data(), outR.data()};
        Halyard::TransportInfo t;
        t.tempo = 120.0f;
        while (!stop.load()) fx.process(in, out, &t, 512);
    });
    // Each load runs beside blocks and is followed by one that began after it,
    // however the threads are scheduled, so every state loaded is seen.
    auto blockAfter = [&] {
        const long now = log.blocks.load();
        while (log.blocks.load() <= now) std::this_thread::yield();
    };
    blockAfter();
    for (int load = 1; load <= kLoads; ++load) {
        const int s = load % 2;
        if (load % 4 < 2)
            ASSERT_TRUE(fx.readChunk(chunks[s].data(), int32_t(chunks[s].size()))) << load;
        else
            ASSERT_TRUE(Halyard::readSinglePresetFile(&fx, presets[s].c_str())) << load;
        blockAfter();
    }
    // A few blocks after the last load.
    const long loaded = log.blocks.load();
    while (log.blocks.load() < loaded + 100) std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_GT(log.blocks, 0);
    // a, then b and a in turn, one for each load: nothing between or beside them.
    ASSERT_EQ(log.distinct.size(), size_t(kLoads + 1)) << "every load reached the blocks";
    for (size_t i = 0; i < log.distinct.size(); ++i) {
        const Seen& seen = log.distinct[i];
        EXPECT_EQ(seen, i % 2 == 0 ? a : b) << i << ": " << seen.points << " points, lane " << seen.laneA << ", volume "
                                            << seen.volume << ", " << seen.steps << " steps";
    }
}

}  // namespace
