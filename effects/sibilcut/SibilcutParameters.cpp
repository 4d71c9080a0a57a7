#include "effects/sibilcut/SibilcutParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Sibilcut {

namespace {
float gainOfDecibels(float dB) { return std::pow(10.0f, dB / 20.0f); }
}  // namespace

// Before the table, which is built from them.
const float kGainPlus24dB = gainOfDecibels(24.0f);
const float kGainPlus3dB = gainOfDecibels(3.0f);
const float kGainMinus24dB = gainOfDecibels(-24.0f);
const float kGainMinus96dB = gainOfDecibels(-96.0f);

// Name and short name are the same, initial value and default too; the row's
// index is its code.
const Halyard::ParameterDescriptor kSibilcutParameters[kParameterCount] = {
    {"Sidechain", "Sidechain", "Sidechain", 0, 1, 0, 0, false, 0, kDisplayOnOff, kSidechain},
    {"DetectionGain", "Detection Gain", "Detection Gain", kGainMinus24dB, kGainPlus24dB, kGainPlus3dB, kGainPlus3dB,
     true, 15, kDisplayGainDb, kDetectionGain},
    {"LowFrequency", "Low Frequency", "Low Frequency", kLowestFrequency, kHighestFrequency, 6000, 6000, true, 0,
     kDisplayHertz, kLowFrequency},
    {"HighFrequency", "High Frequency", "High Frequency", kLowestFrequency, kHighestFrequency, 8000, 8000, true, 0,
     kDisplayHertz, kHighFrequency},
    {"DetectionSolo", "Detection Solo", "Detection Solo", 0, 1, 0, 0, false, 0, kDisplayOnOff, kDetectionSolo},
    {"ProcessingSolo", "Processing Solo", "Processing Solo", 0, 1, 0, 0, false, 0, kDisplayOnOff, kProcessingSolo},
    {"Threshold", "Threshold", "Threshold", kGainMinus96dB, 1, 1, 1, true, 0, kDisplayGainDb, kThreshold},
    {"Range", "Range", "Range", kGainMinus24dB, kGainPlus24dB, 1, 1, true, 15, kDisplayGainDb, kRange},
    {"ProcessWidth", "Processing Width", "Processing Width", 0.1f, 1, 0.5f, 0.5f, true, 0.25f, kDisplayValue,
     kProcessWidth},
    {"Speed", "Speed", "Speed", 0.01f, 1, 0.8f, 0.8f, true, 0, kDisplayValue, kSpeed},
};

void formatOctaves(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%.2f Oct.", value);
}

void formatPercent(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%.2f%%", value * 100.0f);
}

}  // namespace Sibilcut
