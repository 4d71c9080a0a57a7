// What the module's resource pack holds of this effect's own, as plain tables:
// the editor's images with their sizes and frames, and the seventeen factory
// presets as parameter settings, with the chunk each preset file carries.
#pragma once
#include <cstdint>
#include <iterator>
#include <vector>

namespace Sibilcut {

struct Image {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t frames;  // stacked vertically, each height / frames pixels high
};

// The bottom row's value texts end at y 392.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 392;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"OnOff_Button.png", 32, 2 * 29, 2},
    {"DialFilmstrip.png", 25, 25 * 128, 128},
    {"MiniDial.png", 15, 15 * 65, 65},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct FactoryPreset {
    const char* category;
    const char* name;
    // The rows whose value differs from the default; the others keep theirs.
    const PresetSetting* settings;
    int32_t count;
};

extern const FactoryPreset kFactoryPresets[];
extern const int32_t kFactoryPresetCount;

// Row of the effect's table with the ID; -1 when none has it.
int32_t findParameter(const char* id);

// The effect chunk of a preset file: a "PP_DATA" block whose records store
// each row as "#FX#kPad1FX0_<ID>" (the defaults where the preset sets none),
// then the framework's five records at their neutral values. Empty when a
// setting names no row.
std::vector<uint8_t> factoryPresetChunk(const FactoryPreset& preset);

}  // namespace Sibilcut
