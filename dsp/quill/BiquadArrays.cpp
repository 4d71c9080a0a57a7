/*
 * Allocates, copies and clears the parallel arrays of a filter cascade, and hands its coefficients
 * to the analyzer for response curves. One heap block holds all the mono arrays, so the order in
 * which the constructor divides it decides what a single range fill can clear. The all-pass
 * conversion reads the denominators and overwrites the numerators, so stage count and denominators
 * must be set before it. The stereo type adds a second block for the right channel's state.
 */
#include "dsp/quill/BiquadArrays.h"

#include <algorithm>
#include <cmath>

#include "dsp/quill/FilterAnalyzer.h"

namespace quill {

namespace {
constexpr int kArrays = 14;
constexpr int kStereoArrays = 4;

void zero(double* a, int n) { std::fill(a, a + n, 0.0); }
}  // namespace

BiquadArrays::BiquadArrays(int capacity) {
    maxNumStages = capacity > 0 ? capacity : 12;
    const int n = maxNumStages;
    storage = new double[static_cast<size_t>(kArrays) * n]();
    // Keep this order: reset() clears everything from x1 to the end in one fill, and setIdentity()
    // clears the five smoothed arrays starting at smoothA1.
    double** const slots[kArrays] = {&a1, &a2, &b0,       &b1,       &b2,       &x1,       &x2,
                                     &y1, &y2, &smoothA1, &smoothA2, &smoothB0, &smoothB1, &smoothB2};
    for (int i = 0; i < kArrays; ++i) *slots[i] = storage + static_cast<size_t>(i) * n;
    std::fill(b0, b0 + n, 1.0);
    snapSmoothed = true;
    numStages = maxNumStages;
}

BiquadArrays::~BiquadArrays() { delete[] storage; }

void BiquadArrays::setNumStages(int order) {
    // Order 5 gives 3 stages, the last one first-order. With 12 stages of capacity, order 25 needs
    // 13 and leaves the old count in place.
    const int stages = order % 2 == 0 ? order / 2 : (order + 1) / 2;
    if (stages >= 0 && stages <= maxNumStages) numStages = stages;
}

void BiquadArrays::copyCoefficients(const BiquadArrays& source) {
    if (source.numStages >= 0 && source.numStages <= maxNumStages) numStages = source.numStages;
    // std::copy does not allow a destination that starts inside its source range, so copying onto
    // itself stops here.
    if (&source == this) return;
    // A smaller source cannot supply more stages than it holds.
    const int n = std::min(numStages, source.maxNumStages);
    std::copy(source.a1, source.a1 + n, a1);
    std::copy(source.a2, source.a2 + n, a2);
    std::copy(source.b0, source.b0 + n, b0);
    std::copy(source.b1, source.b1 + n, b1);
    std::copy(source.b2, source.b2 + n, b2);
}

void BiquadArrays::prepareStages() {
    for (int i = 0; i < numStages; ++i) {
        if (a2[i] != 0.0) {
            b0[i] = a2[i];
            b1[i] = a1[i];
            b2[i] = 1.0;
        } else {
            // With a2 = 0 the three-term mirror would be 0, a1, 1, one sample later than needed,
            // so a first-order stage mirrors two terms.
            b0[i] = a1[i];
            b1[i] = 1.0;
            b2[i] = 0.0;
        }
    }
    for (int i = 0; i < numStages; ++i) {
        // The magnitudes at z = 1 as plain sums: squared and expanded they
        // cancel for poles near z = 1.
        const double n = std::fabs(1.0 + a1[i] + a2[i]);
        const double d = std::fabs(b0[i] + b1[i] + b2[i]);
        // A pole at z = 1 leaves nothing to normalise by; the stage stays as mirrored.
        if (d == 0.0) continue;
        // Both sums hold the same terms, so g differs from 1 by rounding at most: a1 = -0.5, a2 =
        // 0 gives 0.5 / 0.5.
        const double g = n / d;
        b0[i] *= g;
        b1[i] *= g;
        b2[i] *= g;
    }
}

void BiquadArrays::reset() {
    // x1 .. smoothB2 are consecutive in the storage block.
    zero(x1, (kArrays - 5) * maxNumStages);
    snapSmoothed = true;
}

void BiquadArrays::setIdentity() {
    const int n = maxNumStages;
    std::fill(b0, b0 + n, 1.0);
    zero(b1, n);
    zero(b2, n);
    zero(a1, n);
    zero(a2, n);
    zero(smoothA1, 5 * n);
    snapSmoothed = true;
}

void BiquadArrays::getComplexResponse(const double* omega, Complex* response, int count, int mode) const {
    // Reads b0 .. a2, so the smoothed coefficients do not affect the result.
    FilterAnalyzer::computeCascadeSpectrum(b0, b1, b2, a1, a2, numStages, omega, response, count, mode);
}

void BiquadArrays::getMagnitudeResponse(const double* hz, double sampleRate, double* out, int count, bool inDecibels,
                                        bool accumulate) const {
    FilterAnalyzer::computeCascadeMagnitudesHz(b0, b1, b2, a1, a2, numStages, hz, sampleRate, out, count, inDecibels,
                                               accumulate);
}

BiquadArraysStereo::BiquadArraysStereo(int capacity) : BiquadArrays(capacity) {
    const int n = maxNumStages;
    storageR = new double[static_cast<size_t>(kStereoArrays) * n]();
    x1R = storageR;
    x2R = storageR + n;
    y1R = storageR + 2 * n;
    y2R = storageR + 3 * n;
}

BiquadArraysStereo::~BiquadArraysStereo() { delete[] storageR; }

// Not virtual: a call through a BiquadArrays reference clears the left state and leaves the right.
void BiquadArraysStereo::reset() {
    BiquadArrays::reset();
    zero(storageR, kStereoArrays * maxNumStages);
}

}  // namespace quill
