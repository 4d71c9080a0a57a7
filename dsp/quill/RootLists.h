// Root lists: a growable complex array, helpers that skip infinite roots,
// expansion of roots into polynomial coefficients (ascending powers, monic),
// closed-form quadratic and cubic solvers, and band mappings of root arrays.
#pragma once

#include "dsp/quill/Complex.h"

namespace quill {

class ComplexArray {
public:
    ComplexArray() = default;
    // Exactly n elements in use and allocated, all 0 + 0j.
    explicit ComplexArray(int n);
    ComplexArray(const ComplexArray& other);
    ComplexArray& operator=(const ComplexArray& other);
    ~ComplexArray();

    // Grows the allocation to the smallest power of two that holds n elements.
    void reserve(int n);
    void append(const Complex& value);

    Complex& operator[](int i) { return elements[i]; }
    const Complex& operator[](int i) const { return elements[i]; }

    Complex* elements = nullptr;
    int numElements = 0;
    int numAllocated = 0;
};

// Finite roots are those that isInfinite() rejects not (NaN counts as finite).
Complex productOfFiniteRoots(const Complex* roots, int n);
int copyFiniteRoots(const Complex* in, Complex* out, int n);
int countFiniteRoots(const Complex* roots, int n);

// Coefficients of the product of (x - r) over all roots, infinite ones included.
ComplexArray rootsToPolynomial(ComplexArray roots);
// Over the finite roots among n only; coeffs holds n + 1, the unused tail is 0.
void rootsToPolynomial(const Complex* roots, Complex* coeffs, int n);
void rootsToRealPolynomial(const Complex* roots, double* coeffs, int n);

// Roots of a x^2 + b x + c and a x^3 + b x^2 + c x + d; a zero leading
// coefficient drops to the lower degree.
ComplexArray solveQuadratic(double a, double b, double c);
ComplexArray solveCubic(double a, double b, double c, double d);

// out[i] and out[i + n] for each root; out holds 2n.
void prototypeRootsToBandpass(const Complex* roots, Complex* out, int n, double w0, double bw);
void prototypeRootsToBandstop(const Complex* roots, Complex* out, int n, double w0, double bw);
// Both arrays hold 2 * max(numPoles, numZeros); gain is not read.
void prototypeToBandstopInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* gain,
                                double wl, double wh);

}  // namespace quill
