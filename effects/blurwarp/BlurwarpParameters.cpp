#include "effects/blurwarp/BlurwarpParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Blurwarp {

namespace {

using Halyard::ParameterDescriptor;

struct Row {
    const char* id;
    const char* name;
    const char* shortName;
    float minimum, maximum, defaultValue;
    Halyard::ParameterDisplayType type;
    float skew;
};

constexpr float kFrequencySkew = 30.0f;
constexpr float kVolumeSkew = -0.005f;

using enum Halyard::ParameterDisplayType;

const Row kRows[kParameterCount] = {
    {"", "", "Mix", 0, 1, 1, kDisplayFraction, 0},
    {"FFTSize", "FFT Size", "FFTSize", 0, 5, 2, kDisplayInteger, 0},
    {"FFTOversample", "FFT Oversample", "FFTOversample", 0, 3, 1, kDisplayInteger, 0},
    {"EQ1Frequency", "EQ1 Frequency", "EQ1Frequency", 20, 18000, 220, kDisplayFrequency, kFrequencySkew},
    {"EQ1Gain", "EQ1 Gain", "EQ1Gain", -15, 15, 0, kDisplayDecibels, 0},
    {"EQ1Q", "EQ1 Q", "EQ1Q", 0, 1, 0.2f, kDisplayFraction, 0},
    {"EQ2Frequency", "EQ2 Frequency", "EQ2Frequency", 20, 18000, 4000, kDisplayFrequency, kFrequencySkew},
    {"EQ2Gain", "EQ2 Gain", "EQ2Gain", -15, 15, 0, kDisplayDecibels, 0},
    {"EQ2Q", "EQ2 Q", "EQ2Q", 0, 1, 0.2f, kDisplayFraction, 0},
    {"SplitFreq", "Split Frequency", "SplitFrequency", 0, kSplitOff, kSplitOff, kDisplayFrequency, kFrequencySkew},
    {"SplitMode", "Split Mode", "SplitMode", 0, 1, 0, kDisplaySwitch, 0},
    {"B1Transpose", "Lower Band Transpose", "LowerTranspose", -24, 24, 0, kDisplayInteger, 0},
    {"B2Transpose", "Upper Band Transpose", "UpperTranspose", -24, 24, 0, kDisplayInteger, 0},
    {"B1Fine", "Lower Band Fine", "LowerFine", -1, 1, 0, kDisplaySemitones, 0},
    {"B2Fine", "Upper Band Fine", "UpperFine", -1, 1, 0, kDisplaySemitones, 0},
    {"B1Solo", "Lower Band Solo", "LowerSolo", 0, 1, 0, kDisplaySwitch, 0},
    {"B2Solo", "Upper Band Solo", "UpperSolo", 0, 1, 0, kDisplaySwitch, 0},
    {"B1Volume", "Lower Band Volume", "LowerVolume", 0, kMaxBandVolume, 1, kDisplayGain, kVolumeSkew},
    {"B2Volume", "Upper Band Volume", "UpperVolume", 0, kMaxBandVolume, 1, kDisplayGain, kVolumeSkew},
    {"B1PitchMod", "Lower Band Pitch Modifier", "LowerPitchMod", -24, 24, 0, kDisplaySemitones, 0},
    {"B2PitchMod", "Upper Band Pitch Modifier", "UpperPitchMod", -24, 24, 0, kDisplaySemitones, 0},
    {"VibratoRate", "Vibrato Rate", "VibratoRate", 2, 8, 6, kDisplayFrequency, 0},
    {"VibratoAmount", "Vibrato Amount", "VibratoAmount", 0, 1, 0, kDisplayFraction, 0},
};

std::vector<ParameterDescriptor> buildTable() {
    std::vector<ParameterDescriptor> table;
    table.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i) {
        const Row& r = kRows[i];
        table.push_back(ParameterDescriptor{r.id, r.name, r.shortName, r.minimum, r.maximum, r.defaultValue,
                                            r.defaultValue, true, r.skew, r.type, i});
    }
    return table;
}

void copyText(char* text, const char* from) { std::snprintf(text, Halyard::kDisplayTextSize, "%s", from); }

int tableIndex(float value, int last) { return std::isfinite(value) ? std::clamp(int(std::clamp(value, -1.0f, 99.0f) + 0.02f), 0, last) : 0; }

}  // namespace

const std::vector<ParameterDescriptor> kBlurwarpParameters = buildTable();

void formatFFTSize(float value, char* text, bool) {
    static const char* const kTexts[] = {"128", "256", "512", "1.024", "2.048", "4.096"};
    if (text) copyText(text, kTexts[tableIndex(value, 5)]);
}

void formatOversampling(float value, char* text, bool) {
    static const char* const kTexts[] = {"4x", "8x", "16x", "32x"};
    if (text) copyText(text, kTexts[tableIndex(value, 3)]);
}

void formatSplitFrequency(float value, char* text, bool) {
    if (!text) return;
    if (value >= kSplitOff) copyText(text, "Upper Off");
    else if (value <= 0.0f) copyText(text, "Lower Off");
    else std::snprintf(text, Halyard::kDisplayTextSize, "%.1fHz", value);
}

void formatSplitMode(float value, char* text, bool) {
    if (text) copyText(text, value > 0.5f ? "Pre" : "Post");
}

}  // namespace Blurwarp
