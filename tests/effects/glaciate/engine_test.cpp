#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engine_fixture.h"
#include "glaciate_test_util.h"

using Glaciate::libFXGlaciate;
using glaciate_test::EngineTest;
using glaciate_test::run;
using glaciate_test::runSilence;

namespace {

constexpr int kLatency = 7708;

// Lag of the largest input-to-output correlation among lags near the latency.
int peakLag(const std::vector<float>& in, const std::vector<float>& out, int from) {
    int best = -1;
    double bestValue = -1e300;
    for (int lag = kLatency - 40; lag <= kLatency + 40; ++lag) {
        double s = 0.0;
        for (size_t i = from; i < out.size(); ++i) s += double(out[i]) * in[i - lag];
        if (s > bestValue) bestValue = s, best = lag;
    }
    return best;
}

TEST_F(EngineTest, DefaultsDelayTheInputBySevenThousandSevenHundredAndEight) {
    EXPECT_EQ(engine->delayCompensationLength(), 441 + 3170);
    const auto in = glaciate_test::noise(20000, 21);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const auto out = run(*engine, in);
        for (int i = 0; i < kLatency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        EXPECT_EQ(peakLag(in, out, 7807), kLatency);
        // The open filter bank still shapes the noise a little at both ends.
        EXPECT_GT(glaciate_test::correlation(&out[7807], &in[7807 - kLatency], 20000 - 7807), 0.95);
        engine->reset();  // the second pass starts over from the reset
    }
}

// Calls of one frame give what the 44- and 45-frame slices of a 48 kHz host
// give: the filters glide and the controls smooth by the audio, not by the
// calls. Only where a control lands inside a millisecond differs.
TEST_F(EngineTest, OneFrameCallsGiveWhatMillisecondSlicesGive) {
    auto single = makeEngine();
    const auto in = glaciate_test::noise(30000, 21);
    const auto slices = run(*engine, in);
    std::vector<float> one(in.size()), right(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        StereoBuffers src{const_cast<float*>(&in[i]), const_cast<float*>(&in[i])};
        StereoBuffers dst{&one[i], &right[i]};
        single->process(src, dst, 1);
    }
    // Level over every 1000 frames, and the difference once the start's
    // control delays have run out.
    double worst = 0.0, difference = 0.0, energy = 0.0;
    for (size_t w = 0; w + 1000 <= in.size(); w += 1000) {
        double a = 0.0, b = 0.0;
        for (size_t i = w; i < w + 1000; ++i) {
            a += double(one[i]) * one[i];
            b += double(slices[i]) * slices[i];
            if (i >= 12000) {
                difference += double(one[i] - slices[i]) * (one[i] - slices[i]);
                energy += double(slices[i]) * slices[i];
            }
        }
        if (a > 1e-6 || b > 1e-6) worst = std::max(worst, std::fabs(10.0 * std::log10((a + 1e-9) / (b + 1e-9))));
    }
    ASSERT_GT(energy, 1.0);
    EXPECT_LT(worst, 1.5) << "dB between the levels of a window";
    EXPECT_LT(std::sqrt(difference / energy), 0.01);
}

TEST_F(EngineTest, EmptyBlockChangesOnlyTheReadOffset) {
    auto other = makeEngine();
    const auto in = glaciate_test::noise(9000, 4);
    std::vector<float> a(in.size()), b(in.size()), scratch(in.size());
    for (size_t pos = 0; pos < in.size(); pos += 300) {
        StereoBuffers src{const_cast<float*>(&in[pos]), const_cast<float*>(&in[pos])};
        StereoBuffers da{&a[pos], &scratch[pos]}, db{&b[pos], &scratch[pos]};
        engine->process(src, da, 300);
        other->process(src, db, 0);
        other->process(src, db, 300);
        other->process(src, db, 0);
        EXPECT_EQ(other->getReadOffset(), engine->getReadOffset());
    }
    EXPECT_EQ(a, b);
}

TEST_F(EngineTest, BypassCopiesTheBlock) {
    engine->setBypass(true);
    const auto in = glaciate_test::noise(500, 8);
    EXPECT_EQ(run(*engine, in), in);
}

TEST_F(EngineTest, DispatchActsOnEdgesAndFreezeChanges) {
    // Reset restarts the reader once while held.
    engine->setParameter(Glaciate::kReset, 1.0f);
    EXPECT_TRUE(engine->freezingBuffer().restart);
    runSilence(*engine, 10);
    EXPECT_FALSE(engine->freezingBuffer().restart);
    engine->setParameter(Glaciate::kReset, 1.0f);
    EXPECT_FALSE(engine->freezingBuffer().restart);
    engine->setParameter(Glaciate::kReset, 0.0f);
    engine->setParameter(Glaciate::kReset, 1.0f);
    EXPECT_TRUE(engine->freezingBuffer().restart);

    // Freeze on rewinds the beat position and every envelope's cycle count.
    engine->setBeatPosition(37.5);
    for (int s = 0; s < 6; ++s) {
        engine->getEnvelope(s)->setPosition(5.0e7);
        ASSERT_GT(engine->getEnvelope(s)->getPassCount(), 0);
    }
    engine->setParameter(Glaciate::kFreeze, 1.0f);
    EXPECT_TRUE(engine->isFrozen());
    EXPECT_EQ(engine->getBeatPosition(), 0.0);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(engine->getEnvelope(s)->getPassCount(), 0) << s;

    // Freeze off opens the filters.
    engine->setParameter(Glaciate::kFreeze, 0.0f);
    EXPECT_FALSE(engine->isFrozen());
    EXPECT_EQ(engine->filterBank().highpassTarget, 20.0f);
    EXPECT_EQ(engine->filterBank().lowpassTarget, 22050.0f);

    // Values are stored for 0..67 only; the speed is held within 0..2.
    engine->setParameter(Glaciate::kSpeed, 3.5f);
    EXPECT_EQ(engine->getStoredParameter(Glaciate::kSpeed), 3.5f);
    engine->setParameter(Glaciate::kSeqOnOff, 1.0f);
    EXPECT_EQ(engine->getStoredParameter(Glaciate::kSeqOnOff), 0.0f);
    EXPECT_EQ(engine->getEnvelope(6), nullptr);
    EXPECT_EQ(engine->getStepTable(-1), nullptr);
}

TEST_F(EngineTest, TransportRecordLengthAndBlockSizeOperations) {
    // Starting the transport rewinds and queues a retrigger.
    engine->setBeatPosition(12.0);
    engine->getEnvelope(2)->setPosition(9.0e7);
    engine->setTransportPlaying(true);
    EXPECT_EQ(engine->getBeatPosition(), 0.0);
    EXPECT_EQ(engine->getEnvelope(2)->getPassCount(), 0);
    runSilence(*engine, 1);
    EXPECT_EQ(engine->pendingEvents(), 1);

    // Stopping it while not frozen sends the read point to the write point.
    engine->setParameter(Glaciate::kSpeed, 0.25f);
    runSilence(*engine, 6000);  // the slow read point falls behind
    EXPECT_LT(engine->getReadOffset(), -1000);
    engine->setTransportPlaying(false);
    EXPECT_TRUE(engine->freezingBuffer().restart);

    // The record ring follows the chosen length; an impossible one keeps it.
    EXPECT_EQ(engine->getRecordLength(), 441010);
    EXPECT_TRUE(engine->setRecordLength(44100 * 20 + 10));
    EXPECT_EQ(engine->getRecordLength(), 882010);
    EXPECT_FALSE(engine->setRecordLength(INT32_MAX));
    EXPECT_EQ(engine->getRecordLength(), 882010);
    EXPECT_TRUE(engine->setRecordLength(0));
    EXPECT_EQ(engine->getRecordLength(), 882010);

    // A new block size brings a new vocoder with the current hold.
    engine->setParameter(Glaciate::kSpectralSmear, 0.5f);
    runSilence(*engine, 8000);
    const Glaciate::PhaseVocoder* before = engine->phaseVocoder();
    engine->setMaxBlockSize(256);
    ASSERT_NE(engine->phaseVocoder(), nullptr);
    EXPECT_NE(engine->phaseVocoder(), before);
    EXPECT_FLOAT_EQ(engine->phaseVocoder()->getHoldFactor(), 0.25f);
}

// A block size after blocks have run makes the delay compensation anew: the
// signal stops for its length, however loud it was, then comes back.
TEST_F(EngineTest, ABlockSizeAfterBlocksStartsTheDelayCompensationSilent) {
    const auto in = glaciate_test::noise(20000, 21);
    run(*engine, in);
    engine->setMaxBlockSize(256);
    const int length = engine->delayCompensationLength();
    const auto out = run(*engine, in);
    // What the filters still ring out of the old signal has died away by then.
    float loudest = 0.0f;
    for (int i = 1000; i < length; ++i) loudest = std::max(loudest, std::fabs(out[size_t(i)]));
    EXPECT_LT(loudest, 0.05f);
    float later = 0.0f;
    for (int i = length + 1000; i < 2 * length; ++i) later = std::max(later, std::fabs(out[size_t(i)]));
    EXPECT_GT(later, 0.1f);
}

TEST_F(EngineTest, ABlockSizeAgainKeepsTheVocoderOnlyUntilABlockHasRun) {
    const Glaciate::PhaseVocoder* made = engine->phaseVocoder();
    engine->setMaxBlockSize(512);
    engine->reset();
    EXPECT_EQ(engine->phaseVocoder(), made);
    runSilence(*engine, 64);
    engine->setMaxBlockSize(512);
    EXPECT_NE(engine->phaseVocoder(), made);
}

namespace {
// What a delay gives for the next ring length of frames, run on copies of it and its ring.
std::vector<uint32_t> nextTaken(const Glaciate::ControlDelay& d) {
    std::vector<float> ring(d.ring, d.ring + d.length);
    Glaciate::ControlDelay probe = d;
    probe.ring = ring.data();
    std::vector<uint32_t> taken;
    for (int k = 0; k < d.length; ++k) taken.push_back(std::bit_cast<uint32_t>(probe.run(7.0f, 1)));
    return taken;
}
}  // namespace

TEST(ControlDelay, ClearLeavesEverySlotAtTheFillWhateverCameBefore) {
    struct Step {
        bool run;
        float value;
    };
    // Runs write the value, clears fill the ring with it.
    const std::vector<std::vector<Step>> cases = {
        {{false, 0.0f}},
        {{false, 1.0f}},
        {{false, 1.0f}, {false, 0.0f}},
        {{false, 0.0f}, {false, -0.0f}},
        {{true, 3.0f}, {false, 0.0f}},
        {{false, 1.0f}, {true, 3.0f}, {false, 1.0f}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        // Whatever the memory held before.
        std::vector<float> ring(8, 5.0f);
        Glaciate::ControlDelay d{ring.data(), 0, int32_t(ring.size())};
        for (const Step& s : cases[c]) {
            if (s.run) {
                d.run(s.value, 5);
                continue;
            }
            d.clear(s.value);
            EXPECT_EQ(d.index, 0) << c;
            EXPECT_EQ(nextTaken(d), std::vector<uint32_t>(ring.size(), std::bit_cast<uint32_t>(s.value))) << c;
        }
    }
}

TEST(ControlDelay, GivesWhatAPlainRingGives) {
    // A plain ring, every slot written at each clear and each frame.
    struct Plain {
        std::vector<float> ring;
        int index = 0;
        float run(float v, int n) {
            float taken = v;
            for (int k = 0; k < n; ++k) {
                taken = ring[size_t(index)];
                ring[size_t(index)] = v;
                index = (index + 1) % int(ring.size());
            }
            return taken;
        }
        void clear(float fill) {
            std::fill(ring.begin(), ring.end(), fill);
            index = 0;
        }
    };
    const float values[] = {0.0f, -0.0f, 1.0f, 0.25f, 22050.0f};
    for (int length : {1, 3, 8}) {
        std::vector<float> storage(size_t(length), 9.0f);
        Glaciate::ControlDelay d{storage.data(), 0, length};
        d.clear(0.0f);
        Plain plain{std::vector<float>(size_t(length), 0.0f)};
        uint32_t state = 12345u;
        for (int step = 0; step < 400; ++step) {
            state = state * 1664525u + 1013904223u;
            const float v = values[(state >> 8) % 5];
            if ((state >> 20) % 9 == 0) {
                d.clear(v);
                plain.clear(v);
                continue;
            }
            // Runs shorter, as long as and longer than the ring, and empty ones.
            const int n = int((state >> 12) % uint32_t(2 * length + 2));
            ASSERT_EQ(std::bit_cast<uint32_t>(d.run(v, n)), std::bit_cast<uint32_t>(plain.run(v, n)))
                << "length " << length << " step " << step;
            ASSERT_EQ(d.index, plain.index);
        }
    }
}

TEST_F(EngineTest, StepCountAndLengthSetTheStepLength) {
    // 8 bars at 120 BPM over 16 steps: 16 s / 16 at 44100 Hz.
    EXPECT_DOUBLE_EQ(engine->getStepTable(0)->stepLength, 44100.0);
    engine->setParameter(Glaciate::kTimeEnvNumSteps, 4.0f);
    EXPECT_EQ(engine->getStepTable(0)->stepsPerCycle(), 4u);
    EXPECT_DOUBLE_EQ(engine->getStepTable(0)->stepLength, 176400.0);
    engine->setTempo(60.0f);
    EXPECT_DOUBLE_EQ(engine->getStepTable(0)->stepLength, 352800.0);
    engine->setParameter(Glaciate::kTimeEnvPingPong, 1.0f);
    EXPECT_EQ(engine->getStepTable(0)->block[BlockTable::kPingPongOffset], 1);
    EXPECT_EQ(engine->getStepTable(0)->block[BlockTable::kLoopOffset], 1);
    EXPECT_EQ(engine->getStepTable(1)->mode, 2);
    EXPECT_TRUE(engine->getEnvelope(1)->bipolarDisplay);
}

// One frame per call, so that every call is one sub-block.
void stepFrames(libFXGlaciate& e, int frames) {
    for (int i = 0; i < frames; ++i) runSilence(e, 1);
}

TEST_F(EngineTest, PostedEventsFireWhereTheirDelayRunsOutInPostingOrder) {
    ASSERT_TRUE(engine->postEvent(Glaciate::kEventFreezeOn, true));
    stepFrames(*engine, 10);
    ASSERT_TRUE(engine->postEvent(Glaciate::kEventFreezeOff, false));
    stepFrames(*engine, 4095 - 10);
    EXPECT_FALSE(engine->isFrozen());
    EXPECT_EQ(engine->pendingEvents(), 2);
    engine->setBeatPosition(9.0);
    stepFrames(*engine, 1);  // the first event's delay reaches 0
    EXPECT_TRUE(engine->isFrozen());
    EXPECT_LT(engine->getBeatPosition(), 0.01);  // the forced freeze rewound it
    EXPECT_EQ(engine->pendingEvents(), 1);
    stepFrames(*engine, 9);
    EXPECT_TRUE(engine->isFrozen());
    stepFrames(*engine, 1);
    EXPECT_FALSE(engine->isFrozen());
    EXPECT_EQ(engine->pendingEvents(), 0);
}

TEST_F(EngineTest, RetriggerRestartsTheReaderAndAFullQueueRefusesPosts) {
    engine->postEvent(Glaciate::kEventRetrigger, false);
    runSilence(*engine, 4095);
    EXPECT_FALSE(engine->freezingBuffer().restart);
    runSilence(*engine, 1);
    // Fired before the sub-block's audio, which took the restart.
    EXPECT_EQ(engine->getReadOffset(), 0);

    int accepted = 0;
    while (engine->postEvent(Glaciate::kEventRetrigger, false) && accepted < 1000) ++accepted;
    EXPECT_EQ(accepted, Glaciate::EngineEventQueue::kCapacity);
    runSilence(*engine, 10);  // the audio thread takes them in; room again
    EXPECT_TRUE(engine->postEvent(Glaciate::kEventRetrigger, false));
}

struct SubBlocks {
    std::vector<std::pair<double, int>> list;
    static void record(void* user, double song, int frames) {
        static_cast<SubBlocks*>(user)->list.emplace_back(song, frames);
    }
};

TEST_F(EngineTest, SubBlocksStayWithinAMillisecondAndEndOnStepsAndEvents) {
    SubBlocks blocks;
    engine->subBlockObserver = &SubBlocks::record;
    engine->subBlockObserverUser = &blocks;
    // Time slot in steps of 1000 samples, frozen, and one event at 4096.
    engine->setParameter(Glaciate::kFreeze, 1.0f);
    engine->getStepTable(0)->stepLength = 1000.0;
    engine->postEvent(Glaciate::kEventRetrigger, false);
    runSilence(*engine, 20000);
    ASSERT_FALSE(blocks.list.empty());
    std::vector<double> ends;
    for (auto [song, frames] : blocks.list) {
        ASSERT_GE(frames, 1);
        ASSERT_LE(frames, 44);
        for (double b = 1000.0; b < 20000.0; b += 1000.0)
            ASSERT_FALSE(b > song + 1e-6 && b < song + frames - 1e-6) << "step " << b << " inside " << song;
        ends.push_back(song + frames);
    }
    EXPECT_NEAR(ends.back(), 20000.0, 1e-6);
    auto endsAt = [&ends](double x) {
        for (double e : ends)
            if (std::fabs(e - x) < 1e-6) return true;
        return false;
    };
    for (double b = 1000.0; b < 20000.0; b += 1000.0) EXPECT_TRUE(endsAt(b)) << b;
    EXPECT_TRUE(endsAt(4096.0));
}

}  // namespace
