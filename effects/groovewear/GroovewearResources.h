// What the module's resource pack holds of this effect's own: its images
// (name, size, frames and how they look) and its factory presets (settings
// by parameter ID). The recorded noises travel in packs of their own
// (GroovewearSounds.h).
#pragma once
#include <cstdint>
#include <vector>

namespace Groovewear {

class CFXVinylSimulator;

enum class ImageLook : int32_t {
    kPanel,           // a gradient panel
    kKnobStrip,       // a dial turned a step further in every frame
    kTwoStateButton,  // an off and an on state stacked vertically
    kButtonRow,       // per frame a row of four cells, the frame's cell lit
};

struct ImageEntry {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t frames;  // stacked vertically, each height / frames pixels high
    ImageLook look;
    uint8_t first[4];   // RGBA: panel top, dial face, off state, unlit cell
    uint8_t second[4];  // RGBA: panel bottom, dial pointer, on state, lit cell
};

// The editor's controls and the shell's bars fit the 700 x 500 background.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 500;

// The editor's own images, then the generic editor's two dial strips at the
// sizes this editor lays its knobs out for.
inline constexpr ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImageLook::kPanel, {74, 58, 44, 255}, {30, 24, 20, 255}},
    {"MiniDial.png", 15, 15 * 65, 65, ImageLook::kKnobStrip, {60, 52, 46, 255}, {235, 190, 110, 255}},
    {"HorizDip.png", 16, 2 * 22, 2, ImageLook::kTwoStateButton, {58, 50, 44, 255}, {235, 190, 110, 255}},
    {"OnOff_Button.png", 32, 2 * 29, 2, ImageLook::kTwoStateButton, {58, 50, 44, 255}, {250, 200, 60, 255}},
    {"ButtonPrePost.png", 29, 2 * 18, 2, ImageLook::kTwoStateButton, {58, 50, 44, 255}, {235, 190, 110, 255}},
    {"ButtonBar1234.png", 66, 4 * 18, 4, ImageLook::kButtonRow, {58, 50, 44, 255}, {235, 190, 110, 255}},
    {"NormalDial.png", 43, 43 * 65, 65, ImageLook::kKnobStrip, {60, 52, 46, 255}, {250, 200, 60, 255}},
    {"BigDial.png", 140, 140 * 128, 128, ImageLook::kKnobStrip, {60, 52, 46, 255}, {250, 200, 60, 255}},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct FactoryPreset {
    const char* category;  // "" for the presets folder itself
    const char* name;
    std::vector<PresetSetting> settings;  // rows not named keep their defaults
};

// The 31 factory presets; "Default Preset" sets nothing.
const std::vector<FactoryPreset>& factoryPresets();

// Row of the effect's table with the ID; -1 when none has it.
int findParameter(const char* id);

// Sets a fresh effect to the preset. False when a setting names no parameter
// (the effect may then be left part-way).
bool applyFactoryPreset(const FactoryPreset& preset, CFXVinylSimulator& effect);

}  // namespace Groovewear
