// What the module's pack holds for this effect, for the module kit: its images,
// its factory presets (parameters, envelopes and matrix slots) and its demo.
#pragma once
#include <cstdint>
#include <span>

#include "modules/kit/ModuleEntry.h"

namespace Sweepline {

// The knob texts end at y 401; the shell's read-out line, 32 pixels above the
// bottom, starts 15 below them.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 448;

// A factory preset's state beyond its parameters.
struct PresetPoint {
    double timeMs;
    float value, curve;
};
struct PresetRoute {
    int32_t handler;
    const char* source;
    const char* destination;
    float amount;
};
struct SweeplinePresetState {
    float startValue[2];
    std::span<const PresetPoint> envelope[2];  // empty: the default shape stays
    std::span<const PresetRoute> routes;
};

// Sets the envelopes and fills the slots in order; false for a name no handler offers.
bool applyPresetState(const ModuleKit::PresetEntry& preset, CInsertFX& effect);

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Sweepline
