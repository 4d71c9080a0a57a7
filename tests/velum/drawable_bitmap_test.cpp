// Bitmaps made empty and sized to be drawn into, the pixel copy out of another
// context, and the whole-canvas clears of the drawing context.
#include <gtest/gtest.h>

#include <cstdint>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using namespace Velum;

namespace {

// Works for both row orders, since a negative stride walks backwards from firstRow; the product is
// taken in 64 bits. The coordinates are not checked and must lie inside the image.
uint8_t* pixelAt(const CanvasImage& image, int x, int y) { return image.firstRow + int64_t(y) * image.stride + 4 * x; }

// Writes the bytes straight to memory, past clip and blending. The array reference makes the
// compiler insist on room for exactly four values.
void setPixel(const CanvasImage& image, int x, int y, const uint8_t (&bgra)[4]) {
    uint8_t* p = pixelAt(image, x, y);
    for (int i = 0; i < 4; ++i) p[i] = bgra[i];
}

// Holds the one reference to a bitmap that starts without a size and gives it back when the test
// ends, also after a failed ASSERT.
struct Drawable {
    CBitmap* bitmap = new CBitmap();
    ~Drawable() { bitmap->forget(); }
};

}  // namespace

TEST(DrawableBitmap, AnUnsizedBitmapHasNoPixels) {
    Drawable d;
    EXPECT_FALSE(d.bitmap->isLoaded());
    EXPECT_EQ(d.bitmap->getWidth(), 0.0);
    EXPECT_EQ(d.bitmap->getHeight(), 0.0);
    const CanvasImage& image = d.bitmap->getImage();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.firstRow, nullptr);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.stride, 0);
    // The context and its canvas exist before there are pixels, so callers may fetch them first
    // and size the bitmap later.
    ASSERT_NE(d.bitmap->getDrawContext()->getCanvas(), nullptr);
    d.bitmap->getDrawContext()->clear();  // nothing bound: nothing happens
}

TEST(DrawableBitmap, SizingAgainLeavesOneAreaOfTheNewSizeBoundBottomUp) {
    Drawable d;
    d.bitmap->setSize(30, 20);
    // The second size differs in both directions, so a canvas still bound to the first area would
    // show in the pointers, stride or dimensions compared below.
    d.bitmap->setSize(64, 8);
    EXPECT_TRUE(d.bitmap->isLoaded());
    EXPECT_EQ(d.bitmap->getWidth(), 64.0);
    EXPECT_EQ(d.bitmap->getHeight(), 8.0);
    const CanvasImage& image = d.bitmap->getImage();
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 8u);
    // 64 pixels of 4 bytes make 256, negative because the rows are stored from the bottom up.
    EXPECT_EQ(image.stride, -256);
    EXPECT_EQ(image.firstRow, image.pixels + 256 * 7);  // row 0 on screen is the last row in memory

    CAggCanvas* canvas = d.bitmap->getCanvas();
    const CanvasImage& bound = canvas->getImage();
    EXPECT_EQ(bound.pixels, image.pixels);
    EXPECT_EQ(bound.firstRow, image.firstRow);
    EXPECT_EQ(bound.stride, image.stride);
    EXPECT_EQ(bound.width, 64u);
    EXPECT_EQ(bound.height, 8u);

    // The bitmap's own context draws into exactly this area: the top-left pixel of the
    // screen is the first pixel of the last row in memory.
    CDrawContext* context = d.bitmap->getDrawContext();
    context->clearToColor(CColor(0, 0, 0, 0));
    context->setFillColor(CColor(0, 0, 255, 255));
    context->drawRect(CRect(0, 0, 1, 1), kDrawFilled);
    EXPECT_EQ(context->getPixel(0, 0), CColor(0, 0, 255, 255));
    EXPECT_EQ(image.pixels[256 * 7 + 0], 255);  // blue byte
    EXPECT_EQ(context->getPixel(63, 7), CColor(0, 0, 0, 0));
    // The start of memory is the bottom-left pixel on screen; its alpha stays 0, so the rectangle
    // was not drawn upside down.
    EXPECT_EQ(image.pixels[3], 0);
}

TEST(DrawableBitmap, TheSizedConstructorBindsItsOwnContextToAZeroedArea) {
    CBitmap* bitmap = new CBitmap(5, 3);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    EXPECT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 5.0);
    EXPECT_EQ(bitmap->getHeight(), 3.0);
    const CanvasImage& image = bitmap->getImage();
    ASSERT_NE(image.pixels, nullptr);
    for (int i = 0; i < 5 * 3 * 4; ++i) EXPECT_EQ(image.pixels[i], 0) << i;
    CDrawContext* context = bitmap->getDrawContext();
    context->setFillColor(CColor(0, 255, 0, 255));
    // Covers just the bottom-right pixel of the 5 x 3 area. Its left neighbour is checked too, to
    // show that the colour doesn't spill over.
    context->drawRect(CRect(4, 2, 5, 3), kDrawFilled);
    EXPECT_EQ(pixelAt(image, 4, 2)[1], 255);
    EXPECT_EQ(pixelAt(image, 3, 2)[1], 0);
    bitmap->forget();

    // A negative width still gives a usable object, only without pixels, and it has to be released
    // like the others.
    CBitmap* refused = new CBitmap(-1, 4);
    EXPECT_FALSE(refused->isLoaded());
    EXPECT_EQ(refused->getImage().pixels, nullptr);
    refused->forget();
}

TEST(DrawableBitmap, GrabCopiesOnlyThePartInsideTheSourceUnblended) {
    Drawable source, target;
    source.bitmap->setSize(8, 8);
    target.bitmap->setSize(12, 12);
    const CanvasImage& from = source.bitmap->getImage();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) setPixel(from, x, y, {uint8_t(x), uint8_t(y), 10, 128});
    // An opaque grey that no source pixel has marks what the copy left alone.
    target.bitmap->getDrawContext()->clearToColor(CColor(200, 200, 200, 255));

    // Four columns and two rows of the rectangle lie left of and above the source.
    target.bitmap->grabFromContext(source.bitmap->getDrawContext(), CRect(-4, -2, 4, 6), CPoint(0, 0));

    const CanvasImage& to = target.bitmap->getImage();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const uint8_t* p = pixelAt(to, x, y);
            // The part cut off at the left and top also moves the start in the target, to (4, 2)
            // instead of (0, 0). Target pixel (5, 3) therefore holds source pixel (1, 1). The
            // rectangle is 8 x 8, so columns and rows from 8 on keep the grey.
            const bool copied = x >= 4 && x < 8 && y >= 2 && y < 8;
            if (copied) {
                EXPECT_EQ(p[0], x - 4) << x << "," << y;
                EXPECT_EQ(p[1], y - 2) << x << "," << y;
                EXPECT_EQ(p[2], 10);
                EXPECT_EQ(p[3], 128);  // the half-transparent source pixel, not blended
            } else {
                EXPECT_EQ(p[0], 200) << x << "," << y;
                EXPECT_EQ(p[3], 255) << x << "," << y;
            }
        }
    }
}

TEST(DrawableBitmap, GrabIntoAnUnsizedBitmapOrFromNothingDoesNothing) {
    Drawable source, target;
    source.bitmap->setSize(4, 4);
    // The target has no pixels, and the copy must not create them. The two calls further down
    // cover a missing source and a source without pixels.
    target.bitmap->grabFromContext(source.bitmap->getDrawContext(), CRect(0, 0, 4, 4), CPoint(0, 0));
    EXPECT_EQ(target.bitmap->getImage().pixels, nullptr);
    target.bitmap->setSize(4, 4);
    target.bitmap->grabFromContext(nullptr, CRect(0, 0, 4, 4), CPoint(0, 0));
    Drawable empty;
    target.bitmap->grabFromContext(empty.bitmap->getDrawContext(), CRect(0, 0, 4, 4), CPoint(0, 0));
    // The freshly sized area reads as transparent black, so a stray copy of other bytes into the
    // corner would show.
    EXPECT_EQ(target.bitmap->getDrawContext()->getPixel(0, 0), CColor(0, 0, 0, 0));
}

TEST(DrawableBitmap, ClearsFillTheWholeCanvasPastTheClipAndKeepTheStoredColours) {
    Drawable d;
    d.bitmap->setSize(10, 6);
    CDrawContext* context = d.bitmap->getDrawContext();
    context->setFillColor(CColor(1, 2, 3, 4));
    context->setFrameColor(CColor(5, 6, 7, 8));
    // Covers 4 of the 60 pixels; a clear that obeyed the clip would leave the other 56 unchanged.
    context->setClipRect(CRect(2, 2, 4, 4));
    context->clearToColor(CColor(90, 80, 70, 60));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(context->getPixel(x, y), CColor(90, 80, 70, 60)) << x << "," << y;
    // A clear takes its colour as an argument and must not leave it behind as the fill or frame
    // colour for later drawing.
    EXPECT_EQ(context->getFillColor(), CColor(1, 2, 3, 4));
    EXPECT_EQ(context->getFrameColor(), CColor(5, 6, 7, 8));
    context->clear();
    // Both corners lie outside the clip, which is still set here.
    EXPECT_EQ(context->getPixel(0, 0), CColor(0, 0, 0, 0));
    EXPECT_EQ(context->getPixel(9, 5), CColor(0, 0, 0, 0));
}

TEST(DrawableBitmap, DesaturateBlendsTheRectangleTowardGrey) {
    CBitmap* bitmap = new CBitmap(4, 2);
    CDrawContext* context = bitmap->getDrawContext();
    context->setFillColor(CColor(30, 60, 90, 255));
    context->drawRect(CRect(0, 0, 4, 2), kDrawFilled);
    const CanvasImage& image = bitmap->getImage();
    bitmap->desaturateRect(CRect(0, 0, 2, 1), 1.0f);
    // The right edge is excluded, so this touches column 2 alone, and column 3 serves as the
    // unchanged neighbour.
    bitmap->desaturateRect(CRect(2, 0, 3, 1), 0.5f);
    for (int x : {0, 1})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pixelAt(image, x, 0)[k], 60) << x;
    EXPECT_EQ(pixelAt(image, 2, 0)[2], 45);  // red half-way from 30 to 60
    EXPECT_EQ(pixelAt(image, 3, 0)[2], 30);
    // Row 1 lies below both rectangles and keeps its red of 30.
    EXPECT_EQ(pixelAt(image, 0, 1)[2], 30);
    bitmap->forget();
    CBitmap* empty = new CBitmap();
    empty->desaturateRect(CRect(0, 0, 10, 10), 1.0f);  // no pixels: nothing
    EXPECT_EQ(empty->getImage().pixels, nullptr);
    empty->forget();
}
