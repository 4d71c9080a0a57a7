/*
 * Draws shapes, gradients and colour meshes into a caller's 32-bit pixel buffer with Anti-Grain
 * Geometry. bind attaches the buffer and resets the drawing state, so it comes before drawing.
 * Shape methods rebuild one shared path and hand it to renderPath, which rasterises the fill and
 * then the stroke; callers may also build that path themselves. Colours take the master alpha when
 * they are set, and gradients also capture the world transform then, so later changes to either do
 * not reach them. Meshes bypass the path and use a compound rasteriser with premultiplied colours.
 */
#include "velum/canvas/AggCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <agg_arc.h>
#include <agg_rounded_rect.h>

#include "velum/canvas/AggCanvasState.h"
#include "CORE/CoreMemory.h"

using namespace velum_canvas;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coverage table entry i = floor(min(1, (i/255)^g) * 255 + 0.5).
struct GammaPower {
    // An exponent of 1 changes nothing, while 2 turns entry 128 into 64. The cap matters for
    // negative exponents, where pow exceeds 1 and is infinite at 0.
    double g;
    double operator()(double x) const { return std::min(1.0, std::pow(x, g)); }
};

// Channels c1 + (((c2 - c1) * w) >> 8), low 8 bits kept.
Color mixColor(const Color& c1, const Color& c2, int w) {
    // The weight w runs from 0 to 256, and 256 yields exactly c2. From 10 to 20 with w = 128 the
    // result is 10 + (1280 >> 8) = 15.
    auto ch = [w](int a, int b) { return agg::int8u((a + (((b - a) * w) >> 8)) & 0xFF); };
    return Color(ch(c1.r, c2.r), ch(c1.g, c2.g), ch(c1.b, c2.b), ch(c1.a, c2.a));
}

Color withMasterAlpha(CanvasColor c, double master) {
    Color out = colorOf(c);
    out.a = agg::int8u(scaleAlpha(out.a, master));
    return out;
}

// Fills entries before start with c1, those from end on with c2, and blends between. Profile 0
// gives start 128 and end 129, a hard edge; profile 1 with middle 127 gives 1 and 255, a blend
// over nearly the whole ramp.
void buildRamp2(Ramp& ramp, CanvasColor c1, CanvasColor c2, double profile, int middle, double master) {
    const Color a = withMasterAlpha(c1, master);
    const Color b = withMasterAlpha(c2, master);
    double kd = middle * profile;
    // Written as a negated range test so that NaN is caught too; converting NaN or a huge value to
    // int would be undefined.
    if (!(kd > -1e6 && kd < 1e6)) kd = 0.0;
    const int k = int(kd);
    int start = 128 - k;
    int end = 128 + k;
    // A zero or negative k would leave no blend range and make the step below divide by zero or
    // less. One entry is kept, which takes weight 0 and so equals c1.
    if (end <= start) end = start + 1;
    // Keep the ramp inside its 256 entries whatever the profile.
    start = std::clamp(start, 0, 255);
    // As start is at most 255, start + 1 is at most 256 and the clamp bounds stay in order.
    end = std::clamp(end, start + 1, 256);
    for (int i = 0; i < start; ++i) ramp[i] = a;
    const double step = 256.0 / double(end - start);
    for (int i = start; i < end; ++i) ramp[i] = mixColor(a, b, int(std::floor((i - start) * step + 0.5)));
    for (int i = end; i < 256; ++i) ramp[i] = b;
}

void buildRamp3(Ramp& ramp, CanvasColor c1, CanvasColor c2, CanvasColor c3, double master) {
    const Color a = withMasterAlpha(c1, master);
    const Color b = withMasterAlpha(c2, master);
    const Color c = withMasterAlpha(c3, master);
    // Entry 127 gets weight 256 and entry 128 weight 0, so both are exactly the middle colour and
    // the halves meet without a jump.
    for (int i = 0; i < 128; ++i) ramp[i] = mixColor(a, b, int(std::floor(i / 127.0 * 256.0 + 0.5)));
    for (int i = 128; i < 256; ++i) ramp[i] = mixColor(b, c, int(std::floor((i - 128) / 127.0 * 256.0 + 0.5)));
}

// Builds the matrix from gradient space to device space and inverts it, so that a pixel maps to
// its distance along the axis. Under an identity world, the axis (10,20) to (13,24) gives d2 = 5
// and the end point maps to (5,0).
void linearGeometry(agg::trans_affine& mtx, double& d1, double& d2, const agg::trans_affine& world, double x1,
                    double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    mtx.reset();
    mtx *= agg::trans_affine_rotation(std::atan2(dy, dx));
    mtx *= agg::trans_affine_translation(x1, y1);
    mtx *= world;
    mtx.invert();
    d1 = 0.0;
    d2 = std::sqrt(dx * dx + dy * dy);
}

// Only the centre goes through the world transform; the radius is multiplied by one average scale,
// so the gradient stays circular under uneven scaling. A uniform scale of 2 with r = 10 gives
// sqrt(20*20 + 20*20) * 0.7071068 = 20.
void radialGeometry(agg::trans_affine& mtx, double& d1, double& d2, const agg::trans_affine& world, double cx,
                    double cy, double r) {
    world.transform(&cx, &cy);
    mtx = agg::trans_affine_translation(cx, cy);
    mtx.invert();
    d1 = 0.0;
    const double a = (world.sx + world.shx) * r, b = (world.shy + world.sy) * r;
    d2 = std::sqrt(a * a + b * b) * 0.7071068;
    // The square root drops the sign of r, so it is put back here.
    if (r < 0) d2 = -d2;
}

// Corner arcs of the rounded rectangles follow the transform's scale.
double transformApproximationScale(const agg::trans_affine& m) {
    // Identity gives sqrt(2) * 1.4142136 = 2, and larger transforms give more, which splits arcs
    // into shorter segments.
    const double a = m.sx + m.shx, b = m.shy + m.sy;
    return std::sqrt(a * a + b * b) * 1.4142136;
}

}  // namespace

CanvasImage makeCanvasImage(uint8_t* pixels, uint32_t width, uint32_t height, int32_t stride) {
    CanvasImage image;
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.firstRow = pixels;
    // A negative stride means the top row is last in memory: stride -400 and height 3 put it at
    // pixels + 800. The 64-bit product keeps large images from overflowing, and the height test
    // keeps an empty image at pixels.
    if (stride < 0 && height > 0) image.firstRow = pixels - int64_t(stride) * (int64_t(height) - 1);
    return image;
}

// ---------------------------------------------------------------------------
// State

CAggCanvas::State::State() {
    void* block = ::operator new(sizeof(agg::image_filter_lut));
    filterLut = new (block) agg::image_filter_lut;
    try {
        filterLut->calculate(agg::image_filter_bilinear(), true);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the held table must be released
        // here.
        Core::freeHeldPointer(&filterLut);
        throw;
    }
    stroke.width(1.0);
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::round_join);
    stroke.miter_limit(4.0);
    stroke.inner_miter_limit(1.01);
    stroke.inner_join(agg::inner_miter);
    stroke.approximation_scale(1.0);
    for (unsigned i = 0; i < 256; ++i) fillRamp[i] = lineRamp[i] = Color(0, 0, 0, 0);
    ras.filling_rule(agg::fill_non_zero);
    ras.auto_close(true);
    rasCompound.filling_rule(agg::fill_non_zero);
}

CAggCanvas::State::~State() {
    // Mirrors the constructor, which placed the object in raw storage: first end the object, then
    // return the storage.
    filterLut->~image_filter_lut();
    ::operator delete(static_cast<void*>(filterLut));
}

// Starts a new target with default settings. The path, both ramps and the image blend settings are
// not reset, though the ramps stay unused while the kinds are 0. The buffer remains the caller's
// and must outlive the drawing done on it.
void CAggCanvas::State::bind(uint8_t* pixels, unsigned width, unsigned height, int stride) {
    image = makeCanvasImage(pixels, width, height, stride);
    rbuf.attach(pixels, width, height, stride);
    basePlain.reset_clipping(true);
    baseComp.reset_clipping(true);
    basePre.reset_clipping(true);
    baseCompPre.reset_clipping(true);
    world.reset();
    lineWidth = 1.0;
    stroke.width(1.0);
    hAlign = 0;
    vAlign = 1;
    fillKind = lineKind = 0;
    const agg::int8u alpha = agg::int8u(scaleAlpha(255.0, masterAlpha));
    lineColor = Color(0, 0, 0, alpha);
    fillColor = Color(255, 255, 255, alpha);
    // The far edges lie one past the last pixel; the renderers cut their inclusive box back to
    // width - 1 and height - 1.
    setClipBox(0, 0, double(width), double(height));
    lineCap = lineJoin = 2;
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::round_join);
    textFlip = 1;
    engine.flipY(true);
    setImageFilter(kCanvasFilterBilinear);
    resampleMode = 0;
    masterAlpha = 1.0;
    gamma = 1.0;
    applyGamma();
    blendMode = kPlainBlendMode;
}

// Keeps the box in three forms: as given, as whole pixels for the renderers, and as real
// coordinates for the rasterisers. The pixel box is cut to the image, and the lcd bounds are taken
// from it with the horizontal ones tripled.
void CAggCanvas::State::setClipBox(double x1, double y1, double x2, double y2) {
    clipX1 = x1;
    clipY1 = y1;
    clipX2 = x2;
    clipY2 = y2;
    const int ix1 = truncToInt(x1), iy1 = truncToInt(y1), ix2 = truncToInt(x2), iy2 = truncToInt(y2);
    basePlain.clip_box(ix1, iy1, ix2, iy2);
    baseComp.clip_box(ix1, iy1, ix2, iy2);
    basePre.clip_box(ix1, iy1, ix2, iy2);
    baseCompPre.clip_box(ix1, iy1, ix2, iy2);
    lcdX1 = basePlain.xmin() * 3;
    lcdY1 = basePlain.ymin();
    lcdX2 = basePlain.xmax() * 3;
    lcdY2 = basePlain.ymax();
    // The rasteriser works in 24.8 fixed point; keep the box where that holds.
    auto fixedRange = [](double v) { return v != v ? 0.0 : std::clamp(v, -4.0e6, 4.0e6); };
    // Drops any outline collected under the old box. In 24.8 format 4.0e6 becomes 1.024e9, which
    // still fits a 32-bit int.
    ras.reset();
    rasCompound.reset();
    ras.clip_box(fixedRange(x1), fixedRange(y1), fixedRange(x2), fixedRange(y2));
    rasCompound.clip_box(fixedRange(x1), fixedRange(y1), fixedRange(x2), fixedRange(y2));
}

// Recomputes the shared weight table, so a change costs a full rebuild. The second argument
// normalises the weights, which keeps flat image areas at their original brightness.
void CAggCanvas::State::setImageFilter(int kind) {
    imageFilter = kind;
    switch (kind) {
    case kCanvasFilterBilinear: filterLut->calculate(agg::image_filter_bilinear(), true); break;
    case kCanvasFilterHanning: filterLut->calculate(agg::image_filter_hanning(), true); break;
    case kCanvasFilterHermite: filterLut->calculate(agg::image_filter_hermite(), true); break;
    case kCanvasFilterQuadric: filterLut->calculate(agg::image_filter_quadric(), true); break;
    case kCanvasFilterBicubic: filterLut->calculate(agg::image_filter_bicubic(), true); break;
    case kCanvasFilterCatrom: filterLut->calculate(agg::image_filter_catrom(), true); break;
    case kCanvasFilterSpline16: filterLut->calculate(agg::image_filter_spline16(), true); break;
    case kCanvasFilterSpline36: filterLut->calculate(agg::image_filter_spline36(), true); break;
    case kCanvasFilterBlackman: filterLut->calculate(agg::image_filter_blackman(6.0), true); break;
    default: break;  // stored; the weight table stays as it was
    }
}

void CAggCanvas::State::setGamma(double g) {
    gamma = g;
    applyGamma();
}

// The rasteriser evaluates the function once into a 256-entry table, so a new gamma takes effect
// only through this call. rasCompound is not given it, so meshes ignore gamma.
void CAggCanvas::State::applyGamma() { ras.gamma(GammaPower{gamma}); }

void CAggCanvas::State::fillStep() {
    // Zero alpha is how noFill switches filling off. Gradients store an opaque colour so that they
    // pass this test.
    if (fillColor.a == 0) return;
    ras.reset();
    ras.add_path(fillPipe);
    paint(ras, sl, false);
}

void CAggCanvas::State::strokeStep() {
    // The negated comparison also rejects a NaN width.
    if (lineColor.a == 0 || !(lineWidth > 0.0)) return;
    // Clears the fill outline left by fillStep, which would otherwise be painted again with the
    // line paint.
    ras.reset();
    ras.add_path(strokePipe);
    paint(ras, sl, true);
}

// The fill goes first so that the stroke lies on top of it. Fill with line paint covers the path's
// interior but uses the line colour or gradient; an unknown mode draws nothing.
void CAggCanvas::State::renderPath(int mode) {
    ras.reset();
    switch (mode) {
    case kCanvasFill: fillStep(); break;
    case kCanvasStroke: strokeStep(); break;
    case kCanvasFillAndStroke:
        fillStep();
        strokeStep();
        break;
    case kCanvasFillWithLinePaint:
        if (lineColor.a == 0) return;
        ras.add_path(fillPipe);
        paint(ras, sl, true);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Binding and state

CAggCanvas::CAggCanvas() : m_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State type to delete it.
CAggCanvas::~CAggCanvas() = default;

void CAggCanvas::bindPixels(uint8_t* pixels, unsigned width, unsigned height, int stride) {
    m_->bind(pixels, width, height, stride);
}

void CAggCanvas::bindImage(const CanvasImage& image) {
    // Passes pixels rather than firstRow: bind derives the first row again, and a negative stride
    // would otherwise be applied twice.
    m_->bind(image.pixels, image.width, image.height, image.stride);
}

const CanvasImage& CAggCanvas::getImage() const { return m_->image; }

void CAggCanvas::setClipBox(double x1, double y1, double x2, double y2) { m_->setClipBox(x1, y1, x2, y2); }

bool CAggCanvas::isInClipBox(int x, int y) const { return m_->basePlain.inbox(x, y); }

// Overwrites the whole image without blending and ignores the clip box. Bytes go out in blue,
// green, red, alpha order.
void CAggCanvas::clearToColor(int r, int g, int b, int a) {
    State& s = *m_;
    if (s.image.width == 0 || s.image.height == 0) return;
    const uint8_t px[4] = {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(scaleAlpha(a & 0xFF, s.masterAlpha))};
    // When the four bytes agree, as for white with a scaled alpha of 255, a single memset per row
    // does the work. Opaque black has differing bytes and takes the pixel loop.
    const bool oneByte = px[0] == px[1] && px[1] == px[2] && px[2] == px[3];
    for (unsigned y = 0; y < s.image.height; ++y) {
        uint8_t* row = s.rbuf.row_ptr(int(y));
        if (oneByte)
            std::memset(row, px[0], size_t(s.image.width) * 4);
        else
            for (unsigned x = 0; x < s.image.width; ++x) std::memcpy(row + 4 * x, px, 4);
    }
}

void CAggCanvas::clearToColorPacked(CanvasColor c) {
    clearToColor(canvasRed(c), canvasGreen(c), canvasBlue(c), canvasAlpha(c));
}

// Overwrites without blending, like clearToColor, but only inside the clip box. The box bounds are
// inclusive, hence the <= loops, and an empty box has its minimum above its maximum, so nothing is
// written.
void CAggCanvas::clearClipBox(int r, int g, int b, int a) {
    State& s = *m_;
    const int x1 = std::max(0, s.basePlain.xmin());
    const int y1 = std::max(0, s.basePlain.ymin());
    const int x2 = std::min(int(s.image.width) - 1, s.basePlain.xmax());
    const int y2 = std::min(int(s.image.height) - 1, s.basePlain.ymax());
    const uint8_t px[4] = {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(scaleAlpha(a & 0xFF, s.masterAlpha))};
    for (int y = y1; y <= y2; ++y) {
        uint8_t* row = s.rbuf.row_ptr(y);
        for (int x = x1; x <= x2; ++x) std::memcpy(row + 4 * x, px, 4);
    }
}

void CAggCanvas::clearClipBoxPacked(CanvasColor c) {
    clearClipBox(canvasRed(c), canvasGreen(c), canvasBlue(c), canvasAlpha(c));
}

// Moves a point to the centre of its device pixel and returns it in user coordinates. With a world
// scale of 2, x = 3.7 becomes 7.4, snaps to 7.5 and comes back as 3.75. A one-pixel vertical or
// horizontal line through such a centre covers exactly one pixel row or column.
void CAggCanvas::snapToPixel(double& x, double& y) const {
    const agg::trans_affine& w = m_->world;
    w.transform(&x, &y);
    x = std::floor(x) + 0.5;
    y = std::floor(y) + 0.5;
    w.inverse_transform(&x, &y);
}

// The mode is stored as given, and getBlendMode returns it so. Only an effective mode below
// kCompOpCount reaches the compositing formats; otherwise they keep their previous operator.
void CAggCanvas::setBlendMode(int mode) {
    m_->blendMode = mode;
    const int op = effectiveBlendMode(mode);
    if (op < kCompOpCount) {
        m_->pixComp.comp_op(unsigned(op));
        m_->pixCompPre.comp_op(unsigned(op));
    }
}

int CAggCanvas::getBlendMode() const { return m_->blendMode; }
void CAggCanvas::setImageBlendMode(int op) { m_->imageBlendMode = op; }
void CAggCanvas::setImageBlendColor(CanvasColor c) { m_->imageBlendColor = c; }
// Does not touch stored colours or ramps: set the alpha first, then the colours it should affect.
// Clears and meshes read it when they are drawn.
void CAggCanvas::setMasterAlpha(double alpha) { m_->masterAlpha = alpha; }
double CAggCanvas::getMasterAlpha() const { return m_->masterAlpha; }
void CAggCanvas::setGamma(double gamma) { m_->setGamma(gamma); }
void CAggCanvas::applyGamma() { m_->applyGamma(); }
// The gamma table has 256 entries, so larger coverage values are capped.
unsigned CAggCanvas::getCoverageGamma(unsigned cover) const { return m_->ras.apply_gamma(std::min(cover, 255u)); }

void CAggCanvas::setLineWidth(double width) {
    // Kept in two places: strokeStep tests lineWidth, while the stroke generator uses its own
    // copy.
    m_->lineWidth = width;
    m_->stroke.width(width);
}

void CAggCanvas::setImageFilter(int kind) { m_->setImageFilter(kind); }
int CAggCanvas::getImageFilter() const { return m_->imageFilter; }

// ---------------------------------------------------------------------------
// Colours and gradients

void CAggCanvas::setFillColor(int r, int g, int b, int a) {
    // Components keep their low 8 bits and are not clamped, so 256 becomes 0.
    m_->fillColor = Color(r & 0xFF, g & 0xFF, b & 0xFF, scaleAlpha(a & 0xFF, m_->masterAlpha));
    // Kind 0 selects the plain colour and thereby ends a linear (1) or radial (2) gradient.
    m_->fillKind = 0;
}

void CAggCanvas::setFillColorPacked(CanvasColor c) {
    setFillColor(canvasRed(c), canvasGreen(c), canvasBlue(c), canvasAlpha(c));
}

void CAggCanvas::setLineColor(int r, int g, int b, int a) {
    m_->lineColor = Color(r & 0xFF, g & 0xFF, b & 0xFF, scaleAlpha(a & 0xFF, m_->masterAlpha));
    m_->lineKind = 0;
}

void CAggCanvas::setLineColorPacked(CanvasColor c) {
    setLineColor(canvasRed(c), canvasGreen(c), canvasBlue(c), canvasAlpha(c));
}

void CAggCanvas::noFill() {
    m_->fillColor = Color(0, 0, 0, 0);
    m_->fillKind = 0;
}

void CAggCanvas::noLine() {
    m_->lineColor = Color(0, 0, 0, 0);
    m_->lineKind = 0;
}

// The alpha returned already includes the master alpha. After a gradient call this is the opaque
// black placeholder, not a gradient colour.
CanvasColor CAggCanvas::getFillColor() const { return packedOf(m_->fillColor); }
CanvasColor CAggCanvas::getLineColor() const { return packedOf(m_->lineColor); }

// The flag chooses between the line and fill sets of matrix, range, kind and colour. The opaque
// black stored as colour only keeps the zero-alpha tests in fillStep and strokeStep from skipping
// the gradient.
void CAggCanvas::State::linearGradient(bool line, double x1, double y1, double x2, double y2) {
    linearGeometry(line ? lineMtx : fillMtx, line ? lineD1 : fillD1, line ? lineD2 : fillD2, world, x1, y1, x2, y2);
    (line ? lineKind : fillKind) = 1;
    (line ? lineColor : fillColor) = Color(0, 0, 0, 255);
}

void CAggCanvas::State::radialGradient(bool line, double cx, double cy, double r) {
    radialGeometry(line ? lineMtx : fillMtx, line ? lineD1 : fillD1, line ? lineD2 : fillD2, world, cx, cy, r);
    (line ? lineKind : fillKind) = 2;
    (line ? lineColor : fillColor) = Color(0, 0, 0, 255);
}

void CAggCanvas::setFillLinearGradient(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                                       double profile) {
    buildRamp2(m_->fillRamp, c1, c2, profile, 127, m_->masterAlpha);
    m_->linearGradient(false, x1, y1, x2, y2);
}

void CAggCanvas::setFillLinearGradient3(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                                        CanvasColor c3) {
    buildRamp3(m_->fillRamp, c1, c2, c3, m_->masterAlpha);
    m_->linearGradient(false, x1, y1, x2, y2);
}

// Lines use middle 128, fills 127. At profile 1 the line ramp spans 0 to 256 and its last entry
// has weight 255, just short of c2, whereas the fill ramp ends on c2 itself.
void CAggCanvas::setLineLinearGradient(double x1, double y1, double x2, double y2, CanvasColor c1, CanvasColor c2,
                                       double profile) {
    buildRamp2(m_->lineRamp, c1, c2, profile, 128, m_->masterAlpha);
    m_->linearGradient(true, x1, y1, x2, y2);
}

void CAggCanvas::setFillRadialGradient(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, double profile) {
    buildRamp2(m_->fillRamp, c1, c2, profile, 127, m_->masterAlpha);
    m_->radialGradient(false, cx, cy, r);
}

void CAggCanvas::setLineRadialGradient(double cx, double cy, double r, CanvasColor c1, CanvasColor c2, double profile) {
    buildRamp2(m_->lineRamp, c1, c2, profile, 128, m_->masterAlpha);
    m_->radialGradient(true, cx, cy, r);
}

void CAggCanvas::setFillRadialGradient3(double cx, double cy, double r, CanvasColor c1, CanvasColor c2,
                                        CanvasColor c3) {
    buildRamp3(m_->fillRamp, c1, c2, c3, m_->masterAlpha);
    m_->radialGradient(false, cx, cy, r);
}

void CAggCanvas::setLineRadialGradient3(double cx, double cy, double r, CanvasColor c1, CanvasColor c2,
                                        CanvasColor c3) {
    buildRamp3(m_->lineRamp, c1, c2, c3, m_->masterAlpha);
    m_->radialGradient(true, cx, cy, r);
}

// ---------------------------------------------------------------------------
// Shapes

void CAggCanvas::drawLine(double x1, double y1, double x2, double y2) {
    // The path is shared with moveTo and lineTo, so drawing a shape discards a path the caller has
    // begun. A line has no interior, so only the stroke runs.
    State& s = *m_;
    s.path.remove_all();
    s.path.move_to(x1, y1);
    s.path.line_to(x2, y2);
    s.ras.reset();
    s.strokeStep();
}

void CAggCanvas::drawTriangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    State& s = *m_;
    s.path.remove_all();
    s.path.move_to(x1, y1);
    s.path.line_to(x2, y2);
    s.path.line_to(x3, y3);
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawRectangle(double x1, double y1, double x2, double y2) {
    State& s = *m_;
    s.path.remove_all();
    s.path.move_to(x1, y1);
    s.path.line_to(x2, y1);
    s.path.line_to(x2, y2);
    s.path.line_to(x1, y2);
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawRoundedRect(double x1, double y1, double x2, double y2, double r) {
    drawRoundedRectCorners(x1, y1, x2, y2, r, r, r, r);
}

void CAggCanvas::drawRoundedRectXY(double x1, double y1, double x2, double y2, double rx, double ry) {
    State& s = *m_;
    agg::rounded_rect rr(x1, y1, x2, y2, 0.0);
    rr.radius(rx, ry);
    // Shrinks radii that do not fit: two corners of radius 8 on a side of length 10 are scaled by
    // 10/16 to 5. Without it the corner arcs would overlap.
    rr.normalize_radius();
    rr.approximation_scale(1.0);
    s.path.remove_all();
    s.path.concat_path(rr);
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawRoundedRectCorners(double x1, double y1, double x2, double y2, double r1, double r2, double r3,
                                        double r4) {
    State& s = *m_;
    agg::rounded_rect rr(x1, y1, x2, y2, 0.0);
    // The radii follow the corners (x1,y1), (x2,y1), (x2,y2), (x1,y2).
    rr.radius(r1, r1, r2, r2, r3, r3, r4, r4);
    rr.normalize_radius();
    rr.approximation_scale(transformApproximationScale(s.world));
    s.path.remove_all();
    s.path.concat_path(rr);
    s.renderPath(kCanvasFillAndStroke);
}

// Builds the outline from four corner arcs. Radii are used as given; unlike in the rounded
// rectangles, nothing shrinks them to fit.
void CAggCanvas::drawRoundedQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                                 double r1, double r2, double r3, double r4) {
    State& s = *m_;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const double scale = transformApproximationScale(s.world);
    // Arc centre and start angle per corner; each arc turns a quarter clockwise on screen.
    const double corners[4][4] = {{x1 + r1, y1 + r1, r1, kPi},
                                  {x2 - r2, y2 + r2, r2, kPi * 1.5},
                                  {x3 - r3, y3 - r3, r3, 0.0},
                                  {x4 + r4, y4 - r4, r4, kPi * 0.5}};
    s.path.remove_all();
    for (int i = 0; i < 4; ++i) {
        const double* c = corners[i];
        agg::arc arc(c[0], c[1], c[2], c[2], c[3], c[3] + kPi * 0.5);
        arc.approximation_scale(scale);
        // The first arc opens the figure. join_path turns the starting move of each later arc into
        // a line, which supplies the straight edges and keeps one polygon.
        if (i == 0)
            s.path.concat_path(arc);
        else
            s.path.join_path(arc);
    }
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawEllipse(double cx, double cy, double rx, double ry) {
    State& s = *m_;
    agg::bezier_arc arc(cx, cy, rx, ry, 0.0, 2.0 * kPi);
    s.path.remove_all();
    s.path.concat_path(arc);
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawArc(double cx, double cy, double rx, double ry, double start, double sweep) {
    State& s = *m_;
    // Angles are in radians. The path stays open: the rasteriser closes the fill along the chord,
    // while the stroke follows the curve alone.
    agg::bezier_arc arc(cx, cy, rx, ry, start, sweep);
    s.path.remove_all();
    s.path.concat_path(arc);
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawRingSector(double cx, double cy, double rx, double ry, double innerRx, double innerRy,
                                double start, double sweep) {
    State& s = *m_;
    agg::bezier_arc outer(cx, cy, rx, ry, start, sweep);
    // The inner arc runs backwards from the outer arc's end. Joining them draws one radial edge
    // and closing the polygon draws the other; with start 0 and sweep 1 the outline goes 0 to 1
    // outside, then 1 to 0 inside.
    agg::bezier_arc inner(cx, cy, innerRx, innerRy, start + sweep, -sweep);
    s.path.remove_all();
    s.path.concat_path(outer);
    s.path.join_path(inner);
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

// ---------------------------------------------------------------------------
// Paths

void CAggCanvas::resetPath() { m_->path.remove_all(); }
void CAggCanvas::moveTo(double x, double y) { m_->path.move_to(x, y); }
void CAggCanvas::lineTo(double x, double y) { m_->path.line_to(x, y); }
void CAggCanvas::closePolygon() { m_->path.close_polygon(); }

void CAggCanvas::appendClose() {
    // Adds the close command unconditionally, whereas close_polygon adds it only when the last
    // command is a vertex.
    m_->path.vertices().add_vertex(0.0, 0.0, unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close));
}

// The angle is in radians. With no current point to start from, the arc is reduced to a move to
// (x, y).
void CAggCanvas::arcTo(double rx, double ry, double angle, int largeArc, int sweep, double x, double y) {
    m_->path.arc_to(rx, ry, angle, largeArc != 0, sweep != 0, x, y);
}

void CAggCanvas::arcToRelative(double rx, double ry, double angle, int largeArc, int sweep, double dx, double dy) {
    m_->path.arc_rel(rx, ry, angle, largeArc != 0, sweep != 0, dx, dy);
}

// Appends to the current path and draws nothing until renderPath. Direction 1 sweeps positively,
// other values negatively; under the non-zero rule an ellipse running against the outline around
// it cuts a hole.
void CAggCanvas::addEllipse(double cx, double cy, double rx, double ry, int direction) {
    agg::bezier_arc arc(cx, cy, rx, ry, 0.0, direction == 1 ? 2.0 * kPi : -2.0 * kPi);
    m_->path.concat_path(arc);
    m_->path.close_polygon();
}

void CAggCanvas::renderPath(int mode) { m_->renderPath(mode); }

// Alternates between the radii, beginning with radiusA at startAngle. Five points give ten
// vertices 36 degrees apart. With points at 0 or below the loop never runs, so the division is not
// reached and the path stays empty.
void CAggCanvas::drawStar(double cx, double cy, double radiusB, double radiusA, double startAngle, int points) {
    State& s = *m_;
    s.path.remove_all();
    for (int k = 0; k < 2 * points; ++k) {
        const double a = startAngle + k * kPi / points;
        const double r = (k % 2 == 0) ? radiusA : radiusB;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        k == 0 ? s.path.move_to(x, y) : s.path.line_to(x, y);
    }
    s.path.close_polygon();
    s.renderPath(kCanvasFillAndStroke);
}

void CAggCanvas::drawQuadCurve(double x1, double y1, double cx, double cy, double x2, double y2) {
    State& s = *m_;
    s.path.remove_all();
    s.path.move_to(x1, y1);
    s.path.curve3(cx, cy, x2, y2);
    // Stroke only, so a fill colour does not fill the area between curve and chord.
    s.renderPath(kCanvasStroke);
}

void CAggCanvas::drawCubicCurve(double x1, double y1, double c1x, double c1y, double c2x, double c2y, double x2,
                                double y2) {
    State& s = *m_;
    s.path.remove_all();
    s.path.move_to(x1, y1);
    s.path.curve4(c1x, c1y, c2x, c2y, x2, y2);
    s.renderPath(kCanvasStroke);
}

namespace {

// Spans of the mesh: style i is the i-th triangle's set-up.
struct GouraudStyles {
    // Refers to the triangles set up by drawGouraudMesh; it must stay in the order in which style
    // numbers were given out.
    agg::pod_bvector<Gouraud, 6>& list;
    bool is_solid(unsigned) const { return false; }
    Color color(unsigned) const { return Color(0, 0, 0, 0); }
    void generate_span(Color* span, int x, int y, unsigned len, unsigned style) {
        list[style].generate(span, x, y, len);
    }
};

// Scales the alpha and premultiplies the channels, as the mesh is painted through the
// premultiplied renderers. Red 255 at alpha 128 becomes 32640 >> 8 = 127. Full alpha skips the
// step, since 255 * 255 >> 8 would darken 255 to 254.
Color meshColor(CanvasColor c, double master) {
    Color out = colorOf(c);
    const int a = int(out.a * master + 0.5);
    out.a = agg::int8u(a & 0xFF);
    if (out.a == 0) {
        out.r = out.g = out.b = 0;
    } else if (out.a != 255) {
        out.r = agg::int8u((out.r * out.a) >> 8);
        out.g = agg::int8u((out.g * out.a) >> 8);
        out.b = agg::int8u((out.b * out.a) >> 8);
    }
    return out;
}

}  // namespace

// Collects all triangles first and renders them in one pass, which lets the compound rasteriser
// resolve shared edges together. Vertex indices are used as given and must lie within the vertices
// array.
int CAggCanvas::drawGouraudMesh(const MeshVertex* vertices, const MeshTriangle* triangles, int count) {
    State& s = *m_;
    s.gouraud.remove_all();
    s.rasCompound.reset();
    for (int i = 0; i < count; ++i) {
        const MeshTriangle& t = triangles[i];
        const MeshVertex* v[3] = {&vertices[t.a], &vertices[t.b], &vertices[t.c]};
        double x[3], y[3];
        Color c[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = v[k]->x;
            y[k] = v[k]->y;
            // The outline goes straight to the rasteriser, so the world transform is applied by
            // hand.
            s.world.transform(&x[k], &y[k]);
            c[k] = meshColor(v[k]->color, s.masterAlpha);
        }
        // The sign tells the winding and so on which side of the edges the interior lies; the
        // style goes on that side, and both windings fill. For (0,0), (10,0), (0,10) the value is
        // -100, which selects the right side.
        const double cross = (y[1] - y[0]) * (x[2] - x[1]) - (x[1] - x[0]) * (y[2] - y[1]);
        if (cross < 0)
            s.rasCompound.styles(-1, i);
        else
            s.rasCompound.styles(i, -1);
        s.rasCompound.move_to_d(x[0], y[0]);
        s.rasCompound.line_to_d(x[1], y[1]);
        s.rasCompound.line_to_d(x[2], y[2]);
        s.rasCompound.line_to_d(x[0], y[0]);
        Gouraud g(c[0], c[1], c[2], x[0], y[0], x[1], y[1], x[2], y[2], 0.0);
        // The triangle must be prepared before it generates spans; doing so before add means the
        // list holds it ready.
        g.prepare();
        s.gouraud.add(g);
    }
    if (count <= 0) return 0;
    GouraudStyles styles{s.gouraud};
    // Both targets are premultiplied, matching meshColor; they differ in plain blending against a
    // compositing operator.
    if (s.mode() == kPlainBlendMode)
        agg::render_scanlines_compound(s.rasCompound, s.sl, s.slBin, s.basePre, s.alloc, styles);
    else
        agg::render_scanlines_compound(s.rasCompound, s.sl, s.slBin, s.baseCompPre, s.alloc, styles);
    return count;
}

// ---------------------------------------------------------------------------
// Inspection

CanvasColor CAggCanvas::getFillRampEntry(int index) const {
    return packedOf(m_->fillRamp[unsigned(std::clamp(index, 0, 255))]);
}

CanvasColor CAggCanvas::getLineRampEntry(int index) const {
    return packedOf(m_->lineRamp[unsigned(std::clamp(index, 0, 255))]);
}

unsigned CAggCanvas::getPathVertexCount() const { return m_->path.total_vertices(); }

unsigned CAggCanvas::getPathVertex(unsigned index, double* x, double* y) const {
    // An index past the end yields the stop command and leaves x and y unwritten.
    if (index >= m_->path.total_vertices()) return agg::path_cmd_stop;
    return m_->path.vertex(index, x, y);
}

double CAggCanvas::getFontEngineHeight() const { return m_->engine.height(); }
double CAggCanvas::getFontEngineWidth() const { return m_->engine.width(); }

// Replaces the transform: x' = sx*x + shx*y + tx and y' = shy*x + sy*y + ty. Gradients already set
// keep the transform they were built with.
void CAggCanvas::setWorldTransform(double sx, double shy, double shx, double sy, double tx, double ty) {
    m_->world = agg::trans_affine(sx, shy, shx, sy, tx, ty);
}

// The shift is applied after the existing transform and so counts in device units: under a scale
// of 2, translate(10, 0) takes x = 3 to 16, not 26.
void CAggCanvas::translate(double dx, double dy) { m_->world *= agg::trans_affine_translation(dx, dy); }
