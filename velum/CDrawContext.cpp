/*
 * Turns drawing calls given in view coordinates into calls on a 2D canvas, adding the current
 * offset on the way, and changes the pixels of a bound buffer directly. The context stores
 * colours, line width, font and clip beside the canvas's own state. Rects, arcs and ellipses send
 * the stored colours again before they draw, while polygons and built paths use what the canvas
 * holds. The canvas is borrowed from the frame or through setCanvas, or else made and owned here.
 * Text is placed line by line under a clip that is narrowed and then put back.
 */
#include "velum/CDrawContext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CWin32Bitmap.h"

namespace Velum {

static constexpr double kDegreesToRadians = 0.017453292519943295;

static CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

static CRect offsetRect(const CRect& r, const CPoint& o) {
    return CRect(r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y);
}

// Borrows the frame's canvas and bitmap; if there is no canvas, makes a pair of the clip's size
// and owns both. The defaults are sent to the canvas as well as stored, because a borrowed canvas
// can still hold earlier settings.
CDrawContext::CDrawContext(CFrame* frame, HDC deviceTarget, void* windowHandle)
    : deviceTarget_(deviceTarget), windowHandle_(windowHandle), frame_(frame) {
    clip_ = frame ? frame->getViewSize() : CRect(0, 0, 1000, 1000);
    if (frame) {
        canvas_ = frame->getCanvas();
        bitmap_ = frame->getOffscreenBitmap();
    }
    if (!canvas_) {
        auto* bitmap = new CWin32Bitmap();
        bitmap->create(static_cast<uint32_t>(static_cast<int32_t>(clip_.getWidth())),
                       static_cast<uint32_t>(static_cast<int32_t>(clip_.getHeight())));
        bitmap_ = bitmap;
        canvas_ = new CAggCanvas();
        ownsCanvas_ = true;
        // The row step goes in with its sign turned, so the canvas steps through memory the
        // opposite way to getRowBytes. Pixel code must therefore go by firstRow and stride.
        canvas_->bindPixels(bitmap->getPixels(), static_cast<unsigned>(bitmap->getWidth()),
                            static_cast<unsigned>(bitmap->getHeight()), -bitmap->getRowBytes());
    }
    frameColor_ = kColorWhite;
    canvas_->setLineColor(frameColor_.red, frameColor_.green, frameColor_.blue, frameColor_.alpha);
    lineWidth_ = 1.0;
    canvas_->setLineWidth(lineWidth_);
    fillColor_ = kColorBlack;
    canvas_->setFillColor(fillColor_.red, fillColor_.green, fillColor_.blue, fillColor_.alpha);
    fontColor_ = kColorWhite;

    font_ = getDefaultFontDesc();
    font_->setStyle(0);
    fontSize_ = font_->getSize();
    applyFont();

    drawMode_ = 0;
    canvas_->setBlendMode(kCanvasBlendPlain);
}

// Only the stored defaults are set: canvas_ is still null, so applyFont, which uses it unchecked,
// is not called. setCanvas does not send these defaults on, so a lent canvas keeps its own font
// and line width until the setters run.
CDrawContext::CDrawContext(NoTarget)
    : deviceTarget_(nullptr), windowHandle_(nullptr), frame_(nullptr), clip_(0, 0, 1000, 1000) {
    frameColor_ = kColorWhite;
    lineWidth_ = 1.0;
    fillColor_ = kColorBlack;
    fontColor_ = kColorWhite;
    font_ = getDefaultFontDesc();
    font_->setStyle(0);
    fontSize_ = font_->getSize();
}

CDrawContext::~CDrawContext() {
    if (ownsCanvas_) {
        if (bitmap_) bitmap_->releasePixels();
        delete bitmap_;
        delete canvas_;
    }
    bitmap_ = nullptr;
    canvas_ = nullptr;
}

// The caller keeps ownership of the new canvas, so ownsCanvas_ turns false and the destructor
// leaves it alone. If the old canvas was borrowed, bitmap_ stays and copyToDevice goes on using
// it.
void CDrawContext::setCanvas(CAggCanvas* canvas) {
    if (ownsCanvas_) {
        if (bitmap_) bitmap_->releasePixels();
        delete bitmap_;
        bitmap_ = nullptr;
        delete canvas_;
    }
    canvas_ = canvas;
    ownsCanvas_ = false;
}

void CDrawContext::copyToDevice(HDC deviceTarget) {
    if (bitmap_) bitmap_->blit(deviceTarget ? deviceTarget : deviceTarget_, nullptr, nullptr);
}

// Primitives.

void CDrawContext::drawLine(double x1, double y1, double x2, double y2) {
    if (canvas_) canvas_->drawLine(x1 + offset.x, y1 + offset.y, x2 + offset.x, y2 + offset.y);
}

// The pen is stored with the offset added, so a later change of offset does not move it: at offset
// (10, 0), moveTo(5, 5) stores (15, 5).
void CDrawContext::moveTo(const CPoint& point) { penPosition_ = CPoint(point.x + offset.x, point.y + offset.y); }

void CDrawContext::lineTo(const CPoint& point) {
    const CPoint to(point.x + offset.x, point.y + offset.y);
    if (canvas_) canvas_->drawLine(penPosition_.x, penPosition_.y, to.x, to.y);
    penPosition_ = to;
}

// Strokes the points as one open path. The path lives in the canvas and is shared by its users, so
// it is cleared before, to drop leftover points, and after, to leave none behind.
void CDrawContext::strokePolyline(const CPoint* points, const int32_t& count) {
    if (!canvas_ || count <= 0 || !points) return;
    canvas_->resetPath();
    canvas_->moveTo(points[0].x + offset.x, points[0].y + offset.y);
    for (int32_t i = 1; i < count; ++i) canvas_->lineTo(points[i].x + offset.x, points[i].y + offset.y);
    canvas_->renderPath(kCanvasStroke);
    canvas_->resetPath();
}

static int renderModeOf(int32_t style) {
    switch (style) {
    case kDrawFilled: return kCanvasFill;
    case kDrawStroked: return kCanvasStroke;
    case kDrawFilledAndStroked: return kCanvasFillAndStroke;
    default: return -1;
    }
}

// Does not call styleSetup, so the canvas's current colours apply. An unknown style renders
// nothing, and the result is 0 in every case.
int32_t CDrawContext::drawPolygon(const CPoint* points, int32_t count, int32_t style, bool close, bool snap) {
    if (count <= 0 || !points || !canvas_) return 0;
    canvas_->resetPath();
    for (int32_t i = 0; i < count; ++i) {
        double x = points[i].x + offset.x, y = points[i].y + offset.y;
        if (snap) canvas_->snapToPixel(x, y);
        if (i == 0) canvas_->moveTo(x, y);
        canvas_->lineTo(x, y);
    }
    if (close) canvas_->closePolygon();
    const int mode = renderModeOf(style);
    if (mode >= 0) canvas_->renderPath(mode);
    canvas_->resetPath();
    return 0;
}

// The canvas shape calls take no render mode; the line and fill set here decide what they paint.
// noLine and noFill stay in force after the shape, so the wanted colours are sent again each time.
// An unknown style leaves the canvas as it was.
void CDrawContext::styleSetup(int32_t style) {
    switch (style) {
    case kDrawFilledAndStroked:
        canvas_->setFillColorPacked(packed(fillColor_));
        canvas_->setLineColorPacked(packed(frameColor_));
        break;
    case kDrawFilled:
        canvas_->noLine();
        canvas_->setFillColorPacked(packed(fillColor_));
        break;
    case kDrawStroked:
        canvas_->noFill();
        canvas_->setLineColorPacked(packed(frameColor_));
        break;
    default: break;
    }
}

void CDrawContext::drawRect(const CRect& rect, int32_t style) {
    if (!canvas_) return;
    styleSetup(style);
    canvas_->drawRectangle(rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y);
}

void CDrawContext::drawRoundRect(const CRect& rect, float radius, int32_t style) {
    if (!canvas_) return;
    styleSetup(style);
    canvas_->drawRoundedRect(rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y,
                             radius);
}

void CDrawContext::drawRoundRectCorners(const CRect& rect, float r1, float r2, float r3, float r4, int32_t style) {
    if (!canvas_) return;
    styleSetup(style);
    double x1 = rect.left + offset.x, y1 = rect.top + offset.y;
    double x2 = rect.right + offset.x, y2 = rect.bottom + offset.y;
    canvas_->snapToPixel(x1, y1);
    canvas_->snapToPixel(x2, y2);
    canvas_->drawRoundedRectCorners(x1, y1, x2, y2, r1, r2, r3, r4);
}

void CDrawContext::drawArc(const CRect& rect, float startDegrees, float sweepDegrees, int32_t style) {
    if (!canvas_) return;
    const double rx = (rect.right - rect.left) * 0.5, ry = (rect.bottom - rect.top) * 0.5;
    styleSetup(style);
    canvas_->drawArc(rect.left + offset.x + rx, rect.top + offset.y + ry, rx, ry, startDegrees * kDegreesToRadians,
                     sweepDegrees * kDegreesToRadians);
}

void CDrawContext::drawEllipse(const CRect& rect, int32_t style) {
    if (!canvas_) return;
    const double rx = (rect.right - rect.left) * 0.5, ry = (rect.bottom - rect.top) * 0.5;
    styleSetup(style);
    canvas_->drawEllipse(rect.left + offset.x + rx, rect.top + offset.y + ry, rx, ry);
}

// Maps points given as fractions of rect: x 0.5 in a rect from 10 to 50 becomes 0.5 * 40 + 10 =
// 30. The builder adds the offset, so it must not be added here.
void CDrawContext::drawNormalizedPolygon(const CPoint* points, int32_t count, const CRect& rect, int32_t style) {
    if (count < 1 || !points || !canvas_) return;
    const float left = static_cast<float>(rect.left), top = static_cast<float>(rect.top);
    const float width = static_cast<float>(rect.right - rect.left), height = static_cast<float>(rect.bottom - rect.top);
    CanvasPathBuilder path(this);
    path.moveTo(CPoint(points[0].x * width + left, points[0].y * height + top));
    for (int32_t i = 1; i < count; ++i) path.lineTo(CPoint(points[i].x * width + left, points[i].y * height + top));
    path.close();
    path.render(style);
}

CColor CDrawContext::getPixel(double x, double y) const {
    if (!canvas_) return CColor(0, 0, 0, 0);
    const CanvasImage& image = canvas_->getImage();
    // x and y are canvas pixels with the fraction cut; no offset is added, unlike in drawPoint.
    // The bytes run blue, green, red, alpha.
    const uint8_t* p = image.firstRow + static_cast<int64_t>(static_cast<int>(y)) * image.stride +
                       static_cast<int64_t>(static_cast<int>(x)) * 4;
    return CColor(p[2], p[1], p[0], p[3]);
}

void CDrawContext::drawPoint(double x, double y, const CColor& color) {
    if (!canvas_ || color.alpha == 0) return;
    const double px = x + offset.x, py = y - 1 + offset.y;
    // A negated range test, so that NaN, which fails these comparisons, is turned away too. The
    // bound of 2^30 keeps the casts to int in range.
    if (!(px > -1073741824.0 && px < 1073741824.0 && py > -1073741824.0 && py < 1073741824.0)) return;
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    if (!canvas_->isInClipBox(ix, iy)) return;
    const CanvasImage& image = canvas_->getImage();
    uint8_t* p = image.firstRow + static_cast<int64_t>(iy) * image.stride + static_cast<int64_t>(ix) * 4;
    const double scaled = color.alpha * canvas_->getMasterAlpha();
    const int cover = scaled > 0.0 ? static_cast<int>(std::min(scaled, 255.0)) : 0;
    // With alpha 255 and master alpha 0.5, scaled is 127.5, cover is 127 and a = 255 * 128 / 256 =
    // 127. At cover 0, a is 0 and the pixel stays as it is.
    const int a = color.alpha * (cover + 1) / 256;  // 255 only for an opaque colour at full cover
    if (a == 255) {
        p[0] = color.blue;
        p[1] = color.green;
        p[2] = color.red;
        p[3] = 255;
        return;
    }
    auto toward = [a](uint8_t& channel, int target) {
        channel = static_cast<uint8_t>(channel + a * (target - channel) / 256);
    };
    toward(p[0], color.blue);
    toward(p[1], color.green);
    toward(p[2], color.red);
    const int d = p[3];
    // Coverage adds up without passing 255: over an empty pixel (d = 0) the result is a, and over
    // an opaque one (d = 255) the last term equals a, so it stays 255.
    p[3] = static_cast<uint8_t>(a + d - (a * d + 255) / 256);
}

void CDrawContext::clear() {
    if (canvas_) canvas_->clearToColor(0, 0, 0, 0);
}

void CDrawContext::clearToColor(const CColor& color) {
    if (canvas_) canvas_->clearToColor(color.red, color.green, color.blue, color.alpha);
}

// State.

void CDrawContext::setLineWidth(double width) {
    lineWidth_ = width;
    if (canvas_) canvas_->setLineWidth(width);
}

// Only mode 4 selects the plus blend; other modes draw plain. The number is stored as given, so
// getDrawMode returns it unchanged.
void CDrawContext::setDrawMode(int32_t mode) {
    drawMode_ = mode;
    if (canvas_) canvas_->setBlendMode(mode == 4 ? kCanvasBlendPlus : kCanvasBlendPlain);
}

void CDrawContext::setClipRect(const CRect& rect) {
    clip_ = offsetRect(rect, offset);
    if (canvas_) canvas_->setClipBox(clip_.left, clip_.top, clip_.right, clip_.bottom);
}

// The clip is stored in canvas coordinates, so it stays put while the offset changes. Setting (0,
// 0, 50, 50) at offset (10, 20) stores (10, 20, 60, 70); read at offset (30, 20) it is (-20, 0,
// 30, 50).
CRect& CDrawContext::getClipRect(CRect& rect) const {
    return rect = CRect(clip_.left - offset.x, clip_.top - offset.y, clip_.right - offset.x, clip_.bottom - offset.y);
}

void CDrawContext::resetClipRect() {
    const CRect whole = frame_ ? frame_->getViewSize() : CRect(0, 0, 1000, 1000);
    clip_ = offsetRect(whole, offset);
    if (canvas_) canvas_->setClipBox(clip_.left, clip_.top, clip_.right, clip_.bottom);
}

void CDrawContext::setFillColor(const CColor& color) {
    if (!canvas_) return;
    fillColor_ = color;
    canvas_->setFillColor(color.red, color.green, color.blue, color.alpha);
}

void CDrawContext::setFrameColor(const CColor& color) {
    if (!canvas_) return;
    frameColor_ = color;
    canvas_->setLineColor(color.red, color.green, color.blue, color.alpha);
}

void CDrawContext::applyFont() {
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    font_->getFontData(bytes, count);
    if (bytes) canvas_->setFont(font_->getFaceName(), bytes, count, fontSize_, font_->getCacheType(), 0.0);
}

// A size of 0 means the descriptor's own size. The style and a nonzero size are written into the
// descriptor itself, so they also reach other users of the same object.
void CDrawContext::setFont(CFontDesc* font, const double& size, const int32_t& style) {
    if (!canvas_ || !font) return;
    font_ = font;
    font_->setStyle(style);
    if (size != 0.0) {
        font_->setSize(size);
        fontSize_ = size;
    } else {
        fontSize_ = font_->getSize();
    }
    applyFont();
}

void CDrawContext::setGlobalAlpha(float alpha) {
    if (canvas_) canvas_->setMasterAlpha(alpha);
}

// Text.

double CDrawContext::getStringWidth(const char* text) { return canvas_ && text ? canvas_->getTextWidth(text) : 0.0; }

// Clips to the part that rect shares with the current clip, since setClipRect replaces and does
// not intersect. The text position comes from the whole rect, so text that is partly cut off does
// not move. Callers have checked text and canvas_.
void CDrawContext::drawStringLine(const char* text, size_t length, const CRect& rect, bool useFontColor,
                                  int32_t align) {
    CRect local;
    getClipRect(local);
    CRect box(rect);
    box.bound(local);
    box.bottom -= 1;
    setClipRect(box);
    if (!box.isEmpty()) {
        const double cx = rect.left + (rect.right - rect.left) * 0.5;
        const double cy = rect.top + (rect.bottom - rect.top) * 0.5;
        CanvasColor savedFill = 0, savedLine = 0;
        // The canvas's own colours are saved, not fillColor_ and frameColor_: after noLine or
        // noFill they can differ, and restoring the stored ones would switch the line or fill back
        // on.
        if (useFontColor) {
            savedFill = canvas_->getFillColor();
            savedLine = canvas_->getLineColor();
            canvas_->setFillColor(fontColor_.red, fontColor_.green, fontColor_.blue, fontColor_.alpha);
            canvas_->setLineColor(fontColor_.red, fontColor_.green, fontColor_.blue, fontColor_.alpha);
        }
        double x = cx;
        // The canvas numbers alignments differently: align 0, 1, 2 (left, centre, right) become 0,
        // 2, 1. An unknown align is centred.
        int horizontal = 2;
        if (align == 0) {
            x = rect.left;
            horizontal = 0;
        } else if (align == 2) {
            x = rect.right;
            horizontal = 1;
        }
        canvas_->setTextAlignment(horizontal, 2);
        // drawText gets no length, so a line that stops at a newline is first copied into a
        // terminated string.
        if (text[length] == '\0') {
            canvas_->drawText(x + offset.x, cy + offset.y, text, false, 0, 0);
        } else {
            const std::string line(text, length);
            canvas_->drawText(x + offset.x, cy + offset.y, line.c_str(), false, 0, 0);
        }
        if (useFontColor) {
            canvas_->setFillColorPacked(savedFill);
            canvas_->setLineColorPacked(savedLine);
        }
    }
    setClipRect(local);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool useFontColor, int32_t align) {
    if (!text || !canvas_) return;
    drawStringLine(text, std::strlen(text), rect, useFontColor, align);
}

void CDrawContext::drawStringMultiLine(const char* text, const CRect& rect, bool useFontColor, int32_t align) {
    if (!text || !canvas_) return;
    const int32_t lines = 1 + static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n'));
    const int32_t h = static_cast<int32_t>(canvas_->getFontHeight());
    if (h <= 0) return;
    const int32_t fit = static_cast<int32_t>((rect.bottom - rect.top) / h);
    CRect box;
    if (fit < lines) {
        box = CRect(rect.left, rect.top, rect.right, rect.top + h + 2);
    } else {
        // Half of the spare height goes above the block: a rect 60 high with 3 lines of 14 leaves
        // 18, so e is 9. When the lines do not all fit, the block starts at the top instead and
        // the rest are dropped.
        const double e = static_cast<double>(static_cast<float>(rect.bottom - lines * h - rect.top)) * 0.5;
        box = CRect(rect.left, rect.top + e, rect.right, rect.top + e + h + 2);
    }
    const char* line = text;
    for (int32_t i = 0; i < std::min(fit, lines); ++i) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        CRect lineRect(box);
        lineRect.bound(rect);
        drawStringLine(line, length, lineRect, useFontColor, align);
        box.offset(0, h);
        if (!end) break;
        line = end + 1;
    }
}

// Path adaptor.

CanvasPathBuilder::CanvasPathBuilder(CDrawContext* context)
    : offsetX_(context->offset.x), offsetY_(context->offset.y), canvas_(context->getCanvas()) {
    // Points collect in the canvas, not in the builder, so a new builder drops the path of an
    // earlier one. The offset is read once, at construction.
    if (canvas_) canvas_->resetPath();
}

void CanvasPathBuilder::moveTo(const CPoint& p) {
    if (canvas_) canvas_->moveTo(static_cast<float>(p.x) + offsetX_, static_cast<float>(p.y) + offsetY_);
}

void CanvasPathBuilder::lineTo(const CPoint& p) {
    if (canvas_) canvas_->lineTo(static_cast<float>(p.x) + offsetX_, static_cast<float>(p.y) + offsetY_);
}

void CanvasPathBuilder::close() {
    if (canvas_) canvas_->closePolygon();
}

// An unknown style fills and strokes here, where drawPolygon would render nothing.
void CanvasPathBuilder::render(int32_t style) {
    if (!canvas_) return;
    canvas_->renderPath(style == kDrawFilled    ? kCanvasFill
                        : style == kDrawStroked ? kCanvasStroke
                                                : kCanvasFillAndStroke);
}

void CanvasPathBuilder::setLineWidth(float width) {
    if (canvas_) canvas_->setLineWidth(width);
}

void CanvasPathBuilder::setLineColor(const CColor& c) {
    if (canvas_) canvas_->setLineColor(c.red, c.green, c.blue, c.alpha);
}

void CanvasPathBuilder::setFillLinearGradient(const CPoint& start, const CPoint& end, const CColor& first,
                                              const CColor& second, float profile) {
    if (!canvas_) return;
    canvas_->setFillLinearGradient(start.x + offsetX_, start.y + offsetY_, end.x + offsetX_, end.y + offsetY_,
                                   packCanvasColor(first.red, first.green, first.blue, first.alpha),
                                   packCanvasColor(second.red, second.green, second.blue, second.alpha), profile);
}

// Pixel operations.

template <class PixelFn>
static void forEachPixel(const CanvasImage* binding, const CRect& rect, PixelFn fn) {
    if (!binding || !binding->firstRow) return;
    CRect r(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
            std::max(rect.top, rect.bottom));
    r.bound(CRect(0, 0, binding->width, binding->height));
    const int x0 = static_cast<int>(r.left);
    // The width's fraction is cut: 2.5 to 6 gives x0 = 2 and 3 columns, so pixels 2 to 4. Rows run
    // while y < bottom, so the same span covers rows 2 to 5.
    const int columns = static_cast<int>(r.right - r.left);
    for (int y = static_cast<int>(r.top); y < r.bottom && y < static_cast<int>(binding->height); ++y) {
        uint8_t* row = binding->firstRow + static_cast<int64_t>(y) * binding->stride;
        for (int i = 0; i < columns && x0 + i < static_cast<int>(binding->width); ++i) fn(row + (x0 + i) * 4);
    }
}

static uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

// Leaves the fourth byte, alpha, alone. With grey 60 and amount 0.5, a channel of 100 becomes 80;
// an amount above 1 overshoots and toByte clamps it.
static void moveToward(uint8_t* p, int grey, float amount) {
    for (int k = 0; k < 3; ++k) p[k] = toByte(p[k] + (grey - p[k]) * amount);
}

void desaturateBitmapRect(const CanvasImage* const& binding, const CRect& rect, float amount) {
    // All the way each colour becomes the grey: p + (grey - p) * 1 is exact.
    if (amount == 1.0f) {
        forEachPixel(binding, rect, [](uint8_t* p) {
            // The float nearest to one third lies slightly above it, so exact thirds do not drop a
            // step: 30 + 60 + 90 gives 60, not 59.
            const auto grey = static_cast<uint8_t>(static_cast<float>(p[0] + p[1] + p[2]) * 0.3333333333333333f);
            p[0] = p[1] = p[2] = grey;
        });
        return;
    }
    forEachPixel(binding, rect, [amount](uint8_t* p) {
        const int grey = static_cast<int>(static_cast<float>(p[0] + p[1] + p[2]) * 0.3333333333333333f);
        moveToward(p, grey, amount);
    });
}

// The weighted sum is still divided by three, so weights of 1, 1, 1 give the plain average and
// weights adding up to 3 keep white at 255.
void desaturateWeightedBitmapRect(const CanvasImage* const& binding, const CRect& rect, float amount, float weightRed,
                                  float weightGreen, float weightBlue) {
    forEachPixel(binding, rect, [=](uint8_t* p) {
        int grey = static_cast<int>((weightRed * p[2] + weightGreen * p[1] + weightBlue * p[0]) * 0.3333333333333333f);
        if (grey > 254) grey = 255;
        moveToward(p, grey, amount);
    });
}

void scaleBitmapRect(const CanvasImage* const& binding, const CRect& rect, float factor) {
    forEachPixel(binding, rect, [factor](uint8_t* p) {
        for (int k = 0; k < 4; ++k) p[k] = toByte(p[k] * factor);
    });
}

}  // namespace Velum
