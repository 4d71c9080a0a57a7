/*
 * Describes the effect to the module kit as constant tables: images, presets, side-chain settings
 * and a demo with its check. The tables are tied together in the one entry at the end, which also
 * names the function that creates the effect. Settings refer to parameters by their id strings, so
 * a renamed id has to be changed here as well. A preset lists just some of the parameters, and the
 * others keep the defaults of a fresh effect.
 */
#include "effects/hushdoor/HushdoorResources.h"

#include "effects/hushdoor/CFXHushdoor.h"
#include "modules/kit/ShellImages.h"

namespace Hushdoor {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::Rgba kSwitchOn{243, 228, 64, 255};

// The editor relies on these figures: it lays out the button as 32 by 29 and steps the dial
// through 128 frames.
constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29, kSwitchOn),
    ModuleKit::houseDial("DialFilmstrip.png", 25, 128),
};

// Thresholds as linear levels: -8 dB is 0.398107, -30 dB 0.0316228.
constexpr PresetSetting kAccentBeat[] = {{"Threshold", 0.1f}, {"Mix", 0.3f},      {"Attack", 1.0f},
                                         {"Hold", 60.0f},     {"Release", 80.0f}, {"AttackShape", 0.5f}};
// The ids are written without a space, "ReleaseShape", unlike the display name "Release Shape".
constexpr PresetSetting kBeatSlope[] = {{"Threshold", 0.0630957f}, {"Mix", 0.1f},       {"Attack", 5.0f},
                                        {"Hold", 40.0f},           {"Release", 200.0f}, {"ReleaseShape", 0.6f}};
// Both shapes at their ends make the gate snap: the engine scales them to -20 and 20, so half-way
// through the attack the gain is already at about 0.95, and half-way through the release it is
// down to about 0.05.
constexpr PresetSetting kDubstepLoopGater[] = {{"Threshold", 0.251189f}, {"Attack", 0.5f},
                                               {"Hold", 35.0f},          {"Release", 10.0f},
                                               {"AttackShape", 1.0f},    {"ReleaseShape", -1.0f}};
// The shapes bend the other way from the Dubstep preset: the gain rises late in the 20 ms attack
// and stays high for much of the 300 ms release.
constexpr PresetSetting kFluffyHushdoor[] = {{"Threshold", 0.0316228f}, {"Mix", 0.2f},       {"Attack", 20.0f},
                                             {"Hold", 120.0f},          {"Release", 300.0f}, {"AttackShape", -0.5f},
                                             {"ReleaseShape", 0.5f}};
// Mix and Attack are not listed and stay at 0, so the gate closes to silence, within 2 ms once the
// hold is over.
constexpr PresetSetting kHardChopper1[] = {{"Threshold", 0.177828f}, {"Hold", 40.0f}, {"Release", 2.0f}};
constexpr PresetSetting kHardChopper2[] = {
    {"Threshold", 0.125893f}, {"Attack", 0.2f}, {"Hold", 50.0f}, {"Release", 5.0f}, {"ReleaseShape", -0.8f}};
constexpr PresetSetting kImpactAccentuatorHi[] = {{"Threshold", 0.398107f}, {"Mix", 0.5f},       {"Attack", 0.5f},
                                                  {"Hold", 80.0f},          {"Release", 150.0f}, {"AttackShape", 0.8f}};
// Mix is the gain of the closed gate: 0.5 lowers what lies between the hits by about 6 dB instead
// of muting it.
constexpr PresetSetting kImpactAccentuator[] = {
    {"Threshold", 0.199526f}, {"Mix", 0.5f}, {"Hold", 100.0f}, {"Release", 200.0f}, {"AttackShape", 0.6f}};
// 1.0 is the top of the Threshold's range, and with Mix at its default of 0 quieter input is
// muted.
constexpr PresetSetting kOnly0dbWillTrigger[] = {{"Threshold", 1.0f}, {"Hold", 100.0f}, {"Release", 100.0f}};
constexpr PresetSetting kOnlyHighPeaks[] = {
    {"Threshold", 0.501187f}, {"Mix", 0.05f}, {"Hold", 60.0f}, {"Release", 120.0f}};
constexpr PresetSetting kVocalDeBreath1[] = {{"Threshold", 0.0177828f}, {"Mix", 0.15f},      {"Attack", 2.0f},
                                             {"Hold", 150.0f},          {"Release", 250.0f}, {"ReleaseShape", 0.3f}};
constexpr PresetSetting kVocalDeBreath2[] = {
    {"Threshold", 0.01f}, {"Mix", 0.25f}, {"Attack", 5.0f}, {"Hold", 200.0f}, {"Release", 350.0f}};
// Opens at about -50 dB and falls to a gain of 0.4, roughly -8 dB, with the longest release the
// parameter allows.
constexpr PresetSetting kWideOpenGator[] = {
    {"Threshold", 0.00316228f}, {"Mix", 0.4f}, {"Attack", 10.0f}, {"Hold", 300.0f}, {"Release", 500.0f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"", "Accent Beat", kAccentBeat},
    {"", "Beat Slope", kBeatSlope},
    {"", "Dubstep Loop Gater", kDubstepLoopGater},
    {"", "Fluffy Hushdoor", kFluffyHushdoor},
    {"", "Hard Chopper 1", kHardChopper1},
    {"", "Hard Chopper 2", kHardChopper2},
    {"", "Impact Accentuator Hi", kImpactAccentuatorHi},
    {"", "Impact Accentuator", kImpactAccentuator},
    {"", "Only 0db will trigger", kOnly0dbWillTrigger},
    {"", "Only High Peaks", kOnlyHighPeaks},
    {"", "Vocal DeBreath 1", kVocalDeBreath1},
    {"", "Vocal DeBreath 2", kVocalDeBreath2},
    {"", "Wide Open Gator", kWideOpenGator},
};

// The detector on the side-chain: a silent side-chain keeps the gate shut.
constexpr PresetSetting kDetectOnTheSidechain[] = {{"Sidechain", 1}};

// Drums over a hiss gated at -30 dB with a short release: the hiss goes
// between the hits, in the third sixteenth of every beat.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "Threshold", 0.0316228f}, {0.0, "Release", 60.0f}};
// The windows start at 0.25, 0.75, 1.25 and so on, each 0.125 long, which is the third quarter of
// every 0.5. Hold keeps its default of 32 ms, so with the 60 ms release the gate reaches its floor
// about 92 ms after the detector last exceeded the threshold.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the hiss between the hits shut out",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.25, .to = 8.0, .every = 0.5, .length = 0.125},
     -ModuleKit::kNoLimit,
     -6.0},
};

}  // namespace

// constinit makes the compiler reject an entry that is not a constant expression, so it is
// complete before any dynamic initialisation runs and can be read from there.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Hushdoor",
    .uniqueId = 0x51687364 /* 'Qhsd' */,
    .create = &ModuleKit::makeEffect<CFXHushdoor>,
    .sidechain = true,
    .sidechainSettings = kDetectOnTheSidechain,
    .images = kImages,
    .presets = kPresets,
    .demo = {.signal = ModuleKit::DemoSignal::kDrumsOverHiss, .moves = kDemoMoves, .checks = kDemoChecks}};

}  // namespace Hushdoor
