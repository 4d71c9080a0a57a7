// Elliptic (Cauer) low-pass prototype numerics: the degree equation between
// the selectivity modulus k and the discrimination modulus k1, and complete
// root lists of the normalised prototype (passband edge 1 rad/s, stopband
// edge 1/k rad/s).
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// k for order N and modulus k1: the product form, or the nome series below 1e-6.
double ellipticDegree(int N, double k1);
// k1 for order N and k.
double ellipticDegreeInverse(int N, double k);
// The nome series applied to q^p, q the nome of k.
double ellipticDegreeFromNome(double p, double k);

// Order N for the passband and stopband amplitudes Gp and Gs: each pair as
// root, conjugate at 2i, 2i + 1; for odd N the real pole and an infinite zero
// at N - 1. *gain makes the DC level Gp (even N) or 1 (odd N).
void ellipticLowpassPrototype(Complex* zeros, Complex* poles, double* gain, int N, double Gp, double Gs);

namespace elliptic_detail {

struct Design {
    double k;   // selectivity modulus
    double nu;  // imaginary offset of the poles, in quarter periods
};

Design design(int N, double Gp, double Gs);
Complex pairZero(const Design& d, int i, int N);
Complex pairPole(const Design& d, int i, int N);
Complex realPole(const Design& d);

}  // namespace elliptic_detail

}  // namespace quill
