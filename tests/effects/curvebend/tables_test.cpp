// The transfer tables: the warped square, the noise floor's start index, the
// curve operations, curves that end early, and rebuilds from several threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "curvebend_fixture.h"

namespace curvebend_test {
namespace {

using Curvebend::kLinkCurves;
using Curvebend::kNoiseNegative;
using Curvebend::kNoisePositive;
using Curvebend::kSmoothPositive;

constexpr int kPos = libFXCurvebend::kPositive;
constexpr int kNeg = libFXCurvebend::kNegative;

class CurvebendTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        engine->setParameter(kLinkCurves, 0.0f);
    }
    libFX::CFixedTimeNPoint& curve(int k) { return *engine->getCurve(k); }
    std::unique_ptr<libFXCurvebend> engine;
};

TEST_F(CurvebendTableTest, StraightLineAtTheDefaultFloorIsTheIdentity) {
    auto fresh = std::make_unique<libFXCurvebend>();
    fresh->setParameter(kNoisePositive, 0.001f);
    fresh->rebuildTables();
    const float* t = fresh->getTable(kPos);
    // d = int(31999 x 0.001) = 31: the entries below are never written.
    EXPECT_EQ(t[30], 0.0f);
    EXPECT_GT(t[31], 0.0f);

    for (double a = 0.001; a <= 1.0; a *= 1.05) EXPECT_NEAR(fresh->bend(float(a)), a, 0.01 * a) << a;
    EXPECT_NEAR(fresh->bend(0.001f), 0.00101, 0.00001);
    EXPECT_NEAR(fresh->bend(0.1f), 0.10001, 0.00005);
    EXPECT_EQ(fresh->bend(1.0f), 1.0f);
    EXPECT_EQ(t[libFXCurvebend::kLastEntry], 1.0f);
    // Below the floor samples pass unchanged.
    EXPECT_EQ(fresh->bend(0.0009f), 0.0009f);
}

// A waiting rebuild copies the table another engine built from the same
// curve and settings; a rebuild for a parameter change computes its own. All
// hold the same entries, and other settings give other tables.
TEST_F(CurvebendTableTest, EnginesBuildingTheSameTableHoldTheSameEntries) {
    auto first = std::make_unique<libFXCurvebend>(), second = std::make_unique<libFXCurvebend>();
    for (libFXCurvebend* e : {first.get(), second.get(), engine.get()}) {
        setCurve(*e->getCurve(kPos), 0.2f, {{300.0, 0.9f}, {700.0, 0.4f}});
        e->setParameter(kSmoothPositive, 0.3f);
        e->setParameter(kNoisePositive, 0.002f);
    }
    first->rebuildTables();
    second->rebuildTables();
    engine->requestRebuild();
    const std::vector<float> a(first->getTable(kPos), first->getTable(kPos) + libFXCurvebend::kTableSize);
    const std::vector<float> b(second->getTable(kPos), second->getTable(kPos) + libFXCurvebend::kTableSize);
    const std::vector<float> c(engine->getTable(kPos), engine->getTable(kPos) + libFXCurvebend::kTableSize);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    second->setParameter(kSmoothPositive, 0.6f);
    second->rebuildTables();
    EXPECT_NE(a, std::vector<float>(second->getTable(kPos), second->getTable(kPos) + libFXCurvebend::kTableSize));
}

// Engines that build the same table read one shared copy; through floors
// that rise and fall, what each front table holds, below the floor too, is
// what an engine computing its own tables holds.
TEST_F(CurvebendTableTest, SharedTablesStandInForTheEnginesOwnEntryForEntry) {
    auto sharing = makeEngine(), other = makeEngine(), own = makeEngine();
    EXPECT_EQ(sharing->getTable(kPos), other->getTable(kPos));
    const float floors[] = {Curvebend::kGainMinus60dB, Curvebend::kGainMinus12dB, Curvebend::kGainMinus96dB,
                            Curvebend::kGainMinus12dB, Curvebend::kGainMinus60dB, Curvebend::kGainMinus96dB};
    int step = 0;
    for (float linked : {0.0f, 1.0f, 0.0f})
        for (float floor : floors) {
            for (libFXCurvebend* e : {sharing.get(), own.get()}) {
                e->setParameter(kLinkCurves, linked);
                e->setParameter(kNoisePositive, floor);
                e->setParameter(kNoiseNegative, floors[(step + 2) % 6]);
                setCurve(*e->getCurve(kNeg), 0.05f * float(step % 3), {{1000.0, 1.0f}});
            }
            sharing->rebuildTables();
            ASSERT_TRUE(own->requestRebuild());
            for (int k : {kPos, kNeg}) {
                const float* a = sharing->getTable(k);
                const float* b = own->getTable(k);
                ASSERT_TRUE(std::equal(a, a + libFXCurvebend::kTableStorage, b)) << step << " " << k;
            }
            for (float x : {-0.9f, -0.3f, -0.01f, 0.002f, 0.2f, 0.7f}) ASSERT_EQ(sharing->bend(x), own->bend(x)) << x;
            ++step;
        }
}

// A rebuild for a parameter change (which may run on an audio thread) lets go
// of a shared table without freeing it there: the table stays held, and an
// engine building it later shares the same copy.
TEST_F(CurvebendTableTest, ASharedTableLetGoOfByAParameterRebuildIsNotFreedByIt) {
    const auto shapeA = [](libFXCurvebend& e) {
        setCurve(*e.getCurve(kPos), 0.2f, {{400.0, 0.7f}, {900.0, 0.35f}});
        e.setParameter(kSmoothPositive, 0.37f);
    };
    shapeA(*engine);
    engine->rebuildTables();
    const float* a = engine->getTable(kPos);  // the shared copy stands in
    engine->setParameter(kSmoothPositive, 0.41f);
    engine->rebuildTables();
    ASSERT_NE(engine->getTable(kPos), a);
    engine->setParameter(kSmoothPositive, 0.45f);
    ASSERT_TRUE(engine->requestRebuild());  // builds in the slot that held a
    ASSERT_NE(engine->getTable(kPos), a);
    // Were it freed, this would likely take its place.
    const std::vector<float> taker(libFXCurvebend::kTableStorage, 1.0f);
    auto other = makeEngine();
    other->setParameter(kLinkCurves, 0.0f);
    shapeA(*other);
    other->rebuildTables();
    EXPECT_EQ(other->getTable(kPos), a);
    EXPECT_EQ(taker.back(), 1.0f);
}

// The positive table as one entry at a time makes it: the curve's pieces
// rendered, the entries no piece reached held, the warp read off.
std::vector<float> tableOneEntryAtATime(libFXCurvebend& e, float floor, float smoothing) {
    constexpr int n = libFXCurvebend::kTableSize;
    const auto held = [floor](float v) {
        return std::clamp((v - floor) / (1.0f - floor), 0.0f, 1.0f) * (1.0f - floor) + floor;
    };
    float start = 0.0f;
    std::vector<EnvelopePoint> points;
    e.getCurve(kPos)->readPoints(start, points, true);
    Core::Math::CBezierCurveLinFade curve;
    curve.setSmoothness(smoothing);
    curve.addPoint(0.0f, held(start));
    double t = 0.0;
    for (const EnvelopePoint& p : points) {
        t = std::min(1000.0, t + p.timeMs);
        curve.addPoint(float(0.001 * t), held(p.value));
    }
    const int d = std::clamp(int(31999.0f * floor), 0, libFXCurvebend::kLastEntry);
    std::vector<float> r(n, -1.0f);
    Core::Math::CurvePoint a = curve.pointAt(0.0f);
    for (int i = 1; i <= libFXCurvebend::kRenderSteps; ++i) {
        Core::Math::CurvePoint b{};
        curve.evaluate(float(i) * (1.0f / float(libFXCurvebend::kRenderSteps)), b);
        const int from = int(a.x * double(n - d)), to = int(double(n - d) * b.x);
        const float inverse = 1.0f / float(to - from - 1);
        for (int j = 0; j < std::max(to - from, 1); ++j) {
            const int k = d + from + j;
            const float v = to - from <= 1 ? float(b.y) : float(a.y + double(float(j) * inverse) * (b.y - a.y));
            if (k >= d && k < n && r[size_t(k)] < 0.0f) r[size_t(k)] = v;
        }
        a = b;
    }
    float last = held(start);
    for (int k = d; k < n; ++k) r[size_t(k)] = r[size_t(k)] < 0.0f ? last : (last = r[size_t(k)]);
    std::vector<float> table(n, 0.0f);
    for (int k = d; k < n; ++k) {
        const float u = std::min(1.0f, float(double(k) * (1.0 / 31999.0)));
        const float w = 351989.0f * u / (10.0f * u + 1.0f);
        const int i = std::clamp(int(w), d, libFXCurvebend::kLastEntry);
        float f = r[size_t(i)];
        if (i + 1 < libFXCurvebend::kLastEntry) f += (w - float(i)) * (r[size_t(i) + 1] - r[size_t(i)]);
        table[size_t(k)] = 1.0f - 11.0f * (1.0f - f) / (10.0f * (1.0f - f) + 1.0f);
    }
    return table;
}

// The tables are built several entries at a time; every entry is the one a
// build one entry at a time gives, to the bit.
TEST_F(CurvebendTableTest, TablesHoldTheEntriesOfABuildOneEntryAtATime) {
    const std::vector<std::pair<double, float>> shapes[] = {{{1000.0, 1.0f}},
                                                            {{300.0, 0.9f}, {700.0, 0.4f}},
                                                            {{600.0, 0.6f}},
                                                            {{100.0, 0.05f}, {50.0, 1.0f}, {850.0, 0.2f}}};
    for (const auto& shape : shapes)
        for (float floor : {0.0f, 0.002f, 0.25f})
            for (float smoothing : {0.0f, 0.005f, 0.2f, 1.0f}) {
                setCurve(curve(kPos), 0.1f, shape);
                engine->setParameter(kNoisePositive, floor);
                engine->setParameter(kSmoothPositive, smoothing);
                engine->rebuildTables();
                const std::vector<float> expected = tableOneEntryAtATime(*engine, floor, smoothing);
                const float* t = engine->getTable(kPos);
                const int d = std::clamp(int(31999.0f * floor), 0, libFXCurvebend::kLastEntry);
                for (int k = d; k < libFXCurvebend::kTableSize; ++k)
                    ASSERT_EQ(t[k], expected[size_t(k)])
                        << shape.size() << " " << floor << " " << smoothing << " " << k;
            }
}

TEST_F(CurvebendTableTest, InvertedLineNeverFallsBelowTheWarpedFloor) {
    setCurve(curve(kPos), 1.0f, {{1000.0, 0.0f}});
    engine->rebuildTables();
    const struct {
        float in;
        double out;
        double tolerance;
    } cases[] = {{0.001f, 0.90, 0.005}, {0.01f, 0.45, 0.005}, {0.1f, 0.069, 0.0005}, {1.0f, 0.000091, 0.0000005}};
    for (const auto& c : cases) EXPECT_NEAR(engine->bend(c.in), c.out, c.tolerance) << c.in;
    EXPECT_NEAR(engine->bend(1.0f), 0.001 / 10.99, 1e-7);
}

TEST_F(CurvebendTableTest, LargestFloorStartsTheTableAt8037) {
    engine->setParameter(kNoisePositive, Curvebend::kGainMinus12dB);
    engine->setParameter(kNoiseNegative, Curvebend::kGainMinus12dB);
    std::vector<float> table(libFXCurvebend::kTableStorage, -7.0f);
    ASSERT_TRUE(engine->buildTable(kPos, table.data()));
    EXPECT_EQ(table[8036], -7.0f);
    EXPECT_NE(table[8037], -7.0f);
    EXPECT_EQ(table[libFXCurvebend::kTableSize], -7.0f) << "nothing beyond the used entries";
    EXPECT_EQ(engine->bend(0.25f), 0.25f);
    EXPECT_NEAR(engine->bend(-0.5f), -0.5f, 0.005f);
}

TEST_F(CurvebendTableTest, TableFollowsThePolylineOrTheBezierInTheWarpedSquare) {
    // Points at x = 0, 0.5, 1: the quadratic Bezier's x is its parameter.
    const float b = Curvebend::kGainMinus96dB;
    engine->setParameter(kNoisePositive, b);
    setCurve(curve(kPos), 0.1f, {{500.0, 0.9f}, {500.0, 0.3f}});
    auto polyline = [](double x) { return x < 0.5 ? 0.1 + 1.6 * x : 0.9 - 1.2 * (x - 0.5); };
    auto bezier = [](double x) { return (1 - x) * (1 - x) * 0.1 + 2 * x * (1 - x) * 0.9 + x * x * 0.3; };
    for (float smoothing : {0.0f, 1.0f}) {
        engine->setParameter(kSmoothPositive, smoothing);
        engine->rebuildTables();
        for (double a : {0.002, 0.02, 0.05, 0.2, 0.5, 0.9}) {
            const double x = warp(a);
            const double expected = unwarp(smoothing == 0.0f ? polyline(x) : bezier(x));
            EXPECT_NEAR(engine->bend(float(a)), expected, 0.004 * expected + 1e-5) << smoothing << " " << a;
        }
    }
}

TEST_F(CurvebendTableTest, CurveEndingEarlyHoldsItsLastValueToFullScale) {
    setCurve(curve(kPos), 0.0f, {{600.0, 0.6f}});
    engine->rebuildTables();
    const float* t = engine->getTable(kPos);
    for (int e = 31; e < libFXCurvebend::kTableSize; ++e) ASSERT_GE(t[e], 0.0f) << e;
    const double held = unwarp(0.6);
    for (float a : {0.2f, 0.5f, 0.99f, 1.0f}) EXPECT_NEAR(engine->bend(a), held, 0.002) << a;
    EXPECT_NEAR(engine->bend(0.05f), 0.05, 0.001);
}

TEST_F(CurvebendTableTest, CopyThenInvertMirrorsThePositiveCurveIntoTheNegative) {
    setCurve(curve(kPos), 0.2f, {{300.0, 0.7f}, {700.0, 0.9f}});
    engine->copyCurve(kPos);
    engine->invertCurve(kNeg);
    EXPECT_EQ(curve(kPos).getStartValue(), 0.2f);
    EXPECT_FLOAT_EQ(curve(kNeg).getStartValue(), 0.8f);
    ASSERT_EQ(curve(kNeg).getNumPoints(), 2);
    EXPECT_FLOAT_EQ(curve(kNeg).getPoint(0)->value, 0.3f);
    EXPECT_FLOAT_EQ(curve(kNeg).getPoint(1)->value, 0.1f);
    EXPECT_EQ(curve(kNeg).getPoint(1)->timeMs, 700.0);
    EXPECT_FLOAT_EQ(curve(kPos).getPoint(0)->value, 0.7f);
    // The tables follow: the negative one is the positive one upside down.
    for (float a : {0.05f, 0.3f, 0.8f}) {
        const double p = warp(engine->bend(a)), n = warp(-engine->bend(-a));
        EXPECT_NEAR(p + n, 1.0, 0.01) << a;
    }
    engine->resetCurve(kNeg);
    EXPECT_NEAR(engine->bend(-0.3f), -0.3f, 0.003f);
    ASSERT_EQ(curve(kNeg).getNumPoints(), 1);
    EXPECT_EQ(curve(kNeg).getPoint(0)->timeMs, 1000.0);
    EXPECT_EQ(curve(kNeg).getPoint(0)->flags, 1);
    // Other polarities are no curve.
    const int before = engine->getTablesBuilt();
    engine->invertCurve(2);
    engine->copyCurve(-1);
    engine->resetCurve(5);
    EXPECT_EQ(engine->getCurve(2), nullptr);
    EXPECT_EQ(engine->getTablesBuilt(), before);
}

// Both curves changed: a table built from the same curve as the one in use
// may be the very same shared table.
TEST_F(CurvebendTableTest, LinkedRebuildsTouchOnlyThePositiveTable) {
    const float* negative = engine->getTable(kNeg);
    const float* positive = engine->getTable(kPos);
    const std::vector<float> negativeEntries(negative, negative + libFXCurvebend::kTableSize);
    setCurve(curve(kPos), 0.1f, {{1000.0, 0.8f}});
    setCurve(curve(kNeg), 0.3f, {{1000.0, 0.6f}});
    engine->setParameter(kLinkCurves, 1.0f);
    engine->rebuildTables();
    engine->rebuildTables();
    engine->rebuildTables();
    EXPECT_EQ(engine->getTable(kNeg), negative);
    EXPECT_EQ(std::vector<float>(negative, negative + libFXCurvebend::kTableSize), negativeEntries);
    EXPECT_NE(engine->getTable(kPos), positive);
    engine->setParameter(kLinkCurves, 0.0f);
    engine->rebuildTables();
    EXPECT_NE(engine->getTable(kNeg), negative);
}

TEST_F(CurvebendTableTest, RebuildAskedWhileAnotherThreadBuildsIsRepeatedByThatThread) {
    // A slow build: many points at full smoothing.
    std::vector<std::pair<double, float>> points;
    for (int i = 0; i < 48; ++i) points.push_back({1000.0 / 48, (i % 2) ? 0.9f : 0.2f});
    setCurve(curve(kPos), 0.0f, points);
    engine->setParameter(kSmoothPositive, 1.0f);

    // The builder can end before this thread sees it building (a loaded
    // machine): such a round proves nothing and is run again.
    int before = 0;
    std::thread builder;
    bool caught = false;
    std::atomic<bool> ended{false};
    for (int round = 0; round < 50 && !caught; ++round) {
        before = engine->getTablesBuilt();
        ended.store(false);
        builder = std::thread([&] {
            engine->rebuildTables();
            ended.store(true);
        });
        while (!engine->isBuilding() && !ended.load()) std::this_thread::yield();
        caught = !ended.load() && engine->isBuilding();
        if (!caught) builder.join();
    }
    ASSERT_TRUE(caught) << "no round saw the builder at work";
    engine->setParameter(kNoisePositive, Curvebend::kGainMinus12dB);
    EXPECT_FALSE(engine->requestRebuild()) << "the request never waits for the builder";
    EXPECT_EQ(engine->getTablesBuilt(), before);
    builder.join();
    EXPECT_EQ(engine->getTablesBuilt(), before + 2) << "the holder built again before releasing";
    std::vector<float> expected(libFXCurvebend::kTableStorage);
    ASSERT_TRUE(engine->buildTable(kPos, expected.data()));
    const float* inUse = engine->getTable(kPos);
    for (int e = 8037; e < libFXCurvebend::kTableSize; ++e)
        ASSERT_EQ(inUse[e], expected[size_t(e)]) << "the table of the new floor is in use, entry " << e;
}

}  // namespace
}  // namespace curvebend_test
