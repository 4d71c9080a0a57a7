// The reverb engine: delay lengths and their prime rounding, control mappings,
// the signal paths an impulse takes, channel separation, the output stage, the
// block LFOs and the pre-delay ring's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "hallspace_fixture.h"

namespace hallspace_test {
namespace {

using Hallspace::CHallspaceEngine;
using Hallspace::roundUpToPrime;

// Exercises CHallspaceEngine on its own, with setters called directly and results read from its
// state through Access or from blocks run by runEngine. Setters such as setMix move a target, and
// process lets the current value glide there, so cases that need exact levels write the current
// values too, often through settleOutputStage. Arrival times in the signal cases are a delay
// length plus one sample, the shortest pre-delay. Engines are made on the heap, and the storage
// cases depend on a destroyed engine's memory being taken by the next one.
std::unique_ptr<CHallspaceEngine> makeEngine() { return std::make_unique<CHallspaceEngine>(); }

// The result is the smallest prime not below n, except that 1 gives 3 although 2 stays 2. 9 and
// 961 are squares of primes, which a divisor loop that stops short of the root would take for
// primes.
TEST(HallspaceLengths, PrimeRounding) {
    struct Case {
        int32_t n, prime;
    };
    // 961 = 31 x 31 is no prime; 24 -> 25 (a multiple of 5) -> 29; 1 becomes 3.
    const Case cases[] = {{683, 683}, {717, 719}, {2693, 2693}, {263, 263}, {373, 373}, {961, 967}, {23451, 23459},
                          {24, 29},   {1, 3},     {2, 2},       {3, 3},     {4, 5},     {8, 11},    {9, 11}};
    for (const Case& c : cases) EXPECT_EQ(roundUpToPrime(c.n), c.prime) << c.n;
}

// Small numbers are looked up, larger ones divided out: both agree with plain
// trial division on each side of the bound.
TEST(HallspaceLengths, PrimeRoundingMatchesTrialDivision) {
    // The bound d * d <= n includes the root itself, so squares of primes are caught.
    const auto prime = [](int32_t n) {
        if (n < 2) return false;
        for (int32_t d = 2; d * d <= n; ++d)
            if (n % d == 0) return false;
        return true;
    };
    // Starts at 4 because this plain search would turn 1 into 2, while roundUpToPrime gives 3.
    for (int32_t n = 4; n < 70000; ++n) {
        int32_t p = n;
        while (!prime(p)) ++p;
        ASSERT_EQ(roundUpToPrime(n), p) << n;
    }
}

TEST(HallspaceLengths, DefaultsApplyTheBaseLengthsRoundedToPrimes) {
    auto e = makeEngine();
    EXPECT_EQ(Access::tapDelay(*e, 0, 0), 683);
    EXPECT_EQ(Access::tapDelay(*e, 1, 0), 719);
    // 5997 runs as 6007: 5999 is 7 x 857, 6001 is 17 x 353, and 6003 and 6005 divide by 3 and 5.
    EXPECT_EQ(Access::tapDelay(*e, 1, 5), roundUpToPrime(5997));
    EXPECT_EQ(Access::tailDelay(*e, 0, 0), 2693.0f);
    EXPECT_EQ(Access::tailDelay(*e, 1, 3), 7817.0f);
    EXPECT_EQ(Access::allpassDelay(*e, 0), 263.0f);
    EXPECT_EQ(Access::allpassDelay(*e, 1), 373.0f);
    EXPECT_EQ(Access::allpassDelay(*e, 2), 373.0f);
    EXPECT_EQ(Access::nestedDelay(*e, 3), 659.0f);
    EXPECT_EQ(Access::allpassDelay(*e, 4), 571.0f);
    EXPECT_EQ(Access::nestedDelay(*e, 5), 197.0f);
    // Spread and scale sit in the same table as the lengths, at entries of their own.
    EXPECT_EQ(Access::lengthEntry(*e, Hallspace::kSpreadEntry), 1.0f);
    EXPECT_EQ(Access::lengthEntry(*e, Hallspace::kScaleEntry), 1.0f);
    // Gains as for diffusion 1.
    EXPECT_FLOAT_EQ(Access::tapGain(*e, 0, 2), 0.55f);
    EXPECT_FLOAT_EQ(Access::allpassGain(*e, 0), 0.46f);
    EXPECT_FLOAT_EQ(Access::allpassGain(*e, 5), 0.424f);
    EXPECT_FLOAT_EQ(Access::damping(*e, 1), 0.07f);
}

TEST(HallspaceLengths, SpreadDiffusionAndSize) {
    auto e = makeEngine();
    e->setStereoSpread(0.0f);
    // Lengths lie in pairs, left at 2p and right at 2p + 1. Spread 0 makes the two sides of a pair
    // equal, and the delays derived from them with it.
    for (int p = 0; p < Hallspace::kLengthPairs; ++p)
        EXPECT_EQ(Access::lengthEntry(*e, 2 * p), Access::lengthEntry(*e, 2 * p + 1)) << p;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Access::tailDelay(*e, 0, k), Access::tailDelay(*e, 1, k)) << k;
    EXPECT_EQ(Access::tapDelay(*e, 0, 0), Access::tapDelay(*e, 1, 0));

    e->setStereoSpread(1.0f);
    e->setDiffusion(0.0f);
    // Diffusion 0 stretches the lengths to three times their default: 3 x 7817 = 23451 in the
    // table. The table keeps the unrounded value, and the line runs at the next prime, 23459. The
    // last right tap goes the same way, 3 x 5997 = 17991.
    EXPECT_EQ(Access::lengthEntry(*e, 2 * (Hallspace::kPairTailLine1 + 3) + 1), 23451.0f);
    EXPECT_EQ(Access::tailDelay(*e, 1, 3), 23459.0f);
    EXPECT_EQ(Access::tapDelay(*e, 1, 5), roundUpToPrime(17991));
    EXPECT_EQ(Access::allpassGain(*e, 0), 0.0f);
    EXPECT_FLOAT_EQ(Access::tapGain(*e, 0, 0), 0.3f);

    struct Case {
        float size, scale, factor;
    };
    // Scale and factor run in opposite directions: the smallest size has scale 0.15 and factor 1,
    // the largest scale 1 and factor 0.97.
    for (const Case c : {Case{0.0f, 0.15f, 1.0f}, Case{1.0f, 1.0f, 0.97f}}) {
        e->setSize(c.size);
        EXPECT_FLOAT_EQ(Access::lengthEntry(*e, Hallspace::kScaleEntry), c.scale) << c.size;
        EXPECT_EQ(Access::sizeFactor(*e), c.factor) << c.size;
    }
}

// Every delay, with the cell before it that interpolation reads, stays inside
// its ring at the ends of each length control; the tail lines' modulation only
// shortens theirs.
TEST(HallspaceLengths, EveryDelayFitsItsRing) {
    using Hallspace::CHallspaceAllpass;
    using Hallspace::CHallspaceEarlyTaps;
    using Hallspace::CHallspaceTailNetwork;
    // The maxima are gathered over the eight corners of diffusion, size and spread, then compared
    // once with the ring sizes.
    int32_t longestTap = 0;
    float longestAllpass = 0.0f, longestTail = 0.0f;
    for (const float diffusion : {0.0f, 1.0f})
        for (const float size : {0.0f, 1.0f})
            for (const float spread : {0.0f, 1.0f}) {
                auto e = makeEngine();
                e->setDiffusion(diffusion);
                e->setSize(size);
                e->setStereoSpread(spread);
                e->setModulation(1.0f);
                for (int c = 0; c < 2; ++c) {
                    for (int k = 0; k < 6; ++k) longestTap = std::max(longestTap, Access::tapDelay(*e, c, k));
                    // Stages alternate between the channels, even ones left and odd ones right,
                    // hence the step of 2. Nested delays are read from stage 2 on, since the
                    // accessor follows the nested pointer without checking it.
                    for (int s = c; s < 6; s += 2)
                        longestAllpass = std::max(longestAllpass, Access::allpassDelay(*e, s));
                    for (int s = 2 + c; s < 6; s += 2)
                        longestAllpass = std::max(longestAllpass, Access::nestedDelay(*e, s));
                    for (int k = 0; k < 8; ++k) {
                        longestTail = std::max(longestTail, Access::tailDelay(*e, c, k));
                        // The depth is taken off the delay, so a negative one would let the line
                        // reach past its target length.
                        EXPECT_GE(Access::lineDepth(*e, c, k), 0.0f) << c << " " << k;
                    }
                }
            }
    // Pinning the exact maxima makes a changed base length show up here before it outgrows a ring.
    // The longest allpass, for example, is 3 x 659 = 1977, rounded to 1979.
    EXPECT_EQ(longestTap, roundUpToPrime(17991));
    EXPECT_EQ(longestAllpass, 1979.0f);
    EXPECT_EQ(longestTail, 23459.0f);
    // Taps are whole numbers of samples and need no extra cell; the two interpolated kinds below
    // must leave room for one more.
    EXPECT_LT(longestTap, CHallspaceEarlyTaps::kCells);
    EXPECT_LT(longestAllpass + 1.0f, float(CHallspaceAllpass::kCells));
    EXPECT_LT(longestTail + 1.0f, float(CHallspaceTailNetwork::kCells));
}

TEST(HallspaceControls, MappingsOfTheControlOperations) {
    auto e = makeEngine();
    e->setMix(0.2f);
    // The mix is a quarter-turn crossfade with the wet side scaled by 0.45: 0.45 x sin 18° =
    // 0.13906 and cos 18° = 0.95106.
    EXPECT_NEAR(Access::wetTarget(*e), 0.13906, 5e-6);
    EXPECT_NEAR(Access::dryTarget(*e), 0.95106, 5e-6);
    e->setDecay(0.0f);
    EXPECT_EQ(Access::matrixGain(*e, 0), 0.0f);
    EXPECT_EQ(Access::matrixGain(*e, 1), 0.0f);
    // Full decay in the smallest room at full diffusion: 0.705 x 0.999.
    e->setDecay(1.0f);
    e->setSize(0.0f);
    EXPECT_NEAR(Access::matrixGain(*e, 0), 0.704295, 1e-6);
    e->setPreDelay(0.5f);
    // Half a second is 22050 samples, plus the one sample that is added to the delay.
    EXPECT_EQ(Access::preDelayTarget(*e), 22051.0f);
    e->setModulation(0.5f);
    // Left line 1 (q 3) and right line 2 (q 3): scale x 14 (x/q)^1.5.
    EXPECT_NEAR(Access::lineDepth(*e, 0, 0), 0.25 * 14.0 * std::pow(0.5 / 3.0, 1.5), 1e-6);
    // (0.5 / 3)^1.5 is 0.06804, which gives depths of about 0.238 samples on the left line and
    // 0.457 on this one.
    EXPECT_NEAR(Access::lineDepth(*e, 1, 1), 0.48 * 14.0 * std::pow(0.5 / 3.0, 1.5), 1e-6);
    // The amplitude is the modulation amount times 25 in type 0 and times 125 in type 1.
    EXPECT_FLOAT_EQ(Access::lfoAmplitude(*e, 0), 12.5f);
    e->setModulationType(1);
    EXPECT_FLOAT_EQ(Access::lfoAmplitude(*e, 1), 62.5f);
    e->setDamping(1.0f);
    EXPECT_FLOAT_EQ(Access::damping(*e, 0), 0.7f);

    // With the flag set the current level jumps to its target at once, here 0.5 x 1.3 = 0.65.
    e->setEarlyLevel(0.5f, true);
    EXPECT_FLOAT_EQ(Access::earlyCurrent(*e), 0.65f);
    e->setEarlyLevel(1.0f, false);
    EXPECT_FLOAT_EQ(Access::earlyCurrent(*e), 0.65f) << "without the flag the level glides";
    float l = 0.0f, r = 0.0f;
    e->process(&l, &r, 1);
    // One frame covers a thousandth of the remaining way: the target is 1.3, the gap 0.65 and the
    // step 0.00065.
    EXPECT_NEAR(Access::earlyCurrent(*e), 0.65f + 0.65f * 0.001f, 1e-7);
}

TEST(HallspaceControls, BlockLfosAdvanceOncePerCall) {
    auto e = makeEngine();
    e->setModulationType(0);
    // Type 0 moves almost four turns or more per frame, so just the fraction left after folding
    // matters: 100 x 3.969 = 396.9 leaves 0.9.
    EXPECT_EQ(Access::lfoIncrement(*e, 0), 3.969f);
    EXPECT_EQ(Access::lfoIncrement(*e, 1), 4.123f);
    std::vector<float> l(100), r(100);
    e->process(l.data(), r.data(), 100);
    EXPECT_NEAR(Access::lfoPhase(*e, 0), 0.9, 1e-3);  // 396.9 folded
    EXPECT_NEAR(Access::lfoPhase(*e, 1), 0.8, 1e-3);  // 0.5 + 412.3 folded
    const double kPi = 3.14159265358979;
    // The target is computed from the phase reached at the end of the call. For 0.9 the sine is
    // 0.588 and the target 25 + 14.7 = 39.7; the offset of 25 keeps the swing between 0 and 50
    // samples.
    EXPECT_NEAR(Access::modDelayTarget(*e, 0), 25.0 + 25.0 * std::sin(2 * kPi * 0.9 - kPi), 0.05);
    EXPECT_NEAR(Access::modDelayTarget(*e, 1), 25.0 + 25.0 * std::sin(2 * kPi * 0.8 - kPi), 0.05);

    // Choosing a type puts the phases back to their starting points, 0 and 0.5, half a turn apart.
    // Type 1 then moves slowly, 0.004 turns in 100 frames.
    e->setModulationType(1);
    EXPECT_EQ(Access::lfoPhase(*e, 0), 0.0f);
    EXPECT_EQ(Access::lfoPhase(*e, 1), 0.5f);
    e->process(l.data(), r.data(), 100);
    EXPECT_NEAR(Access::lfoPhase(*e, 0), 0.004, 1e-6);
    EXPECT_NEAR(Access::lfoPhase(*e, 1), 0.504, 1e-6);
    // A call without frames only recomputes the targets.
    e->setModulation(0.0f);
    e->process(l.data(), r.data(), 0);
    EXPECT_NEAR(Access::lfoPhase(*e, 0), 0.004, 1e-6);
    EXPECT_EQ(Access::modDelayTarget(*e, 0), 0.0f);
}

TEST(HallspaceControls, ModulationZeroMakesTheModulatedDelaysPassThrough) {
    for (int type : {0, 1}) {
        auto e = makeEngine();
        e->setModulationType(type);
        e->setModulation(0.0f);
        float none = 0.0f;
        // The delay targets are worked out inside process, so this call without frames is needed
        // to bring them to 0 before samples are fed by hand.
        e->process(&none, &none, 0);
        for (int i = 0; i < 1000; ++i) {
            const float v = std::sin(0.01f * float(i));
            // Equality is exact: at delay 0 the interpolation must hand back the sample just
            // written, with nothing of its neighbour.
            EXPECT_EQ(Access::modulatedDelay(*e, 0, v), v) << type << " " << i;
            EXPECT_EQ(Access::modulatedDelay(*e, 1, -v), -v) << type << " " << i;
        }
    }
}

// Wet at the target, early and tail levels chosen, filters open, no dry.
void settleOutputStage(CHallspaceEngine& e, float early, float tail) {
    // Full mix sets the targets, but the current values would still glide there over many frames
    // and blur the levels and arrival times under test. They are therefore written by hand below,
    // after the setters have fixed the targets.
    e.setMix(1.0f);
    // The flag already moves the current early level, so it needs no write of its own.
    e.setEarlyLevel(early, true);
    e.setTailLevel(tail);
    // Position 0 for the low cut and 1 for the high cut are the open ends, matching the current
    // values of 1 written below.
    e.setLowCut(0.0f);
    e.setHighCut(1.0f);
    Access::tailCurrent(e) = tail;
    Access::wetCurrent(e) = Access::wetTarget(e);
    Access::dryCurrent(e) = Access::dryTarget(e);
    Access::lowCutCurrent(e) = 1.0f;
    Access::highCutCurrent(e) = 1.0f;
}

TEST(HallspaceSignal, AnImpulseMeetsThePreDelayTheTapsAndTheShortestTailLine) {
    auto early = makeEngine();
    settleOutputStage(*early, 1.0f, 0.0f);
    const Stereo e = runEngine(*early, impulse(3000));
    // Pre-delay 1 sample, then the input low-pass; the early allpass echoes at 263.
    EXPECT_LT(std::fabs(e.l[0]), 1e-6f);
    EXPECT_GT(std::fabs(e.l[1]), 0.05f);
    // peak leaves out its upper bound, so this window ends right before the first echo at 263 + 1
    // = 264. It starts at 60 to let the input low-pass die away. The quiet window after the echo
    // likewise ends before the second one, at 2 x 263 + 1 = 527.
    EXPECT_LT(peak(e.l, 60, 264), 1e-6f);
    EXPECT_GT(peak(e.l, 264, 280), 1e-3f);
    EXPECT_LT(peak(e.l, 300, 527), 1e-4f);
    EXPECT_GT(peak(e.l, 684, 700), 0.05f);  // tap 1
    EXPECT_GT(peak(e.r, 720, 736), 0.05f);  // tap 1 right: 719

    auto tail = makeEngine();
    // Type 1 at modulation 0 makes the modulated delays pass straight through, so the tail arrives
    // at its nominal index.
    tail->setModulationType(1);
    tail->setModulation(0.0f);
    settleOutputStage(*tail, 0.0f, 1.0f);
    const Stereo t = runEngine(*tail, impulse(3000));
    // The shortest lines: 2423 left (line 5), 1549 right (line 5).
    EXPECT_EQ(Access::tailDelay(*tail, 0, 4), 2423.0f);
    EXPECT_EQ(Access::tailDelay(*tail, 1, 4), 1549.0f);
    // The first sound is due at 2423 + 1 on the left and 1549 + 1 on the right, where the quiet
    // windows end.
    EXPECT_LT(peak(t.l, 0, 2424), 1e-6f);
    EXPECT_GT(peak(t.l, 2424, 2440), 1e-3f);
    EXPECT_LT(peak(t.r, 0, 1550), 1e-6f);
    EXPECT_GT(peak(t.r, 1550, 1566), 1e-3f);
}

TEST(HallspaceSignal, LeftNeverReachesTheRightOutput) {
    auto a = makeEngine();
    auto b = makeEngine();
    Stereo x = noise(30000);
    Stereo silentLeft = x;
    for (float& v : silentLeft.l) v = 0.0f;
    // Both runs need the same block size: the LFO targets are worked out once per call, so other
    // blocks would change the right output by themselves.
    const Stereo ya = runEngine(*a, x, 333);
    const Stereo yb = runEngine(*b, silentLeft, 333);
    EXPECT_EQ(ya.r, yb.r);
    // Shows that the left input did sound in the first engine, so the equality compares two really
    // different runs.
    EXPECT_GT(peak(ya.l, 20000, 30000), 0.01f);
}

TEST(HallspaceSignal, DecayZeroLeavesNoRecirculation) {
    struct Case {
        float decay;
        bool ringing;
    };
    // Decay 0 makes the matrix gain 0, so the lines still give their first pass, seen before 8000,
    // but feed nothing back. The case with 0.7 proves that the late window would show
    // recirculation if there were any.
    for (const Case c : {Case{0.0f, false}, Case{0.7f, true}}) {
        auto e = makeEngine();
        e->setModulationType(1);
        e->setModulation(0.0f);
        e->setDecay(c.decay);
        settleOutputStage(*e, 0.0f, 1.0f);
        const Stereo y = runEngine(*e, impulse(40000));
        EXPECT_GT(peak(y.l, 2400, 8000), 1e-3f) << c.decay;
        if (c.ringing)
            EXPECT_GT(peak(y.l, 30000, 40000), 1e-3f);
        else
            EXPECT_LT(peak(y.l, 30000, 40000), 1e-6f);
    }
}

TEST(HallspaceSignal, DryOnlyReturnsTheInputExactly) {
    auto e = makeEngine();
    // Mix 0 means dry 1 and wet 0. Writing both current values as well removes the glide, without
    // which the samples would not match exactly.
    e->setMix(0.0f);
    Access::wetCurrent(*e) = 0.0f;
    Access::dryCurrent(*e) = 1.0f;
    const Stereo x = noise(5000);
    // 257 does not divide 5000, so the run ends with a shorter block of 117 frames.
    const Stereo y = runEngine(*e, x, 257);
    EXPECT_EQ(y.l, x.l);
    EXPECT_EQ(y.r, x.r);
}

TEST(HallspaceSignal, ResetClearsSignalButKeepsPositions) {
    auto e = makeEngine();
    settleOutputStage(*e, 1.0f, 1.0f);
    // A low cut that lets the output stage's own state decay.
    e->setLowCut(0.3f);
    Access::lowCutCurrent(*e) = 1.0f - 0.027f;
    runEngine(*e, noise(20000));
    // Running silence first proves that the tail still sounds after 3000 frames, so the quiet
    // after the reset is the reset's work.
    const Stereo before = runEngine(*e, Stereo(4000));
    EXPECT_GT(peak(before.l, 3000, 4000), 1e-3f);
    const int32_t preWrite = Access::preDelayWrite(*e), lineWrite = Access::tailWrite(*e, 1, 6);
    e->reset();
    EXPECT_EQ(Access::preDelayWrite(*e), preWrite);
    EXPECT_EQ(Access::tailWrite(*e, 1, 6), lineWrite);
    const Stereo after = runEngine(*e, Stereo(4000));
    // The first 1000 frames are left out to give the output stage's own state time to decay.
    EXPECT_LT(peak(after.l, 1000, 4000), 1e-6f);
    EXPECT_LT(peak(after.r, 1000, 4000), 1e-6f);
}

TEST(HallspaceSignal, ANewEngineStartsSilentWhereOthersRan) {
    for (int k = 0; k < 3; ++k) {
        // Each of these engines is destroyed at the end of its turn, which leaves its written
        // storage open for reuse by the one made below.
        auto used = makeEngine();
        settleOutputStage(*used, 1.0f, 1.0f);
        runEngine(*used, noise(20000));
    }
    auto e = makeEngine();
    settleOutputStage(*e, 1.0f, 1.0f);
    // Only the engine's own anti-denormal offsets, nothing of the noise before.
    const Stereo y = runEngine(*e, Stereo(20000));
    EXPECT_LT(peak(y.l, 0, 20000), 1e-12f);
    EXPECT_LT(peak(y.r, 0, 20000), 1e-12f);
}

// While one engine lives, the next takes the storage of the last one gone:
// it sounds exactly as one on storage no block wrote, whether the blocks went
// round every ring, or wrote part of each ring up to (and past) its end after
// a reset. A long pre-delay reads the pre-delay ring before it is written.
TEST(HallspaceSignal, StorageLeftByAnotherEngineSoundsAsFresh) {
    struct Case {
        size_t before, after;  // noise before and after a reset
    };
    // The first pair writes part of the pre-delay ring of 44100 cells. The second goes round it
    // more than twice. The third, 43000 + 1500 = 44500 frames, passes its end shortly after the
    // reset, which keeps the write positions.
    const Case cases[] = {{9000, 2000}, {0, 100000}, {43000, 1500}};
    auto prepare = [](CHallspaceEngine& e) {
        settleOutputStage(e, 1.0f, 1.0f);
        e.setPreDelay(0.9f);
    };
    for (const Case& c : cases) {
        // Has to live through the whole case, otherwise the storage of the destroyed engine need
        // not come back. Declared first, it is destroyed last, so each case starts with no engine
        // alive.
        auto keeper = makeEngine();
        auto fresh = makeEngine();
        prepare(*fresh);
        const Stereo want = runEngine(*fresh, impulse(50000));

        auto used = makeEngine();
        prepare(*used);
        if (c.before) runEngine(*used, noise(c.before));
        used->reset();
        runEngine(*used, noise(c.after, 0.5f, 77));
        // The address is kept for comparison alone and is not followed after the engine is gone.
        const void* storage = used.get();
        used.reset();

        auto again = makeEngine();
        // Without this check the case could pass on other memory and prove nothing about reuse.
        EXPECT_EQ(static_cast<const void*>(again.get()), storage) << c.before;
        prepare(*again);
        const Stereo got = runEngine(*again, impulse(50000));
        ASSERT_EQ(got.l, want.l) << c.before << " + " << c.after;
        ASSERT_EQ(got.r, want.r) << c.before << " + " << c.after;
    }
}

TEST(HallspacePreDelay, ReadsStayInsideTheRing) {
    struct Case {
        int32_t write;
        float delay;
        int32_t index;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ring has 44100 cells and the delay is cut to whole samples: 44099.9 counts as 44099, and
    // 0 - 44099 + 44100 = 1. A delay of 44100 or more reads the write position itself, and so do a
    // negative delay and one that is not a number.
    const Case cases[] = {{0, 44101.0f, 0}, {7, 44100.5f, 7},     {0, 44099.9f, 1}, {5, 1.0f, 4},
                          {0, 1.0f, 44099}, {44099, 1e9f, 44099}, {3, nan, 3},      {3, -5.0f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(CHallspaceEngine::preDelayReadIndex(c.write, c.delay), c.index) << c.write << " " << c.delay;
}

TEST(HallspacePreDelay, OneSecondRunsWithTheDelayAtOrPastTheRing) {
    auto e = makeEngine();
    e->setPreDelay(1.0f);
    EXPECT_EQ(Access::preDelayTarget(*e), 44101.0f);
    // Smoothed in single precision the delay stops short of the target ...
    runEngine(*e, noise(60000), 1024);
    // Near 44100 neighbouring floats lie 1/256 apart. Once a smoothing step is smaller than half
    // of that, adding it changes nothing and the glide stands still short of 44101.
    EXPECT_LT(Access::preDelayCurrent(*e), 44100.0f);
    EXPECT_GT(Access::preDelayCurrent(*e), 44090.0f);
    // ... a delay that got there still reads inside the ring.
    Access::preDelayCurrent(*e) = 44101.0f;
    // 50000 frames are more than one turn of the ring, so the overlong delay is met at every write
    // position.
    const Stereo y = runEngine(*e, noise(50000), 1024);
    EXPECT_TRUE(allFinite(y));
}

}  // namespace
}  // namespace hallspace_test
