#include "effects/centerlock/CenterlockParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Centerlock {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo, float hi,
                        float value, float skew, int32_t type) {
    return {id, name, shortName, lo, hi, value, value, true, skew, type, code};
}

}  // namespace

const ParameterDescriptor kCenterlockParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", "Mix", 0.0f, 1.0f, 1.0f, 0.0f, kDisplayFraction),
    row(kSplitFreq, "SplitFreq", "Split Frequency", "SplitFreq", 10.0f, 22000.0f, 200.0f, 30.0f, kDisplayFrequency),
    row(kSlope, "Slope", "Slope", "Slope", 0.0f, 3.0f, 0.0f, 0.0f, kDisplayInteger),
    row(kListenMono, "ListenMono", "Listen Mono Signal", "ListenMonoSignal", 0.0f, 1.0f, 0.0f, 0.0f, kDisplaySwitch),
    row(kStereoLevel, "StereoLevel", "Stereo Level", "Stereo Level", 0.0f, 2.0f, 1.0f, 0.0f, kDisplayFraction),
};

int32_t slopeIndex(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= float(kSlopeCount)) return kSlopeCount - 1;
    return std::clamp(static_cast<int32_t>(value + 0.02f), 0, kSlopeCount - 1);
}

void formatSlope(float value, char* text, bool) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%d", int(kSlopeTable[slopeIndex(value)]));
}

void formatStereoLevel(float value, char* text, bool) {
    if (text) std::snprintf(text, size_t(kDisplayTextSize), "%.2f%%", 100.0 * double(value));
}

}  // namespace Centerlock
