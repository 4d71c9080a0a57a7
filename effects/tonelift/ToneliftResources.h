// What the module's resource pack holds for this effect, as plain tables: the
// images with their sizes and film-strip frames, and the factory presets as
// parameter settings on a fresh effect.
#pragma once
#include <iterator>

namespace Tonelift {

struct Image {
    const char* name;
    int width;
    int height;
    int frames;  // stacked vertically, each height / frames pixels high
};

constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 424;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"OnOff_Button.png", 32, 58, 2},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct FactoryPreset {
    const char* category;
    const char* name;
    const PresetSetting* settings;
    int count;
};

namespace presets {
inline constexpr PresetSetting kOctaveUp[] = {{"Transpose", 12}, {"Mix", 0.5f}};
inline constexpr PresetSetting kFifthBelow[] = {{"Transpose", -7}, {"GrainSize", 40}, {"Mix", 0.6f}};
inline constexpr PresetSetting kFullOctaveDown[] = {{"Transpose", -12}, {"GrainSize", 60}};
inline constexpr PresetSetting kSlightDetune[] = {
    {"TransposeSteps", 0}, {"Fine", 0.12f}, {"GrainSize", 18}, {"Mix", 0.5f}};
inline constexpr PresetSetting kRisingEcho[] = {
    {"Transpose", 5}, {"Feedback", 0.55f}, {"GrainSize", 80}, {"Mix", 0.45f}};
inline constexpr PresetSetting kShimmer[] = {
    {"Transpose", 12}, {"Feedback", 0.7f}, {"GrainSize", 120}, {"Mix", 0.35f}};
}  // namespace presets

inline constexpr FactoryPreset kFactoryPresets[] = {
    {"Intervals", "Octave Up", presets::kOctaveUp, int(std::size(presets::kOctaveUp))},
    {"Intervals", "Fifth Below", presets::kFifthBelow, int(std::size(presets::kFifthBelow))},
    {"Intervals", "Full Octave Down", presets::kFullOctaveDown, int(std::size(presets::kFullOctaveDown))},
    {"Textures", "Slight Detune", presets::kSlightDetune, int(std::size(presets::kSlightDetune))},
    {"Textures", "Rising Echo", presets::kRisingEcho, int(std::size(presets::kRisingEcho))},
    {"Textures", "Shimmer", presets::kShimmer, int(std::size(presets::kShimmer))},
};

}  // namespace Tonelift
