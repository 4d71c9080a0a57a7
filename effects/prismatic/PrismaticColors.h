// The colours the Prismatic editor views draw with.
#pragma once
#include "velum/VelumTypes.h"

namespace Prismatic::Colors {

constexpr Velum::CColor kAmber(250, 200, 60, 225);  // highlights and value texts
constexpr Velum::CColor kOlive(162, 152, 43, 225);  // the editable curve
constexpr Velum::CColor kOliveFill(162, 152, 43, 70);
constexpr Velum::CColor kAmber20(250, 200, 60, 20);  // the analyser fill's far end
// Grey-blue at the alphas of tracks, grids, labels and handles.
constexpr Velum::CColor greyBlue(uint8_t alpha) { return Velum::CColor(161, 163, 193, alpha); }

}  // namespace Prismatic::Colors
