// Cosines and sines of evenly stepped angles from a few library calls, for
// tables that must hold what the library gives to the last bit of a float: a
// value is taken where everything within the error rounds to one float, and
// the caller asks the library itself for the rare rest.
#pragma once
#include <algorithm>
#include <cmath>

namespace SteppedAngles {

// Bound on how far a cosine or sine of forEach lies from the library's at any
// argument within 1e-14 of i * step (|i * step| up to 8 pi); the arithmetic
// gives under 1e-14.
constexpr double kError = 1e-13;
// Angles per library call.
constexpr int kRun = 64;

// f(i, cos(i * step), sin(i * step)) for i = 0 .. count - 1, in order: each
// angle is a run's first angle plus one of the first run's.
template <class F>
void forEach(double step, int count, F&& f) {
    double c[kRun], s[kRun];
    for (int j = 0; j < kRun && j < count; ++j) {
        c[j] = std::cos(double(j) * step);
        s[j] = std::sin(double(j) * step);
    }
    for (int base = 0; base < count; base += kRun) {
        const double cb = std::cos(double(base) * step), sb = std::sin(double(base) * step);
        const int n = std::min(kRun, count - base);
        for (int j = 0; j < n; ++j) f(base + j, cb * c[j] - sb * s[j], sb * c[j] + cb * s[j]);
    }
}

// The float that every double within `error` of v rounds to; false when they
// round to two (zeros of both signs count as two).
inline bool sureFloat(double v, double error, float& out) {
    const float low = static_cast<float>(v - error), high = static_cast<float>(v + error);
    if (low != high || std::signbit(low) != std::signbit(high)) return false;
    out = low;
    return true;
}

}  // namespace SteppedAngles
