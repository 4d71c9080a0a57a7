// The vinyl engine's auto-off gate and bypass: lengths at each rate, the
// threshold, the wet path's hold and linear fade after quiet input, the
// restore by a loud block and by a re-arming parameter.
#include <limits>

#include "tests/effects/groovewear/groovewear_fixture.h"

namespace groovewear_test {
namespace {

constexpr int kBlock = 480;

// An engine whose wet path carries the synthetic noise after the stages.
std::unique_ptr<libFXVinylSimulator> noisyEngine(float rate, bool autoOff, uint32_t seed = 7) {
    auto e = makeEngine(rate, kBlock, seed);
    e->setParameter(kNoiseAmount, 1.0f);
    e->setParameter(kNoiseType, 0.0f);  // white: steady over short windows
    e->setParameter(kAutoOff, autoOff ? 1.0f : 0.0f);
    e->reset();
    return e;
}

Stereo block(size_t n, float level) { return constant(n, level); }

TEST(VinylGate, BypassHandsTheInputBackAndChangesNothing) {
    auto e = noisyEngine(48000.0f, true);
    run(*e, noise(4 * kBlock, 3), kBlock);
    const int32_t counter = e->fadeCounter(), hold = e->holdCountdown();
    const uint32_t random = e->noiseRandomState();
    const float mix = e->mixCurrent();
    e->setBypass(true);
    e->setParameter(kMix, 0.3f);
    e->reset();
    const Stereo in = noise(3 * kBlock, 4);
    const Stereo out = run(*e, in, kBlock);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    EXPECT_EQ(e->fadeCounter(), counter);
    EXPECT_EQ(e->holdCountdown(), hold);
    EXPECT_EQ(e->noiseRandomState(), random);
    EXPECT_EQ(e->mixCurrent(), mix);
}

TEST(VinylGate, LengthsFollowTheRateAndTheAutoOffTime) {
    auto e = makeEngine(44100.0f, kBlock);
    EXPECT_EQ(e->autoOffLength(), 22050);
    e->setSampleRate(48000.0f);
    run(*e, block(kBlock, 0.5f), kBlock);  // a loud block restores the counter
    EXPECT_EQ(e->fadeLength(), 2400);
    EXPECT_EQ(e->fadeCounter(), 2400);
    EXPECT_EQ(e->autoOffLength(), 24000);
    e->setAutoOffTime(2.0f);
    EXPECT_EQ(e->autoOffLength(), 96000);
    e->setSampleRate(48000.0f);
    EXPECT_EQ(e->autoOffLength(), 96000);
    e->setSampleRate(96000.0f);
    EXPECT_EQ(e->autoOffLength(), 192000);

    // Times no chunk should hold, and rates no host should send.
    struct Case {
        float seconds, kept;
    };
    for (const Case& c : {Case{std::numeric_limits<float>::quiet_NaN(), 2.0f}, Case{-1.0f, 0.0f}, Case{1e30f, 5.0f},
                          Case{std::numeric_limits<float>::infinity(), 2.0f}, Case{0.25f, 0.25f}}) {
        e->setAutoOffTime(2.0f);
        e->setAutoOffTime(c.seconds);
        EXPECT_EQ(e->getAutoOffTime(), c.kept) << c.seconds;
        EXPECT_EQ(e->autoOffLength(), int32_t(96000.0f * c.kept)) << c.seconds;
    }
    for (float rate : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f}) {
        e->setSampleRate(rate);
        EXPECT_EQ(e->getSampleRate(), 96000.0f) << rate;
        EXPECT_EQ(e->autoOffLength(), 24000) << rate;
    }
    // A rate so low that 50 ms round to nothing still fades over one sample.
    e->setSampleRate(10.0f);
    run(*e, block(16, 0.5f), 16);
    EXPECT_EQ(e->fadeLength(), 1);
}

TEST(VinylGate, APeakAtTheThresholdCountsAsQuiet) {
    const float threshold = libFXVinylSimulator::kSilenceThreshold;
    EXPECT_EQ(threshold, 0.0039810711f);
    struct Case {
        float peak;
        bool quiet;
    };
    for (const Case& c : {Case{threshold, true}, Case{std::nextafter(threshold, 1.0f), false}, Case{-threshold, true},
                          Case{-std::nextafter(threshold, 1.0f), false}}) {
        auto e = noisyEngine(48000.0f, true);
        e->setAutoOffTime(0.0f);
        run(*e, block(kBlock, 0.5f), kBlock);
        Stereo x(kBlock);
        x.r[100] = c.peak;
        run(*e, x, kBlock);
        // With no time to wait, a quiet block starts the fade at once.
        EXPECT_EQ(e->fading(), c.quiet) << c.peak;
        EXPECT_EQ(e->fadeCounter(), c.quiet ? e->fadeLength() - kBlock : e->fadeLength()) << c.peak;
    }
}

// After a loud block, silence: the gated engine sounds as the ungated one for
// autoOff - fade samples, then fades linearly to exact silence.
void expectHoldThenFade(float seconds) {
    SCOPED_TRACE(seconds);
    const float rate = 48000.0f;
    auto gated = noisyEngine(rate, true);
    auto ungated = noisyEngine(rate, false);
    for (auto* e : {gated.get(), ungated.get()}) {
        e->setAutoOffTime(seconds);
        run(*e, block(kBlock, 0.5f), kBlock);
    }
    const int fade = gated->fadeLength();
    const int hold = std::max(int(rate * seconds) - fade, 0);
    const Stereo quiet(size_t(hold + fade + 4 * kBlock));
    const Stereo a = run(*gated, quiet, kBlock), b = run(*ungated, quiet, kBlock);
    for (int i = 0; i < hold; ++i) ASSERT_EQ(a.l[size_t(i)], b.l[size_t(i)]) << i;
    for (int k = 0; k < fade; ++k) {
        const size_t i = size_t(hold + k);
        const float g = float(fade - k) / float(fade);
        ASSERT_NEAR(a.l[i], g * b.l[i], 1e-6f + 1e-5f * std::fabs(b.l[i])) << k;
        ASSERT_NEAR(a.r[i], g * b.r[i], 1e-6f + 1e-5f * std::fabs(b.r[i])) << k;
    }
    for (size_t i = size_t(hold + fade); i < a.size(); ++i) {
        ASSERT_EQ(a.l[i], 0.0f) << i;
        ASSERT_EQ(a.r[i], 0.0f) << i;
    }
    EXPECT_GT(rms(b.l, size_t(hold + fade), b.size()), 1e-3) << "the ungated sources play on";
    EXPECT_EQ(gated->fadeCounter(), 0);

    // One loud block brings the sources back at full level from its first frame.
    Stereo loud{size_t(kBlock)};
    loud.l[0] = loud.r[0] = 0.5f;
    const Stereo back = run(*gated, loud, kBlock), reference = run(*ungated, loud, kBlock);
    EXPECT_NEAR(decibels(rms(back.l, 1, 120) / rms(reference.l, 1, 120)), 0.0, 3.0);
    EXPECT_NEAR(decibels(rms(back.l, 1, kBlock) / rms(reference.l, 1, kBlock)), 0.0, 1.0);
    EXPECT_EQ(gated->fadeCounter(), gated->fadeLength());
}

TEST(VinylGate, WetPathHoldsThenFadesToSilenceAndComesBackAtOnce) {
    for (float seconds : {0.5f, 0.1f, 0.0f}) expectHoldThenFade(seconds);
}

TEST(VinylGate, AChangedAmountReArmsForASecondPlusTheAutoOffTime) {
    const float rate = 48000.0f;
    auto e = noisyEngine(rate, true);
    run(*e, block(kBlock, 0.5f), kBlock);
    run(*e, Stereo(48000), kBlock);
    ASSERT_EQ(e->fadeCounter(), 0) << "the gate is off";
    e->setParameter(kHumAmount, 0.3f);
    const Stereo out = run(*e, Stereo(80000), kBlock);
    const size_t on = size_t(rate) + size_t(e->autoOffLength());
    for (size_t i = 0; i < on; ++i) ASSERT_NE(out.l[i], 0.0f) << i;
    for (size_t i = on; i < out.size(); ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
}

TEST(VinylGate, WithAutoOffOffTheSourcesNeverFade) {
    auto e = noisyEngine(44100.0f, false);
    run(*e, block(kBlock, 0.5f), kBlock);
    const Stereo out = run(*e, Stereo(3 * 44100), kBlock);
    EXPECT_FALSE(e->fading());
    EXPECT_EQ(e->fadeCounter(), e->fadeLength());
    EXPECT_NEAR(decibels(rms(out.l, out.size() - 4410, out.size()) / rms(out.l, 22050, 26460)), 0.0, 2.0);
}

}  // namespace
}  // namespace groovewear_test
