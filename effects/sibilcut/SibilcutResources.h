// What the module's pack holds for this effect, for the module kit: the
// editor's images with their sizes and film-strip frames, the seventeen
// factory presets as parameter settings on a fresh effect, and the demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Sibilcut {

// The bottom row's value texts end at y 392; the shell's read-out line, 32
// pixels above the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 438;

// Settings in plain values, each off its default; where a preset's band lies
// above the default one its high edge comes first, so that the effect's order
// rule never meets the band turned over.
extern const ModuleKit::ModuleEntry kModule;

}  // namespace Sibilcut
