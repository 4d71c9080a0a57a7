// Entries the kit's makers must refuse, each naming what is wrong; the test
// module's effect and hooks stand behind them.
#include "modules/kit/ShellImages.h"

namespace KittestWrong {

namespace {
namespace house = ModuleKit::house;
// Comes first in the three image lists below and has the same values as the test module's own
// backdrop, so the second image is what each list gets refused for.
constexpr ModuleKit::ImageEntry kBackground{"Background.png",
                                            700,
                                            300,
                                            1,
                                            ModuleKit::ImagePiece::kBackdrop,
                                            {house::kPanel, house::kDeep, house::kLine, house::kReadout}};
// 100 pixels are no whole number of 3 frames.
constexpr ModuleKit::ImageEntry kUneven[] = {
    kBackground, {"Uneven.png", 20, 100, 3, ModuleKit::ImagePiece::kButton, {house::kButtonOff, house::kLit}}};
// The shell draws this one already.
constexpr ModuleKit::ImageEntry kShellName[] = {
    kBackground, {"Zahnrad.png", 41, 84, 2, ModuleKit::ImagePiece::kGear, {house::kIce, house::kLit}}};
// A replacement of a shell image the shell does not have.
constexpr ModuleKit::ImageEntry kNoShellName[] = {kBackground,
                                                  {"Dial.png",
                                                   20,
                                                   100,
                                                   5,
                                                   ModuleKit::ImagePiece::kDial,
                                                   {house::kIce, house::kPanel, house::kWhite, house::kRim},
                                                   true}};
// Gain is a parameter of the test effect and Drive is not, so one good setting stands beside the
// bad one.
constexpr ModuleKit::PresetSetting kMissing[] = {{"Gain", 0.5f}, {"Drive", 0.3f}};
constexpr ModuleKit::PresetEntry kMissingPreset[] = {{"Levels", "Overdriven", kMissing}};
// 1.0 is the gain the effect starts with, so this preset would change nothing.
constexpr ModuleKit::PresetSetting kDefault[] = {{"Gain", 1.0f}};
constexpr ModuleKit::PresetEntry kDefaultPreset[] = {{"Levels", "Unity", kDefault}};
// Names the same absent parameter as kMissing, but from a demo move instead of a preset.
constexpr ModuleKit::DemoMove kMissingMove[] = {{0.5, "Drive", 1.0f}};
// A sound preset: the demo that goes with it asks for "Levels/Overdrive" while the list holds only
// "Levels/Half", so the name alone is at fault.
constexpr ModuleKit::PresetSetting kHalf[] = {{"Gain", 0.5f}};
constexpr ModuleKit::PresetEntry kHalfPreset[] = {{"Levels", "Half", kHalf}};
// Refuses whatever it is given, to stand for a demo whose preparation fails.
bool refusePreparation(CInsertFX&, std::span<const float>, double, std::span<const ModuleKit::ExtraEntry>) {
    return false;
}
}  // namespace

// Declares and defines one entry. The variadic part lets the commas between designated
// initialisers through; they must follow the member order of ModuleEntry, after the three members
// set here. The extern declaration gives the constant external linkage, so that a test elsewhere
// can name it.
#define WRONG_ENTRY(variable, ...)                      \
    extern const ModuleKit::ModuleEntry variable;       \
    constinit const ModuleKit::ModuleEntry variable = { \
        .pluginName = "QOR Kitwrong", .uniqueId = 0, .create = nullptr, __VA_ARGS__};

// One fault per entry is the aim, but those from kMissingParameter on share the empty image list
// of kNoBackground. A test of their preset or demo must therefore not go through a check of the
// images first.
WRONG_ENTRY(kUnevenFrames, .images = kUneven)
WRONG_ENTRY(kShellImageAgain, .images = kShellName)
WRONG_ENTRY(kReplacesNoShellImage, .images = kNoShellName)
WRONG_ENTRY(kNoBackground, .images = {})
WRONG_ENTRY(kMissingParameter, .images = {}, .presets = kMissingPreset)
WRONG_ENTRY(kDefaultSetting, .images = {}, .presets = kDefaultPreset)
WRONG_ENTRY(kDemoMissingParameter, .images = {}, .presets = {}, .demo = {.moves = kMissingMove})
WRONG_ENTRY(kDemoMissingPreset, .images = {}, .presets = kHalfPreset, .demo = {.preset = "Levels/Overdrive"})
WRONG_ENTRY(kDemoSilenceTooLong, .images = {}, .presets = {}, .demo = {.silenceSeconds = 61.0})
WRONG_ENTRY(kDemoPreparationFails, .images = {}, .presets = {}, .demo = {.prepare = &refusePreparation})

}  // namespace KittestWrong
