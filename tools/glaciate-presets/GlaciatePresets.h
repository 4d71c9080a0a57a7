// The factory presets of the Glaciate effect: the values each one sets on a
// fresh effect, and the sequencer steps it switches on.
#pragma once
#include <string>
#include <vector>

namespace Glaciate {
class CFXGlaciate;
}

namespace GlaciatePresets {

struct Setting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct FactoryPreset {
    const char* category;
    const char* name;
    std::vector<Setting> settings;
    std::vector<int> laneA;  // steps 0..63 with lane A on
    std::vector<int> laneB;
};

const std::vector<FactoryPreset>& factoryPresets();

// "<category>/<name>"
std::string presetKey(const FactoryPreset& preset);
// Row of the effect's table with the ID; -1 when none has it.
int findParameter(const char* id);
// Sets a fresh effect to the preset; false when a setting names no parameter
// or a step lies outside 0..63 (then the effect is left part-way).
bool apply(const FactoryPreset& preset, Glaciate::CFXGlaciate& effect);

}  // namespace GlaciatePresets
