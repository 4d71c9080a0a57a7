// The design shared by the cutoff-table lanes and the crossover splits: a
// Butterworth cascade in `first`, the same coefficients in `second`, and the
// all-pass of its poles in `allpass`. Filter states are left as they are.
#pragma once

#include "dsp/quill/BiquadArrays.h"

namespace butterworth_split {

// mode is IirDesigner::LOWPASS or HIGHPASS. An order whose stages `first`
// cannot hold designs nothing.
void design(quill::BiquadArrays& first, quill::BiquadArrays& second, quill::BiquadArrays& allpass, double sampleRate,
            int order, double hz, int mode);

// second and allpass refreshed from the coefficients now in first.
void derive(quill::BiquadArrays& first, quill::BiquadArrays& second, quill::BiquadArrays& allpass);

}  // namespace butterworth_split
