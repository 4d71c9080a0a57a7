// Tidying of root arrays: half-plane selection, noise in imaginary parts, sorting.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

// Copy, in order, the entries with re <= 0 (resp. im >= 0) to the front of out
// (out may be in) and return how many.
int selectLeftHalfPlane(const Complex* in, Complex* out, int n);
int selectUpperHalfPlane(const Complex* in, Complex* out, int n);
// Imaginary parts strictly below eps in magnitude become 0.
void cleanImaginaryParts(Complex* values, int n, double eps);
// Ascending by real part, then by imaginary part.
void sortRoots(Complex* values, int n);

}  // namespace quill
