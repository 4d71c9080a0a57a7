/*
 * Pins the behaviour of the basic value types with worked numbers: rectangles, colours, tick
 * timing and key codes. Most tests feed literal inputs and compare exact results, so a change in
 * rounding, clamping or edge handling shows up at once. The colour functions write into an output
 * argument, and the blending ones also return the result. No state is shared between the tests.
 */
#include <cstddef>

#include <gtest/gtest.h>

#include "velum/VelumTypes.h"

using namespace Velum;

// Left and top edges belong to the rectangle, right and bottom do not, so two rectangles that
// share an edge never both claim a point on it.
TEST(Rect, PointInsideExcludesRightAndBottomEdges) {
    const CRect r(0, 0, 10, 10);
    EXPECT_FALSE(r.pointInside(CPoint(10, 5)));
    EXPECT_FALSE(r.pointInside(CPoint(5, 10)));
    EXPECT_TRUE(r.pointInside(CPoint(0, 0)));
    EXPECT_TRUE(r.pointInside(CPoint(9.999, 9.999)));
}

TEST(Rect, BoundOfDisjointRectanglesIsEmptyNeverNegative) {
    CRect r(0, 0, 10, 10);
    // The larger left is 20 and the smaller right is 10; the right edge is raised to the left one,
    // so the width becomes 0 rather than -10.
    r.bound(CRect(20, 20, 30, 30));
    EXPECT_EQ(r, CRect(20, 20, 20, 20));
    EXPECT_TRUE(r.isEmpty());

    CRect overlap(0, 0, 10, 10);
    overlap.bound(CRect(5, -5, 15, 5));
    EXPECT_EQ(overlap, CRect(5, 0, 10, 5));
}

TEST(Rect, OffsetToFitInsideShiftsByFirstOffendingEdge) {
    struct Case {
        CRect rect;
        CPoint shift;
    };
    const CRect bounds(0, 0, 100, 100);
    const Case cases[] = {
        {CRect(-5, 0, 5, 10), CPoint(5, 0)},
        {CRect(95, 95, 105, 105), CPoint(-5, -5)},
        {CRect(-10, 0, 200, 10), CPoint(10, 0)},  // wider than the bounds: left edge wins
        {CRect(10, 10, 20, 20), CPoint(0, 0)},
    };
    for (const Case& c : cases) {
        CRect r = c.rect;
        // The shift is both applied to the rectangle and returned. In the second case 105 passes
        // 100 by 5, which gives -5 on each axis.
        const CPoint shift = r.offsetToFitInside(bounds);
        EXPECT_EQ(shift, c.shift);
        CRect expected = c.rect;
        expected.offset(c.shift);
        EXPECT_EQ(r, expected);
    }
}

TEST(Rect, GeometryHelpers) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.getCenter(), CPoint(20, 40));
    EXPECT_EQ(r.getTopRight(), CPoint(30, 20));
    // moveTo keeps the size of 20 x 40, and setSize keeps the top left corner.
    r.moveTo(CPoint(0, 0));
    EXPECT_EQ(r, CRect(0, 0, 20, 40));
    r.setSize(CPoint(5, 6));
    EXPECT_EQ(r, CRect(0, 0, 5, 6));
    EXPECT_TRUE(CRect(5, 0, 5, 10).isEmpty());
    EXPECT_TRUE(CRect(0, 10, 5, 10).isEmpty());
}

TEST(Colour, DefaultIsOpaqueWhiteAndPremultiplyTruncates) {
    EXPECT_EQ(CColor(), CColor(255, 255, 255, 255));
    CColor out;
    // The result is opaque in all three cases, even for alpha 0. In the last one 100 * 64 / 255 =
    // 25.1 gives 25 and 3 * 64 / 255 = 0.75 gives 0.
    EXPECT_EQ(premultiplyColor(out, CColor(200, 100, 50, 0)), CColor(0, 0, 0, 255));
    EXPECT_EQ(premultiplyColor(out, CColor(255, 255, 255, 128)), CColor(128, 128, 128, 255));
    EXPECT_EQ(premultiplyColor(out, CColor(100, 3, 200, 64)), CColor(25, 0, 50, 255));
}

TEST(Colour, HsvToRgbSectorsAndLimits) {
    struct Case {
        double h, s, v;
        CColor rgb;
    };
    const Case cases[] = {
        {360, 1, 1, CColor(255, 0, 0, 9)},        {0, 0, 0.5, CColor(127, 127, 127, 9)},
        {120, 1, 1, CColor(0, 255, 0, 9)},        {240, 1, 1, CColor(0, 0, 255, 9)},
        {60, 1, 1, CColor(255, 255, 0, 9)},       {300, 1, 1, CColor(255, 0, 255, 9)},
        {-60, 1, 1, CColor(255, 0, 255, 9)},       // brought into range by adding 360
        {30, 0.5, 2.0, CColor(255, 191, 128, 9)},  // value capped at 1: p=0.5, t=0.75
        {200, 1, 0, CColor(0, 0, 0, 9)},
    };
    for (const Case& c : cases) {
        // The starting alpha of 9 must survive, which shows that only red, green and blue are
        // written.
        CColor out(1, 2, 3, 9);
        hsvToRgb(out, c.h, c.s, c.v);
        EXPECT_EQ(out, c.rgb) << "hue " << c.h << " sat " << c.s << " value " << c.v;
    }
}

TEST(Colour, MixColorsClampsAndTruncates) {
    const CColor a(0, 100, 200, 255), b(255, 0, 100, 0);
    CColor out;
    EXPECT_EQ(mixColors(out, a, b, -1.0f), a);
    EXPECT_EQ(mixColors(out, a, b, 1.0f), b);
    EXPECT_EQ(mixColors(out, a, b, 7.0f), b);
    // Alpha is mixed like the other channels: halfway between 255 and 0 is 127.5, cut to 127.
    EXPECT_EQ(mixColors(out, a, b, 0.5f), CColor(127, 50, 150, 127));
}

TEST(Timing, ElapsedTickFractionClampsAndAdvances) {
    // A factor of 6 makes 360 ticks a full unit, so 180 ticks give 0.5 and 361 are held at 1. Each
    // call also moves last to the current tick.
    uint32_t last = 1000;
    EXPECT_EQ(elapsedTickFraction(last, 6.0f, 900), 0.0f);  // last tick in the future
    EXPECT_EQ(last, 900u);
    EXPECT_FLOAT_EQ(elapsedTickFraction(last, 6.0f, 900 + 180), 0.5f);
    EXPECT_EQ(last, 1080u);
    EXPECT_EQ(elapsedTickFraction(last, 6.0f, 1080 + 361), 1.0f);
    // From 0xFFFFFF00 to the wrap are 256 ticks and 104 more follow, 360 in all. The last tick is
    // the larger number here, yet must not be taken for one in the future.
    last = 0xFFFFFF00u;  // across the wrap of the tick counter
    EXPECT_FLOAT_EQ(elapsedTickFraction(last, 6.0f, 0x00000068u), 1.0f);
}

TEST(Palette, NamedColours) {
    EXPECT_EQ(kColorTransparent, CColor(255, 255, 255, 0));
    EXPECT_EQ(kColorGrey, CColor(127, 127, 127, 255));
    EXPECT_EQ(kColorMintVeil, CColor(200, 250, 240, 15));
    EXPECT_EQ(kColorLavender130, CColor(161, 163, 193, 130));
    EXPECT_EQ(kColorNavy, CColor(42, 43, 69, 255));
}

TEST(KeyCode, LayoutAndNumbering) {
    // The layout is checked at compile time, so reordering or resizing the fields breaks the
    // build.
    static_assert(sizeof(CKeyCode) == 8);
    static_assert(offsetof(CKeyCode, virt) == 4 && offsetof(CKeyCode, modifier) == 5);
    // Sampled along the whole enumeration: a key inserted in the middle shifts the later numbers
    // and fails here.
    EXPECT_EQ(VKEY_TAB, 2);
    EXPECT_EQ(VKEY_SPACE, 7);
    EXPECT_EQ(VKEY_END, 9);
    EXPECT_EQ(VKEY_SNAPSHOT, 20);
    EXPECT_EQ(VKEY_NUMPAD0, 24);
    EXPECT_EQ(VKEY_DIVIDE, 39);
    EXPECT_EQ(VKEY_F1, 40);
    EXPECT_EQ(VKEY_F12, 51);
    EXPECT_EQ(VKEY_EQUALS, 57);
}
