#include "effects/glaciate/engine/TransposerStep.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Glaciate {

namespace {
constexpr double kHalfPi = 1.57079632679489661923;

// cos^2 weight of a tap, kept for the last delay and window it was asked for:
// a settled tap reuses it.
struct Weight {
    double delay = NAN;
    int length = -1;
    double value = 0.0;
    double operator()(double b, int L, double windowTerm) {
        if (b != delay || L != length) {
            delay = b;
            length = L;
            const double c = std::cos((2.0 * b - L) * windowTerm);
            value = c * c;
        }
        return value;
    }
};

// The read tap's next delay, the write index's next slot and the window's glide
// after a sample read at delay b with window L.
inline void advance(CTransposeDelay& t, double b, int L, int half, int w) {
    const double shift = t.delayStep;
    double m = t.reverse ? b + 2.0 - shift : b + shift;
    if (shift == 0.0 && m != L) m += m > half ? 0.1 : -0.1;
    if (m <= 0.0) {
        m = shift == 0.0 ? L : m + L;
    } else if (m > L) {
        m = shift == 0.0 ? L : m - L;
    }
    t.delayA = m;
    t.writePos = w + 1 >= t.bufferLength ? 1 : w + 1;
    const double diff = t.targetWindowMs - t.windowMs;
    if (diff > 0.5 || diff < -0.5) {
        t.windowMs += diff * 0.0005 + 1e-19;
        t.updateWindow();
    }
}

bool positiveZero(float v) { return std::bit_cast<uint32_t>(v) == 0u; }
}  // namespace

void transposeInPlace(CTransposeDelay& t, float* left, float* right, int n) {
    const int size = t.bufferLength;
    int k = 0;
    // While the lines hold only zeros a sample of +0 on both sides writes zeros
    // over zeros and comes out as +0: only the taps and the window move.
    if (!t.linesWritten && !t.antiAlias && std::isfinite(t.feedback) && std::isfinite(t.mix)) {
        for (; k < n && positiveZero(left[k]) && positiveZero(right[k]); ++k) {
            const double b = t.delayA;
            const int half = t.halfWindow;
            t.delayB = b >= half ? b - half : b + half;
            advance(t, b, t.windowSamples, half, t.writePos);
        }
    }
    if (k < n) t.linesWritten = true;
    Weight weight1, weight2;
    for (; k < n; ++k) {
        const double xl = left[k], xr = right[k];
        const int L = t.windowSamples;
        const int half = t.halfWindow;
        const double windowTerm = kHalfPi * t.invWindow;
        const double b = t.delayA;
        const int w = t.writePos;

        const double w1 = weight1(b, L, windowTerm);
        const double b2 = b >= half ? b - half : b + half;
        t.delayB = b2;
        const double w2 = weight2(b2, L, windowTerm);
        const double wetL = t.tapValue(t.delayLeft, b) * w1 + t.tapValue(t.delayLeft, b2) * w2;
        const double wetR = t.tapValue(t.delayRight, b) * w1 + t.tapValue(t.delayRight, b2) * w2;

        double inL = t.feedback * wetL + xl;
        double inR = t.feedback * wetR + xr;
        if (t.antiAlias) {
            t.filterLeft.glideSubDivision();
            t.filterRight.glideSubDivision();
            inL = t.filterLeft.processSample(inL + quill::EllipticSubBandFilter::kDenormalOffset);
            inR = t.filterRight.processSample(inR + quill::EllipticSubBandFilter::kDenormalOffset);
        }
        t.delayLeft[w] = inL;
        t.delayRight[w] = inR;
        if (w == size - 1) {
            t.delayLeft[0] = inL;
            t.delayRight[0] = inR;
        }

        const int dryWrite = w - 1;
        int dryRead = dryWrite - half;
        if (dryRead < 0) dryRead += size;
        t.dryLeft[dryWrite] = xl;
        t.dryRight[dryWrite] = xr;
        const double dryL = t.dryLeft[dryRead];
        const double dryR = t.dryRight[dryRead];

        advance(t, b, L, half, w);
        left[k] = static_cast<float>(dryL + (wetL - dryL) * t.mix);
        right[k] = static_cast<float>(dryR + (wetR - dryR) * t.mix);
    }
}

}  // namespace Glaciate
