// The effect's three parameter rows, the band counts "NumBands" selects and
// their value texts.
#pragma once
#include <cstdint>
#include <vector>

#include "halyard/ParameterDescriptor.h"

namespace Tonematch {

enum ParameterIndex : int {
    kFingerprintMix = 0,
    kBoostRange = 1,
    kNumBands = 2,
    kParameterCount = 3,
};

// The band counts of "NumBands" steps 0 .. 5; higher steps give the last.
constexpr int32_t kBandCounts[] = {4, 8, 16, 24, 32, 64};
constexpr int kBandCountSteps = 6;
constexpr int32_t kMaxBands = 64;

extern const std::vector<Halyard::ParameterDescriptor> kTonematchParameters;

// The step int(value + 0.02) held within 0 .. 5; a value that is not finite is step 0.
int bandStep(float value);
int32_t bandCountForValue(float value);
// "4" .. "64" for steps 0 .. 5, an empty text above. A null text gets nothing.
void formatBandCount(float value, char* text, bool withUnit);

}  // namespace Tonematch
