// The effect's 23 parameter rows and the value formatters of four of them.
#pragma once
#include <vector>

#include "halyard/ParameterDescriptor.h"

namespace Blurwarp {

enum ParameterIndex : int {
    kMix = 0,
    kFFTSize = 1,
    kFFTOversample = 2,
    kEQ1Frequency = 3,
    kEQ1Gain = 4,
    kEQ1Q = 5,
    kEQ2Frequency = 6,
    kEQ2Gain = 7,
    kEQ2Q = 8,
    kSplitFrequency = 9,
    kSplitMode = 10,
    kLowerTranspose = 11,
    kUpperTranspose = 12,
    kLowerFine = 13,
    kUpperFine = 14,
    kLowerSolo = 15,
    kUpperSolo = 16,
    kLowerVolume = 17,
    kUpperVolume = 18,
    kLowerPitchMod = 19,
    kUpperPitchMod = 20,
    kVibratoRate = 21,
    kVibratoAmount = 22,
    kParameterCount = 23,
};

// +6 dB as a linear gain (bits 0x3FFF64C2): the band volumes' maximum.
constexpr float kMaxBandVolume = 1.9952624f;
// The split frequency at or above which the upper band is off.
constexpr float kSplitOff = 22050.0f;

extern const std::vector<Halyard::ParameterDescriptor> kBlurwarpParameters;

// (value, text): "128" .. "4.096"; "4x" .. "32x"; "Upper Off", "Lower Off" or
// "%.1fHz"; "Pre" or "Post". A null text gets nothing.
void formatFFTSize(float value, char* text, bool withUnit);
void formatOversampling(float value, char* text, bool withUnit);
void formatSplitFrequency(float value, char* text, bool withUnit);
void formatSplitMode(float value, char* text, bool withUnit);

}  // namespace Blurwarp
