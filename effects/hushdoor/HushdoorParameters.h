// The gate's eight parameter rows.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Hushdoor {

enum ParameterIndex : int32_t {
    kThreshold = 0,
    kMix,
    kAttack,
    kHold,
    kRelease,
    kSidechain,
    kAttackShape,
    kReleaseShape,
    kParameterCount
};

// -96 dB as a linear amplitude, the float with bits 0x3784F34F.
constexpr float kThresholdFloor = 1.5848926e-5f;

extern const Halyard::ParameterDescriptor kHushdoorParameters[kParameterCount];

}  // namespace Hushdoor
