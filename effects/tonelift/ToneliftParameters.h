// The effect's seven parameter rows and the text of Transpose.
#pragma once
#include <cstdint>

#include "halyard/ParameterDescriptor.h"

namespace Tonelift {

enum ParameterIndex : int32_t {
    kTranspose = 0,
    kFine,
    kMix,
    kGrainSize,
    kFeedback,
    kTransposeSteps,
    kPitchMod,
    kParameterCount
};

extern const Halyard::ParameterDescriptor kToneliftParameters[kParameterCount];

// "+2 +50 cent": whole semitones and cents, each carrying the sign of the
// value; the cents are rounded by the format, the semitones are not carried.
void formatTransposeCents(float value, char* text, bool withUnit);

}  // namespace Tonelift
