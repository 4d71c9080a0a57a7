// The multiband and the single-band distortion: shaping values from drive,
// gains and bias, the band sum at mix 0, solo and mute rules, glides and
// reset, the shared table and input far out of range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/quill/IirDesigner.h"
#include "effects/groovewear/libFXDistortion.h"
#include "effects/groovewear/libFXMBDistortion.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_signals.h"

namespace {

using libFX::libFXDistortion;
using libFX::libFXMBDistortion;
using MB = libFXMBDistortion;

// Two channels of equal length, each filled with one constant. A non-zero fill serves as a DC
// input, and length 0 gives a block without frames.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n, float left = 0.0f, float right = 0.0f) : l(n, left), r(n, right) {}
};

// Left and right are drawn in turn from one generator with a fixed seed, so two calls with the
// same length and amplitude give the same signal.
Stereo noise(size_t n, float amp) {
    Stereo s(n);
    qor_test::TestNoise source(777);
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = amp * source.next();
        s.r[i] = amp * source.next();
    }
    return s;
}

template <class Fx>
Stereo run(Fx& fx, const Stereo& x) {
    Stereo y(x.l.size());
    // StereoBuffers holds plain float pointers, hence the casts. The output has buffers of its
    // own, so a test can run one input through several effects and still compare against it
    // afterwards.
    const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
    StereoBuffers out{y.l.data(), y.r.data()};
    fx.process(in, out, int(x.l.size()));
    return y;
}

// The wet-path set-up of the vinyl engine, glides settled by a reset.
std::unique_ptr<MB> makeMultiband(float mix) {
    auto fx = std::make_unique<MB>();
    fx->setParameter(MB::kLowSplit, 4726.3f);
    fx->setParameter(MB::kHighSplit, 6616.8f);
    // Band 0 gets drive 0 and 0 dB, so its shaper only limits at plus and minus 1 while bands 1
    // and 2 are really shaped. Tests that need band 0 driven set kDrive0 themselves.
    const float drives[3] = {0.0f, 0.34f, 0.255f};
    const float gains[3] = {0.0f, 2.7f, -15.8f};
    for (int k = 0; k < 3; ++k) {
        // Adding k to the band 0 parameter relies on the parameters of the three bands being
        // numbered in a row.
        fx->setParameter(MB::kDrive0 + k, drives[k]);
        fx->setParameter(MB::kGain0 + k, gains[k]);
        fx->setParameter(MB::kSolo0 + k, 0.0f);
        fx->setParameter(MB::kMute0 + k, 0.0f);
    }
    fx->setParameter(MB::kMix, mix);
    fx->reset();
    // A reset is only posted and takes effect in the next process call. The block of no frames
    // applies it without advancing a glide, so the first frame of a test starts exactly at the
    // targets.
    run(*fx, Stereo(0));
    return fx;
}

TEST(MultibandDistortion, DriveGivesTheBandShaper) {
    struct Case {
        float drive, a, shape, makeup;
        float tolerance;  // half a unit of the last digit given
    };
    // The rows agree with a = drive / (3 - 2 drive) and shape = 10 + 150 a. Drive 0.5 gives a =
    // 0.5 / 2 = 0.25 and shape 10 + 37.5 = 47.5; drive 1 gives 1 and 160.
    const Case cases[] = {{0.0f, 0.0f, 10.0f, 1.0f, 5e-6f},
                          {0.255f, 0.10241f, 25.361f, 0.74100f, 5e-6f},
                          {0.34f, 0.14655f, 31.983f, 0.67246f, 5e-6f},
                          {0.5f, 0.25f, 47.5f, 0.55868f, 5e-6f},
                          {1.0f, 1.0f, 160.0f, 0.28f, 5e-7f}};
    MB fx;
    for (const Case& c : cases) {
        for (int band = 0; band < 3; ++band) {
            fx.setParameter(MB::kDrive0 + band, c.drive);
            // The shaper is read straight after setParameter with no process call between, so a
            // drive change has to reach the shaper at once and not through a glide.
            const MB::BandShaper& s = fx.shaper(band);
            EXPECT_NEAR(s.wet.load(), c.a, c.tolerance) << c.drive;
            EXPECT_NEAR(s.dry.load(), 1.0f - c.a, c.tolerance) << c.drive;
            // The shape lies between 10 and 160, far above the other values, so its tolerance is
            // wider: 5e-6 becomes 5e-3.
            EXPECT_NEAR(s.shape.load(), c.shape, c.tolerance * 1000.0f) << c.drive;
            EXPECT_NEAR(s.makeup.load(), c.makeup, c.tolerance) << c.drive;
        }
    }
    // Gains in dB become factors.
    struct Gain {
        float db, factor;
    };
    // The factor is 10^(dB / 20). This is the target, which setParameter sets at once, while the
    // current gain glides towards it during process.
    for (const Gain g : {Gain{0, 1.0f}, Gain{2.7f, 1.364583f}, Gain{-15.8f, 0.162181f}}) {
        fx.setParameter(MB::kGain1, g.db);
        EXPECT_NEAR(fx.bandGainTarget(1), g.factor, 5e-7f) << g.db;
    }
    fx.setParameter(MB::kGain2, 0.0f);
    EXPECT_EQ(fx.bandGainTarget(2), 1.0f);
}

TEST(MultibandDistortion, MixZeroReturnsTheCrossoverSum) {
    auto fx = makeMultiband(0.0f);
    CrossoverBank reference;
    reference.setSplitSlope(12, 0, 0);
    reference.setSplitSlope(12, 1, 0);
    // Slot 0 takes the high split and slot 1 the low one: the signal is cut at the high split
    // first, and its lower side is then cut again at the low split. Swapping the two would give
    // other bands.
    reference.setSplitFrequency(6616.8, 0, 0);
    reference.setSplitFrequency(4726.3, 1, 0);
    reference.reset();
    const Stereo x = noise(3000, 0.9f);
    const Stereo y = run(*fx, x);
    for (size_t i = 0; i < x.l.size(); ++i) {
        float left[3], right[3];
        crossover_frame::threeBandsLower(reference, 0, x.l[i], left);
        crossover_frame::threeBandsLower(reference, 1, x.r[i], right);
        // The output is compared with the sum of the bands and not with the input. The tolerance
        // is needed because the reference takes its splits as doubles here, while the effect was
        // given floats.
        ASSERT_NEAR(y.l[i], left[0] + left[1] + left[2], 1e-6f) << i;
        ASSERT_NEAR(y.r[i], right[0] + right[1] + right[2], 1e-6f) << i;
    }
}

// Mixes small enough for the shaped sum to vanish against the band sum, on
// input with silence, cancelling bands, tiny and huge values: the output is,
// to the bit, the full per-frame form with the mix gliding from where a reset
// put it.
TEST(MultibandDistortion, SmallMixesGiveTheFullFormToTheBit) {
    Stereo x = noise(4000, 0.9f);
    for (size_t i = 500; i < 700; ++i) x.l[i] = x.r[i] = 0.0f;
    // The squares of these left values underflow to 0 in single precision, and those of the large
    // right values overflow to infinity, so both ends of the shaper's quotient are reached.
    for (size_t i = 1200; i < 1300; ++i) x.l[i] = (i % 2 ? 1e-30f : -3e-38f), x.r[i] = 1e25f * x.r[i];
    for (size_t i = 2000; i < 2400; ++i) x.r[i] = (i / 40) % 2 ? 0.8f : -0.8f;
    struct Case {
        float resetMix, mixTarget;
    };
    // The first two cases hold a settled mix. The other two glide down to 0: from 0.3 the mix
    // needs about 2800 of the 4000 frames to fall below 1e-9, so one run passes from an audible
    // mix to a vanishing one.
    for (const Case c : {Case{0.0f, 0.0f}, Case{1e-9f, 1e-9f}, Case{3e-7f, 0.0f}, Case{0.3f, 0.0f}}) {
        auto fx = makeMultiband(c.resetMix);
        // No reset follows, so the mix glides to this target from the value that the reset in
        // makeMultiband left.
        fx->setParameter(MB::kMix, c.mixTarget);
        // At the splits as the glides hold them, in single precision.
        CrossoverBank reference;
        reference.setSplitSlope(12, 0, 0);
        reference.setSplitSlope(12, 1, 0);
        reference.setSplitFrequency(double(6616.8f), 0, 0);
        reference.setSplitFrequency(double(4726.3f), 1, 0);
        reference.reset();
        // This has to be read before the run, which moves the mix on; the loop below then repeats
        // the glide from here.
        float mix = fx->mixCurrent();
        const Stereo y = run(*fx, x);
        for (size_t i = 0; i < x.l.size(); ++i) {
            // The step is computed in double and rounded to float once per frame, before either
            // channel uses it. With target 0 the added 1e-19 keeps the mix from decaying into
            // denormals: it settles where 0.007 mix = 1e-19, near 1.4e-17. Another rounding or
            // order would change the last bits.
            mix = float(double(mix) + (double(c.mixTarget) - double(mix)) * 0.007 + 1e-19);
            for (int ch = 0; ch < 2; ++ch) {
                float band[3];
                crossover_frame::threeBandsLower(reference, ch, (ch ? x.r : x.l)[i], band);
                const float sum = band[0] + band[1] + band[2];
                float shaped = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    // Drives, gains and gates are not touched after the set-up, so the values read
                    // after the run stand for every frame of it.
                    const MB::BandShaper& b = fx->shaper(k);
                    const float shape = b.shape.load(), wet = b.wet.load(), dry = b.dry.load();
                    const float s = band[k] * fx->bandGate(k), m = std::fabs(s);
                    float v = dry * s + wet * b.makeup.load() * (shape + m) * s / (s * s + 1.0f + (shape - 1.0f) * m);
                    // The form of these tests decides what NaN becomes. For huge s the quotient is
                    // infinity over infinity; NaN fails both comparisons and ends as 1, whatever
                    // the sign of s.
                    v = v <= -1.0f ? -1.0f : (v < 1.0f ? v : 1.0f);
                    shaped += v * fx->bandGainCurrent(k);
                }
                const float want = sum + (shaped - sum) * mix;
                const float got = (ch ? y.r : y.l)[i];
                // Comparing bit patterns also tells -0 from +0, which a float comparison would
                // take as equal.
                ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                    << "reset mix " << c.resetMix << ", frame " << i << ", channel " << ch;
            }
        }
    }
}

TEST(MultibandDistortion, BandsAreShapedGatedAndLimited) {
    // At DC everything lies in band 0, so the output is band 0's shaped value.
    struct Case {
        float drive;
        float input;
        float want;
    };
    // At drive 1 the wet share is 1, the shape 160 and the makeup 0.28, so input 2 gives 0.28 *
    // (160 + 2) * 2 / (4 + 1 + 159 * 2) = 0.28 * 324 / 323 = 0.28087. At drive 0 the value passes
    // unshaped and is only limited: 2 gives 1, -3 gives -1, and 0.5 stays.
    for (const Case c : {Case{1.0f, 2.0f, 0.28f * 162.0f * 2.0f / 323.0f}, Case{0.0f, 2.0f, 1.0f},
                         Case{0.0f, -3.0f, -1.0f}, Case{0.0f, 0.5f, 0.5f}}) {
        auto fx = makeMultiband(1.0f);
        fx->setParameter(MB::kDrive0, c.drive);
        // Only the last of the 4000 frames is checked, since the crossover filters need time to
        // settle on the constant input.
        const Stereo y = run(*fx, Stereo(4000, c.input, c.input));
        EXPECT_NEAR(y.l.back(), c.want, 1e-5f) << c.drive << " " << c.input;
        EXPECT_NEAR(y.r.back(), c.want, 1e-5f);
    }
    EXPECT_NEAR(0.28f * 162.0f * 2.0f / 323.0f, 0.28087f, 5e-6f);

    // A muted band leaves the shaped part only: at mix 1 it is silent.
    auto fx = makeMultiband(1.0f);
    fx->setParameter(MB::kMute0, 1.0f);
    const Stereo y = run(*fx, Stereo(4000, 0.5f, 0.5f));
    EXPECT_NEAR(y.l.back(), 0.0f, 1e-6f);
    // The gate acts on the shaped path only. Band 0 is still muted here, yet mix 0 returns the
    // ungated band sum and the 0.5 comes through. The reset makes the mix jump to 0 where it would
    // otherwise glide down from 1.
    fx->setParameter(MB::kMix, 0.0f);
    fx->reset();
    const Stereo dry = run(*fx, Stereo(4000, 0.5f, 0.5f));
    EXPECT_NEAR(dry.l.back(), 0.5f, 1e-5f);
}

TEST(MultibandDistortion, SoloAndMuteSwitches) {
    // Each step: parameter, value, then solos and mutes of bands 0 to 2.
    struct Step {
        int parameter;
        float value;
        const char* switches;  // S soloed, M muted, - neither
    };
    // Soloing a band mutes those not soloed. Once all three or none are soloed, every switch
    // clears. While a solo is on, unmuting a band solos it too, and muting a soloed band takes its
    // solo away. The value 0.4 counts as off.
    const std::vector<std::vector<Step>> sequences = {
        {{MB::kSolo1, 1, "MSM"}, {MB::kSolo2, 1, "MSS"}, {MB::kSolo1, 0, "MMS"}, {MB::kSolo2, 0, "---"}},
        {{MB::kSolo0, 1, "SMM"}, {MB::kSolo1, 1, "SSM"}, {MB::kSolo2, 1, "---"}},
        {{MB::kMute2, 1, "--M"}, {MB::kSolo0, 1, "SMM"}, {MB::kMute1, 0, "SSM"}, {MB::kMute0, 1, "MSM"}},
        {{MB::kMute1, 1, "-M-"}, {MB::kMute1, 0.4f, "---"}, {MB::kSolo0, 0, "---"}},
    };
    for (const auto& sequence : sequences) {
        // Switches carry over from step to step, so each sequence starts on a fresh effect.
        MB fx;
        for (const Step& step : sequence) {
            fx.setParameter(step.parameter, step.value);
            std::string got;
            for (int k = 0; k < 3; ++k)
                got += fx.soloSwitch(k) ? (fx.muteSwitch(k) ? '?' : 'S') : fx.muteSwitch(k) ? 'M' : '-';
            EXPECT_EQ(got, step.switches) << "after parameter " << step.parameter << " = " << step.value;
            // The gate follows the mute switch alone; a solo works by muting the other bands.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(fx.bandGate(k), fx.muteSwitch(k) ? 0.0f : 1.0f);
        }
    }
}

TEST(MultibandDistortion, SplitsGlideAndResetJumpsToTheTargets) {
    MB fx;
    fx.setParameter(MB::kLowSplit, 1000.0f);
    fx.setParameter(MB::kHighSplit, 3000.0f);
    fx.setParameter(MB::kMix, 0.6f);
    fx.setParameter(MB::kGain0, 6.0f);
    // From 0 Hz each sample moves 0.7 % of the way, redesigning while far.
    const unsigned long before = quill::IirDesigner::designCount();
    run(fx, Stereo(1));
    // One sample covers 0.007 of the distance: 0.007 * 1000 = 7 Hz and 0.007 * 3000 = 21 Hz. The
    // mix starts at 1 and moves by 0.007 * (0.6 - 1).
    EXPECT_NEAR(fx.lowSplitCurrent(), 7.0f, 1e-4f);
    EXPECT_NEAR(fx.highSplitCurrent(), 21.0f, 1e-4f);
    EXPECT_EQ(quill::IirDesigner::designCount() - before, 4ul);
    EXPECT_EQ(fx.crossover().subPairs[0].left.frequency, double(fx.lowSplitCurrent()));
    EXPECT_NEAR(fx.mixCurrent(), 1.0f - 0.4f * 0.007f, 1e-6f);

    // The low split comes within 0.707 Hz after about 1030 frames and the high one, with 3000 Hz
    // to go, after about 1190, so 3000 frames settle both.
    run(fx, Stereo(3000));
    const float settledLow = fx.lowSplitCurrent();
    EXPECT_NEAR(settledLow, 1000.0f, 0.75f);
    const unsigned long settled = quill::IirDesigner::designCount();
    run(fx, Stereo(500));
    EXPECT_EQ(quill::IirDesigner::designCount(), settled) << "no designs once within 0.707 Hz";

    fx.setParameter(MB::kLowSplit, 400.0f);
    fx.reset();
    run(fx, Stereo(0));
    EXPECT_EQ(fx.lowSplitCurrent(), 400.0f);
    EXPECT_EQ(fx.highSplitCurrent(), 3000.0f);
    EXPECT_EQ(fx.crossover().subPairs[0].right.frequency, 400.0);
    EXPECT_EQ(fx.crossover().mainPair.left.frequency, 3000.0);
    EXPECT_EQ(fx.mixCurrent(), 0.6f);
    EXPECT_NEAR(fx.bandGainCurrent(0), 1.9952623f, 1e-6f);
    // Order 1 everywhere, three bands with the lower split.
    EXPECT_EQ(fx.crossover().mainPair.left.order, 1);
    EXPECT_EQ(fx.crossover().subPairs[1].right.order, 1);
    EXPECT_FALSE(fx.crossover().subPairs[1].active);

    // Split targets not above 0 and values that are no number are ignored.
    fx.setParameter(MB::kLowSplit, 0.0f);
    fx.setParameter(MB::kHighSplit, -5.0f);
    fx.setParameter(MB::kMix, NAN);
    fx.setParameter(MB::kDrive1, INFINITY);
    // A reset jumps to the stored targets, so a rejected value that had been stored after all
    // would show at once in place of the earlier 400 Hz and 0.6.
    fx.reset();
    run(fx, Stereo(0));
    EXPECT_EQ(fx.lowSplitCurrent(), 400.0f);
    EXPECT_EQ(fx.mixCurrent(), 0.6f);
}

TEST(SingleBandDistortion, BiasGivesTheBoundedClipper) {
    struct Case {
        float bias, high, low, makeup;
    };
    // The rows agree with a window of half-width 0.0630957 * (1 - |bias|) whose one edge is moved
    // by the bias: at 0.25 the half-width is 0.0473218 and the upper edge 0.25 + 0.0473218. The
    // makeup is 1 + 2.981072 * (1 - |bias|), here 1 + 2.235804.
    for (const Case c :
         {Case{-0.25f, 0.0473218f, -0.2973218f, 3.235804f}, Case{0.0f, 0.063095726f, -0.063095726f, 3.981072f},
          Case{0.25f, 0.2973218f, -0.0473218f, 3.235804f}}) {
        libFXDistortion fx;
        fx.setParameter(libFXDistortion::kBias, c.bias);
        const libFX::DistortionSettings s = fx.settings();
        EXPECT_NEAR(s.clipHigh, c.high, 5e-8f) << c.bias;
        EXPECT_NEAR(s.clipLow, c.low, 5e-8f) << c.bias;
        EXPECT_NEAR(s.makeupGain, c.makeup, 5e-7f) << c.bias;
    }
    libFXDistortion fx;
    fx.setParameter(libFXDistortion::kDrive, 0.5f);
    // The gain before the clipper grows with the square of the drive: 0.5 gives 1 + 125.892586 *
    // 0.25 = 32.473. The second check shows that the bias leaves it alone.
    EXPECT_NEAR(fx.settings().preGain, 1.0f + 125.892586f * 0.25f, 1e-5f);
    fx.setParameter(libFXDistortion::kBias, 0.1f);
    EXPECT_NEAR(fx.settings().preGain, 1.0f + 125.892586f * 0.25f, 1e-5f);
    // Cut frequencies are held between 20 and 22050 Hz: 5 Hz counts as 20, and 30000 Hz as 22050,
    // where the coefficient reaches 1.
    fx.setParameter(libFXDistortion::kLowCut, 5.0f);
    EXPECT_NEAR(fx.settings().lowCutCoefficient, 20.0f / 22050.0f, 1e-9f);
    fx.setParameter(libFXDistortion::kTopCut, 30000.0f);
    EXPECT_NEAR(fx.settings().topCutCoefficient, 1.0f, 1e-9f);
}

TEST(SingleBandDistortion, SharedTableAndAlgorithmChoice) {
    const float* table = libFX::softShapeTable();
    EXPECT_EQ(table, libFX::softShapeTable());
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[16000], 0.2782661f, 5e-8f);
    EXPECT_NEAR(table[32000], 0.2799999f, 5e-8f);
    struct Case {
        float value;
        libFX::DistortionShaper shaper;
    };
    libFXDistortion fx;
    EXPECT_EQ(fx.shaper(), &libFX::shapeSoftTable);
    // The value is cut to a whole number after a small allowance: 0.97 still gives 0, while 0.99
    // gives 1 and 1.99 gives 2. Numbers outside 0 to 2 fall back to the soft table. 1e30 does not
    // fit an int, so its range has to be settled before a conversion.
    for (const Case c :
         {Case{1.99f, &libFX::shapeBoundedClip}, Case{0.99f, &libFX::shapeHardClip},
          Case{0.97f, &libFX::shapeSoftTable}, Case{2.0f, &libFX::shapeBoundedClip}, Case{3.0f, &libFX::shapeSoftTable},
          Case{-1.0f, &libFX::shapeSoftTable}, Case{1e30f, &libFX::shapeSoftTable}}) {
        fx.setParameter(libFXDistortion::kAlgorithm, c.value);
        EXPECT_EQ(fx.shaper(), c.shaper) << c.value;
    }
}

// The caller owns the result. Gain is 0 dB and the cuts stand at the ends of their range, so the
// shaper dominates the output. Algorithm 0 is the soft table, 1 the hard clip and 2 the bounded
// clip.
libFXDistortion* makeDistortion(float algorithm, float drive, float mix, float bias = 0.0f) {
    auto* fx = new libFXDistortion;
    fx->setParameter(libFXDistortion::kAlgorithm, algorithm);
    fx->setParameter(libFXDistortion::kMix, mix);
    fx->setParameter(libFXDistortion::kGain, 0.0f);
    fx->setParameter(libFXDistortion::kLowCut, 20.0f);
    fx->setParameter(libFXDistortion::kTopCut, 22050.0f);
    fx->setParameter(libFXDistortion::kBias, bias);
    fx->setParameter(libFXDistortion::kDrive, drive);
    return fx;
}

TEST(SingleBandDistortion, ShapersOnKnownInput) {
    // Soft table at full drive: a low-cut value of 1 or more reads the last entry.
    std::unique_ptr<libFXDistortion> soft(makeDistortion(0, 1.0f, 1.0f));
    // (Mix 1 still rounds x + (v - x) in single precision.)
    Stereo y = run(*soft, Stereo(1, 1.01f, -1.01f));
    EXPECT_NEAR(y.l[0], 0.2799999f, 1e-7f);
    EXPECT_NEAR(y.r[0], -0.2799999f, 1e-7f);

    // Bounded clip: no drive leaves the input; drive 0.05 mixes half the clipped signal in.
    std::unique_ptr<libFXDistortion> none(makeDistortion(2, 0.0f, 1.0f));
    const Stereo x = noise(256, 0.8f);
    y = run(*none, x);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
    std::unique_ptr<libFXDistortion> half(makeDistortion(2, 0.05f, 1.0f));
    y = run(*half, Stereo(1, 0.5f, -0.5f));
    // On a fresh effect the low cut's state is 0, so the first sample loses just this share. It is
    // then about 0.4996, times the gain 1.3147 about 0.657, clipped to 0.0631 and raised to
    // 0.2512; half of that and half of the input make 0.3756.
    const float h = 0.5f - 0.5f * (20.0f / 22050.0f + 1e-12f);
    const libFX::DistortionSettings s = half->settings();
    const float clipped = std::fmin(h * s.preGain, s.clipHigh) * s.makeupGain;
    EXPECT_NEAR(y.l[0], 0.5f + (clipped - 0.5f) * 0.5f, 1e-6f);
    EXPECT_NEAR(y.r[0], -0.5f + (-clipped + 0.5f) * 0.5f, 1e-6f);

    // Hard clip, symmetric at bias 0: 1 - 0.875 drive.
    std::unique_ptr<libFXDistortion> hard(makeDistortion(1, 0.4f, 1.0f));
    y = run(*hard, Stereo(1, 0.9f, -0.9f));
    EXPECT_NEAR(y.l[0], 1.0f - 0.875f * 0.4f, 1e-6f);
    EXPECT_NEAR(y.r[0], -(1.0f - 0.875f * 0.4f), 1e-6f);
}

TEST(SingleBandDistortion, ResetKeepsTheFilterStates) {
    std::unique_ptr<libFXDistortion> a(makeDistortion(0, 0.3f, 0.7f, -0.25f)), b(makeDistortion(0, 0.3f, 0.7f, -0.25f));
    // A top cut below 22050 Hz has a coefficient under 1, so the filter carries a state from block
    // to block that a reset could disturb.
    a->setParameter(libFXDistortion::kTopCut, 3452.6f);
    b->setParameter(libFXDistortion::kTopCut, 3452.6f);
    const Stereo x = noise(512, 0.5f);
    run(*a, x);
    run(*b, x);
    a->reset();
    // Without a state that differs from 0, the comparison below would also pass if the reset
    // cleared it.
    EXPECT_NE(a->filters().topCut[0], 0.0f);
    const Stereo ya = run(*a, x), yb = run(*b, x);
    EXPECT_EQ(ya.l, yb.l);
    EXPECT_EQ(ya.r, yb.r);
}

TEST(Distortions, InputFarOutOfRangeAndNaNRunsWithoutFaults) {
    Stereo x(64);
    for (size_t i = 0; i < x.l.size(); ++i) {
        x.l[i] = i % 3 == 0 ? 1e6f : i % 3 == 1 ? -1e6f : NAN;
        x.r[i] = i % 2 ? 3e38f : -3e38f;
    }
    for (const float algorithm : {0.0f, 1.0f, 2.0f})
        for (const float bias : {-0.6f, 0.0f, 0.6f}) {
            std::unique_ptr<libFXDistortion> fx(makeDistortion(algorithm, 0.8f, 1.0f, bias));
            const Stereo y = run(*fx, x);
            // The soft table reads its ends; the clippers hold their bounds.
            for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(y.l[i])) << algorithm << " " << bias;
        }
    auto mb = makeMultiband(1.0f);
    const Stereo y = run(*mb, x);
    EXPECT_EQ(y.l.size(), x.l.size());
}

TEST(Distortions, ProcessAllocatesNothing) {
    auto mb = makeMultiband(0.5f);
    std::unique_ptr<libFXDistortion> single(makeDistortion(0, 0.5f, 1.0f, -0.25f));
    const Stereo x = noise(512, 0.5f);
    // The output is allocated before counting starts, and process is called directly because run
    // would allocate a new output each time.
    Stereo y(512);
    const StereoBuffers in{const_cast<float*>(x.l.data()), const_cast<float*>(x.r.data())};
    StereoBuffers out{y.l.data(), y.r.data()};
    long count = 0;
    {
        qor_test::CountAllocations counter;
        for (int block = 0; block < 20; ++block) {
            // Split glides redesign the crossover while they last; a posted reset and rate apply here.
            if (block == 5) mb->setParameter(MB::kLowSplit, 1200.0f);
            if (block == 10) mb->setSampleRate(48000.0f);
            if (block == 15) mb->reset();
            mb->process(in, out, 512);
            single->setParameter(libFXDistortion::kAlgorithm, float(block % 3));
            single->process(in, out, 512);
        }
        // The count is taken inside the scope, before the test framework's own check can add
        // allocations.
        count = counter.count();
    }
    EXPECT_EQ(count, 0);
}

}  // namespace
