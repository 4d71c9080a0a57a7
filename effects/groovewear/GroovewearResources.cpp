#include "effects/groovewear/GroovewearResources.h"

#include "effects/groovewear/CFXVinylSimulator.h"

namespace Groovewear {

const std::vector<FactoryPreset>& factoryPresets() {
    static const std::vector<FactoryPreset> presets = {
        {"", "A Bit Vinyl Feel", {{"CrackleAmount", 0.15f}, {"Tone", 0.2f}, {"Age", 0.15f}, {"NoiseAmount", 0.05f},
                                  {"Rumble", 0.1f}}},
        {"", "Ancient Grammophone 1", {{"Horn", 1}, {"Age", 0.85f}, {"AgeOffset", 0.2f}, {"CrackleAmount", 0.6f},
                                       {"CrackleType", 3}, {"ScratchAmount", 0.4f}, {"Engine", 0.5f},
                                       {"EngineSpeed", 1}, {"Vintage", 0.4f}, {"NoiseAmount", 0.3f}, {"Input", 1}}},
        {"", "Ancient Grammophone 2", {{"Horn", 0.8f}, {"Age", 0.75f}, {"AgeOffset", -0.3f}, {"CrackleAmount", 0.5f},
                                       {"CrackleType", 2}, {"Engine", 0.7f}, {"Vintage", 0.6f}, {"Distortion", 0.3f},
                                       {"NoiseAmount", 0.2f}, {"NoiseType", 0.8f}}},
        {"", "Bad Equipment Recording", {{"HumAmount", 0.4f}, {"HumType", 1}, {"Distortion", 0.5f}, {"Age", 0.4f},
                                         {"NoiseAmount", 0.3f}, {"NoiseType", 0.2f}, {"Rumble", 0.3f},
                                         {"RumbleType", 0}}},
        {"", "Bad Record 1", {{"CrackleAmount", 0.7f}, {"ScratchAmount", 0.6f}, {"ScratchType", 1}, {"Age", 0.3f},
                              {"Tone", 0.3f}}},
        {"", "Bad Record 2", {{"CrackleAmount", 0.8f}, {"CrackleType", 1}, {"ScratchAmount", 0.7f},
                              {"ScratchType", 2}, {"Age", 0.4f}, {"Rumble", 0.2f}}},
        {"", "Bad Record 3", {{"CrackleAmount", 0.9f}, {"CrackleType", 2}, {"ScratchAmount", 0.8f},
                              {"ScratchType", 3}, {"Age", 0.5f}, {"Engine", 0.3f}}},
        {"", "Broken Engine", {{"Engine", 1}, {"EngineSpeed", 1}, {"Rumble", 0.5f}, {"RumbleType", 0},
                               {"HumAmount", 0.2f}, {"Age", 0.2f}}},
        {"", "Default Preset", {}},
        {"", "Distortion Phone", {{"Distortion", 1}, {"Age", 1}, {"AgeOffset", 0.4f}, {"Input", 1},
                                  {"Vintage", 0.5f}}},
        {"", "Empty Vinyl Rotation 1", {{"CrackleAmount", 0.5f}, {"ScratchAmount", 0.3f}, {"Rumble", 0.3f},
                                        {"NoiseAmount", 0.1f}, {"AutoOff", 0}}},
        {"", "Empty Vinyl Rotation 2", {{"CrackleAmount", 0.7f}, {"CrackleType", 1}, {"ScratchAmount", 0.5f},
                                        {"ScratchType", 2}, {"Rumble", 0.5f}, {"RumbleType", 0}, {"AutoOff", 0},
                                        {"Engine", 0.2f}}},
        {"", "Horn Aged", {{"Horn", 1}, {"Age", 0.6f}, {"Tone", 0.4f}, {"CrackleAmount", 0.3f}}},
        {"", "Magic Vinyl Touch", {{"Tone", 0.5f}, {"Vintage", 0.3f}, {"CrackleAmount", 0.1f},
                                   {"CrackleLowCut", 800}, {"NoiseAmount", 0.03f}}},
        {"", "Maximum Distortion", {{"Distortion", 1}, {"Vintage", 1}, {"Age", 0.7f}, {"Tone", 1}}},
        {"", "Maximum Noise", {{"NoiseAmount", 1}, {"CrackleAmount", 1}, {"ScratchAmount", 1}, {"HumAmount", 1},
                               {"Rumble", 1}}},
        {"", "Modern Vinyl 1", {{"CrackleAmount", 0.1f}, {"CrackleLowCut", 1500}, {"Tone", 0.15f}, {"Age", 0.05f}}},
        {"", "Modern Vinyl 2", {{"CrackleAmount", 0.15f}, {"CrackleType", 1}, {"CrackleLowCut", 1000},
                                {"Rumble", 0.05f}, {"Tone", 0.1f}}},
        {"", "Modern Vinyl 3", {{"CrackleAmount", 0.2f}, {"CrackleType", 2}, {"ScratchAmount", 0.1f},
                                {"ScratchLowCut", 2000}, {"Tone", 0.2f}}},
        {"", "Modern Vinyl 4", {{"CrackleAmount", 0.12f}, {"CrackleType", 3}, {"NoiseAmount", 0.04f},
                                {"NoiseType", 0.7f}, {"Tone", 0.25f}, {"Vintage", 0.1f}}},
        {"", "Subtle Cruncher", {{"Distortion", 0.25f}, {"Vintage", 0.2f}, {"Age", 0.1f}, {"CrackleAmount", 0.08f}}},
        {"", "Subtle Vinyl Character 1", {{"Tone", 0.3f}, {"Age", 0.1f}, {"Vintage", 0.1f},
                                          {"CrackleAmount", 0.05f}, {"Mix", 0.8f}}},
        {"", "Telephone Bandpass", {{"Age", 1}, {"AgeOffset", 0.5f}, {"Input", 1}, {"Distortion", 0.2f}}},
        {"", "The Squelch", {{"Horn", 1}, {"Distortion", 0.8f}, {"Vintage", 0.8f}, {"Age", 0.6f},
                             {"AgeOffset", -0.5f}}},
        {"", "Vintage Distortion", {{"Vintage", 0.7f}, {"Distortion", 0.6f}, {"Age", 0.3f},
                                    {"CrackleAmount", 0.2f}}},
        {"", "Walki Talki 1", {{"Age", 1}, {"AgeOffset", 0.8f}, {"Distortion", 0.7f}, {"NoiseAmount", 0.2f},
                               {"NoiseType", 0}}},
        {"", "Walki Talki 2", {{"Age", 1}, {"AgeOffset", 1}, {"Distortion", 0.9f}, {"Vintage", 0.5f},
                               {"NoiseAmount", 0.3f}, {"NoiseType", 0.1f}, {"HumAmount", 0.1f}}},
        {"", "Wall of Dust", {{"CrackleAmount", 1}, {"CrackleType", 2}, {"CrackleLowCut", 200},
                              {"NoiseAmount", 0.4f}, {"NoiseType", 0.9f}, {"ScratchAmount", 0.3f}}},
        {"", "Worn Needle 1", {{"ScratchAmount", 0.5f}, {"ScratchLowCut", 300}, {"CrackleAmount", 0.4f},
                               {"Age", 0.35f}, {"Distortion", 0.15f}}},
        {"", "Worn Needle 2", {{"ScratchAmount", 0.6f}, {"ScratchType", 1}, {"CrackleAmount", 0.5f},
                               {"CrackleType", 3}, {"Age", 0.45f}, {"Distortion", 0.25f}, {"Vintage", 0.2f}}},
        {"", "Worn Vinyl", {{"CrackleAmount", 0.45f}, {"CrackleType", 1}, {"ScratchAmount", 0.35f},
                            {"Rumble", 0.25f}, {"HumAmount", 0.1f}, {"Age", 0.3f}, {"Tone", 0.25f},
                            {"Engine", 0.15f}, {"NoiseAmount", 0.1f}}},
    };
    return presets;
}

int findParameter(const char* id) {
    for (size_t i = 0; i < kGroovewearParameters.size(); ++i)
        if (kGroovewearParameters[i].id == id) return int(i);
    return -1;
}

bool applyFactoryPreset(const FactoryPreset& preset, CFXVinylSimulator& effect) {
    for (const PresetSetting& setting : preset.settings) {
        const int index = findParameter(setting.id);
        if (index < 0) return false;
        effect.getParameter(index)->setValue(setting.value);
    }
    return true;
}

}  // namespace Groovewear
