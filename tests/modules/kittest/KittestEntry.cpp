// The test module's entry: one image, one preset, a demo from the preset with one move.
#include "KittestEffect.h"
#include "modules/kit/ShellImages.h"

namespace Kittest {

namespace {
namespace house = ModuleKit::house;
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png",
     700,
     300,
     1,
     ModuleKit::ImagePiece::kBackdrop,
     {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
};
// Half the amplitude is 20 * log10(0.5) = -6.02 dB, inside the first check's -6.5 to -5.5.
constexpr ModuleKit::PresetSetting kHalf[] = {{"Gain", 0.5f}};
constexpr ModuleKit::PresetEntry kPresets[] = {{"Levels", "Half Gain", kHalf}};
// Raises the gain to 1.5 halfway through the one-second demo: 20 * log10(1.5) = 3.52 dB, inside
// 3.0 to 4.0.
constexpr ModuleKit::DemoMove kMoves[] = {{0.5, "Gain", 1.5f}};
// The two windows end before and begin after the move at 0.5 s, so neither mixes both gains.
constexpr ModuleKit::DemoCheck kChecks[] = {
    {"half the gain, -6 dB", ModuleKit::DemoMeasure::kLevel, {.from = 0.05, .to = 0.45}, -6.5, -5.5},
    {"then 1.5 times, +3.5 dB", ModuleKit::DemoMeasure::kLevel, {.from = 0.6, .to = 1.0}, 3.0, 4.0},
};
}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration lets
// KittestHooks.cpp link to it.
extern const ModuleKit::ModuleEntry kModule;
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Kittest",
    .uniqueId = 0x516B7474 /* 'Qktt' */,
    .create = &ModuleKit::makeEffect<CFXKittest>,
    .images = kImages,
    .presets = kPresets,
    .demo = {.seconds = 1.0, .preset = "Levels/Half Gain", .moves = kMoves, .checks = kChecks}};

}  // namespace Kittest
