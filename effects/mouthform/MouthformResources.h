// What the module's pack holds for this effect, for the module kit: its images,
// its factory presets with their drawn envelopes, and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Mouthform {

// The lowest views end at y 392; the shell's read-out line, 32 pixels above
// the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 438;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Mouthform
