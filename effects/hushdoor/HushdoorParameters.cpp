#include "effects/hushdoor/HushdoorParameters.h"

namespace Hushdoor {

using Halyard::parameterRow;

// Name and short name are the same, initial value and default too; the row's
// index is its code.
// clang-format off
const Halyard::ParameterDescriptor kHushdoorParameters[kParameterCount] = {
    parameterRow({.code = kThreshold, .id = "Threshold", .name = "Threshold",
                  .minimum = kThresholdFloor, .maximum = 1, .value = kThresholdFloor, .displayType = kDisplayLevelDb}),
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayShare}),
    parameterRow({.code = kAttack, .id = "Attack", .name = "Attack",
                  .minimum = 0, .maximum = 125, .value = 0, .displayType = kDisplayMs, .skew = 10}),
    parameterRow({.code = kHold, .id = "Hold", .name = "Hold",
                  .minimum = 32, .maximum = 500, .value = 32, .displayType = kDisplayMs, .skew = 10}),
    parameterRow({.code = kRelease, .id = "Release", .name = "Release",
                  .minimum = 1, .maximum = 500, .value = 25, .displayType = kDisplayMs, .skew = 5}),
    parameterRow({.code = kSidechain, .id = "Sidechain", .name = "Sidechain",
                  .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayOnOff}),
    parameterRow({.code = kAttackShape, .id = "AttackShape", .name = "Attack Shape",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayShare}),
    parameterRow({.code = kReleaseShape, .id = "ReleaseShape", .name = "Release Shape",
                  .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayShare}),
};
// clang-format on

}  // namespace Hushdoor
