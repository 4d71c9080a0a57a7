/*
 * Defines the constant tables behind the effect's parameters and turns the values of the two
 * option rows into text. A row value is a float, so both formatters first pass it through
 * optionIndex, which keeps the lookup inside the name table. The order of the rows carries
 * meaning: CBandwide finds a band's level by dividing the distance from kStLevel1 by 3, so each
 * band must keep its side, mid and gain rows together and in that order.
 */
#include "effects/bandwide/BandwideParameters.h"

#include <cmath>
#include <cstdio>

namespace Bandwide {

using Halyard::kDisplayDecibels;
using Halyard::kDisplayFraction;
using Halyard::kDisplayFrequency;
using Halyard::kDisplayGain;
using Halyard::kDisplayInteger;
using Halyard::parameterRow;

// Indexed by the value of the Slope row, so entry 2 is 48 dB per octave. The names below must keep
// the same order, or the text shown would differ from the slope in use.
const int32_t kSlopeValues[kSlopeCount] = {12, 24, 48, 96};
const char* const kSlopeNames[kSlopeCount] = {"12", "24", "48", "96"};
// The BandCount row counts from 0, so an entry's index is one less than the number of bands it
// names: the default value 3 shows "4 Bands".
const char* const kBandCountNames[kBands] = {"1 Band", "2 Bands", "3 Bands", "4 Bands"};

// clang-format off
const Halyard::ParameterDescriptor kBandwideParameters[kParameterCount] = {
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0, .maximum = 1, .value = 1, .displayType = kDisplayFraction}),
    parameterRow({.code = kSplitFreq1, .id = "SplitFreq1", .name = "Split Frequency 1", .shortName = "SplitFreq 1 ",
                  .minimum = 10, .maximum = 22050, .value = 250, .displayType = kDisplayFrequency}),
    parameterRow({.code = kSplitFreq2, .id = "SplitFreq2", .name = "Split Frequency 2", .shortName = "SplitFreq 2 ",
                  .minimum = 10, .maximum = 22050, .value = 4000, .displayType = kDisplayFrequency}),
    parameterRow({.code = kSplitFreq3, .id = "SplitFreq3", .name = "Split Frequency 3", .shortName = "SplitFreq 3 ",
                  .minimum = 10, .maximum = 22050, .value = 8000, .displayType = kDisplayFrequency}),
    parameterRow({.code = kBandCount, .id = "BandCount", .name = "Band Count", .shortName = "BandCount",
                  .minimum = 0, .maximum = 3, .value = 3, .displayType = kDisplayInteger, .hostVisible = false}),
    parameterRow({.code = kSlope, .id = "Slope", .name = "Slope",
                  .minimum = 0, .maximum = 3, .value = 0, .displayType = kDisplayInteger}),
    parameterRow({.code = kStLevel1, .id = "StLevel1", .name = "Side Level B1", .shortName = "SideLvl B1",
                  .minimum = 0, .maximum = 16, .value = 1, .displayType = kDisplayGain, .skew = 14}),
    parameterRow({.code = kMnLevel1, .id = "MnLevel1", .name = "Mid Level B1", .shortName = "MidLvl B1",
                  .minimum = 0, .maximum = 4, .value = 1, .displayType = kDisplayGain, .skew = 2.11f}),
    parameterRow({.code = kGain1, .id = "Gain1", .name = "Gain B1",
                  .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayDecibels}),
    parameterRow({.code = kStLevel2, .id = "StLevel2", .name = "Side Level B2", .shortName = "SideLvl B2",
                  .minimum = 0, .maximum = 16, .value = 1, .displayType = kDisplayGain, .skew = 14}),
    parameterRow({.code = kMnLevel2, .id = "MnLevel2", .name = "Mid Level B2", .shortName = "MidLvl B2",
                  .minimum = 0, .maximum = 4, .value = 1, .displayType = kDisplayGain, .skew = 2.11f}),
    parameterRow({.code = kGain2, .id = "Gain2", .name = "Gain B2",
                  .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayDecibels}),
    parameterRow({.code = kStLevel3, .id = "StLevel3", .name = "Side Level B3", .shortName = "SideLvl B3",
                  .minimum = 0, .maximum = 16, .value = 1, .displayType = kDisplayGain, .skew = 14}),
    parameterRow({.code = kMnLevel3, .id = "MnLevel3", .name = "Mid Level B3", .shortName = "MidLvl B3",
                  .minimum = 0, .maximum = 4, .value = 1, .displayType = kDisplayGain, .skew = 2.11f}),
    parameterRow({.code = kGain3, .id = "Gain3", .name = "Gain B3",
                  .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayDecibels}),
    parameterRow({.code = kStLevel4, .id = "StLevel4", .name = "Side Level B4", .shortName = "SideLvl B4",
                  .minimum = 0, .maximum = 16, .value = 1, .displayType = kDisplayGain, .skew = 14}),
    parameterRow({.code = kMnLevel4, .id = "MnLevel4", .name = "Mid Level B4", .shortName = "MidLvl B4",
                  .minimum = 0, .maximum = 4, .value = 1, .displayType = kDisplayGain, .skew = 2.11f}),
    parameterRow({.code = kGain4, .id = "Gain4", .name = "Gain B4",
                  .minimum = -24, .maximum = 24, .value = 0, .displayType = kDisplayDecibels}),
};
// clang-format on

int32_t optionIndex(double value, int32_t lo, int32_t hi) {
    // The 0.02 lifts a value that lies just under a whole number: 1.99 becomes 2.01 and gives 2,
    // while 1.97 becomes 1.99 and gives 1. The test is negated so that a NaN, which fails every
    // comparison, ends here.
    if (!(value + 0.02 >= double(lo))) return lo;
    // Testing the upper bound before the cast matters: converting a double outside the int32_t
    // range is undefined, and here an infinite or huge value has already returned hi.
    if (value + 0.02 >= double(hi)) return hi;
    return int32_t(value + 0.02);
}

// The caller's buffer must hold 64 characters, the limit given to snprintf. The unit flag is
// ignored, since the name already says what is counted.
void formatBandCount(float value, char* text, bool) {
    std::snprintf(text, 64, "%s", kBandCountNames[optionIndex(value, 0, kBands - 1)]);
}

// Needs the same 64 characters. Only the number is written whatever the flag says, so "48" appears
// without dB per octave.
void formatSlope(float value, char* text, bool) {
    std::snprintf(text, 64, "%s", kSlopeNames[optionIndex(value, 0, kSlopeCount - 1)]);
}

}  // namespace Bandwide
