#include "effects/tonematch/TonematchParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Tonematch {

namespace {

using Halyard::ParameterDescriptor;

std::vector<ParameterDescriptor> buildTable() {
    // The ID, name and short name of each row; the ID equals the row number as code.
    return {
        {"FingerprintMix", "Fingerprint Mix", "Fingerprint Mix", 0.0f, 1.0f, 0.0f, 0.0f, true, 0.0f, kMixDisplay,
         kFingerprintMix},
        {"BoostRange", "Boost Range", "Boost Range", 0.0f, 96.0f, 24.0f, 24.0f, true, 1.7f, kBoostDisplay,
         kBoostRange},
        {"NumBands", "Num Bands", "Num Bands", 0.0f, 7.0f, 2.0f, 2.0f, true, 0.0f, kBandsDisplay, kNumBands},
    };
}

}  // namespace

const std::vector<ParameterDescriptor> kTonematchParameters = buildTable();

int bandStep(float value) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(int(std::clamp(value, -1.0f, 99.0f) + 0.02f), 0, kBandCountSteps - 1);
}

int32_t bandCountForValue(float value) { return kBandCounts[bandStep(value)]; }

void formatBandCount(float value, char* text, bool) {
    if (!text) return;
    const int raw = std::isfinite(value) ? int(std::clamp(value, -1.0f, 99.0f) + 0.02f) : 0;
    if (raw >= kBandCountSteps) text[0] = '\0';
    else std::snprintf(text, Halyard::kDisplayTextSize, "%d", int(kBandCounts[bandStep(value)]));
}

}  // namespace Tonematch
