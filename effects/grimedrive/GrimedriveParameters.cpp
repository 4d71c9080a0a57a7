#include "effects/grimedrive/GrimedriveParameters.h"

namespace Grimedrive {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, float lo, float hi, float value, float skew,
                        int32_t type) {
    return {id, name, name, lo, hi, value, value, true, skew, type, code};
}

}  // namespace

const ParameterDescriptor kGrimedriveParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", 0.0f, 1.0f, 1.0f, 0.0f, kDisplayFraction),
    row(kFuzz, "Fuzz", "Fuzz", 0.0f, 500.0f, 0.0f, 100.0f, kDisplayPercent),
    row(kEQ1Freq, "EQ1Freq", "EQ 1 Freq", 40.0f, 16000.0f, 500.0f, 30.0f, kDisplayFrequency),
    row(kEQ1Gain, "EQ1Gain", "EQ 1 Gain", -24.0f, 24.0f, 0.0f, 0.0f, kDisplayDecibels),
    row(kEQ2Freq, "EQ2Freq", "EQ 2 Freq", 40.0f, 16000.0f, 5000.0f, 30.0f, kDisplayFrequency),
    row(kEQ2Gain, "EQ2Gain", "EQ 2 Gain", -24.0f, 24.0f, 0.0f, 0.0f, kDisplayDecibels),
};

}  // namespace Grimedrive
