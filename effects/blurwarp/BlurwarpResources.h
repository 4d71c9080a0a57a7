// What the module's pack holds for this effect, for the module kit: its images
// with their sizes and film-strip frames, its factory presets as parameter
// settings on a fresh effect, and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Blurwarp {

// 700 wide and tall enough for the texts ending at y 397 and the read-out 32
// pixels above the bottom.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 440;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Blurwarp
