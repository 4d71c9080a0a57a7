// The two-stage biquad: every design against its stages evaluated on the unit
// circle, the cascade's square roots, the resonator's normalisation and the
// pass-through cases.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "effects/tonelift/DualBiquad.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using Tonelift::BiquadStage;
using Tonelift::DualBiquad;

// (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2) at z = e^(j 2 pi hz / rate).
std::complex<double> response(const BiquadStage& c, double hz, double rate) {
    // This is z to the power -1, hence the negative angle; its square gives the second delay.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    // a1 and a2 are subtracted in the denominator, so in the recursion they are added to the
    // output: y = b0 x + ... + a1 y1 + a2 y2. Coefficients with the opposite sign convention would
    // need their signs turned before they are used here.
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 - c.a1 * z1 - c.a2 * z1 * z1);
}

// |H| of the whole filter, input gain included.
double whole(const DualBiquad& f, double hz) {
    // The input gain counts once, also with two stages. The second stage's coefficients are left
    // out when the cascade is off, because the signal does not pass through it then.
    std::complex<double> h = response(f.stage1, hz, f.settings.rate) * f.gain;
    if (f.cascade) h *= response(f.stage2, hz, f.settings.rate);
    return std::abs(h);
}

// q, gainA and morph are plain fields and writing them designs nothing. They are set before the
// setters, whose redesign picks them up; written afterwards, they would have no effect until the
// next redesign.
DualBiquad designed(int type, bool cascade, double hz, double q = 0.7071067811865476, double a = 1.0,
                    double morph = -1.0) {
    DualBiquad f;
    f.settings.q = q;
    f.settings.gainA = a;
    f.settings.morph = morph;
    f.setCascade(cascade ? 1 : 0);
    f.setFrequency(hz);
    f.setType(type);
    return f;
}

TEST(DualBiquad, MagnitudeAtIsTheStageOnTheUnitCircleForEveryDesign) {
    // The numbers left out, such as 0, 18, 19 and 21, are pass-through types and have their own
    // test below.
    const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20};
    for (const int type : types) {
        for (const bool cascade : {false, true}) {
            for (const double a : {0.5, 2.0}) {
                const DualBiquad f = designed(type, cascade, 1500.0, 2.0, a, 0.3);
                std::vector<double> hz, expected;
                // The steps are geometric, spreading 23 points from 20 Hz to about 20.4 kHz, so
                // the low octaves get as many as the high ones.
                for (double x = 20.0; x < 22000.0; x *= 1.37) {
                    hz.push_back(x);
                    // Both stages are compared even when the cascade is off: magnitudeAt judges a
                    // stage by its coefficients and not by whether it is in use.
                    for (const BiquadStage* s : {&f.stage1, &f.stage2}) {
                        // The expanded quotient loses digits near a zero at 0 Hz.
                        const double direct = std::abs(response(*s, x, 44100.0));
                        // The bound is absolute for small magnitudes and relative for large ones:
                        // 1e-8 near 0, about 1.01e-6 at a gain of 100.
                        EXPECT_NEAR(DualBiquad::magnitudeAt(*s, x, f.settings), direct, 1e-8 * (1.0 + direct))
                            << type << " " << cascade << " " << a << " at " << x;
                    }
                    expected.push_back(whole(f, x));
                }
                std::vector<double> linear(hz.size());
                // The two flags are decibels and accumulate. With both off the call writes plain
                // magnitudes over the zeros in linear.
                f.magnitudeResponse(hz.data(), linear.data(), int(hz.size()), false, false);
                for (size_t i = 0; i < hz.size(); ++i)
                    EXPECT_NEAR(linear[i], expected[i], 1e-9 * (1.0 + expected[i])) << type << " at " << hz[i];
            }
        }
    }
}

// Where the cascade takes square roots, two stages together answer as one.
TEST(DualBiquad, GainsAtTheirFrequenciesWithAndWithoutTheCascade) {
    struct Case {
        const char* what;
        int type;
        double q, a, at, expected;
    };
    // For the peak and the shelves the expected gain is the square of a: 3 gives 9, 2 gives 4 and
    // 0.5 gives 0.25. The band-pass and the resonator answer with q at their frequency. The
    // low-pass and high-pass give 10^(-3.0103/20), about 0.7071.
    const Case cases[] = {
        {"low-pass at f", 2, 0.7071067811865476, 1.0, 1000.0, std::pow(10.0, -3.0103 / 20.0)},
        {"high-pass at f", 6, 0.7071067811865476, 1.0, 1000.0, std::pow(10.0, -3.0103 / 20.0)},
        {"band-pass peak", 9, 3.0, 1.0, 1000.0, 3.0},
        {"peak", 11, 2.0, 3.0, 1000.0, 9.0},
        {"low shelf at 0 Hz", 13, 0.7071067811865476, 2.0, 0.0, 4.0},
        {"high shelf at Nyquist", 15, 0.7071067811865476, 2.0, 22050.0, 4.0},
        {"first-order low shelf at 0 Hz", 12, 0.7071067811865476, 2.0, 0.0, 4.0},
        {"first-order low cut at 0 Hz", 12, 0.7071067811865476, 0.5, 0.0, 0.25},
        {"first-order high shelf at Nyquist", 14, 0.7071067811865476, 2.0, 22050.0, 4.0},
        {"first-order high cut at Nyquist", 14, 0.7071067811865476, 0.5, 22050.0, 0.25},
        {"resonator at f", 20, 4.0, 1.0, 1000.0, 4.0},
        {"resonator with real poles", 20, 0.3, 1.0, 1000.0, 0.3},
    };
    for (const Case& c : cases) {
        // The expected number is the same for both settings. With the cascade on, a peak of 9 is
        // thus the product of two stages, for example 3 times 3.
        for (const bool cascade : {false, true}) {
            const DualBiquad f = designed(c.type, cascade, 1000.0, c.q, c.a);
            EXPECT_NEAR(whole(f, c.at), c.expected, 1e-4 * c.expected) << c.what << " cascade " << cascade;
        }
    }
    // Two equal low-passes without the square root would be -6 dB.
    const DualBiquad plain = designed(2, false, 1000.0);
    EXPECT_NEAR(20.0 * std::log10(whole(plain, 1000.0)), -3.01, 0.005);
}

TEST(DualBiquad, ResonatorPolesAndZeros) {
    // Q below 0.5: one real double pole.
    const DualBiquad real = designed(20, false, 1000.0, 0.3);
    // The poles are the roots of z^2 - a1 z - a2, whose discriminant is a1^2 + 4 a2. At 0 the two
    // roots coincide on the real axis.
    EXPECT_NEAR(real.stage1.a1 * real.stage1.a1 + 4.0 * real.stage1.a2, 0.0, 1e-12);
    // The morph moves the double zero from near Nyquist to near 0 Hz.
    const DualBiquad low = designed(20, false, 1000.0, 4.0, 1.0, -1.0);
    const DualBiquad high = designed(20, false, 1000.0, 4.0, 1.0, 1.0);
    // The square of (1 + 0.99 z^-1) has the middle term 1.98, which puts the double zero at z =
    // -0.99, just inside the unit circle at Nyquist. The opposite sign puts it at 0.99, next to 0
    // Hz.
    EXPECT_DOUBLE_EQ(low.stage1.b1, 1.98);
    EXPECT_DOUBLE_EQ(high.stage1.b1, -1.98);
    EXPECT_LT(whole(low, 22000.0), 1e-3 * whole(low, 20.0));
    EXPECT_LT(whole(high, 5.0), 1e-2 * whole(high, 22000.0));
}

// In this type both stages are the same one-pole and no square root is taken. Each has the gain (1
// - p) / (1 - p) = 1 at 0 Hz, so the step settles at 1.
TEST(DualBiquad, OnePoleLowPassCascadeStepRisesToOneWithoutOvershoot) {
    DualBiquad f;
    f.setType(DualBiquad::kOnePoleLowPass);
    f.setCascade(1);
    f.setFrequency(60.0);
    const double p = std::exp(-2.0 * kPi * 60.0 / 44100.0);
    for (const BiquadStage* s : {&f.stage1, &f.stage2}) {
        // Exact comparison works because p is computed here from the same frequency and rate; at
        // 60 Hz it is about 0.99149.
        EXPECT_EQ(s->b0, 1.0 - p);
        EXPECT_EQ(s->a1, p);
        EXPECT_EQ(s->a2, 0.0);
        EXPECT_EQ(s->b1, 0.0);
        EXPECT_EQ(s->b2, 0.0);
    }
    double y = f.processSample(1.0);
    // The first sample passes b0 of both stages with empty state: about 0.00851 squared, or
    // 7.2e-5.
    EXPECT_DOUBLE_EQ(y, (1.0 - p) * (1.0 - p));
    for (int i = 1; i < 44100; ++i) {
        const double next = f.processSample(1.0);
        // Output that does not fall and does not pass 1 rules out both ringing and overshoot. The
        // run lasts one second, some 377 time constants, so the end value is settled.
        ASSERT_GE(next, y) << i;
        ASSERT_LE(next, 1.0) << i;
        y = next;
    }
    EXPECT_GT(y, 0.999999);
}

TEST(DualBiquad, PassThroughTypesKeepTheInput) {
    struct Case {
        int type;
        double a;
    };
    // Types without a design of their own, negative ones included, pass the signal. So do the
    // first-order shelves 12 and 14 when a is 1 or as close to it as 1.00005.
    for (const Case c : {Case{0, 1.0}, Case{18, 1.0}, Case{19, 1.0}, Case{21, 1.0}, Case{-3, 1.0}, Case{12, 1.0},
                         Case{14, 1.0}, Case{12, 1.00005}}) {
        for (const bool cascade : {false, true}) {
            DualBiquad f = designed(c.type, cascade, 3000.0, 0.7071067811865476, c.a);
            EXPECT_EQ(f.gain, 1.0);
            qor_test::TestNoise n(5);
            for (int i = 0; i < 200; ++i) {
                const double x = n.next();
                // The output must equal the input bit for bit; a filter that is merely flat to
                // within rounding would fail here.
                ASSERT_EQ(f.processSample(x), x) << c.type << " " << cascade;
            }
        }
    }
}

// A quotient whose zeros mirror its poles has magnitude 1 at any frequency, so cascading two of
// them changes the phase and not the level.
TEST(DualBiquad, AllPassesHaveUnitMagnitudeEverywhere) {
    for (const int type : {16, 17}) {
        for (const bool cascade : {false, true}) {
            const DualBiquad f = designed(type, cascade, 2500.0, 3.0);
            for (double hz = 1.0; hz < 22050.0; hz *= 1.21) EXPECT_NEAR(whole(f, hz), 1.0, 1e-12) << type << " " << hz;
        }
    }
}

TEST(DualBiquad, RateNotAboveZeroKeepsTheRateAndStillRedesigns) {
    for (const double bad : {0.0, -48000.0}) {
        DualBiquad f = designed(2, false, 1000.0);
        // Writing the field directly skips the redesign. The stage still holds the 1000 Hz design,
        // and a match with the 2000 Hz reference shows that setSampleRate designed again although
        // it refused the rate.
        f.frequency = 2000.0;  // not designed yet
        f.setSampleRate(bad);
        EXPECT_EQ(f.settings.rate, 44100.0);
        EXPECT_EQ(f.settings.period, 1.0 / 44100.0);
        const DualBiquad reference = designed(2, false, 2000.0);
        EXPECT_EQ(f.stage1.b0, reference.stage1.b0) << bad;
        EXPECT_EQ(f.stage1.a2, reference.stage1.a2) << bad;
    }
    DualBiquad f = designed(2, false, 1000.0);
    f.setSampleRate(96000.0);
    // At 96 kHz the corner is still at 1000 Hz, so a valid rate leads to new coefficients as well.
    EXPECT_NEAR(20.0 * std::log10(whole(f, 1000.0)), -3.01, 0.005);
}

TEST(DualBiquad, MagnitudeResponseInDecibelsAccumulatesAndFloors) {
    const DualBiquad notch = designed(10, false, 1000.0);
    const DualBiquad pass = designed(0, false, 1000.0);
    const double hz[] = {1000.0, 100.0};
    double db[2] = {6.0, 6.0};
    notch.magnitudeResponse(hz, db, 2, true, false);
    // The notch has a zero at its own frequency, where the logarithm would run to minus infinity;
    // the result stops at -120 dB. The 6.0 put there before is overwritten because accumulate is
    // off.
    EXPECT_EQ(db[0], -120.0);
    EXPECT_NEAR(db[1], 20.0 * std::log10(whole(notch, 100.0)), 1e-9);
    double sum[2] = {6.0, 6.0};
    pass.magnitudeResponse(hz, sum, 2, true, true);
    // Accumulating in decibels adds: 6 plus the 0 dB of a pass-through.
    EXPECT_NEAR(sum[0], 6.0, 1e-12);
    const DualBiquad peak = designed(11, false, 1000.0, 2.0, 2.0);
    double product[2] = {3.0, 3.0};
    peak.magnitudeResponse(hz, product, 2, false, true);
    // Accumulating linear values multiplies: 3 times the peak's 2^2 gives 12.
    EXPECT_NEAR(product[0], 12.0, 1e-9);
}

// Frequency, type and rate can change while audio runs without dropping the filter's memory.
// Switching the cascade clears both stages, and clearSecondStage clears the second alone.
TEST(DualBiquad, OnlyTheCascadeSwitchClearsTheState) {
    DualBiquad f = designed(2, true, 1000.0);
    for (int i = 0; i < 10; ++i) f.processSample(1.0);
    f.setFrequency(1200.0);
    f.setType(6);
    f.setSampleRate(48000.0);
    // The first index of state is the stage and the second the stored sample. Values left after
    // three redesigns show that none of them cleared it.
    EXPECT_NE(f.state[0][0], 0.0);
    EXPECT_NE(f.state[1][2], 0.0);
    f.clearSecondStage();
    EXPECT_EQ(f.state[1][2], 0.0);
    EXPECT_NE(f.state[0][2], 0.0);
    f.setCascade(0);
    for (const auto& s : f.state)
        for (const double v : s) EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(f.cascade);
    EXPECT_EQ(f.settings.cascade, 0);
}

}  // namespace
}  // namespace tonelift_test
