/*
 * Sets the range, default and display type of each parameter and turns the plain float of Slope
 * into a table entry, which the slope text then reads.
 */
#include "effects/centerlock/CenterlockParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Centerlock {

using namespace Halyard;

// clang-format off
const ParameterDescriptor kCenterlockParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kSplitFreq, .id = "SplitFreq", .name = "Split Frequency", .shortName = "SplitFreq",
                  .minimum = 10.0f, .maximum = 22000.0f, .value = 200.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kSlope, .id = "Slope", .name = "Slope",
                  .minimum = 0.0f, .maximum = 3.0f, .value = 0.0f, .displayType = kDisplayInteger}),
    parameterRow({.code = kListenMono, .id = "ListenMono", .name = "Listen Mono Signal",
                  .shortName = "ListenMonoSignal",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kStereoLevel, .id = "StereoLevel", .name = "Stereo Level",
                  .minimum = 0.0f, .maximum = 2.0f, .value = 1.0f, .displayType = kDisplayFraction}),
};
// clang-format on

int32_t slopeIndex(float value) {
    // Written as a negation so that NaN also gives index 0.
    if (!(value > 0.0f)) return 0;
    // Tested before the cast, because converting a float too large for int32_t is undefined.
    if (value >= float(kSlopeCount)) return kSlopeCount - 1;
    // The 0.02 absorbs values just under a whole index: 1.99 gives 2, while 1.97 still gives 1.
    // The clamp is needed near the top, where 3.99 would become 4, one past the table.
    return std::clamp(static_cast<int32_t>(value + 0.02f), 0, kSlopeCount - 1);
}

void formatSlope(float value, char* text, bool) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%d", int(kSlopeTable[slopeIndex(value)]));
}

void formatStereoLevel(float value, char* text, bool) {
    // The default of 1.0 reads "100.00%" and the maximum of 2.0 reads "200.00%".
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%.2f%%", 100.0 * double(value));
}

}  // namespace Centerlock
