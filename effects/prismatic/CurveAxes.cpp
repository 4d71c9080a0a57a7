/*
 * Maps frequencies and levels to plot positions and back, and reads a smooth step from a table
 * built on first use; frequencyAt() and positionOf() both scale by span(), which keeps them
 * inverse.
 */
#include "effects/prismatic/CurveAxes.h"

#include <cmath>

namespace Prismatic::Axes {

namespace {

constexpr int kStepEntries = 65535;

struct CosineSteps {
    float c[kStepEntries];
    CosineSteps() {
        for (int i = 0; i < kStepEntries; ++i)
            c[i] = float((1.0 - std::cos(3.14159265358979323846 * i / kStepEntries)) / 2.0);
    }
};

}  // namespace

float log102(float x) { return std::log(x) / kLn102; }

float span() {
    static const float s = log102(kMaxHz / 10.0f) - log102(kMinHz / 10.0f);
    return s;
}

float frequencyAt(double x, double w) { return float(kMinHz * std::pow(1.02, x * span() / w)); }

double positionOf(float hz, double w) { return (log102(hz / 10.0f) - log102(kMinHz / 10.0f)) * w / span(); }

float levelToUnit(float db) {
    const float q = db >= 0.0f ? db / kTopDb : db / -kBottomDb;
    return q < -1.0f ? -1.0f : (q > 1.0f ? 1.0f : q);
}

// Three quarters down, g is 12, doubled to 24, so the result is -24 dB; within the last dB of the
// bottom it snaps to -48.
float levelAt(double y, double top, double height) {
    const double d = y - top;
    double g = d / height * 48.0 - 24.0;
    if (d > height / 2.0) {
        g *= 2.0;
        if (g > 47.0) g = 999999.0;
    }
    return float(-std::fmin(std::fmax(g, -24.0), 48.0));
}

float cosineStep(float t) {
    static const CosineSteps table;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // NaN passes both comparisons above and must not reach the index.
    if (!(t >= 0.0f)) t = 0.0f;
    return table.c[int(t * float(kStepEntries - 1))];
}

}  // namespace Prismatic::Axes
