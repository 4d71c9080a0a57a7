#include "effects/glaciate/engine/TransposerStep.h"

#include <gtest/gtest.h>

#include <cstring>

#include "glaciate_test_util.h"

namespace {

std::vector<float> transpose(CTransposeDelay& t, std::vector<float> x) {
    std::vector<float> r = x;
    for (size_t pos = 0; pos < x.size(); pos += 44) {
        const int n = std::min<int>(44, int(x.size() - pos));
        Glaciate::transposeInPlace(t, &x[pos], &r[pos], n);
    }
    return x;
}

TEST(TransposerStep, NoShiftSettlesToADelayOfHalfTheWindow) {
    CTransposeDelay t;
    t.setSemitones(0.0);
    ASSERT_EQ(t.windowSamples, 882);
    t.delayA = 300.0;  // off its resting place: drifts there first
    const auto in = glaciate_test::noise(30000, 9);
    const auto out = transpose(t, in);
    for (size_t i = 8820; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 441]) << i;
    EXPECT_EQ(t.delayA, 882.0);
}

TEST(TransposerStep, OctavesMoveTheTonePeak) {
    struct Case {
        double semitones, expectedHz;
    };
    for (const Case& c : {Case{12.0, 880.0}, Case{-12.0, 220.0}, Case{0.0, 440.0}}) {
        SCOPED_TRACE(c.semitones);
        CTransposeDelay t;
        t.setSemitones(c.semitones);
        const auto out = transpose(t, glaciate_test::sine(44100, 440.0));
        // The crossfades put sidebands at multiples of the wrap rate around the
        // moved tone, so the strongest frequency is looked for on a grid.
        const float* tail = &out[22050];
        double bestHz = 0.0, best = -1.0;
        for (double hz = 100.0; hz <= 2000.0; hz += 5.0) {
            const double p = glaciate_test::tonePower(tail, 22050, hz);
            if (p > best) best = p, bestHz = hz;
        }
        EXPECT_NEAR(bestHz, c.expectedHz, c.expectedHz * 0.12);
    }
}

TEST(TransposerStep, WindowGlidesTowardItsTargetWhileRunning) {
    CTransposeDelay t;
    t.setSemitones(0.0);
    t.setWindowLength(25.0);
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    Glaciate::transposeInPlace(t, l.data(), r.data(), 1);
    EXPECT_NEAR(t.windowMs, 20.0 + 5.0 * 0.0005, 1e-12);
    Glaciate::transposeInPlace(t, l.data(), r.data(), 44100);
    EXPECT_LE(std::fabs(t.windowMs - 25.0), 0.5);
    EXPECT_GT(t.windowMs, 24.4);
    EXPECT_EQ(t.windowSamples % 2, 0);
    EXPECT_EQ(t.halfWindow, t.windowSamples / 2);
}

// Silence ahead of the first sound skips the lines while they hold only
// zeros: the output and the state match a transposer that runs every sample.
TEST(TransposerStep, LeadingSilenceMatchesTheFullStep) {
    struct Case {
        const char* name;
        double semitones;
        float lead;  // the silent samples' value; -0 is not skipped
        int silent;
    };
    for (const Case& c : {Case{"no shift", 0.0, 0.0f, 20000}, Case{"fifth up", 7.0, 0.0f, 3001},
                          Case{"octave down", -12.0, 0.0f, 44100}, Case{"negative zeros", 5.0, -0.0f, 5000}}) {
        SCOPED_TRACE(c.name);
        CTransposeDelay skipping, full;
        for (CTransposeDelay* t : {&skipping, &full}) {
            t->setSemitones(c.semitones);
            t->setWindowLength(25.0);
            t->feedback = 0.3;
            t->mix = 0.7;
        }
        full.linesWritten = true;  // runs the full step from the first sample
        std::vector<float> in = glaciate_test::noise(c.silent + 9000, 4);
        std::fill(in.begin(), in.begin() + c.silent, c.lead);
        const auto a = transpose(skipping, in);
        const auto b = transpose(full, in);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
        EXPECT_EQ(skipping.delayA, full.delayA);
        EXPECT_EQ(skipping.delayB, full.delayB);
        EXPECT_EQ(skipping.writePos, full.writePos);
        EXPECT_EQ(skipping.windowMs, full.windowMs);
        EXPECT_EQ(skipping.windowSamples, full.windowSamples);
        EXPECT_TRUE(skipping.linesWritten);
    }
}

}  // namespace
