#include "effects/centerlock/CenterlockResources.h"

#include "effects/centerlock/CFXCenterlock.h"
#include "effects/centerlock/CFXCenterlockEditor.h"
#include "modules/kit/ShellImages.h"

namespace Centerlock {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

constexpr ModuleKit::ImageEntry kImages[] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseButton("OnOff_Button.png", 32, CFXCenterlockEditor::kButtonStateHeight),
};

constexpr PresetSetting kBiggerBassMonoRange[] = {{"SplitFreq", 320}, {"Slope", 1}};
constexpr PresetSetting kStereoExceptSub[] = {{"SplitFreq", 80}, {"Slope", 2}, {"StereoLevel", 1.5f}};
constexpr PresetSetting kLowerHalfMono[] = {{"SplitFreq", 1500}, {"Slope", 1}, {"StereoLevel", 1.3f}};
constexpr PresetSetting kClubNextDoor[] = {{"SplitFreq", 250}, {"Slope", 3}, {"StereoLevel", 0.4f}, {"Mix", 0.85f}};
constexpr PresetSetting kVinylOptimized[] = {{"SplitFreq", 150}, {"Slope", 2}, {"StereoLevel", 0.9f}};

// All in "Presets/" itself.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"", "Bigger Bass Mono Range", kBiggerBassMonoRange},
    {"", "increase stereo except sub", kStereoExceptSub},
    {"", "Lower Half Mono Upper Half Stereo", kLowerHalfMono},
    {"", "The Club Next Door", kClubNextDoor},
    {"", "Vinyl Optimized", kVinylOptimized},
};

// The default split is a first-order all-pass that turns the highs over, so
// the latency rule looks at a 24 dB/oct split at 10 Hz, which passes them.
constexpr PresetSetting kLatencyCheck[] = {{"Slope", 1}, {"SplitFreq", 10}};

// A wide pad over a wide bass line, the bass made mono below 150 Hz.
constexpr ModuleKit::DemoMove kDemoMoves[] = {{0.0, "SplitFreq", 150.0f}};
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the bass below 100 Hz mono",
     ModuleKit::DemoMeasure::kSideLevel,
     {.from = 1.0, .to = 6.0, .lowHz = 20.0, .highHz = 100.0},
     -ModuleKit::kNoLimit,
     -12.0},
};

}  // namespace

constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Centerlock",
    .uniqueId = 0x51636C6B /* 'Qclk' */,
    .create = &ModuleKit::makeEffect<CFXCenterlock>,
    .images = kImages,
    .presets = kPresets,
    .demo = {.signal = ModuleKit::DemoSignal::kPadOverBass, .seconds = 6.0, .moves = kDemoMoves, .checks = kDemoChecks},
    .latencyCheck = kLatencyCheck};

}  // namespace Centerlock
