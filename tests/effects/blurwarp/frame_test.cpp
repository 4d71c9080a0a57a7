// The frame callback on spectra made by hand: where each bin's magnitude lands
// for a band's ratio, the split and the solo, and how the resynthesised phases
// run on from hop to hop.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <map>
#include <random>
#include <vector>

#include "effects/blurwarp/BlurwarpParameters.h"
#include "effects/blurwarp/libFXBlurwarp.h"

namespace blurwarp_test {
namespace {

using namespace Blurwarp;
using libFX::libFXBlurwarp;
using Bins = std::vector<std::complex<double>>;

// The default engine: 512 bins a frame, overlap 8.
constexpr int kSize = 512;
constexpr int kHalf = kSize / 2;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHopTurn = kTwoPi / 8;  // a bin-centred tone's phase step per hop, per bin

struct Settings {
    float lowerSemitones, lowerFine, split;
    bool pre, lowerSolo;
};

// The band ratio as the DSP forms it from semitones.
double ratioOf(float semitones) {
    return semitones >= 0 ? std::pow(1.0594631f, semitones) : std::pow(0.94387424f, -semitones);
}

class FrameTest : public ::testing::Test {
protected:
    void configure(const Settings& s) {
        dsp.setSampleRate(44100.0f);
        dsp.setMaxBlockSize(64);
        dsp.setParameter(kLowerTranspose, s.lowerSemitones);
        dsp.setParameter(kLowerFine, s.lowerFine);
        dsp.setParameter(kSplitFrequency, s.split);
        dsp.setParameter(kSplitMode, s.pre ? 1.0f : 0.0f);
        dsp.setParameter(kLowerSolo, s.lowerSolo ? 1.0f : 0.0f);
        dsp.setParameter(kLowerVolume, 1.0f);
        dsp.setParameter(kUpperVolume, 1.0f);
        // A reset settles the transposition, a block takes up the ratios, and
        // a second reset starts the phases afresh.
        dsp.reset();
        std::vector<float> l(64), r(64);
        StereoBuffers b{l.data(), r.data()};
        dsp.process(b, b, 64);
        dsp.reset();
    }

    // One frame of the same bins on both channels; both outputs must agree.
    Bins frame(const Bins& in) {
        std::vector<float> left(2 * (kSize + 2), 7.0f), right;
        for (int k = 0; k < kHalf; ++k) {
            left[2 * k] = float(in[k].real());
            left[2 * k + 1] = float(in[k].imag());
        }
        right = left;
        libFX::FFTFrame f{2, kSize, {left.data(), right.data()}};
        libFXBlurwarp::processFrame(&f, &dsp);
        EXPECT_EQ(left, right);
        for (int i = 2 * kHalf; i < 2 * kSize; ++i) EXPECT_EQ(left[i], 0.0f) << "place " << i;
        Bins out(kHalf);
        for (int k = 0; k < kHalf; ++k) out[k] = {left[2 * k], left[2 * k + 1]};
        return out;
    }

    // Three hops of steady bin-centred tones: the second and third outputs (the
    // first measures against the seeded phases).
    std::pair<Bins, Bins> hops(const Bins& tones) {
        Bins in = tones;
        frame(in);
        for (int k = 0; k < kHalf; ++k) in[k] *= std::polar(1.0, k * kHopTurn);
        Bins second = frame(in);
        for (int k = 0; k < kHalf; ++k) in[k] *= std::polar(1.0, k * kHopTurn);
        return {second, frame(in)};
    }

    libFXBlurwarp dsp;
};

Bins randomTones(const std::vector<int>& bins, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> level(0.1, 1.0), phase(-3.14, 3.14);
    Bins x(kHalf);
    for (int k : bins) x[k] = std::polar(level(g), phase(g));
    return x;
}

TEST_F(FrameTest, AtRatioOneEveryBinKeepsItsLevelAndItsPhaseRunsOn) {
    configure({0.0f, 0.0f, kSplitOff, true, false});
    std::vector<int> all(kHalf);
    for (int k = 0; k < kHalf; ++k) all[k] = k;
    const Bins in = randomTones(all, 1);
    const auto [second, third] = hops(in);
    for (int k = 0; k < kHalf; ++k) {
        EXPECT_NEAR(std::abs(second[k]), 2 * std::abs(in[k]), 2e-6 * std::abs(in[k])) << k;
        EXPECT_LT(std::abs(third[k] - second[k] * std::polar(1.0, k * kHopTurn)), 1e-4 * std::abs(in[k])) << k;
    }
}

TEST(FrameCallback, WithoutItsDspDoesNothing) {
    std::vector<float> left(2 * (kSize + 2), 0.25f), right = left;
    libFX::FFTFrame f{2, kSize, {left.data(), right.data()}};
    libFXBlurwarp::processFrame(&f, nullptr);
    EXPECT_EQ(left, std::vector<float>(left.size(), 0.25f));
}

TEST_F(FrameTest, BinsLandWhereTheirBandsRatioPutsThem) {
    // Bin 4 is 345 Hz, 7 is 603 Hz, 14 is 1206 Hz, 17 is 1464 Hz. A fine tune
    // of 1e-4 keeps the ratio of an octave down just over one half. Every bin,
    // a silent one too, gives its target its frequency; a target's phase runs
    // on at that of the last bin placed there, in bins (a source times its ratio).
    const double up = ratioOf(12), down = ratioOf(-12 + 1e-4f);
    struct Target {
        std::vector<int> level;  // the sources whose magnitudes add there
        double frequency;
    };
    struct Case {
        const char* what;
        Settings settings;
        std::vector<int> in;
        std::map<int, Target> expected;
    } cases[] = {
        {"octave up: k to 2k, from K/2 on dropped",
         {12, 0, kSplitOff, true, false},
         {3, 10, 100, 127, 128, 200},
         {{6, {{3}, 3 * up}}, {20, {{10}, 10 * up}}, {200, {{100}, 100 * up}}, {254, {{127}, 127 * up}}}},
        {"octave down: 2j and 2j + 1 add on j",
         {-12, 1e-4f, kSplitOff, true, false},
         {20, 21, 50, 51, 255},
         {{10, {{20, 21}, 21 * down}}, {25, {{50, 51}, 51 * down}}, {127, {{255}, 255 * down}}}},
        {"post: bins tested after the move",
         {12, 0, 1000, false, false},
         {4, 7, 17},
         {{8, {{4}, 4 * up}}, {17, {{17}, 17}}}},
        {"pre: bins tested where they are",
         {12, 0, 1000, true, false},
         {4, 7, 14, 17},
         {{8, {{4}, 4 * up}}, {14, {{7, 14}, 14}}, {17, {{17}, 17}}}},
        {"lower solo: the upper band silent",
         {12, 0, 1000, true, true},
         {4, 7, 14, 17},
         {{8, {{4}, 4 * up}}, {14, {{7}, 14}}}},
        {"split at 0: the lower band off",
         {12, 0, 0, true, false},
         {4, 7, 17},
         {{4, {{4}, 4}}, {7, {{7}, 7}}, {17, {{17}, 17}}}},
    };
    for (const Case& c : cases) {
        configure(c.settings);
        const Bins in = randomTones(c.in, 2);
        const auto [second, third] = hops(in);
        for (int t = 0; t < kHalf; ++t) {
            const auto at = c.expected.find(t);
            if (at == c.expected.end()) {
                EXPECT_EQ(second[t], std::complex<double>()) << c.what << ": bin " << t;
                continue;
            }
            double level = 0.0;
            for (int k : at->second.level) level += 2 * std::abs(in[k]);
            EXPECT_NEAR(std::abs(second[t]), level, 4e-6 * level) << c.what << ": bin " << t;
            EXPECT_LT(std::abs(third[t] - second[t] * std::polar(1.0, at->second.frequency * kHopTurn)), 1e-4 * level)
                << c.what << ": bin " << t;
        }
    }
}

// Where every band in use keeps its bins in place, the frames of random bins
// give the bits they gave before the in-place placement, in either split mode,
// with a band off, silent or at half volume.
TEST_F(FrameTest, BandsAtRatioOneGiveTheirEarlierBits) {
    struct Case {
        Settings settings;
        float upperVolume;
        uint64_t digest;
    } cases[] = {
        {{0, 0, kSplitOff, false, false}, 1.0f, 1603846820033138362u},
        {{0, 0, 3000, false, false}, 0.5f, 2096517436840646790u},
        {{0, 0, 3000, true, false}, 1.0f, 14150864934431135878u},
        {{0, 0, 3000, true, true}, 1.0f, 15033945384519402043u},
        {{12, 0, 0, false, false}, 0.5f, 3867050655952624071u},
    };
    std::vector<int> all(kHalf);
    for (int k = 0; k < kHalf; ++k) all[k] = k;
    for (const Case& c : cases) {
        configure(c.settings);
        dsp.setParameter(kUpperVolume, c.upperVolume);
        uint64_t digest = 14695981039346656037u;
        for (unsigned hop = 0; hop < 6; ++hop)
            for (const std::complex<double>& bin : frame(randomTones(all, 10 + hop)))
                for (const double part : {bin.real(), bin.imag()}) {
                    const uint32_t bits = std::bit_cast<uint32_t>(float(part));
                    digest = (digest ^ bits) * 1099511628211u;
                }
        EXPECT_EQ(digest, c.digest) << c.settings.split << (c.settings.pre ? " pre" : " post");
    }
}

}  // namespace
}  // namespace blurwarp_test
