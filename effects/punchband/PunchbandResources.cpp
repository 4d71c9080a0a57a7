/*
 * Collects the constant tables that describe this effect to the module kit and exposes them
 * through kModule. The images, presets, stored records and demo are constexpr arrays that kModule
 * points to, so they live as long as the program. A preset gives its parameters as name and value
 * pairs, plus an optional pointer to link switches. Those switches are outside the parameter rows,
 * so applyLinks sets them on the effect through a separate callback. The demo picks its preset by
 * name, so that text has to match an entry of kPresets.
 */
#include "effects/punchband/PunchbandResources.h"

#include "effects/punchband/CFXPunchband.h"
#include "effects/punchband/CFXPunchbandEditor.h"
#include "modules/kit/ShellImages.h"

namespace Punchband {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// Taken from the editor class so that the button images and the editor's idea of their height
// cannot drift apart.
constexpr int kButtonHeight = CFXPunchbandEditor::kButtonImageHeight;
constexpr ModuleKit::Rgba kSoloOn{243, 228, 64, 255};
constexpr ModuleKit::Rgba kAttackRed{255, 60, 40, 255};

// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("Solo.png", 32, kButtonHeight, kSoloOn),
    ModuleKit::houseButton("ButtonOnOffSmall.png", 32, kButtonHeight),
    ModuleKit::houseButton("ButtonLink.png", 29, kButtonHeight, house::kIce),
    {"SliderLED.png", 346, 10, 1, ImagePiece::kCellRow, {house::kDeep, house::kMeterBottom, house::kPanel, house::kRim}},
    {"SliderHandle.png", 40, 39, 1, ImagePiece::kPanel, {house::kIce, house::kButtonOff, house::kLine}},
    {"SingleLED.png", 14, 14, 1, ImagePiece::kRoundButton, {kAttackRed, kAttackRed, house::kRim, house::kRim}},
    {"DialLED.png", 60, 55 * CFXPunchbandEditor::kLedFrames, CFXPunchbandEditor::kLedFrames, ImagePiece::kDial, {house::kLit, house::kDeep, kAttackRed, house::kRim}},
    ModuleKit::houseDial("DialFilmstrip.png", 40, CFXPunchbandEditor::kDialStripFrames),
};
// clang-format on

constexpr PresetLinks kBothLinked{true, true};
// For a preset that gives both bands the same sustain boost but leaves the attack knobs free to
// move apart.
constexpr PresetLinks kSustainLinked{false, true};

// The names are matched as text, so a misspelt row is not caught by the compiler.
constexpr PresetSetting kGoodPlaceToStart[] = {{"SplitFreq", 2250.0f},
                                               {"B1AttackBoost", 0.39f},
                                               {"B2AttackBoost", 0.69f},
                                               {"B1SusBoost", 0.14f},
                                               {"B2SusBoost", 0.30f}};
// With the split near 100 Hz, the full sustain boost of band 1 works on the lowest octaves alone.
constexpr PresetSetting kBassEnforcer[] = {{"SplitFreq", 99.76f}, {"B1SusBoost", 1.0f}};
// An attack boost of -1 gives 10^(0.6 * -1), about 0.25, at the top of the attack envelope: hits
// in band 1 drop by 12 dB.
constexpr PresetSetting kDrumloopChanger[] = {{"SplitFreq", 522.73f},
                                              {"B1AttackBoost", -1.0f},
                                              {"B2AttackBoost", 0.25f},
                                              {"B1SusBoost", 0.39f},
                                              {"B2SusBoost", -1.0f}};
// Both bands carry equal boosts, which agrees with the two link switches this preset turns on. An
// attack of 0.54 peaks at 10^0.324, about 2.1 times or 6.5 dB.
constexpr PresetSetting kDrumsDense[] = {{"SplitFreq", 4237.95f},  {"B1Sense", 1.0f},        {"B2Sense", 1.0f},
                                         {"B1AttackBoost", 0.54f}, {"B2AttackBoost", 0.54f}, {"B1SusBoost", 0.70f},
                                         {"B2SusBoost", 0.70f}};
// The sustain boosts differ between the bands, so this preset carries no link state.
constexpr PresetSetting kDrumsTight[] = {{"SplitFreq", 4237.95f},  {"B1Sense", 1.0f},        {"B2Sense", 1.0f},
                                         {"B1AttackBoost", 0.48f}, {"B2AttackBoost", 0.48f}, {"B1SusBoost", -0.46f},
                                         {"B2SusBoost", -0.65f}};
// The detector scales sensitivity by 0.65 and triggers above 1 minus the result: band 1 fires at a
// transient amount over about 0.44, band 2 only over about 0.92.
constexpr PresetSetting kDubstepDrums[] = {{"SplitFreq", 1021.43f},  {"B1Sense", 0.8634f},     {"B2Sense", 0.1194f},
                                           {"B1AttackBoost", 0.82f}, {"B2AttackBoost", 0.82f}, {"B1SusBoost", -0.53f},
                                           {"B2SusBoost", 0.72f}};
// Attack and sustain boosts are equal across the bands, yet the preset links sustain alone.
constexpr PresetSetting kFullPower[] = {{"SplitFreq", 781.61f},  {"B1Sense", 0.5828f},    {"B2Sense", 0.4060f},
                                        {"B1AttackBoost", 1.0f}, {"B2AttackBoost", 1.0f}, {"B1SusBoost", 1.0f},
                                        {"B2SusBoost", 1.0f}};
constexpr PresetSetting kLowMidTrash[] = {
    {"SplitFreq", 1368.69f}, {"B1AttackBoost", -1.0f}, {"B2AttackBoost", 0.37f}, {"B1SusBoost", 1.0f}};
// No split frequency is listed here, nor any value for band 2.
constexpr PresetSetting kSubtleEnhancement[] = {{"B1AttackBoost", 0.60f}, {"B1SusBoost", 0.72f}};
constexpr PresetSetting kTreblePumper[] = {{"SplitFreq", 3096.16f},
                                           {"B1Sense", 0.8448f},
                                           {"B1AttackBoost", 1.0f},
                                           {"B1SusBoost", -1.0f},
                                           {"B2SusBoost", 1.0f}};
constexpr PresetSetting kVocalDensity[] = {{"B1Sense", 0.4933f}, {"B1AttackBoost", 0.43f}, {"B1SusBoost", 0.75f}};

// All in "Presets/" itself.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"", "A Good Place to Start", kGoodPlaceToStart},
    {"", "Bass Enforcer", kBassEnforcer},
    {"", "Default Preset", {}},
    {"", "Drumloop Changer", kDrumloopChanger},
    {"", "Drums Dense", kDrumsDense, &kBothLinked},
    {"", "Drums Tight", kDrumsTight},
    {"", "Dubstep Drums", kDubstepDrums},
    {"", "Full Power", kFullPower, &kSustainLinked},
    {"", "Low Mid Trash Drumloop", kLowMidTrash},
    {"", "Subtle Enhancement", kSubtleEnhancement},
    {"", "Treble Pumper", kTreblePumper},
    {"", "Vocal Density", kVocalDensity},
};

// Stored after the effect's rows: gains 1, limiter off with its 45 ms
// release, bypass off. A preset load keeps the framework's values.
constexpr ModuleKit::StoredRecord kFrameworkRecords[] = {
    {"_kInputGain", 0, 2, 1},     {"_kOutputGain", 0, 2, 1},
    {"_kLimiterEnable", 0, 1, 0}, {"_kLimiterRelease", 0.9f, 1000, 45},
    {"kBypass", 0, 1, 0},
};

// Sets the two link switches from the preset's state. A preset without state succeeds at once and
// leaves the switches untouched here.
bool applyLinks(const ModuleKit::PresetEntry& preset, CInsertFX& effect) {
    if (!preset.state) return true;
    // The state pointer is untyped, so an entry of kPresets may point to a PresetLinks and to
    // nothing else.
    const auto* links = static_cast<const PresetLinks*>(preset.state);
    // The downcast is unchecked; it holds because kModule's create function makes a CFXPunchband.
    auto& fx = static_cast<CFXPunchband&>(effect);
    // Link 0 is attack and link 1 is sustain. These are positions, not the negative codes of
    // LinkIndex.
    fx.getLinkParameter(0)->setValue(links->attack ? 1.0f : 0.0f);
    fx.getLinkParameter(1)->setValue(links->sustain ? 1.0f : 0.0f);
    return true;
}

// "Drums Dense" lifts the drums by 4 dB and their peaks by 8 dB: the output
// trimmed by 4.4 dB keeps them as loud as they came in, below full scale.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "_kOutputGain", 0.6f}};
// Each hit's first 10 ms against its body 40 to 70 ms in.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the attacks lifted over the body of each hit",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.5, .to = 8.0, .every = 0.125, .length = 0.01},
     3.0,
     ModuleKit::kNoLimit,
     {.from = 0.54, .to = 8.0, .every = 0.125, .length = 0.03}},
};

}  // namespace

// constinit makes the compiler reject any initialiser that would need to run at start-up, so other
// static objects can read this entry whatever the order of initialisation.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Punchband",
    .uniqueId = 0x51706368 /* 'Qpch' */,
    .create = &ModuleKit::makeEffect<CFXPunchband>,
    .images = kImages,
    .presets = kPresets,
    .presetForm = {.idPrefix = "#FX#kPad1FX0_", .records = kFrameworkRecords},
    .applyState = &applyLinks,
    .demo = {.signal = ModuleKit::DemoSignal::kDrums,
             .seconds = 8.0,
             .rate = 48000.0,
             .preset = "Drums Dense",
             .moves = kDemoMoves,
             .checks = kDemoChecks}};

}  // namespace Punchband
