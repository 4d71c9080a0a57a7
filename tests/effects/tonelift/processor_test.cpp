// The processor: its latency at every rate, the output line that makes the
// delay one fixed latency, the transposition arithmetic, the glides, and what
// other threads post for the next block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/tonelift/libFXTonelift.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using namespace Tonelift;

std::unique_ptr<libFXTonelift> processor() { return std::make_unique<libFXTonelift>(200.0f); }

// Frames of y that are not x delayed by exactly `delay`.
size_t misaligned(const Stereo& x, const Stereo& y, size_t delay) {
    size_t bad = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const float l = i >= delay ? x.l[i - delay] : 0.0f, r = i >= delay ? x.r[i - delay] : 0.0f;
        if (y.l[i] != l || y.r[i] != r) ++bad;
    }
    return bad;
}

TEST(ToneliftProcessor, LatencyFollowsTheRateWhateverTheGrain) {
    struct Case {
        float rate;
        int32_t latency;
    };
    for (const float grain : {5.0f, 25.0f, 200.0f}) {
        auto p = processor();
        EXPECT_EQ(p->getLatency(), 8830);
        p->setParameter(kGrainSize, grain);
        settle(*p);
        EXPECT_EQ(p->getLatency(), 8830);
        // Below 22050 Hz the latency stays at the largest half window, 4410.
        for (const Case c : {Case{44100.0f, 8820}, Case{48000.0f, 9600}, Case{96000.0f, 19200}, Case{22050.0f, 4410},
                             Case{16000.0f, 4410}, Case{8000.0f, 4410}}) {
            p->setSampleRate(c.rate);
            EXPECT_EQ(p->getLatency(), c.latency) << c.rate << " " << grain;
        }
    }
}

TEST(ToneliftProcessor, RatesOutsideTheRangeAreIgnored) {
    auto p = processor();
    p->setSampleRate(48000.0f);
    for (const float bad :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2e6f}) {
        p->setSampleRate(bad);
        EXPECT_EQ(p->getLatency(), 9600) << bad;
        EXPECT_EQ(p->getSampleRate(), 48000.0f) << bad;
    }
}

// Mix 0: the transposer's half window plus the line's delay is the latency, at
// every grain and rate, also where the latency is only the largest half window.
TEST(ToneliftProcessor, MixZeroIsTheInputDelayedByExactlyTheLatency) {
    for (const float rate : {44100.0f, 96000.0f, 16000.0f, 8000.0f}) {
        for (const float grain : {5.0f, 25.0f, 200.0f}) {
            auto p = processor();
            p->setSampleRate(rate);
            p->setParameter(kMix, 0.0f);
            p->setParameter(kGrainSize, grain);
            p->setParameter(kTranspose, 7.0f);
            p->reset();
            const int32_t latency = p->getLatency();
            const Stereo x = noise(size_t(latency) + 6000, 0.5f);
            const Stereo y = run(*p, x, 44);
            EXPECT_GE(p->lineDelay(), 0);
            EXPECT_LT(p->lineDelay(), latency);
            EXPECT_EQ(misaligned(x, y, size_t(latency)), 0u) << rate << " " << grain;
        }
    }
}

TEST(ToneliftProcessor, StepsRoundTransposeToWholeSemitones) {
    struct Case {
        float transpose;
        double semitones;
    };
    for (const Case c : {Case{2.99f, 3.0}, Case{2.5f, 2.0}, Case{-2.99f, -3.0}, Case{-2.5f, -2.0}, Case{0.01f, 0.0}}) {
        auto p = processor();
        p->setParameter(kTransposeSteps, 1.0f);
        p->setParameter(kTranspose, c.transpose);
        settle(*p);
        EXPECT_EQ(p->engine().semitones, c.semitones) << c.transpose;
        EXPECT_EQ(p->engine().cents, 0.0) << c.transpose;
    }
    // No glide between whole steps.
    auto p = processor();
    p->setParameter(kTransposeSteps, 1.0f);
    p->setParameter(kTranspose, 5.0f);
    settle(*p);
    p->setParameter(kTranspose, -3.0f);
    settle(*p);
    EXPECT_EQ(p->engine().semitones, -3.0);
}

TEST(ToneliftProcessor, WithoutStepsTransposeGlidesWithoutOvershoot) {
    auto p = processor();
    p->setParameter(kTransposeSteps, 0.0f);
    p->setParameter(kTranspose, 12.0f);
    settle(*p);
    EXPECT_FLOAT_EQ(p->currentTranspose(), 0.336f);
    float previous = p->currentTranspose();
    for (int call = 0; call < 2000; ++call) {
        settle(*p);
        ASSERT_GE(p->currentTranspose(), previous);
        ASSERT_LE(p->currentTranspose(), 12.0f);
        previous = p->currentTranspose();
    }
    EXPECT_NEAR(p->currentTranspose(), 12.0f, 1e-4f);
    EXPECT_NEAR(p->engine().semitones + 0.01 * p->engine().cents, 12.0, 1e-3);
}

TEST(ToneliftProcessor, FractionsAndFineCarryIntoWholeSemitones) {
    struct Case {
        float transpose, fine, pitchMod;
        double semitones, cents;
    };
    for (const Case c :
         {Case{0.6f, 0.7f, 0.0f, 1.0, 30.0}, Case{-0.6f, -0.7f, 0.0f, -1.0, -30.0}, Case{24.0f, 0.0f, -24.0f, 0.0, 0.0},
          Case{3.25f, 0.0f, 1.5f, 4.0, 75.0}, Case{0.0f, 1.0f, 0.0f, 1.0, 0.0}}) {
        auto p = processor();
        p->setParameter(kTransposeSteps, 0.0f);
        p->setParameter(kTranspose, c.transpose);
        p->setParameter(kFine, c.fine);
        p->setParameter(kPitchMod, c.pitchMod);
        for (int call = 0; call < 3000; ++call) settle(*p);
        EXPECT_EQ(p->engine().semitones, c.semitones) << c.transpose << " " << c.fine;
        EXPECT_NEAR(p->engine().cents, c.cents, 1e-3) << c.transpose << " " << c.fine;
    }
}

TEST(ToneliftProcessor, GlidesPerCallAtEveryRate) {
    auto p = processor();
    p->setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(p->transposeGlide(), 0.028f * 44100.0f / 96000.0f);
    p->setParameter(kTransposeSteps, 0.0f);
    p->setParameter(kTranspose, 10.0f);
    p->setParameter(kPitchMod, 10.0f);
    // No frames: the glides still move, no sample is touched.
    float left = 0.75f, right = -0.75f;
    StereoBuffers io{&left, &right};
    p->process(io, io, 0);
    EXPECT_FLOAT_EQ(p->currentTranspose(), 0.1286250f);
    EXPECT_FLOAT_EQ(p->currentPitchModifier(), 0.28f);
    EXPECT_EQ(left, 0.75f);
    EXPECT_EQ(right, -0.75f);
    // Reset: the transpose jumps to its target, the pitch modifier glides on.
    p->reset();
    settle(*p);
    EXPECT_EQ(p->currentTranspose(), 10.0f);
    EXPECT_GT(p->currentPitchModifier(), 0.28f);
    EXPECT_LT(p->currentPitchModifier(), 1.0f);
}

TEST(ToneliftProcessor, IgnoresRowsBeyondTheTableAndValuesThatAreNoNumbers) {
    auto p = processor();
    p->setParameter(kMix, 0.5f);
    p->setParameter(kTranspose, 4.0f);
    p->setParameter(kTransposeSteps, 1.0f);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        p->setParameter(kMix, bad);
        p->setParameter(kTranspose, bad);
        p->setParameter(kGrainSize, bad);
    }
    p->setParameter(kParameterCount, 0.0f);
    p->setParameter(-1, 0.0f);
    settle(*p);
    EXPECT_EQ(p->engine().mix, 0.5);
    EXPECT_EQ(p->engine().semitones, 4.0);
    EXPECT_EQ(p->engine().fixedWindowMs, 25.0);
}

TEST(ToneliftProcessor, SettingsReachTheTransposerAtTheNextBlock) {
    auto p = processor();
    p->setParameter(kMix, 0.25f);
    p->setParameter(kFeedback, 0.5f);
    p->setParameter(kGrainSize, 80.0f);
    p->setAntiAlias(false);
    EXPECT_FALSE(p->isAntiAliasOn());
    EXPECT_TRUE(p->engine().antiAlias) << "the block applies it";
    settle(*p);
    EXPECT_DOUBLE_EQ(p->engine().mix, 0.25);
    EXPECT_DOUBLE_EQ(p->engine().feedback, 0.45);
    EXPECT_EQ(p->engine().targetWindowMs, 80.0);
    EXPECT_FALSE(p->engine().antiAlias);
    // A reset takes the window asked for at once.
    p->reset();
    settle(*p);
    EXPECT_EQ(p->engine().windowMs, 80.0);
}

TEST(ToneliftProcessor, AnOctaveUpAt48kHzPeaksAt880Hz) {
    auto p = processor();
    p->setSampleRate(48000.0f);
    p->setParameter(kTranspose, 12.0f);
    p->reset();
    const Stereo x = sine(96000, 440.0, 48000.0, 0.5f);
    const Stereo y = run(*p, x, 48);
    EXPECT_NEAR(strongest(y.l, 48000, 48000.0, 200.0, 2000.0, 2.0), 880.0, 4.0);
}

// A reset swaps in lines cleared off the audio thread and clears the ones it let
// go for the next: after each reset the output is that of a twin that heard only
// silence, whether the lines are fresh, reused, or a second reset came first.
TEST(ToneliftProcessor, EveryResetForgetsWhatCameBefore) {
    struct Case {
        float transpose, grain, feedback;
        bool resetTwice;
    };
    for (const Case c : {Case{7.0f, 25.0f, 0.0f, false}, Case{-12.0f, 200.0f, 0.8f, false},
                         Case{0.0f, 200.0f, 0.5f, true}, Case{12.0f, 5.0f, 0.9f, false}}) {
        SCOPED_TRACE(testing::Message() << c.transpose << " " << c.grain << " " << c.feedback << " " << c.resetTwice);
        auto heard = processor(), quiet = processor();
        for (auto* p : {heard.get(), quiet.get()}) {
            p->setSampleRate(48000.0f);
            p->setParameter(kTranspose, c.transpose);
            p->setParameter(kGrainSize, c.grain);
            p->setParameter(kFeedback, c.feedback);
        }
        for (uint32_t round = 0; round < 4; ++round) {
            // Longer than the lines, so that every position holds what was heard.
            const size_t heardFrames = size_t(CTransposeDelay::kBufferLength) + 8000;
            const Stereo loud = noise(heardFrames, 0.9f, 11 + round), silence(heardFrames);
            run(*heard, loud, 64);
            run(*quiet, silence, 64);
            for (auto* p : {heard.get(), quiet.get()}) {
                p->reset();
                if (c.resetTwice) p->reset();
            }
            const Stereo probe = noise(20000, 0.5f, 101 + round);
            const Stereo a = run(*heard, probe, 64), b = run(*quiet, probe, 64);
            ASSERT_EQ(a.l, b.l) << "round " << round;
            ASSERT_EQ(a.r, b.r) << "round " << round;
        }
    }
}

// Lines an instance leaves beside a running one go, cleared, to the next one
// made, which sounds as one on fresh lines does.
TEST(ToneliftProcessor, LinesLeftBesideAnotherInstanceAreTakenClear) {
    auto running = processor();
    auto set = [](libFXTonelift& p) {
        p.setSampleRate(48000.0f);
        p.setParameter(kTranspose, 7.0f);
        p.setParameter(kFeedback, 0.5f);
    };
    auto left = processor();
    set(*left);
    run(*left, noise(6000, 0.9f, 5), 512);
    ASSERT_TRUE(left->engine().linesWritten);
    const double* lines = left->engine().delayLeft;
    left.reset();
    auto reused = processor();
    ASSERT_EQ(reused->engine().delayLeft, lines) << "the lines left were not taken";
    size_t dirty = 0;
    const CToneliftTransposer& e = reused->engine();
    for (const double* line : {e.delayLeft, e.delayRight, e.dryLeft, e.dryRight})
        for (int32_t k = 0; k < e.bufferLength; ++k) dirty += line[k] != 0.0;
    EXPECT_EQ(dirty, 0u);
    auto fresh = processor();
    set(*reused);
    set(*fresh);
    const Stereo x = noise(40000, 0.5f, 9);
    const Stereo a = run(*reused, x, 512), b = run(*fresh, x, 512);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

}  // namespace
}  // namespace tonelift_test
