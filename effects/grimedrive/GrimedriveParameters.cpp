#include "effects/grimedrive/GrimedriveParameters.h"

namespace Grimedrive {

using namespace Halyard;

// clang-format off
const ParameterDescriptor kGrimedriveParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kFuzz, .id = "Fuzz", .name = "Fuzz",
                  .minimum = 0.0f, .maximum = 500.0f, .value = 0.0f, .displayType = kDisplayPercent, .skew = 100.0f}),
    parameterRow({.code = kEQ1Freq, .id = "EQ1Freq", .name = "EQ 1 Freq",
                  .minimum = 40.0f, .maximum = 16000.0f, .value = 500.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kEQ1Gain, .id = "EQ1Gain", .name = "EQ 1 Gain",
                  .minimum = -24.0f, .maximum = 24.0f, .value = 0.0f, .displayType = kDisplayDecibels}),
    parameterRow({.code = kEQ2Freq, .id = "EQ2Freq", .name = "EQ 2 Freq",
                  .minimum = 40.0f, .maximum = 16000.0f, .value = 5000.0f, .displayType = kDisplayFrequency,
                  .skew = 30.0f}),
    parameterRow({.code = kEQ2Gain, .id = "EQ2Gain", .name = "EQ 2 Gain",
                  .minimum = -24.0f, .maximum = 24.0f, .value = 0.0f, .displayType = kDisplayDecibels}),
};
// clang-format on

}  // namespace Grimedrive
