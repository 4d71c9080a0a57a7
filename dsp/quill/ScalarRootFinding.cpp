/*
 * Finds single real roots by Newton steps and locates upward zero crossings in sampled signals.
 * Both solvers pass their own step function to one shared loop, and the crossing search scans
 * outward from a position.
 */
#include "dsp/quill/ScalarRootFinding.h"

#include <cmath>

namespace quill {

namespace {

// The first step is taken before the loop, so a limit of 0 still gives one. Only the final value
// is clamped; the iterates may leave lo .. hi.
template <typename Step>
double newton(double x0, double lo, double hi, int maxIterations, Step step) {
    double x = step(x0);
    double previous = x0;
    for (int taken = 1; taken < maxIterations && x != previous; ++taken) {
        previous = x;
        x = step(x);
    }
    if (x > hi) return hi;
    return x < lo ? lo : x;  // a NaN passes through
}

// Position of the upward crossing between samples i and i + 1, in single precision.
double crossingAt(const float* x, int i) {
    // Linear interpolation: samples -1 and 3 give i + 0.25. The divisor is never 0, because x[i]
    // <= 0 < x[i+1].
    return static_cast<double>(static_cast<float>(i) + x[i] / (x[i] - x[i + 1]));
}

bool upwardAt(const float* x, int i) { return x[i] <= 0.0f && x[i + 1] > 0.0f; }

}  // namespace

double solveCubicNewton(double x0, double a, double b, double c, double d, double lo, double hi, int maxIterations) {
    return newton(x0, lo, hi, maxIterations, [=](double x) {
        const double f = ((a * x + b) * x + c) * x + d;
        const double df = (3.0 * a * x + 2.0 * b) * x + c;
        return x - f / df;
    });
}

double solvePolynomialNewton(double x0, const double* coeffs, int order, double lo, double hi, int maxIterations) {
    return newton(x0, lo, hi, maxIterations, [=](double x) {
        double p = coeffs[order];
        double dp = 0.0;
        for (int i = order - 1; i >= 0; --i) {
            dp = dp * x + p;
            p = p * x + coeffs[i];
        }
        return x - p / dp;
    });
}

double findNearestUpwardZeroCrossing(const float* x, int n, double position) {
    const double fl = std::floor(position);
    const double ce = std::ceil(position);
    // The negated tests also send a NaN position back unchanged, before it can be cast to an
    // index.
    if (!(fl - 1.0 >= 0.0) || !(ce + 1.0 < n)) return position;
    const int f = static_cast<int>(fl);
    const int c = static_cast<int>(ce);
    if (x[f] <= 0.0f && x[c] > 0.0f) return static_cast<double>(static_cast<float>(f) + x[f] / (x[f] - x[c]));
    int forward = -1, backward = -1;
    for (int i = c; i <= n - 2; ++i) {
        if (upwardAt(x, i)) {
            forward = i;
            break;
        }
    }
    for (int i = f - 1; i >= 0; --i) {
        if (upwardAt(x, i)) {
            backward = i;
            break;
        }
    }
    if (forward < 0 && backward < 0) return position;
    if (forward < 0) return crossingAt(x, backward);
    if (backward < 0) return crossingAt(x, forward);
    // Distances run from the left sample of each crossing, not the interpolated point, and a tie
    // goes backward: from 5.5, samples 4 and 7 are both 1.5 away and 4 wins.
    return (forward - position) >= (position - backward) ? crossingAt(x, backward) : crossingAt(x, forward);
}

}  // namespace quill
