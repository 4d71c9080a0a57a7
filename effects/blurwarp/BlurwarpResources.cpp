#include "effects/blurwarp/BlurwarpResources.h"

namespace Blurwarp {

namespace {
constexpr PresetSetting kOctaveUp[] = {{"B1Transpose", 12}, {"SplitFreq", 22050}};
constexpr PresetSetting kOctaveDown[] = {{"B1Transpose", -12}, {"SplitFreq", 22050}};
constexpr PresetSetting kLowFifth[] = {{"B1Transpose", 7}, {"SplitFreq", 800}, {"SplitMode", 1}, {"", 0.5f}};
constexpr PresetSetting kBrightSplit[] = {{"B2Transpose", 12}, {"SplitFreq", 2000}, {"B2Volume", 0.7f}};
constexpr PresetSetting kSeasick[] = {{"VibratoAmount", 0.6f}, {"VibratoRate", 3}, {"B1Fine", 0.25f}};
constexpr PresetSetting kBlur[] = {{"FFTSize", 5}, {"FFTOversample", 0}, {"", 0.7f}, {"EQ2Gain", -6}};
}  // namespace

const FactoryPreset kFactoryPresets[] = {
    {"Octave Up", "Transpose", kOctaveUp, 2},
    {"Octave Down", "Transpose", kOctaveDown, 2},
    {"Low Fifth", "Split", kLowFifth, 4},
    {"Bright Split", "Split", kBrightSplit, 3},
    {"Seasick", "Modulation", kSeasick, 3},
    {"Smeared", "Modulation", kBlur, 4},
};
const int32_t kFactoryPresetCount = int32_t(sizeof kFactoryPresets / sizeof kFactoryPresets[0]);

}  // namespace Blurwarp
