// What the module's pack holds for this effect, for the module kit: its images,
// its factory presets (parameter settings with shaped curves, node lists,
// envelopes and morph paths) and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Prismatic {

// The recorder button ends at y 420; the shell's read-out line, 32 pixels above
// the bottom, starts 14 below it.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 466;

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Prismatic
