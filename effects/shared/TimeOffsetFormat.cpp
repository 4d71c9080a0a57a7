/*
 * Writes a sixteenth-note offset rounded to whole steps, with a plus sign only above 0.
 */
#include "effects/shared/TimeOffsetFormat.h"

#include <cstdio>

#include "halyard/ParameterProperty.h"

void formatTimeOffset(float value, char* text, bool) {
    if (text)
        std::snprintf(text, size_t(Halyard::kDisplayTextSize), value > 0.0f ? "+%.0f x 16th" : "%.0f x 16th",
                      double(value));
}
