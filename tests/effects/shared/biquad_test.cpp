// The cookbook biquad: frequency limits, the responses of its nine types, the
// bandwidth form, pass-through for unknown types and the per-sample recurrence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "effects/shared/CCookbookBiquad.h"

namespace {

double dbAt(const CCookbookBiquad& f, double hz) {
    // z stands for one sample of delay at hz, and the denominator starts with 1 because the filter
    // keeps no separate a0. A response of exactly zero would come out as minus infinity.
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / f.sampleRate);
    const std::complex<double> h =
        (double(f.b0) + double(f.b1) * z + double(f.b2) * z * z) / (1.0 + double(f.a1) * z + double(f.a2) * z * z);
    return 20.0 * std::log10(std::abs(h));
}

CCookbookBiquad make(int type, float hz, float q, float gain = 0.0f, bool bandwidth = false) {
    CCookbookBiquad f;
    f.setType(type);
    f.setQ(q);
    f.setGain(gain);
    f.setBandwidthMode(bandwidth);
    f.setFrequency(hz);
    return f;
}

bool sameDesign(const CCookbookBiquad& a, const CCookbookBiquad& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(CookbookBiquad, FrequencyStoredWithinOneHertzToHalfTheRateDesignedWithinFiveTo22k) {
    // Storing and designing have separate limits: 0.5 Hz is stored as 1 but designed at 5. The
    // different result at 6 Hz shows that the coefficients do react to such small steps, so the
    // equality at 5 means something.
    CCookbookBiquad low = make(0, 0.5f, 0.7f);
    EXPECT_EQ(low.frequency, 1.0f);
    EXPECT_TRUE(sameDesign(low, make(0, 5.0f, 0.7f)));
    EXPECT_FALSE(sameDesign(low, make(0, 6.0f, 0.7f)));

    CCookbookBiquad high = make(0, 30000.0f, 0.7f);
    EXPECT_EQ(high.frequency, 22050.0f);
    EXPECT_TRUE(sameDesign(high, make(0, 22000.0f, 0.7f)));

    // A new rate keeps the stored frequency of the old one.
    CCookbookBiquad moved = make(0, 23000.0f, 0.7f);
    moved.setSampleRate(48000);
    // Half of 48000 would admit 23000, but the setter had already cut the request to 22050 at the
    // old rate, and the design still stops at 22000.
    EXPECT_EQ(moved.frequency, 22050.0f);
    CCookbookBiquad at48;
    at48.setSampleRate(48000);
    at48.setType(0);
    at48.setQ(0.7f);
    at48.setFrequency(22000.0f);
    EXPECT_TRUE(sameDesign(moved, at48));
}

TEST(CookbookBiquad, FrequencyAndGainTogetherDesignAsBothSettersInTurn) {
    // 0 and 30000 Hz lie outside the limits at a rate of 48000, so the combined setter must hold
    // the frequency just as the single one does.
    for (const float hz : {0.0f, 440.0f, 30000.0f})
        for (const float dB : {-24.0f, 0.0f, 9.5f}) {
            CCookbookBiquad apart, together;
            for (CCookbookBiquad* b : {&apart, &together}) {
                b->setSampleRate(48000);
                b->setQ(0.9f);
                b->setType(6);
            }
            apart.setFrequency(hz);
            apart.setGain(dB);
            together.setFrequencyAndGain(hz, dB);
            EXPECT_EQ(together.frequency, apart.frequency) << hz << " " << dB;
            EXPECT_EQ(together.gain, dB);
            for (auto [a, b] : {std::pair{apart.b0, together.b0},
                                {apart.b1, together.b1},
                                {apart.b2, together.b2},
                                {apart.a1, together.a1},
                                {apart.a2, together.a2}})
                EXPECT_EQ(a, b) << hz << " " << dB;
        }
}

TEST(CookbookBiquad, TypesHaveTheirResponses) {
    struct Case {
        int type;
        float q, gain;
        double probeHz, wantDb, tolerance;
    };
    // All designs are centred on 1000 Hz. Types 2 and 3 are both band-passes, the first peaking at
    // Q (6.02 dB for Q = 2), the second at 0 dB. The notch, type 4, is probed at 990 Hz because
    // its centre has no finite level in dB. The low-pass drops by more than the analogue 40 dB at
    // 10000 Hz, since the bilinear transform squeezes high frequencies together.
    const Case cases[] = {
        {0, 0.7071f, 0, 20.0, 0.0, 0.01},
        {0, 0.7071f, 0, 1000.0, -3.01, 0.02},
        {0, 0.7071f, 0, 10000.0, -42.5, 3.0},
        {1, 0.7071f, 0, 20000.0, 0.0, 0.05},
        {1, 0.7071f, 0, 1000.0, -3.01, 0.02},
        {1, 0.7071f, 0, 100.0, -40.0, 0.5},
        {2, 2.0f, 0, 1000.0, 20 * std::log10(2.0), 0.01},
        {3, 2.0f, 0, 1000.0, 0.0, 0.01},
        {3, 2.0f, 0, 100.0, -25.0, 1.0},
        {4, 2.0f, 0, 990.0, -26.0, 3.0},
        {4, 2.0f, 0, 100.0, 0.0, 0.05},
        {5, 2.0f, 0, 300.0, 0.0, 1e-4},
        {5, 2.0f, 0, 5000.0, 0.0, 1e-4},
        {6, 2.0f, 9.0f, 1000.0, 9.0, 0.01},
        {6, 2.0f, 9.0f, 100.0, 0.0, 0.3},
        {7, 1.0f, -6.0f, 20.0, -6.0, 0.05},
        {7, 1.0f, -6.0f, 20000.0, 0.0, 0.05},
        {8, 1.0f, 12.0f, 20000.0, 12.0, 0.1},
        {8, 1.0f, 12.0f, 20.0, 0.0, 0.01},
    };
    for (const Case& c : cases) {
        const CCookbookBiquad f = make(c.type, 1000.0f, c.q, c.gain);
        EXPECT_NEAR(dbAt(f, c.probeHz), c.wantDb, c.tolerance) << "type " << c.type << " at " << c.probeHz;
    }
    // Unknown types pass the signal through.
    for (int type : {-1, 9, 40}) {
        // A gain of 6 dB is set to show that an unknown type ignores it.
        const CCookbookBiquad f = make(type, 1000.0f, 1.0f, 6.0f);
        EXPECT_EQ(f.b0, 1.0f) << type;
        EXPECT_EQ(f.b1 + f.b2 + f.a1 + f.a2, 0.0f) << type;
    }
}

TEST(CookbookBiquad, PeakingAtZeroGainIsUnityAndItsBandwidthIsInOctaves) {
    const CCookbookBiquad flat = make(6, 2000.0f, 2.1f, 0.0f, true);
    // At 0 dB the numerator and denominator are equal, so the filter cancels to 1 whatever the
    // bandwidth.
    EXPECT_FLOAT_EQ(flat.b0, 1.0f);
    EXPECT_EQ(flat.b1, flat.a1);
    EXPECT_EQ(flat.b2, flat.a2);

    // One octave: the points at half the peak gain (in dB) lie an octave apart.
    const CCookbookBiquad peak = make(6, 200.0f, 1.0f, 12.0f, true);
    // Bisection between a frequency below half gain and one above it.
    auto halfGainBetween = [&](double below, double above) {
        for (int i = 0; i < 60; ++i) {
            // The geometric mean halves the interval on a logarithmic axis, as octaves do. The
            // bounds need not ascend: the upper flank passes 2000 as below and 200 as above.
            const double mid = std::sqrt(below * above);
            (dbAt(peak, mid) < 6.0 ? below : above) = mid;
        }
        return below;
    };
    const double lower = halfGainBetween(20.0, 200.0), upper = halfGainBetween(2000.0, 200.0);
    EXPECT_NEAR(upper / lower, 2.0, 0.03);
    // The shelves use Q, not the bandwidth, in either mode.
    EXPECT_TRUE(sameDesign(make(7, 300.0f, 0.8f, 6.0f, true), make(7, 300.0f, 0.8f, 6.0f, false)));
}

TEST(CookbookBiquad, FreshFilterPassesNothingAndTheRecurrenceKeepsItsStateAcrossDesigns) {
    CCookbookBiquad fresh;
    // A new filter's coefficients let no input through, so only the constant 1e-24 comes out.
    EXPECT_EQ(fresh.tick(fresh.left, 1.0f), float(1e-24));

    CCookbookBiquad f = make(0, 500.0f, 0.7071f);
    const float in[] = {1.0f, -0.5f, 0.25f, 0.75f};
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float x : in) {
        // The products are summed in float and the offset is added in double before rounding back;
        // another order could change the last bit and break the exact comparison.
        const float want = float(double(f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2) + 1e-24);
        EXPECT_EQ(f.tick(f.left, x), want);
        // Older samples move first: x1 must reach x2 before the new x overwrites it, and likewise
        // for y.
        x2 = x1, x1 = x, y2 = y1, y1 = want;
    }
    EXPECT_EQ(f.right.y1, 0.0f) << "the channels keep their own state";
    f.setFrequency(800.0f);
    EXPECT_EQ(f.left.y1, y1) << "a redesign keeps the memory";
    // Only the channel memory is cleared; the frequency set before stays.
    f.reset();
    EXPECT_EQ(f.left.x1 + f.left.x2 + f.left.y1 + f.left.y2, 0.0f);
    EXPECT_EQ(f.frequency, 800.0f);
}

}  // namespace

TEST(CookbookBiquad, SetDesignStoresAllFiveValuesAndHoldsOnlyWithinFiveTo22k) {
    CCookbookBiquad f;
    f.setSampleRate(44100);
    f.setDesign(3, 500.0f, 0.1f, 0.0f, true);
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.frequency, 500.0f);
    EXPECT_EQ(f.q, 0.1f);
    EXPECT_EQ(f.gain, 0.0f);
    EXPECT_TRUE(f.bandwidthMode);
    EXPECT_TRUE(sameDesign(f, make(3, 500.0f, 0.1f, 0.0f, true)));
    EXPECT_NEAR(dbAt(f, 500.0), 0.0, 1e-4);
    // With b1 = 0 and b2 = -b0 the numerator vanishes at 0 Hz and at half the rate, so this
    // band-pass blocks both ends.
    EXPECT_EQ(f.b1, 0.0f);
    EXPECT_EQ(f.b2, -f.b0);

    // Above half the rate the setter stops at 22050; the design alone takes 22000 as given.
    CCookbookBiquad wide;
    wide.setSampleRate(96000);
    wide.setDesign(0, 30000.0f, 0.7f, 0.0f, false);
    EXPECT_EQ(wide.frequency, 30000.0f);
    CCookbookBiquad at22k;
    at22k.setSampleRate(96000);
    at22k.setDesign(0, 22000.0f, 0.7f, 0.0f, false);
    EXPECT_TRUE(sameDesign(wide, at22k));
    CCookbookBiquad low;
    // setFrequency would raise 0.5 to 1; setDesign stores it untouched, and only the design is
    // held at 5 Hz.
    low.setDesign(6, 0.5f, 1.0f, 6.0f, false);
    EXPECT_EQ(low.frequency, 0.5f);
    EXPECT_TRUE(sameDesign(low, make(6, 5.0f, 1.0f, 6.0f)));
}
