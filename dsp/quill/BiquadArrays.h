// Coefficients and state of a cascade of first- and second-order stages in
// double precision, held in parallel per-stage arrays:
//   stage i = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
// a2 = 0 marking a first-order stage. The record does not filter: its users
// run the recurrence over the public arrays (direct form I: x1, x2 previous
// inputs, y1, y2 previous outputs; a direct-form-II user keeps w1, w2 in y1, y2).
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

class BiquadArrays {
public:
    // A capacity of 0 or less means 12. Every stage starts neutral (b0 = 1),
    // state and smoothed coefficients zero, snapSmoothed set, all stages in use.
    explicit BiquadArrays(int maxNumStages);
    ~BiquadArrays();
    BiquadArrays(const BiquadArrays&) = delete;
    BiquadArrays& operator=(const BiquadArrays&) = delete;

    // Stage count for a filter of that order, ceil(order / 2) toward zero;
    // kept only when it lies in 0 .. maxNumStages.
    void setNumStages(int order);
    // Takes the source's stage count when it fits, then copies the coefficients
    // of the stages in use. State and smoothed values stay. source may be *this.
    void copyCoefficients(const BiquadArrays& source);
    // Each stage in use becomes the all-pass of its own poles, unit gain at DC.
    void prepareStages();
    // Zeroes state and smoothed coefficients of every stage, sets snapSmoothed.
    void reset();
    // Makes every stage neutral, smoothed coefficients zero, sets snapSmoothed.
    void setIdentity();

    // Response at e^(j omega[k]), combined by mode (0 replace, 1 multiply, 2 add).
    void getComplexResponse(const double* omega, Complex* response, int count, int mode) const;
    // Magnitude at each frequency in Hz, written or accumulated.
    void getMagnitudeResponse(const double* hz, double sampleRate, double* out, int count, bool inDecibels,
                              bool accumulate) const;

    int numStages;
    int maxNumStages;
    double* a1;
    double* a2;
    double* b0;
    double* b1;
    double* b2;
    double* x1;
    double* x2;
    double* y1;
    double* y2;
    double* smoothA1;
    double* smoothA2;
    double* smoothB0;
    double* smoothB1;
    double* smoothB2;
    bool snapSmoothed;

private:
    double* storage;
};

// The same record with a second (right) channel's state.
class BiquadArraysStereo : public BiquadArrays {
public:
    explicit BiquadArraysStereo(int maxNumStages);
    ~BiquadArraysStereo();

    // Both channels' state, the smoothed coefficients and snapSmoothed.
    void reset();

    double* x1R;
    double* x2R;
    double* y1R;
    double* y2R;

private:
    double* storageR;
};

}  // namespace quill
