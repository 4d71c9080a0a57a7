#include "effects/hushdoor/HushdoorParameters.h"

namespace Hushdoor {

using Halyard::kDisplayFraction;
using Halyard::kDisplayGain;
using Halyard::kDisplayMilliseconds;
using Halyard::kDisplaySwitch;
using Halyard::parameterRow;

// Name and short name are the same, initial value and default too; the row's
// index is its code.
// clang-format off
const Halyard::ParameterDescriptor kHushdoorParameters[kParameterCount] = {
    parameterRow({.code = kThreshold, .id = "Threshold", .name = "Threshold",
                  .minimum = kThresholdFloor, .maximum = 1, .value = kThresholdFloor, .displayType = kDisplayGain}),
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
    parameterRow({.code = kAttack, .id = "Attack", .name = "Attack",
                  .minimum = 0, .maximum = 125, .value = 0, .displayType = kDisplayMilliseconds, .skew = 10}),
    parameterRow({.code = kHold, .id = "Hold", .name = "Hold",
                  .minimum = 32, .maximum = 500, .value = 32, .displayType = kDisplayMilliseconds, .skew = 10}),
    parameterRow({.code = kRelease, .id = "Release", .name = "Release",
                  .minimum = 1, .maximum = 500, .value = 25, .displayType = kDisplayMilliseconds, .skew = 5}),
    parameterRow({.code = kSidechain, .id = "Sidechain", .name = "Sidechain",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
    parameterRow({.code = kAttackShape, .id = "AttackShape", .name = "Attack Shape",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
    parameterRow({.code = kReleaseShape, .id = "ReleaseShape", .name = "Release Shape",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
};
// clang-format on

}  // namespace Hushdoor
