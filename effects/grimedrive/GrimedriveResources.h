// What the module's pack holds for this effect, for the module kit: its images
// with their sizes and film-strip frames, its factory presets as parameter
// settings on a fresh effect, and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Grimedrive {

// The Mix dial ends at y 343; the shell's read-out line, 32 pixels above the
// bottom, starts below it.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 400;
// One frame of "DialFilmstrip.png": the Mix dial left of its value text at x 332.
constexpr int kFilmstripSize = 28;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Grimedrive
