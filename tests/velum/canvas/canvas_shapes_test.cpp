// Shapes, paths and the Gouraud mesh of the canvas.
#include <cmath>

#include <agg_basics.h>

#include "tests/velum/canvas/canvas_fixture.h"

using canvas_test::Bgra;
using canvas_test::CanvasTest;

namespace {

constexpr double kPi = 3.14159265358979323846;
const Bgra kWhite{255, 255, 255, 255};

class CanvasShapes : public CanvasTest {
protected:
    // Starts from opaque white, which changedPixels compares against; a test that draws twice
    // refills with white in between.
    void SetUp() override {
        bind(40, 40);
        fill(255, 255, 255, 255);
    }
    // Counts whole pixels that differ from white. The loops are fixed at 40 by 40 and rely on the
    // size bound in SetUp.
    int changedPixels() const {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) n += !(at(x, y) == kWhite);
        return n;
    }
};

TEST_F(CanvasShapes, HalfPixelRectangleHasCrispEdges) {
    canvas_.noFill();
    canvas_.setLineColor(0, 0, 0, 255);
    // A line of width 1 centred on 10.5 covers 10 to 11, which is exactly pixel row 10, so no
    // neighbouring row is touched.
    canvas_.drawRectangle(10.5, 10.5, 20.5, 20.5);
    savePng("canvas_crisp_rectangle.png");
    for (int x = 11; x <= 19; ++x) {  // corners are rounded joins
        EXPECT_EQ(at(x, 10), (Bgra{0, 0, 0, 255})) << x;
        EXPECT_EQ(at(x, 20), (Bgra{0, 0, 0, 255})) << x;
    }
    for (int x = 12; x <= 18; ++x) {
        EXPECT_EQ(at(x, 9), kWhite);
        EXPECT_EQ(at(x, 11), kWhite);
        EXPECT_EQ(at(x, 15), kWhite);  // not filled after noFill
    }
    // The frame spans 11 by 11 pixels around an untouched 9 by 9 inside: 121 - 81 = 40, the
    // softened corners included.
    EXPECT_EQ(changedPixels(), 40);  // only the frame
}

TEST_F(CanvasShapes, WholePixelRectangleHalfCoversBothSidesOfEachEdge) {
    canvas_.noFill();
    canvas_.setLineColor(0, 0, 0, 255);
    // Centred on 10, the line covers 9.5 to 10.5, half of row 9 and half of row 10. Black at half
    // coverage over white gives about 128 in both; the tolerance allows for rounding.
    canvas_.drawRectangle(10, 10, 20, 20);
    for (int y : {9, 10}) EXPECT_NEAR(at(15, y).r, 128, 3) << y;
    for (int x : {19, 20}) EXPECT_NEAR(at(x, 15).r, 128, 3) << x;
}

TEST_F(CanvasShapes, StrokeIsBlendedOverTheFill) {
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.setLineColor(0, 0, 255, 128);
    canvas_.setLineWidth(2.0);
    // The stroke of width 2 lies half inside and half outside the box, so along the top edge row
    // 10 has the fill beneath it and row 9 the white background. At alpha 128 a channel going from
    // 255 to 0 stops at 127.
    canvas_.drawRectangle(10, 10, 30, 30);
    EXPECT_EQ(at(20, 20), (Bgra{0, 0, 255, 255}));  // interior: fill only
    const Bgra edgeInside = at(20, 10);             // stroke over the fill
    EXPECT_EQ(edgeInside, (Bgra{127, 0, 127, 255}));
    const Bgra edgeOutside = at(20, 9);  // stroke over white
    EXPECT_EQ(edgeOutside, (Bgra{255, 127, 127, 255}));
}

TEST_F(CanvasShapes, TransparentOrThinLineDrawsNothing) {
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.setLineColor(0, 0, 0, 0);
    canvas_.drawLine(5, 5, 35, 35);
    canvas_.setLineColor(0, 0, 0, 255);
    for (double width : {0.0, -3.0}) {
        canvas_.setLineWidth(width);
        canvas_.drawLine(5, 5, 35, 35);
    }
    // Checks all three lines at once: one with a transparent colour, one of width 0 and one of
    // width -3.
    EXPECT_EQ(changedPixels(), 0);
    canvas_.setLineWidth(3.0);
    // Width 3 around 20.5 covers 19 to 22, so row 20 is solid and row 23 is out of reach.
    canvas_.drawLine(5, 20.5, 35, 20.5);
    EXPECT_EQ(at(20, 20), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(at(20, 23), kWhite);
}

TEST_F(CanvasShapes, ArcFillsBetweenArcAndChordOnThePlusYSide) {
    canvas_.noLine();
    canvas_.setFillColor(255, 0, 0, 255);
    // y grows downward, so the angles from 0 to pi pass through (20, 30), and the filled half is
    // the lower one on screen.
    canvas_.drawArc(20, 20, 10, 10, 0, kPi);
    EXPECT_EQ(at(20, 25), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(at(20, 15), kWhite);
}

TEST_F(CanvasShapes, SweepBeyondAFullTurnIsAFullEllipse) {
    canvas_.noLine();
    canvas_.setFillColor(0, 128, 0, 255);
    // 3 * pi is one and a half turns. The sweep must stop at a full turn, since the result is
    // compared byte for byte with drawEllipse.
    canvas_.drawArc(20, 20, 12, 8, 0, 3 * kPi);
    const std::vector<uint8_t> arc = pixels_;
    fill(255, 255, 255, 255);
    canvas_.drawEllipse(20, 20, 12, 8);
    EXPECT_EQ(arc, pixels_);
    EXPECT_EQ(at(20, 14).g, 128);
}

TEST_F(CanvasShapes, RoundedCornersFollowTheirRadii) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    // The first and last radii belong to the two left corners, the second and third to the right
    // ones. A radius of 0 leaves the corner pixel fully covered.
    canvas_.drawRoundedRectCorners(5, 5, 35, 35, 8, 0, 0, 8);
    EXPECT_EQ(at(5, 5), kWhite);   // top-left rounded
    EXPECT_EQ(at(5, 34), kWhite);  // bottom-left rounded
    EXPECT_EQ(at(34, 5).r, 0);     // top-right square
    EXPECT_EQ(at(34, 34).r, 0);    // bottom-right square

    fill(255, 255, 255, 255);
    // Two radii have to fit into the width of 20, so 50 shrinks to 10. That leaves straight sides
    // from y = 15 to 25, which is why (10, 20) is solid.
    canvas_.drawRoundedRect(10, 5, 30, 35, 50);  // radius far too large: a capsule
    EXPECT_EQ(at(10, 20).r, 0);                  // sides still reach the box
    EXPECT_LT(at(20, 5).r, 20);
    EXPECT_EQ(at(10, 5), kWhite);
    // The generator's own end-of-polygon carries the close and counter-clockwise flags.
    double x, y;
    const unsigned last = canvas_.getPathVertex(canvas_.getPathVertexCount() - 1, &x, &y);
    EXPECT_EQ(last, 0x5Fu);
}

TEST_F(CanvasShapes, ShapedRoundedRectsUseTheirApproximationScale) {
    canvas_.noLine();
    // Both calls describe the same square with corner radius 10, so only the number of points on
    // the arcs can differ. Each call replaces the path, so the counts don't add up.
    canvas_.drawRoundedRect(0, 0, 30, 30, 10);
    const unsigned fine = canvas_.getPathVertexCount();
    canvas_.drawRoundedRectXY(0, 0, 30, 30, 10, 10);
    const unsigned coarse = canvas_.getPathVertexCount();
    EXPECT_GT(fine, coarse);
}

TEST_F(CanvasShapes, RingSectorLeavesTheInsideOpen) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 255);
    // Pixel row 31 is about 11 from the centre, between the radii 8 and 15, and row 23 is about 3,
    // inside the hole. Row 10 lies on the side that the sweep from 0 to pi leaves out.
    canvas_.drawRingSector(20, 20, 15, 15, 8, 8, 0, kPi);
    EXPECT_EQ(at(20, 31).r, 0);     // between the radii
    EXPECT_EQ(at(20, 23), kWhite);  // inside the inner radius
    EXPECT_EQ(at(20, 10), kWhite);  // the other half
}

TEST_F(CanvasShapes, StarAlternatesRadiiStartingWithRadiusA) {
    // Five points make ten vertices, and the closing command makes 11 entries. The outline begins
    // with the second radius argument, 15, at angle 0.3.
    canvas_.drawStar(20, 20, 5, 15, 0.3, 5);
    ASSERT_EQ(canvas_.getPathVertexCount(), 11u);
    for (unsigned k = 0; k < 10; ++k) {
        double x, y;
        const unsigned cmd = canvas_.getPathVertex(k, &x, &y);
        EXPECT_EQ(cmd, k == 0 ? unsigned(agg::path_cmd_move_to) : unsigned(agg::path_cmd_line_to));
        EXPECT_NEAR(std::hypot(x - 20, y - 20), k % 2 == 0 ? 15.0 : 5.0, 1e-12) << k;
        // atan2 answers within -pi to pi, so the expected angle is wrapped the same way: for k =
        // 9, 0.3 + 9 * pi / 5 = 5.95 becomes -0.33.
        EXPECT_NEAR(std::atan2(y - 20, x - 20), std::remainder(0.3 + k * kPi / 5, 2 * kPi), 1e-12) << k;
    }
    double x, y;
    // AGG's end-of-polygon command 0x0F with the close flag 0x40. No direction flag is set, unlike
    // in the 0x5F of the rounded rectangle.
    EXPECT_EQ(canvas_.getPathVertex(10, &x, &y), 0x4Fu);
}

TEST_F(CanvasShapes, ClosePolygonAddsOneCloseOnlyAfterAVertex) {
    canvas_.resetPath();
    canvas_.closePolygon();
    EXPECT_EQ(canvas_.getPathVertexCount(), 0u);
    canvas_.moveTo(1, 1);
    canvas_.lineTo(5, 1);
    canvas_.closePolygon();
    // The last entry is already a close, not a vertex, so this call adds nothing: two vertices and
    // one close make 3.
    canvas_.closePolygon();
    EXPECT_EQ(canvas_.getPathVertexCount(), 3u);

    // drawPolygon closes even an empty outline.
    struct P {
        double x, y;
    };
    // The cast supplies the point type, which a bare nullptr could not. The single entry left
    // shows that the earlier path was dropped before the close was added.
    canvas_.drawPolygon(static_cast<const P*>(nullptr), 0);
    EXPECT_EQ(canvas_.getPathVertexCount(), 1u);
    EXPECT_EQ(changedPixels(), 0);
}

TEST_F(CanvasShapes, ArcToEdgeCases) {
    double x, y;
    canvas_.resetPath();
    canvas_.arcTo(5, 5, 0, 0, 1, 10, 10);  // empty path: a move
    ASSERT_EQ(canvas_.getPathVertexCount(), 1u);
    EXPECT_EQ(canvas_.getPathVertex(0, &x, &y), unsigned(agg::path_cmd_move_to));
    EXPECT_EQ(x, 10);

    canvas_.arcTo(0, 5, 0, 0, 1, 20, 10);  // zero radius: a line
    ASSERT_EQ(canvas_.getPathVertexCount(), 2u);
    EXPECT_EQ(canvas_.getPathVertex(1, &x, &y), unsigned(agg::path_cmd_line_to));
    EXPECT_EQ(x, 20);

    canvas_.arcTo(5, 5, 0, 0, 1, 20, 10);  // to the current point: nothing
    EXPECT_EQ(canvas_.getPathVertexCount(), 2u);

    // The offset of 10 is twice the radius, which makes it a half circle starting at (20, 10). The
    // arc is stored as Bezier curves in absolute coordinates, so its last point is compared with
    // (30, 10).
    canvas_.arcToRelative(5, 5, 0, 0, 1, 10, 0);  // half circle to (30, 10)
    const unsigned n = canvas_.getPathVertexCount();
    ASSERT_GT(n, 3u);
    EXPECT_EQ(canvas_.getPathVertex(n - 1, &x, &y), unsigned(agg::path_cmd_curve4));
    EXPECT_NEAR(x, 30, 1e-9);
    EXPECT_NEAR(y, 10, 1e-9);
}

TEST_F(CanvasShapes, RenderPathModes) {
    // Called only once: renderPath leaves the path alone, so all modes below draw the same four
    // vertices and close.
    auto square = [this] {
        canvas_.resetPath();
        canvas_.moveTo(10, 10);
        canvas_.lineTo(30, 10);
        canvas_.lineTo(30, 30);
        canvas_.lineTo(10, 30);
        canvas_.closePolygon();
    };
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.setLineColor(0, 0, 255, 255);
    canvas_.setLineWidth(2);
    square();

    canvas_.renderPath(kCanvasFill);
    EXPECT_EQ(at(20, 20), (Bgra{0, 0, 255, 255}));
    // Row 9 lies outside the square and would be reached only by the stroke of width 2. It is used
    // throughout this test to tell stroke from fill.
    EXPECT_EQ(at(20, 9), kWhite);

    fill(255, 255, 255, 255);
    canvas_.noFill();
    canvas_.renderPath(kCanvasFillAndStroke);  // a transparent fill does not stop the stroke
    EXPECT_EQ(at(20, 20), kWhite);
    EXPECT_EQ(at(20, 9), (Bgra{255, 0, 0, 255}));

    fill(255, 255, 255, 255);
    canvas_.setLineWidth(0);
    canvas_.renderPath(kCanvasFillWithLinePaint);  // interior with the line paint; width not tested
    EXPECT_EQ(at(20, 20), (Bgra{255, 0, 0, 255}));
    // The width is still 0, so this stroke leaves row 9 white, as does the unknown mode after it.
    canvas_.renderPath(kCanvasStroke);
    canvas_.renderPath(7);  // no such mode: nothing drawn
    EXPECT_EQ(at(20, 9), kWhite);
    EXPECT_EQ(canvas_.getPathVertexCount(), 5u);  // rendering keeps the path
}

TEST_F(CanvasShapes, RenderingTwiceAccumulates) {
    canvas_.noLine();
    canvas_.setFillColor(0, 0, 0, 128);
    canvas_.drawRectangle(0, 0, 10, 10);
    const int once = at(5, 5).r;
    // Blends over the first result instead of replacing it: 255 goes to 127, then 127 to 63.
    canvas_.renderPath(kCanvasFill);
    EXPECT_EQ(once, ((0 - 255) * 128 + (255 << 8)) >> 8);
    EXPECT_EQ(at(5, 5).r, ((0 - once) * 128 + (once << 8)) >> 8);
}

TEST_F(CanvasShapes, CurvesAndPolylinesAreStrokedOnly) {
    canvas_.setFillColor(255, 0, 0, 255);
    canvas_.setLineColor(0, 0, 0, 255);
    canvas_.setLineWidth(2);
    // At its middle the curve is at y = 35 / 4 - 25 / 2 + 35 / 4 = 5, far from the control point
    // at -25.
    canvas_.drawQuadCurve(5, 35, 20, -25, 35, 35);
    EXPECT_EQ(at(20, 20), kWhite);  // under the curve: no fill
    EXPECT_LT(at(20, 5).r, 100);    // the apex of the curve, y = 5
    fill(255, 255, 255, 255);
    struct P {
        double x, y;
    } pts[3] = {{5, 5.5}, {35, 5.5}, {35, 35}};
    canvas_.drawPolyline(pts, 3);
    EXPECT_EQ(at(20, 5).r, 0);
    EXPECT_EQ(at(25, 15), kWhite);
    // The same three points as a closed polygon are filled: (30, 10) lies inside the triangle that
    // the polyline left empty.
    canvas_.drawPolygon(pts, 3);
    EXPECT_EQ(at(30, 10), (Bgra{0, 0, 255, 255}));
}

TEST_F(CanvasShapes, GouraudMeshInterpolatesColours) {
    const MeshVertex v[3] = {{0, 0, packCanvasColor(255, 0, 0, 255)},
                             {40, 0, packCanvasColor(0, 255, 0, 255)},
                             {0, 40, packCanvasColor(0, 0, 255, 255)}};
    const MeshTriangle t{0, 1, 2};
    // With a triangle count of 0 the call returns 0 and draws nothing, even though valid arrays
    // are passed.
    EXPECT_EQ(canvas_.drawGouraudMesh(v, &t, 0), 0);
    EXPECT_EQ(changedPixels(), 0);

    canvas_.drawGouraudMesh(v, &t, 1);
    savePng("canvas_gouraud.png");
    // Each check is made close to a corner, where that corner's colour dominates. The centre of
    // pixel (1, 1) has a red weight of 1 - 3 / 40 = 0.925, about 236.
    EXPECT_GT(at(1, 1).r, 230);
    EXPECT_GT(at(37, 1).g, 220);
    EXPECT_GT(at(1, 37).b, 220);
    EXPECT_EQ(at(30, 30), kWhite);  // beyond the hypotenuse

    fill(255, 255, 255, 255);
    // The top byte, the alpha, is 0 in all three colours, so the other bytes must not show.
    const MeshVertex clear[3] = {{0, 0, 0x00FFFFFFu}, {40, 0, 0x0000FF00u}, {0, 40, 0x000000FFu}};
    canvas_.drawGouraudMesh(clear, &t, 1);
    EXPECT_EQ(changedPixels(), 0);
}

}  // namespace
