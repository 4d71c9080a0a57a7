// Inside of Velum_NPointEnvelopeDisplay: the value guards and point tests its
// model, drawing and editing files share.
#pragma once

#include <cmath>

#include "velum/Velum_NPointEnvelopeDisplay.h"

namespace Velum::npoint_display {

// Clamps v into lo..hi; NaN gives `nan`.
inline double saturate(double v, double lo, double hi, double nan) {
    if (std::isnan(v)) return nan;
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Coordinates handed to the canvas stay where its fixed-point rasteriser cannot overflow:
// a hostile bend can throw an overshooting shape far off the view.
inline constexpr double kCoordLimit = 1e5;
inline double coord(double v) { return saturate(v, -kCoordLimit, kCoordLimit, 0.0); }
inline CPoint coord(const CPoint& p) { return CPoint(coord(p.x), coord(p.y)); }

inline CPoint handleCentre(const CEnvelopePoint& p) { return p.handleRect.getCenter(); }

inline bool usable(const CEnvelopePoint& p) { return p.kind != kPointIgnored; }

}  // namespace Velum::npoint_display
