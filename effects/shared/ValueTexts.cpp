/*
 * Scales an amount by 200 into a whole percentage: 0.25 reads 50%.
 */
#include "effects/shared/ValueTexts.h"

#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Curvebend {

void formatDoublePercent(float value, char* text, bool) {
    if (text) std::snprintf(text, Halyard::kDisplayTextSize, "%.0f%%", double(value * 200.0f));
}

}  // namespace Curvebend
