#include "effects/hushdoor/HushdoorParameters.h"

namespace Hushdoor {

// Name and short name are the same, initial value and default too; the row's
// index is its code.
const Halyard::ParameterDescriptor kHushdoorParameters[kParameterCount] = {
    {"Threshold", "Threshold", "Threshold", kThresholdFloor, 1, kThresholdFloor, kThresholdFloor, true, 0,
     kDisplayLevelDb, kThreshold},
    {"Mix", "Mix", "Mix", 0, 1, 0, 0, true, 0, kDisplayShare, kMix},
    {"Attack", "Attack", "Attack", 0, 125, 0, 0, true, 10, kDisplayMs, kAttack},
    {"Hold", "Hold", "Hold", 32, 500, 32, 32, true, 10, kDisplayMs, kHold},
    {"Release", "Release", "Release", 1, 500, 25, 25, true, 5, kDisplayMs, kRelease},
    {"Sidechain", "Sidechain", "Sidechain", 0, 1, 0, 0, true, 0, kDisplayOnOff, kSidechain},
    {"AttackShape", "Attack Shape", "Attack Shape", -1, 1, 0, 0, true, 0, kDisplayShare, kAttackShape},
    {"ReleaseShape", "Release Shape", "Release Shape", -1, 1, 0, 0, true, 0, kDisplayShare, kReleaseShape},
};

}  // namespace Hushdoor
