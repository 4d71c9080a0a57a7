// The effect's 18 parameter rows, the slope and band-count options and the
// formatters of the two option rows.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Bandwide {

enum ParameterIndex : int32_t {
    kMix = 0,
    kSplitFreq1,
    kSplitFreq2,
    kSplitFreq3,
    kBandCount,
    kSlope,
    kStLevel1,
    kMnLevel1,
    kGain1,
    kStLevel2,
    kMnLevel2,
    kGain2,
    kStLevel3,
    kMnLevel3,
    kGain3,
    kStLevel4,
    kMnLevel4,
    kGain4,
    kParameterCount
};

constexpr int32_t kBands = 4;
constexpr int32_t kSplits = 3;

// Rows of band b (0 .. 3).
constexpr int32_t sideLevelRow(int32_t band) { return kStLevel1 + 3 * band; }
constexpr int32_t midLevelRow(int32_t band) { return kMnLevel1 + 3 * band; }
constexpr int32_t gainRow(int32_t band) { return kGain1 + 3 * band; }
// Row of split s (0 .. 2).
constexpr int32_t splitRow(int32_t split) { return kSplitFreq1 + split; }

// Crossover slopes in dB per octave, indexed by Slope, and their names.
constexpr int32_t kSlopeCount = 4;
extern const int32_t kSlopeValues[kSlopeCount];
extern const char* const kSlopeNames[kSlopeCount];
extern const char* const kBandCountNames[kBands];

extern const Halyard::ParameterDescriptor kBandwideParameters[kParameterCount];

// Plain formatters of BandCount and Slope: the option's name.
void formatBandCount(float value, char* text, bool withUnit);
void formatSlope(float value, char* text, bool withUnit);

// int(value + 0.02) toward zero, held within lo .. hi; NaN gives lo.
int32_t optionIndex(double value, int32_t lo, int32_t hi);

}  // namespace Bandwide
