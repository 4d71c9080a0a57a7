/*
 * Drives the limiter with constructed signals and checks its output sample by sample, together
 * with internal state read through an access struct. The audio is delayed by the look-ahead while
 * a sliding maximum of the undelayed input steers an envelope and gain, so the gain can fall
 * before a peak leaves the delay. A safety stage then bounds what the window did not see, and the
 * output trim follows. Set-up comes before processing: sample rate, look-ahead, then maximum block
 * size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/FXLimiter.h"

struct FXLimiterTestAccess {
    static float attack(const FXLimiter& l) { return l.attackCoef; }
    static float release(const FXLimiter& l) { return l.releaseCoef; }
    static float autoFall(const FXLimiter& l) { return l.autoFallCoef; }
    static float autoReleaseMs(const FXLimiter& l) { return l.autoReleaseMs; }
    static int window(const FXLimiter& l) { return l.windowLength; }
    static float windowPeak(const FXLimiter& l) { return l.windowPeak; }
    static float envelope(const FXLimiter& l) { return l.envelope; }
    static int delay(FXLimiter& l) { return l.lookAheadDelay.getDelaySamples(); }
    static const float* track(const FXLimiter& l) { return l.peakTrack; }
};

namespace {
using A = FXLimiterTestAccess;
constexpr int kBlock = 512;
// 2 ms at 44100 Hz is 88.2 samples, which the limiter turns into 89. At 96000 Hz the exact 192
// becomes 193, so the delay is the whole part plus one.
constexpr int kLatency = 89;

// The limiter as the plug-in object sets it up.
struct Limiter {
    FXLimiter l;
    Limiter() {
        l.setSampleRate(44100.0f);
        l.setLookAheadMs(2.0f);
        l.setMaxBlockSize(kBlock);
    }
    // Runs a signal through in blocks; returns the output.
    std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right) {
        // The limiter works in place, so copies are processed and the caller's input stays
        // available for comparison. The last block may be shorter than kBlock, and the limiter's
        // state carries on into the next run.
        std::vector<float> l2 = left, r2 = right;
        for (size_t at = 0; at < l2.size(); at += kBlock) {
            const int n = static_cast<int>(std::min<size_t>(kBlock, l2.size() - at));
            l.process(l2.data() + at, r2.data() + at, n);
        }
        out.push_back(r2);
        return l2;
    }
    std::vector<std::vector<float>> out;  // right channels of each run
};

std::vector<float> sine(int n, float amp, float hz) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * hz * i / 44100.0));
    return v;
}

TEST(Limiter, CoefficientsAndWindowAt44100) {
    Limiter t;
    // The attack matches 1 - exp(-ln 2 / 44.1), halving the distance in 1 ms. The release matches
    // exp(-ln 2 / 2205), a half-life of 50 ms.
    EXPECT_NEAR(A::attack(t.l), 0.0155948f, 1e-7f);
    EXPECT_NEAR(A::release(t.l), 0.9996857f, 1e-7f);
    EXPECT_NEAR(A::autoFall(t.l), 0.0020863f, 1e-7f);
    EXPECT_EQ(A::window(t.l), 89);
    EXPECT_EQ(A::delay(t.l), 89);
    t.l.setSampleRate(96000.0f);
    // A change of rate moves the delay but not the window, which keeps the length it got when the
    // look-ahead was set.
    EXPECT_EQ(A::window(t.l), 89);
    EXPECT_EQ(A::delay(t.l), 193);
    EXPECT_NEAR(A::autoFall(t.l), 0.0020863f, 1e-7f);  // never recomputed

    FXLimiter fresh;  // a 5 ms window before any set-up
    EXPECT_EQ(A::window(fresh), 221);
    EXPECT_EQ(A::delay(fresh), 221);
}

// The look-ahead at a rate is the same whichever rates came before it.
TEST(Limiter, LookAheadAtARateIgnoresTheRatesBefore) {
    // The moves go up, down and through several rates, so neither a grown nor a shrunk delay may
    // leave a trace in the result.
    const struct {
        std::vector<float> before;
        float rate;
    } cases[] = {
        {{8000.0f}, 384000.0f},
        {{11025.0f}, 352800.0f},
        {{22050.0f}, 176400.0f},
        {{176400.0f}, 48000.0f},
        {{8000.0f, 384000.0f, 11025.0f}, 96000.0f},
        {{96000.0f}, 44100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Limiter fresh, moved;
        fresh.l.setSampleRate(c.rate);
        for (float rate : c.before) moved.l.setSampleRate(rate);
        moved.l.setSampleRate(c.rate);
        EXPECT_EQ(A::delay(moved.l), A::delay(fresh.l));
        EXPECT_EQ(A::window(moved.l), 89);
    }
    Limiter back;
    back.l.setSampleRate(8000.0f);
    back.l.setSampleRate(44100.0f);
    EXPECT_EQ(A::delay(back.l), kLatency);
}

TEST(Limiter, QuietSignalPassesUnchangedButLate) {
    Limiter t;
    // The right channel is the negated left one, so swapped channels would not pass. Equality is
    // exact because a gain of 1 must not alter a sample.
    const std::vector<float> in = sine(4 * kBlock, 0.5f, 997.0f), inR = sine(4 * kBlock, -0.5f, 997.0f);
    const std::vector<float> out = t.run(in, inR);
    for (int i = 0; i < kLatency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (size_t i = kLatency; i < in.size(); ++i) {
        ASSERT_EQ(out[i], in[i - kLatency]) << i;
        ASSERT_EQ(t.out[0][i], inR[i - kLatency]) << i;
    }
    EXPECT_EQ(t.l.lastGain, 1.0f);
}

TEST(Limiter, PositivePeakIsCaughtAheadAndNeverExceedsFullScale) {
    Limiter t;
    std::vector<float> in(3 * kBlock, 0.5f);
    // The spike begins in the second block, at frame 188 of it, so the look-ahead works from state
    // built up in the block before.
    const int spike = 700;
    for (int i = spike; i < spike + 40; ++i) in[i] = 2.0f;
    const std::vector<float> out = t.run(in, std::vector<float>(in.size(), 0.0f));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), 1.0f) << i;
    // The gain already falls while the quiet samples before the peak leave the delay.
    EXPECT_EQ(out[spike], 0.5f);  // the peak has not reached the window yet
    // The envelope passes full scale about 26 frames after the peak entered.
    EXPECT_EQ(out[spike + 20], 0.5f);
    // Rising from 0.5 towards 2 with the attack coefficient, the envelope is about 2 - 1.5 *
    // 0.9844^k after k frames and crosses 1 near k = 26. By frame 30 the gain is therefore below
    // 1, while the samples leaving the delay are still the quiet ones.
    EXPECT_LT(out[spike + 30], 0.5f);
    EXPECT_LT(out[spike + kLatency - 5], 0.45f);
    EXPECT_LT(t.l.lastGain, 1.0f);
}

TEST(Limiter, NegativePeakIsLeftToTheSafetyStage) {
    Limiter t;
    std::vector<float> in(2 * kBlock, 0.5f);
    const int spike = 300;
    // The window follows the largest signed value, so a negative peak does not lower the gain. It
    // leaves the delay at frame 300 + 89 = 389, where the safety stage divides it by its own level
    // of 2.
    in[spike] = -2.0f;
    const std::vector<float> out = t.run(in, std::vector<float>(in.size(), 0.0f));
    EXPECT_EQ(out[spike + kLatency - 1], 0.5f);  // the window saw no positive peak
    EXPECT_EQ(out[spike + kLatency], -1.0f);
    // The follower then decays slowly from 2.
    EXPECT_NEAR(out[spike + kLatency + 1], 0.5f / 1.99985f, 1e-6f);
    EXPECT_LT(out[spike + kLatency + 100], 0.26f);
    // The reduction made by the safety stage is not part of lastGain.
    EXPECT_EQ(t.l.lastGain, 1.0f);
}

TEST(Limiter, PassThroughIsAPureDelay) {
    Limiter t;
    t.l.setParameter(FXLimiter::kParamPassThrough, 0.7f);
    EXPECT_EQ(t.l.lastGain, 1.0f);
    std::vector<float> in = sine(2 * kBlock, 3.0f, 440.0f);
    const std::vector<float> out = t.run(in, in);
    // A sine of amplitude 3 comes out unlimited, so pass-through skips the safety stage as well as
    // the gain.
    for (size_t i = kLatency; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - kLatency]) << i;
    EXPECT_EQ(t.l.lastGain, 1.0f);
    EXPECT_EQ(A::windowPeak(t.l), 0.0f);

    t.l.setParameter(FXLimiter::kParamPassThrough, 0.3f);  // limiting again
    const std::vector<float> limited = t.run(in, in);
    // The first 89 outputs of this run are samples still in the delay from the pass-through run,
    // so the check starts after them.
    for (size_t i = kLatency; i < in.size(); ++i) ASSERT_LE(std::fabs(limited[i]), 1.0f) << i;
    EXPECT_LT(t.l.lastGain, 1.0f);
}

TEST(Limiter, OutputTrimScalesAfterTheSafetyStage) {
    Limiter t;
    t.l.setParameter(FXLimiter::kParamOutputTrim, 0.5f);
    const std::vector<float> in = sine(kBlock, 0.5f, 300.0f);
    const std::vector<float> out = t.run(in, in);
    // Halving a float is exact, so the outputs can be compared without a tolerance.
    for (int i = kLatency; i < kBlock; ++i) ASSERT_EQ(out[i], in[i - kLatency] * 0.5f) << i;
}

TEST(Limiter, EmptyBlocksAndOtherParameters) {
    Limiter t;
    t.run(std::vector<float>(kBlock, 2.0f), std::vector<float>(kBlock, 2.0f));
    const float env = A::envelope(t.l), gain = t.l.lastGain, peak = A::windowPeak(t.l);
    float dummy = 0.0f;
    // A block of zero frames must leave envelope, gain and window as they were.
    t.l.process(&dummy, &dummy, 0);
    EXPECT_EQ(A::envelope(t.l), env);
    EXPECT_EQ(t.l.lastGain, gain);
    EXPECT_EQ(A::windowPeak(t.l), peak);

    const float attack = A::attack(t.l), release = A::release(t.l);
    t.l.setParameter(9, 123.0f);  // an id it does not know
    EXPECT_EQ(A::attack(t.l), attack);
    EXPECT_EQ(A::release(t.l), release);
    t.l.setParameter(FXLimiter::kParamReleaseMs, 100.0f);
    // 100 ms is 4410 frames, over which the release coefficient halves the level.
    EXPECT_NEAR(A::release(t.l), std::exp(-std::log(2.0) / 4410.0), 1e-7);

    t.l.setParameter(FXLimiter::kParamPassThrough, 1.0f);
    // Pass-through clears the peak left by the loud block even though no frame is processed.
    t.l.process(&dummy, &dummy, 0);
    EXPECT_EQ(A::windowPeak(t.l), 0.0f);
}

TEST(Limiter, ResetStartsFromUnityEnvelope) {
    Limiter loud;
    loud.run(std::vector<float>(kBlock, 3.0f), std::vector<float>(kBlock, 3.0f));
    // Makes sure there was a reduction for the reset to undo.
    ASSERT_LT(loud.l.lastGain, 1.0f);
    loud.l.reset();
    EXPECT_EQ(A::envelope(loud.l), 1.0f);
    EXPECT_EQ(loud.l.lastGain, 1.0f);

    // The delay is cleared, and a signal just below full scale passes at unity.
    Limiter t;
    t.run(sine(kBlock, 0.5f, 500.0f), sine(kBlock, 0.5f, 500.0f));
    t.l.reset();
    std::vector<float> in(kBlock, 0.0f);
    // The envelope restarts at 1 and 0.99 lies below it, so it never passes full scale and the
    // gain stays exactly 1.
    for (int i = 0; i < 100; ++i) in[i] = 0.99f;
    const std::vector<float> out = t.run(in, std::vector<float>(kBlock, 0.0f));
    for (int i = 0; i < kLatency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = kLatency; i < kLatency + 100; ++i) ASSERT_EQ(out[i], 0.99f) << i;
    EXPECT_EQ(t.l.lastGain, 1.0f);
}

TEST(Limiter, SilentBlocksSkipTheWindow) {
    Limiter t;
    std::vector<float> z(kBlock, 0.0f);
    t.l.process(z.data(), z.data(), kBlock);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(A::track(t.l)[i], 0.0f);
    std::vector<float> l(kBlock, 0.0f), r(kBlock, 0.0f);
    l[10] = 0.25f;
    r[10] = 0.5f;  // the larger signed value of the frame
    // The sample of frame 10 shows in the track from frame 11 and counts for 89 frames including
    // its own, so 10 + 89 = 99 is the first frame without it.
    t.l.computePeakTrack(l.data(), r.data(), kBlock);
    EXPECT_EQ(A::track(t.l)[10], 0.0f);  // a new maximum shows one frame later
    EXPECT_EQ(A::track(t.l)[11], 0.5f);
    EXPECT_EQ(A::track(t.l)[98], 0.5f);
    EXPECT_EQ(A::track(t.l)[99], 0.0f);  // left the 89-frame window
    EXPECT_EQ(l[10], 0.25f);             // the audio is untouched
}

TEST(Limiter, AutomaticReleaseTarget) {
    struct Case {
        float reductionDb, ms;
    } cases[] = {{0.0f, 1.1f}, {12.0f, 82.35f}, {24.0f, 651.1f}, {40.0f, 651.1f}};
    for (const Case& c : cases) {
        // Turns decibels of reduction into a linear gain: 12 dB gives about 0.251. The cases of 24
        // and 40 dB share one answer, the upper limit of the release time.
        const float g = static_cast<float>(std::pow(10.0, -c.reductionDb / 20.0));
        EXPECT_NEAR(FXLimiter::autoReleaseTargetMs(g), c.ms, 0.005f) << c.reductionDb;
    }

    // At 0.9 ms the release follows the reduction: at once upwards, slowly down.
    Limiter t;
    t.l.setParameter(FXLimiter::kParamReleaseMs, 0.9f);
    // A steady 4.0 needs about 12.04 dB of reduction, slightly more than the 12 dB case, hence a
    // little above 82.35 ms.
    t.run(std::vector<float>(4 * kBlock, 4.0f), std::vector<float>(4 * kBlock, 4.0f));
    EXPECT_NEAR(A::autoReleaseMs(t.l), 82.8f, 0.5f);  // about 12 dB of reduction
    const float loudMs = A::autoReleaseMs(t.l);
    t.run(std::vector<float>(2 * kBlock, 0.5f), std::vector<float>(2 * kBlock, 0.5f));
    // After 1024 quieter frames the time has started to fall but has not yet reached its lower
    // limit of 1.1 ms.
    EXPECT_GT(A::autoReleaseMs(t.l), 1.1f);
    EXPECT_LT(A::autoReleaseMs(t.l), loudMs);

    Limiter fixed;  // 50 ms: the automatic release stays idle
    fixed.run(std::vector<float>(kBlock, 4.0f), std::vector<float>(kBlock, 4.0f));
    EXPECT_EQ(A::autoReleaseMs(fixed.l), 0.0f);
}

}  // namespace
