// The effect and its DSP: hooks and table, the clip and blend once the glides
// settle, the drive and its compensation, the band glides and the start-up fade.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "grimedrive_fixture.h"
#include "halyard/CInsertFX.h"
#include "tests/support/parameter_rows.h"

namespace grimedrive_test {
namespace {

// Measures the effect from outside, by running known signals through it and comparing the samples
// with values worked out by hand. Drive and blend glide per sample and the bands in steps, so most
// tests first run a second or more of signal to settle them, and the glide tests look at the
// samples before that. Settings go in through the parameters, while the DSP's getters show how far
// the glides have come. A new sample rate takes effect only when posted changes are applied, which
// makeEffect does once at the start.
TEST_F(GrimedriveTest, HooksAndTableRows) {
    EXPECT_STREQ(getPluginName(), "QOR Grimedrive");
    EXPECT_EQ(getPluginUniqueID(), 0x51676D64);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Grimedrive");
    EXPECT_EQ(fx->getParameterCount(), 6);
    EXPECT_EQ(fx->getLatency(), 0);
    EXPECT_EQ(fx->getSubBlockSize(), -1);
    qor_test::expectParameterTable(*fx, "tests/effects/grimedrive/parameter_table.txt");
    for (int32_t i = 0; i < kParameterCount; ++i) {
        ASSERT_NE(fx->getModulationAmount(i), nullptr);
        EXPECT_EQ(*fx->getModulationAmount(i), 0.0f);
        EXPECT_EQ(fx->getParameter(i)->plainFormatter, nullptr) << i;
    }
    // Both ends are tried: one past the last row, and a negative index.
    EXPECT_EQ(fx->getModulationAmount(kParameterCount), nullptr);
    EXPECT_EQ(fx->getModulationAmount(-1), nullptr);
}

// Once the start-up glides are over, at Mix 1, Fuzz 0 and flat bands: the clip alone.
TEST_F(GrimedriveTest, SettledAtFuzzZeroOnlyTheClipActs) {
    auto fx = makeEffect();
    // The blend closes 0.5 % of its remaining distance per sample, so after 44100 samples nothing
    // of the dry start is left.
    runEffect(*fx, constant(44100, 0.25f));
    Stereo x(6);
    x.l = {0.5f, 1.5f, -1.5f, -0.3f, 0.99f, -1.0f};
    x.r = {-0.5f, 0.25f, 3.0f, -7.0f, 0.0f, 1.0f};
    const Stereo y = runEffect(*fx, x);
    const float left[] = {0.5f, 1.0f, -1.0f, -0.3f, 0.99f, -1.0f};
    const float right[] = {-0.5f, 0.25f, 1.0f, -1.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(y.l[i], left[i], 1e-6f) << i;
        EXPECT_NEAR(y.r[i], right[i], 1e-6f) << i;
    }
    EXPECT_EQ(fx->dsp()->mix(), 1.0f) << "the glide lands on its target";
}

TEST_F(GrimedriveTest, FuzzAtFullTurnsAQuietSineIntoAHalfLevelSquare) {
    auto fx = makeEffect();
    set(*fx, kFuzz, 500.0f);
    EXPECT_EQ(fx->getParameter(kFuzz)->getNormalizedValue(), 1.0f);
    // At 441 Hz a cycle is 100 samples, so this run ends on a whole cycle and the measured sine
    // carries on without a jump in phase.
    runEffect(*fx, sine(44100, 441.0, 44100.0, 0.01f));
    EXPECT_EQ(fx->dsp()->fuzz(), 500.0f);
    const Stereo x = sine(4410, 441.0, 44100.0, 0.01f);
    const Stereo y = runEffect(*fx, x);
    size_t flat = 0;
    float peak = 0.0f;
    for (size_t i = 0; i < y.size(); ++i) {
        peak = std::max(peak, std::fabs(y.l[i]));
        // The drive multiplies by 1 + 500 = 501, so the peak of 0.01 becomes 5.01 and clips to 1.
        // At full Fuzz the compensation then halves it to 0.5.
        if (std::fabs(std::fabs(y.l[i]) - 0.5f) < 1e-5f) ++flat;
        // The square follows the sine's sign (the bands are flat).
        if (std::fabs(x.l[i]) > 0.002f) {
            // Near its zero crossings the sine is too small to judge by sign. Above 0.002 the
            // driven value is over 0.002 x 501 = 1.002, so it is clipped.
            EXPECT_EQ(y.l[i] > 0.0f, x.l[i] > 0.0f) << i;
        }
        EXPECT_EQ(y.l[i], y.r[i]) << i;
    }
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    // The sine lies within +-1/501 for about 13 % of the time.
    EXPECT_GT(double(flat) / double(y.size()), 0.85);
}

TEST_F(GrimedriveTest, MixZeroGivesTheInputBackOnceSettled) {
    auto fx = makeEffect();
    set(*fx, kFuzz, 300.0f);
    set(*fx, kEQ1Gain, 12.0f);
    set(*fx, kMix, 0.0f);
    runEffect(*fx, qor_test::stereoNoise(44100, 0.5f, 7));
    const Stereo x = qor_test::stereoNoise(2048, 0.9f, 8);
    // Blocks of 333 do not divide 2048, so the run ends in a short block of 50.
    const Stereo y = runEffect(*fx, x, 333);
    // Exact equality: at blend 0 the driven and boosted signal must add nothing, not even a
    // rounding error.
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
}

TEST_F(GrimedriveTest, ANewInstanceFadesInFromDry) {
    auto fx = makeEffect();
    const Stereo y = runEffect(*fx, constant(2000, 1.5f));
    // mix after k + 1 frames: 1 - 0.995^(k + 1); the wet signal is the clipped 1.0.
    for (size_t k : {size_t(0), size_t(1), size_t(99), size_t(999)}) {
        const double mix = 1.0 - std::pow(0.995, double(k + 1));
        EXPECT_NEAR(y.l[k], 1.5 - 0.5 * mix, 2e-5) << k;
    }
    // After one frame the blend is 0.005, so the output is 1.5 - 0.5 x 0.005 = 1.4975.
    EXPECT_NEAR(y.l[0], 1.4975f, 1e-6f);
}

TEST_F(GrimedriveTest, TheCompensationFollowsTheKnobAtOnceTheDriveGlides) {
    auto fx = makeEffect();
    // Settles the blend at 1 first, so that the two frames measured below show the drive alone.
    runEffect(*fx, constant(44100, 0.1f));
    set(*fx, kFuzz, 500.0f);
    const Stereo y = runEffect(*fx, constant(2, 0.1f));
    // fuzz 2.5, then 4.9875; the compensation is 0.5 from the first frame on. The
    // flat bands' float arithmetic leaves about 1e-5 on a constant.
    EXPECT_NEAR(y.l[0], 0.1f * 3.5f * 0.5f, 1e-5f);
    EXPECT_NEAR(y.l[1], 0.1f * 5.9875f * 0.5f, 1e-5f);
    // Half way up the knob's curve the compensation is 1 - 0.5 x its position.
    set(*fx, kFuzz, 5.0f);
    // The position is read back from the parameter, so the test does not depend on the shape of
    // the knob's curve. The driven value, 0.1 x 6 = 0.6, stays below the clip.
    const float position = fx->getParameter(kFuzz)->getNormalizedValue();
    EXPECT_GT(position, 0.0f);
    EXPECT_LT(position, 1.0f);
    runEffect(*fx, constant(44100, 0.1f));
    const Stereo z = runEffect(*fx, constant(1, 0.1f));
    EXPECT_NEAR(z.l[0], 0.1f * 6.0f * (1.0f - 0.5f * position), 1e-5f);
}

TEST_F(GrimedriveTest, BandsGlideOneStepEveryIntervalAcrossBlocks) {
    auto fx = makeEffect();
    set(*fx, kEQ1Gain, 24.0f);
    libFXGrimedrive& dsp = *fx->dsp();
    // 44100 / 1000 is 44.1, cut to 44. The count runs through 44 before a step is made, which
    // gives the 45 samples below.
    ASSERT_EQ(dsp.updateInterval(), 44);
    // A step every 45 samples, the count carried over from block to block.
    runEffect(*fx, Stereo(44), 7);
    EXPECT_EQ(dsp.eqGain(0), 0.0f);
    EXPECT_EQ(dsp.band(1).frequency, 2500.0f) << "as constructed until the first step";
    // The 45th sample makes the first step, 2 % of the way: 24 x 0.02 = 0.48 dB.
    runEffect(*fx, Stereo(1));
    EXPECT_NEAR(dsp.eqGain(0), 24.0 * 0.02, 1e-6);
    EXPECT_NEAR(dsp.eqFrequency(1), 100.0, 1e-4) << "2 % of the way from 0 Hz to 5000 Hz";
    EXPECT_EQ(dsp.band(1).frequency, dsp.eqFrequency(1));
    EXPECT_EQ(dsp.band(0).gain, dsp.eqGain(0));
    // 45 + 404 = 449 samples so far, one short of the tenth step at 450. The gain is then about
    // 3.99 dB, and 4.39 dB after the next sample.
    runEffect(*fx, Stereo(45 * 9 - 1), 7);
    EXPECT_NEAR(dsp.eqGain(0), 24.0 * (1.0 - std::pow(0.98, 9.0)), 1e-4) << "the tenth step is one sample away";
    runEffect(*fx, Stereo(1), 7);
    EXPECT_NEAR(dsp.eqGain(0), 24.0 * (1.0 - std::pow(0.98, 10.0)), 1e-4);
    // Settled, the bands sit at their targets.
    runEffect(*fx, Stereo(44100 * 2));
    EXPECT_EQ(dsp.eqGain(0), 24.0f);
    EXPECT_EQ(dsp.eqFrequency(0), 500.0f);
    EXPECT_EQ(dsp.eqFrequency(1), 5000.0f);
    EXPECT_EQ(dsp.band(0).type, libFXGrimedrive::kBandType);
    EXPECT_EQ(dsp.band(0).q, libFXGrimedrive::kBandQ);
}

TEST_F(GrimedriveTest, ThePeakBandBoostsItsFrequencyOnly) {
    auto fx = makeEffect();
    set(*fx, kEQ1Gain, 12.0f);
    set(*fx, kEQ1Freq, 1000.0f);
    set(*fx, kMix, 1.0f);
    runEffect(*fx, Stereo(44100 * 2));
    // Gives the gain as output RMS over the sine's own RMS. The first 4410 samples are left out
    // while the filter rings in; the other 4410 hold whole cycles of both test tones. Boosted by
    // 12 dB, the peak of 0.05 becomes about 0.2, so the clip does not disturb the measurement.
    auto level = [&](double hz) {
        const Stereo y = runEffect(*fx, sine(8820, hz, 44100.0, 0.05f));
        double sum = 0.0;
        for (size_t i = 4410; i < y.size(); ++i) sum += double(y.l[i]) * y.l[i];
        return std::sqrt(sum / 4410.0) / (0.05 / std::sqrt(2.0));
    };
    EXPECT_NEAR(20.0 * std::log10(level(1000.0)), 12.0, 0.1);
    EXPECT_NEAR(20.0 * std::log10(level(100.0)), 0.0, 0.3);
}

TEST_F(GrimedriveTest, RatesSetTheIntervalAndTheDesignAbsurdOnesAreIgnored) {
    auto fx = makeEffect(48000.0f);
    EXPECT_EQ(fx->dsp()->updateInterval(), 48);
    EXPECT_EQ(fx->dsp()->band(0).sampleRate, 48000.0f);
    EXPECT_EQ(fx->dsp()->band(1).sampleRate, 48000.0f);
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    for (float rate :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e12f}) {
        // The change is applied each time, so the checks show that the rate was refused and not
        // merely still waiting.
        fx->setSampleRate(rate);
        applyPosted(*fx);
        EXPECT_EQ(fx->dsp()->updateInterval(), 48) << rate;
        EXPECT_EQ(fx->getSampleRate(), 48000.0f) << rate;
    }
    // Below 1 kHz the bands step every sample; the block still ends.
    fx->setSampleRate(800.0f);
    EXPECT_EQ(fx->dsp()->updateInterval(), 48) << "until the next block";
    applyPosted(*fx);
    // 800 / 1000 cuts to 0.
    EXPECT_EQ(fx->dsp()->updateInterval(), 0);
    const Stereo y = runEffect(*fx, qor_test::stereoNoise(800, 0.5f, 3));
    for (float v : y.l) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(GrimedriveTest, OnlyTheTablesRowsReachTheDspAndNotFiniteValuesDoNot) {
    auto fx = makeEffect();
    libFXGrimedrive& dsp = *fx->dsp();
    runEffect(*fx, constant(44100, 0.4f));
    // Row 6 is one past the table's last row, and -1 lies before its first.
    dsp.setParameter(6, 0.0f);
    dsp.setParameter(-1, 0.0f);
    dsp.setParameter(kMix, std::numeric_limits<float>::quiet_NaN());
    dsp.setFuzzNormalised(std::numeric_limits<float>::infinity());
    const Stereo y = runEffect(*fx, constant(64, 0.4f));
    for (float v : y.l) EXPECT_NEAR(v, 0.4f, 1e-5f);
    // The base's bypass copies.
    dsp.setBypass(true);
    set(*fx, kFuzz, 500.0f);
    // Full Fuzz would change the first sample at once, to 0.4 x 3.5 x 0.5 = 0.7, so the exact 0.4
    // can only come from the bypass.
    const Stereo z = runEffect(*fx, constant(64, 0.4f));
    for (float v : z.l) EXPECT_EQ(v, 0.4f);
}

}  // namespace
}  // namespace grimedrive_test
