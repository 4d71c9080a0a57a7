/*
 * Checks how an analog prototype's zeros and poles are mapped to low-pass, high-pass, band-pass
 * and band-stop forms, partly by hand-worked roots and partly by comparing responses at one
 * complex frequency. transfer() evaluates the zero-pole-gain form with std::complex, so a
 * transformed filter can be set against its prototype at the substituted frequency. A root at
 * infinity contributes no factor there, which leaves the output gain to carry whatever the mapping
 * pulls out of it. The band transforms turn one root into two, so their output arrays need room
 * for 2 * n.
 */
#include "dsp/quill/PoleZeroTransforms.h"

#include <complex>
#include <limits>

#include <gtest/gtest.h>

namespace {

using quill::Complex;
using cplx = std::complex<double>;
const double kInf = std::numeric_limits<double>::infinity();

// k * prod(s - z) / prod(s - p) over finite roots.
cplx transfer(const Complex* zeros, const Complex* poles, int n, double k, cplx s) {
    cplx h(k);
    for (int i = 0; i < n; ++i) {
        if (!quill::isInfinite(zeros[i])) h *= s - cplx(zeros[i].re, zeros[i].im);
        if (!quill::isInfinite(poles[i])) h /= s - cplx(poles[i].re, poles[i].im);
    }
    return h;
}

TEST(InPlaceTransformTest, LowpassHighpassBandpass) {
    Complex poles[4] = {Complex(-1, 1), Complex(-1, -1), Complex(-2)};
    Complex zeros[4] = {Complex(0, 3), Complex(kInf, 0.0)};
    // The two lists have separate counts. With 3 poles and 0 zeros only the poles are scaled by 2,
    // so zeros[0] keeps its 3.0 until the second call makes it 6.0.
    quill::prototypeToLowpassInPlace(poles, 3, zeros, 0, nullptr, 2.0);
    EXPECT_EQ(poles[0].re, -2.0);
    EXPECT_EQ(poles[2].re, -4.0);
    EXPECT_EQ(zeros[0].im, 3.0);
    quill::prototypeToLowpassInPlace(poles, 0, zeros, 2, nullptr, 2.0);
    EXPECT_EQ(zeros[0].im, 6.0);
    EXPECT_TRUE(quill::isInfinite(zeros[1]));

    Complex hp[3] = {Complex(-1, 1), Complex(-1, -1), Complex(-2)};
    Complex hz[3] = {Complex(0, 2), Complex(9, 9), Complex(9, 9)};
    // A finite root r becomes 4 / r: 4 / (-1 + i) = -2 - 2i and 4 / 2i = -2i. With 3 poles against
    // 1 zero, two more zeros are written at the origin, over the 9s put there to show it.
    quill::prototypeToHighpassInPlace(hp, 3, hz, 1, nullptr, 4.0);
    EXPECT_EQ(hp[2].re, -2.0);
    EXPECT_EQ(hp[0].re, -2.0);
    EXPECT_EQ(hp[0].im, -2.0);
    EXPECT_EQ(hz[0].im, -2.0);
    for (int i : {1, 2}) {
        EXPECT_EQ(hz[i].re, 0.0);
        EXPECT_EQ(hz[i].im, 0.0);
    }

    // Band-pass: one zero, two poles; the layout of the outputs.
    Complex bp[4] = {Complex(-0.5, 0.5), Complex(-0.5, -0.5)};
    Complex bz[4] = {Complex(0.0, 2.0)};
    quill::prototypeToBandpassInPlace(bp, 2, bz, 1, nullptr, 1.0, 4.0);
    const double w0sq = 4.0;
    // Half the bandwidth times the first pole: (4 - 1) / 2 * (-0.5 + 0.5i). Its images c + sq and
    // c - sq go to opposite ends, bp[0] and bp[3], with the second pole's pair between them.
    const cplx c(-0.75, 0.75);
    const cplx sq = std::sqrt(c * c - w0sq);
    EXPECT_NEAR(bp[0].re, (c + sq).real(), 1e-14);
    EXPECT_NEAR(bp[3].im, (c - sq).imag(), 1e-14);
    EXPECT_EQ(bz[1].re, 0.0);
    EXPECT_TRUE(quill::isInfinite(bz[2]));
    // Every band-pass root s maps back to its prototype root (s^2 + w0^2) / (B s).
    for (int i = 0; i < 4; ++i) {
        const cplx s(bp[i].re, bp[i].im);
        const cplx back = (s * s + w0sq) / (3.0 * s);
        EXPECT_NEAR(std::abs(back - cplx(-0.5, i == 0 || i == 3 ? 0.5 : -0.5)), 0.0, 1e-14) << i;
    }
}

// The gain-carrying transforms keep H(s) equal to the prototype at the mapped frequency.
TEST(GainTransformTest, ResponsesMatchTheSubstitution) {
    const int n = 3;
    const Complex zeros[n] = {Complex(0.0, 2.0), Complex(0.0, -2.0), Complex(kInf, 0.0)};
    const Complex poles[n] = {Complex(-0.4, 0.8), Complex(-0.4, -0.8), Complex(-0.7)};
    const double k = 0.35, wc = 3.0, wl = 2.0, wh = 5.0;
    const cplx s(0.3, 1.7);
    Complex zo[2 * n], po[2 * n];
    double ko = 0.0;

    quill::lowpassToLowpassWithGain(zeros, poles, &k, zo, po, &ko, n, wc);
    EXPECT_NEAR(std::abs(transfer(zo, po, n, ko, s) - transfer(zeros, poles, n, k, s / wc)), 0.0, 1e-13);

    quill::lowpassToHighpassWithGain(zeros, poles, &k, zo, po, &ko, n, wc);
    EXPECT_NEAR(std::abs(transfer(zo, po, n, ko, s) - transfer(zeros, poles, n, k, wc / s)), 0.0, 1e-13);

    const double bw = wh - wl, w0sq = wl * wh;
    quill::lowpassToBandpassWithGain(zeros, poles, &k, zo, po, &ko, n, wl, wh);
    EXPECT_NEAR(std::abs(transfer(zo, po, 2 * n, ko, s) - transfer(zeros, poles, n, k, (s * s + w0sq) / (bw * s))), 0.0,
                1e-12);
    // The images of root 2 sit at 2 and 2 + n here, not mirrored as in the in-place form: a zero
    // at infinity gives one zero at the origin and one still at infinity.
    EXPECT_EQ(zo[2].re, 0.0);
    EXPECT_TRUE(quill::isInfinite(zo[2 + n]));

    quill::lowpassToBandstopWithGain(zeros, poles, &k, zo, po, &ko, n, wl, wh);
    EXPECT_NEAR(std::abs(transfer(zo, po, 2 * n, ko, s) - transfer(zeros, poles, n, k, (bw * s) / (s * s + w0sq))), 0.0,
                1e-12);
    // The substituted frequency is infinite where s^2 + w0^2 = 0, so the zero at infinity lands on
    // plus and minus i * sqrt(2 * 5), about 3.162i.
    EXPECT_NEAR(zo[2].im, std::sqrt(w0sq), 1e-15);
    EXPECT_NEAR(zo[2 + n].im, -std::sqrt(w0sq), 1e-15);
}

TEST(GainTransformTest, GoldenGains) {
    const Complex z4[4] = {Complex(0, 2), Complex(0, -2), Complex(kInf, 0.0), Complex(kInf, 0.0)};
    const Complex p4[4] = {Complex(-1, 1), Complex(-1, -1), Complex(-1, 2), Complex(-1, -2)};
    Complex zo[4], po[4];
    const double one = 1.0;
    double ko = 0.0;
    // Four poles against two finite zeros leave a factor of 10^(4 - 2) = 100 for the gain.
    quill::lowpassToLowpassWithGain(z4, p4, &one, zo, po, &ko, 4, 10.0);
    EXPECT_EQ(ko, 100.0);

    const Complex z1[1] = {Complex(kInf, 0.0)};
    const Complex p1[1] = {Complex(-1.0)};
    // 1 / (s + 1) at 1 / s is s / (s + 1): the zero moves from infinity to the origin and the gain
    // stays 1.
    quill::lowpassToHighpassWithGain(z1, p1, &one, zo, po, &ko, 1, 1.0);
    EXPECT_EQ(zo[0].re, 0.0);
    EXPECT_EQ(po[0].re, -1.0);
    EXPECT_EQ(ko, 1.0);
}

TEST(SingleArrayTransformTest, HighpassRootsAndInversion) {
    const Complex roots[] = {Complex(kInf, 0.0), Complex(0.0, 2.0)};
    Complex out[2];
    quill::prototypeRootsToHighpass(roots, out, 2, 4.0);
    EXPECT_EQ(out[0].re, 0.0);
    EXPECT_EQ(out[0].im, 0.0);
    EXPECT_EQ(out[1].im, -2.0);

    Complex zeros[2] = {Complex(1, 2), Complex(3, 4)};
    Complex poles[2] = {Complex(-1, -2), Complex(-3, -4)};
    const double k = 4.0;
    double ko = 0.0;
    // Zeros and poles trade places in the caller's arrays, and the gain becomes 1 / 4.
    quill::invertTransferFunction(zeros, poles, &k, &ko, 2);
    EXPECT_EQ(ko, 0.25);
    EXPECT_EQ(zeros[1].re, -3.0);
    EXPECT_EQ(poles[0].im, 2.0);
}

}  // namespace
