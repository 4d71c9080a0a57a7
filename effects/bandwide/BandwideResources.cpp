/*
 * Describes the effect to the module kit as constant data: its images, factory presets and a demo
 * with its check. The arrays are private here and reach the kit through kModule alone. Presets and
 * demo moves name parameters by their text ids, so renaming a row's id means changing it here too.
 */
#include "effects/bandwide/BandwideResources.h"

#include "effects/bandwide/CFXBandwide.h"
#include "modules/kit/ShellImages.h"

namespace Bandwide {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::Rgba kSoloOn{250, 210, 70, 255};
constexpr ModuleKit::Rgba kMuteOn{240, 80, 60, 255};

constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseDial("MiniDial.png", 15, 65),
    ModuleKit::houseButton("Solo.png", 27, 20, kSoloOn),
    ModuleKit::houseButton("Mute.png", 27, 20, kMuteOn),
};

// Slope is an index into kSlopeValues, so 2 means 48 dB per octave.
constexpr PresetSetting kWideTop[] = {{"Slope", 2}, {"StLevel3", 1.6f}, {"StLevel4", 2.2f}, {"MnLevel4", 0.9f}};
// BandCount 2 selects three bands, so band 3 is the top one.
constexpr PresetSetting kGentleSpread[] = {
    {"BandCount", 2}, {"SplitFreq1", 300}, {"SplitFreq2", 5000}, {"StLevel2", 1.3f}, {"StLevel3", 1.5f}};
// At Mix 0.75 a quarter of the dry side signal remains: band 1 ends at 0.25 + 0.75 x 0.4 = 0.55 of
// its width.
constexpr PresetSetting kNarrowMix[] = {
    {"StLevel1", 0.4f}, {"StLevel2", 0.6f}, {"StLevel3", 0.7f}, {"StLevel4", 0.8f}, {"Mix", 0.75f}};
// Two bands at the steepest slope; side level 0 leaves equal channels below the split.
constexpr PresetSetting kMonoBelow120[] = {{"BandCount", 1}, {"SplitFreq1", 120}, {"Slope", 3}, {"StLevel1", 0}};
constexpr PresetSetting kTightLowEnd[] = {{"BandCount", 2}, {"SplitFreq1", 160}, {"SplitFreq2", 2500}, {"Slope", 1},
                                          {"StLevel1", 0},  {"Gain1", 1.5f},     {"StLevel3", 1.2f}};

constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Width", "Wide Top", kWideTop},
    {"Width", "Gentle Spread", kGentleSpread},
    {"Width", "Narrow Mix", kNarrowMix},
    {"Mono Bass", "Mono Below 120", kMonoBelow120},
    {"Mono Bass", "Tight Low End", kTightLowEnd},
};

// Steep splits, the low band mono and the top band twice as wide from the start.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "Slope", 3.0f}, {0.0, "StLevel1", 0.0f}, {0.0, "StLevel4", 2.0f}};
// After the glide to the steep slope.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the bass below 100 Hz mono",
     ModuleKit::DemoMeasure::kSideLevel,
     {.from = 1.0, .to = 6.0, .lowHz = 20.0, .highHz = 100.0},
     -ModuleKit::kNoLimit,
     -20.0},
};

}  // namespace

// constinit makes the compiler reject an initializer that would need to run at start-up. The name
// and id repeat what the hooks in BandwideModule.cpp return.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Bandwide",
    .uniqueId = 0x51776964 /* 'Qwid' */,
    .create = &ModuleKit::makeEffect<CFXBandwide>,
    .images = kImages,
    .presets = kPresets,
    .demo = {.signal = ModuleKit::DemoSignal::kWideBass, .seconds = 6.0, .moves = kDemoMoves, .checks = kDemoChecks}};

}  // namespace Bandwide
