// Plain in-place FFTs on float arrays for the analyser: no tables, no set-up, no state.
// N is a power of two (not checked). Forward transforms use e^(-2 pi i n k / N).
//
// Layouts of a real transform of N samples:
//   split order: x[0] = Re X(0), x[k] = Re X(k) for k = 1 .. N/2, x[N - k] = Im X(k) for k < N/2;
//   packed:      x[0] = X(0), x[1] = X(N/2), x[2k] = Re X(k), x[2k + 1] = Im X(k) for k = 1 .. N/2 - 1.
// Complex arrays are interleaved (re, im) pairs.
#pragma once
#include <cstdint>

namespace libFX {

// Radix-2 real FFT into the packed layout, divided by N. When its scratch array cannot
// be had the data is left untouched.
void realFFTPacked(float* data, int32_t n);
// The same radix-2 transform, left in split order; divided by N.
void realFFTSplitOrder(float* data, int32_t n);

// Split-radix real FFT into split order, divided by N.
void splitRadixRealFFT(float* data, int32_t n);
// Split-radix real FFT into the packed layout, divided by N; untouched without scratch.
void splitRadixRealFFTPacked(float* data, int32_t n);
// From split order back to N real samples; unscaled, so it undoes the forward forms.
void splitRadixRealInverseFFT(float* data, int32_t n);

// Real FFT by decimation in frequency, divided by N. Its own order: pair 0 holds
// (X(0), X(N/2)); pair p >= 1 holds (Re, Im) of bin bitReverseIndexRelative(p, N).
void realFFTDif(float* data, int32_t n);
// realFFTDif reordered into the packed layout; untouched without scratch.
void realFFTDifPacked(float* data, int32_t n);

// Complex FFT of n values in natural order, divided by n.
void complexFFTForward(float* data, int32_t n);
// Inverse complex FFT in natural order (e^(+2 pi i k / n)), unscaled.
void complexFFTInverse(float* data, int32_t n);
// Decimation in frequency with e^(-2 pi i k / n): natural in, bit-reversed out; unscaled.
void complexFFTDif(float* data, int32_t n);
// Decimation in time with e^(+2 pi i k / n): bit-reversed in, natural out; unscaled.
void complexFFTDit(float* data, int32_t n);
// Moves n complex values to bit-reversed index order.
void bitReverseComplex(float* data, int32_t n);

// N real samples taken as N/2 complex values into the packed layout, divided by N.
void realFFTFromHalfComplex(float* data, int32_t n);
// From the packed layout back to N real samples (the factor 2 included).
void realInverseFFTFromHalfComplex(float* data, int32_t n);
// The spectrum of N real samples seen as half complex values (halfCount = N/2) into the
// packed layout.
void splitRealSpectrum(float* data, int32_t halfCount);
// The inverse of splitRealSpectrum.
void mergeRealSpectrum(float* data, int32_t halfCount);

// i with its low log2 n bits reversed.
int32_t bitReverseIndex(int32_t i, int32_t n);
// The bit reversal realFFTDif uses: over the half length, log2 n - 1 bits.
int32_t bitReverseIndexRelative(int32_t i, int32_t n);

}  // namespace libFX
