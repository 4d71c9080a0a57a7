// The colours the Tonematch editor's views draw with.
#pragma once
#include "velum/VelumTypes.h"

namespace Tonematch {

constexpr Velum::CColor kShade20(161, 163, 193, 20);
constexpr Velum::CColor kShade60(161, 163, 193, 60);
constexpr Velum::CColor kShade120(161, 163, 193, 120);
constexpr Velum::CColor kShade200(161, 163, 193, 200);
constexpr Velum::CColor kAmber(250, 200, 60, 225);
constexpr Velum::CColor kDeltaColor(162, 152, 43, 150);
constexpr Velum::CColor kAppliedColor(162, 152, 43, 225);

}  // namespace Tonematch
