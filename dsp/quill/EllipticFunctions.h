// Complete elliptic integral of the first kind and the Jacobi functions cd and
// sn (complex argument) with their inverses, through a fixed number of Landen
// steps. Arguments are in units of the quarter period: u = 1 is K(k).
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// The M descending Landen moduli of k into v[0..M-1].
void landenSequence(double k, int M, double* v);
// K(k) and K'(k) = K(sqrt(1 - k^2)) through M Landen steps, with logarithmic
// forms near k = 1 (for K) and near k = 0 (for K').
void ellipticK(double k, double* K, double* Kprime, int M);

Complex ellipticCd(Complex u, double k);
Complex ellipticSn(Complex u, double k);
// Inverses, reduced to real part in [-2, 2] and imaginary part in [-K'/K, K'/K].
Complex ellipticArcCd(Complex w, double k);
Complex ellipticArcSn(Complex w, double k);

}  // namespace quill
