// Helpers over single-channel float sample buffers (full scale +-1.0).
// The first group wraps the vector library and returns its status: 0 on
// success, -8 for a null pointer, -6 for a count below 1 (then nothing is
// written). The second group is written here; its counts are 0 or more and a
// count of 0 does nothing. None of them allocates or locks.
#pragma once
#include <cstdint>

// destination = source
int vectorOpA(const float* source, float* destination, int count);
// every sample = value
int vectorFill(float value, float* destination, int count);
// every sample = 0
int clearFloats(float* destination, int count);
// destination = source * factor
int vectorMultiplyConstant(const float* source, float factor, float* destination, int count);
// destination = first + second
int vectorBinaryOpA(const float* first, const float* second, float* destination, int count);
// destination = first - second
int vectorBinaryOpB(const float* first, const float* second, float* destination, int count);
// destination = first * second
int vectorOpC(const float* first, const float* second, float* destination, int count);
// *peak = the largest absolute sample. A count below 1 or a null source
// stores 0 (when peak is not null) and returns the library's error status.
int getPeakLevel(const float* source, int count, float* peak);

// destination = source, every infinite or NaN sample written as 0. The two may
// be the same buffer.
void copyFinite(const float* source, float* destination, int count);
// destination = source, every sample whose magnitude is above limit, and every
// infinite or NaN one, written as 0 (a limit below 0 or NaN is taken as 0). The
// two may be the same buffer.
void copyWithin(const float* source, float* destination, int count, float limit);
// destination = source * gain + destination in single precision; a gain of
// exactly 0 leaves the destination untouched.
void multiplyAdd(const float* source, float gain, float* destination, int count);
// Scales by 32768, truncates toward zero and clips to +-32767; NaN gives 0.
void floatToInt16(const float* source, int16_t* destination, int count);
// Scales by the float nearest to 1/32767: 32767 becomes exactly 1.0.
void int16ToFloat(const int16_t* source, float* destination, int count);
// Linear interpolation of sourceCount samples onto destinationCount samples.
void resampleLinear(const float* source, int sourceCount, float* destination, int destinationCount);
// Hann-windowed sinc over 2 * halfWidth + 1 taps, low-passed when shrinking.
void resampleSinc(const float* source, int sourceCount, float* destination, int destinationCount, int halfWidth);
// Writes start, start + step, ... with step = (end - start) / count.
void fillRamp(float* destination, float start, float end, int count);
// Multiplies each sample by the sequence fillRamp would write.
void multiplyRamp(float* destination, float start, float end, int count);
