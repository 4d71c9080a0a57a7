#include "effects/groovewear/GroovewearParameters.h"

#include <cstdio>

#include "halyard/ParameterNumbers.h"
#include "halyard/ParameterProperty.h"

namespace Groovewear {

namespace {

using Halyard::ParameterDescriptor;

void put(char* text, const char* value) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%s", value);
}

}  // namespace

// Initial value and default are equal in every row; the row's index is its code.
const std::vector<ParameterDescriptor> kGroovewearParameters = [] {
    using namespace Halyard;
    constexpr float kCutSkew = 5.0f;
    return std::vector<ParameterDescriptor>{
        {"Mix", "Mix", "Mix", 0, 1, 1, 1, true, 0, kDisplayFraction, kMix},
        {"AutoOff", "Auto Off", "Auto Off", 0, 1, 1, 1, true, 0, kDisplaySwitch, kAutoOff},
        {"Input", "Input", "Input", 0, 1, 0, 0, true, 0, kDisplaySwitch, kInput},
        {"HumAmount", "Hum Amount", "Hum Amount", 0, 1, 0, 0, true, 0, kDisplayFraction, kHumAmount},
        {"HumType", "Hum Type", "Hum Type", 0, 1, 0, 0, true, 0, kDisplaySwitch, kHumType},
        {"HumPre", "Hum Position", "Hum Position", 0, 1, 0, 0, true, 0, kDisplaySwitch, kHumPre},
        {"ScratchAmount", "Scratch Amount", "Scratch Amount", 0, 1, 0, 0, true, 0, kDisplayFraction, kScratchAmount},
        {"ScratchLowCut", "Scratch Low Cut", "Scratch Low Cut", 10, 6000, 10, 10, true, kCutSkew, kDisplayFrequency,
         kScratchLowCut},
        {"ScratchType", "Scratch Type", "Scratch Type", 0, 3, 0, 0, true, 0, kDisplayInteger, kScratchType},
        {"ScratchPre", "Scratch Position", "Scratch Position", 0, 1, 0, 0, true, 0, kDisplaySwitch, kScratchPre},
        {"CrackleAmount", "Crackle Amount", "Crackle Amount", 0, 1, 0, 0, true, 0, kDisplayFraction, kCrackleAmount},
        {"CrackleLowCut", "Crackle Low Cut", "Crackle Low Cut", 10, 6000, 10, 10, true, kCutSkew, kDisplayFrequency,
         kCrackleLowCut},
        {"CrackleType", "Crackle Type", "Crackle Type", 0, 3, 0, 0, true, 0, kDisplayInteger, kCrackleType},
        {"CracklePre", "Crackle Position", "Crackle Position", 0, 1, 0, 0, true, 0, kDisplaySwitch, kCracklePre},
        {"Tone", "Tone", "Tone", 0, 1, 0, 0, true, 0, kDisplayFraction, kTone},
        {"Horn", "Horn", "Horn", 0, 1, 0, 0, true, 0, kDisplayFraction, kHorn},
        {"Distortion", "Distortion", "Distortion", 0, 1, 0, 0, true, 0, kDisplayFraction, kDistortion},
        {"Vintage", "Vintage", "Vintage", 0, 1, 0, 0, true, 0, kDisplayFraction, kVintage},
        {"NoiseAmount", "Noise Amount", "Noise Amount", 0, 1, 0, 0, true, 0, kDisplayFraction, kNoiseAmount},
        {"NoiseType", "Noise Type", "Noise Type", 0, 1, 0.5f, 0.5f, true, 0, kDisplayFraction, kNoiseType},
        {"NoisePre", "Noise Position", "Noise Position", 0, 1, 0, 0, true, 0, kDisplaySwitch, kNoisePre},
        {"Engine", "Engine", "Engine", 0, 1, 0, 0, true, 0, kDisplayFraction, kEngine},
        {"EngineSpeed", "Engine Speed", "Engine Speed", 0, 1, 0, 0, true, 0, kDisplayInteger, kEngineSpeed},
        {"Age", "Age", "Age", 0, 1, 0, 0, true, 0, kDisplayFraction, kAge},
        {"AgeOffset", "Age Offset", "Age Offset", -1, 1, 0, 0, true, 0, kDisplayFraction, kAgeOffset},
        {"Rumble", "Rumble", "Rumble", 0, 1, 0, 0, true, 0, kDisplayFraction, kRumble},
        {"RumbleType", "Rumble Type", "Rumble Type", 0, 1, 1, 1, true, 0, kDisplaySwitch, kRumbleType},
        {"RumblePre", "Rumble Position", "Rumble Position", 0, 1, 0, 0, true, 0, kDisplaySwitch, kRumblePre},
    };
}();

void formatInputSource(float value, char* text, bool) { put(text, value > 0.5f ? "Line" : "Phono"); }

void formatHumFrequency(float value, char* text, bool) { put(text, value > 0.5f ? "50 Hz" : "60 Hz"); }

void formatStagePosition(float value, char* text, bool) {
    put(text, value > 0.5f ? "Pre Filters/Dist" : "Post Filters/Dist");
}

void formatVariationNumber(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%i", Halyard::truncateToInt32(double(value) + 1.02));
}

void formatEngineSpeed(float value, char* text, bool) { put(text, value > 0.5f ? "45 rpm" : "33 rpm"); }

void formatRumbleRange(float value, char* text, bool) { put(text, value > 0.5f ? "Low" : "High"); }

void formatNoiseColour(float x, char* text, bool) {
    if (!text) return;
    const int size = Halyard::kDisplayTextSize;
    if (x < 0.5f)
        std::snprintf(text, size, "White %.1f%%, Pink %.1f%%", double((1.0f - 2.0f * x) * 100.0f),
                      double(2.0f * x * 100.0f));
    else if (x > 0.5f)
        std::snprintf(text, size, "Pink %.1f%%, Brown %.1f%%", double((2.0f - 2.0f * x) * 100.0f),
                      double((2.0f * x - 1.0f) * 100.0f));
    else
        put(text, "Pink 100%");
}

PlainFormatter formatterOf(int index) {
    switch (index) {
    case kInput:
        return &formatInputSource;
    case kHumType:
        return &formatHumFrequency;
    case kHumPre:
    case kScratchPre:
    case kCracklePre:
    case kNoisePre:
    case kRumblePre:
        return &formatStagePosition;
    case kScratchType:
    case kCrackleType:
        return &formatVariationNumber;
    case kEngineSpeed:
        return &formatEngineSpeed;
    case kRumbleType:
        return &formatRumbleRange;
    case kNoiseType:
        return &formatNoiseColour;
    default:
        return nullptr;
    }
}

}  // namespace Groovewear
