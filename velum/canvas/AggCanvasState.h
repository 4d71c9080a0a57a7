// Inside of CAggCanvas: the AGG objects and drawing state, shared by the
// canvas's source files.
#pragma once

#include "velum/canvas/AggCanvas.h"
#include "velum/canvas/CanvasBlenders.h"
#include "velum/canvas/CanvasFontEngine.h"
#include "velum/canvas/CanvasGlyphCache.h"
#include "velum/canvas/CanvasRowBlend.h"

#include <agg_bezier_arc.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_font_cache_manager.h>
#include <agg_gamma_functions.h>
#include <agg_image_filters.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_compound_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gouraud_rgba.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

namespace velum_canvas {

using RBuf = agg::rendering_buffer;
using PixPlain = agg::pixfmt_alpha_blend_rgba<PlainBlender<agg::order_bgra>, RBuf>;
using PixComp = agg::pixfmt_custom_blend_rgba<CompOpAdaptor<agg::order_bgra>, RBuf>;
using PixPre = RowBlendPixfmt<agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<Color, agg::order_bgra>, RBuf>>;
using PixCompPre = RowBlendPixfmt<agg::pixfmt_custom_blend_rgba<CompOpAdaptorPre<agg::order_bgra>, RBuf>>;
using BasePlain = agg::renderer_base<PixPlain>;
using BaseComp = agg::renderer_base<PixComp>;
using BasePre = agg::renderer_base<PixPre>;
using BaseCompPre = agg::renderer_base<PixCompPre>;
using SolidPlain = agg::renderer_scanline_aa_solid<BasePlain>;
using SolidComp = agg::renderer_scanline_aa_solid<BaseComp>;
using Interp = agg::span_interpolator_linear<>;
using Ramp = agg::pod_auto_array<Color, 256>;
using Curve = agg::conv_curve<agg::path_storage>;
using Stroke = agg::conv_stroke<Curve>;
using FillPipe = agg::conv_transform<Curve>;
using StrokePipe = agg::conv_transform<Stroke>;
using FontCache = GlyphCacheManager<CanvasFontEngine>;
using Gouraud = agg::span_gouraud_rgba<Color>;

// The low 8 bits of trunc(value * master), with values no integer can hold taken as 0.
inline int scaleAlpha(double value, double master) {
    // For example 255 * 0.5 is 127.5 and gives 127, 300 * 1.0 wraps to 44, and -1 gives 255.
    double v = value * master;
    // The negated test also catches NaN. The bound keeps the conversion to int64_t defined.
    if (!(v > -1e15 && v < 1e15)) v = 0.0;
    return int(int64_t(v) & 0xFF);
}

// A double clamped into a range an int holds, then truncated toward zero.
inline int truncToInt(double v) {
    // NaN fails the comparison and enters this branch, where v != v picks it out and returns 0.
    // Other values here become -2^30, while -1.7 passes on and truncates to -1.
    if (!(v > -1073741824.0)) return v != v ? 0 : -1073741824;
    if (v > 1073741824.0) return 1073741824;
    return int(v);
}

inline Color colorOf(CanvasColor c) { return Color(canvasRed(c), canvasGreen(c), canvasBlue(c), canvasAlpha(c)); }
inline CanvasColor packedOf(const Color& c) { return packCanvasColor(c.r, c.g, c.b, c.a); }

}  // namespace velum_canvas

// Members are built in declaration order and many point at earlier ones: rbuf feeds the pixel
// formats, those the base renderers, those the solid renderers; path feeds curve, stroke and the
// pipes. Keep each object below what it refers to, since renderer_base reads the buffer size in
// its constructor. A member-wise copy would still point into the original.
struct CAggCanvas::State {
    using Color = velum_canvas::Color;

    State();
    ~State();

    CanvasImage image;
    // The one view of the target pixels, shared by the four pixel formats below.
    velum_canvas::RBuf rbuf;
    // pixPlain and pixComp take plain colours; pixPre and pixCompPre take premultiplied ones and
    // serve the images. The 3 given to the compositing formats is src_over.
    velum_canvas::PixPlain pixPlain{rbuf};
    velum_canvas::PixComp pixComp{rbuf, 3};
    velum_canvas::PixPre pixPre{rbuf};
    velum_canvas::PixCompPre pixCompPre{rbuf, 3};
    velum_canvas::BasePlain basePlain{pixPlain};
    velum_canvas::BaseComp baseComp{pixComp};
    velum_canvas::BasePre basePre{pixPre};
    velum_canvas::BaseCompPre baseCompPre{pixCompPre};
    velum_canvas::SolidPlain solidPlain{basePlain};
    velum_canvas::SolidComp solidComp{baseComp};
    // Clip box of the three-samples text renderer (x in thirds of a pixel).
    int lcdX1 = 1, lcdY1 = 1, lcdX2 = 0, lcdY2 = 0;
    // Scratch colours for one span at a time: a later allocate may hand out the same memory.
    agg::span_allocator<Color> alloc;
    double clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    // Holds the raw value. Renderers are chosen through mode(), which folds the values without an
    // operator of their own into 28.
    int blendMode = velum_canvas::kPlainBlendMode;
    // 2 means the image blend colour is not composited, though its alpha still scales the image.
    int imageBlendMode = 2;
    CanvasColor imageBlendColor = 0;
    agg::scanline_u8 sl;
    agg::scanline_bin slBin;
    // Shared by drawing calls, so cells left from one shape would join the next unless it is reset
    // first.
    agg::rasterizer_scanline_aa<> ras;
    agg::rasterizer_compound_aa<agg::rasterizer_sl_clip_int> rasCompound;
    double masterAlpha = 1.0;
    double gamma = 1.0;
    Color fillColor{255, 255, 255, 255};
    Color lineColor{0, 0, 0, 255};
    velum_canvas::Ramp fillRamp;
    velum_canvas::Ramp lineRamp;
    int lineCap = 2;
    int lineJoin = 2;
    // 1 paints with gradientX and 2 with gradientCircle; other values paint the solid colour.
    // lineKind works the same way.
    int fillKind = 0;
    int lineKind = 0;
    // Maps device pixels to gradient space, the inverse direction of a drawing transform.
    // fillInterp keeps a pointer to it, so changes take effect without rebuilding the
    // interpolator.
    agg::trans_affine fillMtx;
    agg::trans_affine lineMtx;
    // The gradient distances at which the ramp starts and ends: with 0 and 100, distance 50 picks
    // entry 128 of 256. Distances beyond either end take the end colour.
    double fillD1 = 0, fillD2 = 100, lineD1 = 0, lineD2 = 100;
    double textAngle = 0;
    // 1 shifts text back by its whole width and 2 by half of it; other values start it at x.
    // vAlign treats the capital height the same way.
    int hAlign = 0;
    int vAlign = 1;
    int textHinting = 1;
    int textFlip = 1;
    double fontHeight = 0;
    // 2 is text at three samples per pixel, with x counted in thirds; with 3 the font is sized and
    // placed in local units, not device pixels.
    int fontCacheType = 2;
    int imageFilter = 0;
    int resampleMode = 0;
    // Must be set before an image is drawn with a filter other than nearest or bilinear.
    agg::image_filter_lut* filterLut = nullptr;
    velum_canvas::Interp fillInterp{fillMtx};
    velum_canvas::Interp lineInterp{lineMtx};
    agg::gradient_x gradientX;
    agg::gradient_circle gradientCircle;
    double lineWidth = 1.0;
    // One path serves shapes, images and outline glyphs. Drawing an image with its own shape, or
    // text as outlines, replaces what the caller had built.
    agg::path_storage path;
    agg::trans_affine world;
    // The converters pull vertices on demand, so edits to path or world are seen the next time a
    // pipe is read.
    velum_canvas::Curve curve{path};
    velum_canvas::Stroke stroke{curve};
    velum_canvas::FillPipe fillPipe{curve, world};
    // The stroke is made before world is applied, so line width scales and skews with the drawing.
    velum_canvas::StrokePipe strokePipe{stroke, world};
    velum_canvas::CanvasFontEngine engine;
    velum_canvas::FontCache fontCache{engine, 32};
    agg::pod_bvector<velum_canvas::Gouraud, 6> gouraud;

    // Binding and state.
    void bind(uint8_t* pixels, unsigned width, unsigned height, int stride);
    void setClipBox(double x1, double y1, double x2, double y2);
    void setImageFilter(int kind);
    void setGamma(double g);
    void applyGamma();
    int mode() const { return velum_canvas::effectiveBlendMode(blendMode); }

    // Gradient geometry of the fill or line paint; the colour becomes opaque black.
    void linearGradient(bool line, double x1, double y1, double x2, double y2);
    void radialGradient(bool line, double cx, double cy, double r);

    // Render dispatch.
    void fillStep();
    void strokeStep();
    template <class Base, class Solid, class Source, class Scanline>
    void paintWith(Base& base, Solid& solid, Source& src, Scanline& scanline, bool line);
    template <class Source, class Scanline>
    void paint(Source& src, Scanline& scanline, bool line);
    void renderPath(int mode);

    // Text.
    double scaled(double h) const;
    double unscaled(double w) const;
    double textWidth(const char* text);
    template <class Source, class Scanline>
    void paintThreeSamples(Source& src, Scanline& sl);
    double drawText(double x, double y, const char* text, bool roundStart, double extraX, double extraY);

    // Images.
    void transformImage(const CanvasImage& image, double srcX1, double srcY1, double srcX2, double srcY2,
                        const double* parallelogram, bool buildShape);
    void blendImage(const CanvasImage& image, const agg::rect_i* rect, double x, double y, unsigned alpha);
    void copyImage(const CanvasImage& image, const agg::rect_i* rect, double x, double y);
};

namespace velum_canvas {

// True when the linear interpolator over mtx yields one gradient-space x for the
// whole span starting at (x, y): a gradient_x then has one colour there.
inline bool constantAlongSpan(const agg::trans_affine& mtx, int x, int y, unsigned len) {
    // Pixel centres are used because span_gradient starts its interpolator there too. The
    // interpolator steps between the two rounded ends, so equal ends mean an equal x at every
    // pixel. Under the identity matrix even one pixel differs: 0.5 and 1.5 become 128 and 384.
    double x1 = x + 0.5, y1 = y + 0.5, x2 = x + 0.5 + len, y2 = y + 0.5;
    mtx.transform(&x1, &y1);
    mtx.transform(&x2, &y2);
    const double s = Interp::subpixel_scale;
    return agg::iround(x1 * s) == agg::iround(x2 * s);
}

// AGG's anti-aliased span rendering of a gradient_x, with spans of one colour
// blended as a solid colour (the same bytes, without a colour per pixel).
template <class Source, class Scanline, class Base, class Gradient>
void renderGradientScanlines(Source& src, Scanline& sl, Base& base, agg::span_allocator<Color>& alloc,
                             Gradient& gradient, const agg::trans_affine& mtx) {
    // False means the source has no cells, and then neither the scanline nor the base renderer is
    // touched.
    if (!src.rewind_scanlines()) return;
    sl.reset(src.min_x(), src.max_x());
    gradient.prepare();
    while (src.sweep_scanline(sl)) {
        const int y = sl.y();
        unsigned spans = sl.num_spans();
        typename Scanline::const_iterator span = sl.begin();
        for (;;) {
            const int x = span->x;
            // A negative length marks a run sharing a single coverage value: -5 is five pixels
            // with one cover.
            const int len = span->len < 0 ? -span->len : span->len;
            if (constantAlongSpan(mtx, x, y, unsigned(len))) {
                Color c;
                // One colour taken at the first pixel stands for the whole span, as
                // constantAlongSpan has shown that x does not change.
                gradient.generate(&c, x, y, 1);
                // blend_hline takes an inclusive end, hence the - 1: x = 10 with len = 5 ends at
                // 14. blend_solid_hspan takes a length and one cover per pixel.
                if (span->len < 0)
                    base.blend_hline(x, y, x + len - 1, c, *span->covers);
                else
                    base.blend_solid_hspan(x, y, len, c, span->covers);
            } else {
                Color* colors = alloc.allocate(unsigned(len));
                gradient.generate(colors, x, y, unsigned(len));
                // Null covers tell AGG to use the last argument for the whole run; otherwise it
                // reads one cover per pixel and ignores that argument.
                base.blend_color_hspan(x, y, unsigned(len), colors, span->len < 0 ? nullptr : span->covers,
                                       *span->covers);
            }
            // Leave before advancing, since some scanline iterators load the next span's header
            // when they step.
            if (--spans == 0) break;
            ++span;
        }
    }
}

}  // namespace velum_canvas

// Paints the coverage in src with the fill or line paint. The caller supplies matching base and
// solid renderers, so this code does not depend on the blend mode.
template <class Base, class Solid, class Source, class Scanline>
void CAggCanvas::State::paintWith(Base& base, Solid& solid, Source& src, Scanline& scanline, bool line) {
    const int kind = line ? lineKind : fillKind;
    velum_canvas::Interp& interp = line ? lineInterp : fillInterp;
    velum_canvas::Ramp& ramp = line ? lineRamp : fillRamp;
    const double d1 = line ? lineD1 : fillD1;
    const double d2 = line ? lineD2 : fillD2;
    if (kind == 1) {
        agg::span_gradient<Color, velum_canvas::Interp, agg::gradient_x, velum_canvas::Ramp> sg(interp, gradientX, ramp,
                                                                                                d1, d2);
        // The matrix is passed beside the gradient because the test for one-colour spans needs it
        // directly.
        velum_canvas::renderGradientScanlines(src, scanline, base, alloc, sg, line ? lineMtx : fillMtx);
    } else if (kind == 2) {
        agg::span_gradient<Color, velum_canvas::Interp, agg::gradient_circle, velum_canvas::Ramp> sg(
            interp, gradientCircle, ramp, d1, d2);
        // The distance to a centre changes along a row, so the one-colour shortcut is not tried
        // for circles.
        agg::render_scanlines_aa(src, scanline, base, alloc, sg);
    } else {
        // Set on every call because fill and line share the same solid renderer.
        solid.color(line ? lineColor : fillColor);
        agg::render_scanlines(src, scanline, solid);
    }
}

template <class Source, class Scanline>
void CAggCanvas::State::paint(Source& src, Scanline& scanline, bool line) {
    // Only 28, after folding, takes the plain renderers; the others go through the compositing
    // table.
    if (mode() == velum_canvas::kPlainBlendMode)
        paintWith(basePlain, solidPlain, src, scanline, line);
    else
        paintWith(baseComp, solidComp, src, scanline, line);
}
