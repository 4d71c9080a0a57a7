// A value text that several effects' parameter tables use.
#pragma once

namespace Curvebend {

// "%.0f%%" of value x 200: a 0..0.5 amount shown as 0..100 %.
void formatDoublePercent(float value, char* text, bool withUnit);

}  // namespace Curvebend
