// One real root by Newton steps (clamped to a range), and the nearest upward
// zero crossing of a sampled signal. No allocation, no state.
#pragma once

namespace quill {

// Root of a x^3 + b x^2 + c x + d near x0: one Newton step always, then more
// while they change the value, max(1, maxIterations) in all; clamped to [lo, hi]
// with the upper bound tested first.
double solveCubicNewton(double x0, double a, double b, double c, double d, double lo, double hi, int maxIterations);
// The same for sum coeffs[i] x^i, i = 0 .. order.
double solvePolynomialNewton(double x0, const double* coeffs, int order, double lo, double hi, int maxIterations);
// Fractional index of the upward crossing (x[i] <= 0 < x[i+1]) nearest to
// position, or position itself when there is none.
double findNearestUpwardZeroCrossing(const float* x, int n, double position);

}  // namespace quill
