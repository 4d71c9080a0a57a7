/*
 * Checks a cascade that filters one sample at a time through its biquad stages, each stage feeding
 * the next. The expected output comes from referenceFilter, a separate direct-form evaluation that
 * uses the same coefficients but its own memory. Further tests pin down which operations keep the
 * filter memory and which clear it, and that stages beyond numStages stay out of use.
 */
#include "dsp/quill/BiquadCascade.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/quill/stage_response.h"

namespace {

using quill::BiquadCascade;
using quill::BiquadCascadeStereo;

// A direct evaluation of y = H(z) x over a signal, per stage, from zero state.
std::vector<double> referenceFilter(const BiquadCascade& c, std::vector<double> x) {
    // Runs the whole signal through one stage before the next. This matches sample-by-sample
    // processing because each stage depends on nothing but its own input and memory.
    for (int m = 0; m < c.numStages; ++m) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = c.b0[m] * v + c.b1[m] * x1 + c.b2[m] * x2 - c.a1[m] * y1 - c.a2[m] * y2;
            // The older value must move first; otherwise x2 and y2 would receive the new sample.
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            // Written back in place, so the next stage reads this stage's output.
            v = y;
        }
    }
    return x;
}

void setStage(BiquadCascade& c, int m, double b0, double b1, double b2, double a1, double a2) {
    c.b0[m] = b0;
    c.b1[m] = b1;
    c.b2[m] = b2;
    c.a1[m] = a1;
    c.a2[m] = a2;
}

const std::vector<double> kSignal = {1.0, -0.5, 0.25, 0.8, -1.0, 0.0, 0.3, 0.1, -0.2, 0.6};

TEST(BiquadCascadeTest, DefaultCapacityIsTwelveNeutralStages) {
    for (int capacity : {0, -4}) {
        BiquadCascade c(capacity);
        EXPECT_EQ(c.maxNumStages, 12);
        EXPECT_EQ(c.numStages, 12);
        for (double x : kSignal) EXPECT_EQ(c.processSample(x), x);
    }
    BiquadCascade three(3);
    EXPECT_EQ(three.numStages, 3);
}

TEST(BiquadCascadeTest, ProcessesDirectFormOneAndResets) {
    BiquadCascade c(4);
    c.numStages = 2;
    setStage(c, 0, 0.2, 0.4, 0.2, -0.5, 0.25);
    setStage(c, 1, 1.0, -0.3, 0.0, 0.6, 0.0);
    setStage(c, 2, 5.0, 5.0, 5.0, 0.0, 0.0);  // beyond numStages: unused
    const std::vector<double> want = referenceFilter(c, kSignal);
    for (size_t i = 0; i < kSignal.size(); ++i) EXPECT_DOUBLE_EQ(c.processSample(kSignal[i]), want[i]) << i;
    c.reset();
    for (int m = 0; m < 4; ++m) EXPECT_EQ(c.x1[m] + c.x2[m] + c.y1[m] + c.y2[m], 0.0);
    EXPECT_DOUBLE_EQ(c.processSample(kSignal[0]), want[0]);
    EXPECT_EQ(c.b1[1], -0.3);
}

TEST(BiquadCascadeTest, InitCoefficientsKeepsTheState) {
    BiquadCascade c(2);
    setStage(c, 0, 0.5, 0.5, 0.0, -0.2, 0.0);
    c.processSample(1.0);
    c.processSample(2.0);
    c.initCoefficients();
    EXPECT_EQ(c.x1[0], 2.0);
    // Neutral coefficients multiply the old memory by zero, so 3.0 passes unchanged although x1
    // and y1 still hold earlier values.
    EXPECT_EQ(c.processSample(3.0), 3.0);
    EXPECT_EQ(c.x1[0], 3.0);
    EXPECT_EQ(c.x2[0], 2.0);
}

TEST(BiquadCascadeTest, CopyCoefficientsFrom) {
    BiquadCascade source(8), target(4);
    source.numStages = 6;
    for (int m = 0; m < 8; ++m) setStage(source, m, m + 1.0, 0.1 * m, 0.0, -0.1, 0.0);
    // Leaves 1.0 in x1[0], so that the cleared state is visible after the copy.
    target.processSample(1.0);
    target.numStages = 3;
    target.copyCoefficientsFrom(source);
    EXPECT_EQ(target.numStages, 3);  // 6 does not fit
    EXPECT_EQ(target.b0[2], 3.0);
    // The source has 4.0 here, but just the three stages in use are copied.
    EXPECT_EQ(target.b0[3], 1.0);
    // Unlike copyCoefficients in BiquadArrays, this copy also clears the filter memory.
    EXPECT_EQ(target.x1[0], 0.0);
    source.numStages = 2;
    target.copyCoefficientsFrom(source);
    EXPECT_EQ(target.numStages, 2);
}

TEST(BiquadCascadeTest, MakeAllpassHasUnitMagnitude) {
    BiquadCascade c(3);
    c.numStages = 2;
    setStage(c, 0, 1.0, 2.0, 1.0, -1.0, 0.5);
    setStage(c, 1, 1.0, 1.0, 0.0, -0.4, 0.0);
    c.makeAllpass();
    EXPECT_DOUBLE_EQ(c.b0[0], 0.5);
    EXPECT_DOUBLE_EQ(c.b1[0], -1.0);
    EXPECT_DOUBLE_EQ(c.b2[0], 1.0);
    // With a2 = 0 the stage stays first order, so no extra delay is added.
    EXPECT_EQ(c.b2[1], 0.0);
    quill_test::Stages s(2);
    for (int m = 0; m < 2; ++m) {
        s.b0[m] = c.b0[m];
        s.b1[m] = c.b1[m];
        s.b2[m] = c.b2[m];
        s.a1[m] = c.a1[m];
        s.a2[m] = c.a2[m];
    }
    for (double w : {0.0, 0.4, 1.3, 2.9, M_PI}) {
        EXPECT_NEAR(quill_test::stageMagnitude(s, 0, w), 1.0, 1e-14) << w;
        EXPECT_NEAR(quill_test::stageMagnitude(s, 1, w), 1.0, 1e-14) << w;
    }
    EXPECT_EQ(c.b0[2], 1.0);  // beyond numStages: untouched
}

TEST(BiquadCascadeTest, StereoResetClearsBothChannels) {
    BiquadCascadeStereo c(0);
    EXPECT_EQ(c.maxNumStages, 12);
    c.processSample(1.0);
    // Right-channel memory is set by hand at the last and first stage, so a reset that stops short
    // of either end is noticed.
    c.x1R[11] = 4.0;
    c.y2R[0] = -1.0;
    BiquadCascade& base = c;
    // Called through the base reference, yet it must reach the stereo override that knows the
    // right-channel arrays.
    base.reset();  // virtual
    EXPECT_EQ(c.x1R[11], 0.0);
    EXPECT_EQ(c.y2R[0], 0.0);
    EXPECT_EQ(c.x1[0], 0.0);
}

}  // namespace
