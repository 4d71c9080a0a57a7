#include "effects/curvebend/CurvebendParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Curvebend {

namespace {

float gainOfDecibels(float dB) { return std::pow(10.0f, dB / 20.0f); }

}  // namespace

// Before the table, which is built from them.
const float kGainPlus12dB = gainOfDecibels(12.0f);
const float kGainMinus12dB = gainOfDecibels(-12.0f);
const float kGainMinus96dB = gainOfDecibels(-96.0f);
const float kGainMinus60dB = gainOfDecibels(-60.0f);

namespace {

using Halyard::ParameterDescriptor;

void print(char* text, const char* format, double value) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, format, value);
}

}  // namespace

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<ParameterDescriptor> kCurvebendParameters = [] {
    using namespace Halyard;
    const float m12 = kGainMinus12dB, p12 = kGainPlus12dB, m96 = kGainMinus96dB, m60 = kGainMinus60dB;
    return std::vector<ParameterDescriptor>{
        {"Mix", "Mix", "Mix", 0, 1, 1, 1, true, 0, kDisplayFraction, kMix},
        {"Oversampling", "Oversampling", "Oversampling", 0, 4, 1, 1, true, 0, kDisplayInteger, kOversampling},
        {"LinkCurves", "Link Curves", "Link Curves", 0, 1, 0, 0, true, 0, kDisplaySwitch, kLinkCurves},
        {"SmoothPositive", "Smooth Positive", "SmoothPositive", 0, 1, 0, 0, true, 0, kDisplayFraction,
         kSmoothPositive},
        {"SmoothNegative", "Smooth Negative", "SmoothNegative", 0, 1, 0, 0, true, 0, kDisplayFraction,
         kSmoothNegative},
        {"SmoothLink", "Smooth Link", "Smooth Link", 0, 1, 0, 0, true, 0, kDisplaySwitch, kSmoothLink},
        {"PreGain", "Pre Gain", "Pre Gain", m12, p12, 1, 1, true, 2.65f, kDisplayGain, kPreGain},
        {"PostGain", "Post Gain", "Post Gain", m12, p12, 1, 1, true, 2.65f, kDisplayGain, kPostGain},
        {"Filter", "Filter", "Filter", -1, 1, 0, 0, true, 0, kDisplayPercent, kFilter},
        {"FilterPosPre", "Filter Position Pre", "FllterPosPre", 0, 1, 0, 0, true, 0, kDisplaySwitch, kFilterPosPre},
        {"NoisePositive", "Noisefloor Positive", "NoisefloorPositive", m96, m12, m60, m60, true, 10, kDisplayGain,
         kNoisePositive},
        {"NoiseNegative", "Noisefloor Negative", "NoisefloorNegative", m96, m12, m60, m60, true, 10, kDisplayGain,
         kNoiseNegative},
        {"NoiseLink", "Noisefloor Link", "NoisefloorLink", 0, 1, 0, 0, true, 0, kDisplaySwitch, kNoiseLink},
        {"ScalePositive", "Scale Positive", "ScalePositive", -1, 1, -1, -1, false, 0, kDisplayGeneric, kScalePositive},
        {"ScaleNegative", "Scale Negative", "ScaleNegative", -1, 1, -1, -1, false, 0, kDisplayGeneric, kScaleNegative},
    };
}();

bool rebuildsTables(int index) {
    switch (index) {
    case kLinkCurves:
    case kSmoothPositive:
    case kSmoothNegative:
    case kSmoothLink:
    case kNoisePositive:
    case kNoiseNegative:
    case kNoiseLink:
        return true;
    default:
        return false;
    }
}

float filterCutoff(float y) { return 20.0f + 22030.0f * (1.0f - 31.0f * y / (30.0f * y + 1.0f)); }

void formatFilterCutoff(float x, char* text, bool) {
    if (x == 0.0f) {
        if (text) std::snprintf(text, Halyard::kDisplayTextSize, "DC only");
        return;
    }
    print(text, "%.1fHz", filterCutoff(x < 0.0f ? -x : 1.0f - x));
}

void formatFilterPosition(float x, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", x > 0.5f ? "Pre" : "Post");
}

void formatNoiseFloor(float x, char* text, bool) {
    const float a = 20.0f * std::log10(x);
    print(text, a >= 0.0f ? "+%2.2fdB" : "%2.2fdB", a);
}

void formatPercent(float x, char* text, bool) { print(text, "%.2f%%", x * 100.0f); }

}  // namespace Curvebend
