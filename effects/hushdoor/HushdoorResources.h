// What the module's pack holds for this effect, for the module kit: the
// editor's images with their sizes and film-strip frames, the thirteen
// factory presets as parameter settings on a fresh effect, and the demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Hushdoor {

// The lowest knobs end at y 396; the shell's read-out line, 32 pixels above
// the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 442;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Hushdoor
