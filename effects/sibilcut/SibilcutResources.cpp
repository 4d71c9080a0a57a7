/*
 * Describes the effect to the module kit as constant data. Small arrays of settings, images and
 * demo steps are gathered into kPresets and kImages, and kModule ties these to the function that
 * makes the effect. Settings name their parameters by the id strings of the parameter table, so an
 * id changed there must change here too. A preset leaves out what stays at its default, so a new
 * default in the table also changes the presets that omit that parameter.
 */
#include "effects/sibilcut/SibilcutResources.h"

#include "effects/sibilcut/CFXSibilcut.h"
#include "modules/kit/ShellImages.h"

namespace Sibilcut {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// An opaque yellow, handed to the on/off button's image entry.
constexpr ModuleKit::Rgba kSoloOn{243, 228, 64, 255};

// The backdrop takes its size from the header's constants, so a change of layout size is made
// there.
constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, 29, kSoloOn),
    ModuleKit::houseDial("DialFilmstrip.png", 25, 128),
    ModuleKit::houseDial("MiniDial.png", 15, 65),
};

// Range 0.0630957 is the table's floor, a cut of 24 dB. Width 0.1 is the lowest too and gives the
// peaking filter a q of 0.1 * 4 + 0.1 = 0.5.
constexpr PresetSetting kDrumDeSharper[] = {
    {"DetectionGain", 1.70027f}, {"LowFrequency", 5985.4f}, {"HighFrequency", 10572}, {"Threshold", 0.295011f},
    {"Range", 0.0630957f},       {"ProcessWidth", 0.1f},    {"Speed", 0.4436f}};
// Range is a linear gain that the engine turns into dB: 0.368628 is a cut of about 8.7 dB.
constexpr PresetSetting kFemaleSibilcut1[] = {
    {"DetectionGain", 1.73577f}, {"LowFrequency", 7290.02f},  {"HighFrequency", 9877.03f}, {"Threshold", 0.17245f},
    {"Range", 0.368628f},        {"ProcessWidth", 0.955446f}, {"Speed", 0.5149f}};
// The low edge may come first here, as 7892.54 still lies below the default high edge of 8000.
constexpr PresetSetting kFemaleSibilcut2[] = {
    {"DetectionGain", 1.73577f}, {"LowFrequency", 7892.54f}, {"HighFrequency", 10479.5f}, {"Threshold", 0.192449f},
    {"Range", 0.215589f},        {"ProcessWidth", 1},        {"Speed", 0.18325f}};
constexpr PresetSetting kFemaleSibilcut3[] = {{"DetectionGain", 15.8489f},
                                              {"HighFrequency", 9190.86f},
                                              {"LowFrequency", 8810.26f},
                                              {"Threshold", 0.272448f},
                                              {"Range", 0.328767f},
                                              {"ProcessWidth", 0.933498f},
                                              {"Speed", 0.5f}};
// The processing filter glides toward the middle of the band, here (6013.05 + 8600.07) / 2, about
// 7307 Hz.
constexpr PresetSetting kMaleSibilcut1[] = {
    {"DetectionGain", 1.73577f}, {"LowFrequency", 6013.05f},  {"HighFrequency", 8600.07f}, {"Threshold", 0.17245f},
    {"Range", 0.360464f},        {"ProcessWidth", 0.614286f}, {"Speed", 0.4159f}};
// Speed 0.6931 gives halving times of 24 * 0.3069 + 1, about 8.4 ms, for attack and 40 * 0.3069 +
// 10, about 22.3 ms, for release.
constexpr PresetSetting kMaleSibilcut2[] = {
    {"DetectionGain", 2.81476f}, {"LowFrequency", 5001.1f},   {"HighFrequency", 6501.04f}, {"Threshold", 0.292448f},
    {"Range", 0.494249f},        {"ProcessWidth", 0.811377f}, {"Speed", 0.6931f}};
// Band and width are those of kFemaleSibilcut1. Speed is at its lowest, so the gain takes about
// 24.8 ms to halve its distance on attack and 49.6 ms on release.
constexpr PresetSetting kMaleSibilcut3[] = {{"DetectionGain", 1.41254f},
                                            {"LowFrequency", 7290.02f},
                                            {"HighFrequency", 9877.03f},
                                            {"Threshold", 0.437446f},
                                            {"Range", 0.393724f},
                                            {"ProcessWidth", 0.955446f},
                                            {"Speed", 0.01f}};
// The mildest cut among the presets, about 4 dB.
constexpr PresetSetting kMaleRapSibilcut[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 6012.26f}, {"HighFrequency", 10035}, {"Threshold", 0.222449f},
    {"Range", 0.633668f},       {"ProcessWidth", 1},        {"Speed", 0.4258f}};
// A Range above 1 turns the cut into a boost: 2.61247 lifts the filter's centre by about 8.3 dB
// while the band lies above the threshold.
constexpr PresetSetting kRestoreSibilcutMaterial1[] = {
    {"DetectionGain", 15.8489f}, {"LowFrequency", 7078.36f}, {"HighFrequency", 10452.8f}, {"Threshold", 0.262448f},
    {"Range", 2.61247f},         {"ProcessWidth", 1},        {"Speed", 0.1783f}};
// Same band as the first restoration preset, but with less detection gain: the band must reach
// about 0.086 instead of 0.017 to trigger.
constexpr PresetSetting kRestoreSibilcutMaterial2[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 7078.36f},  {"HighFrequency", 10452.8f}, {"Threshold", 0.227449f},
    {"Range", 3.17918f},        {"ProcessWidth", 0.960967f}, {"Speed", 0.21295f}};
// Detection gain, band and threshold equal those of kTheLispler; there Range cuts, here it boosts
// by about 9.1 dB.
constexpr PresetSetting kRestoreSibilcutMaterial3[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 7392.3f},   {"HighFrequency", 8974.31f}, {"Threshold", 0.192449f},
    {"Range", 2.85945f},        {"ProcessWidth", 0.301478f}, {"Speed", 0.7129f}};
// The low edge must come first: against the default low edge of 6000, a high edge of 5312.65 would
// be raised to 6000.
constexpr PresetSetting kSnareEliminator[] = {
    {"DetectionGain", 1.11929f}, {"LowFrequency", 4000}, {"HighFrequency", 5312.65f}, {"Threshold", 0.119093f},
    {"Range", 0.114852f},        {"ProcessWidth", 1},    {"Speed", 0.5743f}};
// Sets no low edge, so the band runs from the default 6000 up to 12000. Range is at its ceiling, a
// boost of 24 dB.
constexpr PresetSetting kSpecialFx1[] = {{"DetectionGain", 1.41254f}, {"HighFrequency", 12000},
                                         {"Threshold", 0.240012f},    {"Range", 15.8489f},
                                         {"ProcessWidth", 0.1f},      {"Speed", 1}};
// Both edges lie below the default low edge of 6000, so the low one has to be moved down before
// the high one.
constexpr PresetSetting kSpecialFx2[] = {{"DetectionGain", 2.67119f},
                                         {"LowFrequency", 5000},
                                         {"HighFrequency", 5554.07f},
                                         {"Threshold", 0.270012f},
                                         {"Range", 15.8489f},
                                         {"ProcessWidth", 0.765403f},
                                         {"Speed", 1}};
// The band and detection gain of kSpecialFx2 with Range and Speed at the opposite ends of their
// scales, so a fast boost becomes a slow cut.
constexpr PresetSetting kSpecialFx3[] = {{"DetectionGain", 2.67119f},
                                         {"LowFrequency", 5000},
                                         {"HighFrequency", 5554.07f},
                                         {"Threshold", 0.0350153f},
                                         {"Range", 0.0630957f},
                                         {"ProcessWidth", 1},
                                         {"Speed", 0.01f}};
// The full 24 dB cut over a fairly narrow filter: width 0.21134 gives a q of about 0.95.
constexpr PresetSetting kTheLispler[] = {
    {"DetectionGain", 2.6365f}, {"LowFrequency", 7392.3f},  {"HighFrequency", 8974.31f}, {"Threshold", 0.192449f},
    {"Range", 0.0630957f},      {"ProcessWidth", 0.21134f}, {"Speed", 0.2971f}};
// High detection gain and a low threshold make a band level of about 0.0038 enough, so the boost
// of some 12.4 dB also answers quiet treble.
constexpr PresetSetting kTrebleBooster[] = {{"DetectionGain", 15.8489f},
                                            {"LowFrequency", 5000},
                                            {"HighFrequency", 12000},
                                            {"Threshold", 0.0600149f},
                                            {"Range", 4.1917f},
                                            {"ProcessWidth", 0.1f},
                                            {"Speed", 1}};

// Rows sharing a first string aren't all adjacent: "Drums" opens the list and returns with Snare
// Eliminator, so code that groups by it can't rely on neighbouring rows.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Drums", "Drum De-Sharper", kDrumDeSharper},
    {"Vocals", "Female Sibilcut 1", kFemaleSibilcut1},
    {"Vocals", "Female Sibilcut 2", kFemaleSibilcut2},
    {"Vocals", "Female Sibilcut 3", kFemaleSibilcut3},
    {"Vocals", "Male Sibilcut 1", kMaleSibilcut1},
    {"Vocals", "Male Sibilcut 2", kMaleSibilcut2},
    {"Vocals", "Male Sibilcut 3", kMaleSibilcut3},
    {"Vocals", "Male Rap Sibilcut", kMaleRapSibilcut},
    {"Restoration", "Restore Sibilcut Material 1", kRestoreSibilcutMaterial1},
    {"Restoration", "Restore Sibilcut Material 2", kRestoreSibilcutMaterial2},
    {"Restoration", "Restore Sibilcut Material 3", kRestoreSibilcutMaterial3},
    {"Drums", "Snare Eliminator", kSnareEliminator},
    {"Special", "Special FX1", kSpecialFx1},
    {"Special", "Special FX2", kSpecialFx2},
    {"Special", "Special FX3", kSpecialFx3},
    {"Vocals", "The Lispler", kTheLispler},
    {"Special", "Treble Booster", kTrebleBooster},
};

// The detector on the side-chain, and what it hears as the output.
constexpr PresetSetting kHearTheSidechain[] = {{"Sidechain", 1}, {"DetectionSolo", 1}};

// The framework's records as the presets carry them: gains 1, limiter on with
// its 45 ms release, bypass off. A preset load drops the first four and keeps
// the bypass as it was.
constexpr ModuleKit::StoredRecord kFrameworkRecords[] = {
    {"_kInputGain", 0, 2, 1},     {"_kOutputGain", 0, 2, 1},
    {"_kLimiterEnable", 0, 1, 1}, {"_kLimiterRelease", 0.9f, 1000, 45},
    {"kBypass", 0, 1, 0},
};

// A phrase with sibilant bursts; from 2 s the threshold and range cut the bursts.
constexpr ModuleKit::DemoMove kDemoMoves[] = {
    {2.0, "Threshold", 0.05f}, {2.0, "Range", 0.0630957f}, {2.0, "ProcessWidth", 1.0f}};
// The bursts fall on every second eighth note, 80 ms each: their loudest 40 ms.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the sibilant bursts cut from 2 s on",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 2.27, .to = 8.0, .every = 0.5, .length = 0.04, .lowHz = 4000.0, .highHz = 12000.0},
     -ModuleKit::kNoLimit,
     -6.0},
};

}  // namespace

// constinit makes the build fail if a part of this entry can't be computed at compile time, so
// start-up code elsewhere may read it in any order. The name and id are also returned by
// getPluginName and getPluginUniqueID in SibilcutModule.cpp, and the side-chain flag by
// hasSidechainInput; change each pair together.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Sibilcut",
    .uniqueId = 0x51626374 /* 'Qbct' */,
    .create = &ModuleKit::makeEffect<CFXSibilcut>,
    .sidechain = true,
    .sidechainSettings = kHearTheSidechain,
    .images = kImages,
    .presets = kPresets,
    .presetForm = {.idPrefix = "#FX#kPad1FX0_", .records = kFrameworkRecords},
    .demo = {.signal = ModuleKit::DemoSignal::kPhraseWithBursts, .moves = kDemoMoves, .checks = kDemoChecks}};

}  // namespace Sibilcut
