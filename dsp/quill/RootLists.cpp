/*
 * Provides a growable array of complex numbers and the algebra on root lists: products and counts
 * that skip infinite roots, expansion into polynomial coefficients, closed-form quadratic and
 * cubic roots, and the band-splitting formulas. Coefficient lists run from the constant term
 * upwards, whereas the solvers take the highest power first. The pointer form of rootsToPolynomial
 * filters out infinite roots before the shared expansion, and the real form builds on it; the
 * ComplexArray form expands what it is given. Callers own the raw arrays, while ComplexArray owns
 * and frees its storage.
 */
#include "dsp/quill/RootLists.h"

#include <algorithm>
#include <vector>

namespace quill {

namespace {

// Gives 8 for n = 5 and 1 for n <= 1. n must not exceed 2^30, or the doubling overflows int.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// The expansion shared by every form: c starts as [1]; each root r multiplies by (x - r).
template <typename Coeffs>
int expand(const Complex* roots, int n, Coeffs& c) {
    c[0] = Complex(1.0);
    if (n <= 0) return 0;
    c[0] = -roots[0];
    c[1] = Complex(1.0);
    for (int i = 1; i < n; ++i) {
        const Complex r = roots[i];
        const int k = i;  // c holds k + 1 coefficients
        c[k + 1] = c[k];
        // Runs downwards because c[j] needs the old c[j-1]. Roots 2 and 3: c starts as [-2, 1],
        // the top becomes 1, c[1] = -2 - 3 = -5 and c[0] = -3 * -2 = 6, that is x^2 - 5x + 6.
        for (int j = k; j >= 1; --j) c[j] = c[j - 1] - r * c[j];
        c[0] = -r * c[0];
    }
    return n;
}

}  // namespace

ComplexArray::ComplexArray(int n) {
    if (n > 0) {
        elements = new Complex[n];
        numElements = numAllocated = n;
    }
}

ComplexArray::ComplexArray(const ComplexArray& other) {
    if (other.numAllocated > 0) {
        // The copy keeps the spare capacity, but only the numElements used entries are copied.
        elements = new Complex[other.numAllocated];
        numAllocated = other.numAllocated;
        numElements = other.numElements;
        std::copy(other.elements, other.elements + other.numElements, elements);
    }
}

ComplexArray& ComplexArray::operator=(const ComplexArray& other) {
    if (this != &other) {
        // The copy is made before anything changes, so a failed allocation leaves this array
        // intact. After the swaps, copy holds the old storage and frees it on leaving the scope.
        ComplexArray copy(other);
        std::swap(elements, copy.elements);
        std::swap(numElements, copy.numElements);
        std::swap(numAllocated, copy.numAllocated);
    }
    return *this;
}

ComplexArray::~ComplexArray() { delete[] elements; }

// Changes the capacity only, never numElements, and never shrinks. Rounding up to a power of two
// keeps repeated appends from reallocating each time. Growing moves the elements, so earlier
// pointers into the array become invalid.
void ComplexArray::reserve(int n) {
    if (n <= numAllocated) return;
    const int capacity = powerOfTwoAtLeast(n);
    Complex* grown = new Complex[capacity];
    std::copy(elements, elements + numElements, grown);
    delete[] elements;
    elements = grown;
    numAllocated = capacity;
}

void ComplexArray::append(const Complex& value) {
    reserve(numElements + 1);
    elements[numElements++] = value;
}

Complex productOfFiniteRoots(const Complex* roots, int n) {
    // Starting at 1 makes a list without finite roots a neutral factor in gain formulas.
    Complex p(1.0);
    for (int i = 0; i < n; ++i)
        if (!isInfinite(roots[i])) p = p * roots[i];
    return p;
}

// Keeps the order. Since m never passes i, in and out may be the same array.
int copyFiniteRoots(const Complex* in, Complex* out, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (!isInfinite(in[i])) out[m++] = in[i];
    return m;
}

int countFiniteRoots(const Complex* roots, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (!isInfinite(roots[i])) ++m;
    return m;
}

ComplexArray rootsToPolynomial(ComplexArray roots) {
    const int n = roots.numElements;
    ComplexArray c;
    c.reserve(n + 1);
    // reserve leaves numElements alone, so it is set by hand; n roots give n + 1 coefficients.
    c.numElements = n + 1;
    expand(roots.elements, n, c);
    return c;
}

void rootsToPolynomial(const Complex* roots, Complex* coeffs, int n) {
    if (n < 0) return;
    std::vector<Complex> finite(n);
    const int m = copyFiniteRoots(roots, finite.data(), n);
    expand(finite.data(), m, coeffs);
    // coeffs has n + 1 entries whatever the number of finite roots. With n = 3 and one infinite
    // root, m = 2 and coeffs[3] is cleared.
    for (int i = m + 1; i <= n; ++i) coeffs[i] = Complex();
}

void rootsToRealPolynomial(const Complex* roots, double* coeffs, int n) {
    if (n < 0) return;
    std::vector<Complex> c(n + 1);
    rootsToPolynomial(roots, c.data(), n);
    // Dropping the imaginary parts is exact only if complex roots come with their conjugates.
    for (int i = 0; i <= n; ++i) coeffs[i] = c[i].re;
}

ComplexArray solveQuadratic(double a, double b, double c) {
    // A linear equation returns a single root, or 0 if b is 0 as well, so callers must read
    // numElements rather than assume two.
    if (a == 0.0) {
        ComplexArray r(1);
        r[0] = Complex(b != 0.0 ? -c / b : 0.0);
        return r;
    }
    ComplexArray r(2);
    const double disc = b * b - 4.0 * a * c;
    const double s = 1.0 / (2.0 * a);
    // Coefficients 1, -3, 2 give disc = 1 and s = 0.5, so r[0] = 2 and r[1] = 1. A negative disc
    // gives a conjugate pair and zero a double root.
    if (disc > 0.0) {
        const double sq = std::sqrt(disc);
        r[0] = Complex((sq - b) * s);
        r[1] = Complex(-(b + sq) * s);
    } else if (disc < 0.0) {
        const double sq = std::sqrt(-disc);
        r[0] = Complex(-b * s, sq * s);
        r[1] = Complex(-b * s, -(sq * s));
    } else {
        r[0] = r[1] = Complex(-b * s);
    }
    return r;
}

// Solves for y in the shifted cubic, picking the formula by the signs of p and p^3 + q^2, and
// shifts back at the end. Coefficients 1, -6, 11, -6 give p = -1/3 and q = 0, so y is 1, -1 and 0;
// the shift of -2 turns these into 3, 1 and 2. In each branch y2 is real, so r[2] is a real root
// whenever a is nonzero.
ComplexArray solveCubic(double a, double b, double c, double d) {
    if (a == 0.0) return solveQuadratic(b, c, d);

    // x = y - b/(3a) turns the cubic into y^3 + 3p y + 2q = 0.
    const double p = (3.0 * a * c - b * b) / (9.0 * a * a);
    const double q = b * b * b / (27.0 * a * a * a) - b * c / (6.0 * a * a) + d / (2.0 * a);
    const double sqrt3 = 1.7320508075688772;
    Complex y0, y1, y2;
    if (p == 0.0 && q == 0.0) {
        // three roots y = 0
    } else if (q == 0.0) {
        // Here y (y^2 + 3p) = 0: y2 keeps its initial 0 and the others are the square roots of
        // -3p.
        const double e = -3.0 * p;
        if (e > 0.0) {
            y0 = Complex(std::sqrt(e));
            y1 = Complex(-std::sqrt(e));
        } else {
            y0 = Complex(0.0, std::sqrt(-e));
            y1 = Complex(0.0, -std::sqrt(-e));
        }
    } else if (p == 0.0) {
        // Here y^3 = g. The real cube root goes to y2, and the other two lie 120 degrees from it:
        // at +-120 degrees for a positive root, at +-60 degrees for a negative one.
        const double g = -2.0 * q;
        double t, angle;
        if (g > 0.0) {
            t = std::cbrt(g);
            y2 = Complex(t);
            angle = 2.0943951023931953;
        } else {
            t = std::cbrt(-g);
            y2 = Complex(-t);
            angle = 1.0471975511965976;
        }
        y0 = Complex(t * std::cos(angle), t * std::sin(angle));
        y1 = conj(y0);
    } else {
        // t takes the sign of q, so u is never negative, which suits the logarithms and acos
        // below. In each case y2 = -2t f(angle / 3) follows from a triple-angle identity, with f
        // being sinh, cosh or cos.
        const double t = (q < 0.0 ? -1.0 : 1.0) * std::sqrt(std::fabs(p));
        const double u = q / (t * t * t);
        if (p > 0.0) {
            const double dd = std::log(u + std::sqrt(u * u + 1.0));
            const double ep = std::exp(dd / 3.0), em = std::exp(-dd / 3.0);
            const double s = (ep - em) * 0.5, ch = (ep + em) * 0.5;
            y0 = Complex(t * s, sqrt3 * t * ch);
            y1 = Complex(t * s, -(sqrt3 * t * ch));
            y2 = Complex(-2.0 * t * s);
        } else if (p * p * p + q * q > 0.0) {
            // In exact arithmetic u exceeds 1 here, but rounding can bring it just below; 0 then
            // stands in for the logarithm of an invalid square root.
            const double dd = u >= 1.0 ? std::log(u + std::sqrt(u * u - 1.0)) : 0.0;
            const double ch = std::cosh(dd / 3.0), s = std::sinh(dd / 3.0);
            y0 = Complex(t * ch, sqrt3 * t * s);
            y1 = Complex(t * ch, -(sqrt3 * t * s));
            y2 = Complex(-2.0 * t * ch);
        } else {
            // Three real roots. For x^3 - 7x - 6, p = -7/3 and q = -3 give t = -1.528, u = 0.842
            // and phi = 0.190, hence -1, -2 and 3.
            const double phi = std::acos(u) / 3.0;
            const double third = 1.0471975511965976;
            y0 = Complex(2.0 * t * std::cos(third + phi));
            y1 = Complex(2.0 * t * std::cos(third - phi));
            y2 = Complex(-2.0 * t * std::cos(phi));
        }
    }
    // The shift is real, so only the real parts move and conjugate pairs stay conjugate.
    const double shift = b / (3.0 * a);
    ComplexArray r(3);
    r[0] = Complex(y0.re - shift, y0.im);
    r[1] = Complex(y1.re - shift, y1.im);
    r[2] = Complex(y2.re - shift, y2.im);
    return r;
}

void prototypeRootsToBandpass(const Complex* roots, Complex* out, int n, double w0, double bw) {
    for (int i = 0; i < n; ++i) {
        const Complex c = roots[i] * bw * 0.5;
        const Complex s = sqrt(c * c - Complex(w0 * w0));
        // Partners lie n apart, so out needs 2n entries, and stage building from neighbours would
        // need a reordering first.
        out[i] = c + s;
        out[i + n] = c - s;
    }
}

void prototypeRootsToBandstop(const Complex* roots, Complex* out, int n, double w0, double bw) {
    for (int i = 0; i < n; ++i) {
        // Roots must be nonzero. Infinite ones are not singled out here; the caller has to replace
        // their results.
        const Complex c = (bw / 2.0) / roots[i];
        const Complex s = sqrt(c * c - Complex(w0 * w0));
        out[i] = c + s;
        out[i + n] = c - s;
    }
}

void prototypeToBandstopInPlace(Complex* poles, int numPoles, Complex* zeros, int numZeros, const double* /*gain*/,
                                double wl, double wh) {
    // Sized by the longer list, and both arrays are written back in full, so each needs this many
    // entries even if its own count is smaller.
    const int size = 2 * std::max(numPoles, numZeros);
    if (size <= 0) return;
    const double w0sq = wl * wh;
    const double w0 = std::sqrt(w0sq);
    const double half = (wh - wl) / 2.0;
    std::vector<Complex> newPoles(size), newZeros(size);
    auto split = [&](const Complex& r, Complex* out) {
        const Complex c = half / r;
        const Complex s = sqrt(c * c - Complex(w0sq));
        out[0] = c + s;
        out[1] = c - s;
    };
    for (int i = 0; i < numPoles; ++i) split(poles[i], &newPoles[2 * i]);
    for (int i = 0; i < numZeros; ++i) split(zeros[i], &newZeros[2 * i]);
    for (int i = std::max(numZeros, 0); i < numPoles; ++i) {
        // A missing zero counts as one at infinity, where half / r vanishes and leaves +-j w0.
        // Edges 1 and 4 give the pair 2j and -2j, the notch centre.
        newZeros[2 * i] = Complex(0.0, w0);
        newZeros[2 * i + 1] = Complex(0.0, -w0);
    }
    std::copy(newPoles.begin(), newPoles.end(), poles);
    std::copy(newZeros.begin(), newZeros.end(), zeros);
}

}  // namespace quill
