// What the module's resource pack holds for this effect, as plain tables: the
// images with their sizes and film-strip frames, and the factory presets as
// parameter settings on a fresh effect.
#pragma once
#include <iterator>

namespace Hallspace {

struct Image {
    const char* name;
    int width;
    int height;
    int frames;  // stacked vertically, each height / frames pixels high
};

// The cut slider ends at y 428; the shell's read-out line, 32 pixels above the
// bottom, starts 14 below it.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 474;

// The editor's own images and the background it is sized to; the shell's
// images and the generic editor's dial strips are every module's.
inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"DialFilmstrip.png", 40, 40 * 128, 128},
    {"LEDSlider.png", 297, 18, 1},
    {"Slider.png", 12, 35, 1},
    {"HorizDip.png", 16, 44, 2},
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
inline constexpr PresetSetting kSmallRoom[] = {
    {"Size", 0.25f}, {"Decay", 0.9f}, {"PreDelay", 8.0f}, {"Damping", 0.55f}, {"Mix", 0.25f}};
inline constexpr PresetSetting kWoodenRoom[] = {
    {"Size", 0.4f}, {"Decay", 1.4f}, {"Damping", 0.7f}, {"HighCut", 8000.0f}, {"ERMix", -0.3f}};
inline constexpr PresetSetting kConcertHall[] = {
    {"Size", 0.95f}, {"Decay", 4.8f}, {"PreDelay", 40.0f}, {"Diffusion", 0.85f}, {"Mix", 0.3f}};
inline constexpr PresetSetting kShimmeringHall[] = {{"Size", 1.0f},       {"Decay", 9.0f},    {"Modulation", 0.6f},
                                                    {"ModType", 0.0f},    {"LowCut", 250.0f}, {"StereoLevel", 160.0f}};
}  // namespace presets

inline constexpr FactoryPreset kFactoryPresets[] = {
    {"Rooms", "Small Room", presets::kSmallRoom, int(std::size(presets::kSmallRoom))},
    {"Rooms", "Wooden Room", presets::kWoodenRoom, int(std::size(presets::kWoodenRoom))},
    {"Halls", "Concert Hall", presets::kConcertHall, int(std::size(presets::kConcertHall))},
    {"Halls", "Shimmering Hall", presets::kShimmeringHall, int(std::size(presets::kShimmeringHall))},
};

}  // namespace Hallspace
