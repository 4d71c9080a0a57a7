// What the module's resource pack holds beyond the shell's shared artwork: the
// effect's own images and its factory presets, as plain tables.
#pragma once
#include <cstdint>

namespace Blurwarp {

struct ImageEntry {
    const char* name;
    int32_t width;
    int32_t height;  // of one frame
    int32_t frames;  // stacked vertically
};

// The background is 700 wide and tall enough for the texts ending at y 397 and
// the read-out 32 pixels above its bottom.
constexpr ImageEntry kImages[] = {
    {"DialFilmstrip.png", 25, 25, 128},
    {"ButtonPrePost.png", 29, 18, 2},
    {"ButtonSolo.png", 29, 18, 2},
    {"Background.png", 700, 440, 1},
};

struct PresetSetting {
    const char* id;
    float value;
};

struct FactoryPreset {
    const char* name;
    const char* category;
    const PresetSetting* settings;
    int32_t count;
};

extern const FactoryPreset kFactoryPresets[];
extern const int32_t kFactoryPresetCount;

}  // namespace Blurwarp
