/*
 * Moves the poles and zeros of an analog prototype to a cutoff or a band, carries them into the
 * z-plane and turns them into second-order stages with a set gain. The steps build on each other:
 * a prototypeTo function fills the output lists, bilinearTransform rewrites them in place,
 * polesAndZerosToBiquads reads neighbours 2i and 2i+1 as one stage, and normalizeStageGains scales
 * the numerators last. Root order is the link between them: conjugates must sit side by side,
 * which the band functions restore after splitting each root. No state is kept between calls.
 */
#include "dsp/quill/FrequencyTransforms.h"

#include <cmath>
#include <limits>
#include <utility>

namespace quill {

void prototypeToLowpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                        double wc) {
    for (int i = 0; i < n; ++i) {
        outPoles[i] = poles[i] * wc;
        outZeros[i] = zeros[i] * wc;
    }
}

void prototypeToHighpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double wc) {
    for (int i = 0; i < n; ++i) {
        // Replacing s by wc/s sends a root r to wc/r, so a zero at infinity has to land on s = 0,
        // where the high-pass blocks DC. Poles get no such test and must be finite and nonzero.
        outPoles[i] = wc / poles[i];
        outZeros[i] = isInfinite(zeros[i]) ? Complex() : wc / zeros[i];
    }
}

void prototypeToHighShelf(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                          double wc) {
    for (int i = 0; i < n; ++i) {
        const Complex p = poles[i];  // the lists may alias
        // An infinite zero would become an infinite pole here, and bilinearTransform tests only
        // zeros for infinity, so this mapping needs finite zeros.
        outPoles[i] = zeros[i] * wc;
        outZeros[i] = p * wc;
    }
}

namespace {

// Exchanges entries k and k+1 for k = 1, 5, 9, ... so that each group of four
// outputs of a prototype pair reads (r, conj r, r', conj r').
template <typename SkipGroup>
void reorderPairs(Complex* outPoles, Complex* outZeros, int n, SkipGroup skipZeros) {
    // A conjugate input pair splits into (x, y, conj x, conj y); exchanging the middle two puts
    // each root beside its conjugate. With n = 3 only k = 1 passes the test: the last two outputs
    // come from the single real root and already form a real or conjugate pair.
    for (int k = 1; k + 1 < 2 * n; k += 4) {
        std::swap(outPoles[k], outPoles[k + 1]);
        if (!skipZeros((k - 1) / 4)) std::swap(outZeros[k], outZeros[k + 1]);
    }
}

struct RootPair {
    Complex first;
    Complex second;
};

// Solves s^2 - p b s + w0sq = 0, which follows from replacing s by (s^2 + w0sq) / (b s). For p =
// -1 and edges 1 and 4, b = 3 and w0sq = 4, so a = -1.5, t = 2.25 and the roots are -1.5 +-
// 1.323j, whose product is w0sq again.
RootPair bandpassRoots(const Complex& p, double halfB, double b, double w0sq) {
    const Complex a = p * halfB;
    Complex t = p * (-b);
    t = (t * 0.25) * t;
    const Complex r = sqrt(t - Complex(w0sq));
    return {a + r, a - r};
}

RootPair bandstopRoots(const Complex& p, double halfB, double b, double w0sq) {
    // The band-stop replaces s by b s / (s^2 + w0sq), the reciprocal of the band-pass rule, so p
    // moves into the denominator and must not be 0.
    const Complex a = halfB / p;
    Complex t = (-b) / p;
    t = t * (t * 0.25);
    const Complex r = sqrt(t - Complex(w0sq));
    return {a + r, a - r};
}

// Splits every prototype root in two with the band formula; infinite zeros
// become the given pair.
template <typename Split>
void splitRoots(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n, Split split,
                const RootPair& infiniteZeros) {
    // Output 2i+1 is written before input i+1 is read, so the output lists must not overlap the
    // inputs.
    for (int i = 0; i < n; ++i) {
        const RootPair pr = split(poles[i]);
        outPoles[2 * i] = pr.first;
        outPoles[2 * i + 1] = pr.second;
    }
    for (int i = 0; i < n; ++i) {
        const RootPair zr = isInfinite(zeros[i]) ? infiniteZeros : split(zeros[i]);
        outZeros[2 * i] = zr.first;
        outZeros[2 * i + 1] = zr.second;
    }
}

}  // namespace

void prototypeToBandpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double w1, double w2) {
    if (n <= 0) return;
    const double w0sq = w1 * w2;
    const double b = w2 - w1;
    const double halfB = b / 2.0;
    splitRoots(poles, zeros, outPoles, outZeros, n, [&](const Complex& p) { return bandpassRoots(p, halfB, b, w0sq); },
               {Complex(std::numeric_limits<double>::infinity(), 0.0), Complex()});
    // For two infinite zeros the swap turns (inf, 0, inf, 0) into (inf, inf, 0, 0): after
    // bilinearTransform one stage has both zeros at z = -1 and the next both at z = 1.
    reorderPairs(outPoles, outZeros, n, [](int) { return false; });
}

void prototypeToBandstop(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double w1, double w2) {
    if (n <= 0) return;
    const double w0sq = w1 * w2;
    const double w0 = std::sqrt(w0sq);
    const double b = w2 - w1;
    const double halfB = b / 2.0;
    splitRoots(poles, zeros, outPoles, outZeros, n, [&](const Complex& p) { return bandstopRoots(p, halfB, b, w0sq); },
               {Complex(0.0, w0), Complex(0.0, -w0)});
    // Infinite prototype zeros give (jw0, -jw0) twice: already conjugate pairs.
    reorderPairs(outPoles, outZeros, n,
                 [zeros](int g) { return isInfinite(zeros[2 * g]) && isInfinite(zeros[2 * g + 1]); });
}

void bilinearTransform(Complex* poles, int numPoles, Complex* zeros, int numZeros, double fs) {
    // Each root maps to (1 + s k) / (1 - s k): s = 0 gives 1, s = -2 fs gives 0, and the left
    // half-plane falls inside the unit circle, so stable poles stay stable. A root at s = 2 fs
    // would divide by zero.
    const double k = 0.5 / fs;
    for (int i = 0; i < numPoles; ++i) {
        const Complex pk = poles[i] * k;
        poles[i] = (Complex(1.0) + pk) / (Complex(1.0) - pk);
    }
    for (int i = 0; i < numZeros; ++i) {
        if (isInfinite(zeros[i])) {
            zeros[i] = Complex(-1.0, 0.0);
        } else {
            const Complex zk = zeros[i] * k;
            zeros[i] = (Complex(1.0) + zk) / (Complex(1.0) - zk);
        }
    }
}

void polesAndZerosToBiquads(const Complex* poles, const Complex* zeros, int n, double* b0, double* b1, double* b2,
                            double* a1, double* a2) {
    if (n <= 0) return;
    const int pairs = n / 2;
    for (int i = 0; i < pairs; ++i) {
        const Complex& z = zeros[2 * i];
        const Complex& z2 = zeros[2 * i + 1];
        const Complex& p = poles[2 * i];
        const Complex& p2 = poles[2 * i + 1];
        b0[i] = 1.0;
        // Expanding (1 - r z^-1)(1 - r2 z^-1) gives -(r + r2) and r r2. Keeping the real parts
        // loses nothing when the two are conjugates or both real: 0.5 +- 0.5j gives -1 and 0.5.
        b1[i] = -(z + z2).re;
        b2[i] = (z * z2).re;
        a1[i] = -(p + p2).re;
        a2[i] = (p * p2).re;
    }
    // With n = 5, pairs is 2, so root 4 alone fills stage 2.
    if (n % 2) {
        b0[pairs] = 1.0;
        b1[pairs] = -zeros[n - 1].re;
        b2[pairs] = 0.0;
        a1[pairs] = -poles[n - 1].re;
        a2[pairs] = 0.0;
    }
}

namespace {
// |b0 + b1 z^-1 + b2 z^-2| at z = e^(jw), in a form that does not cancel near
// z = 1 or z = -1: the plain sums there, the complex value elsewhere.
double stageMagnitude(double b0, double b1, double b2, double c1, double s1, double c2, double s2) {
    // The exact test suffices because cos(w) rounds to 1 or -1 when w is at or very close to 0 or
    // pi.
    if (c1 == 1.0) return std::fabs(b0 + b1 + b2);
    if (c1 == -1.0) return std::fabs(b0 - b1 + b2);
    return std::hypot(b0 + b1 * c1 + b2 * c2, b1 * s1 + b2 * s2);
}
}  // namespace

void normalizeStageGains(double* b0, double* b1, double* b2, const double* a1, const double* a2, double w,
                         int numStages, double g) {
    const double c1 = std::cos(w);
    const double s1 = std::sin(w);
    const double c2 = std::cos(2.0 * w);
    const double s2 = std::sin(2.0 * w);
    for (int i = 0; i < numStages; ++i) {
        // Each stage ends with magnitude g at w, so the cascade has g^numStages there. A numerator
        // (1, 2, 1) over a denominator of 1 at w = 0 has num = 4 and den = 1, so g = 1 gives s =
        // 0.25. A zero at w would make num 0 and s infinite, so w must lie away from the zeros.
        const double num = stageMagnitude(b0[i], b1[i], b2[i], c1, s1, c2, s2);
        const double den = stageMagnitude(1.0, a1[i], a2[i], c1, s1, c2, s2);
        const double s = g / (num / den);
        b0[i] *= s;
        b1[i] *= s;
        b2[i] *= s;
    }
}

}  // namespace quill
