// What the module's pack holds of this effect's own, for the module kit: its
// images, its factory presets with the sequencer steps each switches on, and
// the module's entry.
#pragma once
#include <cstdint>
#include <span>

#include "modules/kit/ModuleEntry.h"

namespace Glaciate {

// Background height: the layout's reset button ends at 424 and the read-out
// line sits 32 pixels above the bottom.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 470;

extern const ModuleKit::ImageEntry kImages[5];

// A preset's steps 0..63 with lane A and lane B on.
struct SequencerSteps {
    std::span<const int32_t> laneA;
    std::span<const int32_t> laneB;
};

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Glaciate
