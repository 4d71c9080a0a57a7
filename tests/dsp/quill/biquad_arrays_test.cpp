/*
 * Checks a bank of biquad stages held as parallel coefficient and state arrays: its construction,
 * stage count, copying, all-pass conversion, resets and frequency responses. Capacity
 * (maxNumStages) and stages in use (numStages) are separate, and much of the testing is about
 * which of the two an operation follows. Tests write coefficients with setStage, plant marker
 * values in the state with fillState, run one operation and look at what changed and what did not.
 * Responses are compared with the independent evaluation in cascade_eval.
 */
#include "dsp/quill/BiquadArrays.h"

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/IirDesigner.h"
#include "tests/dsp/quill/cascade_eval.h"

namespace {

using quill::BiquadArrays;
using quill::BiquadArraysStereo;
using quill::Complex;

// The a values belong to the denominator 1 + a1 z^-1 + a2 z^-2, so a stable pole pair usually
// shows a negative a1 here. The index is not checked against the capacity.
void setStage(BiquadArrays& c, int i, double b0, double b1, double b2, double a1, double a2) {
    c.b0[i] = b0;
    c.b1[i] = b1;
    c.b2[i] = b2;
    c.a1[i] = a1;
    c.a2[i] = a2;
}

// Fills the filter memory and smoothed coefficients up to the full capacity and lowers
// snapSmoothed, so that a later operation reveals itself by what it overwrites.
void fillState(BiquadArrays& c, double v) {
    for (int i = 0; i < c.maxNumStages; ++i) {
        c.x1[i] = c.x2[i] = c.y1[i] = c.y2[i] = v;
        c.smoothA1[i] = c.smoothA2[i] = c.smoothB0[i] = c.smoothB1[i] = c.smoothB2[i] = v;
    }
    c.snapSmoothed = false;
}

TEST(BiquadArraysTest, ConstructionGivesNeutralStagesAndZeroState) {
    struct Case {
        int requested;
        int capacity;
    };
    // Requests of zero or below fall back to 12 stages; positive ones are taken as they are.
    for (const Case k : {Case{0, 12}, Case{-3, 12}, Case{1, 1}, Case{4, 4}}) {
        const BiquadArrays c(k.requested);
        EXPECT_EQ(c.maxNumStages, k.capacity);
        EXPECT_EQ(c.numStages, k.capacity);
        EXPECT_TRUE(c.snapSmoothed);
        for (int i = 0; i < c.maxNumStages; ++i) {
            EXPECT_EQ(c.b0[i], 1.0);
            for (const double* a : {c.b1, c.b2, c.a1, c.a2, c.x1, c.x2, c.y1, c.y2, c.smoothA1, c.smoothA2, c.smoothB0,
                                    c.smoothB1, c.smoothB2})
                EXPECT_EQ(a[i], 0.0);
        }
        for (const double w : {0.0, 1.0, M_PI}) EXPECT_EQ(cascade_eval::response(c, w), cascade_eval::cplx(1.0));
    }
}

TEST(BiquadArraysTest, StageCountFromOrder) {
    struct Case {
        int capacity;
        int order;
        int stages;  // expected numStages afterwards, starting from the capacity
    };
    // An order needs half as many stages, rounded up: 5 gives 3. Order -1 rounds up to 0 and is
    // accepted, while -2 would be negative and is refused. With capacity 12, order 25 would need
    // 13 and is refused too. As the count starts at the capacity, a refusal shows up as the
    // capacity.
    const Case cases[] = {
        {12, 1, 1}, {12, 2, 1}, {12, 8, 4}, {12, 5, 3},   {12, -1, 0},  {12, -2, 12},
        {2, 5, 2},  {2, 4, 2},  {2, 3, 2},  {12, 24, 12}, {12, 25, 12},
    };
    for (const Case& k : cases) {
        BiquadArrays c(k.capacity);
        c.setNumStages(k.order);
        EXPECT_EQ(c.numStages, k.stages) << "capacity " << k.capacity << " order " << k.order;
    }
    // From a smaller count, a rejected order still leaves the count alone.
    BiquadArrays c(2);
    // Order 2 brings the count to 1. Order 5 then needs 3 stages of 2, and the result 1 shows that
    // the request is dropped and not clamped to the capacity.
    c.setNumStages(2);
    c.setNumStages(5);
    EXPECT_EQ(c.numStages, 1);
}

TEST(BiquadArraysTest, CopyCoefficientsTakesCountWhenItFits) {
    BiquadArrays source(6);
    for (int i = 0; i < 6; ++i) setStage(source, i, 1.0 + i, 2.0 + i, 3.0 + i, -0.1 * i, 0.01 * i);
    // The source's 9.0 must not turn up in the target, whose own state is marked with 5.0 below.
    fillState(source, 9.0);

    BiquadArrays small(3);
    fillState(small, 5.0);
    small.setNumStages(4);  // two stages
    source.numStages = 5;   // more than small can hold
    // The count 5 exceeds the capacity 3, so small keeps its 2 stages and takes coefficients for
    // just those two.
    small.copyCoefficients(source);
    EXPECT_EQ(small.numStages, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(small.b0[i], 1.0 + i);
        EXPECT_EQ(small.a2[i], 0.01 * i);
    }
    EXPECT_EQ(small.b0[2], 1.0);  // beyond the count: untouched
    EXPECT_EQ(small.x1[0], 5.0);
    EXPECT_EQ(small.smoothB0[1], 5.0);
    EXPECT_FALSE(small.snapSmoothed);

    // Three stages fit, so now the count is taken over as well, and the third stage arrives with
    // b2 = 3 + 2 = 5.
    source.numStages = 3;
    small.copyCoefficients(source);
    EXPECT_EQ(small.numStages, 3);
    EXPECT_EQ(small.b2[2], 5.0);

    // A larger record copying from a smaller one reads no more than it holds.
    BiquadArrays big(8);
    BiquadArrays tiny(2);
    // Written directly, since setNumStages would refuse it. The copy has to be bounded by tiny's
    // capacity of 2 too, or it would read past its arrays.
    tiny.numStages = 9;  // out of range for big: big keeps its 8
    setStage(tiny, 1, 0.5, 0.25, 0.0, -0.5, 0.0);
    big.copyCoefficients(tiny);
    EXPECT_EQ(big.numStages, 8);
    EXPECT_EQ(big.b0[1], 0.5);
    EXPECT_EQ(big.b0[2], 1.0);

    // Copying from itself keeps the coefficients.
    source.copyCoefficients(source);
    EXPECT_EQ(source.b1[2], 4.0);
}

TEST(BiquadArraysTest, PrepareStagesMirrorsPolesIntoUnitMagnitude) {
    BiquadArrays c(4);
    c.numStages = 3;
    setStage(c, 0, 0.3, 0.6, 0.3, -1.2, 0.5);
    setStage(c, 1, 0.25, 0.25, 0.0, -0.5, 0.0);
    setStage(c, 2, 0.1, 0.2, 0.1, 0.4, 0.2);
    setStage(c, 3, 7.0, 7.0, 7.0, 0.3, 0.3);  // not in use
    // A second-order stage gets the numerator (a2, a1, 1), its denominator reversed. A stage with
    // a2 = 0 gets (a1, 1, 0): reversing it as second order would give (0, a1, 1), still unit
    // magnitude but with one extra sample of delay.
    c.prepareStages();
    EXPECT_NEAR(c.b0[0], 0.5, 1e-15);
    EXPECT_NEAR(c.b1[0], -1.2, 1e-15);
    EXPECT_NEAR(c.b2[0], 1.0, 1e-15);
    EXPECT_NEAR(c.b0[1], -0.5, 1e-15);
    EXPECT_NEAR(c.b1[1], 1.0, 1e-15);
    EXPECT_EQ(c.b2[1], 0.0);
    EXPECT_EQ(c.b0[3], 7.0);
    for (double w = 0.0; w <= M_PI; w += 0.05) {
        EXPECT_NEAR(std::abs(cascade_eval::response(c, w)), 1.0, 1e-12) << w;
        // Each stage's phase is twice that of its poles' reciprocal, plus the delay.
        const cascade_eval::cplx u = std::polar(1.0, -w);
        const cascade_eval::cplx d = 1.0 + c.a1[0] * u + c.a2[0] * u * u;
        const cascade_eval::cplx stage = cascade_eval::onCircle(c.b0, c.b1, c.b2, c.a1, c.a2, 1, w);
        // Reversing the coefficients equals u^2 * conj(d) on the unit circle. Comparing complex
        // values here catches a wrong phase, which the magnitude check above would let through.
        EXPECT_NEAR(std::abs(stage - u * u * std::conj(d) / d), 0.0, 1e-12);
    }
}

// Poles near z = 1 (low splits, high rates): the all-pass keeps unit gain
// instead of cancelling its normalisation into a gain error.
TEST(BiquadArraysTest, PrepareStagesKeepsUnitGainForPolesNearOne) {
    const struct { double hz, fs; } splits[] = {{300.0, 44100.0}, {50.0, 48000.0}, {20.0, 96000.0}, {10.0, 192000.0}};
    for (const auto& split : splits) {
        // Even orders consist of pole pairs alone, so the second-order form (a2, a1, 1) can be
        // expected of each stage.
        for (int order : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << split.hz << " Hz at " << split.fs);
            quill::IirDesigner d;
            d.setSampleRate(split.fs);
            d.setApproximationMethod(quill::AnalogPrototype::METHOD_BUTTERWORTH);
            d.setPrototypeOrder(order);
            d.setFrequency(split.hz);
            d.setMode(quill::IirDesigner::LOWPASS);
            BiquadArrays c(8);
            // Must be set before prepareStages, which converts just the stages in use. Order 8
            // needs 4 of the 8.
            c.numStages = d.numStages();
            d.getBiquadCascadeCoefficients(c.b0, c.b1, c.b2, c.a1, c.a2);
            c.prepareStages();
            for (int i = 0; i < c.numStages; ++i) {
                // Stops here on infinities or NaN, before they reach the gain product.
                ASSERT_TRUE(std::isfinite(c.b0[i]) && std::isfinite(c.b1[i]) && std::isfinite(c.b2[i])) << order;
                EXPECT_NEAR(c.b0[i], c.a2[i], 1e-15) << order << " stage " << i;
                EXPECT_NEAR(c.b1[i], c.a1[i], 1e-15) << order << " stage " << i;
                EXPECT_NEAR(c.b2[i], 1.0, 1e-15) << order << " stage " << i;
            }
            // Near z = 1 numerator and denominator are tiny: evaluated in extended precision.
            for (long double w : {0.0L, 1e-4L, 0.01L, 1.0L, 3.14159265358979323846L}) {
                // At 10 Hz and 192 kHz the pole angle is about 3.3e-4, so at w = 0 the denominator
                // is near 1e-7, left over from terms of size 1 and 2. Double rounding of about
                // 1e-16 would be a relative error near 1e-9, far above the 1e-12 allowed.
                const std::complex<long double> u = std::polar(1.0L, -w);
                long double gain = 1.0L;
                for (int i = 0; i < c.numStages; ++i)
                    gain *= std::abs(((long double)c.b0[i] + (long double)c.b1[i] * u + (long double)c.b2[i] * u * u) /
                                     (1.0L + (long double)c.a1[i] * u + (long double)c.a2[i] * u * u));
                EXPECT_NEAR(double(gain), 1.0, 1e-12) << order << " at " << double(w);
            }
        }
    }
}

TEST(BiquadArraysTest, ResetAndIdentity) {
    BiquadArraysStereo c(5);
    c.numStages = 2;
    for (int i = 0; i < 5; ++i) setStage(c, i, 0.5, 0.1, 0.2, -0.3, 0.4);
    fillState(c, 3.0);
    for (int i = 0; i < 5; ++i) c.x1R[i] = c.x2R[i] = c.y1R[i] = c.y2R[i] = 4.0;

    // The qualified name runs the base version alone: the left memory and smoothed values are
    // cleared, while the right channel keeps its 4.0.
    c.BiquadArrays::reset();
    EXPECT_TRUE(c.snapSmoothed);
    for (int i = 0; i < 5; ++i) {  // every stage, not only those in use
        for (const double* a : {c.x1, c.x2, c.y1, c.y2, c.smoothA1, c.smoothA2, c.smoothB0, c.smoothB1, c.smoothB2})
            EXPECT_EQ(a[i], 0.0);
        EXPECT_EQ(c.x1R[i], 4.0);
        EXPECT_EQ(c.b0[i], 0.5);
    }
    EXPECT_EQ(c.numStages, 2);

    // The stereo version clears the right channel's memory as well.
    c.reset();
    for (int i = 0; i < 5; ++i)
        for (const double* a : {c.x1R, c.x2R, c.y1R, c.y2R}) EXPECT_EQ(a[i], 0.0);

    fillState(c, 2.0);
    // Rewrites coefficients over the full capacity but leaves the count and the filter memory. The
    // smoothed values go to 0, even for b0, and snapSmoothed is raised along with them.
    c.setIdentity();
    EXPECT_TRUE(c.snapSmoothed);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.b0[i], 1.0);
        for (const double* a : {c.b1, c.b2, c.a1, c.a2, c.smoothA1, c.smoothB0, c.smoothB2}) EXPECT_EQ(a[i], 0.0);
        EXPECT_EQ(c.x1[i], 2.0);  // state untouched
    }
    EXPECT_EQ(c.numStages, 2);
}

TEST(BiquadArraysTest, ResponsesFollowTheStagesInUse) {
    BiquadArrays c(3);
    c.numStages = 2;
    setStage(c, 0, 0.2, 0.4, 0.2, -0.6, 0.3);
    setStage(c, 1, 0.7, 0.3, 0.0, -0.2, 0.0);
    setStage(c, 2, 0.0, 0.0, 0.0, 0.0, 0.0);  // would silence it if used

    const double fs = 48000.0;
    const std::vector<double> hz = {0.0, 100.0, 1000.0, 12000.0, 23000.0};
    const int n = static_cast<int>(hz.size());
    std::vector<double> omega(n);
    for (int k = 0; k < n; ++k) omega[k] = cascade_eval::omegaOf(hz[k], fs);

    // Starting from 2 shows that the last argument 1 multiplies the response into the array;
    // overwriting would lose the factor.
    std::vector<Complex> h(n, Complex(2.0, 0.0));
    c.getComplexResponse(omega.data(), h.data(), n, 1);
    std::vector<double> lin(n), db(n, 6.0);
    // The two flags select decibels and accumulation. Accumulated decibels add to the 6.0 already
    // there, whereas the plain call overwrites the zeros. At 0 Hz the stages give 0.8/0.7 *
    // 1.0/0.8 = 1.4286, or 3.10 dB, so db becomes 9.10.
    c.getMagnitudeResponse(hz.data(), fs, lin.data(), n, false, false);
    c.getMagnitudeResponse(hz.data(), fs, db.data(), n, true, true);
    for (int k = 0; k < n; ++k) {
        const cascade_eval::cplx want = cascade_eval::response(c, omega[k]);
        EXPECT_NEAR(h[k].re, 2.0 * want.real(), 1e-12);
        EXPECT_NEAR(h[k].im, 2.0 * want.imag(), 1e-12);
        EXPECT_NEAR(lin[k], std::abs(want), 1e-12);
        EXPECT_NEAR(db[k], 6.0 + cascade_eval::dB(std::abs(want)), 1e-9);
    }
}

}  // namespace
