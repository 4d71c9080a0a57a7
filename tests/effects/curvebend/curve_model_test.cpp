// The transfer-curve model: polyline, Bezier and faded curves, rendering into
// a table, and the fixed 1000 ms time base of the edited curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/curvebend/CFixedTimeNPoint.h"
#include "effects/curvebend/TransferCurve.h"

namespace {

using Core::Math::CBasicCurve;
using Core::Math::CBezierCurve;
using Core::Math::CBezierCurveLinFade;
using Core::Math::CurvePoint;

// Checks curve evaluation, rendering and the time limit against results worked out in the tests
// themselves. The transfer-curve tests load points with fill, which empties the curve first, then
// sample it through pointAt or render it into a float table. The smoothness tests treat the plain
// polyline and the fade polygon as reference curves and check that one class reproduces or blends
// them. The last two tests use a different model, where each point carries the time since the
// point before it instead of an absolute x.
template <typename Curve>
void fill(Curve& c, const std::vector<CurvePoint>& points) {
    c.clear();
    for (const CurvePoint& p : points) c.addPoint(p);
}

const std::vector<CurvePoint> kPeak = {{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}};

// With one point there is no segment to interpolate, so any t must give that point back, whatever
// the smoothness.
TEST(CurvebendTransferCurveTest, OnePointIsEveryPointOfEveryForm) {
    CBasicCurve line;
    CBezierCurve bezier;
    CBezierCurveLinFade faded;
    const CurvePoint p{0.3, 0.7};
    fill(line, {p});
    fill(bezier, {p});
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_EQ(line.pointAt(t).x, p.x);
        EXPECT_EQ(line.pointAt(t).y, p.y);
        EXPECT_EQ(bezier.pointAt(t).x, p.x);
        EXPECT_EQ(bezier.pointAt(t).y, p.y);
        for (float s : {0.0f, 0.0025f, 0.1f, 1.0f}) {
            faded.setSmoothness(s);
            fill(faded, {p});
            // The faded form may blend several results, so it is allowed rounding in the last
            // bits, while the two plain forms above must match exactly.
            EXPECT_DOUBLE_EQ(faded.pointAt(t).x, p.x) << s;
            EXPECT_DOUBLE_EQ(faded.pointAt(t).y, p.y) << s;
        }
    }
    // A curve without points answers the origin.
    CBasicCurve empty;
    EXPECT_EQ(empty.pointAt(0.5f).x, 0.0);
    EXPECT_EQ(empty.pointAt(0.5f).y, 0.0);
}

TEST(CurvebendTransferCurveTest, DiagonalStaysOnTheDiagonalAtAnySmoothness) {
    CBezierCurveLinFade c;
    for (float s : {0.0f, 0.0025f, 0.01f, 0.2f, 0.25f, 0.6f, 1.0f}) {
        c.setSmoothness(s);
        fill(c, {{0.0, 0.0}, {1.0, 1.0}});
        // 0.125 is exact in binary, so the sum reaches 1.0 without drift and the end of the curve
        // is tested too.
        for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
            const CurvePoint p = c.pointAt(t);
            EXPECT_NEAR(p.x, p.y, 1e-12) << s << " " << t;
        }
    }
}

TEST(CurvebendTransferCurveTest, SmoothnessRangesSelectPolylineFadeAndBezier) {
    CBezierCurveLinFade c;
    CBasicCurve line;
    fill(line, kPeak);
    // The ends are left out: there the polyline and the fade curve meet, and the check below that
    // they differ would fail.
    for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) {
        // 0: the polyline exactly.
        c.setSmoothness(0.0f);
        // The points go in again after each change of smoothness, so every reading comes from a
        // curve set up for that value.
        fill(c, kPeak);
        CurvePoint p = c.pointAt(t);
        EXPECT_EQ(p.x, line.pointAt(t).x);
        EXPECT_EQ(p.y, line.pointAt(t).y);

        // 0.01 .. 0.25: the fade polygon's curve alone.
        for (float s : {0.01f, 0.04f, 0.2f}) {
            c.setSmoothness(s);
            fill(c, kPeak);
            CurvePoint fade{};
            c.evaluateFadePolygon(t, fade);
            p = c.pointAt(t);
            EXPECT_EQ(p.x, fade.x) << s;
            EXPECT_EQ(p.y, fade.y) << s;
        }

        // 0.0025: halfway between the polyline and the fade polygon's curve.
        c.setSmoothness(0.0025f);
        fill(c, kPeak);
        CurvePoint fade{};
        c.evaluateFadePolygon(t, fade);
        p = c.pointAt(t);
        const CurvePoint l = line.pointAt(t);
        // A weight of 0.5 matches sqrt(0.0025) / sqrt(0.01) = 0.05 / 0.1. A blend proportional to
        // the smoothness itself would weigh 0.25 and fail here.
        EXPECT_NEAR(p.x, 0.5 * (l.x + fade.x), 1e-8) << t;
        EXPECT_NEAR(p.y, 0.5 * (l.y + fade.y), 1e-8) << t;
        EXPECT_GT(std::fabs(l.y - fade.y), 0.01) << "the two must differ for the test to mean anything";

        // 1: the quadratic Bezier over the points, (t, 2t(1 - t)).
        c.setSmoothness(1.0f);
        fill(c, kPeak);
        p = c.pointAt(t);
        // For t = 0.3 the peak gives x = 2 * 0.3 * 0.7 * 0.5 + 0.09 = 0.3 and y = 2 * 0.3 * 0.7 =
        // 0.42.
        EXPECT_NEAR(p.x, t, 1e-12);
        EXPECT_NEAR(p.y, 2.0 * t * (1.0 - t), 1e-12);
    }
}

TEST(CurvebendTransferCurveTest, BezierIsExactlyTheLevelByLevelConstruction) {
    uint32_t seed = 5;
    // The seed wraps modulo 2^32, and its upper 24 bits divided by 2^24 give an exact double from
    // 0 up to but not including 1, so the points repeat on every run.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / 16777216.0;
    };
    for (int n = 1; n <= 40; n += 3) {
        std::vector<CurvePoint> points;
        // Braced initialisers are evaluated left to right, so x takes the first draw and y the
        // second on every compiler.
        for (int i = 0; i < n; ++i) points.push_back({next(), next()});
        CBezierCurve c;
        fill(c, points);
        for (float t : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
            std::vector<CurvePoint> s = points;
            // Each pass replaces s[j] by the interpolation between s[j] and s[j + 1]. Ascending j
            // lets it work in place, because s[j + 1] still holds the previous level when it is
            // read. After n - 1 passes s[0] is the curve point.
            for (int i = 0; i + 1 < n; ++i)
                for (int j = 0; j + i + 1 < n; ++j)
                    s[size_t(j)] = {s[size_t(j)].x + (s[size_t(j) + 1].x - s[size_t(j)].x) * double(t),
                                    s[size_t(j)].y + (s[size_t(j) + 1].y - s[size_t(j)].y) * double(t)};
            const CurvePoint p = c.pointAt(t);
            // Exact equality ties the class to this order of operations: an algebraically equal
            // form such as (1 - t) * a + t * b could round differently.
            EXPECT_EQ(p.x, s[0].x) << n << " " << t;
            EXPECT_EQ(p.y, s[0].y) << n << " " << t;
        }
    }
}

TEST(CurvebendTransferCurveTest, FadePolygonClustersFivePointsOnEachSideOfEveryPoint) {
    struct Case {
        float smoothness;
        float w;  // min(sqrt(smoothness), 0.5)
    };
    for (const Case& k : {Case{1.0f, 0.5f}, Case{0.04f, 0.2f}}) {
        CBezierCurveLinFade c;
        c.setSmoothness(k.smoothness);
        fill(c, {{0.0, 0.0}, {1.0, 2.0}, {3.0, 2.0}});
        c.buildFadePolygon();
        const std::vector<CurvePoint>& f = c.fadePolygon();
        // Three points and ten extra ones on each of the two segments make 23. Index 0, 11 and 22
        // are the original points, 1 to 5 and 12 to 16 follow a point, 6 to 10 and 17 to 21 lead
        // up to the next.
        ASSERT_EQ(f.size(), 3u + 10u * 2u);
        const float near[5] = {0.0625f, 0.125f, 0.25f, 0.5f, 0.8f};
        EXPECT_EQ(f[0].x, 0.0);
        for (int i = 0; i < 5; ++i) {
            // The product is formed in float and then widened, so its rounding is part of the
            // expected value. With w = 0.2 the near points run from 0.0125 to 0.16 of the segment
            // and the far ones from 0.84 to 0.9875.
            const double a = double(near[i] * k.w);
            const double b = double(1.0f - near[4 - i] * k.w);
            EXPECT_DOUBLE_EQ(f[size_t(1 + i)].x, a) << i;
            EXPECT_DOUBLE_EQ(f[size_t(1 + i)].y, 2.0 * a) << i;
            EXPECT_DOUBLE_EQ(f[size_t(6 + i)].x, b) << i;
            // The second segment runs from (1, 2) to (3, 2), so x advances by twice the fraction
            // and y stays flat.
            EXPECT_DOUBLE_EQ(f[size_t(12 + i)].x, 1.0 + 2.0 * a) << i;
            EXPECT_DOUBLE_EQ(f[size_t(12 + i)].y, 2.0) << i;
        }
        EXPECT_EQ(f[11].x, 1.0);
        EXPECT_EQ(f[22].x, 3.0);
    }
}

TEST(CurvebendTransferCurveTest, RenderWritesEachEntryOnceAndLeavesUnreachedOnes) {
    std::vector<float> dst(100);
    // A curve that ends at x = 0.5.
    CBasicCurve half;
    fill(half, {{0.0, 0.0}, {0.5, 0.5}});
    CBasicCurve::render(half, dst.data(), 100, 128);
    // Pieces shorter than an entry leave it the value at their end.
    for (int i = 0; i < 50; ++i) EXPECT_NEAR(dst[size_t(i)], 0.01 * i, 0.02) << i;
    // The vector started at zero, so the -1 in entries the curve does not reach is written by
    // render itself.
    for (int i = 50; i < 100; ++i) EXPECT_EQ(dst[size_t(i)], -1.0f) << i;

    // Running back over written entries does not overwrite them.
    CBasicCurve back;
    fill(back, {{0.0, 0.0}, {0.8, 0.8}, {0.4, 0.1}});
    CBasicCurve::render(back, dst.data(), 100, 128);
    // On the way back the line passes x = 0.6 at y = 0.45, so a second write would miss the
    // expected 0.6 clearly. Entry 80, where the curve turns, is not checked.
    EXPECT_NEAR(dst[60], 0.6f, 0.02f);
    EXPECT_NEAR(dst[79], 0.79f, 0.02f);
    for (int i = 81; i < 100; ++i) EXPECT_EQ(dst[size_t(i)], -1.0f) << i;

    // The whole square: every entry written, the line reproduced.
    CBasicCurve full;
    fill(full, {{0.0, 0.0}, {1.0, 1.0}});
    CBasicCurve::render(full, dst.data(), 100, 128);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(dst[size_t(i)], 0.01 * i, 0.02) << i;
    // Pieces longer than an entry run linearly from their start to their end.
    std::vector<float> wide(1000);
    // Four pieces over 1000 entries give 250 entries each, so most values must come from
    // interpolation inside a piece.
    CBasicCurve::render(full, wide.data(), 1000, 4);
    for (int i = 0; i < 1000; ++i) EXPECT_NEAR(wide[size_t(i)], 0.001 * i, 0.0011) << i;
}

TEST(CurvebendFixedTimeCurveTest, TimesBeyondTheBaseAreTakenFromTheLastPoints) {
    struct Case {
        std::vector<double> times;
        std::vector<double> expected;
    };
    // For {200, 900, 900} the surplus of 1000 takes the last time to 0 and the one before it to
    // 800, leaving a sum of 1000.
    const Case cases[] = {
        {{600, 600}, {600, 400}},
        {{1500}, {1000}},
        {{300}, {300}},
        {{500, 400, 300}, {500, 400, 100}},
        {{200, 900, 900}, {200, 800, 0}},
        {{1500, 200}, {1000, 0}},  // never the first of several
        {{250, 250, 250, 250}, {250, 250, 250, 250}},
    };
    for (const Case& k : cases) {
        libFX::CFixedTimeNPoint curve;
        curve.setRanges(0.0f, 1.0f, 0.0f, 1000.0f, -0.1f, 0.1f);
        for (double t : k.times) curve.insertPoint(-1, EnvelopePoint(t, 0.5f, 0.0f, 1));
        // A point whose time shrinks to 0 is still kept.
        ASSERT_EQ(curve.getNumPoints(), int(k.expected.size()));
        for (size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(curve.getPoint(int(i))->timeMs, k.expected[i]) << k.times.size() << " point " << i;
    }
}

TEST(CurvebendFixedTimeCurveTest, InvertingFlipsValuesAndStart) {
    libFX::CFixedTimeNPoint curve;
    curve.setStartValue(0.25f, true);
    curve.insertPoint(-1, EnvelopePoint(400.0, 0.1f, 0.05f, 1));
    curve.insertPoint(-1, EnvelopePoint(600.0, 1.0f, 0.0f, 1));
    curve.invertValues();
    EXPECT_EQ(curve.getStartValue(), 0.75f);
    // Inverting maps v to 1 - v. 0.1 has no exact float form, so this comparison allows rounding,
    // unlike 0.25 and 1.0. Bend and time stay as they were.
    EXPECT_FLOAT_EQ(curve.getPoint(0)->value, 0.9f);
    EXPECT_EQ(curve.getPoint(1)->value, 0.0f);
    EXPECT_EQ(curve.getPoint(0)->curve, 0.05f);
    EXPECT_EQ(curve.getPoint(1)->timeMs, 600.0);
}

}  // namespace
