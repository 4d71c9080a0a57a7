/*
 * Manages the memory and coefficients of a biquad chain whose per-sample recurrence runs inline in
 * the class. Each array is a separate allocation of full capacity, while the stage count says how
 * many entries are in use. Copying and the all-pass conversion work on stages in use; clearing
 * covers the full capacity, so stages brought into use later start from known values. The stereo
 * type repeats the state arrays for a right channel and extends the virtual reset.
 */
#include "dsp/quill/BiquadCascade.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {
double* zeroedArray(int n) { return new double[n](); }
void zero(double* a, int n) { std::fill(a, a + n, 0.0); }
}  // namespace

BiquadCascade::BiquadCascade(int capacity) {
    maxNumStages = capacity > 0 ? capacity : 12;
    a1 = zeroedArray(maxNumStages);
    a2 = zeroedArray(maxNumStages);
    b0 = zeroedArray(maxNumStages);
    b1 = zeroedArray(maxNumStages);
    b2 = zeroedArray(maxNumStages);
    x1 = zeroedArray(maxNumStages);
    x2 = zeroedArray(maxNumStages);
    y1 = zeroedArray(maxNumStages);
    y2 = zeroedArray(maxNumStages);
    // The arrays start at zero, which would silence the chain; this sets b0 to 1 so that each
    // stage passes its input through.
    initCoefficients();
    numStages = maxNumStages;
}

BiquadCascade::~BiquadCascade() {
    delete[] a1;
    delete[] a2;
    delete[] b0;
    delete[] b1;
    delete[] b2;
    delete[] x1;
    delete[] x2;
    delete[] y1;
    delete[] y2;
}

void BiquadCascade::reset() {
    zero(x1, maxNumStages);
    zero(x2, maxNumStages);
    zero(y1, maxNumStages);
    zero(y2, maxNumStages);
}

void BiquadCascade::initCoefficients() {
    std::fill(b0, b0 + maxNumStages, 1.0);
    zero(b1, maxNumStages);
    zero(b2, maxNumStages);
    zero(a1, maxNumStages);
    zero(a2, maxNumStages);
}

void BiquadCascade::copyCoefficientsFrom(const BiquadCascade& other) {
    if (other.numStages >= 0 && other.numStages <= maxNumStages) numStages = other.numStages;
    // State from the old coefficients must not ring through the new ones. The call is virtual, so
    // a stereo cascade clears its right channel too.
    reset();
    // The other cascade may hold fewer stages than this one keeps.
    const int n = std::min(numStages, other.maxNumStages);
    std::copy(other.b0, other.b0 + n, b0);
    std::copy(other.b1, other.b1 + n, b1);
    std::copy(other.b2, other.b2 + n, b2);
    std::copy(other.a1, other.a1 + n, a1);
    std::copy(other.a2, other.a2 + n, a2);
}

void BiquadCascade::makeAllpass() {
    for (int m = 0; m < numStages; ++m) {
        // Reversing the denominator puts each zero at the reciprocal of a pole, which makes the
        // magnitude flat. A first-order stage reverses two terms, since reversing three would add
        // a sample of delay.
        if (a2[m] != 0.0) {
            b0[m] = a2[m];
            b1[m] = a1[m];
            b2[m] = 1.0;
        } else {
            b0[m] = a1[m];
            b1[m] = 1.0;
            b2[m] = 0.0;
        }
    }
    for (int m = 0; m < numStages; ++m) {
        const double den = 1.0 + a1[m] + a2[m];
        const double num = b0[m] + b1[m] + b2[m];
        // The root of the squared ratio is |den / num|, so the sign of the numerator is kept. For
        // a1 = -1.2, a2 = 0.5 both sums are 0.3 and g is 1 up to rounding.
        const double g = std::sqrt((den * den) / (num * num));
        b0[m] *= g;
        b1[m] *= g;
        b2[m] *= g;
    }
}

BiquadCascadeStereo::BiquadCascadeStereo(int capacity) : BiquadCascade(capacity) {
    x1R = zeroedArray(maxNumStages);
    x2R = zeroedArray(maxNumStages);
    y1R = zeroedArray(maxNumStages);
    y2R = zeroedArray(maxNumStages);
}

BiquadCascadeStereo::~BiquadCascadeStereo() {
    delete[] x1R;
    delete[] x2R;
    delete[] y1R;
    delete[] y2R;
}

void BiquadCascadeStereo::reset() {
    // The base call clears the left channel; the right channel's arrays are known only here.
    BiquadCascade::reset();
    zero(x1R, maxNumStages);
    zero(x2R, maxNumStages);
    zero(y1R, maxNumStages);
    zero(y2R, maxNumStages);
}

}  // namespace quill
