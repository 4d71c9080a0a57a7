/*
 * Checks the elliptic function routines from the bottom up: the Landen sequence of moduli, the
 * quarter periods K and K', the functions cd and sn, and finally their inverses. Arguments u are
 * measured in units of K, so u = 1 is one quarter period. References come from an
 * arithmetic-geometric mean, stored constants, limiting cases and round trips through function and
 * inverse.
 */
#include "dsp/quill/EllipticFunctions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using quill::Complex;
const double kInf = std::numeric_limits<double>::infinity();

// K(k) = pi / (2 AGM(1, sqrt(1 - k^2))), iterated to convergence.
double referenceK(double k) {
    double a = 1.0, b = std::sqrt(1.0 - k * k);
    for (int i = 0; i < 40; ++i) {
        // The new arithmetic mean waits in an because the geometric mean on the next line still
        // needs the old a.
        const double an = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = an;
    }
    return M_PI / (2.0 * a);
}

// The first output is already one step down from k: for k = 0.5, (0.5 / (1 + sqrt(0.75)))^2 =
// 0.26795^2 = 0.0718. The loop then checks that each later entry follows from its predecessor by
// the same step.
TEST(LandenSequenceTest, DescendingModuli) {
    double v[7];
    quill::landenSequence(0.5, 7, v);
    EXPECT_DOUBLE_EQ(v[0], 0.07179676972449082);
    EXPECT_DOUBLE_EQ(v[1], 0.0012920262399947755);
    EXPECT_DOUBLE_EQ(v[2], 4.173332995427071e-07);
    for (int n = 1; n < 7; ++n) {
        const double t = v[n - 1] / (1.0 + std::sqrt(1.0 - v[n - 1] * v[n - 1]));
        EXPECT_DOUBLE_EQ(v[n], t * t);
    }
    // The ends are pinned separately. The step formula would map 1 to 1 again, yet the sequence
    // for k = 1 must read 1, 0, 0 and so on. The 9s reveal entries that were not written.
    for (double k : {0.0, 1.0}) {
        double w[7] = {9, 9, 9, 9, 9, 9, 9};
        quill::landenSequence(k, 7, w);
        EXPECT_EQ(w[0], k);
        for (int n = 1; n < 7; ++n) EXPECT_EQ(w[n], 0.0);
    }
    // With a count of 1 the second element must keep its 9, so nothing is written past the count.
    double single[2] = {9, 9};
    quill::landenSequence(0.5, 1, single);
    EXPECT_EQ(single[1], 9.0);
}

TEST(EllipticKTest, AgreesWithTheArithmeticGeometricMean) {
    for (double k : {1e-5, 0.1, 0.5, 0.8, 0.87988, 0.99, 0.999999}) {
        double K, Kp;
        quill::ellipticK(k, &K, &Kp, 7);
        EXPECT_NEAR(K, referenceK(k), 1e-13 * referenceK(k)) << k;
        // K' is K taken at the complementary modulus sqrt(1 - k^2), so the same reference serves
        // both outputs.
        EXPECT_NEAR(Kp, referenceK(std::sqrt(1.0 - k * k)), 1e-12 * Kp) << k;
    }
}

TEST(EllipticKTest, GoldenValuesAndLogarithmicEnds) {
    double K, Kp;
    quill::ellipticK(0.5, &K, &Kp, 7);
    EXPECT_NEAR(K, 1.6857503548125954, 1e-15);
    EXPECT_NEAR(Kp, 2.1565156474996425, 1e-15);
    // Near k = 1, K approaches ln(4 / k'): here k' is about 8.94e-7, giving ln(4.47e6) = 15.313.
    // The next case mirrors it for K', with ln(4 / 1e-7) = 17.504.
    quill::ellipticK(0.9999999999996, &K, &Kp, 7);
    EXPECT_NEAR(K, 15.3133600003, 1e-9);
    quill::ellipticK(1e-07, &K, &Kp, 7);
    EXPECT_NEAR(Kp, 17.5043900121, 1e-9);
    quill::ellipticK(0.0, &K, &Kp, 7);
    EXPECT_DOUBLE_EQ(K, M_PI / 2);
    EXPECT_EQ(Kp, kInf);
    quill::ellipticK(1.0, &K, &Kp, 7);
    EXPECT_EQ(K, kInf);
    EXPECT_DOUBLE_EQ(Kp, M_PI / 2);
    // Zero Landen steps leave K at pi/2, the value for k = 0, instead of 1.6858.
    quill::ellipticK(0.5, &K, &Kp, 0);
    EXPECT_DOUBLE_EQ(K, M_PI / 2);
}

TEST(JacobiFunctionTest, CircularAtZeroModulusAndQuarterPeriods) {
    for (double u : {0.0, 0.3, 1.0, 1.7, -0.6}) {
        const Complex cd = quill::ellipticCd(Complex(u), 0.0);
        const Complex sn = quill::ellipticSn(Complex(u), 0.0);
        EXPECT_NEAR(cd.re, std::cos(u * M_PI / 2), 1e-15);
        EXPECT_NEAR(sn.re, std::sin(u * M_PI / 2), 1e-15);
    }
    for (double k : {0.1, 0.5, 0.9, 0.99}) {
        EXPECT_NEAR(quill::ellipticCd(Complex(0.0), k).re, 1.0, 1e-15);
        EXPECT_NEAR(quill::ellipticSn(Complex(0.0), k).re, 0.0, 1e-15);
        EXPECT_NEAR(quill::ellipticSn(Complex(1.0), k).re, 1.0, 1e-12);
        EXPECT_NEAR(quill::ellipticCd(Complex(1.0), k).re, 0.0, 1e-12);
        // sn^2 + cn^2 = 1 and cd = cn / dn give sn^2 (1 - k^2 cd^2) ... here the
        // identity sn(u)^2 + cd(u)^2 ... checked through cd(u) = sn(1 - u).
        for (double u : {0.2, 0.55}) {
            // The identity cd(u) = sn(1 - u) is tested at complex u, so the imaginary part changes
            // sign too: 1 - (u + 0.1j) = (1 - u) - 0.1j.
            const Complex a = quill::ellipticCd(Complex(u, 0.1), k);
            const Complex b = quill::ellipticSn(Complex(1.0 - u, -0.1), k);
            EXPECT_NEAR(a.re, b.re, 1e-12);
            EXPECT_NEAR(a.im, b.im, 1e-12);
        }
    }
}

TEST(JacobiInverseTest, UndoesTheFunctions) {
    EXPECT_NEAR(quill::ellipticArcSn(quill::ellipticSn(Complex(0.3), 0.5), 0.5).re, 0.3, 1e-14);
    const Complex back = quill::ellipticArcCd(quill::ellipticCd(Complex(0.3, 0.2), 0.5), 0.5);
    EXPECT_NEAR(back.re, 0.3, 1e-14);
    EXPECT_NEAR(back.im, 0.2, 1e-14);

    // 1/k = 2 lies on the edge of the period rectangle (|im| = K'/K): rounding
    // decides which of the two equivalent edges the reduction returns.
    const Complex two = quill::ellipticArcCd(Complex(2.0), 0.5);
    EXPECT_NEAR(two.re, 0.0, 1e-13);
    EXPECT_NEAR(std::fabs(two.im), 1.2792615711710, 1e-12);
    const Complex sn2 = quill::ellipticArcSn(Complex(2.0), 0.5);
    EXPECT_NEAR(sn2.re, 1.0, 1e-13);
    // A tolerance of 0 demands exact equality: the two inverses must land on matching edges,
    // whichever one rounding picked.
    EXPECT_NEAR(sn2.im, -two.im, 0.0);

    const Complex one = quill::ellipticArcCd(Complex(1.0), 0.5);
    EXPECT_EQ(one.re, 0.0);
    EXPECT_EQ(one.im, 0.0);
    // At modulus 1 the argument no longer matters: the inverse of cd is 0 and that of sn is 1, the
    // latter with the sign bit set on its imaginary part.
    const Complex k1 = quill::ellipticArcCd(Complex(0.3, 4.0), 1.0);
    EXPECT_EQ(k1.re, 0.0);
    EXPECT_EQ(k1.im, 0.0);
    const Complex s1 = quill::ellipticArcSn(Complex(0.3, 4.0), 1.0);
    EXPECT_EQ(s1.re, 1.0);
    EXPECT_TRUE(std::signbit(s1.im));
}

// Inverses are many-valued, so the result must be reduced to |re| <= 2 and |im| <= K'/K. Applying
// cd again must return the input, with an error allowance that grows with each part's size.
TEST(JacobiInverseTest, ResultsLieInThePeriodRectangle) {
    const double k = 0.7;
    double K, Kp;
    quill::ellipticK(k, &K, &Kp, 7);
    const double R = Kp / K;
    for (double re : {-30.0, -3.5, -0.2, 0.4, 2.6, 9.0}) {
        for (double im : {-7.0, -0.9, 0.0, 0.3, 5.5}) {
            const Complex u = quill::ellipticArcCd(Complex(re, im), k);
            EXPECT_LE(std::fabs(u.re), 2.0) << re << " " << im;
            EXPECT_LE(std::fabs(u.im), R + 1e-12) << re << " " << im;
            const Complex w = quill::ellipticCd(u, k);
            EXPECT_NEAR(w.re, re, 1e-8 * (1 + std::fabs(re)));
            EXPECT_NEAR(w.im, im, 1e-8 * (1 + std::fabs(im)));
        }
    }
}

}  // namespace
