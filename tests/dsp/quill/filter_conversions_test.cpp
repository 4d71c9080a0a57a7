/*
 * Checks the static conversions between filter representations: conjugate roots to biquads, a
 * biquad cascade to one numerator and denominator, and reflection coefficients to a polynomial and
 * back. Small cases compare against coefficients worked out by hand, while larger ones compare a
 * frequency response or a round trip. Stages holds one array per coefficient, and the conversions
 * fill or read those arrays through raw pointers, so each test must size them before the call.
 */
#include "dsp/quill/FilterConversions.h"

#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/quill/stage_response.h"

namespace {

using quill::Complex;
using quill::FilterConversions;
using quill_test::Stages;

// The order of want is b0, b1, b2, a1, a2; the leading denominator coefficient is implied to be 1.
// These checks do not abort, so one run reports each wrong coefficient with its stage number.
void expectStage(const Stages& s, int i, const double (&want)[5]) {
    EXPECT_DOUBLE_EQ(s.b0[i], want[0]) << "stage " << i;
    EXPECT_DOUBLE_EQ(s.b1[i], want[1]) << "stage " << i;
    EXPECT_DOUBLE_EQ(s.b2[i], want[2]) << "stage " << i;
    EXPECT_DOUBLE_EQ(s.a1[i], want[3]) << "stage " << i;
    EXPECT_DOUBLE_EQ(s.a2[i], want[4]) << "stage " << i;
}

TEST(ConjugatePairsToBiquadsTest, PairsAndFirstOrderLastStage) {
    // One entry stands for a root and its conjugate. The pole gives a1 = -2 * 0.5 = -1 and a2 =
    // 0.25 + 0.25 = 0.5; the real zero counts twice, so (1 + x)^2 gives 1, 2, 1.
    const Complex pole(0.5, 0.5), zero(-1.0, 0.0);
    Stages one(1);
    FilterConversions::conjugatePairsToBiquads(&pole, 1, &zero, 1, one.b0.data(), one.b1.data(), one.b2.data(),
                                               one.a1.data(), one.a2.data(), false);
    expectStage(one, 0, {1, 2, 1, -1, 0.5});

    const Complex poles[] = {Complex(0.3, 0.4), Complex(0.9, 0.0)};
    const Complex zeros[] = {Complex(-1.0, 0.0), Complex(-1.0, 0.0)};
    Stages two(2);
    // With the flag set, the last entry is a single real root: 0.9 becomes a1 = -0.9, and both
    // second-order terms of that stage are 0.
    FilterConversions::conjugatePairsToBiquads(poles, 2, zeros, 2, two.b0.data(), two.b1.data(), two.b2.data(),
                                               two.a1.data(), two.a2.data(), true);
    expectStage(two, 0, {1, 2, 1, -0.6, 0.25});
    expectStage(two, 1, {1, 1, 0, -0.9, 0});
}

TEST(ConjugatePairsToBiquadsTest, WritesAsManyStagesAsTheLongerList) {
    // The zero array has six entries although a count of 4 is passed, because stages 4 and 5 are
    // expected to have the numerator 1, 0, 1 of a zero at i too.
    std::vector<Complex> poles(6, Complex(0.1, 0.2)), zeros(6, Complex(0.0, 1.0));
    Stages s(7);
    // Slot 6 is a sentinel just past the six expected stages; a seventh write to b0 would
    // overwrite it.
    s.b0[6] = 42.0;
    FilterConversions::conjugatePairsToBiquads(poles.data(), 6, zeros.data(), 4, s.b0.data(), s.b1.data(), s.b2.data(),
                                               s.a1.data(), s.a2.data(), false);
    for (int i = 0; i < 6; ++i) expectStage(s, i, {1, 0, 1, -0.2, 0.05});
    EXPECT_EQ(s.b0[6], 42.0);
    // No stage and the first-order flag: nothing written.
    FilterConversions::conjugatePairsToBiquads(poles.data(), 0, zeros.data(), 0, s.b0.data() + 6, s.b1.data(),
                                               s.b2.data(), s.a1.data(), s.a2.data(), true);
    EXPECT_EQ(s.b0[6], 42.0);
}

TEST(CascadeToPolynomialsTest, MultipliesTheStagesOut) {
    double num[5], den[5];
    // The empty cascade is the constant 1 over 1, and null coefficient pointers are accepted
    // because there is no stage to read.
    FilterConversions::cascadeToPolynomials(0, nullptr, nullptr, nullptr, nullptr, nullptr, num, den);
    EXPECT_EQ(num[0], 1.0);
    EXPECT_EQ(den[0], 1.0);

    Stages one(1);
    one.b0 = {0.5};
    one.b1 = {0.25};
    one.b2 = {-0.125};
    one.a1 = {-0.75};
    one.a2 = {0.375};
    FilterConversions::cascadeToPolynomials(1, one.b0.data(), one.b1.data(), one.b2.data(), one.a1.data(),
                                            one.a2.data(), num, den);
    EXPECT_EQ(std::vector<double>(num, num + 3), (std::vector<double>{0.5, 0.25, -0.125}));
    EXPECT_EQ(std::vector<double>(den, den + 3), (std::vector<double>{1, -0.75, 0.375}));

    Stages two(2);
    two.b0 = {1, 1};
    two.b1 = {2, 2};
    two.b2 = {1, 1};
    two.a1 = {-0.5, -0.5};
    two.a2 = {0.25, 0.25};
    // N stages yield 2N + 1 coefficients, here five. The denominator is (1 - 0.5x + 0.25x^2)^2,
    // whose x^2 term is 2 * 0.25 + 0.25 = 0.75. These values are exact in binary, which permits
    // strict equality.
    FilterConversions::cascadeToPolynomials(2, two.b0.data(), two.b1.data(), two.b2.data(), two.a1.data(),
                                            two.a2.data(), num, den);
    EXPECT_EQ(std::vector<double>(num, num + 5), (std::vector<double>{1, 4, 6, 4, 1}));
    EXPECT_EQ(std::vector<double>(den, den + 5), (std::vector<double>{1, -1, 0.75, -0.25, 0.0625}));
}

TEST(CascadeToPolynomialsTest, PolynomialsHaveTheCascadeResponse) {
    Stages s(3);
    s.b0 = {0.3, 1.2, -0.7};
    s.b1 = {0.1, -0.4, 0.9};
    s.b2 = {0.05, 0.6, 0.0};
    s.a1 = {-1.1, 0.3, -0.2};
    s.a2 = {0.5, 0.1, 0.0};
    std::vector<double> num(7), den(7);
    FilterConversions::cascadeToPolynomials(3, s.b0.data(), s.b1.data(), s.b2.data(), s.a1.data(), s.a2.data(),
                                            num.data(), den.data());
    for (double w : {0.0, 0.7, 2.0, M_PI}) {
        const quill_test::cplx zi = std::exp(quill_test::cplx(0.0, -w));
        quill_test::cplx n(0.0), d(0.0), p(1.0);
        // p holds zi to the power k, so index k must be the coefficient of the k-sample delay;
        // reversed polynomials would fail here.
        for (int k = 0; k < 7; ++k, p *= zi) {
            n += num[k] * p;
            d += den[k] * p;
        }
        const quill_test::cplx want = quill_test::response(s, w);
        EXPECT_NEAR((n / d).real(), want.real(), 1e-12);
        EXPECT_NEAR((n / d).imag(), want.imag(), 1e-12);
    }
}

TEST(ReflectionConversionTest, StepUpAndStepDownAreInverses) {
    const double refl[] = {2.0, 0.5, 0.25};
    double poly[3], back[3];
    // Element 0 is a gain that scales the result. Step-up with 0.5 and then 0.25 gives 0.5 + 0.25
    // * 0.5 = 0.625 and 0.25; times 2 that is 1.25 and 0.5.
    FilterConversions::reflectionToPolynomial(refl, 2, poly);
    EXPECT_EQ(std::vector<double>(poly, poly + 3), (std::vector<double>{2.0, 1.25, 0.5}));
    FilterConversions::polynomialToReflection(poly, 2, back);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(back[i], refl[i]);

    // Entries after the gain stay below 1 in magnitude, since step-down divides by 1 - k^2 at each
    // order.
    const double longer[] = {0.8, -0.6, 0.3, 0.9, -0.2, 0.45};
    double p5[6], r5[6];
    FilterConversions::reflectionToPolynomial(longer, 5, p5);
    FilterConversions::polynomialToReflection(p5, 5, r5);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r5[i], longer[i], 1e-14) << i;

    // Order 0 carries just the gain across; the 99 shows that element 1 is left untouched.
    double only[2] = {0.0, 99.0};
    FilterConversions::reflectionToPolynomial(refl, 0, only);
    EXPECT_EQ(only[0], 2.0);
    EXPECT_EQ(only[1], 99.0);
    FilterConversions::polynomialToReflection(poly, 0, only);
    EXPECT_EQ(only[0], 2.0);
    EXPECT_EQ(only[1], 99.0);
}

}  // namespace
