/*
 * Rewrites filters between root lists, second-order stages, polynomials in z^-1 and reflection
 * coefficients. The root conversion works straight on the caller's arrays, while the polynomial
 * routines use temporary vectors because each step needs the previous coefficients intact. The two
 * reflection routines undo each other, one building the polynomial up by order and the other
 * taking it down.
 */
#include "dsp/quill/FilterConversions.h"

#include <algorithm>
#include <vector>

namespace quill {

void FilterConversions::conjugatePairsToBiquads(const Complex* poles, int numPoles, const Complex* zeros, int numZeros,
                                                double* b0, double* b1, double* b2, double* a1, double* a2,
                                                bool lastStageFirstOrder) {
    const int stages = std::max(numPoles, numZeros);
    for (int i = 0; i < stages; ++i) {
        const Complex& z = zeros[i];
        const Complex& p = poles[i];
        b0[i] = 1.0;
        // Multiplies (1 - r z^-1) by its conjugate factor, giving -2 Re(r) and |r|^2: r = 0.6 +
        // 0.8j yields -1.2 and 1.
        b1[i] = -2.0 * z.re;
        b2[i] = z.re * z.re + z.im * z.im;
        a1[i] = -2.0 * p.re;
        a2[i] = p.re * p.re + p.im * p.im;
    }
    // Overwrites the last stage with the single factor 1 - r z^-1, so it must follow the loop. Any
    // imaginary part of that entry is ignored.
    if (lastStageFirstOrder && stages >= 1) {
        const int last = stages - 1;
        b1[last] = -zeros[last].re;
        b2[last] = 0.0;
        a1[last] = -poles[last].re;
        a2[last] = 0.0;
    }
}

namespace {

// acc := acc * (x + y z^-1 + z z^-2), reading only the degrees 0..maxOld of the old value.
void multiplyQuadratic(std::vector<double>& acc, std::vector<double>& scratch, double x, double y, double z,
                       int maxOld) {
    // Each new coefficient needs up to three old ones, so the old values are copied before acc is
    // overwritten.
    scratch = acc;
    const int size = static_cast<int>(acc.size());
    for (int k = 0; k < size; ++k) {
        double v = 0.0;
        if (k <= maxOld) v += x * scratch[k];
        if (k - 1 >= 0 && k - 1 <= maxOld) v += y * scratch[k - 1];
        if (k - 2 >= 0 && k - 2 <= maxOld) v += z * scratch[k - 2];
        acc[k] = v;
    }
}

}  // namespace

void FilterConversions::cascadeToPolynomials(int numStages, const double* b0, const double* b1, const double* b2,
                                             const double* a1, const double* a2, double* numerator,
                                             double* denominator) {
    const int stages = std::max(numStages, 0);
    const int size = 2 * stages + 1;
    std::vector<double> num(size, 0.0), den(size, 0.0), scratch(size, 0.0);
    num[0] = 1.0;
    den[0] = 1.0;
    for (int i = 0; i < stages; ++i) {
        // The bound is the degree reached before the last stage: three stages give 7 coefficients
        // and a bound of 4. Earlier stages can share it because their higher entries are still
        // zero.
        multiplyQuadratic(den, scratch, 1.0, a1[i], a2[i], 2 * stages - 2);
        multiplyQuadratic(num, scratch, b0[i], b1[i], b2[i], 2 * stages - 2);
    }
    std::copy(num.begin(), num.end(), numerator);
    std::copy(den.begin(), den.end(), denominator);
}

void FilterConversions::reflectionToPolynomial(const double* reflection, int order, double* polynomial) {
    const double g = reflection[0];
    polynomial[0] = g;
    if (order <= 0) return;
    std::vector<double> a(order + 1, 0.0), prev(order + 1, 0.0);
    a[0] = 1.0;
    for (int m = 1; m <= order; ++m) {
        prev = a;
        const double k = reflection[m];
        a[m] = k;
        // Raises the order by one, reading both mirrored entries from the old copy. Reflections
        // 0.5 and 0.2 first give a[1] = 0.5, then a[2] = 0.2 and a[1] = 0.5 + 0.2 * 0.5 = 0.6.
        for (int j = 1; j <= m - 1; ++j) a[j] = prev[j] + k * prev[m - j];
    }
    for (int j = 1; j <= order; ++j) polynomial[j] = g * a[j];
}

void FilterConversions::polynomialToReflection(const double* polynomial, int order, double* reflection) {
    const double g = polynomial[0];
    reflection[0] = g;
    if (order <= 0) return;
    std::vector<double> a(order + 1, 0.0), prev(order + 1, 0.0);
    // The leading coefficient must be nonzero. a[0] stays unset because the recursion reads only
    // indices from 1 up.
    const double c = 1.0 / g;
    for (int j = 1; j <= order; ++j) a[j] = polynomial[j] * c;
    // Has to run downwards, since each reflection is the last coefficient of its order and exposes
    // the next one. With 0.6 and 0.2, k = 0.2 and a[1] = (0.6 - 0.12) / 0.96 = 0.5.
    for (int m = order; m >= 1; --m) {
        const double k = a[m];
        reflection[m] = k;
        // Requires k to differ from 1 and -1, where the step down has no solution.
        const double s = 1.0 / (1.0 - k * k);
        prev = a;
        for (int j = 1; j <= m - 1; ++j) a[j] = (prev[j] - k * prev[m - j]) * s;
    }
}

}  // namespace quill
