/*
 * Checks a filter lane that runs as a low-pass (type 0) or a high-pass (type 1) and keeps its
 * designs in a table of cutoff buckets. Lanes come mostly from one helper and are compared with a
 * closed-form Butterworth curve, with a lane set up another way, or with measured impulse
 * responses. Cache hits and misses are seen through the designer's running count, read before the
 * calls under test. Lanes carry filter state from one process call to the next, so exact
 * comparisons need lanes with equal histories.
 */
#include "dsp/CutoffTableFilter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/quill/IirDesigner.h"
#include "tests/dsp/quill/cascade_eval.h"

namespace {

using cascade_eval::cplx;

// Lanes are large: always on the heap.
std::unique_ptr<CutoffTableFilter> lane(int type = 0, int slope = 24, double cutoff = 1000.0, double fs = 44100.0) {
    // The constructor already designs at its defaults, and the setters below can design again. A
    // test that counts designs must therefore build its lanes before it reads the count.
    auto f = std::make_unique<CutoffTableFilter>(8);
    f->setSampleRate(fs);
    f->setType(type);
    f->setSlope(slope);
    f->setCutoff(cutoff);
    return f;
}

// The count comes from a static function and so belongs to no single lane. Tests use only
// differences between two readings, never the value itself.
unsigned long designs() { return quill::IirDesigner::designCount(); }

// Butterworth of order k applied twice: 1 / (1 + (t / tc)^(2k)).
double doubledButterworth(double hz, double fc, double fs, int k) {
    // Both frequencies go through the tangent warping of the bilinear transform, so the curve
    // holds for the digital filter right up to Nyquist. At hz = fc the ratio is 1 and the result
    // is 0.5 for every order.
    const double t = std::tan(M_PI * hz / fs);
    const double tc = std::tan(M_PI * fc / fs);
    return 1.0 / (1.0 + std::pow(t / tc, 2.0 * k));
}

// Multiplies only the two low-pass cascades and leaves the all-pass out. The result is the
// designed response, not what a type 1 lane puts out.
cplx doubledResponse(const CutoffTableFilter& f, double w) {
    return cascade_eval::response(f.lowpass1, w) * cascade_eval::response(f.lowpass2, w);
}

// DFT of a response at one frequency.
cplx dft(const std::vector<float>& x, double w) {
    cplx s(0.0);
    for (size_t n = 0; n < x.size(); ++n) s += static_cast<double>(x[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return s;
}

// Runs in place and leaves its state in the lane, so the result is the impulse response only if
// the lane was at rest. The length n must be at least 1.
std::vector<float> impulseResponse(CutoffTableFilter& f, int n) {
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    f.process(x.data(), x.data(), n);
    return x;
}

TEST(CutoffTableFilterTest, CutoffIsFlooredThenClamped) {
    auto f = lane();
    struct Case {
        double in;
        double stored;
    };
    // The order of floor and clamp shows in the stored value: 9.5 floors to 9 and is then raised
    // to 10, while 22000.7 floors to 22000 and needs no clamp. Negative input also ends at 10.
    for (const Case k : {Case{9.5, 10}, Case{3, 10}, Case{-50, 10}, Case{1000.9, 1000}, Case{30000, 22000},
                         Case{22000.7, 22000}, Case{21999.9, 21999}}) {
        f->setCutoff(k.in);
        EXPECT_EQ(f->cutoff, k.stored) << k.in;
    }
}

TEST(CutoffTableFilterTest, BucketsWarpTowardLowFrequencies) {
    struct Case {
        double hz;
        int bucket;
    };
    // The spacing is far from even: 10 to 1000 Hz spans 1350 buckets (26 to 1376), while 10000 to
    // 22000 Hz spans only 149 (2606 to 2755).
    for (const Case k : {Case{10, 26}, Case{20, 51}, Case{100, 240}, Case{1000, 1376}, Case{5000, 2370},
                         Case{10000, 2606}, Case{22000, 2755}, Case{22050, 2756}})
        EXPECT_EQ(CutoffTableFilter::cutoffBucket(k.hz), k.bucket) << k.hz;
    // Whole-Hz cutoffs have buckets of their own up to 725 Hz.
    for (int hz = 10; hz < 725; ++hz)
        ASSERT_LT(CutoffTableFilter::cutoffBucket(hz), CutoffTableFilter::cutoffBucket(hz + 1)) << hz;
    // From here on neighbouring whole-Hz cutoffs can share a bucket, and with it the design of
    // whichever came first.
    EXPECT_EQ(CutoffTableFilter::cutoffBucket(725), CutoffTableFilter::cutoffBucket(726));
}

TEST(CutoffTableFilterTest, CacheDesignsEachBucketOnce) {
    auto f = lane();
    // Built before the count is read, as its own designs would otherwise be added to the
    // difference. It goes straight to 4995 Hz, so its coefficients are what the shared bucket
    // should hold.
    const auto reference = lane(0, 24, 4995.0);

    f->setCutoff(4995);
    unsigned long before = designs();
    f->setCutoff(5000);  // same bucket: reuses 4995's design
    EXPECT_EQ(designs(), before);
    EXPECT_EQ(f->cutoff, 5000.0);
    // The stored cutoff says 5000 while the coefficients are still those of 4995, equal to the
    // bit. The second line also shows that both low-pass cascades carry the same values.
    for (int i = 0; i < f->lowpass1.numStages; ++i) {
        EXPECT_EQ(f->lowpass1.a1[i], reference->lowpass1.a1[i]);
        EXPECT_EQ(f->lowpass2.b0[i], reference->lowpass1.b0[i]);
        EXPECT_EQ(f->allpass.b0[i], reference->allpass.b0[i]);
    }
    f->setCutoff(5001);  // next bucket
    EXPECT_EQ(designs(), before + 1);
    // Both buckets are filled by now, so going back and forth between them must leave the count
    // alone.
    f->setCutoff(4995);
    f->setCutoff(5001);
    EXPECT_EQ(designs(), before + 1);
    f->setCutoff(1000);  // designed when the lane was set up
    EXPECT_EQ(designs(), before + 1);
    f->setCutoff(1001);  // bucket 1377 after 1376
    EXPECT_EQ(designs(), before + 2);

    // The current rate changes nothing; a new one empties the cache.
    before = designs();
    // An equal, zero or negative rate is ignored. If one of them emptied the cache, the following
    // return to 5001 Hz would cost a design.
    f->setSampleRate(44100.0);
    f->setSampleRate(0.0);
    f->setSampleRate(-48000.0);
    f->setCutoff(5001);
    EXPECT_EQ(designs(), before);
    // The new rate designs at once for the current cutoff, 5001 Hz. The bucket for 1000 Hz, filled
    // at the old rate, is gone and costs a second design below.
    f->setSampleRate(48000.0);
    EXPECT_EQ(designs(), before + 1);
    f->setCutoff(1000);
    EXPECT_EQ(designs(), before + 2);
    EXPECT_EQ(f->sampleRate, 48000.0);
}

TEST(CutoffTableFilterTest, SlopeSelectsOrderAndAlwaysEmptiesTheCache) {
    struct Case {
        int slope;
        int order;
        int stages;
    };
    // Order is slope / 12 in whole numbers and stages are (order + 1) / 2, so 60 gives order 5 in
    // 3 stages. 120 (order 10, above the limit of 8), 11 (order 0) and -24 leave the order as it
    // was. Row order matters: 96 comes before them, so 8 is the value carried on.
    const Case cases[] = {{12, 1, 1},  {24, 2, 1}, {48, 4, 2},  {60, 5, 3}, {96, 8, 4},
                          {120, 8, 4}, {11, 8, 4}, {-24, 8, 4}, {107, 8, 4}};
    auto f = lane(0, 96);
    for (const Case& k : cases) {
        const unsigned long before = designs();
        f->setSlope(k.slope);
        EXPECT_EQ(f->order, k.order) << k.slope;
        EXPECT_EQ(f->lowpass1.numStages, k.stages) << k.slope;
        // Exactly one design per call, even when the slope is refused or the order does not
        // change.
        EXPECT_EQ(designs(), before + 1) << k.slope;
    }
    f->setSlope(60);
    EXPECT_EQ(f->lowpass1.a2[2], 0.0);  // odd order: first-order last stage
    EXPECT_EQ(f->lowpass1.b2[2], 0.0);
    EXPECT_NE(f->lowpass1.a2[1], 0.0);
}

TEST(CutoffTableFilterTest, SectionCountSetsOrderWithinRangeAndAlwaysRedesigns) {
    struct Case {
        int sections;
        int order;
    };
    // Counts outside 1 to 8 keep the previous order, so each such row repeats the order of the row
    // before it; 0 follows 2 and stays at 2. The last row must stay 5, because the lane is
    // compared afterwards with one made from slope 60, which is also order 5.
    const Case cases[] = {{2, 2}, {0, 2}, {8, 8}, {9, 8}, {-3, 8}, {1, 1}, {5, 5}};
    auto f = lane(1, 96, 500.0);
    for (const Case& k : cases) {
        const unsigned long before = designs();
        f->setSectionCount(k.sections);
        EXPECT_EQ(f->order, k.order) << k.sections;
        EXPECT_EQ(f->lowpass1.numStages, (k.order + 1) / 2) << k.sections;
        EXPECT_EQ(designs(), before + 1) << k.sections;
    }
    // The same lane as the slope form gives.
    auto g = lane(1, 60, 500.0);
    EXPECT_EQ(g->lowpass1.b0[0], f->lowpass1.b0[0]);
    EXPECT_EQ(g->lowpass1.a1[2], f->lowpass1.a1[2]);
}

TEST(CutoffTableFilterTest, ConstructionDefaultsAndOrderLimit) {
    const auto f = std::make_unique<CutoffTableFilter>(8);
    EXPECT_EQ(f->sampleRate, 44100.0);
    EXPECT_EQ(f->cutoff, 1000.0);
    EXPECT_EQ(f->order, 2);
    EXPECT_EQ(f->type, 0);
    EXPECT_EQ(f->directHighpass, 0);
    EXPECT_EQ(f->allpass.maxNumStages, 12);
    // Each of the two cascades is 3 dB down at the cutoff, so together they give a gain of 0.5, or
    // 20 log10(0.5) = -6.0206 dB.
    EXPECT_NEAR(cascade_eval::dB(std::abs(doubledResponse(*f, cascade_eval::omegaOf(1000, 44100)))), -6.0206, 1e-4);

    // A cache entry holds 12 stages' worth of values: larger orders are held at 12.
    const auto big = std::make_unique<CutoffTableFilter>(20);
    EXPECT_EQ(big->maxOrder, 12);
    EXPECT_EQ(big->lowpass1.maxNumStages, 12);
    // 240 / 12 = 20 is over the limit of 12, so the call is refused and the default order 2 stays.
    // It is not cut down to 12, unlike the constructor's argument; 144 / 12 = 12 just fits.
    big->setSlope(240);
    EXPECT_EQ(big->order, 2);
    big->setSlope(144);
    EXPECT_EQ(big->order, 12);
    EXPECT_EQ(big->lowpass1.numStages, 6);
    big->setCutoff(3000);
    // 3000.5 floors to 3000 and hits the same bucket. The check after it shows that a full
    // order-12 design survives the trip through a cache entry.
    big->setCutoff(3000.5);  // served from the cache
    EXPECT_NEAR(std::abs(doubledResponse(*big, cascade_eval::omegaOf(3000, 44100))), 0.5, 1e-9);
}

// Made with its sections, type and cutoff, a lane is the lane made plain and then set:
// the same coefficients, the same cache, so the same later loads and output.
TEST(CutoffTableFilterTest, MadeWithSectionsTypeAndCutoffIsMadeAndThenSet) {
    // Here held is hz after floor and clamp, such as 12000 for 12000.7 and 10 for 3. Section
    // counts 0 and 9 are out of range and leave the default order 2.
    struct Case {
        int sections, type;
        double hz, held;
    };
    for (const Case& c : {Case{1, 0, 1000.0, 1000.0}, Case{1, 1, 1000.0, 1000.0}, Case{3, 1, 4000.0, 4000.0},
                          Case{0, 1, 1000.0, 1000.0}, Case{9, 0, 12000.7, 12000.0}, Case{4, 1, 3.0, 10.0}}) {
        SCOPED_TRACE(testing::Message() << c.sections << " " << c.type << " " << c.hz);
        const auto made = std::make_unique<CutoffTableFilter>(8, c.sections, c.type, c.hz);
        const auto set = std::make_unique<CutoffTableFilter>(8);
        // Writing the field designs nothing. The setSectionCount call after it empties the cache
        // and designs at this cutoff, so it has to come second.
        set->cutoff = c.held;
        set->setSectionCount(c.sections);
        set->setType(c.type);
        EXPECT_EQ(made->cutoff, c.held);
        EXPECT_EQ(made->order, set->order);
        EXPECT_EQ(made->type, set->type);
        // Compares the flags of the whole table, so neither lane may have a bucket filled that the
        // other lacks. Only then can the loop below test one lane's flags and read both entries.
        EXPECT_EQ(std::memcmp(made->cacheValid, set->cacheValid, sizeof made->cacheValid), 0);
        // An entry is read for the order's values of each coefficient.
        const size_t bytes = sizeof(double) * size_t(set->order);
        for (int b = 0; b < CutoffTableFilter::kCacheSize; ++b) {
            if (!set->cacheValid[b]) continue;
            const CutoffCacheEntry &m = made->cache[b], &e = set->cache[b];
            EXPECT_TRUE(!std::memcmp(m.a1, e.a1, bytes) && !std::memcmp(m.a2, e.a2, bytes) &&
                        !std::memcmp(m.b0, e.b0, bytes) && !std::memcmp(m.b1, e.b1, bytes) &&
                        !std::memcmp(m.b2, e.b2, bytes))
                << b;
        }
        std::vector<float> x(256), a(256), b(256);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05f * float(i)) + 0.25f * float(i % 7);
        // State runs on through the three rounds, so a difference in an earlier one would still be
        // heard later. 1000.4 floors to 1000, which the rows at 1000 Hz already hold.
        for (double hz : {1000.4, 3000.0, 1000.0}) {  // a miss, then a load from the first bucket
            made->setCutoff(hz);
            set->setCutoff(hz);
            made->process(x.data(), a.data(), int(x.size()));
            set->process(x.data(), b.data(), int(x.size()));
            EXPECT_EQ(a, b) << hz;
        }
    }
}

TEST(CutoffTableFilterTest, LowpassFormMatchesDoubledButterworth) {
    struct Case {
        int slope;
        double fc;
        double fs;
    };
    const Case cases[] = {{12, 1000, 44100}, {24, 1000, 44100}, {48, 1000, 44100},
                          {96, 250, 48000},  {60, 8000, 96000}, {24, 21000, 44100}};
    for (const Case& k : cases) {
        const auto f = lane(0, k.slope, k.fc, k.fs);
        const int order = k.slope / 12;
        // The last point is capped below Nyquist: for 21000 Hz at 44100 it is 19845, not 84000.
        // There 1.7 * fc = 35700 lies above Nyquist, yet both sides agree, since the tangent
        // repeats every fs and the even power drops its sign.
        const std::vector<double> hz = {0.0, k.fc / 3, k.fc, 1.7 * k.fc, std::min(4 * k.fc, 0.45 * k.fs)};
        std::vector<double> got(hz.size());
        f->getMagnitudeResponse(hz.data(), got.data(), static_cast<int>(hz.size()), false, false);
        for (size_t i = 0; i < hz.size(); ++i) {
            const double want = doubledButterworth(hz[i], k.fc, k.fs, order);
            // The absolute part of the tolerance carries the deep stopband, where the wanted gain
            // can be smaller than 1e-9 and a purely relative bound would ask too much of rounding.
            EXPECT_NEAR(std::abs(doubledResponse(*f, cascade_eval::omegaOf(hz[i], k.fs))), want, 1e-9 + 1e-7 * want)
                << k.slope << " dB/oct " << k.fc << " Hz at " << hz[i];
            EXPECT_NEAR(got[i], want, 1e-9 + 1e-7 * want);
        }
    }
    const auto f = lane(0, 48, 1000);
    const double at[1] = {1000.0};
    double db[1] = {-3.0};
    f->getMagnitudeResponse(at, db, 1, true, false);
    EXPECT_NEAR(db[0], -6.02, 0.005);
    // The first flag asks for decibels and the second doubles them, so the same point reads -12.04
    // instead of -6.02.
    f->getMagnitudeResponse(at, db, 1, true, true);
    EXPECT_NEAR(db[0], -12.04, 0.005);
}

TEST(CutoffTableFilterTest, DirectHighpassDesignsTheHighpassItself) {
    auto f = std::make_unique<CutoffTableFilter>(8);
    // A plain field write leaves the existing low-pass design in place. The setType call after it
    // makes the new design, so the flag must be set first.
    f->directHighpass = 1;
    f->setType(1);
    for (const double hz : {100.0, 1000.0, 5000.0}) {
        const double t = std::tan(M_PI * hz / 44100.0);
        const double tc = std::tan(M_PI * 1000.0 / 44100.0);
        // The default order is 2, hence the power 2 * 2 = 4. The wanted gain p / (1 + p) is one
        // minus the low-pass curve and is 0.5 at 1000 Hz.
        const double p = std::pow(t / tc, 4.0);
        EXPECT_NEAR(std::abs(doubledResponse(*f, cascade_eval::omegaOf(hz, 44100))), p / (1.0 + p), 1e-9) << hz;
    }
    // It runs as the low-pass form: a constant input dies out.
    std::vector<float> x(20000, 1.0f);
    f->process(x.data(), x.data(), 20000);
    EXPECT_NEAR(x.back(), 0.0f, 1e-6);
}

TEST(CutoffTableFilterTest, LanesSettleOnConstantInputAndSumToAnAllpass) {
    auto low = lane(0, 24, 1000);
    auto high = lane(1, 24, 1000);
    std::vector<float> ones(20000, 1.0f), l(20000), h(20000);
    low->process(ones.data(), l.data(), 20000);
    high->process(ones.data(), h.data(), 20000);
    EXPECT_NEAR(l.back(), 1.0f, 1e-6);
    // Single-precision all-pass stages with poles near z = 1 leave a few ulps.
    EXPECT_NEAR(h.back(), 0.0f, 1e-5);

    // New lanes are made for each slope, because the ones above still hold the state of the
    // constant input. 8192 samples are long enough for the responses to die out within the
    // tolerance.
    for (const int slope : {12, 24, 48, 96}) {
        low = lane(0, slope, 1000);
        high = lane(1, slope, 1000);
        const std::vector<float> il = impulseResponse(*low, 8192);
        const std::vector<float> ih = impulseResponse(*high, 8192);
        std::vector<float> sum(8192);
        for (int i = 0; i < 8192; ++i) sum[i] = il[i] + ih[i];
        for (const double hz : {50.0, 700.0, 1000.0, 1500.0, 9000.0}) {
            const double w = cascade_eval::omegaOf(hz, 44100);
            EXPECT_NEAR(std::abs(dft(sum, w)), 1.0, 2e-5) << slope << " dB/oct at " << hz;
            // The low lane's measured response is the designed one.
            EXPECT_NEAR(std::abs(dft(il, w)), doubledButterworth(hz, 1000, 44100, slope / 12), 2e-5);
        }
    }
}

TEST(CutoffTableFilterTest, SplitMatchesTheTwoLanes) {
    auto low = lane(0, 48, 2500);
    auto high = lane(1, 48, 2500);
    // A third lane is needed, as processing moves a lane's state. The first output of processSplit
    // follows the lane's own type, here the high band, and the second is the other band. Both must
    // equal the separate lanes to the bit.
    auto split = lane(1, 48, 2500);
    std::vector<float> in(512);
    for (int i = 0; i < 512; ++i) in[i] = static_cast<float>(std::sin(0.07 * i) + 0.3 * std::sin(1.9 * i));
    std::vector<float> l(512), h(512), primary(512), complement(512);
    low->process(in.data(), l.data(), 512);
    high->process(in.data(), h.data(), 512);
    split->processSplit(in.data(), primary.data(), complement.data(), 512);
    EXPECT_EQ(primary, h);
    EXPECT_EQ(complement, l);

    // A low-pass lane puts the low band first.
    auto lowSplit = lane(0, 48, 2500);
    lowSplit->processSplit(in.data(), primary.data(), complement.data(), 512);
    EXPECT_EQ(primary, l);
    EXPECT_EQ(complement, h);
}

// Two lanes run as a pair give what each gives on its own, to the bit, block
// after block in place: lanes of the kernels' stage counts side by side, and
// the rest (more stages, unlike types or counts) one after the other.
TEST(CutoffTableFilterTest, PairGivesWhatEachLaneGivesOnItsOwn) {
    struct Case {
        int typeL, slopeL, typeR, slopeR;
        double cutoffL, cutoffR;
    };
    // The rows cover 1, 3 and 4 stages with equal settings, very different cutoffs within a pair,
    // then unlike types and at last unlike stage counts (1 and 2).
    const Case cases[] = {
        {0, 24, 0, 24, 1000.0, 3000.0}, {1, 24, 1, 24, 20.0, 800.0},  {0, 12, 0, 12, 22000.0, 22000.0},
        {1, 72, 1, 72, 150.0, 9000.0},  {0, 96, 0, 96, 500.0, 600.0}, {0, 24, 1, 24, 1000.0, 1000.0},
        {1, 24, 1, 48, 1000.0, 1000.0},
    };
    for (const Case& c : cases) {
        auto pairL = lane(c.typeL, c.slopeL, c.cutoffL, 48000.0), pairR = lane(c.typeR, c.slopeR, c.cutoffR, 48000.0);
        auto soloL = lane(c.typeL, c.slopeL, c.cutoffL, 48000.0), soloR = lane(c.typeR, c.slopeR, c.cutoffR, 48000.0);
        for (int block = 0; block < 3; ++block) {
            std::vector<float> l(300), r(300);
            for (int i = 0; i < 300; ++i) {
                // The sample index runs on across blocks, so the signal has no jump and the state
                // left by one block is tested by the next.
                const int n = 300 * block + i;
                l[i] = static_cast<float>(std::sin(0.07 * n) + 0.3 * std::sin(1.9 * n));
                r[i] = static_cast<float>(0.5 * std::sin(0.011 * n) - 0.2 * std::sin(2.7 * n));
            }
            // Copies are taken before anything runs, since both the solo lanes and the pair
            // overwrite their input.
            std::vector<float> wantL = l, wantR = r;
            soloL->process(wantL.data(), wantL.data(), 300);
            soloR->process(wantR.data(), wantR.data(), 300);
            CutoffTableFilter::processPair(*pairL, *pairR, l.data(), r.data(), l.data(), r.data(), 300);
            ASSERT_EQ(l, wantL) << c.typeL << " " << c.slopeL << " " << c.cutoffL << " block " << block;
            ASSERT_EQ(r, wantR) << c.typeR << " " << c.slopeR << " " << c.cutoffR << " block " << block;
        }
    }
}

TEST(CutoffTableFilterTest, DoubleFormGlidesItsCoefficients) {
    auto f = lane(0, 24, 2000);
    // Snapped on the first sample: the impulse response is the designed filter.
    std::vector<double> x(8192, 0.0);
    x[0] = 1.0;
    f->processDouble(x.data(), x.data(), 8192);
    EXPECT_FALSE(f->lowpass1.snapSmoothed);
    EXPECT_FALSE(f->lowpass2.snapSmoothed);
    for (const double hz : {100.0, 2000.0, 6000.0}) {
        cplx s(0.0);
        const double w = cascade_eval::omegaOf(hz, 44100);
        for (int n = 0; n < 8192; ++n) s += x[n] * std::polar(1.0, -w * n);
        EXPECT_NEAR(std::abs(s), doubledButterworth(hz, 2000, 44100, 2), 1e-9) << hz;
    }

    // A new cutoff is approached by 0.4 % per sample.
    const double oldA1 = f->lowpass1.smoothA1[0];
    f->setCutoff(4000);
    const double target = f->lowpass1.a1[0];
    ASSERT_NE(target, oldA1);
    double one = 0.0;
    // One sample makes one step: the smoothed value moves by 0.004 of its distance to the target,
    // in both cascades alike.
    f->processDouble(&one, &one, 1);
    EXPECT_NEAR(f->lowpass1.smoothA1[0], oldA1 + (target - oldA1) * 0.004, 1e-15);
    EXPECT_NEAR(f->lowpass2.smoothA1[0], oldA1 + (target - oldA1) * 0.004, 1e-15);

    // A reset snaps again and clears the state.
    f->reset();
    EXPECT_TRUE(f->lowpass1.snapSmoothed);
    EXPECT_EQ(f->lowpass1.y1[0], 0.0);
    EXPECT_EQ(f->allpass.x1[0], 0.0);
    // After the reset a single sample lands exactly on the target instead of 0.4 % nearer. The
    // value left in the variable does not matter, as only the coefficient is checked.
    f->processDouble(&one, &one, 1);
    EXPECT_EQ(f->lowpass1.smoothA1[0], target);
}

TEST(CutoffTableFilterTest, ResetClearsStateButKeepsCoefficients) {
    auto f = lane(1, 24, 1000);
    std::vector<float> noise(300);
    for (int i = 0; i < 300; ++i) noise[i] = static_cast<float>(std::sin(1.3 * i * i));
    f->process(noise.data(), noise.data(), 300);
    const double a1 = f->lowpass1.a1[0];
    f->reset();
    EXPECT_EQ(f->lowpass1.a1[0], a1);
    const auto fresh = lane(1, 24, 1000);
    // Any state left over from the noise would add a tail to the first response. Exact equality
    // with an unused lane rules that out for the whole path.
    EXPECT_EQ(impulseResponse(*f, 64), impulseResponse(*fresh, 64));
}

}  // namespace
