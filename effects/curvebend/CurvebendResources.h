// What the module's resource pack holds of this effect's own: its images
// (name, size, frames and how they look) and its factory presets (settings by
// parameter ID and the two curves each preset draws).
#pragma once
#include <cstdint>
#include <vector>

namespace Curvebend {

class CFXCurvebend;

enum class ImageLook : int32_t {
    kPanel,           // a gradient panel
    kTwoStateButton,  // an off and an on state stacked vertically
};

struct ImageEntry {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t frames;  // stacked vertically, each height / frames pixels high
    ImageLook look;
    uint8_t top[4];  // RGBA of the panel's top, or of the off state
    uint8_t bottom[4];  // RGBA of the panel's bottom, or of the on state
};

// The editor's controls end at 408 (the knobs at 368 and a 40-pixel dial
// frame); the shell's bottom bar takes the rest.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 470;

inline constexpr ImageEntry kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1, ImageLook::kPanel, {52, 54, 78, 255}, {22, 23, 36, 255}},
    {"OnOff_Button.png", 32, 58, 2, ImageLook::kTwoStateButton, {70, 72, 100, 255}, {250, 200, 60, 255}},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct CurvePointEntry {
    double timeMs;  // length of the segment that ends at the point
    float value;    // 0..1
    float curve;    // bend of the segment
};

struct CurveShape {
    float start;  // value at input 0
    std::vector<CurvePointEntry> points;
};

struct FactoryPreset {
    const char* category;
    const char* name;
    std::vector<PresetSetting> settings;
    CurveShape positive;
    CurveShape negative;
};

const std::vector<FactoryPreset>& factoryPresets();

// Row of the effect's table with the ID; -1 when none has it.
int findParameter(const char* id);

// Sets a fresh effect to the preset, parameters first, then both curves, and
// rebuilds the tables. False when a setting names no parameter or a curve
// has no point, too many points or a negative time; the effect may then be
// left part-way.
bool applyFactoryPreset(const FactoryPreset& preset, CFXCurvebend& effect);

}  // namespace Curvebend
