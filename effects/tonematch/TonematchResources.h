// What the module's resource pack holds beyond the shell's shared artwork: the
// effect's own images and its factory fingerprints, as plain tables. The
// module has no factory ".fxPreset" files.
#pragma once
#include <cstdint>

namespace Tonematch {

struct ImageEntry {
    const char* name;
    int32_t width;
    int32_t height;  // of one frame
    int32_t frames;  // stacked vertically
    const char* what;
};

// The panel is 700 wide and reaches y 409 (the bottom row of buttons).
constexpr ImageEntry kImages[] = {
    {"Background.png", 700, 410, 1, "editor panel"},
    {"ButtonRecord.png", 46, 26, 2, "record button, off and on"},
    {"ButtonSave.png", 46, 26, 2, "save button, off and on"},
    {"ButtonClear.png", 46, 26, 2, "restore-flat button, off and on"},
    {"OnOff_Button.png", 32, 29, 2, "automatic gain switch, off and on"},
    {"lock.png", 24, 24, 1, "lock symbol over the current band view"},
};
constexpr int32_t kImageCount = int32_t(sizeof kImages / sizeof kImages[0]);

// Pack entries "Presets/Fingerprints/<name>.Fingerprint": "Default" is flat,
// the others are recorded at build time from generated audio.
constexpr const char* kFactoryFingerprintFolder = "Presets/Fingerprints/";
constexpr const char* kFingerprintExtension = ".Fingerprint";
constexpr const char* kFactoryFingerprints[] = {
    "Default",         "Dubstep 1",        "Dubstep 2",       "Dubstep 3",         "Dubstep Snare",
    "Electro House 1", "Electro House 2",  "Hands Up 1",      "Hands Up 2",        "Harmonics in A",
    "Loud Mids",       "Minimal 1",        "Minimal 2",       "More Room 4 Vocs",  "Noise Perfect Mst",
    "Noise Pink",      "Noise White",      "Swede Hihat Brill", "Trance",
};
constexpr int32_t kFactoryFingerprintCount = int32_t(sizeof kFactoryFingerprints / sizeof kFactoryFingerprints[0]);
static_assert(kFactoryFingerprintCount == 19);

}  // namespace Tonematch
