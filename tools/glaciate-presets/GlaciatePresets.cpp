/*
 * Holds the factory presets as a static table and turns one of them into calls on a live effect.
 * apply looks up each setting's ID with findParameter and uses the row found as the effect's
 * parameter index, then marks the listed steps in the two sequencer lanes. It only switches steps
 * on and leaves unlisted parameters alone, so the effect must start fresh to end up as the preset
 * alone.
 */
#include "tools/glaciate-presets/GlaciatePresets.h"

#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/GlaciateParameters.h"

namespace GlaciatePresets {

const std::vector<FactoryPreset>& factoryPresets() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The two lists after the settings are the steps of lane A and lane B.
    static const std::vector<FactoryPreset> presets = {
        {"Textures", "Frozen Pad",
         {{"GrainSize", 4096}, {"GrainOverlap", 0.9f}, {"MixGrainSpect.", 0.8f}, {"SpectralSmear", 0.6f},
          {"Volume", 0.9f}, {"Time Env. Enable", 0}, {"Pitch Env. Enable", 0}},
         {},
         {}},
        {"Textures", "Shimmer Cloud",
         {{"GrainSize", 1536}, {"GrainOverlap", 0.85f}, {"GrainSpeed", 12}, {"MixGrainSpect.", 0.3f},
          {"SpectralSmear", 0.35f}, {"Volume", 0.8f}},
         {},
         {}},
        {"Textures", "Dark Drone",
         {{"Speed", 0.25f}, {"GrainSize", 3072}, {"GrainSpeed", -12}, {"MixGrainSpect.", 1}, {"SpectralSmear", 0.9f},
          {"Reducer", 0.6f}, {"Volume", 1.1f}},
         {},
         {}},
        {"Rhythmic", "Quarter Stutter",
         {{"SeqOnOff", 1}, {"GrainSize", 512}, {"GrainOverlap", 0.5f}, {"Reducer", 0.8f}},
         {0, 1, 4, 5, 8, 9, 12, 13},
         {}},
        {"Rhythmic", "Offbeat Freeze",
         {{"SeqOnOff", 1}, {"GrainSize", 1024}, {"SpectralSmear", 0.2f}},
         {2, 3, 6, 7, 10, 11, 14, 15},
         {2, 10}},
        {"Rhythmic", "Broken Steps",
         {{"SeqOnOff", 1}, {"SeqOffset", 0.25f}, {"GrainSize", 768}, {"GrainSpeed", 5}, {"MixGrainSpect.", 0.5f}},
         {0, 3, 6, 7, 10, 13},
         {0, 6, 13}},
    };
    return presets;
}

std::string presetKey(const FactoryPreset& preset) { return std::string(preset.category) + "/" + preset.name; }

int findParameter(const char* id) {
    for (size_t i = 0; i < Glaciate::kGlaciateParameters.size(); ++i)
        if (Glaciate::kGlaciateParameters[i].id == id) return int(i);
    return -1;
}

bool apply(const FactoryPreset& preset, Glaciate::CFXGlaciate& effect) {
    for (const Setting& setting : preset.settings) {
        // Works only while the table's rows and the effect's parameters share one order.
        int index = findParameter(setting.id);
        if (index < 0) return false;
        effect.getParameter(index)->setValue(setting.value);
    }
    Glaciate::StepSequencerState& sequencer = effect.sequencer();
    const std::vector<int>* lanes[2] = {&preset.laneA, &preset.laneB};
    int32_t* targets[2] = {sequencer.laneA, sequencer.laneB};
    for (int lane = 0; lane < 2; ++lane)
        for (int step : *lanes[lane]) {
            // Checked before the write, as the lanes are reached through bare pointers; 63 is the
            // last step accepted.
            if (step < 0 || step >= 64) return false;
            targets[lane][step] = 1;
        }
    return true;
}

}  // namespace GlaciatePresets
