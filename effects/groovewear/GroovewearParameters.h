// The effect's 28 parameter rows, their names for code, and the value texts
// some of them show.
#pragma once
#include <vector>

#include "halyard/ParameterDescriptor.h"

namespace Groovewear {

enum ParameterIndex : int {
    kMix = 0,
    kAutoOff,
    kInput,
    kHumAmount,
    kHumType,
    kHumPre,
    kScratchAmount,
    kScratchLowCut,
    kScratchType,
    kScratchPre,
    kCrackleAmount,
    kCrackleLowCut,
    kCrackleType,
    kCracklePre,
    kTone,
    kHorn,
    kDistortion,
    kVintage,
    kNoiseAmount,
    kNoiseType,
    kNoisePre,
    kEngine,
    kEngineSpeed,
    kAge,
    kAgeOffset,
    kRumble,
    kRumbleType,
    kRumblePre,
    kParameterCount
};

extern const std::vector<Halyard::ParameterDescriptor> kGroovewearParameters;

// Plain formatters of the rows that have one.
void formatInputSource(float value, char* text, bool withUnit);
void formatHumFrequency(float value, char* text, bool withUnit);
void formatStagePosition(float value, char* text, bool withUnit);
void formatVariationNumber(float value, char* text, bool withUnit);
void formatEngineSpeed(float value, char* text, bool withUnit);
void formatRumbleRange(float value, char* text, bool withUnit);
void formatNoiseColour(float value, char* text, bool withUnit);

using PlainFormatter = void (*)(float value, char* text, bool withUnit);
// The formatter of a row; null for rows shown by their display type.
PlainFormatter formatterOf(int index);

}  // namespace Groovewear
