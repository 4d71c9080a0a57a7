// The cookbook second-order designs before normalisation, shared by the biquads
// built on them: 0 low-pass, 1 high-pass, 2 band-pass (constant skirt gain),
// 3 band-pass (0 dB peak), 4 notch, 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf.
#pragma once

#include <algorithm>

struct CookbookTerms {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

// The terms at frequency hz (the caller limits it) in double precision; alpha is
// s / 2q, or s sinh(ln 2 / 2 x q x w / s) in bandwidth mode, the shelves use
// sqrt(A) s / q in either mode. A type outside 0..8 leaves the identity and answers false.
bool designCookbookTerms(int type, double hz, double sampleRate, double q, double gainDb, bool bandwidth,
                         CookbookTerms& t);

struct BiquadCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// The terms divided by a0, as floats; the identity when one of them is not
// finite (a rate of 0, a Q of 0, sin w = 0 in the bandwidth form).
BiquadCoefficients normalizeTerms(const CookbookTerms& t);

// The design range as fractions of the rate: below the lowest the stored
// single-precision coefficients put the poles on the unit circle, above the
// highest the design itself does. At 48 kHz and below the lowest is 5 Hz or less.
inline constexpr double kLowestRateFraction = 1.0 / 9600.0;
inline constexpr double kHighestRateFraction = 0.4995;

// The normalised design with hz held within 5 .. highestHz and within the
// rate's design range; roundTerms rounds each term to single precision before normalising.
BiquadCoefficients designCookbook(int type, double hz, double highestHz, double sampleRate, double q, double gainDb,
                                  bool bandwidth, bool roundTerms);

// The frequency a cookbook biquad stores for hz: 1 below 1 Hz, else at most half the rate.
inline float cookbookFrequency(float hz, float sampleRate) {
    return hz < 1.0f ? 1.0f : std::min(hz, sampleRate / 2.0f);
}

// Copies c into a filter with members b0, b1, b2, a1 and a2.
template <class Filter>
void storeCoefficients(Filter& f, const BiquadCoefficients& c) {
    f.b0 = c.b0;
    f.b1 = c.b1;
    f.b2 = c.b2;
    f.a1 = c.a1;
    f.a2 = c.a2;
}
