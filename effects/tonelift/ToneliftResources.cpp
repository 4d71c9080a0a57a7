/*
 * Gathers what the module offers its host shell into one constant entry: images, factory presets,
 * a demo and the function that creates the effect. The tables above the entry are constant data
 * that it refers to. Preset and demo values are in the units of the parameter rows, not scaled to
 * 0..1.
 */
#include "effects/tonelift/ToneliftResources.h"

#include "effects/tonelift/CFXTonelift.h"
#include "modules/kit/ShellImages.h"

namespace Tonelift {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::Rgba kSpring{130, 230, 140, 255};

constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29, kSpring),
};

// Transpose is in semitones, Mix a fraction and GrainSize, where given, in milliseconds.
constexpr PresetSetting kOctaveUp[] = {{"Transpose", 12}, {"Mix", 0.5f}};
constexpr PresetSetting kFifthBelow[] = {{"Transpose", -7}, {"GrainSize", 40}, {"Mix", 0.6f}};
constexpr PresetSetting kFullOctaveDown[] = {{"Transpose", -12}, {"GrainSize", 60}};
// Fine is added as a part of a semitone, so 0.12 is 12 cents.
constexpr PresetSetting kSlightDetune[] = {{"TransposeSteps", 0}, {"Fine", 0.12f}, {"GrainSize", 18}, {"Mix", 0.5f}};
// The effect multiplies Feedback by 90 for its engine: 0.55 arrives as 49.5, and 0.7 below as 63.
constexpr PresetSetting kRisingEcho[] = {{"Transpose", 5}, {"Feedback", 0.55f}, {"GrainSize", 80}, {"Mix", 0.45f}};
constexpr PresetSetting kShimmer[] = {{"Transpose", 12}, {"Feedback", 0.7f}, {"GrainSize", 120}, {"Mix", 0.35f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Intervals", "Octave Up", kOctaveUp},
    {"Intervals", "Fifth Below", kFifthBelow},
    {"Intervals", "Full Octave Down", kFullOctaveDown},
    {"Textures", "Slight Detune", kSlightDetune},
    {"Textures", "Rising Echo", kRisingEcho},
    {"Textures", "Shimmer", kShimmer},
};

// A 440 Hz tone an octave up from the start.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "Transpose", 12.0f}};
// Twelve semitones double 440 Hz to 880, and the bounds allow about 0.4 semitone either way. An
// untransposed 440 Hz lies inside the 100 to 2000 Hz range but fails them.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the tone an octave up, at 880 Hz",
     ModuleKit::DemoMeasure::kPitch,
     {.from = 0.5, .to = 5.0, .lowHz = 100.0, .highHz = 2000.0},
     860.0,
     900.0},
};

}  // namespace

// constinit makes the build fail if any part needs code at start-up. The name and id repeat those
// returned by getPluginName and getPluginUniqueID and must change with them.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Tonelift",
                                                  .uniqueId = 0x516C6F66 /* 'Qlof' */,
                                                  .create = &ModuleKit::makeEffect<CFXTonelift>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .demo = {.signal = ModuleKit::DemoSignal::kSine,
                                                           .seconds = 5.0,
                                                           .sineHz = 440.0,
                                                           .moves = kDemoMoves,
                                                           .checks = kDemoChecks}};

}  // namespace Tonelift
