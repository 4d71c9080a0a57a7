// The band-split processor: what unity settings and mix 0 return, flatness,
// the level and split glides, slope and band-count changes, block slicing and
// input it ignores.
#include <gtest/gtest.h>

#include <memory>

#include "bandwide_fixture.h"
#include "dsp/quill/IirDesigner.h"

namespace bandwide_test {
namespace {

using libFX::CBandwide;
using namespace Bandwide;

// Runs a CBandwide on synthetic stereo signals and checks its output samples and the state it
// exposes. A test fills a Settings, makeProcessor turns it into a settled processor, and run feeds
// it audio in blocks of a chosen length. crossoverSum computes a reference from a CrossoverBank of
// its own, which the unity and mix 0 tests compare against. Parameters set after makeProcessor
// start glides or wait for the next settle or run, so the order of set, reset, settle and run is
// part of what each test checks.
struct Settings {
    float rate = 44100.0f;
    int block = 4096;
    int bands = 4;
    int slope = 0;  // index into kSlopeValues
    float splits[3] = {250.0f, 4000.0f, 8000.0f};
    float mix = 1.0f;
};

// The reset comes after the parameters so that the splits begin on their targets; without it a
// test would start in the middle of a glide from the values the constructor set.
std::unique_ptr<CBandwide> makeProcessor(const Settings& s) {
    auto p = std::make_unique<CBandwide>(kSlopeValues, kSlopeCount);
    p->setSampleRate(s.rate);
    p->setMaxBlockSize(s.block);
    for (int k = 0; k < kSplits; ++k) p->setParameter(splitRow(k), s.splits[k]);
    p->setParameter(kBandCount, float(s.bands));
    p->setParameter(kSlope, float(s.slope));
    p->setParameter(kMix, s.mix);
    p->reset();
    settle(*p);
    return p;
}

// The crossover alone, laid out as the processor lays it out, and its band sum.
Stereo crossoverSum(const Settings& s, const Stereo& x) {
    CrossoverBank b;
    b.setSampleRate(s.rate);
    const int slope = kSlopeValues[s.slope];
    // All three splits get the slope, including those the band count leaves unused.
    b.setSplitSlope(slope, 0, 0);
    b.setSplitSlope(slope, 1, 0);
    b.setSplitSlope(slope, 1, 1);
    if (s.bands == 2) b.setSplitFrequency(s.splits[0], 0, 0);
    // From three bands on, the second split is the root and the first divides its lower branch.
    // With the defaults and four bands that is 4000 Hz at the root, 250 Hz below it and 8000 Hz
    // above it.
    if (s.bands >= 3) {
        b.setSplitFrequency(s.splits[1], 0, 0);
        b.setSplitFrequency(s.splits[0], 1, 0);
    }
    if (s.bands == 4) b.setSplitFrequency(s.splits[2], 1, 1);
    b.reset();
    using crossover_frame::Compensation;
    Stereo y(x.size());
    // The whole left channel runs before the right, so this relies on the bank keeping separate
    // filter state for each c.
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& in = c == 0 ? x.l : x.r;
        std::vector<float>& out = c == 0 ? y.l : y.r;
        for (size_t i = 0; i < x.size(); ++i) {
            // Zeroed for every frame, so entries a smaller band count leaves unwritten add nothing
            // to the sum.
            float v[4] = {};
            if (s.bands == 2) crossover_frame::twoBands(b, c, in[i], v);
            // Three bands take the Double compensation and four take Single. The processor has to
            // make the same choice, or its sum leaves the 1e-6 tolerance in the unity test.
            if (s.bands == 3) crossover_frame::threeBandsLower<Compensation::Double>(b, c, in[i], v);
            if (s.bands == 4) crossover_frame::fourBands<Compensation::Single>(b, c, in[i], v);
            out[i] = v[3] + v[2] + v[1] + v[0];
        }
    }
    return y;
}

// Stops at the first frame that differs. The ASSERT macros return from this helper only, so the
// calling test goes on with its next case.
void expectNear(const Stereo& a, const Stereo& b, float tolerance, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(a.l[i], b.l[i], tolerance) << what << " at " << i;
        ASSERT_NEAR(a.r[i], b.r[i], tolerance) << what << " at " << i;
    }
}

TEST(BandwideProcessor, OneBandAtUnityReturnsTheInputAtAnyMix) {
    const Stereo x = noise(3000, 0.8f);
    for (const float mix : {0.0f, 0.3f, 1.0f}) {
        Settings s;
        s.bands = 1;
        s.mix = mix;
        auto p = makeProcessor(s);
        expectNear(run(*p, x, 512), x, 1e-6f, "one band");
    }
}

TEST(BandwideProcessor, UnityBandsOrMixZeroReturnTheCrossoverSum) {
    const Stereo x = noise(4000, 0.5f);
    for (int bands = 2; bands <= 4; ++bands) {
        for (int slope = 0; slope < kSlopeCount; ++slope) {
            Settings s;
            s.bands = bands;
            s.slope = slope;
            // crossoverSum never reads the mix, so one reference serves all three mixes.
            const Stereo want = crossoverSum(s, x);
            for (const float mix : {1.0f, 0.5f}) {
                s.mix = mix;
                auto p = makeProcessor(s);
                expectNear(run(*p, x, 512), want, 1e-6f, "unity");
            }
            // Mix 0 whatever the levels, gains and mutes.
            s.mix = 0.0f;
            auto p = makeProcessor(s);
            for (int b = 0; b < kBands; ++b) {
                // Far from unity on purpose: for b = 1 the side level is 3.1, the mid level 1.9
                // and the gain 0.5. Nothing settles before the run, so the output must match from
                // the first frame, while the levels are still moving.
                p->setParameter(sideLevelRow(b), 0.1f + 3.0f * float(b));
                p->setParameter(midLevelRow(b), 2.5f - 0.6f * float(b));
                p->setParameter(gainRow(b), 0.25f * float(b + 1));
            }
            p->setBandMutes(true, false, true, false);
            // 333 does not divide 4000 (12 x 333 = 3996), so this run also has uneven block edges.
            expectNear(run(*p, x, 333), want, 1e-6f, "mix 0");
        }
    }
}

TEST(BandwideProcessor, FourBandsAreFlatAtEverySlope) {
    for (int slope = 0; slope < kSlopeCount; ++slope) {
        Settings s;
        s.slope = slope;
        auto p = makeProcessor(s);
        Stereo impulse(16384);
        // A unit impulse has 0 dB at every frequency, so the spectrum of the output is the
        // response itself.
        impulse.l[0] = impulse.r[0] = 1.0f;
        const Stereo y = run(*p, impulse, 4096);
        // Steps by a factor of 1.2 from 20 Hz, which gives 38 points, the last near 17 kHz.
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.2)
            EXPECT_NEAR(dftDb(y.l, hz, 44100.0), 0.0, 0.01) << kSlopeValues[slope] << " dB/oct at " << hz;
        // The right channel is checked at the split frequencies, where neighbouring bands overlap
        // most.
        for (const double hz : {250.0, 4000.0, 8000.0}) EXPECT_NEAR(dftDb(y.r, hz, 44100.0), 0.0, 0.01);
    }
}

TEST(BandwideProcessor, LevelsShapeMidAndSidePerBand) {
    // One band: mid and side of the input scaled apart.
    Settings s;
    s.bands = 1;
    auto p = makeProcessor(s);
    p->setParameter(kStLevel1, 0.0f);
    p->setParameter(kMnLevel1, 2.0f);
    p->setParameter(kGain1, 0.5f);
    // Puts the new levels in force at once; with a glide still running, frame 10 would not have
    // its final value yet.
    p->reset();
    Stereo x(64);
    for (size_t i = 0; i < x.size(); ++i) {
        x.l[i] = 0.6f;
        x.r[i] = -0.2f;
    }
    const Stereo y = run(*p, x, 64);
    // mid 0.2 x 2, no side, gain 0.5
    EXPECT_NEAR(y.l[10], 0.2f, 1e-6f);
    EXPECT_NEAR(y.r[10], 0.2f, 1e-6f);
    // Now only the side passes: (0.6 + 0.2) / 2 = 0.4, added on the left and subtracted on the
    // right.
    p->setParameter(kMnLevel1, 0.0f);
    p->setParameter(kStLevel1, 1.0f);
    p->setParameter(kGain1, 1.0f);
    p->reset();
    const Stereo side = run(*p, x, 64);
    EXPECT_NEAR(side.l[5], 0.4f, 1e-6f);
    EXPECT_NEAR(side.r[5], -0.4f, 1e-6f);
}

TEST(BandwideProcessor, MutedBandFadesThroughItsGainGlide) {
    Settings s;
    s.bands = 2;
    auto p = makeProcessor(s);
    p->setBandMutes(true, false, false, false);
    const Stereo x = noise(919, 0.1f);
    // Silence is enough, as the gain moves by frames and not by signal. The bounds fit a glide
    // that keeps 0.995 of the distance per frame: 0.995^918 is about 0.01004 and 0.995^919 about
    // 0.00999.
    run(*p, Stereo(918), 918);
    EXPECT_GE(p->band(0).gainCurrent, 0.01f);
    run(*p, Stereo(1), 1);
    EXPECT_LT(p->band(0).gainCurrent, 0.01f);
    EXPECT_EQ(p->band(1).gainCurrent, 1.0f);
    // Released, it comes back the same way.
    p->setBandMutes(false, false, false, false);
    // One frame back towards 1 at the same rate gives 0.00999 x 0.995 + 0.005, about 0.0149,
    // between the two bounds.
    run(*p, Stereo(1), 1);
    EXPECT_GT(p->band(0).gainCurrent, 0.01f);
    EXPECT_LT(p->band(0).gainCurrent, 0.02f);
}

TEST(BandwideProcessor, SplitGlidesFromItsDistanceAndLandsExactly) {
    Settings s;
    s.bands = 2;
    s.splits[0] = 200.0f;
    auto p = makeProcessor(s);
    ASSERT_EQ(p->splitCurrent(0), 200.0f);
    // Setting the targets marked a glide; the first check finds none.
    EXPECT_TRUE(p->isGliding());
    run(*p, Stereo(64), 64);
    ASSERT_FALSE(p->isGliding());
    p->setParameter(kSplitFreq1, 2000.0f);
    const int chunk = p->chunkLength();
    // One millisecond in whole frames: 44100 / 1000 = 44.1, cut to 44.
    ASSERT_EQ(chunk, 44);
    const Stereo one{size_t(chunk)};
    run(*p, one, chunk);
    // The first step covers 12.33 of the 1800 Hz to go. Steps of that size would arrive after
    // about 146 chunks; the 1326 counted below show that they shrink on the way.
    EXPECT_NEAR(p->splitCurrent(0), 212.33f, 1e-3f);
    EXPECT_EQ(p->crossover().mainPair.left.frequency, double(p->splitCurrent(0)));
    int steps = 1;
    // The comparison is exact because the glide must land on the target itself. The limit of 5000
    // ends the loop if it never does.
    while (p->splitCurrent(0) != 2000.0f && steps < 5000) {
        run(*p, one, chunk);
        ++steps;
    }
    EXPECT_EQ(steps, 1326);
    EXPECT_EQ(p->crossover().mainPair.right.frequency, 2000.0);
    // The glide mark outlasts the landing; it takes one more chunk to find nothing left to move.
    run(*p, one, chunk);
    EXPECT_FALSE(p->isGliding());

    // Within 0.1 Hz nothing moves, but blocks stay in chunks.
    p->setParameter(kSplitFreq1, 2000.05f);
    // The counter is shared by all designs made through IirDesigner, so only its change across the
    // run says anything.
    const unsigned long designs = quill::IirDesigner::designCount();
    run(*p, Stereo(512), 512);
    EXPECT_EQ(p->splitCurrent(0), 2000.0f);
    EXPECT_TRUE(p->isGliding());
    EXPECT_EQ(quill::IirDesigner::designCount(), designs);
}

TEST(BandwideProcessor, GlidingBlocksRunInMillisecondChunks) {
    struct Case {
        float rate;
        int chunk;
        int steps;  // chunks of a 512-frame block
    };
    // The chunk is rate / 1000 cut to whole frames, but at least 1, and the last chunk of a block
    // may be short: at 48 kHz, 10 x 48 = 480 leaves 32 frames, so 11 steps. At 800 Hz the quotient
    // 0.8 becomes 1, so 512 steps.
    for (const Case c : {Case{48000.0f, 48, 11}, Case{44100.0f, 44, 12}, Case{96000.0f, 96, 6}, Case{800.0f, 1, 512}}) {
        Settings s;
        s.rate = c.rate;
        s.bands = 2;
        // Both ends of the glide, 100 and 300 Hz, lie below 400 Hz, half of the lowest rate in the
        // table.
        s.splits[0] = 100.0f;
        auto p = makeProcessor(s);
        EXPECT_EQ(p->chunkLength(), c.chunk) << c.rate;
        p->setParameter(kSplitFreq1, 300.0f);
        // Each step redesigns both splits of the main pair.
        const unsigned long before = quill::IirDesigner::designCount();
        run(*p, Stereo(512), 512);
        EXPECT_EQ(quill::IirDesigner::designCount() - before, 2ul * unsigned(c.steps)) << c.rate;
    }
}

TEST(BandwideProcessor, SlopeIndexPicksFromTheTableAndClearsEveryState) {
    struct Case {
        float value;
        int order;
    };
    Settings s;
    auto p = makeProcessor(s);
    // The value is cut to a whole index and then held within the table: 0.97 picks entry 0, 1.97
    // entry 1, -1 the first and 7 the last. Going from 3 to 7 keeps order 8, yet the states must
    // still be cleared.
    for (const Case c : {Case{3, 8}, Case{7, 8}, Case{-1, 1}, Case{2, 4}, Case{1, 2}, Case{0.97f, 1}, Case{1.97f, 2}}) {
        run(*p, noise(256, 0.5f), 256);
        // Proves that the noise left something in the filters; otherwise the zero checks below
        // would pass without any clearing.
        ASSERT_NE(p->crossover().mainPair.left.allPass.y1[0], 0.0);
        p->setParameter(kSlope, c.value);
        settle(*p);
        for (const CrossoverPair* pair :
             {&p->crossover().mainPair, &p->crossover().subPairs[0], &p->crossover().subPairs[1]}) {
            EXPECT_EQ(pair->left.order, c.order) << c.value;
            EXPECT_EQ(pair->right.order, c.order) << c.value;
            for (const quill::BiquadArrays* a : {&pair->left.lowPassA, &pair->right.allPass})
                for (int i = 0; i < a->maxNumStages; ++i) ASSERT_EQ(a->y1[i], 0.0);
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p->crossover().highBranchCompensation.x1R[i], 0.0);
    }
}

TEST(BandwideProcessor, BandCountAndResetPutTheUsedSplitsOnTheirTargets) {
    Settings s;
    s.bands = 2;
    auto p = makeProcessor(s);
    EXPECT_FALSE(p->crossover().subPairs[0].active);
    p->setParameter(kSplitFreq1, 600.0f);
    p->setParameter(kSplitFreq2, 5000.0f);
    p->setParameter(kSplitFreq3, 9000.0f);
    // A new band count puts the splits in use straight on their targets. Split 1 also moves from
    // the main pair to the first sub pair, as split 2 becomes the root.
    p->setParameter(kBandCount, 3.0f);
    settle(*p);
    EXPECT_EQ(p->bandCount(), 3);
    EXPECT_TRUE(p->crossover().mainPair.active && p->crossover().subPairs[0].active);
    EXPECT_FALSE(p->crossover().subPairs[1].active);
    EXPECT_EQ(p->splitCurrent(0), 600.0f);
    EXPECT_EQ(p->crossover().subPairs[0].left.frequency, 600.0);
    EXPECT_EQ(p->crossover().mainPair.right.frequency, 5000.0);
    // Split 3 is not used by three bands: it stays where it was.
    EXPECT_EQ(p->splitCurrent(2), 8000.0f);

    // Reset in the middle of a glide.
    p->setParameter(kSplitFreq1, 200.0f);
    // 300 frames are seven chunks, too few to reach 200 Hz, so the reset really interrupts a
    // glide.
    run(*p, Stereo(300), 300);
    ASSERT_GT(p->splitCurrent(0), 200.0f);
    p->reset();
    settle(*p);
    EXPECT_EQ(p->splitCurrent(0), 200.0f);
    // Unlike the change of band count, a reset also moves the split that is not in use.
    EXPECT_EQ(p->splitCurrent(2), 9000.0f);
    EXPECT_EQ(p->crossover().subPairs[0].right.frequency, 200.0);

    // A count outside 1..4 leaves the crossover alone and writes silence.
    p->setParameter(kBandCount, 6.0f);
    settle(*p);
    EXPECT_TRUE(p->crossover().subPairs[0].active);
    const Stereo y = run(*p, noise(100, 0.5f), 100);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y.l[i], 0.0f);
}

TEST(BandwideProcessor, BlocksLongerThanTheBuffersRunInSlices) {
    Settings s;
    s.block = 512;
    auto sliced = makeProcessor(s);
    auto reference = makeProcessor(s);
    EXPECT_EQ(sliced->bufferFrames(), 512);
    // Set after settling, so a split glide and a level change are under way while the blocks are
    // cut.
    for (CBandwide* p : {sliced.get(), reference.get()}) {
        p->setParameter(kSplitFreq2, 3000.0f);
        p->setParameter(kStLevel3, 2.0f);
    }
    const Stereo x = noise(4096, 0.5f);
    // One call of 4096 against eight of 512, compared for exact equality. The split moves once per
    // chunk and 44 does not divide 512, so slices cut anywhere else would change the samples.
    const Stereo a = run(*sliced, x, 4096);
    const Stereo b = run(*reference, x, 512);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);

    // A size below 1 keeps the buffers.
    sliced->setMaxBlockSize(0);
    sliced->setMaxBlockSize(-5);
    settle(*sliced);
    EXPECT_EQ(sliced->bufferFrames(), 512);
    sliced->setMaxBlockSize(64);
    settle(*sliced);
    EXPECT_EQ(sliced->bufferFrames(), 64);
}

TEST(BandwideProcessor, IgnoresUnknownRowsNonFiniteValuesAndNonFiniteInput) {
    Settings s;
    auto p = makeProcessor(s);
    auto q = makeProcessor(s);
    // kParameterCount is the first row past the end.
    for (const int row : {int(kParameterCount), -1, 100})
        for (const float v : {0.0f, 5.0f}) p->setParameter(row, v);
    for (const int row : {int(kMix), int(kSplitFreq1), int(kBandCount), int(kSlope), int(kGain2)}) {
        p->setParameter(row, NAN);
        p->setParameter(row, INFINITY);
    }
    p->setSampleRate(NAN);
    p->setSampleRate(-48000.0f);
    // Finite and positive, but still refused: the chunk length of 44 and the filter rate of 44100
    // are checked below.
    p->setSampleRate(1e30f);
    settle(*p);
    EXPECT_EQ(p->bandCount(), 4);
    EXPECT_EQ(p->crossover().mainPair.left.order, 1);

    Stereo x = noise(600, 0.5f);
    Stereo zeroed = x;
    x.l[100] = NAN;
    x.r[200] = INFINITY;
    x.l[300] = -INFINITY;
    // Each non-finite sample must count as 0 in its own channel and leave its neighbour alone. Had
    // one reached a recursive filter, the rest of the output would differ from q's.
    zeroed.l[100] = zeroed.r[200] = zeroed.l[300] = 0.0f;
    EXPECT_EQ(p->chunkLength(), 44);
    EXPECT_EQ(p->crossover().subPairs[1].left.sampleRate, 44100.0);
    const Stereo a = run(*p, x, 600);
    const Stereo b = run(*q, zeroed, 600);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

}  // namespace
}  // namespace bandwide_test
