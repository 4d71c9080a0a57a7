// What the module's resource pack holds for this effect, as plain tables: the
// images with their sizes and film-strip frames, and the factory presets as
// parameter settings on a fresh effect.
#pragma once
#include <iterator>

namespace Bandwide {

struct Image {
    const char* name;
    int width;
    int height;
    int frames;  // stacked vertically, each height / frames pixels high
};

// The editor's read-outs end at y 406; the shell's read-out line, 32 pixels
// above the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 452;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"MiniDial.png", 15, 15 * 65, 65},
    {"Solo.png", 27, 40, 2},
    {"Mute.png", 27, 40, 2},
};

struct PresetSetting {
    const char* id;  // parameter ID of the effect's table
    float value;     // plain value
};

struct FactoryPreset {
    const char* category;
    const char* name;
    // Applied in order: the band count before the splits it gives room to.
    const PresetSetting* settings;
    int count;
};

namespace presets {
inline constexpr PresetSetting kWideTop[] = {
    {"Slope", 2}, {"StLevel3", 1.6f}, {"StLevel4", 2.2f}, {"MnLevel4", 0.9f}};
inline constexpr PresetSetting kGentleSpread[] = {
    {"BandCount", 2}, {"SplitFreq1", 300}, {"SplitFreq2", 5000}, {"StLevel2", 1.3f}, {"StLevel3", 1.5f}};
inline constexpr PresetSetting kNarrowMix[] = {
    {"StLevel1", 0.4f}, {"StLevel2", 0.6f}, {"StLevel3", 0.7f}, {"StLevel4", 0.8f}, {"Mix", 0.75f}};
inline constexpr PresetSetting kMonoBelow120[] = {
    {"BandCount", 1}, {"SplitFreq1", 120}, {"Slope", 3}, {"StLevel1", 0}};
inline constexpr PresetSetting kTightLowEnd[] = {
    {"BandCount", 2}, {"SplitFreq1", 160}, {"SplitFreq2", 2500}, {"Slope", 1},
    {"StLevel1", 0},  {"Gain1", 1.5f},     {"StLevel3", 1.2f}};
}  // namespace presets

inline constexpr FactoryPreset kFactoryPresets[] = {
    {"Width", "Wide Top", presets::kWideTop, int(std::size(presets::kWideTop))},
    {"Width", "Gentle Spread", presets::kGentleSpread, int(std::size(presets::kGentleSpread))},
    {"Width", "Narrow Mix", presets::kNarrowMix, int(std::size(presets::kNarrowMix))},
    {"Mono Bass", "Mono Below 120", presets::kMonoBelow120, int(std::size(presets::kMonoBelow120))},
    {"Mono Bass", "Tight Low End", presets::kTightLowEnd, int(std::size(presets::kTightLowEnd))},
};

}  // namespace Bandwide
