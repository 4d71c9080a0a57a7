/*
 * Checks the root lists and the functions that build, solve, map and filter them. Roots go both
 * ways: from a list to polynomial coefficients in ascending powers, and from quadratic or cubic
 * coefficients, highest power first, back to a list. The expected values fix the order of the
 * roots as well as their values, since callers can index into the results. Where exact roots are
 * awkward to write down, the tests substitute the result into the polynomial or the inverse
 * frequency mapping instead.
 */
#include "dsp/quill/RootLists.h"
#include "dsp/quill/RootSelection.h"

#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quill::Complex;
using quill::ComplexArray;
using cplx = std::complex<double>;
const double kInf = std::numeric_limits<double>::infinity();

// Compares position by position, so a right set of roots in another order fails. It also requires
// the list to have no spare room. A failed size check leaves only this helper, before the loop
// could index past the end of got.
void expectRoots(const ComplexArray& got, const std::vector<cplx>& want, double tol) {
    ASSERT_EQ(got.numElements, static_cast<int>(want.size()));
    EXPECT_EQ(got.numAllocated, got.numElements);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].re, want[i].real(), tol) << "root " << i;
        EXPECT_NEAR(got[i].im, want[i].imag(), tol) << "root " << i;
    }
}

TEST(ComplexArrayTest, GrowsToPowersOfTwoAndCopiesDeep) {
    ComplexArray a;
    // Five appends need a capacity of 8, the next power of two, whereas the sized constructor
    // below allocates exactly the 3 elements asked for and zeroes them.
    for (int i = 0; i < 5; ++i) a.append(Complex(i, -i));
    EXPECT_EQ(a.numElements, 5);
    EXPECT_EQ(a.numAllocated, 8);
    ComplexArray b = a;
    // Writing to the copy must leave a[0] at 0, or the two lists would share storage.
    b[0] = Complex(9.0);
    EXPECT_EQ(a[0].re, 0.0);
    EXPECT_EQ(b[4].im, -4.0);
    a = b;
    EXPECT_EQ(a[0].re, 9.0);
    ComplexArray fixed(3);
    EXPECT_EQ(fixed.numAllocated, 3);
    EXPECT_EQ(fixed[2].re, 0.0);
}

TEST(FiniteRootsTest, SkipInfiniteButNotNaN) {
    // One infinite part is enough to make a root infinite, so 1 - i * inf is skipped along with
    // the second entry. The product of the other two is (2 + i) * 3i = -3 + 6i.
    const Complex roots[] = {Complex(2.0, 1.0), Complex(kInf, 0.0), Complex(0.0, 3.0), Complex(1.0, -kInf)};
    EXPECT_EQ(quill::countFiniteRoots(roots, 4), 2);
    const Complex p = quill::productOfFiniteRoots(roots, 4);
    EXPECT_EQ(p.re, -3.0);
    EXPECT_EQ(p.im, 6.0);
    Complex out[4];
    EXPECT_EQ(quill::copyFiniteRoots(roots, out, 4), 2);
    EXPECT_EQ(out[1].im, 3.0);
    // With the single root at infinity skipped, the empty product is 1.
    EXPECT_EQ(quill::productOfFiniteRoots(roots + 1, 1).re, 1.0);
    const Complex nan(std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_EQ(quill::countFiniteRoots(&nan, 1), 1);
}

// Value of the polynomial c (ascending powers) at x.
cplx evaluate(const Complex* c, int degree, cplx x) {
    cplx v(0.0);
    // Horner's scheme from the highest power down, so c[0] is added last and never multiplied by
    // x.
    for (int i = degree; i >= 0; --i) v = v * x + cplx(c[i].re, c[i].im);
    return v;
}

TEST(RootsToPolynomialTest, ListForm) {
    ComplexArray roots;
    roots.append(Complex(1.0));
    roots.append(Complex(2.0));
    // (x - 1)(x - 2) = x^2 - 3x + 2, lowest power first. The three coefficients sit in an
    // allocation of 4, unlike the solvers' exactly sized lists.
    const ComplexArray c = quill::rootsToPolynomial(roots);
    ASSERT_EQ(c.numElements, 3);
    EXPECT_EQ(c.numAllocated, 4);
    EXPECT_EQ(c[0].re, 2.0);
    EXPECT_EQ(c[1].re, -3.0);
    EXPECT_EQ(c[2].re, 1.0);

    ComplexArray conj;
    conj.append(Complex(0.0, 1.0));
    conj.append(Complex(0.0, -1.0));
    const ComplexArray d = quill::rootsToPolynomial(conj);
    EXPECT_EQ(d[0].re, 1.0);
    EXPECT_EQ(d[1].re, 0.0);
    EXPECT_EQ(d[2].re, 1.0);
    EXPECT_EQ(d[0].im, 0.0);

    // No roots give the constant polynomial 1, not an empty list.
    const ComplexArray none = quill::rootsToPolynomial(ComplexArray());
    ASSERT_EQ(none.numElements, 1);
    EXPECT_EQ(none[0].re, 1.0);
}

TEST(RootsToPolynomialTest, ArrayFormsKeepOnlyFiniteRoots) {
    const Complex roots[] = {Complex(-0.5, 0.25), Complex(kInf, 0.0), Complex(-0.5, -0.25), Complex(3.0)};
    Complex c[5];
    // Four roots need room for five coefficients. One root is infinite, so the degree is 3: the
    // leading 1 lands in c[3] and c[4] is filled with 0.
    quill::rootsToPolynomial(roots, c, 4);
    for (int i : {0, 2, 3}) {
        const cplx v = evaluate(c, 3, cplx(roots[i].re, roots[i].im));
        EXPECT_NEAR(std::abs(v), 0.0, 1e-14) << i;
    }
    EXPECT_EQ(c[3].re, 1.0);
    EXPECT_EQ(c[4].re, 0.0);
    EXPECT_EQ(c[4].im, 0.0);

    double real[5];
    quill::rootsToRealPolynomial(roots, real, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(real[i], c[i].re);

    const Complex infinite[] = {Complex(kInf, 0.0)};
    // The 7s show that both coefficients are written, even though no finite root remains.
    Complex one[2] = {Complex(7.0), Complex(7.0)};
    quill::rootsToPolynomial(infinite, one, 1);
    EXPECT_EQ(one[0].re, 1.0);
    EXPECT_EQ(one[1].re, 0.0);
}

TEST(SolveQuadraticTest, RootsInOrder) {
    // The larger real root comes first, or the one with positive imaginary part. With a = 0 the
    // equation is linear and gives one root: 2x - 4 = 0 gives 2.
    const struct {
        double a, b, c;
        std::vector<cplx> roots;
    } cases[] = {
        {1, -3, 2, {2.0, 1.0}},  {1, 0, 1, {cplx(0, 1), cplx(0, -1)}},
        {1, 2, 1, {-1.0, -1.0}}, {0, 2, -4, {2.0}},
        {0, 0, 5, {0.0}},        {2, -2, 5, {cplx(0.5, 1.5), cplx(0.5, -1.5)}},
    };
    for (const auto& c : cases) {
        const ComplexArray r = quill::solveQuadratic(c.a, c.b, c.c);
        expectRoots(r, c.roots, 1e-15);
        for (int i = 0; i < r.numElements; ++i) {
            const cplx x(r[i].re, r[i].im);
            // With a = b = 0 the solver returns a single 0, which does not solve 0x + 5 = 0, so
            // that case has no residual to check.
            if (c.a != 0.0 || c.b != 0.0) {
                EXPECT_NEAR(std::abs((c.a * x + c.b) * x + c.c), 0.0, 1e-14);
            }
        }
    }
}

TEST(SolveCubicTest, EveryCaseInOrder) {
    const double r3 = std::sqrt(3.0);
    // A complex pair comes before the real root, so a lone real root is at index 2. Three real
    // roots are not sorted: the first case gives 3, 1, 2. A zero leading coefficient lowers the
    // degree and shortens the list to 2 or 1.
    const struct {
        double a, b, c, d;
        std::vector<cplx> roots;
    } cases[] = {
        {1, -6, 11, -6, {3.0, 1.0, 2.0}},                   // q = 0
        {1, -7, 14, -8, {2.0, 1.0, 4.0}},                   // three real roots
        {1, 1, 1, 1, {cplx(0, 1), cplx(0, -1), -1.0}},      // p > 0
        {1, 0, 0, -8, {cplx(-1, r3), cplx(-1, -r3), 2.0}},  // p = 0, g > 0
        {1, 0, 0, 8, {cplx(1, r3), cplx(1, -r3), -2.0}},    // p = 0, g < 0
        {1, 0, 0, 0, {0.0, 0.0, 0.0}},                      // p = q = 0
        {1, 0, 3, 0, {cplx(0, r3), cplx(0, -r3), 0.0}},     // q = 0, e < 0
        {0, 1, -3, 2, {2.0, 1.0}},                          // quadratic
        {0, 0, 2, -1, {0.5}},                               // linear
    };
    for (const auto& c : cases) {
        const ComplexArray r = quill::solveCubic(c.a, c.b, c.c, c.d);
        expectRoots(r, c.roots, 1e-12);
        for (int i = 0; i < r.numElements; ++i) {
            const cplx x(r[i].re, r[i].im);
            EXPECT_NEAR(std::abs(((c.a * x + c.b) * x + c.c) * x + c.d), 0.0, 1e-12) << c.a << c.b << c.c << c.d;
        }
    }
}

// p < 0 with one real root: check by substitution.
TEST(SolveCubicTest, OneRealRootWithNegativeP) {
    // Divided by 2 this is x^3 - 1.5x + 2.5. Its discriminant, 4 * 1.5^3 - 27 * 2.5^2 = 13.5 -
    // 168.75, is negative, hence one real root and a complex pair.
    const double a = 2.0, b = 0.0, c = -3.0, d = 5.0;
    const ComplexArray r = quill::solveCubic(a, b, c, d);
    ASSERT_EQ(r.numElements, 3);
    for (int i = 0; i < 3; ++i) {
        const cplx x(r[i].re, r[i].im);
        EXPECT_NEAR(std::abs(((a * x + b) * x + c) * x + d), 0.0, 1e-12) << i;
    }
    EXPECT_EQ(r[2].im, 0.0);
}

TEST(BandMappingTest, SingleArraysAndInPlaceBandstop) {
    const Complex root[] = {Complex(-1.0)};
    Complex out[2];
    // The last two arguments are centre and bandwidth here, not the two band edges the in-place
    // forms take. With both 1, c = -0.5 and c^2 - 1 = -0.75, so the roots are -0.5 plus and minus
    // i * sqrt(0.75).
    quill::prototypeRootsToBandpass(root, out, 1, 1.0, 1.0);
    // The signed zero of c^2 - w0^2 decides which of the pair comes first.
    EXPECT_NEAR(out[0].re, -0.5, 1e-15);
    EXPECT_NEAR(out[1].re, -0.5, 1e-15);
    EXPECT_NEAR(std::fabs(out[0].im), 0.8660254037844386, 1e-15);
    EXPECT_EQ(out[1].im, -out[0].im);

    // Band-stop roots c +- s satisfy s^2 B / (s^2 + w0^2) ... i.e. map back onto the prototype root.
    const Complex p(-0.3, 0.9);
    quill::prototypeRootsToBandstop(&p, out, 1, 2.0, 0.5);
    for (const Complex& s : out) {
        const cplx sc(s.re, s.im);
        const cplx back = 0.5 * sc / (sc * sc + 4.0);
        EXPECT_NEAR(back.real(), p.re, 1e-14);
        EXPECT_NEAR(back.imag(), p.im, 1e-14);
    }

    Complex poles[4] = {Complex(-0.5, 0.5), Complex(-0.5, -0.5)};
    Complex zeros[4];
    // Edges 1 and 4 give w0 = sqrt(1 * 4) = 2. No zeros are passed in, so the 2 missing ones each
    // become a pair at plus and minus 2i, filling all four slots.
    quill::prototypeToBandstopInPlace(poles, 2, zeros, 0, nullptr, 1.0, 4.0);
    const double im[] = {2.0, -2.0, 2.0, -2.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(zeros[i].re, 0.0);
        EXPECT_EQ(zeros[i].im, im[i]);
    }
    // Adjacent pole pairs come from the same prototype pole: c + s and c - s.
    const cplx c0 = 1.5 / cplx(-0.5, 0.5);
    EXPECT_NEAR(0.5 * (poles[0].re + poles[1].re), c0.real(), 1e-14);
    EXPECT_NEAR(0.5 * (poles[0].im + poles[1].im), c0.imag(), 1e-14);
}

TEST(RootSelectionTest, HalfPlanesCleaningAndSorting) {
    Complex upper[] = {Complex(-1, 2), Complex(-1, -2), Complex(-3, 0)};
    // Input and output are the same array, which works because kept roots only move towards the
    // front. A root on the real axis counts as upper half.
    EXPECT_EQ(quill::selectUpperHalfPlane(upper, upper, 3), 2);
    EXPECT_EQ(upper[0].im, 2.0);
    EXPECT_EQ(upper[1].re, -3.0);
    EXPECT_EQ(upper[2].im, 0.0);  // behind the count: old contents

    const Complex left[] = {Complex(0, 5), Complex(1e-300, 0), Complex(-2, -1)};
    Complex kept[3];
    // The imaginary axis counts as left half, but there is no tolerance: a real part of 1e-300 is
    // already dropped.
    EXPECT_EQ(quill::selectLeftHalfPlane(left, kept, 3), 2);
    EXPECT_EQ(kept[0].im, 5.0);
    EXPECT_EQ(kept[1].re, -2.0);
    EXPECT_EQ(quill::selectLeftHalfPlane(left, kept, -1), 0);

    Complex noisy[] = {Complex(-2, 5e-12), Complex(-2, 1e-11), Complex(-2, -5e-12)};
    // The comparison is strict: a part of exactly 1e-11 stays, while 5e-12 of either sign becomes
    // 0.
    quill::cleanImaginaryParts(noisy, 3, 1e-11);
    EXPECT_EQ(noisy[0].im, 0.0);
    EXPECT_EQ(noisy[1].im, 1e-11);
    EXPECT_EQ(noisy[2].im, 0.0);
    EXPECT_EQ(noisy[0].re, -2.0);

    Complex sorted[] = {Complex(1, 0), Complex(-1, 1), Complex(-1, -1)};
    // Orders by real part, then by imaginary part, so -1 - i comes before -1 + i.
    quill::sortRoots(sorted, 3);
    EXPECT_EQ(sorted[0].im, -1.0);
    EXPECT_EQ(sorted[1].im, 1.0);
    EXPECT_EQ(sorted[2].re, 1.0);
    quill::sortRoots(sorted, 0);
    EXPECT_EQ(sorted[0].im, -1.0);
    EXPECT_THROW(quill::sortRoots(sorted, -1), std::length_error);
}

}  // namespace
