// Direct evaluation of stage arrays with std::complex for checking responses,
// independent of the library's analysis code.
#pragma once

#include <cmath>
#include <complex>

namespace cascade_eval {

using cplx = std::complex<double>;

// Product of (b0 + b1/z + b2/z^2) / (1 + a1/z + a2/z^2) over n stages at z.
inline cplx at(const double* b0, const double* b1, const double* b2, const double* a1, const double* a2, int n,
               cplx z) {
    const cplx u = 1.0 / z;
    cplx h(1.0, 0.0);
    for (int i = 0; i < n; ++i) h *= (b0[i] + b1[i] * u + b2[i] * u * u) / (1.0 + a1[i] * u + a2[i] * u * u);
    return h;
}

inline cplx onCircle(const double* b0, const double* b1, const double* b2, const double* a1, const double* a2, int n,
                     double w) {
    return at(b0, b1, b2, a1, a2, n, std::polar(1.0, w));
}

// The response of any record with public b0 .. a2 arrays and numStages.
template <typename Arrays>
cplx response(const Arrays& c, double w) {
    return onCircle(c.b0, c.b1, c.b2, c.a1, c.a2, c.numStages, w);
}

inline double omegaOf(double hz, double fs) { return 2.0 * M_PI * hz / fs; }
inline double dB(double x) { return 20.0 * std::log10(x); }

}  // namespace cascade_eval
