// What the module's pack holds of this effect's own: its images and its
// factory presets, as the module kit's entry. The recorded noises travel in
// packs of their own (GroovewearSounds.h).
#pragma once
#include <cstdint>

#include "modules/kit/ModuleEntry.h"

namespace Groovewear {

// The editor's controls and the shell's bars fit the 700 x 500 background.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 500;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Groovewear
