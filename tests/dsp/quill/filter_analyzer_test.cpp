/*
 * Checks the static analysis functions of FilterAnalyzer against cascade_eval, which multiplies
 * out the transfer function with std::complex. Digital cascades are tested for complex spectra,
 * magnitudes and phases over a shared list of frequencies. After them come helpers that work on
 * plain arrays and the analog side, where a filter is given by roots and a gain. Output arrays are
 * often filled beforehand with marker values, which show whether a call replaces, combines with or
 * leaves alone what it finds.
 */
#include "dsp/quill/FilterAnalyzer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/quill/cascade_eval.h"

namespace {

using cascade_eval::cplx;
using quill::Complex;
using quill::FilterAnalyzer;

// Two second-order stages and a first-order one, none of them special.
struct Cascade {
    // Element i of each array belongs to stage i, with a leading denominator coefficient of 1 left
    // implicit. Stage 0 has the numerator 0.2 (1 + 1/z)^2, a double zero at z = -1, so the whole
    // cascade vanishes at w = pi. Several tests use that to reach the decibel floor. Stage 2 is
    // first order because its b2 and a2 are 0.
    double b0[3] = {0.2, 1.0, 0.7};
    double b1[3] = {0.4, -1.5, 0.3};
    double b2[3] = {0.2, 0.8, 0.0};
    double a1[3] = {-0.6, 0.5, -0.2};
    double a2[3] = {0.3, 0.4, 0.0};
    int n = 3;
    cplx direct(double w) const { return cascade_eval::onCircle(b0, b1, b2, a1, a2, n, w); }
};

// Both ends matter: w = 0 and w = pi put z at 1 and -1, where the response is a simple ratio of
// coefficient sums, and pi is also the zero of stage 0.
const std::vector<double> kOmegas = {0.0, 0.01, 0.3, 1.0, M_PI / 2, 2.5, 3.1, M_PI};

void expectNear(const Complex& got, cplx want, double tol) {
    EXPECT_NEAR(got.re, want.real(), tol);
    EXPECT_NEAR(got.im, want.imag(), tol);
}

TEST(FilterAnalyzerTest, CascadeEvaluationMatchesDirectProduct) {
    const Cascade c;
    // Three of the points are off the unit circle, so the evaluation cannot rely on |z| = 1.
    for (const cplx z : {cplx(0.5, 0.3), cplx(-1.2, 0.7), cplx(0.0, -2.0), std::polar(1.0, 0.8)}) {
        const Complex got =
            FilterAnalyzer::evaluateCascadeAt(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, Complex(z.real(), z.imag()));
        expectNear(got, cascade_eval::at(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, z), 1e-12);
        const Complex one =
            FilterAnalyzer::evaluateBiquadAt(c.b0[1], c.b1[1], c.b2[1], c.a1[1], c.a2[1], Complex(z.real(), z.imag()));
        // Shifting each pointer by 1 and passing a count of 1 makes the reference evaluate the
        // middle stage alone.
        expectNear(one, cascade_eval::at(c.b0 + 1, c.b1 + 1, c.b2 + 1, c.a1 + 1, c.a2 + 1, 1, z), 1e-12);
    }
    // The identity stage is 1 everywhere; (0.5 + 0.5/z) vanishes at z = -1.
    const Complex id = FilterAnalyzer::evaluateBiquadAt(1, 0, 0, 0, 0, Complex(0.3, -0.9));
    EXPECT_EQ(id.re, 1.0);
    EXPECT_EQ(id.im, 0.0);
    const Complex zero = FilterAnalyzer::evaluateBiquadAt(0.5, 0.5, 0, 0, 0, Complex(-1.0, 0.0));
    EXPECT_NEAR(quill::abs(zero), 0.0, 1e-17);
}

// The mode code decides how the cascade response p meets the value s already in the array: 0
// stores p, 1 stores s * p, 2 stores s + p. Codes outside these, 3 and -1 here, must leave s
// untouched.
TEST(FilterAnalyzerTest, SpectrumCombineModes) {
    const Cascade c;
    const int n = static_cast<int>(kOmegas.size());
    const Complex start(0.25, -2.0);
    struct Case {
        int mode;
        const char* name;
    };
    for (const Case& k :
         {Case{0, "replace"}, Case{1, "multiply"}, Case{2, "add"}, Case{3, "unknown 3"}, Case{-1, "unknown -1"}}) {
        SCOPED_TRACE(k.name);
        std::vector<Complex> h(n, start);
        FilterAnalyzer::computeCascadeSpectrum(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), h.data(), n, k.mode);
        const cplx s(start.re, start.im);
        for (int i = 0; i < n; ++i) {
            const cplx p = c.direct(kOmegas[i]);
            const cplx want = k.mode == 0 ? p : k.mode == 1 ? s * p : k.mode == 2 ? s + p : s;
            expectNear(h[i], want, 1e-12);
        }
    }
    // The named forms are the codes 1 and 2.
    std::vector<Complex> m(n, start), a(n, start);
    FilterAnalyzer::multiplyByCascadeSpectrum(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), m.data(), n);
    FilterAnalyzer::addCascadeSpectrum(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), a.data(), n);
    for (int i = 0; i < n; ++i) {
        expectNear(m[i], cplx(start.re, start.im) * c.direct(kOmegas[i]), 1e-12);
        expectNear(a[i], cplx(start.re, start.im) + c.direct(kOmegas[i]), 1e-12);
    }
    // An empty cascade is 1: replace gives 1, multiply keeps, add adds 1.
    std::vector<Complex> e(2, start);
    // Adding the empty product to 0.25 - 2j gives 1.25 - 2j. The call after it uses a stage count
    // of -1, which has to behave like 0. Both checks use a tolerance of 0, so the results must be
    // exact.
    FilterAnalyzer::computeCascadeSpectrum(c.b0, c.b1, c.b2, c.a1, c.a2, 0, kOmegas.data(), e.data(), 2, 2);
    expectNear(e[0], cplx(1.25, -2.0), 0.0);
    FilterAnalyzer::computeCascadeSpectrum(c.b0, c.b1, c.b2, c.a1, c.a2, -1, kOmegas.data(), e.data(), 2, 0);
    expectNear(e[1], cplx(1.0, 0.0), 0.0);
}

// The last two flags select decibels and accumulation. Accumulating multiplies linear values but
// adds decibel values, so a start of 2.0 becomes 2m and a start of 3.0 becomes 3 dB plus the
// level. The -7.0 in the other arrays must vanish without trace.
TEST(FilterAnalyzerTest, CascadeMagnitudesLinearDecibelsAndAccumulation) {
    const Cascade c;
    const int n = static_cast<int>(kOmegas.size());
    std::vector<double> lin(n, -7.0), db(n, -7.0), accLin(n, 2.0), accDb(n, 3.0);
    FilterAnalyzer::computeCascadeMagnitudes(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), lin.data(), n, false,
                                             false);
    FilterAnalyzer::computeCascadeMagnitudes(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), db.data(), n, true,
                                             false);
    FilterAnalyzer::computeCascadeMagnitudes(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), accLin.data(), n, false,
                                             true);
    FilterAnalyzer::computeCascadeMagnitudes(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), accDb.data(), n, true,
                                             true);
    for (int i = 0; i < n; ++i) {
        const double m = std::abs(c.direct(kOmegas[i]));
        EXPECT_NEAR(lin[i], m, 1e-12 * m + 1e-15);
        EXPECT_NEAR(accLin[i], 2.0 * m, 1e-12 * m + 1e-15);
        // 20 log10(1e-10) = -200, so smaller magnitudes are reported as exactly -200. At w = pi
        // this also swallows the 3 dB already accumulated.
        if (m < 1e-10) {
            EXPECT_EQ(db[i], -200.0);
            EXPECT_EQ(accDb[i], -200.0);
        } else {
            EXPECT_NEAR(db[i], cascade_eval::dB(m), 1e-9);
            EXPECT_NEAR(accDb[i], 3.0 + cascade_eval::dB(m), 1e-9);
        }
    }

    // The floor applies after combining: -195 dB plus a -10 dB stage is -200,
    // and a zero magnitude is -200 too.
    const double tenDbDown[1] = {0.31622776601683794};
    const double zero[1] = {0.0};
    const double w[2] = {0.4, 2.0};
    std::vector<double> out = {-195.0, -195.0};
    FilterAnalyzer::computeCascadeMagnitudes(tenDbDown, zero, zero, zero, zero, 1, w, out.data(), 2, true, true);
    EXPECT_EQ(out[0], -200.0);
    out = {-20.0, 5.0};
    FilterAnalyzer::computeCascadeMagnitudes(tenDbDown, zero, zero, zero, zero, 1, w, out.data(), 2, true, true);
    // Above the floor the decibel values simply add: -20 - 10 = -30 and 5 - 10 = -5.
    EXPECT_NEAR(out[0], -30.0, 1e-12);
    EXPECT_NEAR(out[1], -5.0, 1e-12);
    FilterAnalyzer::computeCascadeMagnitudes(zero, zero, zero, zero, zero, 1, w, out.data(), 2, true, false);
    EXPECT_EQ(out[0], -200.0);

    // An empty cascade: 0 dB, or the accumulated values left as they were.
    out = {-12.0, -250.0};
    FilterAnalyzer::computeCascadeMagnitudes(zero, zero, zero, zero, zero, 0, w, out.data(), 2, true, true);
    EXPECT_EQ(out[0], -12.0);
    // -250 is below the floor and comes back as -200 although no stage contributed: the floor
    // applies to the accumulated value even for an empty cascade.
    EXPECT_EQ(out[1], -200.0);
    FilterAnalyzer::computeCascadeMagnitudes(zero, zero, zero, zero, zero, 0, w, out.data(), 2, true, false);
    EXPECT_EQ(out[0], 0.0);

    // No bins: nothing written.
    out = {4.0, 4.0};
    // Counts of 0 and -1 must both write nothing, in the radian form and in the Hz form.
    FilterAnalyzer::computeCascadeMagnitudes(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, w, out.data(), 0, true, false);
    FilterAnalyzer::computeCascadeMagnitudesHz(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, w, 44100.0, out.data(), -1, false,
                                               false);
    EXPECT_EQ(out[0], 4.0);
}

TEST(FilterAnalyzerTest, HzFormConvertsWithTheRate) {
    const Cascade c;
    const double fs = 48000.0;
    // A quarter of the sample rate maps to 2 pi / 4 = pi/2, which gives a check free of the
    // conversion helper. 23999 Hz lies just below the Nyquist frequency of 24000 Hz.
    const double hz[3] = {fs / 4.0, 1000.0, 23999.0};
    double out[3];
    FilterAnalyzer::computeCascadeMagnitudesHz(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, hz, fs, out, 3, false, false);
    EXPECT_NEAR(out[0], std::abs(c.direct(M_PI / 2.0)), 1e-12);
    for (int i = 1; i < 3; ++i) EXPECT_NEAR(out[i], std::abs(c.direct(cascade_eval::omegaOf(hz[i], fs))), 1e-12);
}

// Each stage is measured alone, by the single-section function and by the reference with a count
// of 1. The section function takes coefficients by value instead of arrays.
TEST(FilterAnalyzerTest, ClosedFormSectionMagnitude) {
    const Cascade c;
    const int n = static_cast<int>(kOmegas.size());
    for (int s = 0; s < c.n; ++s) {
        std::vector<double> lin(n), db(n);
        FilterAnalyzer::computeBiquadMagnitudes(c.b0[s], c.b1[s], c.b2[s], c.a1[s], c.a2[s], kOmegas.data(), lin.data(),
                                                n, false);
        FilterAnalyzer::computeBiquadMagnitudes(c.b0[s], c.b1[s], c.b2[s], c.a1[s], c.a2[s], kOmegas.data(), db.data(),
                                                n, true);
        for (int i = 0; i < n; ++i) {
            const double m =
                std::abs(cascade_eval::onCircle(c.b0 + s, c.b1 + s, c.b2 + s, c.a1 + s, c.a2 + s, 1, kOmegas[i]));
            EXPECT_NEAR(lin[i], m, 1e-12);
            // The first stage has its zero at pi: -200 dB there.
            if (m < 1e-10)
                EXPECT_EQ(db[i], -200.0);
            else
                EXPECT_NEAR(db[i], cascade_eval::dB(m), 1e-9);
        }
        // At w = 0, z is 1 and the response is the plain coefficient sum ratio: stage 0 gives 0.8
        // / 0.7 = 1.142857. At w = pi, z is -1, so b1 and a1 change sign and stage 0 gives 0 / 1.9
        // = 0.
        EXPECT_NEAR(lin.front(), std::fabs(c.b0[s] + c.b1[s] + c.b2[s]) / std::fabs(1 + c.a1[s] + c.a2[s]), 1e-12);
        EXPECT_NEAR(lin.back(), std::fabs(c.b0[s] - c.b1[s] + c.b2[s]) / std::fabs(1 - c.a1[s] + c.a2[s]), 1e-12);
    }
    // A silent section: -200 dB.
    double out[1];
    // The numerator is 0 at any frequency, so a logarithm without the floor would give minus
    // infinity. The pointer offset of 3 selects w = 1.0.
    FilterAnalyzer::computeBiquadMagnitudes(0, 0, 0, 0.1, 0.2, kOmegas.data() + 3, out, 1, true);
    EXPECT_EQ(out[0], -200.0);
}

TEST(FilterAnalyzerTest, ArrayHelpers) {
    // The conversion works in place and lifts amplitudes to the given floor first: 1e-7 becomes
    // 1e-5, which is 20 * (-5) = -100 dB. NaN also ends at the floor and does not spread into the
    // output.
    std::vector<double> v = {0.5, 1e-7, 1.0, std::numeric_limits<double>::quiet_NaN(), 1e-5};
    FilterAnalyzer::amplitudesToDecibels(v.data(), 5, 1e-5);
    EXPECT_NEAR(v[0], -6.0206, 5e-5);
    EXPECT_NEAR(v[1], -100.0, 1e-12);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_NEAR(v[3], -100.0, 1e-12);
    EXPECT_NEAR(v[4], -100.0, 1e-12);

    // Nyquist is 22050 Hz here. Only frequencies strictly above it are overwritten, so the first
    // value survives and the second becomes -100. A NaN frequency compares false with anything, so
    // its value is kept.
    const double hz[4] = {22050.0, 22050.5, 100.0, std::numeric_limits<double>::quiet_NaN()};
    double values[4] = {1, 2, 3, 4};
    FilterAnalyzer::overwriteAboveNyquist(hz, values, 4, 44100.0, -100.0);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], -100.0);
    EXPECT_EQ(values[2], 3.0);
    EXPECT_EQ(values[3], 4.0);

    const Complex in[4] = {Complex(0.0, 0.0), Complex(-1.0, 0.0), Complex(3.0, -4.0), Complex(0.0, 2.0)};
    double mags[4], phases[4];
    FilterAnalyzer::computeMagnitudes(in, mags, 4);
    FilterAnalyzer::computePhases(in, phases, 4);
    EXPECT_EQ(mags[2], 5.0);
    EXPECT_EQ(mags[3], 2.0);
    // The origin has no direction; its phase is defined as 0. The point -1 + 0j gives +pi, the
    // upper side of the cut.
    EXPECT_EQ(phases[0], 0.0);
    EXPECT_EQ(phases[1], M_PI);
    EXPECT_NEAR(phases[2], std::atan2(-4.0, 3.0), 1e-15);
    EXPECT_NEAR(phases[3], M_PI / 2, 1e-15);
}

// Each stage's phase is moved into the range above -2 pi up to and including 0 before the stages
// are summed, so a cascade of n stages stays above -2 pi n.
TEST(FilterAnalyzerTest, StagePhasesLieInOneTurnBelowZero) {
    // A pure delay b1 = 1 has phase -w, so w = 2 pi - 0.5 gives +0.5 rad.
    const double zero[2] = {0.0, 0.0};
    const double one[2] = {1.0, 1.0};
    struct Case {
        const double* b0;
        const double* b1;
        int stages;
        double w;
        double want;
    };
    // With w = 2 pi - 0.5 the principal phase is +0.5, which moves to 0.5 - 2 pi = -5.783; two
    // such stages give -11.566. A phase of exactly 0 stays 0, and no stages give 0.
    const Case cases[] = {
        {zero, one, 1, 2.0 * M_PI - 0.5, 0.5 - 2.0 * M_PI},         {zero, one, 1, 0.5, -0.5}, {one, zero, 1, 1.0, 0.0},
        {zero, one, 2, 2.0 * M_PI - 0.5, 2.0 * (0.5 - 2.0 * M_PI)}, {zero, one, 0, 0.5, 0.0},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(FilterAnalyzer::computeCascadePhaseAt(k.b0, k.b1, zero, zero, zero, k.stages, k.w), k.want, 1e-12);
    }

    // Against the direct evaluation of a real cascade, stage by stage.
    const Cascade c;
    const int n = static_cast<int>(kOmegas.size());
    // Both arrays start at 1.0. The replacing call must lose that value and the accumulating call
    // must add to it, hence want + 1.0 below.
    std::vector<double> out(n, 1.0), acc(n, 1.0);
    FilterAnalyzer::computeCascadePhases(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), out.data(), n, false);
    FilterAnalyzer::computeCascadePhases(c.b0, c.b1, c.b2, c.a1, c.a2, c.n, kOmegas.data(), acc.data(), n, true);
    for (int i = 0; i < n; ++i) {
        double want = 0.0;
        for (int s = 0; s < c.n; ++s) {
            double p =
                std::arg(cascade_eval::onCircle(c.b0 + s, c.b1 + s, c.b2 + s, c.a1 + s, c.a2 + s, 1, kOmegas[i]));
            // A turn is subtracted per stage, before summing. Doing it once on the total phase
            // would lose whole turns when several stages are positive.
            if (p > 0.0) p -= 2.0 * M_PI;
            want += p;
        }
        EXPECT_NEAR(out[i], want, 1e-9);
        EXPECT_NEAR(acc[i], want + 1.0, 1e-9);
        EXPECT_LE(out[i], 0.0);
        EXPECT_GT(out[i], -2.0 * M_PI * c.n);
    }
}

// H(s) = 1 / (s + 1), whose magnitude 1 / sqrt(1 + w^2) falls steadily from 1. The zero at
// infinity is a filler that gives the zero array the same length as the pole array, because the
// analog functions take one order for both.
struct FirstOrderLowpass {
    Complex pole[1] = {Complex(-1.0, 0.0)};
    Complex zero[1] = {Complex(std::numeric_limits<double>::infinity(), 0.0)};
    double gain = 1.0;
};

// evaluateRootProduct multiplies (z - root) over the list and skips infinite roots, so a list with
// nothing but an infinite root gives 1, the same as an empty list.
TEST(FilterAnalyzerTest, AnalogRootProductsAndResponses) {
    const Complex z(0.5, 2.0);
    const Complex inf(std::numeric_limits<double>::infinity(), 0.0);
    const Complex roots[3] = {Complex(-1.0, 1.0), inf, Complex(0.25, -3.0)};
    const Complex p = FilterAnalyzer::evaluateRootProduct(z, roots, 3);
    const cplx want = (cplx(0.5, 2.0) - cplx(-1.0, 1.0)) * (cplx(0.5, 2.0) - cplx(0.25, -3.0));
    expectNear(p, want, 1e-14);
    expectNear(FilterAnalyzer::evaluateRootProduct(z, roots, 0), cplx(1.0, 0.0), 0.0);
    expectNear(FilterAnalyzer::evaluateRootProduct(z, roots + 1, 1), cplx(1.0, 0.0), 0.0);

    // 2 (s - j) / ((s + 1)(s + 2)) on the imaginary axis.
    const Complex zeros[2] = {Complex(0.0, 1.0), inf};
    const Complex poles[2] = {Complex(-1.0, 0.0), Complex(-2.0, 0.0)};
    // w = 1 falls exactly on the zero at j, so the magnitude there must come out as 0. w = 0 gives
    // 2 (-j) / 2 = -j, a phase of -pi/2.
    const double w[4] = {0.0, 0.5, 1.0, 10.0};
    double mag[4], ph[4];
    FilterAnalyzer::computeAnalogMagnitudes(zeros, poles, 2.0, 2, w, mag, 4);
    FilterAnalyzer::computeAnalogPhases(zeros, poles, 2.0, 2, w, ph, 4);
    for (int i = 0; i < 4; ++i) {
        const cplx s(0.0, w[i]);
        const cplx h = 2.0 * (s - cplx(0.0, 1.0)) / ((s + 1.0) * (s + 2.0));
        EXPECT_NEAR(mag[i], std::abs(h), 1e-14);
        EXPECT_NEAR(ph[i], std::arg(h), 1e-14);
    }
    const FirstOrderLowpass f;
    double m1;
    // w + 2 points at the entry 1.0, where the first-order lowpass has magnitude 1 / sqrt(2).
    FilterAnalyzer::computeAnalogMagnitudes(f.zero, f.pole, 1.0, 1, w + 2, &m1, 1);
    EXPECT_NEAR(m1, std::sqrt(0.5), 1e-15);
}

TEST(FilterAnalyzerTest, FrequencySearchFindsTheCornerQuietly) {
    const FirstOrderLowpass f;
    // The search reports trouble by printing to stdout, so the output is captured to show that a
    // successful search prints nothing.
    testing::internal::CaptureStdout();
    const double w = FilterAnalyzer::findAnalogFrequencyWithMagnitude(f.zero, f.pole, &f.gain, 1, std::sqrt(0.5), 0.3);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(w, 1.0, 2e-15);
    EXPECT_EQ(printed, "");

    // A start already on the target returns the start itself.
    const double start = 3.0;
    double m;
    // The target is computed by the library itself, so it should match the search's own evaluation
    // at the start bit for bit. The result can then be compared with EXPECT_EQ.
    FilterAnalyzer::computeAnalogMagnitudes(f.zero, f.pole, 1.0, 1, &start, &m, 1);
    EXPECT_EQ(FilterAnalyzer::findAnalogFrequencyWithMagnitude(f.zero, f.pole, &f.gain, 1, m, start), start);

    // The gain is read through the pointer: doubling it moves the corner.
    const double two = 2.0;
    // With a gain of 2 the condition 2 / sqrt(1 + w^2) = 1 gives w = sqrt(3).
    const double w2 = FilterAnalyzer::findAnalogFrequencyWithMagnitude(f.zero, f.pole, &two, 1, 1.0, 0.3);
    EXPECT_NEAR(w2, std::sqrt(3.0), 1e-14);
}

// When no frequency reaches the target, the search must give up after a bounded effort, print one
// warning and return the start of 0.3. A caller can therefore not tell failure from success by the
// return value alone.
TEST(FilterAnalyzerTest, UnreachableTargetWarnsAndReturnsTheStart) {
    const FirstOrderLowpass f;
    const Complex inf(std::numeric_limits<double>::infinity(), 0.0);
    const Complex none[1] = {inf};
    const double one = 1.0;
    struct Case {
        const char* name;
        const Complex* zeros;
        const Complex* poles;
        int order;
        double target;
    };
    // The lowpass never exceeds 1, so a target of 2 is out of reach. In the second case zeros and
    // poles are all infinite and skipped, which leaves |H| at the gain of 1 for any w, above the
    // target of 0.5.
    const Case cases[] = {
        // Above the low-pass maximum: the lower bracket halves toward 0.
        {"above maximum", f.zero, f.pole, 1, 2.0},
        // A flat response above the target: the upper bracket doubles forever.
        {"flat response", none, none, 1, 0.5},
    };
    for (const Case& k : cases) {
        testing::internal::CaptureStdout();
        const double w =
            FilterAnalyzer::findAnalogFrequencyWithMagnitude(k.zeros, k.poles, &one, k.order, k.target, 0.3);
        // Reading the text also ends the capture, which has to happen before the next pass starts
        // a new one.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w, 0.3) << k.name;
        EXPECT_EQ(printed, "Slow convergence in FilterAnalyzer::findAnalogFrequencyWithMagnitude \n") << k.name;
    }
}

// The blank and newline come from printWarning, not from the caller, and the text goes to stdout.
// The exact message in the previous test depends on this format.
TEST(FilterAnalyzerTest, PrintWarningAppendsABlankAndNewline) {
    testing::internal::CaptureStdout();
    quill::printWarning("careful");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "careful \n");
}

}  // namespace
