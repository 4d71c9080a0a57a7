/*
 * Turns the stored settings into digital filter stages. A design clamps and prewarps the
 * frequencies, has analogPrototype compute its roots, expands them to full conjugate lists,
 * transforms them to the wanted response and maps them into the z-plane; the roots then become
 * stages, scaled at a frequency chosen by mode. The direct form is built from those finished
 * stages. Design calls also write settings into analogPrototype, so one object must not run two
 * designs at once. Settings must be in place before the call, and output arrays are sized from
 * digitalOrder() and numStages().
 */
#include <array>
#include "dsp/quill/IirDesigner.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dsp/quill/FilterConversions.h"
#include "dsp/quill/FrequencyTransforms.h"

namespace quill {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

// Shared by all designers of the process, hence atomic; relaxed order is enough because the count
// guards no other data.
std::atomic<unsigned long> IirDesigner::designs{0};

IirDesigner::IirDesigner()
    : sampleRate(44100.0),
      frequency(1000.0),
      bandwidth(1.0),
      lowerBandEdge(707.1067811865474),
      upperBandEdge(1414.2135623730949),
      gain(-12.041199826559248),
      mode(LOWPASS),
      prototypeOrder(2) {}

void IirDesigner::setSampleRate(double fs) {
    // The comparison also rejects NaN, and a refused value leaves the old rate in force.
    if (fs > 0.0) sampleRate = fs;
}

// Places the edges bandwidth / 2 octaves either side of hz, so hz is their geometric mean: 1000 Hz
// and one octave give 707.1 and 1414.2. Writing the public bandwidth field alone does not move the
// edges; this must be called afterwards.
void IirDesigner::setFrequency(double hz) {
    frequency = hz;
    lowerBandEdge = hz / std::exp2(bandwidth / 2.0);
    upperBandEdge = lowerBandEdge * std::exp2(bandwidth);
}

void IirDesigner::setPrototypeOrder(int order) {
    // The prototype stores at most AnalogPrototype::kMaxOrder roots of each kind.
    if (order > 0 && order <= AnalogPrototype::kMaxOrder) prototypeOrder = order;
}

void IirDesigner::setApproximationMethod(int method) { analogPrototype.setApproximationMethod(method); }

void IirDesigner::setMode(int m) {
    // The cast turns a negative m into a large unsigned value, so one comparison checks both ends
    // of the range.
    if (static_cast<unsigned>(m) <= 7u) mode = m;
}

bool IirDesigner::isBandMode() const { return mode == BANDPASS || mode == BANDSTOP || mode == PEAK; }

bool IirDesigner::usesShelfPrototype() const {
    return mode == BYPASS || mode == LOW_SHELF || mode == HIGH_SHELF || mode == PEAK;
}

// The band transforms split each prototype root in two, which doubles the order.
int IirDesigner::digitalOrder() const { return isBandMode() ? 2 * prototypeOrder : prototypeOrder; }

int IirDesigner::numStages() const { return (digitalOrder() + 1) / 2; }

// Keeps the frequencies below fs / 2, where the tangent in prewarp diverges, and f1 below f2, so
// that positive edges never give an empty band. At 44100 Hz the cap is 22027.95, so edges of 25000
// and 30000 become f2 = 22027.95 and f1 = 22005.92.
IirDesigner::Edges IirDesigner::clampedEdges() const {
    const double cap = 0.4995 * sampleRate;
    Edges e{};
    e.f = std::min(cap, frequency);
    e.f2 = std::min(cap, upperBandEdge);
    e.f1 = std::min(0.999 * e.f2, lowerBandEdge);
    return e;
}

// tan(pi f / fs), evaluated as tan(0.5 * (f * 2pi / fs)).
double IirDesigner::prewarp(double hz) const { return std::tan(0.5 * (hz * kTwoPi / sampleRate)); }

void IirDesigner::computeRoots(Complex* poles, Complex* zeros) {
    const int n = digitalOrder();
    const int order = prototypeOrder;
    analogPrototype.setPrototypeMode(usesShelfPrototype() ? AnalogPrototype::PROTOTYPE_LOWSHELF
                                                          : AnalogPrototype::PROTOTYPE_LOWPASS);
    const Edges e = clampedEdges();
    const double twoFs = sampleRate + sampleRate;
    // bilinearTransform multiplies by 0.5 / fs, which cancels twoFs and leaves the bare tangent,
    // so the analog cutoff lands on the requested digital frequency.
    const double w = twoFs * prewarp(e.f);
    const double w1 = twoFs * prewarp(e.f1);
    const double w2 = twoFs * prewarp(e.f2);

    analogPrototype.setOrder(order);
    analogPrototype.setGain(gain);
    // Relies on the enum order: modes 1 to 4 are the plain filters and get a reference of minus
    // infinity dB, an amplitude of 0; the shelf-based modes get 0 dB.
    analogPrototype.setReferenceGain(mode >= LOWPASS && mode <= BANDSTOP ? -std::numeric_limits<double>::infinity()
                                                                         : 0.0);

    // Fixed storage: a design may run on the audio thread and never allocates.
    std::array<Complex, AnalogPrototype::kMaxOrder> expandedPoles, expandedZeros;

    const int method = analogPrototype.approximationMethod;
    // prototypeToHighShelf exchanges poles and zeros, which also exchanges the roles of the two
    // Chebyshev types. Asking the prototype for the opposite type cancels that.
    const bool exchange = mode == HIGH_SHELF && (method == AnalogPrototype::METHOD_CHEBYSHEV ||
                                                 method == AnalogPrototype::METHOD_INVERSE_CHEBYSHEV);
    if (exchange) {
        analogPrototype.setApproximationMethod(method == AnalogPrototype::METHOD_CHEBYSHEV
                                                   ? AnalogPrototype::METHOD_INVERSE_CHEBYSHEV
                                                   : AnalogPrototype::METHOD_CHEBYSHEV);
    }
    analogPrototype.computeRoots(poles, zeros);
    // Restored at once, since getBiquadCascadeCoefficients reads approximationMethod later and the
    // user's setting must survive the design.
    if (exchange) analogPrototype.setApproximationMethod(method);

    // The prototype delivers one root per conjugate pair and, for an odd order, the real root
    // last. Order 5 has pairs = 2, so entries 0 to 3 hold the two pairs and entry 4 the real root.
    // The copy also frees poles and zeros to receive the transformed roots, which the band
    // transforms need, as they overwrite entries before reading all inputs.
    const int pairs = order / 2;
    for (int i = 0; i < pairs; ++i) {
        expandedPoles[2 * i] = poles[i];
        expandedPoles[2 * i + 1] = conj(poles[i]);
        expandedZeros[2 * i] = zeros[i];
        expandedZeros[2 * i + 1] = conj(zeros[i]);
    }
    if (order % 2) {
        expandedPoles[order - 1] = poles[pairs];
        expandedZeros[order - 1] = zeros[pairs];
    }

    const Complex* ep = expandedPoles.data();
    const Complex* ez = expandedZeros.data();
    switch (mode) {
    case HIGHPASS: prototypeToHighpass(ep, ez, poles, zeros, order, w); break;
    case BANDPASS:
    case PEAK: prototypeToBandpass(ep, ez, poles, zeros, order, w1, w2); break;
    case BANDSTOP: prototypeToBandstop(ep, ez, poles, zeros, order, w1, w2); break;
    case HIGH_SHELF: prototypeToHighShelf(ep, ez, poles, zeros, order, w); break;
    default: prototypeToLowpass(ep, ez, poles, zeros, order, w); break;
    }
    bilinearTransform(poles, n, zeros, n, sampleRate);
}

void IirDesigner::getBiquadCascadeCoefficients(double* b0, double* b1, double* b2, double* a1, double* a2) {
    designs.fetch_add(1, std::memory_order_relaxed);
    const int n = digitalOrder();
    const int m = numStages();
    const int order = prototypeOrder;
    analogPrototype.setPrototypeMode(usesShelfPrototype() ? AnalogPrototype::PROTOTYPE_LOWSHELF
                                                          : AnalogPrototype::PROTOTYPE_LOWPASS);

    const bool shelfLike = mode == LOW_SHELF || mode == HIGH_SHELF || mode == PEAK;
    // A shelf or peak within 0.001 dB of flat is delivered as identity stages. All m stages are
    // filled, so the caller can run the cascade unchanged.
    if (mode == BYPASS || (shelfLike && std::fabs(gain) <= 0.001)) {
        for (int i = 0; i < m; ++i) {
            b0[i] = 1.0;
            b1[i] = b2[i] = a1[i] = a2[i] = 0.0;
        }
        return;
    }

    std::array<Complex, 2 * AnalogPrototype::kMaxOrder> poles, zeros;
    computeRoots(poles.data(), zeros.data());
    polesAndZerosToBiquads(poles.data(), zeros.data(), n, b0, b1, b2, a1, a2);

    // The reference frequency must avoid the zeros: DC for low-pass, band-stop, high shelf and
    // peak, and half the sample rate for high-pass and low shelf.
    double w = 0.0;
    if (mode == HIGHPASS || mode == LOW_SHELF) {
        w = kPi;
    } else if (mode == BANDPASS) {
        const Edges e = clampedEdges();
        // Undoes the prewarping of the analog band centre: tangents 0.1 and 0.4 have the geometric
        // mean 0.2, so w = 2 atan(0.2) = 0.395 radians per sample.
        w = 2.0 * std::atan(std::sqrt(prewarp(e.f1) * prewarp(e.f2)));
    }

    double g = 1.0;
    const AnalogPrototype& proto = analogPrototype;
    const bool even = order % 2 == 0;
    if (proto.prototypeMode == AnalogPrototype::PROTOTYPE_LOWSHELF &&
        proto.approximationMethod == AnalogPrototype::METHOD_INVERSE_CHEBYSHEV && even) {
        // The decibel figure is divided by m because the factor is applied to each stage.
        g = dbToAmplitude(-(proto.chebyshevShelfFraction - 1.0) * gain / m);
    } else if (proto.prototypeMode == AnalogPrototype::PROTOTYPE_LOWPASS &&
               proto.approximationMethod == AnalogPrototype::METHOD_CHEBYSHEV && even) {
        // An even-order Chebyshev response sits at the bottom of its ripple at the reference
        // frequency. The power shares that level among the stages: order 4 has two as low-pass,
        // each taking bottom^(1/2), and four as band-pass, each taking bottom^(1/4).
        const double bottom = dbToAmplitude(-proto.passbandRipple);
        const double power = (mode == BANDPASS || mode == BANDSTOP) ? 1.0 / order : 2.0 / order;
        g = std::pow(bottom, power);
    }
    normalizeStageGains(b0, b1, b2, a1, a2, w, m, g);
}

void IirDesigner::computeDirectFormCoefficients(double* numerator, double* denominator) {
    const int m = numStages();
    // These vectors allocate, unlike the cascade call, so this is not for the audio thread. It
    // also adds one to the design count.
    std::vector<double> b0(m), b1(m), b2(m), a1(m), a2(m);
    getBiquadCascadeCoefficients(b0.data(), b1.data(), b2.data(), a1.data(), a2.data());
    FilterConversions::cascadeToPolynomials(m, b0.data(), b1.data(), b2.data(), a1.data(), a2.data(), numerator,
                                            denominator);
}

}  // namespace quill
