// What the module's pack holds for this effect, for the module kit: its images
// with their sizes and film-strip frames, its factory presets as parameter
// settings on a fresh effect, and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Centerlock {

// The Listen Mono button ends at y 308; the shell's read-out line, 32 pixels
// above the bottom, starts below it.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 360;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Centerlock
