// What the module's resource pack holds for this effect, as plain tables: the
// images with their sizes and film-strip frames, and the factory patterns as
// settings and steps on a fresh effect, written as pattern preset files.
#pragma once
#include <string>
#include <vector>

namespace Chopstep {

class CFXChopstep;

struct Image {
    const char* name;
    int width;
    int height;
    int frames;  // stacked vertically, each height / frames pixels high
};

// The editor's read-outs end at y 396; the shell's read-out line, 32 pixels
// above the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 442;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"DialFilmstrip.png", 48, 48 * 128, 128},
    {"HorizDip.png", 16, 44, 2},
    {"OnOff_Button.png", 32, 58, 2},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

// Steps, one character each: 'x' full level, '1'..'9' tenths, '.' silent,
// '=' sounding and tied from the step before (the run keeps its first level).
struct FactoryPattern {
    const char* category;
    const char* name;
    std::vector<PresetSetting> settings;  // applied in order, Length before the steps
    const char* steps;                    // lane 1, both lanes in mono
    const char* stepsRight;               // lane 2 in stereo; null: as lane 1
};

// 132 patterns in six folders of the pack.
const std::vector<FactoryPattern>& factoryPatterns();

// "Presets/<category>/<name>.qzPreset"; the built-in pattern of a fresh effect
// is "Presets/Default Preset.qzPreset".
std::string factoryPatternEntry(const FactoryPattern& pattern);
constexpr const char* kDefaultPatternEntry = "Presets/Default Preset.qzPreset";

// Row of the effect's table with the ID; -1 when none has it.
int findParameter(const char* id);

// Sets a fresh effect to the pattern: the settings, then both lanes. False
// when a setting names no parameter or a step text holds another character,
// is empty or longer than 32; the effect may then be left part-way.
bool applyFactoryPattern(const FactoryPattern& pattern, CFXChopstep& effect);

}  // namespace Chopstep
