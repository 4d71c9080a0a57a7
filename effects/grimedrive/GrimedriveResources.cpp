/*
 * Constant tables that describe the effect to the module kit: two images, twenty presets and a
 * demo with one check, all gathered in kModule. Presets name parameters by the ids of the
 * parameter table and use its plain units, such as Hz and dB. A parameter that a preset leaves out
 * stays at its table default, so changing a default also changes the sound of those presets.
 */
#include "effects/grimedrive/GrimedriveResources.h"

#include "effects/grimedrive/CFXGrimedrive.h"
#include "effects/grimedrive/CFXGrimedriveEditor.h"
#include "modules/kit/ShellImages.h"

namespace Grimedrive {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// The one dial colour that is the effect's own; the other three come from the house palette.
constexpr ModuleKit::Rgba kEmber{250, 140, 60, 255};

// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    {"DialFilmstrip.png", kFilmstripSize, kFilmstripSize * CFXGrimedriveEditor::kFilmstripFrames, CFXGrimedriveEditor::kFilmstripFrames, ImagePiece::kDial, {kEmber, house::kPanel, house::kWhite, house::kRim}},
};
// clang-format on

constexpr PresetSetting kLittleDrive[] = {{"Fuzz", 8}, {"Mix", 0.6f}};
// Fuzz 500 is the top of its range and gives a drive of 501, as the engine multiplies by fuzz + 1.
// EQ2Freq is left out, so the 12 dB cut sits at the default 5000 Hz.
constexpr PresetSetting kArtifactCreator[] = {{"Fuzz", 500}, {"EQ1Freq", 2500}, {"EQ1Gain", 18}, {"EQ2Gain", -12}};
// The bands run before the clip: the boost at 90 Hz pushes the lows harder into it, and the cut at
// 3000 Hz holds that range back.
constexpr PresetSetting kBassMangler[] = {
    {"Fuzz", 180}, {"EQ1Freq", 90}, {"EQ1Gain", 9}, {"EQ2Freq", 3000}, {"EQ2Gain", -15}};
// Mix 0.7 blends 30 % of the dry input back in. The second band keeps its default gain of 0 dB.
constexpr PresetSetting kBasswippe[] = {{"Fuzz", 60}, {"EQ1Freq", 120}, {"EQ1Gain", 6}, {"Mix", 0.7f}};
constexpr PresetSetting kCrispyWarmth[] = {{"Fuzz", 25},      {"EQ1Freq", 300}, {"EQ1Gain", 4},
                                           {"EQ2Freq", 9000}, {"EQ2Gain", 5},   {"Mix", 0.5f}};
constexpr PresetSetting kCrystalTreble[] = {
    {"Fuzz", 40}, {"EQ1Freq", 200}, {"EQ1Gain", -18}, {"EQ2Freq", 8000}, {"EQ2Gain", 12}};
constexpr PresetSetting kDrumTrasher1[] = {{"Fuzz", 120}, {"EQ1Freq", 80}, {"EQ1Gain", 6}};
// The 6 dB boost has no EQ2Freq beside it and so acts at 5000 Hz.
constexpr PresetSetting kDrumTrasher2[] = {{"Fuzz", 250}, {"EQ1Freq", 1000}, {"EQ1Gain", -9}, {"EQ2Gain", 6}};
constexpr PresetSetting kDrumTrasher3[] = {{"Fuzz", 400}, {"EQ2Freq", 3500}, {"EQ2Gain", 10}, {"Mix", 0.8f}};
constexpr PresetSetting kSnareFuzzer[] = {
    {"Fuzz", 300}, {"EQ1Freq", 220}, {"EQ1Gain", 8}, {"EQ2Freq", 6000}, {"EQ2Gain", 9}};
constexpr PresetSetting kWobblefuzzer1[] = {{"Fuzz", 200}, {"EQ1Freq", 60}, {"EQ1Gain", 12}};
constexpr PresetSetting kWobblefuzzer2[] = {
    {"Fuzz", 350}, {"EQ1Freq", 75}, {"EQ1Gain", 15}, {"EQ2Freq", 2000}, {"EQ2Gain", -10}};
// Fuzz 15 gives a drive of 16, and Mix 0.4 leaves 60 % of the dry signal.
constexpr PresetSetting kDuffyFluff[] = {{"Fuzz", 15}, {"EQ2Freq", 4000}, {"EQ2Gain", -8}, {"Mix", 0.4f}};
constexpr PresetSetting kSnareSmacker[] = {
    {"Fuzz", 90}, {"EQ1Freq", 180}, {"EQ1Gain", 5}, {"EQ2Freq", 7000}, {"EQ2Gain", 7}};
// 45 Hz lies just above the 40 Hz minimum of the frequency rows.
constexpr PresetSetting kSubBooster[] = {{"Fuzz", 70}, {"EQ1Freq", 45}, {"EQ1Gain", 14}, {"EQ2Gain", -6}};
constexpr PresetSetting kTerrorDrummer[] = {
    {"Fuzz", 500}, {"EQ1Freq", 100}, {"EQ1Gain", 10}, {"EQ2Freq", 5500}, {"EQ2Gain", 12}};
// Band 1 is left out altogether and stays at 0 dB.
constexpr PresetSetting kToothcrusher1[] = {{"Fuzz", 150}, {"EQ2Freq", 2500}, {"EQ2Gain", 14}};
constexpr PresetSetting kToothcrusher2[] = {
    {"Fuzz", 450}, {"EQ1Freq", 1500}, {"EQ1Gain", 12}, {"EQ2Freq", 3000}, {"EQ2Gain", 12}};
constexpr PresetSetting kTouchOfEvil[] = {{"Fuzz", 35}, {"EQ1Freq", 700}, {"EQ1Gain", 3}, {"Mix", 0.3f}};
constexpr PresetSetting kWarmDrive[] = {
    {"Fuzz", 20}, {"EQ1Freq", 250}, {"EQ1Gain", 5}, {"EQ2Freq", 7000}, {"EQ2Gain", -6}};

// All in "Presets/" itself.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"", "A Little Bit of Drive", kLittleDrive},
    {"", "Artifact Creator", kArtifactCreator},
    {"", "Bass Waveform Mangler", kBassMangler},
    {"", "Basswippe", kBasswippe},
    {"", "Crispy Warmth", kCrispyWarmth},
    {"", "Crystal Treble", kCrystalTreble},
    {"", "Drum Trasher 1", kDrumTrasher1},
    {"", "Drum Trasher 2", kDrumTrasher2},
    {"", "Drum Trasher 3", kDrumTrasher3},
    {"", "Dubstep Snare Fuzzer", kSnareFuzzer},
    {"", "Dubstepp Wobblefuzzer 1", kWobblefuzzer1},
    {"", "Dubstepp Wobblefuzzer 2", kWobblefuzzer2},
    {"", "Duffy Fluff", kDuffyFluff},
    {"", "Snare Smacker", kSnareSmacker},
    {"", "Sub Booster Rough", kSubBooster},
    {"", "Terror Drummer", kTerrorDrummer},
    {"", "Toothcrusher 1", kToothcrusher1},
    {"", "Toothcrusher 2", kToothcrusher2},
    {"", "Touch of Evil", kTouchOfEvil},
    {"", "Warm Drive", kWarmDrive},
};

// A 110 Hz saw, driven hard from the start.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "Fuzz", 250.0f}};
// Squared off, the saw keeps its odd harmonics and loses its even ones.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the saw squared off: 220 Hz gone against 330 Hz",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 4.0, .lowHz = 210.0, .highHz = 230.0},
     -ModuleKit::kNoLimit,
     -20.0,
     {.from = 0.5, .to = 4.0, .lowHz = 320.0, .highHz = 340.0}},
};

}  // namespace

// constinit makes the record ready before any dynamic initialiser runs, and the build fails if one
// of its values is not constant. The demo check starts measuring at 0.5 s so that the glides are
// over: Fuzz and Mix halve their distance to the target about every 138 frames.
constinit const ModuleKit::ModuleEntry kModule = {.pluginName = "QOR Grimedrive",
                                                  .uniqueId = 0x51676D64 /* 'Qgmd' */,
                                                  .create = &ModuleKit::makeEffect<CFXGrimedrive>,
                                                  .images = kImages,
                                                  .presets = kPresets,
                                                  .demo = {.signal = ModuleKit::DemoSignal::kSaw,
                                                           .seconds = 4.0,
                                                           .sineHz = 110.0,
                                                           .moves = kDemoMoves,
                                                           .checks = kDemoChecks}};

}  // namespace Grimedrive
