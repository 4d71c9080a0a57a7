/*
 * Evaluates elliptic integrals and the Jacobi functions cd and sn by reducing the modulus k to
 * almost zero, where they become circular functions. The forward functions start from a complex
 * cosine or sine and climb back through the moduli to k. The inverses descend through the same
 * moduli, take a complex arc cosine and fold the result into one period cell. The sn inverse
 * reuses the cd one through a quarter-period shift.
 */
#include "dsp/quill/EllipticFunctions.h"

#include <limits>
#include <vector>

namespace quill {

namespace {

constexpr int kSteps = 7;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPiValue = 3.141592653589793;
constexpr double kTwoOverPi = 0.6366197723675814;

// K is pi/2 times the product of (1 + v[n]); for k = 0.8 the first factor is 1.25. With M of 0 or
// less the result stays pi/2.
double landenProduct(double k, int M, std::vector<double>& v) {
    double product = kHalfPi;
    if (M <= 0) return product;
    landenSequence(k, M, v.data());
    for (int n = 0; n < M; ++n) product *= 1.0 + v[n];
    return product;
}

// The ascending Landen steps shared by cd and sn, from the circular value w.
Complex ascend(Complex w, double k) {
    double v[kSteps];
    landenSequence(k, kSteps, v);
    // Runs from the smallest modulus back to the largest, the reverse of the order in which they
    // were made.
    for (int n = kSteps - 1; n >= 0; --n) w = (1.0 + v[n]) * w / (Complex(1.0) + v[n] * (w * w));
    return w;
}

Complex logOf(const Complex& z) { return Complex(std::log(abs(z)), arg(z)); }

double signOf(double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }

// Steps 2 to 7 of the inverse: the reduced u with cd(u K, k) = w.
Complex arcCdReduced(Complex w, double k) {
    double v[kSteps];
    landenSequence(k, kSteps, v);
    for (int n = 0; n < kSteps; ++n) {
        // c is the modulus before step n and v[n] the one after it. Each pass undoes one step of
        // ascend(): for k = 0.8, v[0] = 0.25, it takes 0.588235 back to 0.5.
        const double c = n == 0 ? k : v[n - 1];
        w = w / (Complex(1.0) + sqrt(Complex(1.0) - (c * c) * (w * w))) * 2.0 / (1.0 + v[n]);
    }
    Complex u;
    // The arc cosine of 1 is 0, which u already holds.
    if (!(w.re == 1.0 && w.im == 0.0)) {
        const Complex j(0.0, 1.0);
        const Complex acosW = Complex(0.0, -1.0) * logOf(w + j * sqrt(Complex(1.0) - w * w));
        u = Complex(acosW.re * kTwoOverPi, acosW.im * kTwoOverPi);
    }
    double K, Kp;
    ellipticK(k, &K, &Kp, kSteps);
    const double R = Kp / K;
    double r = std::fmod(u.re, 4.0);
    // fmod keeps the sign and leaves a value between -4 and 4; a real part of 3 becomes -1. For k
    // = 0, R is infinite and the imaginary part passes unchanged.
    if (std::fabs(r) > 2.0) r -= 4.0 * signOf(r);
    double i = std::fmod(u.im, 2.0 * R);
    if (std::fabs(i) > R) i -= 2.0 * R * signOf(i);
    return Complex(r, i);
}

}  // namespace

void landenSequence(double k, int M, double* v) {
    if (M <= 0) return;
    if (k == 0.0 || k == 1.0) {
        v[0] = k;
        for (int n = 1; n < M; ++n) v[n] = 0.0;
        return;
    }
    for (int n = 0; n < M; ++n) {
        // For k = 0.8, t = 0.8 / 1.6 = 0.5 and the next modulus is 0.25. This form avoids
        // subtracting nearly equal numbers when k is small.
        const double t = k / (1.0 + std::sqrt(1.0 - k * k));
        k = t * t;
        v[n] = k;
    }
}

void ellipticK(double k, double* K, double* Kprime, int M) {
    std::vector<double> first(M > 0 ? M : 0), second(M > 0 ? M : 0);
    double valueK, valueKp;
    if (k == 1.0) {
        valueK = std::numeric_limits<double>::infinity();
    } else if (k > 0.9999999999995) {
        const double kp = std::sqrt(1.0 - k * k);
        const double L = -std::log(kp / 4.0);
        valueK = L + (L - 1.0) * (kp * kp) / 4.0;
    } else {
        valueK = landenProduct(k, M, first);
    }
    if (k == 0.0) {
        valueKp = std::numeric_limits<double>::infinity();
    } else if (k < 1e-06) {
        const double L = -std::log(k / 4.0);
        valueKp = L + (L - 1.0) * (k * k) / 4.0;
    } else {
        valueKp = landenProduct(std::sqrt(1.0 - k * k), M, second);
    }
    *K = valueK;
    *Kprime = valueKp;
}

Complex ellipticCd(Complex u, double k) {
    const Complex z(u.re * kPiValue * 0.5, u.im * kPiValue * 0.5);
    return ascend(cos(z), k);
}

Complex ellipticSn(Complex u, double k) {
    const Complex z(u.re * kPiValue * 0.5, u.im * kPiValue * 0.5);
    const Complex jz = Complex(0.0, 1.0) * z;
    const Complex mjz = Complex(0.0, -1.0) * z;
    return ascend((exp(jz) - exp(mjz)) * Complex(0.0, -0.5), k);
}

Complex ellipticArcCd(Complex w, double k) {
    // K is infinite here, so the period ratio would be 0 and fmod would return NaN.
    if (k == 1.0) return Complex(0.0, 0.0);
    return arcCdReduced(w, k);
}

Complex ellipticArcSn(Complex w, double k) {
    if (k == 1.0) return Complex(1.0, -0.0);
    const Complex u = arcCdReduced(w, k);
    // sn(u) equals cd(1 - u) in quarter-period units.
    return Complex(1.0 - u.re, -u.im);
}

}  // namespace quill
