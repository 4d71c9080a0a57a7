/*
 * Defines the effect's parameter rows, with their limits, defaults and display types, and the text
 * formatters for two of the values. The gain limits come first because std::pow fills them at
 * start-up, and globals within one source file are initialized from top to bottom. Start-up code
 * in another source file can't count on the gains or the table being filled yet. The table doesn't
 * refer to the formatters, so they have to be called separately.
 */
#include "effects/sibilcut/SibilcutParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Sibilcut {

using Halyard::kDisplayFraction;
using Halyard::kDisplayFrequency;
using Halyard::kDisplayGain;
using Halyard::kDisplaySwitch;
using Halyard::parameterRow;

namespace {
// An amplitude ratio, so 20 dB is a factor of ten: 24 dB gives about 15.8489 and 0 dB gives 1.
float gainOfDecibels(float dB) { return std::pow(10.0f, dB / 20.0f); }
}  // namespace

// Before the table, which is built from them.
const float kGainPlus24dB = gainOfDecibels(24.0f);
// About 1.41254; it serves as Detection Gain's default, not as a limit.
const float kGainPlus3dB = gainOfDecibels(3.0f);
// About 0.0630957, the floor of Detection Gain and Range. Range must stay above zero because the
// engine takes its logarithm.
const float kGainMinus24dB = gainOfDecibels(-24.0f);
// About 0.0000158. Zero has no finite dB value, so the Threshold row stops here.
const float kGainMinus96dB = gainOfDecibels(-96.0f);

// Name and short name are the same, initial value and default too; the row's
// index is its code.
// clang-format off
const Halyard::ParameterDescriptor kSibilcutParameters[kParameterCount] = {
    parameterRow({.code = kSidechain, .id = "Sidechain", .name = "Sidechain",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch, .hostVisible = false}),
    parameterRow({.code = kDetectionGain, .id = "DetectionGain", .name = "Detection Gain",
                  .minimum = kGainMinus24dB, .maximum = kGainPlus24dB, .value = kGainPlus3dB,
                  .displayType = kDisplayGain, .skew = 15}),
    parameterRow({.code = kLowFrequency, .id = "LowFrequency", .name = "Low Frequency",
                  .minimum = kLowestFrequency, .maximum = kHighestFrequency, .value = 6000,
                  .displayType = kDisplayFrequency}),
    parameterRow({.code = kHighFrequency, .id = "HighFrequency", .name = "High Frequency",
                  .minimum = kLowestFrequency, .maximum = kHighestFrequency, .value = 8000,
                  .displayType = kDisplayFrequency}),
    parameterRow({.code = kDetectionSolo, .id = "DetectionSolo", .name = "Detection Solo",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch, .hostVisible = false}),
    parameterRow({.code = kProcessingSolo, .id = "ProcessingSolo", .name = "Processing Solo",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch, .hostVisible = false}),
    parameterRow({.code = kThreshold, .id = "Threshold", .name = "Threshold",
                  .minimum = kGainMinus96dB, .maximum = 1, .value = 1, .displayType = kDisplayGain}),
    parameterRow({.code = kRange, .id = "Range", .name = "Range",
                  .minimum = kGainMinus24dB, .maximum = kGainPlus24dB, .value = 1, .displayType = kDisplayGain,
                  .skew = 15}),
    parameterRow({.code = kProcessWidth, .id = "ProcessWidth", .name = "Processing Width",
                  .minimum = 0.1f, .maximum = 1, .value = 0.5f, .displayType = kDisplayFraction, .skew = 0.25f}),
    parameterRow({.code = kSpeed, .id = "Speed", .name = "Speed",
                  .minimum = 0.01f, .maximum = 1, .value = 0.8f, .displayType = kDisplayFraction}),
};
// clang-format on

void formatOctaves(float value, char* text, bool) {
    // snprintf cuts the text to kDisplayTextSize, terminator included, so the caller's buffer must
    // hold that many characters. The unit is written whatever the flag says: 0.5 gives "0.50
    // Oct.".
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%.2f Oct.", value);
}

void formatPercent(float value, char* text, bool) {
    // The doubled sign prints a single one: the default 0.8 becomes "80.00%".
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%.2f%%", value * 100.0f);
}

}  // namespace Sibilcut
