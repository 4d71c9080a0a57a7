// From an analog prototype to digital second-order stages: s-plane frequency
// transforms, the bilinear mapping into the z-plane, pairing of adjacent roots
// into stages and per-stage gain normalisation. Caller-owned arrays only;
// nothing allocates. Counts of 0 or below do nothing.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// n roots in, n roots out, scaled to the cutoff wc (rad/s).
void prototypeToLowpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                        double wc);
void prototypeToHighpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double wc);
// Poles and zeros exchange roles: a low shelf becomes a high shelf.
void prototypeToHighShelf(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                          double wc);

// n roots in, 2n out between the edges w1 < w2 (rad/s); adjacent outputs pair up.
void prototypeToBandpass(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double w1, double w2);
void prototypeToBandstop(const Complex* poles, const Complex* zeros, Complex* outPoles, Complex* outZeros, int n,
                         double w1, double w2);

// In place; an infinite zero lands on z = -1.
void bilinearTransform(Complex* poles, int numPoles, Complex* zeros, int numZeros, double fs);

// ceil(n/2) stages from adjacent root pairs; an odd last root gives a first-order stage.
void polesAndZerosToBiquads(const Complex* poles, const Complex* zeros, int n, double* b0, double* b1, double* b2,
                            double* a1, double* a2);

// Scales each numerator so that the stage has magnitude g at w (radians per sample).
void normalizeStageGains(double* b0, double* b1, double* b2, const double* a1, const double* a2, double w,
                         int numStages, double g);

}  // namespace quill
