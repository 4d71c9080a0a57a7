// Test-side evaluation of designed stages with std::complex, independent of the
// library's own analysis code.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace quill_test {

using cplx = std::complex<double>;

struct Stages {
    std::vector<double> b0, b1, b2, a1, a2;
    explicit Stages(int m = 0) : b0(m), b1(m), b2(m), a1(m), a2(m) {}
    int size() const { return static_cast<int>(b0.size()); }
};

// Product of the stages at z = e^(jw).
inline cplx response(const Stages& s, double w) {
    const cplx zi = std::exp(cplx(0.0, -w));
    cplx h(1.0, 0.0);
    for (int i = 0; i < s.size(); ++i)
        h *= (s.b0[i] + s.b1[i] * zi + s.b2[i] * zi * zi) / (1.0 + s.a1[i] * zi + s.a2[i] * zi * zi);
    return h;
}

inline double stageMagnitude(const Stages& s, int i, double w) {
    const cplx zi = std::exp(cplx(0.0, -w));
    return std::abs((s.b0[i] + s.b1[i] * zi + s.b2[i] * zi * zi) / (1.0 + s.a1[i] * zi + s.a2[i] * zi * zi));
}

inline double magnitude(const Stages& s, double w) { return std::abs(response(s, w)); }

inline double decibels(double x) { return 20.0 * std::log10(x); }

inline double omegaOf(double hz, double fs) { return 2.0 * M_PI * hz / fs; }

// Chebyshev polynomial of the first kind for any real x.
inline double chebyshevT(int n, double x) {
    if (std::fabs(x) <= 1.0) return std::cos(n * std::acos(x));
    const double v = std::cosh(n * std::acosh(std::fabs(x)));
    return (x < 0.0 && n % 2) ? -v : v;
}

}  // namespace quill_test
