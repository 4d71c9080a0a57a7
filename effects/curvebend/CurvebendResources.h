// The module's entry: the effect's own images, its factory presets with the
// two curves each draws, and the demo.
#pragma once
#include <cstdint>
#include <span>

#include "modules/kit/ModuleEntry.h"

namespace Curvebend {

// The editor's controls end at 408 (the knobs at 368 and a 40-pixel dial
// frame); the shell's bottom bar takes the rest.
constexpr int32_t kBackgroundWidth = 700;
constexpr int32_t kBackgroundHeight = 470;

struct CurvePointEntry {
    double timeMs;  // length of the segment that ends at the point
    float value;    // 0..1
    float curve;    // bend of the segment
};

struct CurveShape {
    float start;  // value at input 0
    std::span<const CurvePointEntry> points;
};

// What a factory preset holds beyond its settings.
struct PresetCurves {
    CurveShape positive;
    CurveShape negative;
};

// Sets both curves of a Curvebend effect to the preset's and rebuilds the
// tables; true without curves. False, the curves unchanged, when a curve has
// no point, too many points or a time that is negative or not finite.
bool applyCurves(const ModuleKit::PresetEntry& preset, CInsertFX& effect);

extern const ModuleKit::ModuleEntry kModule;

}  // namespace Curvebend
