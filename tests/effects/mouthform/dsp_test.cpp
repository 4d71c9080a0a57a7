// The formant filter: its centre frequencies, the vowel phases and their
// offsets, the filter against a reference of its recurrence, the dry path and
// the Robotize stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "effects/mouthform/CFX_Mouthform.h"
#include "mouthform_fixture.h"

namespace mouthform_test {
namespace {

using Mouthform::CFX_Mouthform;

Stereo process(CFX_Mouthform& dsp, const Stereo& x, int block = 44) { return qor_test::runBlocks(dsp, x, block); }

TEST(MouthformDsp, CentreFrequenciesAlongTheVowelPosition) {
    struct Case {
        float p, f1, f2, f3;
    };
    for (const Case c : {Case{1.0f, 850.0f, 2200.0f, 315.0f}, Case{0.5f, 1550.0f, 2550.0f, 659.5f},
                         Case{0.0f, 2250.0f, 2900.0f, 270.0f}}) {
        const CFX_Mouthform::Formants f = CFX_Mouthform::centreFrequencies(c.p);
        EXPECT_EQ(f.f1, c.f1) << c.p;
        EXPECT_EQ(f.f2, c.f2) << c.p;
        EXPECT_EQ(f.f3, c.f3) << c.p;
    }
    EXPECT_EQ(CFX_Mouthform::kSvfGain, 0.050000011920928955f);
    EXPECT_EQ(double(CFX_Mouthform::kSvfGain), 0.050000011920928955);
}

TEST(MouthformDsp, SpeedZeroHoldsBothPhasesAtTheStartAndTheRightOffsetPlacesTheRightChannel) {
    CFX_Mouthform dsp;
    dsp.setParameter(CFX_Mouthform::kMix, 0.5f);
    dsp.setParameter(CFX_Mouthform::kSpeed, 3.0f);
    process(dsp, noise(1000));
    EXPECT_GT(dsp.getPhase(0), 0.0f);
    dsp.setParameter(CFX_Mouthform::kSpeed, 0.0f);
    struct Case {
        float offset, leftP, rightP;
    };
    for (const Case c : {Case{0.0f, 1.0f, 1.0f}, Case{0.25f, 1.0f, 0.5f}, Case{0.5f, 1.0f, 0.0f}}) {
        dsp.setParameter(CFX_Mouthform::kRightOffset, c.offset);
        for (int k = 0; k < 3; ++k) {
            process(dsp, noise(44));
            EXPECT_EQ(dsp.getPhase(0), 0.0f);
            EXPECT_EQ(dsp.getPhase(1), c.offset);
            EXPECT_EQ(dsp.getLastPosition(0), c.leftP) << c.offset;
            EXPECT_EQ(dsp.getLastPosition(1), c.rightP) << c.offset;
        }
    }
}

TEST(MouthformDsp, TheVowelCycleIsATriangleAtTheSetSpeed) {
    CFX_Mouthform dsp;
    dsp.setParameter(CFX_Mouthform::kSpeed, 1.0f);
    // Half a second into a 1 Hz cycle the vowel is at the middle (P = 0).
    process(dsp, noise(22051));
    // The phase adds up in single precision.
    EXPECT_NEAR(dsp.getPhase(0), 0.5f, 1e-3f);
    EXPECT_NEAR(dsp.getLastPosition(0), 0.0f, 1e-3f);
    dsp.setVowelOffset(0.25f);
    process(dsp, noise(1));
    EXPECT_NEAR(dsp.getLastPosition(0), 0.5f, 1e-3f);
}

// The recurrence as written out: three state-variable filters at P = 1 and
// their weighted sum, for a check of every constant at once.
std::vector<float> referenceAtCycleStart(const std::vector<float>& x, float rate, float formant, float mix) {
    const float k = 6.0f / rate * (0.5f + 1.5f * formant);
    const float f[3] = {850.0f, 2200.0f, 315.0f};
    float low[3] = {}, band[3] = {};
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        for (int j = 0; j < 3; ++j) {
            const float c = k * f[j];
            low[j] += c * band[j];
            const float high = float(double(0.050000011920928955f * (x[i] - band[j]) - low[j]) + 1e-19);
            band[j] += c * high;
        }
        const float sum = 0.7f * band[0] + 0.9f * band[1] + 0.2f * band[2];
        y[i] = (1.0f - mix) * x[i] + 8.0f * mix * sum;
    }
    return y;
}

TEST(MouthformDsp, FiltersMatchTheRecurrenceAndRobotize44100IsTransparentAt44k) {
    for (const float formant : {0.0f, 0.5f, 1.0f}) {
        CFX_Mouthform dsp;
        dsp.setParameter(CFX_Mouthform::kMix, 0.6f);
        dsp.setParameter(CFX_Mouthform::kSpeed, 0.0f);
        dsp.setParameter(CFX_Mouthform::kFormant, formant);
        // Noise, then silence through which the filters ring down to their guard.
        Stereo x = noise(4000);
        x.l.resize(40000, 0.0f);
        x.r.resize(40000, 0.0f);
        const Stereo y = process(dsp, x);
        const std::vector<float> ref = referenceAtCycleStart(x.l, 44100.0f, formant, 0.6f);
        EXPECT_LT(std::fabs(ref.back()), 1e-9f);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y.l[i], ref[i]) << formant << " at " << i;
    }
}

// Every rate a host may run at, the formant at both ends and the vowel held
// where the formants are lowest and highest or sweeping fast: 0 dBFS noise
// stays finite and under +24 dBFS, and the wet path still sounds.
TEST(MouthformDsp, FiltersStayBoundedAtEveryRate) {
    for (const float rate :
         {8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f}) {
        for (const float formant : {0.0f, 1.0f}) {
            for (const auto& [offset, speed] : {std::pair{0.0f, 0.0f}, std::pair{0.5f, 0.0f}, std::pair{0.0f, 20.0f}}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, formant " << formant << ", offset " << offset << ", speed " << speed);
                CFX_Mouthform dsp;
                dsp.setSampleRate(rate);
                dsp.setParameter(CFX_Mouthform::kMix, 1.0f);
                dsp.setParameter(CFX_Mouthform::kSpeed, speed);
                dsp.setParameter(CFX_Mouthform::kFormant, formant);
                dsp.setVowelOffset(offset);
                const Stereo y = process(dsp, noise(size_t(rate * 0.5f), 1.0f), 512);
                EXPECT_TRUE(allFinite(y));
                float peak = 0.0f;
                double energy = 0.0;
                for (size_t i = 0; i < y.size(); ++i) {
                    peak = std::max({peak, std::fabs(y.l[i]), std::fabs(y.r[i])});
                    energy += double(y.l[i]) * y.l[i];
                }
                EXPECT_LT(peak, 15.848932f);
                EXPECT_GT(energy / double(y.size()), 1e-3);
            }
        }
    }
}

TEST(MouthformDsp, SwappedInputsGiveSwappedOutputsExactly) {
    // Both channels run side by side; with no right offset neither may leak into
    // the other, also while one rings down to the guard and the other is loud.
    Stereo x = noise(6000);
    for (size_t i = 2000; i < x.size(); ++i) x.r[i] = 0.0f;
    Stereo swapped = x;
    std::swap(swapped.l, swapped.r);
    const struct {
        float speed, robotize, offset;
    } cases[] = {{0.0f, 44100.0f, 0.0f}, {3.0f, 20000.0f, 0.0f}, {3.0f, 9000.0f, 1.6f}, {5.0f, 30000.0f, 0.4f}};
    for (const auto& c : cases) {
        CFX_Mouthform a, b;
        for (CFX_Mouthform* dsp : {&a, &b}) {
            dsp->setSampleRate(48000.0f);
            dsp->setParameter(CFX_Mouthform::kMix, 0.7f);
            dsp->setParameter(CFX_Mouthform::kSpeed, c.speed);
            dsp->setParameter(CFX_Mouthform::kRobotize, c.robotize);
            dsp->setVowelOffset(c.offset);
        }
        const Stereo y = process(a, x), z = process(b, swapped);
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(y.l[i], z.r[i]) << c.speed << " at " << i;
            ASSERT_EQ(y.r[i], z.l[i]) << c.speed << " at " << i;
        }
        EXPECT_NE(y.l, y.r);
    }
}

TEST(MouthformDsp, MixZeroGivesTheDryInputWhateverTheRobotizeRate) {
    CFX_Mouthform dsp;
    dsp.setParameter(CFX_Mouthform::kMix, 0.0f);
    dsp.setParameter(CFX_Mouthform::kSpeed, 2.0f);
    dsp.setParameter(CFX_Mouthform::kRobotize, 8000.0f);
    const Stereo x = noise(3000);
    const Stereo y = process(dsp, x);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
    EXPECT_EQ(dsp.getDryGain(), 1.0f);
    EXPECT_EQ(dsp.getWetGain(), 0.0f);
}

// Mean length of the runs of held samples (x + (held - x) may miss held by a rounding).
double meanRun(const std::vector<float>& y, size_t from) {
    size_t runs = 1;
    for (size_t i = from + 1; i < y.size(); ++i)
        if (std::fabs(y[i] - y[i - 1]) > 1e-6f) ++runs;
    return double(y.size() - from) / double(runs);
}

TEST(MouthformDsp, RobotizeHoldsSamplesOnA44100HzReference) {
    struct Case {
        float rate, robotize;
        double run;
        double tolerance;
    };
    for (const Case c : {Case{96000.0f, 44100.0f, 96000.0 / 44100.0, 0.05}, Case{44100.0f, 8000.0f, 41.0, 1.0},
                         Case{44100.0f, 44100.0f, 1.0, 0.0}}) {
        CFX_Mouthform dsp;
        dsp.setSampleRate(c.rate);
        dsp.setParameter(CFX_Mouthform::kMix, 1.0f);
        dsp.setParameter(CFX_Mouthform::kRobotize, c.robotize);
        const Stereo y = process(dsp, noise(20000));
        EXPECT_NEAR(meanRun(y.l, 100), c.run, c.tolerance) << c.rate << " " << c.robotize;
    }
}

TEST(MouthformDsp, OtherIndicesChangeNothingAndResetKeepsThePhases) {
    CFX_Mouthform dsp;
    dsp.setParameter(CFX_Mouthform::kMix, 0.3f);
    for (const int index : {7, -1, 100}) dsp.setParameter(index, 0.9f);
    EXPECT_EQ(dsp.getWetGain(), 0.3f);
    EXPECT_EQ(dsp.getDryGain(), 0.7f);
    EXPECT_EQ(dsp.getSpeed(), 0.1f);
    EXPECT_EQ(dsp.getFormant(), 0.5f);
    EXPECT_EQ(dsp.getRightOffset(), 0.0f);
    EXPECT_EQ(dsp.getRobotize(), 44100.0f);
    dsp.setParameter(CFX_Mouthform::kDryGain, 0.25f);
    dsp.setParameter(CFX_Mouthform::kWetGain, 0.5f);
    EXPECT_EQ(dsp.getDryGain(), 0.25f);
    EXPECT_EQ(dsp.getWetGain(), 0.5f);

    process(dsp, noise(5000));
    const float phase = dsp.getPhase(0);
    EXPECT_GT(phase, 0.0f);
    dsp.reset();
    EXPECT_EQ(dsp.getPhase(0), phase);
    // The filters are silent again: silence in gives silence out.
    const Stereo y = process(dsp, Stereo(500));
    for (float v : y.l) ASSERT_LT(std::fabs(v), 1e-15f);
}

TEST(MouthformDsp, PhaseFromTransportPosition) {
    CFX_Mouthform dsp;
    dsp.setParameter(CFX_Mouthform::kSpeed, 2.0f);
    struct Case {
        float samples, phase;
    };
    for (const Case c : {Case{33075.0f, 0.5f}, Case{-33075.0f, 0.5f}, Case{22050.0f, 0.0f}, Case{5512.5f, 0.25f}}) {
        dsp.setPhaseFromPosition(c.samples);
        EXPECT_FLOAT_EQ(dsp.getPhase(0), c.phase) << c.samples;
        EXPECT_EQ(dsp.getPhase(1), dsp.getPhase(0));
    }
    dsp.setParameter(CFX_Mouthform::kSpeed, 0.0f);
    dsp.setPhaseFromPosition(12345.0f);
    EXPECT_EQ(dsp.getPhase(0), 0.0f);
}

}  // namespace
}  // namespace mouthform_test
