/*
 * Finds how many 1/32 notes lie between beat grid lines by doubling a factor until the mapped
 * spacing is wide enough, after odd or huge pixel answers are made finite.
 */
#include "velum/EnvelopeTimeGrid.h"

#include <algorithm>
#include <cmath>

namespace Velum {

namespace {
constexpr double kPixelLimit = 1099511627776.0;  // 2^40
constexpr double kFactorLimit = 16777216.0;      // 2^24
}  // namespace

double wholePixels(double v) {
    if (std::isnan(v)) return 0.0;
    return std::trunc(std::clamp(v, -kPixelLimit, kPixelLimit));
}

float BeatGridStep::fade() const {
    if (!(reference > 0.0)) return 1.0f;
    return float(std::min(1.0, (spacing - reference) / reference));
}

bool findBeatGridStep(const PixelMap& timeToPixel, BeatGridStep& step) {
    step = BeatGridStep{};
    step.spacing = wholePixels(timeToPixel(kBeatGridUnit));
    // The spacing is whole here, so this means 60 or more and fade starts at 0.
    if (step.spacing > 59.0) return true;
    step.reference = 15.0;
    // With a linear mapping of 10 pixels per unit, factor 2 gives spacing 20 and fade 5 / 15,
    // about 0.33.
    for (double a = 2.0; a <= kFactorLimit; a *= 2.0) {
        step.factor = a;
        step.spacing = wholePixels(timeToPixel(a * kBeatGridUnit));
        if (step.spacing >= 15.0) return true;
    }
    return false;
}

}  // namespace Velum
