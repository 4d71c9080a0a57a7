// What the module's pack holds of this effect's own, for the module kit: its
// images, the factory patterns as settings and step texts written as pattern
// preset files beside the built-in pattern, and the module's entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modules/kit/ModuleEntry.h"

namespace Chopstep {

class CFXChopstep;

// The editor's read-outs end at y 396; the shell's read-out line, 32 pixels
// above the bottom, starts 14 below them.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 442;

// The editor's own images and the background it is sized to.
extern const ModuleKit::ImageEntry kImages[4];

// Steps, one character each: 'x' full level, '1'..'9' tenths, '.' silent,
// '=' sounding and tied from the step before (the run keeps its first level).
struct FactoryPattern {
    const char* category;
    const char* name;
    std::vector<ModuleKit::PresetSetting> settings;  // applied in order, Length before the steps
    const char* steps;                               // lane 1, both lanes in mono
    const char* stepsRight;                          // lane 2 in stereo; null: as lane 1
};

// 132 patterns in six folders of the pack.
const std::vector<FactoryPattern>& factoryPatterns();

// "Presets/<category>/<name>.qzPreset"; the built-in pattern of a fresh effect
// is "Presets/Default Preset.qzPreset".
std::string factoryPatternEntry(const FactoryPattern& pattern);
constexpr const char* kDefaultPatternEntry = "Presets/Default Preset.qzPreset";

// Sets a fresh effect to the pattern: the settings as the kit applies a
// preset's, then both lanes. False with the reason when a setting names no
// parameter, sets its default or does not hold, or a step text holds another
// character, is empty or longer than 32; the effect may then be left part-way.
bool applyFactoryPattern(const FactoryPattern& pattern, CFXChopstep& effect, std::string* error = nullptr);

// The pattern the module's demo plays.
constexpr const char* kDemoPattern = "Classic Pump";

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Chopstep
