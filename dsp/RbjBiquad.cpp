#include "dsp/RbjBiquad.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;

void run(const RbjBiquad& f, const float* in, float* out, int frames, float& x1, float& x2, float& y1,
         float& y2) {
    const float b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        out[i] = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}
}  // namespace

void RbjBiquad::updateCoefficients() {
    const double f = std::min(std::max(static_cast<double>(frequency), 5.0), 20000.0);
    const double w = kTwoPi * f / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = useBandwidth ? s * std::sinh(kHalfLn2 * q * w / s) : s / (2.0 * q);

    double nb0 = 1.0, nb1 = 0.0, nb2 = 0.0, na0 = 1.0, na1 = 0.0, na2 = 0.0;
    switch (type) {
    case LOWPASS:
        nb0 = (1.0 - c) / 2.0;
        nb1 = 1.0 - c;
        nb2 = (1.0 - c) / 2.0;
        break;
    case HIGHPASS:
        nb0 = (1.0 + c) / 2.0;
        nb1 = -(1.0 + c);
        nb2 = (1.0 + c) / 2.0;
        break;
    case BANDPASS_Q:
        nb0 = s / 2.0;
        nb1 = 0.0;
        nb2 = -s / 2.0;
        break;
    case BANDPASS:
        nb0 = alpha;
        nb1 = 0.0;
        nb2 = -alpha;
        break;
    case NOTCH:
        nb0 = 1.0;
        nb1 = -2.0 * c;
        nb2 = 1.0;
        break;
    case ALLPASS:
        nb0 = 1.0 - alpha;
        nb1 = -2.0 * c;
        nb2 = 1.0 + alpha;
        break;
    default: break;
    }
    if (type >= LOWPASS && type <= ALLPASS) {
        na0 = 1.0 + alpha;
        na1 = -2.0 * c;
        na2 = 1.0 - alpha;
    } else if (type >= PEAKING && type <= HIGH_SHELF) {
        const double A = std::pow(10.0, gainDb / 40.0);
        if (type == PEAKING) {
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * c;
            nb2 = 1.0 - alpha * A;
            na0 = 1.0 + alpha / A;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha / A;
        } else {
            const double beta = std::sqrt(A) * s / q;
            if (type == LOW_SHELF) {
                nb0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
                nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                nb2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
                na0 = (A + 1.0) + (A - 1.0) * c + beta;
                na1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                na2 = (A + 1.0) + (A - 1.0) * c - beta;
            } else {
                nb0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
                nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                nb2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
                na0 = (A + 1.0) - (A - 1.0) * c + beta;
                na1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                na2 = (A + 1.0) - (A - 1.0) * c - beta;
            }
        }
        // These types round each term to single precision before normalising.
        for (double* v : {&nb0, &nb1, &nb2, &na0, &na1, &na2}) *v = static_cast<float>(*v);
    }
    b0 = static_cast<float>(nb0 / na0);
    b1 = static_cast<float>(nb1 / na0);
    b2 = static_cast<float>(nb2 / na0);
    a1 = static_cast<float>(na1 / na0);
    a2 = static_cast<float>(na2 / na0);
    // A design at the Nyquist frequency (sin w = 0 in the bandwidth form) or
    // for a rate of 0 has no finite coefficients: pass the signal unchanged.
    if (!(std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) && std::isfinite(a2))) {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
    }
}

void RbjBiquad::setFrequency(float hz) {
    frequency = hz < 1.0f ? 1.0f : std::min(hz, sampleRate / 2.0f);
    updateCoefficients();
}

void RbjBiquad::setSampleRate(int fs) {
    sampleRate = static_cast<float>(fs);
    updateCoefficients();
}

void RbjBiquad::reset() { x1 = x2 = y1 = y2 = x1R = x2R = y1R = y2R = 0.0f; }

void RbjBiquad::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    run(*this, in.left, out.left, frames, x1, x2, y1, y2);
    run(*this, in.right, out.right, frames, x1R, x2R, y1R, y2R);
}
