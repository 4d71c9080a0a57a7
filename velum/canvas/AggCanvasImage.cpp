// Image drawing of the canvas: mapped and filtered, blended 1:1, copied 1:1.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include <agg_image_accessors.h>
#include <agg_span_converter.h>
#include <agg_span_image_filter_rgba.h>

#include "velum/canvas/AggCanvas.h"
#include "velum/canvas/AggCanvasState.h"

using namespace velum_canvas;

namespace {

using ImageAccessor = agg::image_accessor_clip<PixPre>;

// Offsets and source rectangles stay where AGG's int arithmetic on them holds.
constexpr int kCoordLimit = 1 << 29;
// Takes 64 bits so a caller can subtract two ints without overflow before the clamp: 2^29 -
// (-2^29) is 2^30 and comes back as 2^29.
int limited(int64_t v) { return int(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }
agg::rect_i limitedRect(int x1, int y1, int x2, int y2) {
    return agg::rect_i(limited(x1), limited(y1), limited(x2), limited(y2));
}

// Behind the image span generator: composites the image blend colour onto each
// span pixel (unless the mode is 2), then scales the pixel by the colour's alpha.
struct ImageBlendConverter {
    // A canvas blend mode. Mode 2 is the dst operator, which keeps the pixel as it is, so generate
    // skips the call for it.
    int mode;
    CanvasColor colour;

    // span_converter calls prepare on its converter as well as on its generator, so this must
    // exist even with nothing to set up.
    void prepare() {}
    // Runs after the generator has filled the span and edits the same pixels in place. The
    // position arguments are ignored because the result depends only on each pixel and the blend
    // colour.
    void generate(Color* span, int, int, unsigned len) {
        const unsigned r = unsigned(canvasRed(colour)), g = unsigned(canvasGreen(colour)),
                       b = unsigned(canvasBlue(colour)), alpha = unsigned(canvasAlpha(colour));
        // The range check guards the table index. A mode outside 0..27 gets no operator, but the
        // alpha scaling below still applies to it.
        const bool composite = mode != 2 && mode >= 0 && mode < kCompOpCount;
        // The table for RGBA order is needed here: a span holds Color objects, addressed from
        // their r member, not the BGRA bytes of the canvas buffer.
        const CompOpFunc op = composite ? CompOpTable<agg::order_rgba>::funcs[mode] : nullptr;
        for (unsigned i = 0; i < len; ++i, ++span) {
            if (op) {
                const unsigned a = span->a;
                // The blend colour is premultiplied by the pixel's own alpha, so a fully
                // transparent image pixel supplies an all-zero source. Adding 255 keeps full
                // values intact: (255 * 255 + 255) >> 8 is 255, where a plain shift would give
                // 254.
                op(&span->r, value_type((r * a + 255) >> 8), value_type((g * a + 255) >> 8),
                   value_type((b * a + 255) >> 8), value_type(a), agg::cover_full);
            }
            // Alpha 255 is skipped because the shift would darken the pixel: (255 * 255) >> 8 is
            // 254. Colour and alpha are scaled alike, which keeps the pixel premultiplied.
            if (alpha < 255) {
                span->r = value_type((span->r * alpha) >> 8);
                span->g = value_type((span->g * alpha) >> 8);
                span->b = value_type((span->b * alpha) >> 8);
                span->a = value_type((span->a * alpha) >> 8);
            }
        }
    }
};

}  // namespace

// Fills a shape with the image, mapped so that the source rectangle lands on the parallelogram
// given by three corners in parl. The shape is either that parallelogram or the path already
// built; the mapping is the same in both cases.
void CAggCanvas::State::transformImage(const CanvasImage& img, double srcX1, double srcY1, double srcX2, double srcY2,
                                       const double* parl, bool buildShape) {
    // This discards the current path. Without buildShape the path is left alone and acts as the
    // outline the image is cut to.
    if (buildShape) {
        path.remove_all();
        path.move_to(parl[0], parl[1]);
        path.line_to(parl[2], parl[3]);
        path.line_to(parl[4], parl[5]);
        // The fourth corner follows from the other three as first + third - second: (0,0), (10,0),
        // (10,5) give (0,5).
        path.line_to(parl[0] + parl[4] - parl[2], parl[1] + parl[5] - parl[3]);
        path.close_polygon();
    }
    // Done before the early returns, so a skipped image leaves no cells of an earlier shape in the
    // shared rasterizer.
    ras.reset();
    // A zero-size source or destination has no inverse mapping: nothing to draw.
    if (srcX1 == srcX2 || srcY1 == srcY2 || !img.pixels || img.width == 0 || img.height == 0) return;
    // Built as source to destination and then world, and inverted last, because the span generator
    // asks for the source position of each device pixel.
    agg::trans_affine mtx(srcX1, srcY1, srcX2, srcY2, parl);
    mtx *= world;
    const double det = mtx.determinant();
    // Written as a negated comparison so that a NaN determinant is rejected too, along with
    // mappings that collapse to a line or a point.
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return;
    mtx.invert();

    // fillPipe applies world to the path, matching the world factor in mtx, so outline and picture
    // move together.
    ras.add_path(fillPipe);

    // These objects only view the caller's pixels, which must stay valid until rendering ends.
    // PixPre reads them as premultiplied B, G, R, A.
    RBuf source(img.pixels, img.width, img.height, img.stride);
    PixPre sourcePix(source);
    Interp interp(mtx);
    ImageBlendConverter converter{imageBlendMode, imageBlendColor};
    // Each filter has its own generator type, so a generic lambda keeps the converter and the
    // choice of renderer in one place.
    auto render = [&](auto& generator) {
        agg::span_converter<std::remove_reference_t<decltype(generator)>, ImageBlendConverter> sc(generator, converter);
        if (mode() == kPlainBlendMode)
            agg::render_scanlines_aa(ras, sl, basePre, alloc, sc);
        else
            agg::render_scanlines_aa(ras, sl, baseCompPre, alloc, sc);
    };
    if (imageFilter == kCanvasFilterNearest) {
        // Positions outside the source image read as this opaque black.
        ImageAccessor accessor(sourcePix, Color(0, 0, 0, 255));
        agg::span_image_filter_rgba_nn<ImageAccessor, Interp> generator(accessor, interp);
        render(generator);
    } else if (imageFilter == kCanvasFilterBilinear) {
        // Outside the image this generator blends toward transparent black, so the borders fade
        // out instead of darkening.
        agg::span_image_filter_rgba_bilinear_clip<PixPre, Interp> generator(sourcePix, Color(0, 0, 0, 0), interp);
        render(generator);
    } else if (filterLut->diameter() == 2) {
        ImageAccessor accessor(sourcePix, Color(0, 0, 0, 255));
        // A kernel of diameter 2 touches just 2x2 source pixels, which this generator handles
        // without the general loops. From here on filterLut must be set, as it is dereferenced to
        // choose the branch.
        agg::span_image_filter_rgba_2x2<ImageAccessor, Interp> generator(accessor, interp, *filterLut);
        render(generator);
    } else {
        ImageAccessor accessor(sourcePix, Color(0, 0, 0, 255));
        // Weighs diameter x diameter source pixels for each output pixel, for example 16 with a
        // diameter of 4.
        agg::span_image_filter_rgba<ImageAccessor, Interp> generator(accessor, interp, *filterLut);
        render(generator);
    }
}

// Only the anchor (x, y) goes through world; the image itself is neither scaled nor rotated.
void CAggCanvas::State::blendImage(const CanvasImage& img, const agg::rect_i* rect, double x, double y,
                                   unsigned alpha) {
    double tx = x, ty = y;
    world.transform(&tx, &ty);
    const int X = limited(truncToInt(tx)), Y = limited(truncToInt(ty));
    // The opacity is passed as coverage: alpha 255 with masterAlpha 0.5 gives 127. Only the low 8
    // bits survive, so 256 at full masterAlpha gives 0.
    const agg::cover_type cover = agg::cover_type(scaleAlpha(double(alpha), masterAlpha));
    if (!img.pixels) return;
    RBuf source(img.pixels, img.width, img.height, img.stride);
    PixPre sourcePix(source);
    // AGG shifts source coordinates by this offset, so the rectangle's origin is subtracted to
    // land its corner on X: with X = 100 and x1 = 20, dx is 80 and source column 20 goes to column
    // 100.
    const int dx = rect ? limited(int64_t(X) - rect->x1) : X;
    const int dy = rect ? limited(int64_t(Y) - rect->y1) : Y;
    if (mode() == kPlainBlendMode)
        basePre.blend_from(sourcePix, rect, dx, dy, cover);
    else
        baseCompPre.blend_from(sourcePix, rect, dx, dy, cover);
}

// Replaces the destination bytes: blend mode and masterAlpha play no part. The placement is worked
// out as in blendImage.
void CAggCanvas::State::copyImage(const CanvasImage& img, const agg::rect_i* rect, double x, double y) {
    double tx = x, ty = y;
    world.transform(&tx, &ty);
    const int X = limited(truncToInt(tx)), Y = limited(truncToInt(ty));
    if (!img.pixels) return;
    RBuf source(img.pixels, img.width, img.height, img.stride);
    const int dx = rect ? limited(int64_t(X) - rect->x1) : X;
    const int dy = rect ? limited(int64_t(Y) - rect->y1) : Y;
    // copy_from takes the raw buffer instead of a pixel format because no pixel is interpreted,
    // only moved within the renderer's clip box.
    basePlain.copy_from(source, rect, dx, dy);
}

int CAggCanvas::getImageResampleMode() const { return m_->resampleMode; }

namespace {

// Writes the corners in the order AGG pairs them with the source: (x1,y1), (x2,y1), (x2,y2).
// Giving x1 greater than x2 therefore mirrors the image.
void rectangleCorners(double parl[6], double x1, double y1, double x2, double y2) {
    parl[0] = x1;
    parl[1] = y1;
    parl[2] = x2;
    parl[3] = y1;
    parl[4] = x2;
    parl[5] = y2;
}

}  // namespace

void CAggCanvas::transformImage(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double dstX1,
                                double dstY1, double dstX2, double dstY2) {
    double parl[6];
    rectangleCorners(parl, dstX1, dstY1, dstX2, dstY2);
    m_->transformImage(image, srcX1, srcY1, srcX2, srcY2, parl, true);
}

// Draws through the path built earlier and leaves that path in place; the destination rectangle
// only sets the mapping.
void CAggCanvas::transformImageInPath(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2,
                                      double dstX1, double dstY1, double dstX2, double dstY2) {
    double parl[6];
    rectangleCorners(parl, dstX1, dstY1, dstX2, dstY2);
    m_->transformImage(image, srcX1, srcY1, srcX2, srcY2, parl, false);
}

// The six values are three consecutive corners, matching the source's (X1,Y1), (X2,Y1) and
// (X2,Y2).
void CAggCanvas::transformImageToParallelogram(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2,
                                               const double parallelogram[6]) {
    m_->transformImage(image, srcX1, srcY1, srcX2, srcY2, parallelogram, true);
}

void CAggCanvas::transformImageToParallelogramInPath(const CanvasImage& image, int srcX1, int srcY1, int srcX2,
                                                     int srcY2, const double parallelogram[6]) {
    m_->transformImage(image, srcX1, srcY1, srcX2, srcY2, parallelogram, false);
}

void CAggCanvas::transformWholeImage(const CanvasImage& image, double dstX1, double dstY1, double dstX2, double dstY2) {
    double parl[6];
    rectangleCorners(parl, dstX1, dstY1, dstX2, dstY2);
    m_->transformImage(image, 0, 0, image.width, image.height, parl, true);
}

void CAggCanvas::transformWholeImageInPath(const CanvasImage& image, double dstX1, double dstY1, double dstX2,
                                           double dstY2) {
    double parl[6];
    rectangleCorners(parl, dstX1, dstY1, dstX2, dstY2);
    m_->transformImage(image, 0, 0, image.width, image.height, parl, false);
}

void CAggCanvas::transformWholeImageToParallelogram(const CanvasImage& image, const double parallelogram[6]) {
    m_->transformImage(image, 0, 0, image.width, image.height, parallelogram, true);
}

void CAggCanvas::transformWholeImageToParallelogramInPath(const CanvasImage& image, const double parallelogram[6]) {
    m_->transformImage(image, 0, 0, image.width, image.height, parallelogram, false);
}

// AGG counts the second corner of the rectangle as inside, so 0 to 9 covers ten columns. It adds 1
// to that corner, which the clamp leaves room for.
void CAggCanvas::blendImageRect(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double x,
                                double y, unsigned alpha) {
    const agg::rect_i rect = limitedRect(srcX1, srcY1, srcX2, srcY2);
    m_->blendImage(image, &rect, x, y, alpha);
}

// A null rectangle stands for the whole image, with (x, y) as the place of its first pixel.
void CAggCanvas::blendImage(const CanvasImage& image, double x, double y, unsigned alpha) {
    m_->blendImage(image, nullptr, x, y, alpha);
}

void CAggCanvas::copyImageRect(const CanvasImage& image, int srcX1, int srcY1, int srcX2, int srcY2, double x,
                               double y) {
    const agg::rect_i rect = limitedRect(srcX1, srcY1, srcX2, srcY2);
    m_->copyImage(image, &rect, x, y);
}

void CAggCanvas::copyImage(const CanvasImage& image, double x, double y) { m_->copyImage(image, nullptr, x, y); }
