// Poles and zeros of normalised analog prototypes (characteristic frequency
// 1 rad/s): low-pass and low-shelf, Butterworth, Chebyshev and inverse
// Chebyshev. One root of each conjugate pair is stored, then the real root of
// an odd order; the stored roots are redesigned only when a setting changed.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

class AnalogPrototype {
public:
    enum { METHOD_BUTTERWORTH = 1, METHOD_CHEBYSHEV = 2, METHOD_INVERSE_CHEBYSHEV = 3, METHOD_ELLIPTIC = 4 };
    enum { PROTOTYPE_LOWPASS = 1, PROTOTYPE_LOWSHELF = 2 };
    // Root storage per kind; orders above 2 * kMaxRoots do not fit and are ignored.
    static constexpr int kMaxRoots = 13;
    static constexpr int kMaxOrder = 2 * kMaxRoots;

    AnalogPrototype();
    ~AnalogPrototype() = default;

    void setOrder(int n);
    void setApproximationMethod(int m);
    void setPrototypeMode(int mode);
    void setGain(double dB);
    void setReferenceGain(double dB);
    // Ripple and rejection in dB; negative values and NaN are ignored, any
    // other value marks the prototype dirty even when unchanged.
    void setPassbandRipple(double dB);
    void setStopbandRejection(double dB);

    // Redesigns when dirty, then copies numPairs + hasRealPole roots of each kind.
    void computeRoots(Complex* outPoles, Complex* outZeros);

    void designButterworthLowpass();
    void designChebyshevLowpass();
    void designInverseChebyshevLowpass();
    void designButterworthLowShelf();
    void designChebyshevLowShelf();
    void designInverseChebyshevLowShelf();
    void designEllipticLowpass();

    // Redesign alone: runs the low-pass design of the method when dirty, then
    // clears dirty in every case.
    void updateRoots();
    // Response of the stored prototype at the complex frequency s, and its
    // magnitude at s = jw.
    Complex evaluateResponseAt(Complex s) const;
    double evaluateMagnitudeAt(double w) const;
    // Bisection for the frequency where a falling magnitude crosses the given value.
    double findFrequencyForMagnitude(double magnitude, double low, double high) const;
    // Stores roots computed elsewhere (order entries in each array, which are
    // cleaned and compacted in place); counts and dirty stay.
    void loadRoots(Complex* inZeros, Complex* inPoles);

    int order;
    int approximationMethod;
    int prototypeMode;
    double passbandRipple;
    double stopbandRejection;
    double gain;
    double referenceGain;
    double chebyshevShelfFraction;
    double inverseChebyshevShelfFraction;
    int numPairs;
    int hasRealPole;
    int numPoles;
    int numZeros;
    Complex zeros[kMaxRoots];
    Complex poles[kMaxRoots];
    bool dirty;

private:
    void redesign();
    void designLowpass();
    void setShelfCounts();
    double theta(int i) const;
};

// Logarithm forms used by the prototype formulas.
inline double acoshLog(double x) { return std::log(x + std::sqrt(x * x - 1.0)); }
inline double asinhLog(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }

// 10^(dB/20) as exp(dB * ln(10)/20).
inline double dbToAmplitude(double dB) { return std::exp(dB * 0.11512925464970228); }

constexpr double kPi = 3.141592653589793;

}  // namespace quill
