// The module's entry: the effect's own images, its factory fingerprints made
// at build time as extra pack entries, and the demo. The module has no
// factory ".fxPreset" files.
#pragma once
#include <cstdint>

#include "modules/kit/ModuleEntry.h"

namespace Tonematch {

// Pack entries "Presets/Fingerprints/<name>.Fingerprint": "Default" is flat,
// the others are recorded at build time from generated audio.
constexpr const char* kFactoryFingerprintFolder = "Presets/Fingerprints/";
constexpr const char* kFingerprintExtension = ".Fingerprint";
constexpr const char* kFactoryFingerprints[] = {
    "Default",         "Dubstep 1",       "Dubstep 2",         "Dubstep 3",        "Dubstep Snare",
    "Electro House 1", "Electro House 2", "Hands Up 1",        "Hands Up 2",       "Harmonics in A",
    "Loud Mids",       "Minimal 1",       "Minimal 2",         "More Room 4 Vocs", "Noise Perfect Mst",
    "Noise Pink",      "Noise White",     "Swede Hihat Brill", "Trance",
};
constexpr int32_t kFactoryFingerprintCount = int32_t(sizeof kFactoryFingerprints / sizeof kFactoryFingerprints[0]);
static_assert(kFactoryFingerprintCount == 19);

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Tonematch
