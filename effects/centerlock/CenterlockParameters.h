// The effect's five parameter rows, the slope table and the texts of Slope and
// Stereo Level.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Centerlock {

enum ParameterIndex : int32_t { kMix = 0, kSplitFreq, kSlope, kListenMono, kStereoLevel, kParameterCount };

extern const Halyard::ParameterDescriptor kCenterlockParameters[kParameterCount];

// Slope index 0 .. 3 in dB per octave.
constexpr int32_t kSlopeCount = 4;
constexpr int32_t kSlopeTable[kSlopeCount] = {12, 24, 48, 96};
// int(value + 0.02), held within the table.
int32_t slopeIndex(float value);

// "12", "24", "48" or "96".
void formatSlope(float value, char* text, bool withUnit);
// 100 x value with two decimals and "%".
void formatStereoLevel(float value, char* text, bool withUnit);

}  // namespace Centerlock
