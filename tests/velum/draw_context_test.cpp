/*
 * Draws through a context into memory and checks either the pixels or the vertices left in the
 * canvas's path. The fixture's context has no frame and owns its bitmap; the last test borrows a
 * frame's canvas instead. Shapes, text and clip rectangles are given in local coordinates and
 * moved by the context's offset, while getPixel reads absolute ones. Offset, clip, colours, font
 * and master alpha stay set between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fake_pack.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CWin32Bitmap.h"

using namespace Velum;

namespace {

struct Vertex {
    double x, y;
};

// Must run before anything empties the path: drawRect and drawNormalizedPolygon leave theirs,
// drawPolygon does not. The low four bits hold the command and the higher ones flags, so an
// end-of-polygon entry masks to 15 and is skipped, as it has no position of its own.
std::vector<Vertex> pathOf(CAggCanvas* canvas) {
    std::vector<Vertex> out;
    for (unsigned i = 0; i < canvas->getPathVertexCount(); ++i) {
        Vertex v{};
        const unsigned cmd = canvas->getPathVertex(i, &v.x, &v.y);
        if ((cmd & 0x0F) == 1 || (cmd & 0x0F) == 2) out.push_back(v);  // move-to and line-to
    }
    return out;
}

// A context drawing into its own 1000 x 1000 bitmap.
struct ContextFixture : ::testing::Test {
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    // Releases the reference that new created; the context is reference counted and not deleted
    // directly.
    ~ContextFixture() override { ctx->forget(); }

    bool inked(int x, int y) const {
        const CColor c = ctx->getPixel(x, y);
        return c.alpha != 0 || c.red != 0 || c.green != 0 || c.blue != 0;
    }
    // Rows in [y0, y1) of the columns [x0, x1) that hold any ink.
    bool anyInk(int x0, int y0, int x1, int y1) const {
        // Both ranges exclude their end, so an empty or reversed area counts as having no ink.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inked(x, y)) return true;
        return false;
    }
};

}  // namespace

TEST_F(ContextFixture, WithoutAFrameItOwnsAThousandSquareBitmap) {
    EXPECT_EQ(ctx->getAbsoluteClipRect(), CRect(0, 0, 1000, 1000));
    ASSERT_NE(ctx->getBitmap(), nullptr);
    EXPECT_EQ(ctx->getBitmap()->getWidth(), 1000);
    EXPECT_EQ(ctx->getBitmap()->getHeight(), 1000);
    EXPECT_EQ(ctx->getFrameColor(), kColorWhite);
    EXPECT_EQ(ctx->getFillColor(), kColorBlack);
    EXPECT_EQ(ctx->getFontColor(), kColorWhite);
    EXPECT_EQ(ctx->getLineWidth(), 1.0);
    EXPECT_EQ(ctx->getFont(), getDefaultFontDesc());
    EXPECT_EQ(ctx->getCanvas()->getBlendMode(), 28);
    // The canvas's first row is the last row in memory (bottom-up image).
    ctx->setFillColor(kColorRed);
    ctx->drawRect(CRect(0, 0, 1000, 1), kDrawFilled);
    // A row is 1000 pixels of 4 bytes, so the last one starts at 999 * 4000. Byte 2 of a pixel is
    // red.
    const uint8_t* lastRow = ctx->getBitmap()->getPixels() + 999 * 4000;
    EXPECT_GT(lastRow[2], 200);
    EXPECT_EQ(ctx->getBitmap()->getPixels()[2], 0);
}

TEST_F(ContextFixture, OffsetIsAddedToShapesAndClip) {
    ctx->offset = CPoint(10, 20);
    ctx->drawRect(CRect(0, 0, 5, 5), kDrawFilled);
    const std::vector<Vertex> path = pathOf(ctx->getCanvas());
    ASSERT_GE(path.size(), 4u);
    // Comparing the bounds makes the check independent of the vertex the path starts at and of its
    // direction.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const Vertex& v : path) {
        minX = std::min(minX, v.x), minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
    }
    EXPECT_EQ(CRect(minX, minY, maxX, maxY), CRect(10, 20, 15, 25));

    ctx->setClipRect(CRect(0, 0, 5, 5));
    EXPECT_EQ(ctx->getAbsoluteClipRect(), CRect(10, 20, 15, 25));
    CRect local;
    // Reading the clip back takes the offset off again: (10, 20, 15, 25) becomes (0, 0, 5, 5).
    EXPECT_EQ(ctx->getClipRect(local), CRect(0, 0, 5, 5));
    ctx->resetClipRect();
    // The reset clip is the full 1000 x 1000 area moved by the offset, so it reaches past the
    // bitmap's right and bottom edges.
    EXPECT_EQ(ctx->getAbsoluteClipRect(), CRect(10, 20, 1010, 1020));
}

TEST_F(ContextFixture, DrawModeSelectsAdditiveOrPlainBlending) {
    // Mode 12 contains the bit of mode 4 (8 + 4) and still gets plain blending, so the mode is
    // compared as a whole value, not tested as a flag. The getter returns the mode as it was set.
    const struct { int32_t mode, blend; } cases[] = {{4, 12}, {3, 28}, {0, 28}, {12, 28}};
    for (const auto& c : cases) {
        ctx->setDrawMode(c.mode);
        EXPECT_EQ(ctx->getDrawMode(), c.mode);
        EXPECT_EQ(ctx->getCanvas()->getBlendMode(), c.blend) << "mode " << c.mode;
    }
}

TEST_F(ContextFixture, ArcAnglesArriveInRadians) {
    ctx->offset = CPoint(5, 5);
    // The second angle is a sweep added to the first: 90 + 180 ends at 270 degrees. The moved
    // rectangle has its centre at (55, 30) and radii 50 and 25, and y grows downwards, so the arc
    // starts at y = 30 + 25 = 55 and ends at y = 30 - 25 = 5.
    ctx->drawArc(CRect(0, 0, 100, 50), 90, 180, kDrawStroked);
    double x = 0, y = 0;
    CAggCanvas* canvas = ctx->getCanvas();
    ASSERT_GT(canvas->getPathVertexCount(), 2u);
    canvas->getPathVertex(0, &x, &y);  // start at pi/2: straight below the centre (55, 30)
    EXPECT_NEAR(x, 55, 1e-9);
    EXPECT_NEAR(y, 55, 1e-9);
    canvas->getPathVertex(canvas->getPathVertexCount() - 1, &x, &y);  // end at 3 pi/2
    EXPECT_NEAR(x, 55, 1e-9);
    EXPECT_NEAR(y, 5, 1e-9);
}

TEST_F(ContextFixture, StrokedShapeLeavesTheCanvasFillTransparent) {
    ctx->setFillColor(kColorRed);
    // Drawing only the outline makes the canvas's own fill colour transparent and leaves it so;
    // the next filled polygon therefore paints nothing.
    ctx->drawRect(CRect(0, 0, 10, 10), kDrawStroked);
    const CPoint triangle[] = {{100, 100}, {200, 100}, {150, 200}};
    ctx->drawPolygon(triangle, 3, kDrawFilled, true, false);
    EXPECT_FALSE(anyInk(140, 120, 160, 140));

    // The same red as before must still reach the canvas. A setter that skipped unchanged colours
    // would leave the fill transparent. The pixel checked next is well inside: at y = 130 the
    // triangle spans x from 115 to 185.
    ctx->setFillColor(kColorRed);  // a fill colour set again paints
    ctx->drawPolygon(triangle, 3, kDrawFilled, true, false);
    EXPECT_TRUE(inked(150, 130));
    EXPECT_EQ(ctx->getCanvas()->getPathVertexCount(), 0u);  // the polygon empties the path
}

TEST_F(ContextFixture, NormalizedPolygonMapsIntoTheRectPlusOffset) {
    ctx->offset = CPoint(3, 4);
    const CPoint points[] = {{0, 0}, {1, 0}, {1, 1}};
    // A point is scaled by the rectangle's size, then moved by its corner and the offset: (1, 1)
    // gives x = 1 * 100 + 10 + 3 = 113 and y = 1 * 50 + 10 + 4 = 64.
    ctx->drawNormalizedPolygon(points, 3, CRect(10, 10, 110, 60), kDrawFilled);
    const std::vector<Vertex> path = pathOf(ctx->getCanvas());
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].x, 13);
    EXPECT_EQ(path[0].y, 14);
    EXPECT_EQ(path[1].x, 113);
    EXPECT_EQ(path[1].y, 14);
    EXPECT_EQ(path[2].x, 113);
    EXPECT_EQ(path[2].y, 64);
}

TEST_F(ContextFixture, GetPixelReadsBlueGreenRedAlphaBytes) {
    const CanvasImage& image = ctx->getCanvas()->getImage();
    // The stride is negative in a bottom-up image, so going down the screen steps backwards in
    // memory from firstRow.
    uint8_t* p = image.firstRow + 7 * image.stride + 3 * 4;
    const uint8_t bytes[4] = {10, 20, 30, 40};
    std::memcpy(p, bytes, 4);
    // Coordinates are cut to whole pixels, (3.9, 7.2) to (3, 7), and the colour's arguments run
    // red, green, blue, alpha, the reverse of the first three bytes.
    EXPECT_EQ(ctx->getPixel(3.9, 7.2), CColor(30, 20, 10, 40));
}

// With a = 64 a colour channel moves a quarter of the way, the change cut to a whole number: red
// 100 + 25 = 125, green 50 - 12 = 38, blue 0 + 62 = 62. Alpha grows as 128 + 64 - 32 = 160.
TEST_F(ContextFixture, DrawPointBlendsOnePixelByColourAndMasterAlpha) {
    struct Case {
        CColor before, color;
        float master;
        CColor after;
    } const cases[] = {
        {CColor(100, 50, 0, 128), CColor(200, 0, 250, 255), 1.0f, CColor(200, 0, 250, 255)},  // written exactly
        {CColor(100, 50, 0, 128), CColor(200, 0, 250, 0), 1.0f, CColor(100, 50, 0, 128)},     // nothing
        {CColor(100, 50, 0, 128), CColor(200, 0, 250, 128), 1.0f, CColor(125, 38, 62, 160)},  // a = 64
        {CColor(0, 0, 0, 0), CColor(200, 0, 250, 255), 0.5f, CColor(99, 0, 124, 127)},        // a = 127
        {CColor(0, 0, 0, 0), CColor(200, 0, 250, 255), 0.0f, CColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // The previous row's master alpha is still set, so it goes back to 1 before the background
        // is laid down.
        ctx->setGlobalAlpha(1.0f);
        ctx->clearToColor(c.before);
        ctx->setGlobalAlpha(c.master);
        ctx->drawPoint(40, 31, c.color);
        // The point lands one row above the y it was given: 31 colours row 30, and row 31 keeps
        // the background.
        EXPECT_EQ(ctx->getPixel(40, 30), c.after) << int(c.color.alpha) << " at " << c.master;
        EXPECT_EQ(ctx->getPixel(40, 31), c.before);
        EXPECT_EQ(ctx->getPixel(41, 30), c.before);
    }
}

TEST_F(ContextFixture, DrawPointAddsTheOffsetAndKeepsToTheClipEdgesIncluded) {
    const CColor red(255, 0, 0, 255);
    ctx->offset = CPoint(10, 20);
    ctx->drawPoint(5, 6, red);
    // 5 + 10 gives column 15; 6 + 20 gives 26, which is row 25 after the one-row shift.
    EXPECT_EQ(ctx->getPixel(15, 25), red);
    EXPECT_FALSE(anyInk(0, 0, 15, 1000));
    EXPECT_FALSE(anyInk(16, 0, 1000, 1000));
    // The red pixel at (15, 25) lies inside the area counted at the end and would spoil the total.
    ctx->clear();

    ctx->offset = CPoint(0, 0);
    ctx->setClipRect(CRect(10, 10, 20, 20));
    // After the one-row shift the first two points hit opposite corners of the clip, (10, 10) and
    // (20, 20), and are drawn. The next four miss it by one pixel on the left, right, top and
    // bottom. NaN and 1e300 must be rejected before they become integers, since C++ leaves that
    // conversion undefined.
    for (const CPoint p : {CPoint(10, 11), CPoint(20, 21), CPoint(9, 15), CPoint(21, 21), CPoint(15, 10),
                           CPoint(15, 22), CPoint(std::nan(""), 15), CPoint(15, 1e300)})
        ctx->drawPoint(p.x, p.y, red);
    EXPECT_EQ(ctx->getPixel(10, 10), red);
    EXPECT_EQ(ctx->getPixel(20, 20), red);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) inked += this->inked(x, y);
    EXPECT_EQ(inked, 2);
}

TEST(PixelOperations, DesaturateAndScale) {
    uint8_t pixels[3 * 2 * 4];
    for (int i = 0; i < 6; ++i) {
        uint8_t* p = pixels + i * 4;
        p[0] = 90, p[1] = 60, p[2] = 30, p[3] = 200;  // blue, green, red, alpha
    }
    // A stride of +12 makes this image top-down, so row 1 starts at byte 12.
    const CanvasImage image = makeCanvasImage(pixels, 3, 2, 12);
    const CanvasImage* binding = &image;

    // Amount 0 leaves the pixels alone; amount 1 turns 90, 60, 30 into the grey 60 and keeps
    // alpha.
    desaturateBitmapRect(binding, CRect(0, 0, 3, 2), 0.0f);
    EXPECT_EQ(pixels[0], 90);
    desaturateBitmapRect(binding, CRect(3, 1, 1, -5), 1.0f);  // normalised and clipped: columns 1, 2 of row 0
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12),
              (std::vector<uint8_t>{90, 60, 30, 200, 60, 60, 60, 200, 60, 60, 60, 200}));
    EXPECT_EQ(pixels[12], 90);  // row 1 untouched

    // Scaling covers alpha as well as the colours: 200 becomes 100.
    scaleBitmapRect(binding, CRect(0, 1, 1, 2), 0.5f);
    EXPECT_EQ(std::vector<uint8_t>(pixels + 12, pixels + 16), (std::vector<uint8_t>{45, 30, 15, 100}));
    desaturateBitmapRect(binding, CRect(-100, -100, 100, 100), 0.5f);  // far outside: clipped, no overrun
    // Byte 16 is the blue of column 1, row 1, which no earlier call changed: half-way from 90 to
    // 60 is 75.
    EXPECT_EQ(pixels[16], 75);
}

TEST_F(ContextFixture, ColourSettersNeedACanvas) {
    ctx->setCanvas(nullptr);
    ctx->setFillColor(kColorRed);
    ctx->setFrameColor(kColorRed);
    // Without a canvas the setters don't even store the colour, so the getters still give the
    // initial values.
    EXPECT_EQ(ctx->getFillColor(), kColorBlack);
    EXPECT_EQ(ctx->getFrameColor(), kColorWhite);
    ctx->drawRect(CRect(0, 0, 5, 5), kDrawFilled);  // draws nothing, does not crash
    EXPECT_EQ(ctx->getStringWidth("abc"), 0.0);
    EXPECT_EQ(ctx->getPixel(1, 1), CColor(0, 0, 0, 0));
}

TEST_F(ContextFixture, StringsKeepTheClipAndRightAlignAtTheRectEdge) {
    ctx->setFont(getDefaultFontDesc(), 20.0, 0);
    ctx->setFillColor(kColorWhite);
    ctx->offset = CPoint(1, 2);
    ctx->setClipRect(CRect(0, 0, 500, 500));
    const CRect before = ctx->getAbsoluteClipRect();
    // Alignment 2 is right. The text is clipped to its rectangle while it is drawn, and the
    // caller's clip must be back afterwards.
    ctx->drawString("MMMM", CRect(100, 100, 300, 140), false, 2);
    EXPECT_EQ(ctx->getAbsoluteClipRect(), before);
    const double width = ctx->getStringWidth("MMMM");
    ASSERT_GT(width, 20.0);
    // Ink ends at the right edge (plus the offset) and starts about one text width before it.
    EXPECT_TRUE(anyInk(301 - 6, 102, 301, 142));
    EXPECT_FALSE(anyInk(301, 102, 320, 142));
    // The expected left end is the right edge less the measured width, with four pixels of slack
    // for glyphs that don't start exactly at their origin.
    EXPECT_FALSE(anyInk(101, 102, static_cast<int>(301 - width) - 4, 142));
    // The last row of the rect is clipped away.
    ctx->drawString("MMMM", CRect(100, 200, 300, 201), false, 0);
    EXPECT_FALSE(anyInk(100, 190, 310, 215));
    ctx->setFont(getDefaultFontDesc(), 12.0, 0);
}

TEST_F(ContextFixture, MultiLineTextDrawsWhatFitsFromTheTopOrCentresTheBlock) {
    ctx->setFont(getDefaultFontDesc(), 20.0, 0);
    ctx->setFillColor(kColorWhite);
    const int h = static_cast<int>(ctx->getCanvas()->getFontHeight());
    ASSERT_GT(h, 0);

    // Room for two of three lines: the first two, from the top; the third is not drawn.
    const int top = 100;
    // A line is drawn only if it fits whole. With h = 20 the rectangle is 50 high, and a third
    // line would need 60, so it is left out rather than cut.
    ctx->drawStringMultiLine("HH\nHH\nHH", CRect(0, top, 200, top + 2 * h + h / 2), false, 0);
    EXPECT_TRUE(anyInk(0, top, 200, top + h + 2));
    EXPECT_TRUE(anyInk(0, top + h, 200, top + 2 * h + 2));
    EXPECT_FALSE(anyInk(0, top + 2 * h + 2, 200, top + 3 * h));

    // Room for five lines: three lines centred, one line height empty above and below.
    const int top2 = 400;
    // The spare height is split evenly: (5h - 3h) / 2 = h, so the lines start at h, 2h and 3h
    // below the top.
    ctx->drawStringMultiLine("HH\nHH\nHH", CRect(0, top2, 200, top2 + 5 * h), false, 0);
    EXPECT_FALSE(anyInk(0, top2, 200, top2 + h));
    EXPECT_TRUE(anyInk(0, top2 + h, 200, top2 + 2 * h + 2));
    EXPECT_TRUE(anyInk(0, top2 + 3 * h, 200, top2 + 4 * h + 2));
    EXPECT_FALSE(anyInk(0, top2 + 4 * h + 2, 200, top2 + 5 * h));
    ctx->setFont(getDefaultFontDesc(), 12.0, 0);
}

TEST(FrameContext, BorrowsTheFrameCanvasAndCopiesToTheDevice) {
    CFrame* frame = new CFrame(CRect(0, 0, 40, 30), nullptr, nullptr);
    {
        CDrawContext* ctx = new CDrawContext(frame, nullptr, nullptr);
        EXPECT_EQ(ctx->getCanvas(), frame->getCanvas());
        EXPECT_EQ(ctx->getBitmap(), frame->getOffscreenBitmap());
        EXPECT_EQ(ctx->getAbsoluteClipRect(), CRect(0, 0, 40, 30));
        HDC dc = qor_platform::createMemoryDC(40, 30);
        // Drops calls recorded earlier, so that the count covers the copy alone.
        qor_platform::clearGdiCalls();
        ctx->copyToDevice(dc);
        const auto calls = qor_platform::gdiCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "SetDIBitsToDevice");
        qor_platform::deleteMemoryDC(dc);
        ctx->forget();  // leaves the frame's canvas alone
    }
    ASSERT_NE(frame->getCanvas(), nullptr);
    // Writing to the canvas after the context is gone would touch freed memory if the context had
    // released what it borrowed.
    frame->getCanvas()->clearToColor(1, 2, 3, 4);
    frame->forget();
}
