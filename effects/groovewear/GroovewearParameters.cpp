/*
 * Holds the effect's fixed table of parameter rows and the functions that put some rows' values
 * into words. The table is indexed by the enum in the header, so a row's place, its code and its
 * enum value have to move together. formatterOf picks a row's text function by the same index, and
 * those functions write into a caller's buffer of Halyard::kDisplayTextSize characters, or do
 * nothing when it is null. They ignore the unit flag, so a unit is part of the text in either
 * case.
 */
#include "effects/groovewear/GroovewearParameters.h"

#include <cstdio>

#include "halyard/ParameterNumbers.h"
#include "halyard/ParameterProperty.h"

namespace Groovewear {

namespace {

using Halyard::ParameterDescriptor;

// Copies a fixed text into the display buffer. snprintf cuts a text that is too long and still
// ends it with a zero. Passing value through %s keeps a percent sign in it, as in "Pink 100%",
// from being read as a format.
void put(char* text, const char* value) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", value);
}

}  // namespace

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<ParameterDescriptor> kGroovewearParameters = [] {
    using namespace Halyard;
    // The two low cut rows alone pass this skew; the others leave the field at its own default.
    // The vector is filled during static initialisation, so a static initialiser in another source
    // file must not count on finding rows in it.
    constexpr float kCutSkew = 5.0f;
    // clang-format off
    return std::vector<ParameterDescriptor>{
        parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
        parameterRow({.code = kAutoOff, .id = "AutoOff", .name = "Auto Off",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch}),
        parameterRow({.code = kInput, .id = "Input", .name = "Input",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kHumAmount, .id = "HumAmount", .name = "Hum Amount",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kHumType, .id = "HumType", .name = "Hum Type",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kHumPre, .id = "HumPre", .name = "Hum Position",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kScratchAmount, .id = "ScratchAmount", .name = "Scratch Amount",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kScratchLowCut, .id = "ScratchLowCut", .name = "Scratch Low Cut",
                      .minimum = 10, .maximum = 6000, .value = 10, .displayType = kDisplayFrequency, .skew = kCutSkew}),
        parameterRow({.code = kScratchType, .id = "ScratchType", .name = "Scratch Type",
                      .minimum = 0, .maximum = 3, .value = 0, .displayType = kDisplayInteger}),
        parameterRow({.code = kScratchPre, .id = "ScratchPre", .name = "Scratch Position",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kCrackleAmount, .id = "CrackleAmount", .name = "Crackle Amount",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kCrackleLowCut, .id = "CrackleLowCut", .name = "Crackle Low Cut",
                      .minimum = 10, .maximum = 6000, .value = 10, .displayType = kDisplayFrequency, .skew = kCutSkew}),
        parameterRow({.code = kCrackleType, .id = "CrackleType", .name = "Crackle Type",
                      .minimum = 0, .maximum = 3, .value = 0, .displayType = kDisplayInteger}),
        parameterRow({.code = kCracklePre, .id = "CracklePre", .name = "Crackle Position",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kTone, .id = "Tone", .name = "Tone",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kHorn, .id = "Horn", .name = "Horn",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kDistortion, .id = "Distortion", .name = "Distortion",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kVintage, .id = "Vintage", .name = "Vintage",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kNoiseAmount, .id = "NoiseAmount", .name = "Noise Amount",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kNoiseType, .id = "NoiseType", .name = "Noise Type",
                      .minimum = 0, .maximum = 1, .value = 0.5f, .displayType = kDisplayFraction}),
        parameterRow({.code = kNoisePre, .id = "NoisePre", .name = "Noise Position",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
        parameterRow({.code = kEngine, .id = "Engine", .name = "Engine",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kEngineSpeed, .id = "EngineSpeed", .name = "Engine Speed",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayInteger}),
        parameterRow({.code = kAge, .id = "Age", .name = "Age",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kAgeOffset, .id = "AgeOffset", .name = "Age Offset",
                      .minimum = -1, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kRumble, .id = "Rumble", .name = "Rumble",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplayFraction}),
        parameterRow({.code = kRumbleType, .id = "RumbleType", .name = "Rumble Type",
                      .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplaySwitch}),
        parameterRow({.code = kRumblePre, .id = "RumblePre", .name = "Rumble Position",
                      .minimum = 0, .maximum = 1, .value = 0, .displayType = kDisplaySwitch}),
    };
    // clang-format on
}();

// The comparison is strict, so exactly 0.5 still reads Phono, as the default 0 does.
void formatInputSource(float value, char* text, bool) { put(text, value > 0.5f ? "Line" : "Phono"); }

// The higher value names the lower frequency: the default 0 reads 60 Hz, 1 reads 50 Hz.
void formatHumFrequency(float value, char* text, bool) { put(text, value > 0.5f ? "50 Hz" : "60 Hz"); }

// The Position rows share this text. Their default 0 means after the filters and distortion, 1
// before them.
void formatStagePosition(float value, char* text, bool) {
    put(text, value > 0.5f ? "Pre Filters/Dist" : "Post Filters/Dist");
}

void formatVariationNumber(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%i", Halyard::truncateToInt32(double(value) + 1.02));
}

void formatEngineSpeed(float value, char* text, bool) { put(text, value > 0.5f ? "45 rpm" : "33 rpm"); }

// This row starts at 1, so its untouched text is Low.
void formatRumbleRange(float value, char* text, bool) { put(text, value > 0.5f ? "Low" : "High"); }

void formatNoiseColour(float x, char* text, bool) {
    if (!text) return;
    const int size = Halyard::kDisplayTextSize;
    // Both halves exclude 0.5 itself, which drops to the last branch and names pink alone instead
    // of adding a second colour at 0.0%.
    if (x < 0.5f)
        std::snprintf(text, size, "White %.1f%%, Pink %.1f%%", double((1.0f - 2.0f * x) * 100.0f),
                      double(2.0f * x * 100.0f));
    else if (x > 0.5f)
        std::snprintf(text, size, "Pink %.1f%%, Brown %.1f%%", double((2.0f - 2.0f * x) * 100.0f),
                      double((2.0f * x - 1.0f) * 100.0f));
    else
        put(text, "Pink 100%");
}

// Callers have to test the result before calling it, since null is a normal answer.
PlainFormatter formatterOf(int index) {
    switch (index) {
    case kInput: return &formatInputSource;
    case kHumType: return &formatHumFrequency;
    // A further stage switch needs a case here as well, or its row gets null and loses this text.
    case kHumPre:
    case kScratchPre:
    case kCracklePre:
    case kNoisePre:
    case kRumblePre: return &formatStagePosition;
    case kScratchType:
    case kCrackleType: return &formatVariationNumber;
    case kEngineSpeed: return &formatEngineSpeed;
    case kRumbleType: return &formatRumbleRange;
    case kNoiseType: return &formatNoiseColour;
    // Also the answer for an index outside the table, such as -1 or kParameterCount.
    default: return nullptr;
    }
}

}  // namespace Groovewear
