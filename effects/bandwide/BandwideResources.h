// What the module's pack holds for this effect, for the module kit: the
// images with their sizes and film-strip frames, and the factory presets as
// parameter settings on a fresh effect.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Bandwide {

// The editor's read-outs end at y 406; the shell's read-out line, 32 pixels
// above the bottom, starts 14 below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 452;

// The editor's own images and the background it is sized to, its factory
// presets (settings applied in order: the band count before the splits it
// gives room to) and its demo.
extern const ModuleKit::ModuleEntry kModule;

}  // namespace Bandwide
