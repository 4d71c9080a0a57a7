/*
 * Computes the poles and zeros of a normalised analog lowpass or low shelf. Setters store a
 * parameter and mark the design dirty; computeRoots() redesigns if needed and copies the roots
 * out. One root stands for each conjugate pair, in slots 0 to numPairs - 1, and an odd order puts
 * its real root in slot numPairs. numPoles and numZeros count the finite roots with their
 * conjugates. The evaluation methods use the stored roots as they are and never redesign, so the
 * roots must be brought up to date first.
 */
#include "dsp/quill/AnalogPrototype.h"

#include <algorithm>
#include <limits>

#include "dsp/quill/EllipticPrototype.h"
#include "dsp/quill/RootSelection.h"

namespace quill {

namespace {
const Complex kJ(0.0, 1.0);
// Fills the zero slot of a pole that has no finite zero; numZeros leaves such slots out.
const Complex kInfinite(std::numeric_limits<double>::infinity(), 0.0);
}  // namespace

AnalogPrototype::AnalogPrototype()
    : order(2),
      approximationMethod(METHOD_BUTTERWORTH),
      prototypeMode(PROTOTYPE_LOWPASS),
      passbandRipple(3.0102999566398125),
      stopbandRejection(60.0),
      gain(0.0),
      referenceGain(0.0),
      chebyshevShelfFraction(0.95),
      inverseChebyshevShelfFraction(0.05),
      numPairs(1),
      hasRealPole(0),
      numPoles(2),
      numZeros(0),
      dirty(true) {
    // The roots match the default parameters from the start.
    designButterworthLowpass();
}

void AnalogPrototype::setOrder(int n) {
    // An order out of range is ignored and the previous one stays.
    if (n <= 0 || n > kMaxOrder || n == order) return;
    order = n;
    // Order 5 gives two pairs and one real root, three slots in all.
    numPairs = n / 2;
    hasRealPole = n % 2;
    dirty = true;
}

void AnalogPrototype::setApproximationMethod(int m) {
    if (m == approximationMethod) return;
    approximationMethod = m;
    dirty = true;
}

void AnalogPrototype::setPrototypeMode(int mode) {
    if (mode != PROTOTYPE_LOWPASS && mode != PROTOTYPE_LOWSHELF) return;
    prototypeMode = mode;
    dirty = true;
}

void AnalogPrototype::setGain(double dB) {
    if (dB == gain) return;
    gain = dB;
    dirty = true;
}

void AnalogPrototype::setReferenceGain(double dB) {
    if (dB == referenceGain) return;
    referenceGain = dB;
    dirty = true;
}

void AnalogPrototype::setPassbandRipple(double dB) {
    // Written as a negated test so that NaN is refused along with negative values.
    if (!(dB >= 0.0)) return;
    passbandRipple = dB;
    dirty = true;
}

void AnalogPrototype::setStopbandRejection(double dB) {
    if (!(dB >= 0.0)) return;
    stopbandRejection = dB;
    dirty = true;
}

void AnalogPrototype::designLowpass() {
    switch (approximationMethod) {
    case METHOD_BUTTERWORTH: designButterworthLowpass(); break;
    case METHOD_CHEBYSHEV: designChebyshevLowpass(); break;
    case METHOD_INVERSE_CHEBYSHEV: designInverseChebyshevLowpass(); break;
    case METHOD_ELLIPTIC: designEllipticLowpass(); break;
    default: break;
    }
}

// Each design method clears dirty itself once its roots are stored.
void AnalogPrototype::redesign() {
    if (prototypeMode == PROTOTYPE_LOWPASS) {
        designLowpass();
    } else if (prototypeMode == PROTOTYPE_LOWSHELF) {
        switch (approximationMethod) {
        case METHOD_BUTTERWORTH: designButterworthLowShelf(); break;
        case METHOD_CHEBYSHEV: designChebyshevLowShelf(); break;
        case METHOD_INVERSE_CHEBYSHEV: designInverseChebyshevLowShelf(); break;
        default: break;
        }
    }
}

void AnalogPrototype::computeRoots(Complex* outPoles, Complex* outZeros) {
    if (dirty) redesign();
    // Both arrays need room for this many entries, 3 for order 5. The zeros may include infinite
    // ones.
    const int count = numPairs + hasRealPole;
    for (int i = 0; i < count; ++i) {
        outPoles[i] = poles[i];
        outZeros[i] = zeros[i];
    }
}

// Angle of pair i, strictly between 0 and pi/2: order 4 gives pi/8 and 3 pi/8. Sine and cosine are
// therefore positive, which the designs rely on to place poles in the left half plane.
double AnalogPrototype::theta(int i) const { return (static_cast<double>(2 * i + 1) / order) * kPi * 0.5; }

void AnalogPrototype::designButterworthLowpass() {
    numPoles = order;
    numZeros = 0;
    const double r = std::pow(0.9999999999999998, -1.0 / order);
    const Complex jr(0.0, r);
    for (int i = 0; i < numPairs; ++i) {
        // j * r * exp(j theta) is r * (-sin theta + j cos theta), on a circle of radius
        // practically 1. Order 2 gives -0.7071 + 0.7071j.
        poles[i] = jr * exp(Complex(0.0, theta(i)));
        zeros[i] = kInfinite;
    }
    if (hasRealPole) {
        poles[numPairs] = Complex(-r);
        zeros[numPairs] = kInfinite;
    }
    dirty = false;
}

void AnalogPrototype::designChebyshevLowpass() {
    numPoles = order;
    numZeros = 0;
    const double d = dbToAmplitude(-passbandRipple);
    // Ripple factor: the default 3.0103 dB makes d * d one half and eps 1.
    const double eps = std::sqrt(1.0 / (d * d) - 1.0);
    const double v = 1.0 / eps;
    const double mu = asinhLog(v) / order;
    for (int i = 0; i < numPairs; ++i) {
        // Expands to -sin(theta) sinh(mu) + j cos(theta) cosh(mu), a point on an ellipse. With eps
        // 1 and order 2, mu is 0.4407 and the pole about -0.322 + 0.777j.
        poles[i] = kJ * cos(Complex(theta(i), -mu));
        zeros[i] = kInfinite;
    }
    if (hasRealPole) {
        poles[numPairs] = Complex(-std::sinh(mu));
        zeros[numPairs] = kInfinite;
    }
    dirty = false;
}

void AnalogPrototype::designInverseChebyshevLowpass() {
    numPoles = order;
    // An odd order has one zero at infinity, that of the real pole, which is not counted.
    numZeros = (order % 2 == 0) ? order : order - 1;
    const double d = dbToAmplitude(-stopbandRejection);
    const double x = 1.0 / (d * d) - 1.0;
    const double epsS = std::sqrt(x);
    const double mu = std::log(std::sqrt(x + 1.0) + epsS) / order;
    const double e = epsS / 0.9999999999999998;
    // acosh exists only from 1 up; below that a is 0 and k becomes 1.
    const double a = (e >= 1.0) ? acoshLog(e) : 0.0;
    // Scales the frequencies so that the half-power point, not the stopband edge, falls at 1. For
    // 60 dB and order 2, e is about 1000 and k about 22.4, which puts the zeros at 31.6 on the
    // imaginary axis.
    const double k = std::cosh(a / order);
    for (int i = 0; i < numPairs; ++i) {
        const double t = theta(i);
        zeros[i] = k / Complex(0.0, std::cos(t));
        // k over a Chebyshev-style pole. The reciprocal stays in the left half plane but is the
        // lower member of its pair; rootProduct() adds the conjugate, so either member serves.
        poles[i] = k / (kJ * cos(Complex(t, -mu)));
    }
    if (hasRealPole) {
        poles[numPairs] = Complex(-k / std::sinh(mu));
        zeros[numPairs] = kInfinite;
    }
    dirty = false;
}

// Both counts are N, or 0 when the shelf has (almost) no gain.
void AnalogPrototype::setShelfCounts() {
    // With both counts 0, evaluateResponseAt() gives exactly 1 and reads no root.
    const bool flat = std::fabs(gain - referenceGain) < 0.001;
    numPoles = flat ? 0 : order;
    numZeros = flat ? 0 : order;
}

void AnalogPrototype::designButterworthLowShelf() {
    // A reference of minus infinity means nothing passes beyond the shelf, which is a lowpass.
    if (referenceGain == -std::numeric_limits<double>::infinity()) {
        designButterworthLowpass();
        return;
    }
    setShelfCounts();
    const double n = order;
    const double gr = dbToAmplitude(referenceGain);
    const double gl = dbToAmplitude(gain);
    const double g0 = std::pow(gr, 1.0 / n);
    const double g = std::pow(gl, 1.0 / n);
    // The fraction reduces to gl / gr, so beta is (gl / gr) to the power -1 / (2n). This puts the
    // geometric mean of both gains at frequency 1: for 12 dB over 0 dB and order 2, poles have
    // radius 0.708, zeros 1.413, and the gain at 1 is 6 dB.
    const double beta = std::pow(std::sqrt((gl * gl - gr * gl) / (gr * gl - gr * gr)), -1.0 / n);
    for (int i = 0; i < numPairs; ++i) {
        const double s = std::sin(theta(i));
        const double c = std::cos(theta(i));
        // Zeros share the poles' angles and differ in radius by g / g0. Over n roots that makes gl
        // / gr at frequency 0, while the response tends to 1 at high frequencies: the reference
        // gain itself is not in the roots.
        zeros[i] = Complex(-g * beta * s / g0, g * beta * c / g0);
        poles[i] = Complex(-beta * s, beta * c);
    }
    if (hasRealPole) {
        poles[numPairs] = Complex(-beta);
        zeros[numPairs] = Complex(-g * beta / g0);
    }
    dirty = false;
}

void AnalogPrototype::designChebyshevLowShelf() {
    if (referenceGain == -std::numeric_limits<double>::infinity()) {
        designChebyshevLowpass();
        return;
    }
    setShelfCounts();
    const double n = order;
    const double gr = dbToAmplitude(referenceGain);
    const double gl = dbToAmplitude(gain);
    // Gain at the edge of the ripple band: with reference 0 and gain 12 dB the fraction 0.95 gives
    // 11.4 dB.
    const double gb = dbToAmplitude(referenceGain + chebyshevShelfFraction * gain);
    const double e = std::sqrt((gl * gl - gb * gb) / (gb * gb - gr * gr));
    const double q = std::sqrt(1.0 / (e * e) + 1.0);
    const double a = std::log(std::pow(gb * q + gl / e, 1.0 / n) / std::pow(gr, 1.0 / n));
    // This is asinh(1 / e) / n, the pole counterpart of mu in the lowpass design; a is the same
    // for the zeros.
    const double b = std::log(std::pow(1.0 / e + q, 1.0 / n));
    const double x = std::sqrt((gl * gl - gl * gr) / (gl * gr - gr * gr)) / e;
    // Moves the geometric mean of the two gains to frequency 1, as in the Butterworth shelf. Where
    // x is below 1, acosh is replaced by 0 and w is 1.
    const double w = 1.0 / std::cosh(((x >= 1.0) ? acoshLog(x) : 0.0) / n);
    const Complex jw(0.0, w);
    for (int i = 0; i < numPairs; ++i) {
        zeros[i] = jw * cos(Complex(theta(i), -a));
        poles[i] = jw * cos(Complex(theta(i), -b));
    }
    if (hasRealPole) {
        poles[numPairs] = Complex(-w * std::sinh(b));
        zeros[numPairs] = Complex(-w * std::sinh(a));
    }
    dirty = false;
}

void AnalogPrototype::designInverseChebyshevLowShelf() {
    if (referenceGain == -std::numeric_limits<double>::infinity()) {
        numPoles = order;
        numZeros = order;
        designInverseChebyshevLowpass();
        return;
    }
    setShelfCounts();
    const double n = order;
    const double gr = dbToAmplitude(referenceGain);
    const double gl = dbToAmplitude(gain);
    // Here the ripple lies beyond the shelf, so the edge gain is close to the reference: 0.6 dB
    // for 12 dB over 0 dB.
    const double gb = dbToAmplitude(referenceGain + inverseChebyshevShelfFraction * gain);
    const double e = std::sqrt((gl * gl - gb * gb) / (gb * gb - gr * gr));
    const double q = std::sqrt(e * e + 1.0);
    const double a = std::log(std::pow(gb * q + gr * e, 1.0 / n) / std::pow(gl, 1.0 / n));
    const double b = std::log(std::pow(e + q, 1.0 / n));
    const double x = e / std::sqrt((gl * gl - gl * gr) / (gl * gr - gr * gr));
    const double w = std::cosh(((x >= 1.0) ? acoshLog(x) : 0.0) / n);
    for (int i = 0; i < numPairs; ++i) {
        // Reciprocals of the Chebyshev form, since the ripple is in inverse frequency. Unlike the
        // lowpass, the zeros have real parts, and an odd order has a finite real zero too.
        zeros[i] = w / (kJ * cos(Complex(theta(i), -a)));
        poles[i] = w / (kJ * cos(Complex(theta(i), -b)));
    }
    if (hasRealPole) {
        zeros[numPairs] = Complex(-w / std::sinh(a));
        poles[numPairs] = Complex(-w / std::sinh(b));
    }
    dirty = false;
}

void AnalogPrototype::designEllipticLowpass() {
    numPoles = order;
    numZeros = (order % 2 == 0) ? order : order - 1;
    // The design takes amplitudes: 3.0103 dB of ripple is 0.7071 and 60 dB of rejection 0.001.
    const double gp = std::pow(10.0, -passbandRipple / 20.0);
    const double gs = std::pow(10.0, -stopbandRejection / 20.0);
    const elliptic_detail::Design d = elliptic_detail::design(order, gp, gs);
    if (hasRealPole) {
        poles[numPairs] = elliptic_detail::realPole(d);
        zeros[numPairs] = kInfinite;
    }
    for (int i = 0; i < numPairs; ++i) {
        zeros[i] = elliptic_detail::pairZero(d, i, order);
        poles[i] = elliptic_detail::pairPole(d, i, order);
    }
    dirty = false;
}

void AnalogPrototype::updateRoots() {
    if (dirty && prototypeMode == PROTOTYPE_LOWPASS) designLowpass();
    dirty = false;
}

namespace {

// Product over the stored roots of one kind: each pair contributes
// (s - r)(s - conj r), the real root of an odd count (s - r).
Complex rootProduct(const Complex* roots, int count, int realIndex, const Complex& s) {
    // Only the real part of the real root is used; an even count never reads that slot.
    Complex a = (count % 2) ? s - Complex(roots[realIndex].re) : Complex(1.0);
    for (int i = 0; i < count / 2; ++i) a = a * (s - roots[i]) * (s - conj(roots[i]));
    return a;
}

}  // namespace

Complex AnalogPrototype::evaluateResponseAt(Complex s) const {
    const int realIndex = std::max(numPairs + hasRealPole - 1, 0);
    const Complex a = rootProduct(zeros, numZeros, realIndex, s);
    const Complex b = rootProduct(poles, numPoles, realIndex, s);
    // No gain factor is applied, so a lowpass need not be 1 at frequency 0: the order 2 Chebyshev
    // with eps 1 gives 1 / 0.7071 = 1.414 there.
    return a / b;
}

double AnalogPrototype::evaluateMagnitudeAt(double w) const {
    const Complex h = evaluateResponseAt(Complex(0.0, w));
    return std::sqrt(h.re * h.re + h.im * h.im);
}

// Bisection that assumes the magnitude falls from low to high. A range of 1 takes 14 halvings to
// get below 1e-4. A magnitude not reached in the range ends up next to one of its ends.
double AnalogPrototype::findFrequencyForMagnitude(double magnitude, double low, double high) const {
    double result = (low + high) / 2.0;
    while (high - low > 1e-4) {
        const double m = (low + high) / 2.0;
        if (magnitude < evaluateMagnitudeAt(m))
            low = m;
        else
            high = m;
        result = (low + high) / 2.0;
    }
    return result;
}

// Both arrays must hold order entries and are changed in place. The counts and dirty stay as they
// were, so a redesign still pending would replace the loaded roots.
void AnalogPrototype::loadRoots(Complex* inZeros, Complex* inPoles) {
    cleanImaginaryParts(inZeros, order, 1e-11);
    cleanImaginaryParts(inPoles, order, 1e-11);
    selectUpperHalfPlane(inZeros, inZeros, order);
    selectUpperHalfPlane(inPoles, inPoles, order);
    const int count = numPairs + hasRealPole;
    // Reversed, so that the first selected root lands in the last slot, which for an odd order is
    // where the other methods look for the real one.
    std::reverse_copy(inZeros, inZeros + count, zeros);
    std::reverse_copy(inPoles, inPoles + count, poles);
}

}  // namespace quill
