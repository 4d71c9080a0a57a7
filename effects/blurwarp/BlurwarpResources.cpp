/*
 * Describes the effect to the module kit as constant data: images, presets, a demo with a
 * measurable result and the setting for the latency check, all gathered in kModule. Settings refer
 * to parameters by the ID strings of the parameter table, so an ID renamed there has to be renamed
 * here as well.
 */
#include "effects/blurwarp/BlurwarpResources.h"

#include "effects/blurwarp/CFXBlurwarp.h"
#include "modules/kit/ShellImages.h"

namespace Blurwarp {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// The lit colour of the solo button only; the Pre/Post button uses the house colour.
constexpr ModuleKit::Rgba kSoloOn{250, 210, 70, 255};

// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImagePiece::kBackdrop, {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"DialFilmstrip.png", 25, 25 * 128, 128, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    {"ButtonPrePost.png", 29, 2 * 18, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"ButtonSolo.png", 29, 2 * 18, 2, ImagePiece::kButton, {house::kButtonOff, kSoloOn, house::kPanel, house::kLine}},
};
// clang-format on

// Row 0, the mix, has the empty ID.
constexpr PresetSetting kOctaveUp[] = {{"B1Transpose", 12}};
// The split stays at its default, where the upper band is off, so the lower band's transpose
// covers the whole signal.
constexpr PresetSetting kOctaveDown[] = {{"B1Transpose", -12}};
// A split at 800 Hz brings in the upper band, so only what lies below it moves up by 7 semitones,
// a fifth. Split mode 1 is Pre, and the mix is set to half.
constexpr PresetSetting kLowFifth[] = {{"B1Transpose", 7}, {"SplitFreq", 800}, {"SplitMode", 1}, {"", 0.5f}};
// The volume is a linear gain: 0.7 is about -3 dB.
constexpr PresetSetting kBrightSplit[] = {{"B2Transpose", 12}, {"SplitFreq", 2000}, {"B2Volume", 0.7f}};
// The vibrato amount defaults to 0, so the rate needs it set as well to have something to act on.
constexpr PresetSetting kSeasick[] = {{"VibratoAmount", 0.6f}, {"VibratoRate", 3}, {"B1Fine", 0.25f}};
// The FFT settings are list positions, not sizes: 5 selects 4096 and 0 selects 4x oversampling.
constexpr PresetSetting kSmeared[] = {{"FFTSize", 5}, {"FFTOversample", 0}, {"", 0.7f}, {"EQ2Gain", -6}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Transpose", "Octave Up", kOctaveUp}, {"Transpose", "Octave Down", kOctaveDown},
    {"Split", "Low Fifth", kLowFifth},     {"Split", "Bright Split", kBrightSplit},
    {"Modulation", "Seasick", kSeasick},   {"Modulation", "Smeared", kSmeared},
};

// Noise and a sine, the lower band an octave up below 1 kHz.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "B1Transpose", 12.0f}, {0.0, "SplitFreq", 1000.0f}};
// 440 Hz an octave up is 880 Hz, the middle of the accepted 860 to 900. The search range also
// takes in 440 Hz, so a sine left untransposed can be found and then fails. The split at 1000 Hz
// keeps the sine in the lower band, the one that is transposed.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the 440 Hz sine an octave up",
     ModuleKit::DemoMeasure::kPitch,
     {.from = 0.5, .to = 5.0, .lowHz = 300.0, .highHz = 1000.0},
     860.0,
     900.0},
};

// The resynthesis gives each bin a phase of its own, so the default, fully
// processed output does not follow a noise input: the latency is checked dry.
constexpr PresetSetting kDry[] = {{"", 0.0f}};

}  // namespace

// The name and the ID repeat those returned in BlurwarpModule.cpp and must stay equal to them.
// Because of constinit the entry is complete before any dynamic initialiser runs, so start-up code
// in other files can read it.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Blurwarp",
                                                  .uniqueId = 0x51626C77 /* 'Qblw' */,
                                                  .create = &ModuleKit::makeEffect<CFXBlurwarp>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .demo = {.signal = ModuleKit::DemoSignal::kNoiseAndSine,
                                                           .seconds = 5.0,
                                                           .moves = kDemoMoves,
                                                           .checks = kDemoChecks},
                                                  .latencyCheck = kDry,
                                                  .snapshotToneHz = 1000.0};

}  // namespace Blurwarp
