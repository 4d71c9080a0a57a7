// Coverage gamma table and the rounded four-corner outline of the canvas.
#include <cmath>
#include <vector>

#include "tests/velum/canvas/canvas_fixture.h"

using canvas_test::Bgra;
using canvas_test::CanvasTest;

namespace {

// Opaque white, the colour each test starts from, so a pixel equal to it was left unpainted.
const Bgra kWhite{255, 255, 255, 255};

// Fixture for a fresh 40 by 40 white canvas. Binding also puts gamma back to 1, as
// BindingRestoresTheIdentityTable checks, so a test that wants another curve sets it after SetUp.
class PaintHelpers : public CanvasTest {
protected:
    void SetUp() override {
        bind(40, 40);
        fill(255, 255, 255, 255);
    }
    // Copies the pixels row by row, so two drawings can be compared whole. The bounds repeat the
    // 40 by 40 size passed to bind and must change with it.
    std::vector<Bgra> snapshot() const {
        std::vector<Bgra> out;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) out.push_back(at(x, y));
        return out;
    }
    // Repaints the pixels only. Colours, line settings and gamma set earlier in a test are still
    // relied on after it.
    void clear() { fill(255, 255, 255, 255); }
};

// An entry is 255 * (cover / 255)^g rounded to nearest. At gamma 2, 128 gives 64.25 and so 64; at
// gamma 0.5, 64 gives 127.75 and so 128, which truncation would miss.
TEST_F(PaintHelpers, GammaTableFollowsThePowerRule) {
    struct Case {
        double g;
        unsigned cover, expected;
    };
    const Case cases[] = {
        {1.0, 0, 0},    {1.0, 1, 1},     {1.0, 128, 128}, {1.0, 254, 254}, {1.0, 255, 255}, {2.0, 0, 0},
        {2.0, 128, 64}, {2.0, 255, 255}, {2.0, 16, 1},    {0.5, 64, 128},  {0.5, 1, 16},    {3.0, 200, 123},
    };
    for (const Case& c : cases) {
        canvas_.setGamma(c.g);
        EXPECT_EQ(canvas_.getCoverageGamma(c.cover), c.expected) << c.g << " " << c.cover;
    }
}

TEST_F(PaintHelpers, BindingRestoresTheIdentityTable) {
    canvas_.setGamma(2.0);
    ASSERT_EQ(canvas_.getCoverageGamma(128), 64u);
    bind(40, 40);
    for (unsigned k = 0; k < 256; ++k) EXPECT_EQ(canvas_.getCoverageGamma(k), k) << k;
    // Had binding reset only the table and not the stored gamma, this rebuild would bring back 64
    // for 128.
    canvas_.applyGamma();  // rebuilt from the stored gamma, now 1
    EXPECT_EQ(canvas_.getCoverageGamma(128), 128u);
}

TEST_F(PaintHelpers, GammaReachesPaintedEdges) {
    // Column 20 is half covered: coverage 128 becomes 64 at gamma 2.
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    // Black at coverage 128 over white leaves 255 - 128 = 127. With gamma 2 the coverage drops to
    // 64 and leaves 191.
    canvas_.drawRectangle(10, 10, 20.5, 30);
    const int plain = at(20, 20).r;
    clear();
    canvas_.setGamma(2.0);
    canvas_.drawRectangle(10, 10, 20.5, 30);
    const int curved = at(20, 20).r;
    EXPECT_NEAR(plain, 127, 2);
    EXPECT_NEAR(curved, 191, 2);
    // Full coverage maps to 255 at both gammas, so the interior stays solid black.
    EXPECT_EQ(at(15, 20), (Bgra{0, 0, 0, 255}));
}

TEST_F(PaintHelpers, SquareCornersMatchTheRectangle) {
    canvas_.setFillColor(200, 30, 40, 255);
    canvas_.setLineColor(0, 0, 0, 255);
    canvas_.setLineWidth(1.5);
    canvas_.drawRectangle(5.5, 7.5, 30.5, 25.5);
    const std::vector<Bgra> rect = snapshot();
    clear();
    // The corners go clockwise from the top left, followed by their four radii. With zero radii
    // both fill and stroke must match the rectangle pixel for pixel.
    canvas_.drawRoundedQuad(5.5, 7.5, 30.5, 7.5, 30.5, 25.5, 5.5, 25.5, 0, 0, 0, 0);
    EXPECT_EQ(snapshot(), rect);
}

TEST_F(PaintHelpers, OutlineStartsAtTheFirstCornerArcAndPassesEveryArcEnd) {
    canvas_.drawRoundedQuad(4, 6, 34, 6, 30, 36, 8, 36, 2, 3, 4, 5);
    std::vector<std::pair<double, double>> vertices;
    for (unsigned i = 0; i < canvas_.getPathVertexCount(); ++i) {
        double x = 0, y = 0;
        const unsigned cmd = canvas_.getPathVertex(i, &x, &y);
        // The low four bits hold the AGG command without its flags: 1 is move-to and 2 is line-to.
        // Commands that end or close a polygon carry no point of the outline and are skipped.
        if ((cmd & 0x0F) == 1 || (cmd & 0x0F) == 2) vertices.emplace_back(x, y);
    }
    // Eight points would be just the arc ends, so more than eight shows that the arcs have points
    // in between.
    ASSERT_GT(vertices.size(), 8u);
    EXPECT_NEAR(vertices.front().first, 4, 1e-9);
    EXPECT_NEAR(vertices.front().second, 8, 1e-9);
    // Start and end points of the four quarter arcs, in order around the shape.
    const std::pair<double, double> marks[] = {{4, 8}, {6, 6}, {31, 6}, {34, 9}, {30, 32}, {26, 36}, {13, 36}, {8, 31}};
    size_t from = 0;
    for (const auto& m : marks) {
        bool found = false;
        for (size_t i = from; i < vertices.size() && !found; ++i) {
            if (std::fabs(vertices[i].first - m.first) < 1e-9 && std::fabs(vertices[i].second - m.second) < 1e-9) {
                found = true;
                // Searching on from the match, not from the start, enforces the order of the
                // marks. A missing mark leaves the position alone, so later marks are still
                // checked.
                from = i;
            }
        }
        EXPECT_TRUE(found) << m.first << "," << m.second;
    }
}

TEST_F(PaintHelpers, RoundedCornerLeavesItsTipUnpainted) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    // The arc's centre is (15, 15) with radius 10. The middle of pixel (5, 5) lies about 13.4
    // away, hence outside the shape.
    canvas_.drawRoundedQuad(5, 5, 35, 5, 35, 35, 5, 35, 10, 0, 0, 0);
    EXPECT_EQ(at(5, 5), kWhite);                 // inside the top-left rounding
    EXPECT_EQ(at(34, 5), (Bgra{0, 0, 0, 255}));  // square top-right corner
    EXPECT_EQ(at(20, 20), (Bgra{0, 0, 0, 255}));
}

TEST_F(PaintHelpers, TrapezoidFollowsItsSlantedSides) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    // Top edge 10..30, bottom edge 2..38.
    canvas_.drawRoundedQuad(10, 4, 30, 4, 38, 36, 2, 36, 0, 0, 0, 0);
    EXPECT_EQ(at(5, 6), kWhite);
    EXPECT_EQ(at(5, 33), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(at(35, 6), kWhite);
    EXPECT_EQ(at(35, 33), (Bgra{0, 0, 0, 255}));
}

TEST_F(PaintHelpers, FirstTwoPointsAreOrdered) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    canvas_.drawRoundedQuad(5, 5, 35, 5, 35, 35, 5, 35, 3, 3, 3, 3);
    const std::vector<Bgra> ordered = snapshot();
    clear();
    // Only the first two points are swapped. Taken as given, they would make the outline cross
    // itself.
    canvas_.drawRoundedQuad(35, 5, 5, 5, 35, 35, 5, 35, 3, 3, 3, 3);
    EXPECT_EQ(snapshot(), ordered);
}

TEST_F(PaintHelpers, PaintsOnlyWhatHasAlphaAndWidth) {
    struct Case {
        int fillAlpha, lineAlpha;
        double lineWidth;
        bool inside, edge;  // centre painted, outline painted outside the fill
    };
    const Case cases[] = {
        {0, 0, 2.0, false, false},   {255, 0, 2.0, true, false},  {0, 255, 2.0, false, true},
        {0, 255, 0.0, false, false}, {255, 255, 2.0, true, true},
    };
    for (const Case& c : cases) {
        clear();
        canvas_.setFillColor(0, 0, 0, c.fillAlpha);
        canvas_.setLineColor(0, 0, 0, c.lineAlpha);
        canvas_.setLineWidth(c.lineWidth);
        canvas_.drawRoundedQuad(10, 10, 30, 10, 30, 30, 10, 30, 2, 2, 2, 2);
        EXPECT_EQ(!(at(20, 20) == kWhite), c.inside) << c.fillAlpha << " " << c.lineAlpha;
        // The fill ends at x = 30, so column 30 can be painted only by the line, which at width 2
        // spans 29 to 31.
        EXPECT_EQ(!(at(30, 20) == kWhite), c.edge) << c.fillAlpha << " " << c.lineAlpha;
    }
}

}  // namespace
