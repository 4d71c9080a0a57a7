// Designs a digital IIR filter of a response mode from an analog prototype and
// delivers it as second-order stages in double precision:
//   stage i = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// A small value object: set rate, method, order, frequency and mode, design once.
#pragma once

#include <atomic>

#include "dsp/quill/AnalogPrototype.h"
#include "dsp/quill/Complex.h"

namespace quill {

class IirDesigner {
public:
    enum { BYPASS = 0, LOWPASS = 1, HIGHPASS = 2, BANDPASS = 3, BANDSTOP = 4, LOW_SHELF = 5, HIGH_SHELF = 6, PEAK = 7 };

    IirDesigner();
    ~IirDesigner() = default;

    void setSampleRate(double fs);
    void setFrequency(double hz);
    void setPrototypeOrder(int order);
    void setApproximationMethod(int method);
    void setMode(int mode);

    // Order n of the digital filter (2N for the band modes and the peak) and
    // its stage count ceil(n/2): the sizes of the output arrays below.
    int digitalOrder() const;
    int numStages() const;

    // Each array receives numStages() entries. Every call counts as one design.
    void getBiquadCascadeCoefficients(double* b0, double* b1, double* b2, double* a1, double* a2);
    // digitalOrder() poles and zeros in the z-plane.
    void computeRoots(Complex* poles, Complex* zeros);
    // Numerator and denominator in z^-1, 2 * numStages() + 1 coefficients each.
    void computeDirectFormCoefficients(double* numerator, double* denominator);

    // Designs made by getBiquadCascadeCoefficients in this process so far.
    static unsigned long designCount() { return designs.load(std::memory_order_relaxed); }

    double sampleRate;
    double frequency;
    double bandwidth;
    double lowerBandEdge;
    double upperBandEdge;
    double gain;
    int mode;
    int prototypeOrder;
    AnalogPrototype analogPrototype;

private:
    static std::atomic<unsigned long> designs;

    struct Edges {
        double f;   // clamped frequency of the single-edge modes
        double f1;  // clamped band edges
        double f2;
    };
    bool isBandMode() const;
    bool usesShelfPrototype() const;
    Edges clampedEdges() const;
    double prewarp(double hz) const;
};

}  // namespace quill
