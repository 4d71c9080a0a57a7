/*
 * Describes the effect to the module kit as constant tables: images with their drawing colours,
 * factory presets and a check on the demo signal. Each preset is an array of parameter IDs with
 * plain values, listed by category in kPresets. All tables meet in kModule, the one object defined
 * outside the unnamed namespace, which also carries the factory for the effect.
 */
#include "effects/hallspace/HallspaceResources.h"

#include "effects/hallspace/CFXHallspace.h"
#include "modules/kit/ShellImages.h"

namespace Hallspace {

namespace {

using ModuleKit::ImagePiece;
using ModuleKit::PresetSetting;
namespace house = ModuleKit::house;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
// clang-format off
constexpr ModuleKit::ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImagePiece::kBackdrop, {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"DialFilmstrip.png", 40, 40 * 128, 128, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    {"LEDSlider.png", 297, 18, 1, ImagePiece::kPanel, {house::kDeep, house::kReadout, house::kLine}},
    {"Slider.png", 12, 35, 1, ImagePiece::kPanel, {house::kIce, house::kButtonOff, house::kRim}},
    {"HorizDip.png", 16, 2 * 22, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"OnOff_Button.png", 32, 2 * 29, 2, ImagePiece::kButton, {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
};
// clang-format on

constexpr PresetSetting kSmallRoom[] = {
    {"Size", 0.25f}, {"Decay", 0.9f}, {"PreDelay", 8.0f}, {"Damping", 0.55f}, {"Mix", 0.25f}};
// The IDs must match the id strings in kHallspaceParameters, and values use that table's units:
// 8000 is a frequency, and an ERMix of -0.3 displays as "100% / 70% ".
constexpr PresetSetting kWoodenRoom[] = {
    {"Size", 0.4f}, {"Decay", 1.4f}, {"Damping", 0.7f}, {"HighCut", 8000.0f}, {"ERMix", -0.3f}};
constexpr PresetSetting kConcertHall[] = {
    {"Size", 0.95f}, {"Decay", 4.8f}, {"PreDelay", 40.0f}, {"Diffusion", 0.85f}, {"Mix", 0.3f}};
// ModType 0 selects what the display calls "Mode A"; the parameter's own default is 1.
constexpr PresetSetting kShimmeringHall[] = {{"Size", 1.0f},    {"Decay", 9.0f},    {"Modulation", 0.6f},
                                             {"ModType", 0.0f}, {"LowCut", 250.0f}, {"StereoLevel", 160.0f}};

// The category is repeated in each row, so presets of one category share exactly the same string.
constexpr ModuleKit::PresetEntry kPresets[] = {
    {"Rooms", "Small Room", kSmallRoom},
    {"Rooms", "Wooden Room", kWoodenRoom},
    {"Halls", "Concert Hall", kConcertHall},
    {"Halls", "Shimmering Hall", kShimmeringHall},
};

// The third sixteenth of every beat is silent in the drum pattern: the hall fills it.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the hall ringing on between the hits",
     ModuleKit::DemoMeasure::kOutputLevel,
     {.from = 0.25, .to = 6.0, .every = 0.5, .length = 0.125},
     -20.0,
     6.0},
};

}  // namespace

// constinit makes the compiler reject any initialiser that would need to run at startup, so the
// entry is complete before dynamic initialisation begins. The name and ID equal those returned by
// the hooks in HallspaceModule.cpp.
constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Hallspace",
    .uniqueId = 0x51687370 /* 'Qhsp' */,
    .create = &ModuleKit::makeEffect<CFXHallspace>,
    .images = kImages,
    .presets = kPresets,
    .demo = {.signal = ModuleKit::DemoSignal::kDrums, .seconds = 6.0, .checks = kDemoChecks}};

}  // namespace Hallspace
