#include "effects/tonelift/ToneliftParameters.h"

#include <cmath>
#include <cstdio>

#include "halyard/ParameterProperty.h"

namespace Tonelift {

using namespace Halyard;

namespace {

ParameterDescriptor row(int32_t code, const char* id, const char* name, const char* shortName, float lo,
                        float hi, float value, int32_t type) {
    return {id, name, shortName, lo, hi, value, value, true, 0.0f, type, code};
}

}  // namespace

const ParameterDescriptor kToneliftParameters[kParameterCount] = {
    row(kTranspose, "Transpose", "Transpose", "Transpose", -24.0f, 24.0f, 0.0f, kDisplayGeneric),
    row(kFine, "Fine", "Fine", "Fine", -1.0f, 1.0f, 0.0f, kDisplaySemitones),
    row(kMix, "Mix", "Mix", "Mix", 0.0f, 1.0f, 1.0f, kDisplayFraction),
    row(kGrainSize, "GrainSize", "Grain Size", "GrainSize", 5.0f, 200.0f, 25.0f, kDisplayMilliseconds),
    row(kFeedback, "Feedback", "Feedback", "Feedback", 0.0f, 1.0f, 0.0f, kDisplayFraction),
    row(kTransposeSteps, "TransposeSteps", "Transpose Steps", "TransposeSteps", 0.0f, 1.0f, 1.0f,
        kDisplaySwitch),
    row(kPitchMod, "PitchMod", "Pitch Modifier", "PitchMod", -24.0f, 24.0f, 0.0f, kDisplaySemitones),
};

void formatTransposeCents(float value, char* text, bool) {
    if (!text) return;
    const float frac = std::fabs(value - std::trunc(value));
    const float whole = std::fabs(value) - frac;
    const float cents = frac * 100.0f;
    std::snprintf(text, size_t(kDisplayTextSize), value < 0.0f ? "-%.0f -%.0f cent" : "+%.0f +%.0f cent",
                  double(whole), double(cents));
}

}  // namespace Tonelift
