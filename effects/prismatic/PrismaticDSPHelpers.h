// Small routines of the Prismatic processing: spectral curve resampling, a
// buffer clamp and the rate of a tempo-synchronised LFO.
#pragma once
#include "dsp/NoteValues.h"

namespace Prismatic {

// Complex values as (real, imaginary) pairs. Writes destinationBins + 1 values
// interpolated linearly; reads source values up to sourceBins + 1, so the source
// holds sourceBins + 2 values.
void resampleSpectrum(const float* source, int sourceBins, float* destination, int destinationBins);
// destination := source held within -1..1.
void clampBufferToUnit(const float* source, float* destination, int length);
// Hz at which one cycle lasts note value `index`: tempo / (240 x bars); one bar
// outside the table.
double noteValueToRate(const NoteValueList& table, int index, double tempo);

// destination[i] = source at i x step for i below count, linearly between
// neighbours when step <= 1, on a cubic about two entries behind when it is larger.
void resampleCurve(const float* source, float* destination, float step, int count);
// The sweep: factor 1, 0 or less (or not a number) copies; below 1 stretches
// towards higher bins; above 1 compresses, each place the weighted mean of the
// bins spread onto it. No allocation; source and destination are apart.
void warpCurve(float factor, const float* source, float* destination, int count);

}  // namespace Prismatic
