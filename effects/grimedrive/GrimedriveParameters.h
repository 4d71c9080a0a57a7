// The effect's six parameter rows.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Grimedrive {

enum ParameterIndex : int32_t { kMix = 0, kFuzz, kEQ1Freq, kEQ1Gain, kEQ2Freq, kEQ2Gain, kParameterCount };

extern const Halyard::ParameterDescriptor kGrimedriveParameters[kParameterCount];

}  // namespace Grimedrive
