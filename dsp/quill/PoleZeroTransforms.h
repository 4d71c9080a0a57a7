// s-plane transforms of a low-pass prototype (cutoff 1 rad/s) with separate
// pole and zero counts: in-place forms (the gain argument is not read) and
// forms that carry the overall gain k of H(s) = k * prod(s - z) / prod(s - p)
// over the finite roots.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// Allocation-free: scales every pole and zero by wc.
void prototypeToLowpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* gain,
                               double wc);
// Zeros must be finite; the zero array holds numPoles entries, the missing ones become 0.
void prototypeToHighpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* gain,
                                double wc);
// Both arrays hold 2 * numPoles entries; numZeros <= numPoles.
void prototypeToBandpassInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* gain,
                                double wl, double wh);

void lowpassToLowpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                              Complex* polesOut, double* kOut, int n, double wc);
void lowpassToHighpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wc);
// 2n zeros and 2n poles out.
void lowpassToBandpassWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wl, double wh);
void lowpassToBandstopWithGain(const Complex* zeros, const Complex* poles, const double* k, Complex* zerosOut,
                               Complex* polesOut, double* kOut, int n, double wl, double wh);

// out[i] = wc / roots[i], or 0 for an infinite root.
void prototypeRootsToHighpass(const Complex* roots, Complex* out, int n, double wc);
// Exchanges the n zeros and poles; *kOut = 1 / *k.
void invertTransferFunction(Complex* zeros, Complex* poles, const double* k, double* kOut, int n);

}  // namespace quill
