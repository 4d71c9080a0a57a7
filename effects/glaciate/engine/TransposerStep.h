// Per-sample step of the delay-line transposer over the spectral path, in place.
#pragma once
#include "dsp/CTransposeDelay.h"

namespace Glaciate {

// Transposes n samples of left and right in place with the transposer's
// current settings, gliding its window toward the requested length.
void transposeInPlace(CTransposeDelay& t, float* left, float* right, int n);

}  // namespace Glaciate
