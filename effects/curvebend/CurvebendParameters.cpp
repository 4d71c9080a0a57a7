/*
 * Defines the effect's parameter table, tells which rows affect the transfer tables, and turns raw
 * values into display text. The gains and the table are computed during static initialisation, in
 * the order they stand here, so code in other files must not depend on them in its own static
 * initialisers. Gain rows hold linear factors, and decibels appear only when a limit is computed
 * or a text is formatted. The formatters ignore their bool argument and write nothing when the
 * text pointer is null.
 */
#include "effects/curvebend/CurvebendParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Curvebend {

namespace {

// Amplitude decibels to a linear factor: 12 dB gives about 3.98, -12 dB about 0.251, and -60 dB
// 0.001.
float gainOfDecibels(float dB) { return std::pow(10.0f, dB / 20.0f); }

}  // namespace

// Before the table, which is built from them.
const float kGainPlus12dB = gainOfDecibels(12.0f);
const float kGainMinus12dB = gainOfDecibels(-12.0f);
const float kGainMinus96dB = gainOfDecibels(-96.0f);
const float kGainMinus60dB = gainOfDecibels(-60.0f);

namespace {

using Halyard::ParameterDescriptor;

// The buffer must hold kDisplayTextSize characters; longer text is cut. The format must contain
// exactly one floating-point conversion.
void print(char* text, const char* format, double value) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, format, value);
}

}  // namespace

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<ParameterDescriptor> kCurvebendParameters = [] {
    using namespace Halyard;
    // In linear terms the pre and post gains run from about 0.251 to 3.98 around a default of 1,
    // and the noise floors from about 0.000016 to 0.251 with a default of 0.001.
    const float m12 = kGainMinus12dB, p12 = kGainPlus12dB, m96 = kGainMinus96dB, m60 = kGainMinus60dB;
    // clang-format off
    return std::vector<ParameterDescriptor>{
        parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kOversampling, .id = "Oversampling", .name = "Oversampling",
                      .minimum = 0, .maximum = 4, .value = 1, .displayType = kDisplayInteger}),
        parameterRow({.code = kLinkCurves, .id = "LinkCurves", .name = "Link Curves",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kSmoothPositive, .id = "SmoothPositive", .name = "Smooth Positive",
                      .shortName = "SmoothPositive",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kSmoothNegative, .id = "SmoothNegative", .name = "Smooth Negative",
                      .shortName = "SmoothNegative",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kSmoothLink, .id = "SmoothLink", .name = "Smooth Link",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kPreGain, .id = "PreGain", .name = "Pre Gain",
                      .minimum = m12, .maximum = p12, .value = 1, .displayType = kDisplayGain, .skew = 2.65f}),
        parameterRow({.code = kPostGain, .id = "PostGain", .name = "Post Gain",
                      .minimum = m12, .maximum = p12, .value = 1, .displayType = kDisplayGain, .skew = 2.65f}),
        parameterRow({.code = kFilter, .id = "Filter", .name = "Filter",
                      .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayPercent}),
        parameterRow({.code = kFilterPosPre, .id = "FilterPosPre", .name = "Filter Position Pre",
                      .shortName = "FllterPosPre",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kNoisePositive, .id = "NoisePositive", .name = "Noisefloor Positive",
                      .shortName = "NoisefloorPositive",
                      .minimum = m96, .maximum = m12, .value = m60, .displayType = kDisplayGain, .skew = 10}),
        parameterRow({.code = kNoiseNegative, .id = "NoiseNegative", .name = "Noisefloor Negative",
                      .shortName = "NoisefloorNegative",
                      .minimum = m96, .maximum = m12, .value = m60, .displayType = kDisplayGain, .skew = 10}),
        parameterRow({.code = kNoiseLink, .id = "NoiseLink", .name = "Noisefloor Link", .shortName = "NoisefloorLink",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kScalePositive, .id = "ScalePositive", .name = "Scale Positive",
                      .shortName = "ScalePositive",
                      .minimum = -1, .maximum = 1, .value = -1, .displayType = kDisplayGeneric, .hostVisible = false}),
        parameterRow({.code = kScaleNegative, .id = "ScaleNegative", .name = "Scale Negative",
                      .shortName = "ScaleNegative",
                      .minimum = -1, .maximum = 1, .value = -1, .displayType = kDisplayGeneric, .hostVisible = false}),
    };
    // clang-format on
}();

// Covers the linking, smoothing and noise floor rows. Anything else, including an index outside
// the enum, answers false, so a new row that shapes the tables has to be added here.
bool rebuildsTables(int index) {
    switch (index) {
    case kLinkCurves:
    case kSmoothPositive:
    case kSmoothNegative:
    case kSmoothLink:
    case kNoisePositive:
    case kNoiseNegative:
    case kNoiseLink: return true;
    default: return false;
    }
}

// Falls from 22050 Hz at y = 0 to 20 Hz at y = 1, steeply at first: y = 0.1 gives about 4977 Hz
// and y = 0.5 about 708 Hz. Expects y within 0 to 1, where the denominator stays at 1 or more.
float filterCutoff(float y) { return 20.0f + 22030.0f * (1.0f - 31.0f * y / (30.0f * y + 1.0f)); }

void formatFilterCutoff(float x, char* text, bool) {
    // Exactly zero needs its own text, because the formula below would take y = 1 and print 20 Hz.
    if (x == 0.0f) {
        if (text) std::snprintf(text, Halyard::kDisplayTextSize, "DC only");
        return;
    }
    // The negative half starts at 22050 Hz next to zero and falls to 20 Hz at -1; the positive
    // half starts at 20 Hz next to zero and rises to 22050 Hz at 1. So -0.2 prints 2537.7Hz, and
    // 0.15 becomes y = 0.85 and prints 144.7Hz.
    print(text, "%.1fHz", filterCutoff(x < 0.0f ? -x : 1.0f - x));
}

// The switch arrives as a float; 0.5 itself still reads as Post.
void formatFilterPosition(float x, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", x > 0.5f ? "Pre" : "Post");
}

// The value is a linear gain: 0.001 prints -60.00dB. It has to be above zero for a finite
// logarithm, which the row's minimum ensures.
void formatNoiseFloor(float x, char* text, bool) {
    const float a = 20.0f * std::log10(x);
    // printf adds no sign to positive numbers, so the format supplies the plus, also for exactly 0
    // dB.
    print(text, a >= 0.0f ? "+%2.2fdB" : "%2.2fdB", a);
}

// Takes a fraction, so 0.125 prints 12.50%.
void formatPercent(float x, char* text, bool) { print(text, "%.2f%%", x * 100.0f); }

}  // namespace Curvebend
