/*
 * Computes second-order filter coefficients by the well-known Audio EQ Cookbook formulas. The
 * frequency is limited first, the terms are worked out in double precision for the chosen type,
 * and division by a0 then gives single-precision coefficients.
 */
#include "dsp/CookbookDesign.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;
}  // namespace

// An unknown type returns false with default terms. The sine of w is a divisor in the bandwidth
// form, so hz must lie strictly between 0 and half the rate; designCookbook limits it beforehand.
bool designCookbookTerms(int type, double hz, double sampleRate, double q, double gainDb, bool bandwidth,
                         CookbookTerms& t) {
    t = CookbookTerms{};
    if (type < 0 || type > 8) return false;
    const double w = kTwoPi * hz / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    // q is a bandwidth in octaves in the first form and a Q in the second. At a quarter of the
    // rate s is 1, so a Q of 0.5 gives alpha = 1.
    const double alpha = bandwidth ? s * std::sinh(kHalfLn2 * q * w / s) : s / (2.0 * q);
    if (type <= 5) {
        t.a0 = 1.0 + alpha;
        t.a1 = -2.0 * c;
        t.a2 = 1.0 - alpha;
    }
    switch (type) {
    // Types 0 to 5 are low-pass, high-pass, band-pass with peak gain Q, band-pass with unity peak,
    // notch and all-pass; they share the denominator set above.
    case 0:
        t.b0 = (1.0 - c) / 2.0;
        t.b1 = 1.0 - c;
        t.b2 = (1.0 - c) / 2.0;
        break;
    case 1:
        t.b0 = (1.0 + c) / 2.0;
        t.b1 = -(1.0 + c);
        t.b2 = (1.0 + c) / 2.0;
        break;
    case 2:
        t.b0 = s / 2.0;
        t.b1 = 0.0;
        t.b2 = -s / 2.0;
        break;
    case 3:
        t.b0 = alpha;
        t.b1 = 0.0;
        t.b2 = -alpha;
        break;
    case 4:
        t.b0 = 1.0;
        t.b1 = -2.0 * c;
        t.b2 = 1.0;
        break;
    case 5:
        t.b0 = 1.0 - alpha;
        t.b1 = -2.0 * c;
        t.b2 = 1.0 + alpha;
        break;
    default: {
        // The square root of the linear gain. A peak reaches A * A: 12 dB gives A = 1.995 and a
        // gain of 3.98.
        const double A = std::pow(10.0, gainDb / 40.0);
        if (type == 6) {
            t.b0 = 1.0 + alpha * A;
            t.b1 = -2.0 * c;
            t.b2 = 1.0 - alpha * A;
            t.a0 = 1.0 + alpha / A;
            t.a1 = -2.0 * c;
            t.a2 = 1.0 - alpha / A;
            break;
        }
        // Shelves take q as a Q whatever the bandwidth flag says. Type 7 lifts or cuts the lows,
        // type 8 the highs.
        const double beta = std::sqrt(A) * s / q;
        if (type == 7) {
            t.b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
            t.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            t.b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
            t.a0 = (A + 1.0) + (A - 1.0) * c + beta;
            t.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            t.a2 = (A + 1.0) + (A - 1.0) * c - beta;
        } else {
            t.b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
            t.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            t.b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
            t.a0 = (A + 1.0) - (A - 1.0) * c + beta;
            t.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            t.a2 = (A + 1.0) - (A - 1.0) * c - beta;
        }
    }
    }
    return true;
}

BiquadCoefficients normalizeTerms(const CookbookTerms& t) {
    BiquadCoefficients c{static_cast<float>(t.b0 / t.a0), static_cast<float>(t.b1 / t.a0),
                         static_cast<float>(t.b2 / t.a0), static_cast<float>(t.a1 / t.a0),
                         static_cast<float>(t.a2 / t.a0)};
    // One infinite or NaN quotient, as from a zero a0, discards the whole set for the default
    // coefficients.
    for (float v : {c.b0, c.b1, c.b2, c.a1, c.a2})
        if (!std::isfinite(v)) return BiquadCoefficients{};
    return c;
}

BiquadCoefficients designCookbook(int type, double hz, double highestHz, double sampleRate, double q, double gainDb,
                                  bool bandwidth, bool roundTerms) {
    // Near half the rate the poles leave the unit circle, and below a ten-
    // thousandth of it the single-precision coefficients round them onto it.
    const double lowest = std::max(5.0, sampleRate * kLowestRateFraction);
    // The outer max keeps the upper limit from falling below the lower one when highestHz is very
    // small.
    const double highest = std::max(lowest, std::min(highestHz, sampleRate * kHighestRateFraction));
    CookbookTerms t;
    designCookbookTerms(type, std::min(std::max(hz, lowest), highest), sampleRate, q, gainDb, bandwidth, t);
    // Rounding ahead of the division can change the last digits of the quotients.
    if (roundTerms)
        for (double* v : {&t.b0, &t.b1, &t.b2, &t.a0, &t.a1, &t.a2}) *v = static_cast<float>(*v);
    return normalizeTerms(t);
}
