// What the module's pack holds for this effect, for the module kit: its
// images, its twelve factory presets with their link switches, and its demo.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace Punchband {

// Band 2's LED rings end at y 406; the shell's read-out line, 32 pixels above
// the bottom, starts below them.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 440;

// The link switches a factory preset sets beside its parameters.
struct PresetLinks {
    bool attack;
    bool sustain;
};

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Punchband
