// The effect's eleven parameter rows and the value texts of Speed and Mode.
#pragma once
#include <vector>

#include "halyard/ParameterDescriptor.h"

namespace Chopstep {

enum ParameterIndex : int {
    kMix = 0,
    kSpeed,
    kLength,
    kOffset,
    kShuffle,
    kMode,
    kWidth,
    kGate,
    kDecay,
    kContour,
    kFreeRun,
    kParameterCount
};

extern const std::vector<Halyard::ParameterDescriptor> kChopstepParameters;

// The speed name of row (value + 0.01) truncated; "" outside the table.
void formatSpeed(float value, char* text, bool withUnit);
// "Mono" below 0.5, else "Stereo".
void formatMode(float value, char* text, bool withUnit);

}  // namespace Chopstep
