// The effect's eighteen parameter rows, their texts and the note values of the
// synced pre-delay.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Hallspace {

enum ParameterIndex : int32_t {
    kMix = 0,
    kPreDelay,
    kPreDelaySynced,
    kPreDelaySync,
    kDecay,
    kSize,
    kERMix,
    kDiffusion,
    kModulation,
    kModType,
    kDamping,
    kLowCut,
    kHighCut,
    kMonoLevel,
    kStereoLevel,
    kFilterMode,
    kMixMode,
    kWetGain,
    kParameterCount
};

extern const Halyard::ParameterDescriptor kHallspaceParameters[kParameterCount];

constexpr float kMaxPreDelayMs = 600.0f;
// Synced pre-delay indices: 1/32, 1/16, 1/8, 1/4, then their triplets.
constexpr int32_t kNoteValueCount = 8;
constexpr int32_t kDivisionCount = 12;

// "1/32" .. "1/4", "1/32T" .. "1/4T", then four empty names; "" outside.
const char* divisionName(int32_t index);
// The length of a sync index in ms at a tempo; 0 at tempo 0.
double noteValueMs(int32_t index, float tempo);
// The sync index whose length is nearest to ms, straight values before their
// triplets; the first of equal distances wins.
int32_t nearestNoteIndex(double ms, float tempo);

void formatDivision(float value, char* text, bool withUnit);
void formatDecay(float value, char* text, bool withUnit);
void formatEarlyTailMix(float value, char* text, bool withUnit);
void formatModulationType(float value, char* text, bool withUnit);
void formatFilterMode(float value, char* text, bool withUnit);
void formatMixMode(float value, char* text, bool withUnit);
// The plain value in decibels, signed, as the gain display shows a factor.
void formatWetGain(float value, char* text, bool withUnit);

}  // namespace Hallspace
