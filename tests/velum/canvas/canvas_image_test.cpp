// Image drawing of the canvas.
#include <agg_color_rgba.h>
#include <agg_pixfmt_rgba.h>

#include "tests/velum/canvas/canvas_fixture.h"

using canvas_test::Bgra;
using canvas_test::CanvasTest;

namespace {

// A premultiplied image with distinct pixels, some of them half transparent.
struct TestImage {
    // The image refers to bytes instead of owning pixels: tests below edit bytes after
    // construction and expect the edit to be drawn. So bytes must not be resized while image is in
    // use.
    TestImage(unsigned w, unsigned h) : width(w), height(h), bytes(size_t(w) * h * 4) {
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                uint8_t* p = &bytes[(size_t(y) * w + x) * 4];
                // Pixels whose x + y is a multiple of 3 are half transparent. At (0, 0) the alpha
                // is 128 and blue is 50 * 128 / 255 = 25; (1, 1) is opaque, and several tests rely
                // on that when they expect it unchanged over any background.
                const unsigned a = (x + y) % 3 == 0 ? 128 : 255;
                // Channels of 50..249 stay nonzero after premultiplication.
                p[0] = uint8_t(((x * 29 + y * 7) % 200 + 50) * a / 255);
                p[1] = uint8_t(((x * 13 + y * 31) % 200 + 50) * a / 255);
                p[2] = uint8_t(((200 + x * 5 + y * 3) % 200 + 50) * a / 255);
                p[3] = uint8_t(a);
            }
        }
        image = makeCanvasImage(bytes.data(), w, h, int(w * 4));
    }
    Bgra at(unsigned x, unsigned y) const {
        const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    unsigned width, height;
    std::vector<uint8_t> bytes;
    CanvasImage image;
};

class CanvasImages : public CanvasTest {
protected:
    void SetUp() override { bind(24, 24); }
    // Counts nonzero bytes, not pixels, so it means something only after the buffer was zeroed. A
    // drawn TestImage pixel adds 4, because none of its bytes is zero.
    int changedPixels() const {
        int n = 0;
        for (uint8_t b : pixels_) n += b != 0;
        return n;
    }
};

TEST_F(CanvasImages, BlendImageRectTruncatesTheTargetPoint) {
    TestImage img(2, 2);
    struct Case {
        double x, y;
        int X, Y;
    };
    // Truncation goes toward zero, not down: 10.9 becomes 10 and -0.5 becomes 0. Rounding down
    // would put the second image at -1 and cut off its first row and column.
    for (const Case c : {Case{10.9, 3.2, 10, 3}, Case{-0.5, -0.5, 0, 0}}) {
        fill(0, 0, 0, 0);
        canvas_.blendImageRect(img.image, 0, 0, 1, 1, c.x, c.y, 255);
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 2; ++x) EXPECT_EQ(at(c.X + int(x), c.Y + int(y)), img.at(x, y)) << c.x;
        // 2 * 2 pixels of 4 nonzero bytes each, so nothing was painted outside the target.
        EXPECT_EQ(changedPixels(), 16) << c.x;
    }
}

TEST_F(CanvasImages, BlendImageRectClipsItsSourceRectangle) {
    TestImage img(4, 4);
    // A reversed source range counts as empty; its ends are not swapped.
    canvas_.blendImageRect(img.image, 3, 0, 1, 3, 5, 5, 255);  // srcX2 < srcX1
    EXPECT_EQ(changedPixels(), 0);
    // Source columns -2 to 1 map to x = 5 to 8. Columns -2 and -1 don't exist, so 5 and 6 stay
    // clear while column 0 keeps its place at 5 + 2 = 7 instead of sliding to 5.
    canvas_.blendImageRect(img.image, -2, 0, 1, 0, 5, 5, 255);  // part outside the image
    EXPECT_EQ(at(7, 5), img.at(0, 0));                          // column 0 lands at X - srcX1
    EXPECT_EQ(at(8, 5), img.at(1, 0));
    EXPECT_EQ(at(6, 5), (Bgra{0, 0, 0, 0}));
}

TEST_F(CanvasImages, OpacityIsAlphaTimesMasterAlphaTruncated) {
    TestImage img(3, 3);
    fill(40, 80, 120, 255);
    // 255 * 0.5 = 127.5 is cut to 127. The draw must therefore equal the later one with alpha 127
    // at full master alpha, and differ from the one with 128, which rounding would have given.
    canvas_.setMasterAlpha(0.5);
    canvas_.blendImage(img.image, 0, 0, 255);
    const std::vector<uint8_t> halved = pixels_;

    fill(40, 80, 120, 255);
    canvas_.setMasterAlpha(1.0);
    canvas_.blendImage(img.image, 0, 0, 127);
    EXPECT_EQ(halved, pixels_);

    fill(40, 80, 120, 255);
    canvas_.blendImage(img.image, 0, 0, 128);
    EXPECT_NE(halved, pixels_);

    // One premultiplied source-over at that cover.
    agg::int8u expect[4] = {40, 80, 120, 255};
    // The buffer still holds the draw with alpha 128, hence the cover of 128 below. blend_pix
    // takes the source as r, g, b, a, although expect is laid out as b, g, r, a.
    const Bgra s = img.at(1, 1);
    agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>::blend_pix(expect, agg::int8u(s.r), agg::int8u(s.g),
                                                                  agg::int8u(s.b), agg::int8u(s.a), 128);
    EXPECT_EQ(at(1, 1), (Bgra{expect[0], expect[1], expect[2], expect[3]}));
}

TEST_F(CanvasImages, CopyImageRectCopiesBytesVerbatim) {
    TestImage img(4, 4);
    fill(9, 9, 9, 9);
    // The target x of 20.7 truncates to 20, and the inclusive source rectangle is 2 pixels wide,
    // so x = 22 keeps the background.
    canvas_.copyImageRect(img.image, 1, 1, 2, 2, 20.7, 0);
    EXPECT_EQ(at(20, 0), img.at(1, 1));
    EXPECT_EQ(at(21, 1), img.at(2, 2));
    EXPECT_EQ(at(22, 0), (Bgra{9, 9, 9, 9}));
    // Only source columns and rows 0 and 1 fit into the 24 by 24 buffer, which makes (23, 23)
    // source pixel (1, 1).
    canvas_.copyImage(img.image, 22, 22);  // clipped to the buffer
    EXPECT_EQ(at(23, 23), img.at(1, 1));
}

TEST_F(CanvasImages, OneToOneTransformReproducesTheSource) {
    TestImage img(8, 8);
    for (int filter : {kCanvasFilterNearest, kCanvasFilterBilinear}) {
        fill(0, 0, 0, 0);
        canvas_.setImageFilter(filter);
        canvas_.setImageBlendMode(kCanvasBlendDst);
        // The blend colour is combined with each image pixel before that pixel is drawn. The dst
        // mode keeps the image pixel, and an alpha of 255 leaves it unscaled, so the source should
        // come through exactly.
        canvas_.setImageBlendColor(0xFF0000FFu);
        // The last four numbers are the two corners of the target. It is 8 by 8 like the source,
        // so both filters must hit the source pixels exactly, without mixing neighbours.
        canvas_.transformImage(img.image, 0, 0, 8, 8, 4, 5, 12, 13);
        int differing = 0;
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x) differing += !(at(4 + int(x), 5 + int(y)) == img.at(x, y));
        EXPECT_EQ(differing, 0) << filter;
        EXPECT_EQ(changedPixels(), 8 * 8 * 4) << filter;
    }
    // The destination rectangle stays the current path.
    EXPECT_EQ(canvas_.getPathVertexCount(), 5u);
}

TEST_F(CanvasImages, BlendColourAlphaScalesEveryChannel) {
    TestImage img(4, 4);
    canvas_.setImageBlendMode(kCanvasBlendDst);
    // The top byte is the alpha, here 128. In dst mode the colour's other bytes have no effect,
    // and only this alpha scales the premultiplied pixel: an alpha of 255 becomes (255 * 128) >> 8
    // = 127.
    canvas_.setImageBlendColor(0x800000FFu);
    canvas_.transformImage(img.image, 0, 0, 4, 4, 0, 0, 4, 4);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            const Bgra s = img.at(x, y);
            EXPECT_EQ(at(int(x), int(y)),
                      (Bgra{(s.b * 128) >> 8, (s.g * 128) >> 8, (s.r * 128) >> 8, (s.a * 128) >> 8}));
        }
    }
}

TEST_F(CanvasImages, BlendColourIsCompositedOntoTheImagePixel) {
    TestImage img(2, 1);
    canvas_.setImageBlendMode(kCanvasBlendSrc);  // src: the colour, premultiplied by the pixel's alpha
    canvas_.setImageBlendColor(packCanvasColor(10, 20, 30, 255));
    canvas_.transformImage(img.image, 0, 0, 2, 1, 0, 0, 2, 1);
    for (unsigned x = 0; x < 2; ++x) {
        const int a = img.at(x, 0).a;
        // Adding 255 before the shift keeps opaque colours exact: (30 * 255 + 255) >> 8 = 30. For
        // the half transparent pixel at x = 0 it gives (30 * 128 + 255) >> 8 = 15.
        EXPECT_EQ(at(int(x), 0), (Bgra{(30 * a + 255) >> 8, (20 * a + 255) >> 8, (10 * a + 255) >> 8, a}));
    }
}

TEST_F(CanvasImages, MirroredAndDegenerateDestinations) {
    TestImage img(4, 2);
    canvas_.setImageBlendMode(kCanvasBlendDst);
    canvas_.setImageBlendColor(0xFF0000FFu);
    canvas_.setImageFilter(kCanvasFilterNearest);
    // The target runs from x = 14 down to 10, so source column 0 lands in pixel 13 and column 3 in
    // pixel 10.
    canvas_.transformImage(img.image, 0, 0, 4, 2, 14, 0, 10, 2);  // right to left
    for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(at(13 - int(x), 1), img.at(x, 1)) << x;

    fill(0, 0, 0, 0);
    canvas_.transformImage(img.image, 0, 0, 4, 2, 5, 5, 5, 9);  // zero width
    canvas_.transformImage(img.image, 0, 0, 0, 2, 5, 5, 9, 9);  // zero-size source
    EXPECT_EQ(changedPixels(), 0);
    // Nothing was painted, yet a closed four-corner path of 5 entries is still in place.
    EXPECT_EQ(canvas_.getPathVertexCount(), 5u);
}

TEST_F(CanvasImages, ScaledBordersFadeTowardTheirFilterBackground) {
    // The 32 by 32 target below doesn't fit the 24 by 24 buffer from SetUp.
    bind(40, 40);
    TestImage img(16, 16);
    for (size_t i = 0; i < img.bytes.size(); ++i) img.bytes[i] = 255;  // opaque white
    struct Case {
        int filter;
        bool towardTransparent;
    };
    for (const Case c : {Case{kCanvasFilterBilinear, true}, Case{kCanvasFilterHanning, false},
                         Case{kCanvasFilterBicubic, false}, Case{kCanvasFilterBlackman, false}}) {
        fill(0, 0, 0, 0);
        canvas_.setImageFilter(c.filter);
        canvas_.setImageBlendMode(kCanvasBlendDst);
        canvas_.setImageBlendColor(0xFF0000FFu);
        // At twice the size, the filter for a border pixel such as (0, 16) reaches past the image,
        // while (16, 16) sees white only.
        canvas_.transformImage(img.image, 0, 0, 16, 16, 0, 0, 32, 32);
        const Bgra edge = at(0, 16);
        const Bgra middle = at(16, 16);
        EXPECT_GE(middle.r, 250) << c.filter;
        EXPECT_GE(middle.a, 250) << c.filter;
        // With bilinear the surroundings act as transparent, so the alpha of the edge drops. With
        // the other filters they act as opaque black: alpha stays near 255 and only the colour
        // darkens.
        if (c.towardTransparent) {
            EXPECT_LT(edge.a, 230) << c.filter;
        } else {
            EXPECT_GE(edge.a, 250) << c.filter;
            EXPECT_LT(edge.r, 240) << c.filter;
        }
    }
}

TEST_F(CanvasImages, ImageBlendModeOutsideTheTableLeavesPixelsAlone) {
    TestImage img(2, 2);
    canvas_.setImageBlendColor(0xFF0000FFu);
    for (int mode : {int(kCanvasBlendPlain), -4, 99}) {
        fill(0, 0, 0, 0);
        canvas_.setImageBlendMode(mode);
        canvas_.transformImage(img.image, 0, 0, 2, 2, 0, 0, 2, 2);
        // Without an operator for the mode, the colour leaves the image pixel as it was; (1, 1) is
        // opaque and so arrives unchanged.
        EXPECT_EQ(at(1, 1), img.at(1, 1)) << mode;
    }
}

}  // namespace

namespace {

TEST_F(CanvasImages, UnknownFilterKindKeepsTheWeightTable) {
    bind(40, 40);
    TestImage img(8, 8);
    // Starts from a cleared buffer and applies the filters in order, so two results differ only
    // through the filter state. The fractional, uneven target makes nearly every pixel depend on
    // the weights.
    auto draw = [&](std::initializer_list<int> filters) {
        fill(0, 0, 0, 0);
        for (int f : filters) canvas_.setImageFilter(f);
        canvas_.setImageBlendMode(kCanvasBlendDst);
        canvas_.setImageBlendColor(0xFF0000FFu);
        canvas_.transformImage(img.image, 0, 0, 8, 8, 0.3, 0.2, 29.1, 31.7);
        return pixels_;
    };
    for (int kind : {kCanvasFilterHanning, kCanvasFilterBicubic, kCanvasFilterSpline36}) {
        const std::vector<uint8_t> direct = draw({kind});
        // The unknown kind is stored and reported by getImageFilter, but the weights stay those of
        // the kind set just before it.
        EXPECT_EQ(draw({kind, 10}), direct) << kind;  // 10: no such filter
        EXPECT_EQ(canvas_.getImageFilter(), 10);
    }
    // Without this difference the equalities above would also hold if the filter had no effect at
    // all.
    EXPECT_NE(draw({kCanvasFilterHanning}), draw({kCanvasFilterBicubic}));
}

}  // namespace

namespace {

TEST_F(CanvasImages, NonPlainBlendModesCompositeImages) {
    TestImage img(4, 4);
    for (size_t i = 0; i < img.bytes.size(); i += 4) {
        img.bytes[i] = 0;
        img.bytes[i + 1] = 0;
        img.bytes[i + 2] = 200;  // opaque red 200
        img.bytes[i + 3] = 255;
    }
    // Two modes work in sequence: the image blend mode joins colour and image pixel, and this one
    // joins the result with the buffer. Here 128 + 200 = 328 is capped at 255.
    canvas_.setBlendMode(kCanvasBlendPlus);
    canvas_.setImageBlendMode(kCanvasBlendDst);
    canvas_.setImageBlendColor(0xFF0000FFu);
    fill(0, 0, 128, 255);
    canvas_.transformImage(img.image, 0, 0, 4, 4, 0, 0, 4, 4);
    EXPECT_EQ(at(1, 1), (Bgra{0, 0, 255, 255}));  // added, saturated
    fill(0, 0, 128, 255);
    canvas_.blendImage(img.image, 0, 0, 255);
    EXPECT_EQ(at(1, 1), (Bgra{0, 0, 255, 255}));
    canvas_.setBlendMode(kCanvasBlendPlain);
    fill(0, 0, 128, 255);
    canvas_.blendImage(img.image, 0, 0, 255);
    EXPECT_EQ(at(1, 1), (Bgra{0, 0, 200, 255}));  // source-over of an opaque pixel
}

}  // namespace
