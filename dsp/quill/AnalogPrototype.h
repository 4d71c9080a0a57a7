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

    // Redesigns when dirty, then copies numPairs + hasRealPole roots of each kind.
    void computeRoots(Complex* outPoles, Complex* outZeros);

    void designButterworthLowpass();
    void designChebyshevLowpass();
    void designInverseChebyshevLowpass();
    void designButterworthLowShelf();
    void designChebyshevLowShelf();
    void designInverseChebyshevLowShelf();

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
