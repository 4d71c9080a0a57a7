/*
 * Compares quill::Complex arithmetic and its free functions with std::complex, which acts as the
 * independent reference, and with values that can be worked out by hand. The tests share no state
 * and can run in any order. Much of the effort goes into signed zeros, infinities and NaN, because
 * a plain equality check cannot see the sign of a zero and branch cuts depend on it.
 */
#include "dsp/quill/Complex.h"

#include <complex>
#include <limits>

#include <gtest/gtest.h>

namespace {

using quill::Complex;
using cplx = std::complex<double>;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Walks from the first re through both array elements with a plain double pointer, so it holds
// only if re comes before im with no padding. It also pins that a one-argument constructor leaves
// im at 0 and that new Complex[3] yields zeroed elements.
TEST(ComplexTest, IsSixteenBytesRealPartFirst) {
    static_assert(sizeof(Complex) == 16, "two doubles");
    Complex pair[2] = {Complex(1.0, 2.0), Complex(3.0)};
    const double* raw = &pair[0].re;
    EXPECT_EQ(raw[0], 1.0);
    EXPECT_EQ(raw[1], 2.0);
    EXPECT_EQ(raw[2], 3.0);
    EXPECT_EQ(raw[3], 0.0);
    Complex* zeroed = new Complex[3];
    EXPECT_EQ(zeroed[2].re, 0.0);
    EXPECT_EQ(zeroed[2].im, 0.0);
    delete[] zeroed;
}

TEST(ComplexTest, OperatorsAgreeWithStdComplex) {
    const Complex values[] = {Complex(1.5, -2.25), Complex(-0.3, 0.7), Complex(4.0, 0.0), Complex(0.0, -3.0),
                              Complex(1e-3, 2e3)};
    for (const Complex& a : values) {
        for (const Complex& b : values) {
            const cplx sa(a.re, a.im), sb(b.re, b.im);
            const struct {
                Complex got;
                cplx want;
            } cases[] = {{a + b, sa + sb},    {a - b, sa - sb},    {a * b, sa * sb}, {a / b, sa / sb},
                         {a * 2.5, sa * 2.5}, {2.5 / b, 2.5 / sb}, {-a, -sa}};
            for (const auto& c : cases) {
                // The tolerance grows with the size of the expected value: squaring 1e-3 + 2000j
                // gives about -4e6, so 4e-8 is allowed there, while results near zero still get
                // 1e-14.
                const double tol = 1e-14 * (1.0 + std::abs(c.want));
                EXPECT_NEAR(c.got.re, c.want.real(), tol);
                EXPECT_NEAR(c.got.im, c.want.imag(), tol);
            }
        }
    }
}

// atan2(0.0, -0.0) is pi, so arg has to treat the origin separately to return 0. On the negative
// real axis the sign of the zero imaginary part still picks the side: +pi or -pi.
TEST(ComplexTest, ArgIsZeroAtEitherSignedOrigin) {
    EXPECT_EQ(quill::arg(Complex(-0.0, 0.0)), 0.0);
    EXPECT_EQ(quill::arg(Complex(-0.0, -0.0)), 0.0);
    EXPECT_EQ(quill::arg(Complex(0.0, -0.0)), 0.0);
    EXPECT_DOUBLE_EQ(quill::arg(Complex(-1.0, 0.0)), M_PI);
    EXPECT_DOUBLE_EQ(quill::arg(Complex(-1.0, -0.0)), -M_PI);
    EXPECT_DOUBLE_EQ(quill::arg(Complex(0.0, 2.0)), M_PI / 2);
    EXPECT_TRUE(std::isnan(quill::arg(Complex(kNaN, 1.0))));
}

TEST(ComplexTest, ConjFlipsTheSignBitOfZero) {
    const Complex c = quill::conj(Complex(3.0, 0.0));
    EXPECT_EQ(c.re, 3.0);
    EXPECT_EQ(c.im, 0.0);
    // 0.0 == -0.0 holds, so only signbit shows that the imaginary part was really negated.
    EXPECT_TRUE(std::signbit(c.im));
    const Complex d = quill::conj(Complex(1.0, -2.0));
    EXPECT_EQ(d.im, 2.0);
}

// One infinite part is enough, whatever its sign. NaN does not count as infinite, nor do finite
// values close to the double limit.
TEST(ComplexTest, IsInfinite) {
    const struct {
        Complex z;
        bool infinite;
    } cases[] = {{Complex(kInf, 0.0), true},  {Complex(1.0, -kInf), true}, {Complex(-kInf, 2.0), true},
                 {Complex(kNaN, 0.0), false}, {Complex(0.0, kNaN), false}, {Complex(1e308, -1e308), false}};
    for (const auto& c : cases) EXPECT_EQ(quill::isInfinite(c.z), c.infinite) << c.z.re << " " << c.z.im;
}

TEST(ComplexTest, AbsUsesHypotWithoutOverflow) {
    EXPECT_EQ(quill::abs(Complex(3.0, -4.0)), 5.0);
    // Squaring 1e200 would give 1e400, beyond the double range, so a plain square root of the sum
    // of squares would return infinity.
    EXPECT_DOUBLE_EQ(quill::abs(Complex(1e200, 1e200)), std::sqrt(2.0) * 1e200);
}

TEST(ComplexTest, ExpAndCos) {
    const Complex e = quill::exp(Complex(0.0, M_PI));
    EXPECT_NEAR(e.re, -1.0, 1e-15);
    EXPECT_NEAR(e.im, 0.0, 1e-15);
    const Complex c0 = quill::cos(Complex(0.0, 0.0));
    EXPECT_EQ(c0.re, 1.0);
    EXPECT_EQ(c0.im, 0.0);
    const Complex args[] = {Complex(0.4, -1.3), Complex(-2.0, 0.5), Complex(1.0, 3.0)};
    for (const Complex& z : args) {
        const cplx ws = std::exp(cplx(z.re, z.im)), wc = std::cos(cplx(z.re, z.im));
        const Complex gs = quill::exp(z), gc = quill::cos(z);
        EXPECT_NEAR(gs.re, ws.real(), 1e-13);
        EXPECT_NEAR(gs.im, ws.imag(), 1e-13);
        EXPECT_NEAR(gc.re, wc.real(), 1e-13);
        EXPECT_NEAR(gc.im, wc.imag(), 1e-13);
    }
}

// The sign of a zero imaginary part chooses the root on the negative real axis: -4 + 0j gives 2j,
// -4 - 0j gives -2j. Off the axis, (2 - j)^2 = 3 - 4j.
TEST(ComplexTest, SqrtIsPrincipalWithSignedZeroCut) {
    const struct {
        Complex z;
        double re, im;
    } cases[] = {{Complex(-4.0, 0.0), 0.0, 2.0}, {Complex(-4.0, -0.0), 0.0, -2.0}, {Complex(0.0, 0.0), 0.0, 0.0},
                 {Complex(4.0, 0.0), 2.0, 0.0},  {Complex(0.0, 2.0), 1.0, 1.0},    {Complex(3.0, -4.0), 2.0, -1.0}};
    for (const auto& c : cases) {
        const Complex r = quill::sqrt(c.z);
        EXPECT_NEAR(r.re, c.re, 1e-15) << c.z.re << " " << c.z.im;
        EXPECT_NEAR(r.im, c.im, 1e-15) << c.z.re << " " << c.z.im;
        EXPECT_GE(r.re, 0.0);
    }
    // The cut leaves a rounding-size real part rather than an exact zero.
    EXPECT_GT(quill::sqrt(Complex(-4.0, 0.0)).re, 0.0);
}

}  // namespace
