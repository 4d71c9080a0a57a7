/*
 * Defines the parameter table and prints a transposition as semitones and cents. The rows stand in
 * the order of ParameterIndex and each carries its index as code, the number setParameter switches
 * on. The presets and the demo refer to parameters by strings spelt like the ids here, so an id
 * has to change in both places.
 */
#include "effects/tonelift/ToneliftParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Tonelift {

using namespace Halyard;

// clang-format off
const ParameterDescriptor kToneliftParameters[kParameterCount] = {
    parameterRow({.code = kTranspose, .id = "Transpose", .name = "Transpose",
                  .minimum = -24.0f, .maximum = 24.0f, .value = 0.0f, .displayType = kDisplayGeneric}),
    parameterRow({.code = kFine, .id = "Fine", .name = "Fine",
                  .minimum = -1.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplaySemitones}),
    parameterRow({.code = kMix, .id = "Mix", .name = "Mix",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kGrainSize, .id = "GrainSize", .name = "Grain Size", .shortName = "GrainSize",
                  .minimum = 5.0f, .maximum = 200.0f, .value = 25.0f, .displayType = kDisplayMilliseconds}),
    parameterRow({.code = kFeedback, .id = "Feedback", .name = "Feedback",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 0.0f, .displayType = kDisplayFraction}),
    parameterRow({.code = kTransposeSteps, .id = "TransposeSteps", .name = "Transpose Steps",
                  .shortName = "TransposeSteps",
                  .minimum = 0.0f, .maximum = 1.0f, .value = 1.0f, .displayType = kDisplaySwitch}),
    parameterRow({.code = kPitchMod, .id = "PitchMod", .name = "Pitch Modifier", .shortName = "PitchMod",
                  .minimum = -24.0f, .maximum = 24.0f, .value = 0.0f, .displayType = kDisplaySemitones}),
};
// clang-format on

void formatTransposeCents(float value, char* text, bool) {
    // The buffer must hold kDisplayTextSize characters; the last argument has no effect on the
    // text.
    if (!text) return;
    // Both parts are magnitudes, and the sign comes from the format chosen below: -1.25 splits
    // into 1 and 25 and reads "-1 -25 cent", while 0 reads "+0 +0 cent".
    const float frac = std::fabs(value - std::trunc(value));
    const float whole = std::fabs(value) - frac;
    const float cents = frac * 100.0f;
    std::snprintf(text, size_t(kDisplayTextSize), value < 0.0f ? "-%.0f -%.0f cent" : "+%.0f +%.0f cent", double(whole),
                  double(cents));
}

}  // namespace Tonelift
