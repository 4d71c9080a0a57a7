/*
 * Runs the complete designer from its settings to biquad coefficients and judges the result mainly
 * by its frequency response. The design helper applies a Settings value, sizes the stage arrays
 * from numStages and fetches the coefficients; dbAt then measures them at a frequency in Hz.
 * Responses are compared with closed-form magnitudes, with known reference points such as band
 * edges and ripple extremes, and over a wide grid of low cutoffs. Further tests cover bypass,
 * rejected settings and the direct form.
 */
#include "dsp/quill/IirDesigner.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/quill/stage_response.h"

namespace {

using quill::IirDesigner;
using quill_test::chebyshevT;
using quill_test::decibels;
using quill_test::magnitude;
using quill_test::omegaOf;
using quill_test::Stages;

// The defaults describe a second-order Butterworth lowpass, so each test changes just the fields
// it is about.
struct Settings {
    int mode = IirDesigner::LOWPASS;
    int method = 1;
    int order = 2;
    double hz = 1000.0;
    double fs = 44100.0;
};

Stages design(const Settings& c) {
    IirDesigner d;
    d.setSampleRate(c.fs);
    d.setApproximationMethod(c.method);
    d.setPrototypeOrder(c.order);
    d.setFrequency(c.hz);
    d.setMode(c.mode);
    // The stage count must be read after both order and mode are set: an order of n needs (n + 1)
    // / 2 stages for lowpass but n for bandpass. Sizing the arrays earlier could let the getter
    // write past their end.
    Stages s(d.numStages());
    d.getBiquadCascadeCoefficients(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
    return s;
}

double dbAt(const Stages& s, double hz, double fs = 44100.0) { return decibels(magnitude(s, omegaOf(hz, fs))); }

TEST(IirDesignerTest, DefaultIsSecondOrderButterworthLowpass) {
    IirDesigner d;
    EXPECT_EQ(d.numStages(), 1);
    Stages s(1);
    d.getBiquadCascadeCoefficients(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
    EXPECT_NEAR(magnitude(s, 0.0), 1.0, 1e-11);
    // A Butterworth response is 1/sqrt(2) at its cutoff, which is -3.0103 dB.
    EXPECT_NEAR(dbAt(s, 1000.0), -3.0103, 1e-4);
}

TEST(IirDesignerTest, OddOrderEndsWithAFirstOrderStage) {
    Settings c;
    c.order = 3;
    const Stages s = design(c);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s.b2[1], 0.0);
    EXPECT_EQ(s.a2[1], 0.0);
    EXPECT_NE(s.a2[0], 0.0);
}

TEST(IirDesignerTest, FrequenciesAboveTheCapAreDesignedAtTheCap) {
    Settings c;
    c.fs = 48000.0;
    for (int mode : {IirDesigner::LOWPASS, IirDesigner::HIGHPASS, IirDesigner::LOW_SHELF}) {
        c.mode = mode;
        // 30000 Hz lies above the Nyquist frequency of 24000 Hz, where the prewarping tangent
        // turns negative. It must give the same design as 23976 Hz, which is 0.4995 times the
        // sample rate, and strict equality shows that both calls used the same frequency.
        c.hz = 30000.0;
        const Stages high = design(c);
        c.hz = 23976.0;
        const Stages cap = design(c);
        EXPECT_EQ(high.b0, cap.b0);
        EXPECT_EQ(high.b1, cap.b1);
        EXPECT_EQ(high.b2, cap.b2);
        EXPECT_EQ(high.a1, cap.a1);
        EXPECT_EQ(high.a2, cap.a2);
    }
}

// Butterworth, Chebyshev (eps = 1) and inverse Chebyshev (60 dB) low-pass and
// Butterworth high-pass against their closed forms, t = tan(w/2), tc = tan(pi f/fs).
TEST(IirDesignerTest, LowpassAndHighpassMatchClosedForms) {
    // This is the squared stopband factor for 60 dB, since 1 / (1 + epsS2) = 1e-6.
    const double epsS2 = 1e6 - 1.0;
    const struct {
        int mode, method;
    } kinds[] = {
        {IirDesigner::LOWPASS, 1}, {IirDesigner::HIGHPASS, 1}, {IirDesigner::LOWPASS, 2}, {IirDesigner::LOWPASS, 3}};
    const struct { double hz, fs; } places[] = {{1000.0, 44100.0}, {150.0, 48000.0}, {12000.0, 96000.0}};
    for (const auto& k : kinds) {
        for (const auto& pl : places) {
            for (int n = 1; n <= 7; ++n) {
                Settings c;
                c.mode = k.mode;
                c.method = k.method;
                c.order = n;
                c.hz = pl.hz;
                c.fs = pl.fs;
                const Stages s = design(c);
                ASSERT_EQ(s.size(), (n + 1) / 2);
                const double tc = std::tan(M_PI * pl.hz / pl.fs);
                // kappa makes chebyshevT(n, kappa) equal sqrt(epsS2), which sets the inverse
                // Chebyshev response to exactly one half in power at t = tc, the same cutoff point
                // as the other methods.
                const double kappa = std::cosh(std::acosh(std::sqrt(epsS2)) / n);
                // Zero is left out because the highpass and inverse Chebyshev formulas divide by
                // t.
                for (double w : {0.001, 0.05, 0.3, 0.9, 1.7, 2.6, 3.1}) {
                    const double t = std::tan(w / 2.0);
                    double want2 = 0.0;
                    if (k.method == 1 && k.mode == IirDesigner::LOWPASS)
                        want2 = 1.0 / (1.0 + std::pow(t / tc, 2.0 * n));
                    if (k.method == 1 && k.mode == IirDesigner::HIGHPASS)
                        want2 = 1.0 / (1.0 + std::pow(tc / t, 2.0 * n));
                    if (k.method == 2) {
                        const double tn = chebyshevT(n, t / tc);
                        want2 = 1.0 / (1.0 + tn * tn);
                    }
                    if (k.method == 3) {
                        // The argument is inverted relative to the plain Chebyshev case, so the
                        // ripple falls into the stopband: far above the cutoff it drops below 1
                        // and the polynomial oscillates.
                        const double tn = chebyshevT(n, kappa * tc / t);
                        want2 = tn * tn / (tn * tn + epsS2);
                    }
                    const double got = magnitude(s, w);
                    // The stage normalisation expands |D|^2 at DC, which loses digits
                    // for low cutoffs: allow a few parts in 1e6 there.
                    EXPECT_NEAR(got, std::sqrt(want2), 1e-9 + 2e-6 * std::sqrt(want2))
                        << "mode " << k.mode << " method " << k.method << " N " << n << " f " << pl.hz << " w " << w;
                }
            }
        }
    }
}

// The band modes against the low-pass response at the band-transformed frequency.
TEST(IirDesignerTest, BandModesMatchTheBandTransformedButterworth) {
    for (int mode : {IirDesigner::BANDPASS, IirDesigner::BANDSTOP}) {
        for (int n = 1; n <= 5; ++n) {
            Settings c;
            c.mode = mode;
            c.order = n;
            const Stages s = design(c);
            ASSERT_EQ(s.size(), n);
            // The edges are 1000 / sqrt(2) and 1000 * sqrt(2) Hz, a band one octave wide around
            // the default frequency.
            const double t1 = std::tan(M_PI * 707.1067811865474 / 44100.0);
            const double t2 = std::tan(M_PI * 1414.2135623730949 / 44100.0);
            const double tc = std::sqrt(t1 * t2);
            for (double t : {0.002, t1, 0.06, tc, 0.09, t2, 0.3, 5.0}) {
                // This maps the band onto the prototype axis: t2 gives 1, t1 gives -1 and tc gives
                // 0. The even power below discards the sign.
                const double bpOmega = (t * t - tc * tc) / ((t2 - t1) * t);
                // Bandstop uses the reciprocal. At t = tc that is a division by zero, which yields
                // infinity and so the wanted magnitude 0.
                const double omega = mode == IirDesigner::BANDPASS ? bpOmega : 1.0 / bpOmega;
                const double want = 1.0 / std::sqrt(1.0 + std::pow(omega, 2.0 * n));
                EXPECT_NEAR(magnitude(s, 2.0 * std::atan(t)), want, 1e-8) << mode << " N " << n << " t " << t;
            }
            if (mode == IirDesigner::BANDPASS) {
                EXPECT_NEAR(magnitude(s, 2.0 * std::atan(tc)), 1.0, 1e-10);
            } else {
                EXPECT_NEAR(magnitude(s, 0.0), 1.0, 1e-10);
                EXPECT_LT(decibels(magnitude(s, 2.0 * std::atan(tc))), -200.0);
                // The notch lies at tc, the geometric mean of the warped edges, which is slightly
                // off 1000 Hz. At 1000 Hz the attenuation is therefore finite, roughly 58 dB per
                // order, so order 1 cannot reach 100 dB.
                if (n >= 2) {
                    EXPECT_LT(dbAt(s, 1000.0), -100.0) << n;
                }
            }
            EXPECT_NEAR(dbAt(s, 707.1067811865474), -3.0103, 1e-4);
            EXPECT_NEAR(dbAt(s, 1414.2135623730949), -3.0103, 1e-4);
        }
    }
}

TEST(IirDesignerTest, ShelvesAndPeakAtTheirReferencePoints) {
    // A gain factor of 0.25 in decibels. Half of it, a factor of 0.5, is expected at the shelf
    // frequency and at both edges of the peak.
    const double g = -12.041199826559248;
    const struct {
        int mode;
        double hz;
        double wantDb;
    } cases[] = {
        {IirDesigner::LOW_SHELF, 0.0, g},
        {IirDesigner::LOW_SHELF, 1000.0, g / 2},
        {IirDesigner::LOW_SHELF, 22050.0, 0.0},
        {IirDesigner::HIGH_SHELF, 0.0, 0.0},
        {IirDesigner::HIGH_SHELF, 1000.0, g / 2},
        {IirDesigner::HIGH_SHELF, 22050.0, g},
        {IirDesigner::PEAK, 0.0, 0.0},
        {IirDesigner::PEAK, 22050.0, 0.0},
        {IirDesigner::PEAK, 1000.0, g},
        {IirDesigner::PEAK, 707.1067811865474, g / 2},
        {IirDesigner::PEAK, 1414.2135623730949, g / 2},
    };
    for (const auto& c : cases) {
        Settings s;
        s.mode = c.mode;
        EXPECT_NEAR(dbAt(design(s), c.hz), c.wantDb, 1e-9) << c.mode << " at " << c.hz;
    }
}

TEST(IirDesignerTest, ChebyshevShelvesRippleByTheirFractions) {
    Settings s;
    s.mode = IirDesigner::LOW_SHELF;
    s.method = 2;
    // The Chebyshev ripple takes 5 percent of the shelf gain in decibels: 0.95 * -12.04 = -11.44
    // at DC. The inverse type has it on the flat side instead, 0.05 * -12.04 = -0.60 at Nyquist.
    EXPECT_NEAR(dbAt(design(s), 0.0), -11.44, 0.005);
    s.method = 3;
    const Stages inv = design(s);
    EXPECT_NEAR(dbAt(inv, 0.0), -12.041199826559248, 1e-9);
    EXPECT_NEAR(dbAt(inv, 22050.0), -0.60, 0.005);
}

TEST(IirDesignerTest, ChebyshevEvenOrdersPeakAtUnity) {
    for (int n : {2, 4, 6}) {
        Settings c;
        c.method = 2;
        c.order = n;
        const Stages s = design(c);
        // Even Chebyshev polynomials have magnitude 1 at zero, so with eps = 1 the DC gain is
        // 1/sqrt(2), the bottom of the ripple. Odd ones vanish there, which is why order 3 below
        // expects 1.
        EXPECT_NEAR(magnitude(s, 0.0), 0.70710678, 1e-8);
        double peak = 0.0;
        // The scan covers 0 to 1000 Hz, the whole passband, in steps of 0.25 Hz. It may fall
        // slightly short of the true maximum, so the lower tolerance is wider than the upper one.
        for (int i = 0; i <= 4000; ++i) peak = std::max(peak, magnitude(s, omegaOf(i * 0.25, 44100.0)));
        EXPECT_NEAR(peak, 1.0, 1e-6) << n;
        EXPECT_LE(peak, 1.0 + 1e-12);
    }
    Settings odd;
    odd.method = 2;
    odd.order = 3;
    EXPECT_NEAR(magnitude(design(odd), 0.0), 1.0, 1e-10);
}

TEST(IirDesignerTest, InverseChebyshevStopbandMaximaAtMinusSixty) {
    for (int n : {2, 4}) {
        Settings c;
        c.method = 3;
        c.order = n;
        const Stages s = design(c);
        EXPECT_NEAR(dbAt(s, 1000.0), -3.0103, 1e-4);
        // At Nyquist the polynomial argument reaches 0, where an even order has magnitude 1 and so
        // sits on a stopband maximum. An odd order would have a zero there.
        EXPECT_NEAR(dbAt(s, 22050.0), -60.0, 1e-6);
        // Stopband from the analog edge kappa (rad/s) of the normalised prototype.
        const double kappa = std::cosh(std::acosh(std::sqrt(1e6 - 1.0)) / n);
        // The stopband starts where kappa * tc / t = 1. Starting the scan any lower would include
        // the transition band and give a maximum above -60 dB.
        const double edge = 2.0 * std::atan(kappa * std::tan(M_PI * 1000.0 / 44100.0));
        double highest = -1000.0;
        for (double w = edge; w <= M_PI; w += 1e-4) highest = std::max(highest, decibels(magnitude(s, w)));
        EXPECT_NEAR(highest, -60.0, 1e-3) << n;
        EXPECT_LE(highest, -60.0 + 1e-6);
    }
}

// Low cutoffs at high rates put stages next to z = 1, where a squared-magnitude
// form of the gain normalisation cancels; every design of the grid must stay
// finite and keep its reference gain.
TEST(IirDesignerTest, LowCutoffsAtHighRatesKeepTheirReferenceGain) {
    using cl = std::complex<long double>;
    // The cascade at z = e^(jw) in extended precision; at w = 0 the plain sums.
    auto gainDb = [](const Stages& s, double w) {
        long double h = 1.0L;
        const cl zi = std::polar(1.0L, -(long double)w);
        for (int i = 0; i < s.size(); ++i) {
            if (w == 0.0) {
                // Near z = 1 the denominator 1 + a1 + a2 is a tiny difference of large terms. The
                // leading long double operand keeps each addition in extended precision, so the
                // measurement does not add its own cancellation error.
                h *= ((long double)s.b0[i] + s.b1[i] + s.b2[i]) / (1.0L + s.a1[i] + s.a2[i]);
            } else {
                h *= std::abs(((long double)s.b0[i] + (long double)s.b1[i] * zi + (long double)s.b2[i] * zi * zi) /
                              (1.0L + (long double)s.a1[i] * zi + (long double)s.a2[i] * zi * zi));
            }
        }
        return double(20.0L * std::log10(std::fabs(h)));
    };
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    const double cutoffs[] = {10, 12, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100};
    int designs = 0;
    for (int method = 1; method <= 4; ++method)
        for (int order = 1; order <= 12; ++order)
            for (double fs : rates)
                for (double hz : cutoffs) {
                    for (int mode : {IirDesigner::LOWPASS, IirDesigner::BANDPASS}) {
                        const bool band = mode == IirDesigner::BANDPASS;
                        // A bandpass of order 6 already has six stages, as many as the order 12
                        // lowpass.
                        if (band && order > 6) continue;
                        IirDesigner d;
                        d.setSampleRate(fs);
                        d.setApproximationMethod(method);
                        d.setPrototypeOrder(order);
                        d.setFrequency(hz);
                        d.setMode(mode);
                        Stages s(d.numStages());
                        d.getBiquadCascadeCoefficients(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
                        ++designs;
                        bool finite = true;
                        for (int i = 0; i < s.size(); ++i)
                            finite = finite && std::isfinite(s.b0[i]) && std::isfinite(s.b1[i]) &&
                                     std::isfinite(s.b2[i]) && std::isfinite(s.a1[i]) && std::isfinite(s.a2[i]);
                        // This assertion is fatal because a gain computed from a NaN or infinite
                        // coefficient would say nothing useful.
                        ASSERT_TRUE(finite) << method << " " << order << " " << hz << " Hz " << fs << " " << band;
                        // Even-order Chebyshev designs sit at the bottom of their ripple there.
                        const double intended = method == 2 && order % 2 == 0 ? -d.analogPrototype.passbandRipple : 0.0;
                        // The bandpass reference is the digital centre: the geometric mean of the
                        // two warped edges, turned back into an angle. Using hz itself would miss
                        // it slightly.
                        const double w = band ? 2.0 * std::atan(std::sqrt(std::tan(M_PI * hz / M_SQRT2 / fs) *
                                                                          std::tan(M_PI * hz * M_SQRT2 / fs)))
                                              : 0.0;
                        EXPECT_NEAR(gainDb(s, w), intended, 1e-6)
                            << method << " " << order << " " << hz << " Hz " << fs << " " << band;
                    }
                }
    // Guards against the loops silently skipping cases: 4 methods * 12 orders * 5 rates * 15
    // cutoffs = 3600 lowpass designs, and half the orders give 1800 bandpass designs.
    EXPECT_EQ(designs, 3600 + 1800);
}

TEST(IirDesignerTest, BypassGivesNeutralStages) {
    for (int n : {1, 2, 5}) {
        Settings c;
        c.mode = IirDesigner::BYPASS;
        c.order = n;
        // A method other than the default is set to show that bypass ignores it; the stage count
        // still follows the order.
        c.method = 3;
        const Stages s = design(c);
        ASSERT_EQ(s.size(), (n + 1) / 2);
        for (int i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s.b0[i], 1.0);
            EXPECT_EQ(s.b1[i], 0.0);
            EXPECT_EQ(s.b2[i], 0.0);
            EXPECT_EQ(s.a1[i], 0.0);
            EXPECT_EQ(s.a2[i], 0.0);
        }
    }
}

TEST(IirDesignerTest, RejectedSettingsKeepThePreviousValues) {
    IirDesigner d;
    d.setMode(IirDesigner::PEAK);
    d.setPrototypeOrder(4);
    d.setSampleRate(48000.0);
    // Each setter must ignore a bad value and keep the last good one. The cases sit on both sides
    // of the valid range: order 27 is refused while 26 is accepted further down. NaN needs its own
    // case since it compares false with everything, so a plain fs <= 0 test would let it through.
    for (int mode : {8, -1, 100}) d.setMode(mode);
    for (int order : {0, -2, 27, 1 << 20}) d.setPrototypeOrder(order);
    for (double fs : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()}) d.setSampleRate(fs);
    EXPECT_EQ(d.mode, IirDesigner::PEAK);
    EXPECT_EQ(d.prototypeOrder, 4);
    EXPECT_EQ(d.sampleRate, 48000.0);
    d.setPrototypeOrder(26);
    EXPECT_EQ(d.prototypeOrder, 26);
    // Peak mode uses one stage per prototype order, so order 26 gives 26 stages instead of 13.
    EXPECT_EQ(d.numStages(), 26);
}

// The high shelf designs with the other Chebyshev method and mirrors the low shelf.
TEST(IirDesignerTest, ChebyshevHighShelvesMirrorTheLowShelves) {
    const struct {
        int method;
        double dcDb, nyquistDb, tol;
    } cases[] = {{2, 0.0, -11.44, 0.005}, {3, -0.60, -12.041199826559248, 0.005}};
    for (const auto& c : cases) {
        IirDesigner d;
        d.setApproximationMethod(c.method);
        d.setMode(IirDesigner::HIGH_SHELF);
        Stages s(1);
        d.getBiquadCascadeCoefficients(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
        // Fetching coefficients must leave the selected method in place; if the exchanged one
        // stayed behind, the next design would use the wrong type.
        EXPECT_EQ(d.analogPrototype.approximationMethod, c.method);
        EXPECT_NEAR(dbAt(s, 0.0), c.dcDb, c.tol) << c.method;
        EXPECT_NEAR(dbAt(s, 22050.0), c.nyquistDb, c.tol) << c.method;
    }
}

TEST(IirDesignerTest, DirectFormHasTheCascadeResponse) {
    IirDesigner d;
    d.setPrototypeOrder(3);
    d.setMode(IirDesigner::BANDPASS);
    Stages s(d.numStages());
    d.getBiquadCascadeCoefficients(s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data());
    // Three second-order stages multiply out to degree 6, hence 2 * 3 + 1 = 7 coefficients in each
    // polynomial.
    std::vector<double> num(2 * s.size() + 1), den(2 * s.size() + 1);
    d.computeDirectFormCoefficients(num.data(), den.data());
    // Each stage denominator starts with 1, so their product does too.
    EXPECT_EQ(den[0], 1.0);
    for (double w : {0.05, omegaOf(1000.0, 44100.0), 1.0}) {
        const quill_test::cplx zi = std::exp(quill_test::cplx(0.0, -w));
        quill_test::cplx n(0.0), dd(0.0), p(1.0);
        for (size_t k = 0; k < num.size(); ++k, p *= zi) {
            n += num[k] * p;
            dd += den[k] * p;
        }
        EXPECT_NEAR(std::abs(n / dd), magnitude(s, w), 1e-9);
    }
}

}  // namespace
