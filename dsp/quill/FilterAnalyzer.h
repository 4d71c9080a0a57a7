// Frequency-domain evaluation of biquad cascades and analog pole-zero filters.
// A cascade is five parallel arrays b0, b1, b2, a1, a2 and a stage count:
//   stage i = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
// an empty cascade (numStages <= 0) being the constant 1. Digital frequencies
// are radians per sample, analog ones radians per second. Stateless.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// Writes text, a blank and a line break to standard output.
void printWarning(const char* text);

class FilterAnalyzer {
public:
    enum CombineMode { COMBINE_REPLACE = 0, COMBINE_MULTIPLY = 1, COMBINE_ADD = 2 };

    static Complex evaluateBiquadAt(double b0, double b1, double b2, double a1, double a2, Complex z);
    static Complex evaluateCascadeAt(const double* b0, const double* b1, const double* b2, const double* a1,
                                     const double* a2, int numStages, const Complex& z);

    // Response at e^(j omega[k]) combined into H[k] by combineMode; any other
    // code leaves H untouched.
    static void computeCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                       const double* a2, int numStages, const double* omega, Complex* H, int numBins,
                                       int combineMode);
    static void multiplyByCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                          const double* a2, int numStages, const double* omega, Complex* H,
                                          int numBins);
    static void addCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                   const double* a2, int numStages, const double* omega, Complex* H, int numBins);

    // Magnitudes written or accumulated into out (decibels added, linear values
    // multiplied); in decibels every result below -200 is raised to -200 after
    // combining. These allocate temporaries.
    static void computeCascadeMagnitudes(const double* b0, const double* b1, const double* b2, const double* a1,
                                         const double* a2, int numStages, const double* omega, double* out, int numBins,
                                         bool inDecibels, bool accumulate);
    static void computeCascadeMagnitudesHz(const double* b0, const double* b1, const double* b2, const double* a1,
                                           const double* a2, int numStages, const double* hz, double sampleRate,
                                           double* out, int numBins, bool inDecibels, bool accumulate);

    // Closed-form magnitude of one section; decibels floored at -200.
    static void computeBiquadMagnitudes(double b0, double b1, double b2, double a1, double a2, const double* omega,
                                        double* out, int numBins, bool inDecibels);

    static void computeMagnitudes(const Complex* in, double* out, int count);
    static void computePhases(const Complex* in, double* out, int count);
    // dB of each value, values below lowAmplitude (and NaN) taking dB(lowAmplitude).
    static void amplitudesToDecibels(double* values, int count, double lowAmplitude);
    // values[k] = value wherever hz[k] > sampleRate / 2.
    static void overwriteAboveNyquist(const double* hz, double* values, int count, double sampleRate, double value);

    // Sum of the stage phases, each moved into (-2 pi, 0].
    static double computeCascadePhaseAt(const double* b0, const double* b1, const double* b2, const double* a1,
                                        const double* a2, int numStages, double omega);
    static void computeCascadePhases(const double* b0, const double* b1, const double* b2, const double* a1,
                                     const double* a2, int numStages, const double* omega, double* out, int n,
                                     bool accumulate);

    // Product of (z - root) over the first n roots that are not infinite.
    static Complex evaluateRootProduct(Complex z, const Complex* roots, int n);
    static void computeAnalogMagnitudes(const Complex* zeros, const Complex* poles, double gain, int order,
                                        const double* omega, double* out, int n);
    static void computeAnalogPhases(const Complex* zeros, const Complex* poles, double gain, int order,
                                    const double* omega, double* out, int n);

    // Bisection for the omega where a falling analog magnitude equals `magnitude`.
    // The gain is read through its pointer at every evaluation. When no bracket
    // is found within 2000 halvings or doublings, warns and returns startOmega.
    static double findAnalogFrequencyWithMagnitude(const Complex* zeros, const Complex* poles, const double* gain,
                                                   int order, double magnitude, double startOmega);
};

}  // namespace quill
