// The effect's ten parameter rows and the value texts of two of them.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Sibilcut {

enum ParameterIndex : int32_t {
    kSidechain = 0,
    kDetectionGain,
    kLowFrequency,
    kHighFrequency,
    kDetectionSolo,
    kProcessingSolo,
    kThreshold,
    kRange,
    kProcessWidth,
    kSpeed,
    kParameterCount
};

// Linear gains of the table's dB limits and defaults, in single precision.
extern const float kGainPlus24dB;
extern const float kGainPlus3dB;
extern const float kGainMinus24dB;
extern const float kGainMinus96dB;

// Limits of the detection band.
constexpr float kLowestFrequency = 4000.0f;
constexpr float kHighestFrequency = 12000.0f;

extern const Halyard::ParameterDescriptor kSibilcutParameters[kParameterCount];

// "ProcessWidth" as "%.2f Oct." of the value itself; "Speed" as "%.2f%%" of value x 100.
void formatOctaves(float value, char* text, bool withUnit);
void formatPercent(float value, char* text, bool withUnit);

}  // namespace Sibilcut
