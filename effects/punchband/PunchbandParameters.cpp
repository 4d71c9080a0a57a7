#include "effects/punchband/PunchbandParameters.h"

namespace Punchband {

using namespace Halyard;

// clang-format off
const ParameterDescriptor kPunchbandParameters[kParameterCount] = {
    parameterRow({.code = kSplitFreq, .id = "SplitFreq", .name = "Split Frequency",
                  .minimum = 50.0f, .maximum = 22050.0f, .value = 22050.0f, .displayType = kDisplayFrequency,
                  .skew = 15.0f}),
    parameterRow({.code = kB1Enabled, .id = "B1Enabled", .name = "Band 1 Enabled", .shortName = "B1 Enabled",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kB2Enabled, .id = "B2Enabled", .name = "Band 2 Enabled", .shortName = "B2 Enabled",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kB1Solo, .id = "B1Solo", .name = "Band 1 Solo", .shortName = "B1 Solo",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kB2Solo, .id = "B2Solo", .name = "Band 2 Solo", .shortName = "B2 Solo",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kB1Sense, .id = "B1Sense", .name = "Band 1 Sensitivity", .shortName = "B1 Sensitivity",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.75f, .displayType = kDisplayFraction}),
    parameterRow({.code = kB2Sense, .id = "B2Sense", .name = "Band 2 Sensitivity", .shortName = "B2 Sensitivity",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.75f, .displayType = kDisplayFraction}),
    parameterRow({.code = kB1AttackBoost, .id = "B1AttackBoost", .name = "Band 1 Attack Boost",
                  .shortName = "B1 Attack Boost",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kB2AttackBoost, .id = "B2AttackBoost", .name = "Band 2 Attack Boost",
                  .shortName = "B2 Attack Boost",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kB1SusBoost, .id = "B1SusBoost", .name = "Band 1 Sustain Boost",
                  .shortName = "B1 Sustain Boost",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kB2SusBoost, .id = "B2SusBoost", .name = "Band 2 Sustain Boost",
                  .shortName = "B2 Sustain Boost",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
};
// clang-format on

}  // namespace Punchband
