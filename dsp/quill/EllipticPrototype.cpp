/*
 * Turns an order and two band amplitudes into the zeros, poles and gain of an elliptic low-pass.
 * The degree equation fixes one modulus from the other; design() stores that modulus with a pole
 * offset, and the root functions evaluate cd or sn at evenly spaced points from those two numbers.
 * The gain comes last because it is formed from the finished root lists.
 */
#include "dsp/quill/EllipticPrototype.h"

#include <limits>

#include "dsp/quill/EllipticFunctions.h"
#include "dsp/quill/RootLists.h"

namespace quill {

namespace {
constexpr int kSeriesTerms = 7;
constexpr int kLandenSteps = 7;
constexpr double kSmallModulus = 1e-06;

// Product of the real parts of sn((2i - 1)/N, k), i = 1 .. floor(N/2).
double snProduct(int N, double k) {
    // For odd N the middle term sn(1) = 1 is left out, as it would not change the product: N = 5
    // uses 1/5 and 3/5 only.
    double p = 1.0;
    for (int i = 1; i <= N / 2; ++i) p *= ellipticSn(Complex(static_cast<double>(2 * i - 1) / N, 0.0), k).re;
    return p;
}
}  // namespace

double ellipticDegreeFromNome(double p, double k) {
    double K, Kp;
    ellipticK(k, &K, &Kp, kLandenSteps);
    // q is the nome of k. Raising it to p and summing the theta series gives the modulus whose
    // nome is q^p, without any elliptic inversion.
    const double q = std::exp(-3.141592653589793 * Kp / K);
    const double q1 = std::pow(q, p);
    double s1 = 0.0, s2 = 0.0;
    for (int m = 0; m <= kSeriesTerms; ++m) s1 += std::pow(q1, static_cast<double>(m * (m + 1)));
    for (int m = 1; m <= kSeriesTerms; ++m) s2 += std::pow(q1, static_cast<double>(m * m));
    s2 = 1.0 + 2.0 * s2;
    const double ratio = s1 / s2;
    return 4.0 * std::sqrt(q1) * (ratio * ratio);
}

double ellipticDegree(int N, double k1) {
    // A tiny k1 vanishes in 1 - k1 * k1: at 1e-9 the difference rounds to exactly 1. The nome
    // route avoids that subtraction, with 1/N as the exponent.
    if (k1 < kSmallModulus) return ellipticDegreeFromNome(1.0 / N, k1);
    const double k1p = std::sqrt(1.0 - k1 * k1);
    const double p = snProduct(N, k1p);
    // This is ellipticDegreeInverse applied to the complementary modulus, so t is the complement
    // of k and the last line converts it back.
    const double t = std::pow(k1p, N) * (p * p * p * p);
    return std::sqrt(1.0 - t * t);
}

double ellipticDegreeInverse(int N, double k) {
    const double p = snProduct(N, k);
    return std::pow(k, N) * (p * p * p * p);
}

namespace elliptic_detail {

Design design(int N, double Gp, double Gs) {
    // Amplitude G corresponds to 1 / sqrt(1 + eps^2), solved here for eps: Gp = 0.8 gives
    // sqrt(1.5625 - 1) = 0.75.
    const double epsP = std::sqrt(1.0 / (Gp * Gp) - 1.0);
    const double epsS = std::sqrt(1.0 / (Gs * Gs) - 1.0);
    const double k1 = epsP / epsS;
    Design d;
    d.k = ellipticDegree(N, k1);
    const Complex u = ellipticArcSn(Complex(0.0, 1.0) / epsP, k1);
    d.nu = (Complex(0.0, -1.0) * u).re / N;
    return d;
}

Complex pairZero(const Design& d, int i, int N) {
    const Complex zeta = ellipticCd(Complex(static_cast<double>(2 * i + 1) / N), d.k);
    return Complex(0.0, 1.0) / (zeta * d.k);
}

Complex pairPole(const Design& d, int i, int N) {
    // The real part matches that of pairZero for the same i; only the shift by nu moves the point
    // off the zeros' line.
    const Complex u(static_cast<double>(2 * i + 1) / N, -d.nu);
    return Complex(0.0, 1.0) * ellipticCd(u, d.k);
}

// Equals pairPole at the middle position (2i + 1)/N = 1, because cd(1 - j nu) = sn(j nu).
Complex realPole(const Design& d) { return Complex(0.0, 1.0) * ellipticSn(Complex(0.0, d.nu), d.k); }

}  // namespace elliptic_detail

void ellipticLowpassPrototype(Complex* zeros, Complex* poles, double* gain, int N, double Gp, double Gs) {
    // Returns with the root lists and *gain unwritten.
    if (N <= 0) return;
    const elliptic_detail::Design d = elliptic_detail::design(N, Gp, Gs);
    for (int i = 0; i < N / 2; ++i) {
        const Complex z = elliptic_detail::pairZero(d, i, N);
        const Complex p = elliptic_detail::pairPole(d, i, N);
        zeros[2 * i] = z;
        zeros[2 * i + 1] = conj(z);
        poles[2 * i] = p;
        poles[2 * i + 1] = conj(p);
    }
    if (N % 2) {
        poles[N - 1] = elliptic_detail::realPole(d);
        // Keeps both lists N long, so pole and zero counts match for callers that walk them
        // together.
        zeros[N - 1] = Complex(std::numeric_limits<double>::infinity(), 0.0);
    }
    const Complex ratio = productOfFiniteRoots(poles, N) / productOfFiniteRoots(zeros, N);
    *gain = (N % 2 ? 1.0 : Gp) * ratio.re;
}

}  // namespace quill
