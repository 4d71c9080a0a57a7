/*
 * Builds the effect's parameter table once at start-up and turns a raw "NumBands" value into a
 * band count or its text. Both conversions index the count table through the same step, so number
 * and text agree for steps 0 to 5.
 */
#include "effects/tonematch/TonematchParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Tonematch {

namespace {

using Halyard::kDisplayDecibels;
using Halyard::kDisplayFraction;
using Halyard::kDisplayInteger;
using Halyard::ParameterDescriptor;
using Halyard::parameterRow;

std::vector<ParameterDescriptor> buildTable() {
    // The ID, name and short name of each row; the ID equals the row number as code.
    // clang-format off
    return {
        parameterRow({.code = kFingerprintMix, .id = "FingerprintMix", .name = "Fingerprint Mix",
                      .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
        parameterRow({.code = kBoostRange, .id = "BoostRange", .name = "Boost Range",
                      .minimum = 0.0f, .maximum = 96.0f, .value = 24.0f, .displayType = kDisplayDecibels, .skew = 1.7f}),
        parameterRow({.code = kNumBands, .id = "NumBands", .name = "Num Bands",
                      .minimum = 0.0f, .maximum = 7.0f, .value = 2.0f, .displayType = kDisplayInteger}),
    };
    // clang-format on
}

}  // namespace

// Filled during dynamic initialisation, so a static initialiser in another source file can't rely
// on finding rows here.
const std::vector<ParameterDescriptor> kTonematchParameters = buildTable();

int bandStep(float value) {
    if (!std::isfinite(value)) return 0;
    // The inner clamp keeps the float-to-int conversion defined for huge values; the 0.02 lifts
    // values just under a step, so 1.99 gives 2 and 16 bands.
    return std::clamp(int(std::clamp(value, -1.0f, 99.0f) + 0.02f), 0, kBandCountSteps - 1);
}

int32_t bandCountForValue(float value) { return kBandCounts[bandStep(value)]; }

void formatBandCount(float value, char* text, bool) {
    if (!text) return;
    // Kept unclamped at the top, unlike bandStep, so that 6.0 yields an empty text while
    // bandCountForValue still returns 64.
    const int raw = std::isfinite(value) ? int(std::clamp(value, -1.0f, 99.0f) + 0.02f) : 0;
    if (raw >= kBandCountSteps)
        text[0] = '\0';
    else
        std::snprintf(text, Halyard::kDisplayTextSize, "%d", int(kBandCounts[bandStep(value)]));
}

}  // namespace Tonematch
