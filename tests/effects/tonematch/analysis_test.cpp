// Band curves, the recording, the delta with its automatic gain, and what the
// effect does to a signal.
#include <algorithm>

#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// The edges start at 0 and 25 Hz, then each is the one before times bandRatio(n), up to 22050 Hz.
// For four bands the ratio is the fourth root of 22050 / 25 = 882, about 5.45, which takes 25 to
// 136.2, 742.5 and 4046.1. Asking for n bands thus gives n + 2 edges and n + 1 bands, counting the
// one below 25 Hz.
TEST(TonematchBands, FourBandsHaveTheirRatioEdgesAndCentres) {
    EXPECT_FLOAT_EQ(CFXTonematch::bandRatio(4), 5.4496317f);
    float edges[6];
    ASSERT_TRUE(CFXTonematch::bandEdges(4, edges));
    const float expected[6] = {0.0f, 25.0f, 136.2f, 742.5f, 4046.1f, 22050.0f};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(edges[k], expected[k], 0.05f) << k;

    // Five levels, one per band: the curve blends from centre to centre.
    auto r = makeRecord(0.0f);
    // The steps sit on the bins of the edges, at about 2.69 Hz a bin: 25 Hz truncates to 9, 136.2
    // to 50, 742.5 to 275 and 4046.1 to 1503. The exact levels expected below hold only if a band
    // leaves the bin at its upper edge to the next band.
    for (int k = 0; k < kRecordSize; ++k)
        r->magnitudes[k] = k < 9 ? -50.0f : k < 50 ? -40.0f : k < 275 ? -30.0f : k < 1503 ? -20.0f : -10.0f;
    CFXTonematch::computeBandCurve(*r, 4);
    EXPECT_EQ(r->bandCount, 4);
    // The loop above stored -50 here, so it is computeBandCurve that silences bin 0, in the
    // magnitudes it was given.
    EXPECT_EQ(r->magnitudes[0], kSilence);
    const float* curve = r->bandCurve;
    // The last band's centre is (4046.1 + 22050) / 2 = 13048 Hz, bin 4847. No centre follows to
    // blend towards, so the level holds up to bin 8191.
    EXPECT_EQ(curve[4847], -10.0f) << "the last centre";
    EXPECT_LT(curve[4700], -10.0f);
    EXPECT_GT(curve[4700], -20.0f);
    for (int k = 4847; k <= 8191; ++k) ASSERT_EQ(curve[k], -10.0f) << k;
    EXPECT_EQ(curve[8192], kSilence);
    EXPECT_EQ(curve[16383], kSilence);
    const float values[4] = {-50.0f, -40.0f, -30.0f, -20.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r->bandValues[k], values[k]) << k;
    // Rising between centres.
    for (int k = 1; k < 4847; ++k) ASSERT_GE(curve[k], curve[k - 1]) << k;
}

// Bands are narrowest just above 25 Hz. With 64 of them the second runs from 25 to 27.8 Hz, bins 9
// to 10, and so covers a single bin; anything narrower could leave a band with no bin to take its
// level from.
TEST(TonematchBands, EveryBandCoversABinAndCentresNeverCoincide) {
    auto r = makeRecord(0.0f);
    for (int32_t n : kBandCounts) {
        float e[kMaxBands + 2];
        ASSERT_TRUE(CFXTonematch::bandEdges(n, e));
        EXPECT_EQ(e[0], 0.0f);
        EXPECT_EQ(e[1], 25.0f);
        EXPECT_EQ(e[n + 1], 22050.0f);
        int previousCentre = -1;
        for (int k = 1; k <= n + 1; ++k) {
            const int lo = int(e[k - 1] / kBinWidth), hi = int(e[k] / kBinWidth);
            const int centre = int((e[k - 1] + e[k]) * 0.5f / kBinWidth);
            EXPECT_LT(lo, hi) << n << " band " << k;
            EXPECT_GT(centre, previousCentre) << n << " band " << k;
            previousCentre = centre;
        }
        // Rising magnitudes: each band's level is its top bin, and the curve
        // climbs with them.
        for (int k = 0; k < kRecordSize; ++k) r->magnitudes[k] = -100.0f + 0.01f * float(k);
        CFXTonematch::computeBandCurve(*r, n);
        EXPECT_EQ(r->bandCount, n);
        // Bin 0 has been silenced, so the band below 25 Hz must take its level from the bins above
        // it.
        EXPECT_GT(r->bandValues[0], kSilence) << n;
        for (int k = 1; k < n; ++k) ASSERT_GE(r->bandValues[k], r->bandValues[k - 1]) << n << " band " << k;
        for (int k = 1; k <= 8191; ++k) ASSERT_GE(r->bandCurve[k], r->bandCurve[k - 1]) << n << " bin " << k;
        EXPECT_EQ(r->bandCurve[8192], kSilence) << n;
    }
    EXPECT_FLOAT_EQ(CFXTonematch::bandRatio(64), 1.1117904f);
    float edges[kMaxBands + 2];
    // A count out of range is refused through the return value, so a caller has to check it before
    // using the edges.
    EXPECT_FALSE(CFXTonematch::bandEdges(0, edges));
    EXPECT_FALSE(CFXTonematch::bandEdges(65, edges));
}

// Levels are relative to the loudest bin, so equal bins come out at 0 dB even when nothing was
// heard. The curve is 0 at bin 0 although the magnitude there is kSilence, because it holds band
// levels and not single bins.
TEST_F(TonematchTest, RecordingSilenceGivesAFlatCurrentFingerprint) {
    auto fx = makeEffect();
    record(*fx, std::vector<float>(20000, 0.0f));
    const FingerprintRecord& c = fx->currentRecord();
    EXPECT_TRUE(fx->currentHasData());
    EXPECT_EQ(c.magnitudes[0], kSilence);
    EXPECT_EQ(c.magnitudes[8192], kSilence);
    for (int k = 1; k <= 8191; ++k) ASSERT_EQ(c.magnitudes[k], 0.0f) << k;
    for (int k = 0; k <= 8191; ++k) ASSERT_EQ(c.bandCurve[k], 0.0f) << k;
    EXPECT_EQ(c.bandCount, 16);
}

TEST_F(TonematchTest, RecordingATonePeaksAtZeroDecibelsAtItsBin) {
    auto fx = makeEffect();
    record(*fx, sine(65536, 1000.0, 44100.0));
    const FingerprintRecord& c = fx->currentRecord();
    const float* top = std::max_element(c.magnitudes, c.magnitudes + 8192);
    EXPECT_EQ(*top, 0.0f);
    // 1000 Hz falls at bin 371.5, between two bins, hence the tolerance of one bin width.
    EXPECT_NEAR(double(top - c.magnitudes) * kBinWidth, 1000.0, kBinWidth);
    EXPECT_LT(c.magnitudes[4000], -60.0f) << "far from the tone";
}

// The same sine at every rate: 16384 samples late at 0.993 of its level,
// recording or not, with the default settings.
TEST_F(TonematchTest, ASineComesOutLateAtAlmostItsLevel) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (bool recording : {false, true}) {
            auto fx = makeEffect(rate);
            if (recording) fx->startRecording();
            const std::vector<float> in = sine(4 * kFFTSize, 441.0, rate);
            const std::vector<float> out = run(*fx, in, 480);
            EXPECT_LT(rms(out, 0, kFFTSize - 2048), 1e-6) << "silence before the first frame";
            // out[i + N] against in[i]: the gain that fits best, and what it leaves.
            double cross = 0.0, power = 0.0, residual = 0.0;
            for (size_t i = 2 * kFFTSize; i < 3 * kFFTSize; ++i) {
                cross += double(out[i + kFFTSize]) * in[i];
                power += double(in[i]) * in[i];
            }
            // The least-squares gain of the delayed output against the input. Whatever it can't
            // explain, such as a wrong delay or distortion, ends up in the residual.
            const double gain = cross / power;
            for (size_t i = 2 * kFFTSize; i < 3 * kFFTSize; ++i) {
                const double d = out[i + kFFTSize] - gain * in[i];
                residual += d * d;
            }
            EXPECT_NEAR(gain, 0.993, 0.0005) << rate << " " << recording;
            EXPECT_LT(std::sqrt(residual / power), 1e-3) << rate << " " << recording;
            EXPECT_EQ(fx->isRecording(), recording);
        }
    }
}

// A current at -20 dB and a flat target, or the other way round.
struct Match {
    float current, target;
};

class TonematchMatchTest : public TonematchTest {
protected:
    // The current comes in through a chunk without CURRENT_HAS_DATA, since a fingerprint alone
    // counts as data. The target must be loaded after readChunk, which drops the target when the
    // chunk has none.
    std::unique_ptr<CFXTonematch> matched(Match m) {
        auto fx = makeEffect();
        CSettingStore state;
        const Bytes block = defaultBlock();
        state.addData("PP_DATA", block.data(), int32_t(block.size()));
        const Bytes current = blobOf(*makeRecord(m.current));
        state.addData("CURRENT_FINGERPRINT", current.data(), int32_t(current.size()));
        state.addInt("AUTOGAIN", 1);
        const Bytes chunk = serialized(state);
        EXPECT_TRUE(fx->readChunk(chunk.data(), int32_t(chunk.size())));
        fx->loadTargetFingerprint(writeFingerprint("target.Fingerprint", m.target).c_str());
        EXPECT_TRUE(fx->currentHasData());
        EXPECT_TRUE(fx->targetHasData());
        return fx;
    }
    // The output is read one frame later than the input to make up for the delay. Using the last
    // frame also keeps out what an earlier call on the same effect left behind.
    static double gainOf(CFXTonematch& fx) {
        const std::vector<float> in = sine(4 * kFFTSize, 441.0, 44100.0);
        const std::vector<float> out = run(fx, in);
        return rms(out, 3 * kFFTSize, 4 * kFFTSize) / rms(in, 2 * kFFTSize, 3 * kFFTSize);
    }
};

// The reference is an untouched effect and not the input, because the effect delays the signal and
// scales it by 0.993 even at unity gains.
TEST_F(TonematchMatchTest, MixZeroOrNoBoostRangeGivesUnityGains) {
    auto plain = makeEffect();
    const std::vector<float> in = noise(3 * kFFTSize, 5);
    const std::vector<float> reference = run(*plain, in);
    for (int which : {0, 1}) {
        auto fx = matched({-20.0f, 0.0f});
        ASSERT_LT(fx->getAutomaticGain(), 0.0f);
        set(*fx, kFingerprintMix, which == 0 ? 0.0f : 1.0f);
        set(*fx, kBoostRange, which == 0 ? 24.0f : 0.0f);
        // Exact equality: the negative automatic gain asserted above must not reach the output
        // either.
        EXPECT_EQ(run(*fx, in), reference) << which;
    }
}

TEST_F(TonematchMatchTest, TheDeltaIsTargetMinusCurrentWithinTheBoostRange) {
    auto fx = matched({0.0f, -20.0f});
    const float* delta = fx->deltaRecord().bandCurve;
    for (int k = 0; k <= 8191; ++k) ASSERT_EQ(delta[k], -20.0f) << k;
    EXPECT_EQ(fx->getAutomaticGain(), 0.0f) << "a quieter target: no automatic gain";
    set(*fx, kFingerprintMix, 1.0f);
    // 0.993 x 10^(-20 / 20) = 0.0993.
    EXPECT_NEAR(gainOf(*fx), 0.0993, 0.0005);

    auto limited = matched({0.0f, -20.0f});
    set(*limited, kFingerprintMix, 1.0f);
    set(*limited, kBoostRange, 6.0f);
    // The range limits cuts as well as boosts: -20 dB is held at -6 dB, a factor of 0.501187.
    EXPECT_NEAR(gainOf(*limited), 0.993 * 0.501187, 0.0005);

    auto half = matched({0.0f, -20.0f});
    set(*half, kFingerprintMix, 0.5f);
    // The mix scales decibels, not amplitudes: half of -20 dB is -10 dB, a gain of 0.314, where
    // blending amplitudes would give about 0.546.
    EXPECT_NEAR(gainOf(*half), 0.0993 * 3.16228, 0.0005);
}

TEST_F(TonematchMatchTest, ALouderTargetIsMatchedByANegativeAutomaticGain) {
    auto fx = matched({-20.0f, 0.0f});
    // Bins 0 .. 8191 ask for +20 dB, bin 8192 (silent in both) for nothing.
    const double mean = 8192.0 * 20.0 / 8193.0;
    // The automatic gain is minus the mean of the delta in dB over all 8193 bins, here -19.9976.
    EXPECT_NEAR(fx->getAutomaticGain(), -mean, 1e-4);
    set(*fx, kFingerprintMix, 1.0f);
    EXPECT_NEAR(gainOf(*fx), 0.993 * std::pow(10.0, (20.0 - mean) / 20.0), 0.0005);
    fx->setAutoGain(false);
    // Without the automatic gain the full +20 dB is heard, ten times 0.993.
    EXPECT_NEAR(gainOf(*fx), 9.93, 0.005);
}

TEST_F(TonematchMatchTest, AFlatCurrentImposesTheTargetsShape) {
    auto fx = matched({-20.0f, -6.0f});
    fx->restoreFlatFingerprint();
    EXPECT_TRUE(fx->currentHasData());
    const FingerprintRecord& c = fx->currentRecord();
    for (int k = 0; k <= 8192; ++k) ASSERT_EQ(c.bandCurve[k], 0.0f) << k;
    // Target minus zero is the target. The loop can include bin 8192 because the flat curve is 0
    // there too, unlike one from computeBandCurve, which ends in kSilence.
    for (int k = 0; k <= 8192; ++k) ASSERT_EQ(fx->deltaRecord().bandCurve[k], fx->targetRecord().bandCurve[k]) << k;
}

}  // namespace
}  // namespace tonematch_test
