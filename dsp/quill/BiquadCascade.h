// A chain of second-order sections in double precision, coefficients and
// direct-form-I state in parallel per-stage arrays:
//   stage i = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
#pragma once

namespace quill {

class BiquadCascade {
public:
    // A capacity of 0 or less means 12. Every stage starts neutral, state zero,
    // numStages = maxNumStages.
    explicit BiquadCascade(int maxNumStages);
    ~BiquadCascade();
    BiquadCascade(const BiquadCascade&) = delete;
    BiquadCascade& operator=(const BiquadCascade&) = delete;

    // Zeroes the state of all maxNumStages stages; coefficients stay.
    virtual void reset();
    // Makes all maxNumStages stages neutral; numStages and state stay.
    void initCoefficients();
    // Direct form I through stages 0 .. numStages - 1.
    double processSample(double in) {
        double x = in;
        for (int m = 0; m < numStages; ++m) {
            const double y = b0[m] * x + b1[m] * x1[m] + b2[m] * x2[m] - a1[m] * y1[m] - a2[m] * y2[m];
            x2[m] = x1[m];
            x1[m] = x;
            y2[m] = y1[m];
            y1[m] = y;
            x = y;
        }
        return x;
    }
    // Takes the other's stage count when it fits, resets, copies its coefficients.
    void copyCoefficientsFrom(const BiquadCascade& other);
    // Numerators become the mirrored denominators, scaled to unit gain at DC.
    void makeAllpass();

    double* a1;
    double* a2;
    double* b0;
    double* b1;
    double* b2;
    double* x1;
    double* x2;
    double* y1;
    double* y2;
    int numStages;
    int maxNumStages;
};

// A second set of state arrays for a right channel.
class BiquadCascadeStereo : public BiquadCascade {
public:
    explicit BiquadCascadeStereo(int maxNumStages);
    ~BiquadCascadeStereo();

    void reset() override;

    double* x1R;
    double* x2R;
    double* y1R;
    double* y2R;
};

}  // namespace quill
