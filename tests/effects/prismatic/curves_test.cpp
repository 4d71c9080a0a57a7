// The curve stage: brick walls and slopes, the sweep factor, morph weights and
// mixing, edits of the curve store, and its resize in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "prismatic_fixture.h"

namespace prismatic_test {
namespace {

// Gives n + 1 values for bins 0 to n, the length setFreeCurve reads for a count of n. A step of 0
// gives a constant curve.
std::vector<float> rampCurve(int32_t n, float from, float step) {
    std::vector<float> v(size_t(n) + 1);
    for (int32_t b = 0; b <= n; ++b) v[size_t(b)] = from + step * float(b);
    return v;
}

TEST(PrismaticCurves, SlopeZeroIsABrickWallBetweenTheCutOffBins) {
    CFXPrismatic1 fx;
    set(fx, kLPFrequency1, 5000.0f);
    set(fx, kHPFrequency1, 1000.0f);
    // A curve of zeros tells two kinds of silence apart: outside the cut-offs a bin is exactly 0,
    // inside it is lifted to the floor.
    std::vector<float> zeros(513, 0.0f);
    fx.setFreeCurve(0, zeros.data(), 512);
    fx.prepareCurves();
    const CurveState& s = fx.getCurveState(0);
    const float width = fx.getBinWidth();
    // Cut-offs truncate to bins. With bins 43.07 Hz wide, 1000 Hz is 23.2 and gives 23, and 5000
    // Hz is 116.1 and gives 116.
    EXPECT_EQ(s.hpBin, int32_t(1000.0f / width));
    EXPECT_EQ(s.lpBin, int32_t(5000.0f / width));
    for (int32_t b = 0; b < 512; ++b) {
        // A gain of 0 inside the pass band is held at 1e-10.
        const float expected = b < s.hpBin || b > s.lpBin ? 0.0f : 1e-10f;
        EXPECT_EQ(s.finalGains[b], expected) << b;
    }
    // The last bin repeats the one before it.
    EXPECT_EQ(s.finalGains[512], s.finalGains[511]);
}

TEST(PrismaticCurves, OpenCutOffsLeaveShapesAtOneAndSlopedEdgesRunFromMinus48dB) {
    CFXPrismatic1 fx;
    set(fx, kSlope2, 0.5f);
    fx.prepareCurves();
    const CurveState& s = fx.getCurveState(1);
    for (int32_t i = 0; i < kShapeTableSize; ++i) {
        ASSERT_EQ(s.lpShape[i], 1.0f) << i;
        ASSERT_EQ(s.hpShape[i], 1.0f) << i;
    }
    set(fx, kHPFrequency2, 2000.0f);
    set(fx, kLPFrequency2, 3000.0f);
    fx.prepareCurves();
    const double width = fx.getBinWidth();
    // A slope of 0.5 makes steep 4, so the high-pass edge climbs from h / 4 to h. With bins 43.07
    // Hz wide h is 46.4: entry 10 is 0, entry 11 starts at 10^-2.4 (-48 dB) and entry 47 is 1.
    const double h = 2000.0 / width, steep = 6.0 * 0.5 + 1.0;
    EXPECT_EQ(s.hpShape[int(h / steep) - 1], 0.0f);
    EXPECT_NEAR(s.hpShape[int(std::floor(h / steep))], std::pow(10.0, -2.4), 2e-4);
    EXPECT_EQ(s.hpShape[int(std::ceil(h))], 1.0f);
    // The low-pass edge falls from l to 4 * l: with l at 69.7, entry 70 is still 1, entry 279 is
    // almost gone and entry 280 is 0.
    const double l = 3000.0 / width;
    EXPECT_EQ(s.lpShape[int(std::floor(l)) + 1], 1.0f);
    EXPECT_LT(s.lpShape[int(std::ceil(l * steep))], 0.01f);
    EXPECT_EQ(s.lpShape[int(std::ceil(l * steep)) + 1], 0.0f);
    EXPECT_EQ(s.lpShape[512], 0.0f);
}

TEST(PrismaticCurves, SlopedCurvesAreTheirSourceHeldAtTheFloorTimesBothShapesToTheBit) {
    // A curve without sweep takes the filtered curve as its gains; a swept one filters the same.
    CFXPrismatic1 fx;
    // Zeros at multiples of 7 and negative values at the other multiples of 5 both have to rise to
    // the floor of 1e-10; the rest are positive.
    std::vector<float> drawn(513);
    for (int32_t b = 0; b <= 512; ++b)
        drawn[size_t(b)] = b % 7 == 0 ? 0.0f : b % 5 == 0 ? -0.25f : 0.3f + 0.01f * float(b % 13);
    for (int32_t c = 0; c < kCurveCount; ++c) {
        fx.setFreeCurve(c, drawn.data(), 512);
        set(fx, curveRow(c, kCurveSlope), 0.25f * float(c + 1));
        set(fx, curveRow(c, kCurveLPFrequency), 4000.0f + 3000.0f * float(c));
        set(fx, curveRow(c, kCurveHPFrequency), 300.0f * float(c + 1));
    }
    set(fx, kSweep4, 0.3f);
    // Rebuilds the curves with no prepareCurves call, and snaps curve 3's smoothed sweep so that
    // it applies in full.
    fx.setFFTSize(1024);
    for (int32_t c = 0; c < kCurveCount; ++c) {
        const CurveState& s = fx.getCurveState(c);
        for (int32_t b = 0; b < 512; ++b) {
            // Multiplied in this order because the comparison is exact and float products depend
            // on the order.
            const float want = std::max(drawn[size_t(b)], 1e-10f) * s.lpShape[b] * s.hpShape[b];
            ASSERT_EQ(s.filtered[b], want) << c << " " << b;
            // Curve 3 is swept, so its final gains are moved away from the filtered ones and are
            // left out.
            if (c < 3) {
                ASSERT_EQ(s.finalGains[b], want) << c << " " << b;
            }
        }
        EXPECT_EQ(s.filtered[512], s.filtered[511]) << c;
        if (c < 3) {
            EXPECT_EQ(s.finalGains[512], s.finalGains[511]) << c;
        }
    }
    EXPECT_NE(fx.getSweepFactor(3), 1.0f);
}

TEST(PrismaticCurves, SweepFactorAtItsEnds) {
    struct Case {
        float sweep, factor;
    };
    // Upward sweeps fit 1 / (1 + 10 * s): 1 gives 1 / 11, and the 0.1 of the next test gives 1 /
    // 2. At the other end, -1 gives the inverse of the top, 11.
    for (const Case& c : {Case{1.0f, 1.0f / 11.0f}, Case{-1.0f, 11.0f}, Case{0.0f, 1.0f}}) {
        CFXPrismatic1 fx;
        set(fx, kSweep3, c.sweep);
        fx.setFFTSize(1024);  // snaps the smoothed sweep to its target
        EXPECT_FLOAT_EQ(fx.getSweepFactor(2), c.factor) << c.sweep;
    }
}

TEST(PrismaticCurves, SweepZeroLeavesTheCurveAndSweepUpMovesItsFeaturesUp) {
    CFXPrismatic1 fx;
    std::vector<float> notch(513, 1.0f);
    // A factor of 0.5 makes bin b read bin b / 2, so the notch at 20 turns up at 40, and bin 20
    // reads bin 10, which is 1.
    notch[20] = 0.01f;
    fx.setFreeCurve(0, notch.data(), 512);
    fx.prepareCurves();
    for (int32_t b = 0; b <= 512; ++b) EXPECT_EQ(fx.getCurveState(0).finalGains[b], notch[size_t(b)]) << b;
    set(fx, kSweep1, 0.1f);  // factor 1 / 2
    fx.setFFTSize(1024);
    const CurveState& s = fx.getCurveState(0);
    EXPECT_FLOAT_EQ(fx.getSweepFactor(0), 0.5f);
    EXPECT_NEAR(s.finalGains[40], 0.01f, 1e-4f);
    EXPECT_EQ(s.finalGains[20], 1.0f);
}

TEST(PrismaticCurves, MorphOffMixesTheModeCurveAndTheCentreMixesAllFour) {
    CFXPrismatic1 fx;
    const std::vector<float> ramp = rampCurve(512, 0.25f, 0.003f);
    fx.setFreeCurve(2, ramp.data(), 512);
    CurveEditState& state = *fx.getCurveEditState();
    state.morphMix = 0;
    state.activeCurve = 2;
    fx.prepareCurves();
    const CurveStore& store = *fx.getCurveStore();
    for (int32_t b = 0; b <= 512; ++b) {
        // The active curve goes in alone with weight 1, so its gains must arrive unchanged, the
        // same in both values of a pair.
        EXPECT_EQ(store.mixed[2 * b], fx.getCurveState(2).finalGains[b]) << b;
        EXPECT_EQ(store.mixed[2 * b + 1], store.mixed[2 * b]) << b;
    }
    EXPECT_EQ(fx.getMorphWeight(2), 1.0f);
    EXPECT_EQ(fx.getMorphWeight(0), 0.0f);
    // There is no curve 7, so nothing is mixed and the store holds silence.
    state.activeCurve = 7;
    fx.prepareCurves();
    EXPECT_EQ(store.mixed[100], 0.0f);

    state.morphMix = 1;
    set(fx, kMorphPosX, 0.5f);
    set(fx, kMorphPosY, 0.5f);
    fx.prepareCurves();
    for (int32_t c = 0; c < kCurveCount; ++c) EXPECT_FLOAT_EQ(fx.getMorphWeight(c), 0.25f) << c;
    // A corner: curve 3 sits at (1, 1).
    set(fx, kMorphPosX, 1.0f);
    set(fx, kMorphPosY, 1.0f);
    fx.prepareCurves();
    EXPECT_NEAR(fx.getMorphWeight(2), 1.0f, 1e-6f);
    EXPECT_NEAR(fx.getMorphWeight(0), 0.0f, 1e-6f);
    // Index 200 is bin 100: 0.25 + 0.003 * 100 = 0.55. The tolerance covers weights that are only
    // nearly 1 and 0.
    EXPECT_NEAR(store.mixed[200], ramp[100], 1e-5f);
}

// Curve 1 takes its shapes from curve 0 where both have the same cut-offs and
// slope; what it then holds must be what its own build would have made.
TEST(PrismaticCurves, AShapeTakenFromAnotherCurveIsTheOneItsOwnBuildMakes) {
    auto setCurve = [](CFXPrismatic1& fx, int32_t curve, float lp, float hp, float slope) {
        set(fx, curveRow(curve, kCurveLPFrequency), lp);
        set(fx, curveRow(curve, kCurveHPFrequency), hp);
        set(fx, curveRow(curve, kCurveSlope), slope);
    };
    auto expectSame = [](const CurveState& a, const CurveState& b, int32_t n) {
        EXPECT_EQ(a.lpBin, b.lpBin);
        EXPECT_EQ(a.hpBin, b.hpBin);
        for (int32_t i = 0; i < n + 2; ++i) {
            ASSERT_EQ(a.lpShape[i], b.lpShape[i]) << i;
            ASSERT_EQ(a.hpShape[i], b.hpShape[i]) << i;
        }
        for (int32_t i = 0; i <= n; ++i) ASSERT_EQ(a.finalGains[i], b.finalGains[i]) << i;
    };
    for (float slope : {0.3f, 1.0f}) {
        SCOPED_TRACE(slope);
        // In shared both curves agree, so curve 1 can take curve 0's shapes; in alone curve 0
        // differs, so curve 1 has to build its own.
        CFXPrismatic1 shared, alone;
        setCurve(shared, 0, 3000.0f, 700.0f, slope);
        setCurve(shared, 1, 3000.0f, 700.0f, slope);
        setCurve(alone, 0, 9000.0f, 200.0f, slope);
        setCurve(alone, 1, 3000.0f, 700.0f, slope);
        shared.prepareCurves();
        alone.prepareCurves();
        expectSame(shared.getCurveState(1), alone.getCurveState(1), 512);
        // Curve 0 moves on and curve 1 follows it later, at another FFT size.
        shared.setFFTSize(2048);
        alone.setFFTSize(2048);
        // Curve 0 is prepared at the new cut-offs by itself first, so its shapes are already built
        // by the time curve 1 arrives at the same settings.
        setCurve(shared, 0, 5000.0f, 1500.0f, slope);
        shared.prepareCurves();
        setCurve(shared, 1, 5000.0f, 1500.0f, slope);
        setCurve(alone, 1, 5000.0f, 1500.0f, slope);
        shared.prepareCurves();
        alone.prepareCurves();
        expectSame(shared.getCurveState(1), alone.getCurveState(1), 1024);
    }
}

TEST(PrismaticCurves, LowHostRateHoldsShapesAndBinsInTheirTables) {
    for (float slope : {0.0f, 1.0f}) {
        CFXPrismatic1 fx;
        fx.setSampleRate(8000.0f);
        // 8000 Hz at size 4096 makes a bin 4000 / 2048 = 1.95 Hz wide, so 20000 Hz would be bin
        // 10240 and 21000 Hz bin 10752; both must be held at 2048.
        fx.setFFTSize(4096);
        set(fx, kHPFrequency1, 20000.0f);
        set(fx, kLPFrequency1, 21000.0f);
        set(fx, kSlope1, slope);
        fx.prepareCurves();
        // Called directly as well, so that the shape builds run at slope 0 too.
        fx.buildFilterShape(0, true);
        fx.buildFilterShape(0, false);
        const CurveState& s = fx.getCurveState(0);
        EXPECT_EQ(s.hpBin, 2048) << slope;
        EXPECT_EQ(s.lpBin, 2048) << slope;
        // The high-pass edge would end at bin 10240: below it, nothing passes whole.
        for (int32_t b = 0; b < 2048; ++b) {
            if (slope == 0.0f) {
                ASSERT_EQ(s.finalGains[b], 0.0f) << b;
            }
            // A NaN fails these comparisons, so this catches one as well.
            ASSERT_TRUE(s.finalGains[b] >= 0.0f && s.finalGains[b] < 1.0f) << slope << " " << b;
        }
    }
}

TEST(PrismaticCurves, AFrameMixesTheWeightedGainsInTheirOrder) {
    // The gains a frame mixes, four curves apart and the morph between them, at each size.
    for (int32_t size : {1024, 2048, 4096}) {
        CFXPrismatic1 fx;
        fx.setSampleRate(44100.0f);
        fx.setBlockSize(256);
        fx.setFFTSize(size);
        const int32_t n = size / 2;
        for (int32_t c = 0; c < kCurveCount; ++c) {
            const std::vector<float> ramp = rampCurve(n, 0.2f + 0.1f * float(c), 0.0007f * float(c + 1));
            fx.setFreeCurve(c, ramp.data(), n);
            set(fx, curveRow(c, kCurveSlope), 0.3f);
            set(fx, curveRow(c, kCurveLPFrequency), 9000.0f + 1000.0f * float(c));
        }
        fx.getCurveEditState()->morphMix = 1;
        set(fx, kMorphPosX, 0.3f);
        set(fx, kMorphPosY, 0.8f);
        // Processing audio, not a prepareCurves call, does the mixing here; noise of twice the FFT
        // size is fed in blocks of 256.
        run(fx, qor_test::stereoNoise(size_t(2 * size), 0.5f, 3), 256);
        const CurveStore& store = *fx.getCurveStore();
        for (int32_t b = 0; b <= n; ++b) {
            // Summed from curve 0 up, because float sums depend on the order and the comparison is
            // exact.
            float want = 0.0f;
            for (int32_t c = 0; c < kCurveCount; ++c) {
                const float term = fx.getMorphWeight(c) * fx.getCurveState(c).finalGains[b];
                want = c == 0 ? term : want + term;
            }
            ASSERT_EQ(store.mixed[2 * b], want) << size << " " << b;
            ASSERT_EQ(store.mixed[2 * b + 1], want) << size << " " << b;
        }
        EXPECT_GT(fx.getMorphWeight(1), 0.0f);
    }
}

TEST(PrismaticCurves, FreeCurveWritesCountPlusOneValuesOnlyAtTheStoreSize) {
    CFXPrismatic1 fx;
    // 1025 values of 0.5 for a store that has 512 bins: the whole write is refused and the gains
    // stay at 1.
    std::vector<float> values = rampCurve(1024, 0.5f, 0.0f);
    fx.setFreeCurve(1, values.data(), 1024);
    EXPECT_EQ(fx.getCurveStore()->freeCurves[1][0], 1.0f);
    values = rampCurve(512, 0.0f, 0.001f);
    fx.setFreeCurve(1, values.data(), 512);
    const float* pairs = fx.getCurveStore()->freeCurves[1];
    for (int32_t b = 0; b <= 512; ++b) {
        EXPECT_EQ(pairs[2 * b], values[size_t(b)]) << b;
        EXPECT_EQ(pairs[2 * b + 1], values[size_t(b)]) << b;
    }
    EXPECT_EQ(pairs[2 * 513], 1.0f);
    fx.resetCurve(1);
    EXPECT_EQ(pairs[2 * 300], 1.0f);
}

TEST(PrismaticCurves, SizeChangeResamplesTheStoreInPlace) {
    CFXPrismatic1 fx;
    // The size comes first, as setFreeCurve takes only the store's own count, now 2048.
    fx.setFFTSize(4096);
    const CurveStore* store = fx.getCurveStore();
    const std::vector<float> ramp = rampCurve(2048, 0.0f, 1.0f / 2048.0f);
    fx.setFreeCurve(0, ramp.data(), 2048);
    fx.setFFTSize(1024);
    // The address must hold, so that a pointer kept by a reader survives the size change.
    EXPECT_EQ(fx.getCurveStore(), store);
    EXPECT_EQ(store->binCount, 512);
    // Going from 2048 bins to 512 keeps one in four: bin 100 takes ramp[400].
    for (int32_t b = 0; b <= 512; ++b) EXPECT_FLOAT_EQ(store->freeCurves[0][2 * b], ramp[size_t(4 * b)]) << b;
}

TEST(PrismaticCurves, NodeModeCurvesComeFromTheirNodeListAndRandomiseStaysInRange) {
    CFXPrismatic1 fx;
    CurveEditState& state = *fx.getCurveEditState();
    fx.getNodeCurve(3)->addNode(kNodePeak, 1000.0f, 12.0f, 0.25f);
    // The new node is rendered before prepareCurves mixes the curve. 12 dB is a factor of 3.98,
    // hence the check for more than 3 at 1000 Hz; bin 400 is far from the peak and stays near 1.
    fx.renderNodeCurve(3);
    state.editMode[3] = kEditNodes;
    state.morphMix = 0;
    state.activeCurve = 3;
    fx.prepareCurves();
    const int32_t bin = fx.frequencyToBin(1000.0f);
    EXPECT_GT(fx.getCurveStore()->mixed[2 * bin], 3.0f);
    EXPECT_NEAR(fx.getCurveStore()->mixed[2 * 400], 1.0f, 0.05f);

    libFX::seedLfoRandom(5);
    fx.randomizeCurve(3);
    for (int32_t i = 0; i < fx.getNodeCurve(3)->getCount(); ++i) {
        const EQNode& n = fx.getNodeCurve(3)->nodes[i];
        EXPECT_TRUE(n.frequency >= 25.0f && n.frequency <= 18025.0f) << i;
        EXPECT_TRUE(n.gain >= -20.0f && n.gain <= 20.0f) << i;
        EXPECT_TRUE(n.width >= 0.0f && n.width <= 1.0f) << i;
    }
    state.editMode[0] = kEditFree;
    fx.randomizeCurve(0);
    int32_t changed = 0;
    for (int32_t b = 0; b < 1024; ++b) {
        const float g = fx.getCurveStore()->freeCurves[0][2 * b];
        EXPECT_TRUE(g >= 1e-5f * 0.999f && g <= 10.0f * 1.001f) << b;
        // Counts changed bins, as an untouched curve of ones would also pass the range check.
        changed += g != 1.0f;
    }
    EXPECT_GT(changed, 0);
}

TEST(PrismaticCurves, InstancesShareOneDefaultNodeCurveUntilTheLastGoes) {
    auto a = std::make_unique<CFXPrismatic1>();
    auto b = std::make_unique<CFXPrismatic1>();
    // A weak pointer watches the shared curve without keeping it alive, so it expires when the
    // last instance goes.
    const std::weak_ptr<const DefaultNodeCurve> shared = a->defaultNodeCurve();
    ASSERT_TRUE(a->defaultNodeCurve());
    EXPECT_EQ(a->defaultNodeCurve(), b->defaultNodeCurve());

    CNodeEQCurve own;
    own.setDefaultNodes();
    own.renderCurve(a->getBinWidth(), a->getFFTSize());
    const std::vector<float> want(own.getCurve(), own.getCurve() + own.getCurveSize());
    for (int c = 0; c < kCurveCount; ++c) {
        const CNodeEQCurve& curve = *a->getNodeCurve(c);
        EXPECT_EQ(std::vector<float>(curve.getCurve(), curve.getCurve() + curve.getCurveSize()), want) << c;
        // Equal values but separate buffers, which is what lets one instance be edited without
        // changing the other.
        EXPECT_NE(curve.getCurve(), b->getNodeCurve(c)->getCurve()) << c;
    }
    // An edit renders that curve alone.
    a->getNodeCurve(1)->addNode(kNodePeak, 1000.0f, 12.0f, 0.25f);
    a->renderNodeCurve(1);
    EXPECT_GT(a->getNodeCurve(1)->getCurve()[a->frequencyToBin(1000.0f)], 3.0f);
    EXPECT_EQ(b->getNodeCurve(1)->getCurve()[b->frequencyToBin(1000.0f)], want[size_t(b->frequencyToBin(1000.0f))]);

    a.reset();
    EXPECT_FALSE(shared.expired());
    b.reset();
    EXPECT_TRUE(shared.expired());
}

}  // namespace
}  // namespace prismatic_test
