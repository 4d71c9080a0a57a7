/*
 * Turns a filter type, a frequency and the settings into the coefficients of two series stages and
 * an input gain. The setters store their value and call design(), which works out one set of
 * terms, picks the formula by type and writes stage1, stage2 and gain together; processSample then
 * reads these and the cascade flag. q, gainA and morph have no setter, so a caller writes them
 * into settings and calls design() itself. magnitudeAt evaluates a finished stage, both for the
 * response curve and inside design(), where it levels the resonator.
 */
#include "effects/tonelift/DualBiquad.h"

#include <cmath>
#include <complex>

namespace Tonelift {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Computed on every design whatever the type. n is the normaliser 1 / (1 + alpha), p the one-pole
// feedback, and h half of what the first-order shelf gain exceeds 1 by.
struct Terms {
    double cs, sn, alpha, n, p, t, h, s;
};

BiquadStage onePoleLowPass(const Terms& k) {
    BiquadStage c;
    // Feeding in 1 - p against a feedback of p makes the gain at 0 Hz exactly 1.
    c.b0 = 1.0 - k.p;
    c.a1 = k.p;
    return c;
}

BiquadStage onePoleHighPass(const Terms& k) {
    BiquadStage c;
    c.b0 = 0.5 * (1.0 + k.p);
    // The opposite pair puts a zero at 0 Hz; half of 1 + p makes the gain at Nyquist 1.
    c.b1 = -c.b0;
    c.a1 = k.p;
    return c;
}

// The shared denominator of the second-order designs.
BiquadStage poles(const Terms& k) {
    BiquadStage c;
    c.a1 = 2.0 * k.cs * k.n;
    c.a2 = (k.alpha - 1.0) * k.n;
    return c;
}

BiquadStage lowPass(const Terms& k) {
    BiquadStage c = poles(k);
    // The three b's sum to 1 - a1 - a2, so 0 Hz passes at gain 1. At a quarter of the rate with q
    // 0.7071, cs is 0 and n 0.5858: b1 is 0.5858, b0 and b2 are 0.2929, a2 is -0.1716, and the
    // gain is 1.1716 / 1.1716.
    c.b1 = (1.0 - k.cs) * k.n;
    c.b0 = c.b2 = 0.5 * c.b1;
    return c;
}

BiquadStage highPass(const Terms& k) {
    BiquadStage c = poles(k);
    c.b1 = -(1.0 + k.cs) * k.n;
    c.b0 = c.b2 = -0.5 * c.b1;
    return c;
}

// First-order shelf with k and h; the sign picks the low (+1) or high (-1) shelf.
BiquadStage firstOrderShelf(double kk, double h, double sign) {
    BiquadStage c;
    // The shelf end reaches 1 + 2h, which is a squared, while the other end of the spectrum stays
    // at 1.
    c.b0 = 1.0 + h + sign * h * kk;
    c.b1 = sign > 0.0 ? h + kk + h * kk : kk - h + h * kk;
    c.a1 = -kk;
    return c;
}

}  // namespace

DualBiquad::DualBiquad() { design(); }

void DualBiquad::setSampleRate(double rate) {
    // A NaN rate fails this test too. Rate and period must change together, as design() reads
    // both.
    if (rate > 0.0) {
        settings.rate = rate;
        settings.period = 1.0 / rate;
    }
    gain = 1.0;
    design();
}

void DualBiquad::setType(int32_t type) {
    settings.type = type;
    gain = 1.0;
    design();
}

void DualBiquad::setCascade(int32_t on) {
    settings.cascade = on;
    cascade = on != 0;
    gain = 1.0;
    clearState();
    design();
}

void DualBiquad::setFrequency(double hz) {
    frequency = hz;
    gain = 1.0;
    design();
}

void DualBiquad::clearState() {
    for (auto& s : state)
        for (double& v : s) v = 0.0;
}

void DualBiquad::clearSecondStage() {
    for (double& v : state[1]) v = 0.0;
}

void DualBiquad::design() {
    const int32_t type = settings.type;
    double q = settings.q;
    double a = settings.gainA;
    // Two equal stages keep the response of one.
    if (cascade) {
        // The gain reached is a squared, so each of two stages takes the root of a: gainA 2 asks
        // for 4, and two stages at 1.4142 give 2 each.
        if (type == kPeak || type == kFirstOrderLowShelf || type == kFirstOrderHighShelf) {
            a = std::sqrt(a);
        } else if (type == kLowShelf || type == kHighShelf) {
            a = std::sqrt(a);
            q = std::sqrt(q);
        } else {
            // A second-order low or high pass has gain q at f, so q 0.5 becomes 0.7071 per stage
            // and the product is 0.5 again.
            q = std::sqrt(q);
        }
    }
    const double f = frequency;
    const double T = settings.period;
    const double w = 2.0 * kPi * f * T;
    Terms k;
    k.cs = std::cos(w);
    k.sn = std::sin(w);
    k.alpha = k.sn / (2.0 * q);
    k.n = 1.0 / (1.0 + k.alpha);
    k.p = std::exp(-2.0 * kPi * f * T);
    k.t = std::tan(kPi * f * T);
    k.h = 0.5 * (a * a - 1.0);
    k.s = std::sqrt(a) * k.sn / q;

    BiquadStage one;
    BiquadStage two;
    bool same = true;
    switch (type) {
    case kOnePoleLowPass: one = onePoleLowPass(k); break;
    case kLowPass:
    case kLowPassPair: one = lowPass(k); break;
    case kLowPassThenOnePole:
        one = lowPass(k);
        two = onePoleLowPass(k);
        same = false;
        break;
    case kOnePoleHighPass: one = onePoleHighPass(k); break;
    case kHighPass:
    case kHighPassPair: one = highPass(k); break;
    case kHighPassThenOnePole:
        one = highPass(k);
        two = onePoleHighPass(k);
        same = false;
        break;
    case kBandPass:
        one = poles(k);
        // q * alpha equals sn / 2, which makes the peak gain q rather than 1.
        one.b0 = q * k.alpha * k.n;
        one.b2 = -one.b0;
        break;
    case kNotch:
        one = poles(k);
        one.b0 = one.b2 = k.n;
        one.b1 = -2.0 * k.cs * k.n;
        break;
    case kPeak: {
        // The poles use alpha / a and the zeros alpha * a, so n does not fit here; at f their
        // ratio leaves a gain of a squared.
        const double m = 1.0 / (1.0 + k.alpha / a);
        one.a1 = 2.0 * k.cs * m;
        one.a2 = (k.alpha / a - 1.0) * m;
        one.b0 = (1.0 + k.alpha * a) * m;
        one.b1 = -2.0 * k.cs * m;
        one.b2 = (1.0 - k.alpha * a) * m;
        break;
    }
    case kFirstOrderLowShelf:
        // Between 0.999 and 1.0001 the stage keeps its defaults and passes the input through. The
        // cut moves the pole by a squared, which makes it the inverse of the boost by the same
        // factor.
        if (a > 1.0001)
            one = firstOrderShelf((k.t - 1.0) / (k.t + 1.0), k.h, 1.0);
        else if (a < 0.999)
            one = firstOrderShelf((k.t - a * a) / (k.t + a * a), k.h, 1.0);
        break;
    case kLowShelf: {
        const double m = 1.0 / ((a + 1.0) + (a - 1.0) * k.cs + k.s);
        one.a1 = 2.0 * ((a - 1.0) + (a + 1.0) * k.cs) * m;
        one.a2 = -((a + 1.0) + (a - 1.0) * k.cs - k.s) * m;
        one.b0 = a * ((a + 1.0) - (a - 1.0) * k.cs + k.s) * m;
        one.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * k.cs) * m;
        one.b2 = a * ((a + 1.0) - (a - 1.0) * k.cs - k.s) * m;
        break;
    }
    case kFirstOrderHighShelf:
        if (a > 1.0001)
            one = firstOrderShelf((k.t - 1.0) / (k.t + 1.0), k.h, -1.0);
        else if (a < 0.999)
            one = firstOrderShelf((k.t * a * a - 1.0) / (k.t * a * a + 1.0), k.h, -1.0);
        break;
    case kHighShelf: {
        const double m = 1.0 / ((a + 1.0) - (a - 1.0) * k.cs + k.s);
        one.a1 = -2.0 * ((a - 1.0) - (a + 1.0) * k.cs) * m;
        one.a2 = -((a + 1.0) - (a - 1.0) * k.cs - k.s) * m;
        one.b0 = a * ((a + 1.0) + (a - 1.0) * k.cs + k.s) * m;
        one.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * k.cs) * m;
        one.b2 = a * ((a + 1.0) + (a - 1.0) * k.cs - k.s) * m;
        break;
    }
    case kFirstOrderAllPass: {
        const double kk = (k.t - 1.0) / (k.t + 1.0);
        one.b0 = kk;
        one.b1 = 1.0;
        one.a1 = -kk;
        break;
    }
    case kAllPass:
        one.a1 = 2.0 * k.cs * k.n;
        one.a2 = -(1.0 - k.alpha) * k.n;
        // The b's are the denominator in reverse order, so the level is 1 at every frequency and
        // only the phase turns; b2 works out to 1.
        one.b0 = (1.0 - k.alpha) * k.n;
        one.b1 = -2.0 * k.cs * k.n;
        one.b2 = (1.0 + k.alpha) * k.n;
        break;
    case kResonator: {
        // The analog pole pair of a resonance at f, by the bilinear transform.
        const double wa = 2.0 * settings.rate * k.t;
        // Below q 0.5 the root would be of a negative number; both poles then share one point on
        // the real axis.
        const double im = q < 0.5 ? 0.0 : wa * std::sqrt(1.0 - 1.0 / (4.0 * q * q));
        const std::complex<double> pole(-wa / (2.0 * q), im);
        const std::complex<double> z = (1.0 + pole * (0.5 * T)) / (1.0 - pole * (0.5 * T));
        one.a1 = 2.0 * z.real();
        one.a2 = -std::norm(z);
        // A double zero on the real axis, moved by the morph.
        const double d = std::abs(1.0 - z) / std::abs(1.0 + z);
        const double dd = (1.0 - d) / (1.0 + d);
        const double m = settings.morph;
        const double km = m * std::fabs(m);
        // This form keeps r between -1 and 1, and morph 0 leaves it at dd. With dd 0.6 and morph
        // 0.5, km is 0.25 and r is 0.85 / 1.15 = 0.739.
        const double r = km < -0.99 ? -0.99 : km > 0.99 ? 0.99 : (dd + km) / (dd * km + 1.0);
        one.b0 = 1.0;
        one.b1 = -2.0 * r;
        one.b2 = r * r;
        break;
    }
    default: break;
    }
    stage1 = one;
    stage2 = same ? one : two;
    gain = 1.0;
    if (type == kResonator) {
        // Scales the response at f to q. One input gain serves both stages, so the cascade needs
        // its square, and the rooted q multiplies back to the one in settings.
        gain = q / magnitudeAt(stage1, f, settings);
        if (cascade) gain *= gain;
    }
}

double DualBiquad::magnitudeAt(const BiquadStage& c, double hz, const DualBiquadSettings& settings) {
    const double w = 2.0 * kPi * hz / settings.rate;
    const double c1 = std::cos(w);
    const double c2 = std::cos(2.0 * w);
    const double num =
        c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2.0 * (c.b0 + c.b2) * c.b1 * c1 + 2.0 * c.b0 * c.b2 * c2;
    const double den = 1.0 + c.a1 * c.a1 + c.a2 * c.a2 + 2.0 * (c.a1 * c.a2 - c.a1) * c1 - 2.0 * c.a2 * c2;
    // Rounding can take the quotient of a zero on the circle below 0.
    const double q = num / den;
    // Written so that a NaN quotient also gives 0.
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

void DualBiquad::magnitudeResponse(const double* hz, double* out, int count, bool decibels, bool accumulate) const {
    if (!hz || !out) return;
    for (int i = 0; i < count; ++i) {
        double m = magnitudeAt(stage1, hz[i], settings);
        if (cascade) m *= magnitudeAt(stage2, hz[i], settings);
        m *= gain;
        if (decibels) {
            // The floor meets the curve, as 20 log10(1e-6) is -120, and keeps 0 away from the
            // logarithm.
            const double db = m < 1e-6 ? -120.0 : 20.0 * std::log10(m);
            out[i] = accumulate ? out[i] + db : db;
        } else {
            out[i] = accumulate ? out[i] * m : m;
        }
    }
}

}  // namespace Tonelift
