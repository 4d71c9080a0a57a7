/*
 * Evaluates digital cascades on the unit circle and analog root lists on the imaginary axis, as
 * complex values, magnitudes, decibels or phases. Cascade magnitudes pass through the complex
 * spectrum in a temporary buffer, a single biquad has a closed form that avoids complex
 * arithmetic, and cascade phases are summed stage by stage. The frequency search repeatedly calls
 * the analog magnitude, first to bracket the target and then to bisect. Nothing is kept between
 * calls.
 */
#include "dsp/quill/FilterAnalyzer.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace quill {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDbPerNeper = 8.685889638065037;
constexpr double kFloorDb = -200.0;
// 2^-52, the spacing of doubles just above 1; the search below uses it as a relative tolerance.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr int kMaxBracketSteps = 2000;
constexpr int kMaxBisectionSteps = 1000;
const char* const kSlowConvergence = "Slow convergence in FilterAnalyzer::findAnalogFrequencyWithMagnitude";

inline double dB(double x) { return kDbPerNeper * std::log(x); }

// |H(j omega)| of the analog filter.
double analogMagnitude(const Complex* zeros, const Complex* poles, double gain, int order, double omega) {
    // Both lists are read over `order` entries, so a filter with fewer zeros than poles has to
    // fill up its zero list with infinite entries, which the product skips.
    const Complex s(0.0, omega);
    const Complex z = FilterAnalyzer::evaluateRootProduct(s, zeros, order);
    const Complex p = FilterAnalyzer::evaluateRootProduct(s, poles, order);
    return abs((gain * z) / p);
}
}  // namespace

void printWarning(const char* text) { std::printf("%s %s", text, "\n"); }

namespace {
// z^-1 and z^-2 of one evaluation point, the reciprocal of |z|^2 formed once.
struct InversePowers {
    Complex u;
    Complex u2;
};

inline InversePowers inversePowers(double x, double y) {
    // Uses 1/z = conj(z) / |z|^2. For z = 2j, r is 0.25, u is -0.5j and u2 is -0.25. z must not be
    // 0.
    const double r = 1.0 / (x * x + y * y);
    const Complex u(x * r, -y * r);
    return {u, u * u};
}

inline Complex stageAt(double b0, double b1, double b2, double a1, double a2, const InversePowers& p) {
    const Complex num = b0 + b1 * p.u + b2 * p.u2;
    const Complex den = 1.0 + a1 * p.u + a2 * p.u2;
    return num / den;
}

inline Complex cascadeAt(const double* b0, const double* b1, const double* b2, const double* a1, const double* a2,
                         int numStages, const InversePowers& p) {
    // Starting from 1 makes an empty cascade transparent. The powers in p are shared by all
    // stages, so they are computed once per frequency.
    Complex h(1.0, 0.0);
    for (int i = 0; i < numStages; ++i) h = h * stageAt(b0[i], b1[i], b2[i], a1[i], a2[i], p);
    return h;
}
}  // namespace

Complex FilterAnalyzer::evaluateBiquadAt(double b0, double b1, double b2, double a1, double a2, Complex z) {
    return stageAt(b0, b1, b2, a1, a2, inversePowers(z.re, z.im));
}

Complex FilterAnalyzer::evaluateCascadeAt(const double* b0, const double* b1, const double* b2, const double* a1,
                                          const double* a2, int numStages, const Complex& z) {
    return cascadeAt(b0, b1, b2, a1, a2, numStages, inversePowers(z.re, z.im));
}

void FilterAnalyzer::computeCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                            const double* a2, int numStages, const double* omega, Complex* H,
                                            int numBins, int combineMode) {
    // Replacing is done as multiplying into ones, so this has to precede the check that rejects
    // unknown modes. In the other two modes H must already hold valid values.
    if (combineMode == COMBINE_REPLACE) {
        for (int k = 0; k < numBins; ++k) H[k] = Complex(1.0, 0.0);
        combineMode = COMBINE_MULTIPLY;
    }
    if (combineMode != COMBINE_MULTIPLY && combineMode != COMBINE_ADD) return;
    for (int k = 0; k < numBins; ++k) {
        // The point is z = e^(j omega), hence cosine and sine as its real and imaginary parts.
        const Complex p =
            cascadeAt(b0, b1, b2, a1, a2, numStages, inversePowers(std::cos(omega[k]), std::sin(omega[k])));
        H[k] = combineMode == COMBINE_MULTIPLY ? H[k] * p : H[k] + p;
    }
}

void FilterAnalyzer::multiplyByCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                               const double* a2, int numStages, const double* omega, Complex* H,
                                               int numBins) {
    computeCascadeSpectrum(b0, b1, b2, a1, a2, numStages, omega, H, numBins, COMBINE_MULTIPLY);
}

void FilterAnalyzer::addCascadeSpectrum(const double* b0, const double* b1, const double* b2, const double* a1,
                                        const double* a2, int numStages, const double* omega, Complex* H, int numBins) {
    computeCascadeSpectrum(b0, b1, b2, a1, a2, numStages, omega, H, numBins, COMBINE_ADD);
}

void FilterAnalyzer::computeCascadeMagnitudes(const double* b0, const double* b1, const double* b2, const double* a1,
                                              const double* a2, int numStages, const double* omega, double* out,
                                              int numBins, bool inDecibels, bool accumulate) {
    // Also keeps a negative count from becoming a huge vector size.
    if (numBins <= 0) return;
    std::vector<Complex> h(numBins);
    // The local buffer is filled afresh whatever `accumulate` says; combining with earlier results
    // happens on the magnitudes, in `out`.
    computeCascadeSpectrum(b0, b1, b2, a1, a2, numStages, omega, h.data(), numBins, COMBINE_REPLACE);
    std::vector<double> m(numBins);
    computeMagnitudes(h.data(), m.data(), numBins);
    if (inDecibels) {
        for (int k = 0; k < numBins; ++k) {
            // A zero magnitude gives minus infinity through the logarithm, and NaN gets the same
            // value by failing the comparison. Both end at the floor in the next loop.
            const double d = m[k] >= 0.0 ? dB(m[k]) : -std::numeric_limits<double>::infinity();
            out[k] = accumulate ? out[k] + d : d;
        }
        // Flooring follows the addition, so -150 plus -100 is stored as -200. A further
        // accumulating call then starts from -200, not from the true -250.
        for (int k = 0; k < numBins; ++k)
            if (out[k] < kFloorDb) out[k] = kFloorDb;
    } else {
        for (int k = 0; k < numBins; ++k) out[k] = accumulate ? out[k] * m[k] : m[k];
    }
}

void FilterAnalyzer::computeCascadeMagnitudesHz(const double* b0, const double* b1, const double* b2, const double* a1,
                                                const double* a2, int numStages, const double* hz, double sampleRate,
                                                double* out, int numBins, bool inDecibels, bool accumulate) {
    if (numBins <= 0) return;
    // Converts hertz to radians per sample: 11025 Hz at a rate of 44100 becomes pi / 2.
    const double scale = kTwoPi / sampleRate;
    std::vector<double> omega(numBins);
    for (int k = 0; k < numBins; ++k) omega[k] = hz[k] * scale;
    computeCascadeMagnitudes(b0, b1, b2, a1, a2, numStages, omega.data(), out, numBins, inDecibels, accumulate);
}

void FilterAnalyzer::computeBiquadMagnitudes(double b0, double b1, double b2, double a1, double a2, const double* omega,
                                             double* out, int numBins, bool inDecibels) {
    // Expands |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle into a constant, a cos(omega) and a
    // cos(2 omega) term, and the denominator likewise with a leading 1. For b = (1, 1, 0) the
    // numerator is 2 + 2 cos(omega): 4 at DC, 0 at Nyquist.
    const double numConst = b0 * b0 + b1 * b1 + b2 * b2;
    const double numC = 2.0 * b1 * (b0 + b2);
    const double numC2 = 2.0 * b0 * b2;
    const double denConst = 1.0 + a1 * a1 + a2 * a2;
    const double denC = 2.0 * (a1 + a1 * a2);
    const double denC2 = 2.0 * a2;
    for (int k = 0; k < numBins; ++k) {
        const double c = std::cos(omega[k]);
        // The double-angle identity gives cos(2 omega) without a second cosine call.
        const double c2 = 2.0 * c * c - 1.0;
        const double h2 = (numConst + numC * c + numC2 * c2) / (denConst + denC * c + denC2 * c2);
        out[k] = std::sqrt(h2);
    }
    if (!inDecibels) return;
    // 1e-10 is exactly -200 dB, so the curve meets the floor without a step. NaN fails the
    // comparison and takes the floor too.
    for (int k = 0; k < numBins; ++k) out[k] = out[k] >= 1e-10 ? dB(out[k]) : kFloorDb;
}

void FilterAnalyzer::computeMagnitudes(const Complex* in, double* out, int count) {
    for (int k = 0; k < count; ++k) out[k] = abs(in[k]);
}

void FilterAnalyzer::computePhases(const Complex* in, double* out, int count) {
    // Each bin is taken on its own, with no unwrapping from one bin to the next.
    for (int k = 0; k < count; ++k) out[k] = arg(in[k]);
}

void FilterAnalyzer::amplitudesToDecibels(double* values, int count, double lowAmplitude) {
    // With lowAmplitude = 0.001 the floor is -60 dB, and an input of 0.0001 yields -60 rather than
    // -80. A lowAmplitude of 0 gives a floor of minus infinity.
    const double floorDb = dB(lowAmplitude);
    for (int k = 0; k < count; ++k) values[k] = values[k] >= lowAmplitude ? dB(values[k]) : floorDb;
}

void FilterAnalyzer::overwriteAboveNyquist(const double* hz, double* values, int count, double sampleRate,
                                           double value) {
    // The comparison below is strict, so a bin exactly at half the rate keeps its value.
    const double nyquist = 0.5 * sampleRate;
    for (int k = 0; k < count; ++k)
        if (hz[k] > nyquist) values[k] = value;
}

double FilterAnalyzer::computeCascadePhaseAt(const double* b0, const double* b1, const double* b2, const double* a1,
                                             const double* a2, int numStages, double omega) {
    const Complex z = exp(Complex(0.0, omega));
    double phase = 0.0;
    for (int i = 0; i < numStages; ++i) {
        double phi = arg(evaluateBiquadAt(b0[i], b1[i], b2[i], a1[i], a2[i], z));
        // A stage phase of 0.5 becomes about -5.783. Shifting per stage, before the sum, lets the
        // total run far below -2 pi instead of folding the whole cascade into one turn.
        if (phi > 0.0) phi -= kTwoPi;
        phase += phi;
    }
    return phase;
}

void FilterAnalyzer::computeCascadePhases(const double* b0, const double* b1, const double* b2, const double* a1,
                                          const double* a2, int numStages, const double* omega, double* out, int n,
                                          bool accumulate) {
    for (int k = 0; k < n; ++k) {
        const double phase = computeCascadePhaseAt(b0, b1, b2, a1, a2, numStages, omega[k]);
        // Phases of filters in series add, so accumulation is a sum here, where linear magnitudes
        // need a product.
        out[k] = accumulate ? out[k] + phase : phase;
    }
}

Complex FilterAnalyzer::evaluateRootProduct(Complex z, const Complex* roots, int n) {
    // An infinite root would make the whole product infinite, so it counts as a factor of 1, as
    // does an empty list. n counts list entries, infinite ones included.
    Complex p(1.0, 0.0);
    for (int i = 0; i < n; ++i)
        if (!isInfinite(roots[i])) p = p * (z - roots[i]);
    return p;
}

void FilterAnalyzer::computeAnalogMagnitudes(const Complex* zeros, const Complex* poles, double gain, int order,
                                             const double* omega, double* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = analogMagnitude(zeros, poles, gain, order, omega[k]);
}

void FilterAnalyzer::computeAnalogPhases(const Complex* zeros, const Complex* poles, double gain, int order,
                                         const double* omega, double* out, int n) {
    for (int k = 0; k < n; ++k) {
        const Complex s(0.0, omega[k]);
        const Complex z = evaluateRootProduct(s, zeros, order);
        const Complex p = evaluateRootProduct(s, poles, order);
        // The gain takes part because a negative one turns the phase by pi.
        out[k] = arg((gain * z) / p);
    }
}

// First brackets the target, with magnitude at least `magnitude` at lo and at most that at hi,
// then halves the interval. The response has to fall with frequency for this ordering to mean
// anything, and startOmega must be above 0, since halving or doubling 0 leaves it in place.
double FilterAnalyzer::findAnalogFrequencyWithMagnitude(const Complex* zeros, const Complex* poles, const double* gain,
                                                        int order, double magnitude, double startOmega) {
    const double a = magnitude;
    auto m = [&](double w) { return analogMagnitude(zeros, poles, *gain, order, w); };

    // A target the response never reaches would halve or double forever.
    double lo = startOmega;
    int steps = 0;
    while (a > m(lo)) {
        if (++steps > kMaxBracketSteps) {
            printWarning(kSlowConvergence);
            return startOmega;
        }
        lo *= 0.5;
    }
    // For a single pole at -1, gain 1, target 0.5 and start 1, the magnitude at 1 is 0.707, so lo
    // stays at 1. One doubling reaches 0.447 and the bracket is 1 to 2.
    double hi = startOmega;
    steps = 0;
    while (m(hi) > a) {
        if (++steps > kMaxBracketSteps) {
            printWarning(kSlowConvergence);
            return startOmega;
        }
        hi *= 2.0;
    }

    // Relative to the target, so small and large magnitudes are matched to a similar number of
    // digits.
    const double tol = a * kEpsilon;
    double w = (lo + hi) * 0.5;
    double mw = m(w);
    if (std::fabs(mw - a) <= tol) return w;

    int count = 0;
    for (;;) {
        const double prev = w;
        // Too large a magnitude means w is too low, so w becomes the lower end before the new
        // midpoint is formed. In the example above, 1.5 gives 0.555 and moves lo, then 1.75 gives
        // 0.496 and moves hi, leading to 1.625 on the way to sqrt(3).
        if (mw > a) {
            lo = w;
            w = (w + hi) * 0.5;
        } else if (mw < a) {
            hi = w;
            w = (lo + w) * 0.5;
        }
        mw = m(w);
        ++count;
        // Stops when the step falls below the resolution of a double at w, or when the magnitude
        // matches. If neither branch above moved w, the step is 0 and a positive w ends the loop
        // here.
        const bool converged = std::fmin(w, prev) * kEpsilon > std::fabs(w - prev) || std::fabs(mw - a) <= tol;
        // Tested before `converged`, so a search that converges exactly on the last permitted step
        // still warns.
        if (count >= kMaxBisectionSteps) {
            printWarning(kSlowConvergence);
            return w;
        }
        if (converged) return w;
    }
}

}  // namespace quill
