// Parameter texts for host displays, read-outs and the dual slider. Each writes
// an empty text first and cuts its result to bufferSize - 1 characters and a
// terminator; a null parameter leaves the buffer untouched.
#pragma once
#include <cstdint>

#include "halyard/ParameterProperty.h"

namespace Halyard {

// The given value: name prefix unless noName, unit when withUnit, whole
// numbers unless highPrecision.
void formatParameterValueText(ParameterProperty* parameter, float value, char* buffer, bool noName, bool withUnit,
                              bool highPrecision, int32_t bufferSize = kDisplayTextSize);

// The same for the parameter's current value.
void formatParameterText(ParameterProperty* parameter, char* buffer, bool noName, bool withUnit, bool highPrecision,
                         int32_t bufferSize = kDisplayTextSize);

// "A-text / B-text", each with name prefix, unit and two decimals. B's text
// follows only when A is present; either may be null.
void formatParameterPairText(ParameterProperty* a, ParameterProperty* b, char* buffer,
                             int32_t bufferSize = kDisplayTextSize);

}  // namespace Halyard
