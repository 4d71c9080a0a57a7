/*
 * Holds the fixed description of the effect's parameters and turns four of their values into
 * display text. The rows are converted once, at program start, into the exported vector and keep
 * their order, so a ParameterIndex constant also addresses its descriptor there. The two
 * formatters that pick from a list share tableIndex, which turns any float into a valid index. A
 * text buffer passed to a formatter must have room for kDisplayTextSize characters.
 */
#include "effects/blurwarp/BlurwarpParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Blurwarp {

namespace {

using Halyard::ParameterDescriptor;
using Halyard::ParameterRow;

// Shared by the two EQ frequencies and the split frequency. The vibrato rate is also displayed as
// a frequency but sets no skew.
constexpr float kFrequencySkew = 30.0f;
// Shared by both band volumes, so that the lower and upper controls respond alike.
constexpr float kVolumeSkew = -0.005f;

using enum Halyard::ParameterDisplayType;

// clang-format off
const ParameterRow kRows[kParameterCount] = {
    {.code = kMix, .id = "", .name = "", .shortName = "Mix",
     .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction},
    {.code = kFFTSize, .id = "FFTSize", .name = "FFT Size", .shortName = "FFTSize",
     .minimum = 0, .maximum = 5, .value = 2, .displayType = kDisplayInteger},
    {.code = kFFTOversample, .id = "FFTOversample", .name = "FFT Oversample", .shortName = "FFTOversample",
     .minimum = 0, .maximum = 3, .value = 1, .displayType = kDisplayInteger},
    {.code = kEQ1Frequency, .id = "EQ1Frequency", .name = "EQ1 Frequency", .shortName = "EQ1Frequency",
     .minimum = 20, .maximum = 18000, .value = 220, .displayType = kDisplayFrequency, .skew = kFrequencySkew},
    {.code = kEQ1Gain, .id = "EQ1Gain", .name = "EQ1 Gain", .shortName = "EQ1Gain",
     .minimum = -15, .maximum = 15, .value = 0, .displayType = kDisplayDecibels},
    {.code = kEQ1Q, .id = "EQ1Q", .name = "EQ1 Q", .shortName = "EQ1Q",
     .minimum = 0, .maximum = 1, .value = 0.2f, .displayType = kDisplayFraction},
    {.code = kEQ2Frequency, .id = "EQ2Frequency", .name = "EQ2 Frequency", .shortName = "EQ2Frequency",
     .minimum = 20, .maximum = 18000, .value = 4000, .displayType = kDisplayFrequency, .skew = kFrequencySkew},
    {.code = kEQ2Gain, .id = "EQ2Gain", .name = "EQ2 Gain", .shortName = "EQ2Gain",
     .minimum = -15, .maximum = 15, .value = 0, .displayType = kDisplayDecibels},
    {.code = kEQ2Q, .id = "EQ2Q", .name = "EQ2 Q", .shortName = "EQ2Q",
     .minimum = 0, .maximum = 1, .value = 0.2f, .displayType = kDisplayFraction},
    {.code = kSplitFrequency, .id = "SplitFreq", .name = "Split Frequency", .shortName = "SplitFrequency",
     .minimum = 0, .maximum = kSplitOff, .value = kSplitOff, .displayType = kDisplayFrequency, .skew = kFrequencySkew},
    {.code = kSplitMode, .id = "SplitMode", .name = "Split Mode", .shortName = "SplitMode",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kLowerTranspose, .id = "B1Transpose", .name = "Lower Band Transpose", .shortName = "LowerTranspose",
     .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayInteger},
    {.code = kUpperTranspose, .id = "B2Transpose", .name = "Upper Band Transpose", .shortName = "UpperTranspose",
     .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayInteger},
    {.code = kLowerFine, .id = "B1Fine", .name = "Lower Band Fine", .shortName = "LowerFine",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplaySemitones},
    {.code = kUpperFine, .id = "B2Fine", .name = "Upper Band Fine", .shortName = "UpperFine",
     .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplaySemitones},
    {.code = kLowerSolo, .id = "B1Solo", .name = "Lower Band Solo", .shortName = "LowerSolo",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kUpperSolo, .id = "B2Solo", .name = "Upper Band Solo", .shortName = "UpperSolo",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch},
    {.code = kLowerVolume, .id = "B1Volume", .name = "Lower Band Volume", .shortName = "LowerVolume",
     .minimum = 0, .maximum = kMaxBandVolume, .value = 1, .displayType = kDisplayGain, .skew = kVolumeSkew},
    {.code = kUpperVolume, .id = "B2Volume", .name = "Upper Band Volume", .shortName = "UpperVolume",
     .minimum = 0, .maximum = kMaxBandVolume, .value = 1, .displayType = kDisplayGain, .skew = kVolumeSkew},
    {.code = kLowerPitchMod, .id = "B1PitchMod", .name = "Lower Band Pitch Modifier", .shortName = "LowerPitchMod",
     .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplaySemitones},
    {.code = kUpperPitchMod, .id = "B2PitchMod", .name = "Upper Band Pitch Modifier", .shortName = "UpperPitchMod",
     .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplaySemitones},
    {.code = kVibratoRate, .id = "VibratoRate", .name = "Vibrato Rate", .shortName = "VibratoRate",
     .minimum = 2, .maximum = 8, .value = 6, .displayType = kDisplayFrequency},
    {.code = kVibratoAmount, .id = "VibratoAmount", .name = "Vibrato Amount", .shortName = "VibratoAmount",
     .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction},
};
// clang-format on

std::vector<ParameterDescriptor> buildTable() {
    std::vector<ParameterDescriptor> table;
    table.reserve(kParameterCount);
    // The position in the vector comes from the row order, not from the code field, so the rows
    // must stay in ParameterIndex order: the split frequency, index 9, has to be the tenth row.
    for (const ParameterRow& row : kRows) table.push_back(Halyard::parameterRow(row));
    return table;
}

// Text that is too long is cut and still terminated. Going through a format of its own keeps a
// percent sign in the text literal.
void copyText(char* text, const char* from) { std::snprintf(text, Halyard::kDisplayTextSize, "%s", from); }

int tableIndex(float value, int last) {
    return std::isfinite(value) ? std::clamp(int(std::clamp(value, -1.0f, 99.0f) + 0.02f), 0, last) : 0;
}

}  // namespace

// Filled by dynamic initialisation, after kRows above it. A static initialiser in another source
// file may run earlier and would find the vector still empty.
const std::vector<ParameterDescriptor> kBlurwarpParameters = buildTable();

void formatFFTSize(float value, char* text, bool) {
    // Entry i is 128 doubled i times, with a dot grouping the thousands: index 3 reads 1.024 and
    // means 1024. The last index passed below must match both the end of this array and the
    // maximum of the FFT size row.
    static const char* const kTexts[] = {"128", "256", "512", "1.024", "2.048", "4.096"};
    if (text) copyText(text, kTexts[tableIndex(value, 5)]);
}

void formatOversampling(float value, char* text, bool) {
    // Entry i is 4 doubled i times, so the default value 1 reads 8x. Its last index, 3, is
    // likewise tied to the row's maximum.
    static const char* const kTexts[] = {"4x", "8x", "16x", "32x"};
    if (text) copyText(text, kTexts[tableIndex(value, 3)]);
}

void formatSplitFrequency(float value, char* text, bool) {
    if (!text) return;
    // The ends are tested first because they switch a band off instead of naming a frequency.
    // 22050 reads Upper Off, 0 reads Lower Off and 1000 reads 1000.0Hz. NaN fails both comparisons
    // and reaches the number format.
    if (value >= kSplitOff)
        copyText(text, "Upper Off");
    else if (value <= 0.0f)
        copyText(text, "Lower Off");
    else
        std::snprintf(text, Halyard::kDisplayTextSize, "%.1fHz", value);
}

void formatSplitMode(float value, char* text, bool) {
    // Exactly 0.5 still reads Post, as does NaN.
    if (text) copyText(text, value > 0.5f ? "Pre" : "Post");
}

}  // namespace Blurwarp
