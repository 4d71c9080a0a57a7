// The pitch tracker and its parts: accepted periods and their bounds, the
// level and correlation gates, the tracking low-pass, and the first-order
// filters, level follower and predictor it is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "effects/tonelift/PitchTracker.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using Tonelift::AdaptivePredictor;
using Tonelift::CycleBuffer;
using Tonelift::EnvelopeFollower;
using Tonelift::OnePoleFilter;
using Tonelift::PitchTracker;

// A tone whose period is a whole number of samples, so that cycles repeat exactly.
void feedTone(PitchTracker& t, int periodSamples, double amplitude, int samples) {
    // The phase starts at zero on every call, so two calls in a row join without a jump only if
    // the first ended on a whole cycle.
    for (int i = 0; i < samples; ++i) t.processSample(amplitude * std::sin(2.0 * kPi * i / periodSamples));
}

TEST(PitchTracker, TracksTheFundamentalOfARepeatingTone) {
    struct Case {
        int period;
        double expected;
    };
    // 441 Hz, 100 Hz; 14.7 kHz measures the shortest period, 7.35 Hz the longest.
    for (const Case c : {Case{100, 100.0 / 44100.0}, Case{441, 441.0 / 44100.0}, Case{3, 0.0001}, Case{6000, 0.05}}) {
        PitchTracker t;
        // Thirty cycles serve the long periods and the extra 20000 samples the short ones, for
        // which thirty cycles would be only 90 samples.
        feedTone(t, c.period, 0.4, 30 * c.period + 20000);
        EXPECT_NEAR(t.acceptedPeriod, c.expected, 0.002 * c.expected) << c.period;
        EXPECT_GT(t.confidence, 0.9) << c.period;
        EXPECT_DOUBLE_EQ(t.frequency, 1.0 / t.acceptedPeriod);
        // The low-pass sits at half the tracked frequency, never below 20 Hz.
        EXPECT_DOUBLE_EQ(t.lowPass.frequency, std::max(20.0, 0.5 * t.frequency)) << c.period;
    }
}

TEST(PitchTracker, TheFirstCrossingIsNeverAccepted) {
    PitchTracker t;
    int crossings = 0;
    for (int i = 0; i < 44100 && crossings < 1; ++i) {
        const int before = t.samplesSinceCrossing;
        t.processSample(0.5 * std::sin(2.0 * kPi * i / 100.0));
        // A crossing shows as the counter falling back to zero. Asking for a positive count before
        // it keeps the start, where the counter may already be zero, from passing as one.
        if (t.samplesSinceCrossing == 0 && before > 0) ++crossings;
    }
    ASSERT_EQ(crossings, 1);
    EXPECT_EQ(t.confidence, 0.0);
    // 0.001 s is the starting period, so the crossing has changed nothing that callers read.
    EXPECT_EQ(t.acceptedPeriod, 0.001);
    // The cycle that just ended is still measured, which gives the next crossing something to be
    // compared with.
    EXPECT_GT(t.cycle.previousMeanEnergy, 0.0);
}

TEST(PitchTracker, QuietInputKeepsThePeriod) {
    // The level follows |left + right| with an instant attack.
    for (const double amplitude : {0.0010000000000000002, 0.0009}) {
        PitchTracker t;
        feedTone(t, 100, amplitude, 20000);
        EXPECT_EQ(t.acceptedPeriod, 0.001) << amplitude;
        EXPECT_EQ(t.frequency, 1000.0) << amplitude;
    }
    // A tone at 0.0011 is tracked, so the level gate lies between this and the amplitudes above.
    // It also shows that the quiet cases fail on level and not on length.
    PitchTracker loud;
    feedTone(loud, 100, 0.0011, 20000);
    EXPECT_NEAR(loud.acceptedPeriod, 100.0 / 44100.0, 1e-6);
}

TEST(PitchTracker, ANumberThatIsNoneLeavesTheWeights) {
    PitchTracker t;
    feedTone(t, 100, 0.4, 2000);
    // A copy, because the tracker changes its weights in place. The tone before it makes them
    // differ from a fresh tracker's.
    const std::vector<double> before(t.weights.get(), t.weights.get() + t.order);
    t.processSample(std::numeric_limits<double>::quiet_NaN());
    // NaN equals nothing, itself included, so a single NaN among the weights would fail this
    // comparison too.
    EXPECT_EQ(std::vector<double>(t.weights.get(), t.weights.get() + t.order), before);
    t.processSample(0.3);
    // The guard has to reach past the bad sample: the finite one that follows must leave the
    // weights alone as well.
    EXPECT_EQ(std::vector<double>(t.weights.get(), t.weights.get() + t.order), before);
}

TEST(PitchTracker, ACycleLongerThanTheStoreIsCutAtItsCapacity) {
    PitchTracker t;
    const double x = 0.25;
    for (int i = 0; i < 20000; ++i) t.processSample(x);
    // The energy check below holds only if the current cycle has outgrown the store, so a late
    // crossing ends the test here with its own message.
    ASSERT_GT(t.samplesSinceCrossing, 16384) << "the last crossing is too recent";
    EXPECT_EQ(t.cycle.writeCount, t.cycle.capacity);
    // Energy stops growing together with the store: 16384 * 0.0625 = 1024, where all 20000 samples
    // would give 1250.
    EXPECT_DOUBLE_EQ(t.cycle.energySum, 16384 * x * x);
}

TEST(PitchTracker, RateChangesReachItsFilters) {
    PitchTracker t;
    t.setSampleRate(96000.0);
    EXPECT_EQ(t.period, 1.0 / 96000.0);
    EXPECT_EQ(t.highPass.rate, 96000.0);
    EXPECT_EQ(t.lowPass.settings.rate, 96000.0);
    // A release of 20 ms is 1920 samples at 96000 Hz. The comparison is exact, so the factors
    // stand in an order that must round the same way as the follower's.
    EXPECT_EQ(t.level.releaseCoefficient, std::exp(-1.0 / (96000.0 * 0.001 * 20.0)));
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        t.setSampleRate(bad);
        EXPECT_EQ(t.rate, 96000.0);
    }
    feedTone(t, 218, 0.4, 20000);  // 440.4 Hz at 96 kHz
    // Still computed with the old rate, 218 samples would come out as about 0.0049 s instead of
    // 0.0023 s.
    EXPECT_NEAR(t.acceptedPeriod, 218.0 / 96000.0, 1e-6);
}

// |H| of b0 + b1 z^-1 over 1 - a1 z^-1 at hz.
double gainAt(const OnePoleFilter& f, double hz) {
    // One sample of delay is a turn of the unit circle by the frequency over the filter's own
    // rate, so hz must be meant at f.rate.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / f.rate);
    return std::abs((f.b0 + f.b1 * z1) / (1.0 - f.a1 * z1));
}

OnePoleFilter onePole(int type, double hz, double gain = 1.0) {
    OnePoleFilter f;
    // Gain is a plain field and recomputes nothing when written, so it is set before the setters
    // that work out the coefficients.
    f.gain = gain;
    f.setFrequency(hz);
    f.setType(type);
    return f;
}

TEST(OnePoleFilter, DesignsAtZeroHertzAndNyquist) {
    // Types 4 and 5: the prewarped roots r1 = -g w T / 2 and r2 = G r1, g = 1 / sqrt(G),
    // give |H| = -r2 at 0 Hz and -1 / r1 at Nyquist, with pole and zero swapped.
    const double G = std::pow(10.0, 6.0 / 20.0);
    // With 6 dB, G is about 1.995, r1 about -0.0505 and r2 about -0.1008, so the gain is about
    // 0.10 at 0 Hz and 19.8 at Nyquist.
    const double r1 = -std::tan(kPi * 1000.0 / 44100.0) / std::sqrt(G);
    const double r2 = G * r1;
    struct Case {
        const char* what;
        int type;
        // For the shelves gain is a linear factor; for types 4 and 5 it is in decibels, hence the
        // 6 / 20 in G.
        double gain, atZero, atNyquist;
    };
    // At Nyquist the delay term is -1, so the low-pass gives (1 - a) / (1 + a). With a about 0.867
    // that is about 0.071.
    const Case cases[] = {
        {"pass-through", 0, 1.0, 1.0, 1.0},
        {"unknown type", 9, 1.0, 1.0, 1.0},
        {"low-pass", 1, 1.0, 1.0,
         (1.0 - std::exp(-2.0 * kPi * 1000.0 / 44100.0)) / (1.0 + std::exp(-2.0 * kPi * 1000.0 / 44100.0))},
        {"high-pass", 2, 1.0, 0.0, 1.0},
        {"all-pass", 3, 1.0, 1.0, 1.0},
        {"low shelf up", 6, 4.0, 4.0, 1.0},
        {"low shelf down", 6, 0.25, 0.25, 1.0},
        {"high shelf up", 7, 4.0, 1.0, 4.0},
        {"high shelf down", 7, 0.25, 1.0, 0.25},
        {"type 4", 4, 6.0, -r2, -1.0 / r1},
        {"type 5", 5, 6.0, -r2, -1.0 / r1},
    };
    for (const Case& c : cases) {
        const OnePoleFilter f = onePole(c.type, 1000.0, c.gain);
        // The tolerance grows with the expected gain, and the added 1 keeps it above zero where
        // the high-pass expects exactly 0.
        EXPECT_NEAR(gainAt(f, 0.0), c.atZero, 1e-9 * (1.0 + c.atZero)) << c.what;
        EXPECT_NEAR(gainAt(f, 22050.0), c.atNyquist, 1e-9 * (1.0 + c.atNyquist)) << c.what;
    }
    const OnePoleFilter four = onePole(4, 1000.0, 6.0), five = onePole(5, 1000.0, 6.0);
    // Types 4 and 5 have equal gains at both ends, so the table cannot tell them apart; only the
    // coefficients can.
    EXPECT_DOUBLE_EQ(four.a1, five.b1 / five.b0);
    EXPECT_DOUBLE_EQ(five.a1, four.b1 / four.b0);
    const OnePoleFilter allPass = onePole(3, 1000.0);
    // Both ends at 1 would not rule out a dip between them, so the band is swept in steps of half
    // again the frequency.
    for (double hz = 10.0; hz < 22000.0; hz *= 1.5) EXPECT_NEAR(gainAt(allPass, hz), 1.0, 1e-12);
}

TEST(OnePoleFilter, FrequencyAndRateOutsideTheirRanges) {
    for (const double bad : {0.0, -5.0, 20000.5, std::numeric_limits<double>::quiet_NaN()}) {
        OnePoleFilter f = onePole(1, 1000.0);
        f.setFrequency(bad);
        // A refused frequency does not keep the earlier 1000 Hz but becomes 20000 Hz, unlike a
        // refused rate, which leaves the old one.
        EXPECT_EQ(f.frequency, 20000.0) << bad;
    }
    OnePoleFilter f = onePole(1, 1000.0);
    f.setSampleRate(48000.0);
    f.setSampleRate(0.0);
    EXPECT_EQ(f.rate, 48000.0);
    // The new rate alone redesigns the filter; no call to setFrequency follows it.
    EXPECT_EQ(f.a1, std::exp(-2.0 * kPi * 1000.0 / 48000.0));
    // The denormal guard is added on every sample.
    OnePoleFilter pass;
    EXPECT_EQ(pass.processSample(0.0), 1.1754943508222875e-38);
}

TEST(EnvelopeFollower, CoefficientsModesAndTimes) {
    EnvelopeFollower e;
    // The defaults match 10 ms of attack, exp(-1 / 441), and 100 ms of release, exp(-1 / 4410), at
    // 44100 Hz.
    EXPECT_EQ(e.attackCoefficient, 0.9977349953069204);
    EXPECT_EQ(e.releaseCoefficient, 0.9997732683378947);
    EXPECT_EQ(e.mode, EnvelopeFollower::kPower);
    e.setMode(3);
    EXPECT_EQ(e.mode, EnvelopeFollower::kPower);

    e.setAttack(0.0);
    EXPECT_EQ(e.attackCoefficient, 0.0);
    // With an attack coefficient of 0 the level jumps to the squared input at once, (-0.5)² =
    // 0.25.
    EXPECT_EQ(e.processSample(-0.5), 0.25);
    e.setMode(EnvelopeFollower::kRootPower);
    EXPECT_DOUBLE_EQ(e.processSample(-0.5), 0.5);
    e.setMode(EnvelopeFollower::kPeak);
    const double fallen = e.processSample(0.0);
    // The fall starts from 0.25 and not from the 0.5 just returned: the follower stores the power,
    // takes the root only for its result, and keeps the level when the mode changes.
    EXPECT_DOUBLE_EQ(fallen, 0.25 * 0.9997732683378947);

    e.setRelease(-1.0);
    EXPECT_EQ(e.releaseMs, 100.0);
    e.setRelease(20.0);
    EXPECT_EQ(e.releaseCoefficient, std::exp(-1.0 / (44100.0 * 0.001 * 20.0)));
    e.setSampleRate(0.0);
    EXPECT_EQ(e.rate, 44100.0);
    e.setSampleRate(48000.0);
    EXPECT_EQ(e.attackCoefficient, 0.0);
    EXPECT_EQ(e.releaseCoefficient, std::exp(-1.0 / (48000.0 * 0.001 * 20.0)));
}

TEST(AdaptivePredictor, CapacityOrderAndReset) {
    AdaptivePredictor none(0);
    EXPECT_EQ(none.capacity, 128);
    EXPECT_EQ(none.order, 128);
    AdaptivePredictor p(30);
    for (const int bad : {0, -4, 31}) {
        // Order 10 is set first so that falling back to the full capacity of 30 can be told from
        // keeping the previous order.
        p.setOrder(10);
        p.setOrder(bad);
        EXPECT_EQ(p.order, 30) << bad;
    }
    p.weights[3] = 1.0;
    p.preEmphasis = 0.5;
    // A new order clears the weights but keeps the pre-emphasis state, which only the reset
    // further down clears.
    p.setOrder(12);
    EXPECT_EQ(p.order, 12);
    EXPECT_EQ(p.weights[3], 0.0);
    EXPECT_EQ(p.preEmphasis, 0.5);
    p.velocity[0] = 2.0;
    p.reset();
    EXPECT_EQ(p.velocity[0], 0.0);
    EXPECT_EQ(p.preEmphasis, 0.0);
    CycleBuffer small(10);
    // A request for 10 still gives 256, and the previous cycle length starts at that capacity.
    EXPECT_EQ(small.capacity, 256);
    EXPECT_EQ(small.previousCycleLength, 256);
}

}  // namespace
}  // namespace tonelift_test
