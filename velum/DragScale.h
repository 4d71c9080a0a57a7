// The value of a knob or dial dragged vertically: where it started, plus the
// pixels moved at a value per pixel.
#pragma once
#include "velum/CControl.h"

namespace Velum {

// At a change of buttons the drag goes on at `perPixel` from the value it
// has reached `delta` pixels from its start.
inline void rescaleDrag(float& startValue, float& valuePerPixel, float perPixel, float delta) {
    startValue += (valuePerPixel - perPixel) * delta;
    valuePerPixel = perPixel;
}

// The value `delta` pixels from the start, past the detent when it is on,
// within 0..1.
inline float dragValue(float startValue, float valuePerPixel, float delta, bool detent, float centre, float halfWidth) {
    float x = startValue + delta * valuePerPixel;
    if (detent) x = applyDetent(x, centre, halfWidth);
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

}  // namespace Velum
