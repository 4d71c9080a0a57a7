#include "effects/bandwide/BandwideParameters.h"

#include <cmath>
#include <cstdio>

namespace Bandwide {

using Halyard::kDisplayDecibels;
using Halyard::kDisplayFraction;
using Halyard::kDisplayFrequency;
using Halyard::kDisplayGain;
using Halyard::kDisplayInteger;

const int32_t kSlopeValues[kSlopeCount] = {12, 24, 48, 96};
const char* const kSlopeNames[kSlopeCount] = {"12", "24", "48", "96"};
const char* const kBandCountNames[kBands] = {"1 Band", "2 Bands", "3 Bands", "4 Bands"};

namespace {

Halyard::ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo,
                                 float hi, float value, bool hostVisible, float skew, int32_t type) {
    return {id, name, shortName, lo, hi, value, value, hostVisible, skew, type, code};
}

}  // namespace

const Halyard::ParameterDescriptor kBandwideParameters[kParameterCount] = {
    row(kMix, "Mix", "Mix", "Mix", 0, 1, 1, true, 0, kDisplayFraction),
    row(kSplitFreq1, "SplitFreq1", "Split Frequency 1", "SplitFreq 1 ", 10, 22050, 250, true, 0, kDisplayFrequency),
    row(kSplitFreq2, "SplitFreq2", "Split Frequency 2", "SplitFreq 2 ", 10, 22050, 4000, true, 0, kDisplayFrequency),
    row(kSplitFreq3, "SplitFreq3", "Split Frequency 3", "SplitFreq 3 ", 10, 22050, 8000, true, 0, kDisplayFrequency),
    row(kBandCount, "BandCount", "Band Count", "BandCount", 0, 3, 3, false, 0, kDisplayInteger),
    row(kSlope, "Slope", "Slope", "Slope", 0, 3, 0, true, 0, kDisplayInteger),
    row(kStLevel1, "StLevel1", "Side Level B1", "SideLvl B1", 0, 16, 1, true, 14, kDisplayGain),
    row(kMnLevel1, "MnLevel1", "Mid Level B1", "MidLvl B1", 0, 4, 1, true, 2.11f, kDisplayGain),
    row(kGain1, "Gain1", "Gain B1", "Gain B1", -24, 24, 0, true, 0, kDisplayDecibels),
    row(kStLevel2, "StLevel2", "Side Level B2", "SideLvl B2", 0, 16, 1, true, 14, kDisplayGain),
    row(kMnLevel2, "MnLevel2", "Mid Level B2", "MidLvl B2", 0, 4, 1, true, 2.11f, kDisplayGain),
    row(kGain2, "Gain2", "Gain B2", "Gain B2", -24, 24, 0, true, 0, kDisplayDecibels),
    row(kStLevel3, "StLevel3", "Side Level B3", "SideLvl B3", 0, 16, 1, true, 14, kDisplayGain),
    row(kMnLevel3, "MnLevel3", "Mid Level B3", "MidLvl B3", 0, 4, 1, true, 2.11f, kDisplayGain),
    row(kGain3, "Gain3", "Gain B3", "Gain B3", -24, 24, 0, true, 0, kDisplayDecibels),
    row(kStLevel4, "StLevel4", "Side Level B4", "SideLvl B4", 0, 16, 1, true, 14, kDisplayGain),
    row(kMnLevel4, "MnLevel4", "Mid Level B4", "MidLvl B4", 0, 4, 1, true, 2.11f, kDisplayGain),
    row(kGain4, "Gain4", "Gain B4", "Gain B4", -24, 24, 0, true, 0, kDisplayDecibels),
};

int32_t optionIndex(double value, int32_t lo, int32_t hi) {
    if (!(value + 0.02 >= double(lo))) return lo;
    if (value + 0.02 >= double(hi)) return hi;
    return int32_t(value + 0.02);
}

void formatBandCount(float value, char* text, bool) {
    std::snprintf(text, 64, "%s", kBandCountNames[optionIndex(value, 0, kBands - 1)]);
}

void formatSlope(float value, char* text, bool) {
    std::snprintf(text, 64, "%s", kSlopeNames[optionIndex(value, 0, kSlopeCount - 1)]);
}

}  // namespace Bandwide
