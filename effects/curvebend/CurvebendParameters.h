// The effect's fifteen parameter rows and the value texts some of them show.
#pragma once
#include <vector>

#include "halyard/ParameterDescriptor.h"

namespace Curvebend {

enum ParameterIndex : int {
    kMix = 0,
    kOversampling,
    kLinkCurves,
    kSmoothPositive,
    kSmoothNegative,
    kSmoothLink,
    kPreGain,
    kPostGain,
    kFilter,
    kFilterPosPre,
    kNoisePositive,
    kNoiseNegative,
    kNoiseLink,
    kScalePositive,
    kScaleNegative,
    kParameterCount
};

// Linear gains of the table's dB limits, in single precision.
extern const float kGainPlus12dB;
extern const float kGainMinus12dB;
extern const float kGainMinus96dB;
extern const float kGainMinus60dB;

extern const std::vector<Halyard::ParameterDescriptor> kCurvebendParameters;

// Rows whose change asks for new transfer tables.
bool rebuildsTables(int index);

// Plain formatters of the rows that have one.
void formatFilterCutoff(float value, char* text, bool withUnit);
void formatFilterPosition(float value, char* text, bool withUnit);
void formatNoiseFloor(float value, char* text, bool withUnit);
void formatPercent(float value, char* text, bool withUnit);

// The cutoff in Hz at distance y from the neutral end of a "Filter" half.
float filterCutoff(float y);

}  // namespace Curvebend
