// Drawing of the envelope display: grids, curve, handles and the point read-out.
#include "velum/Velum_NPointEnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/Velum_NPointEnvelopeDisplayShared.h"
#include "velum/canvas/AggCanvas.h"

namespace Velum {

using namespace npoint_display;

namespace {

// Upper bound shared by timeGridLines and the buffer in drawTimeGridIn. Narrower areas get fewer
// lines through width / 15 + 2, so an area 600 pixels wide allows 42.
constexpr int32_t kGridLinesMax = 4096;

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

// Scales only the alpha of a copy, so the shared colour constants stay as they are. The product is
// held within 0..255 before the narrowing cast; alpha 120 with factor 0.5 gives 60.
CColor withAlpha(CColor c, float factor) {
    c.alpha = uint8_t(saturate(double(c.alpha) * factor, 0.0, 255.0, 0.0));
    return c;
}

const CColor kFrameColour(161, 163, 193, 200);
const CColor kTimeLineColour(161, 163, 193, 120);
const CColor kLevelLineColour(161, 163, 193, 20);
const CColor kInactiveColour(161, 163, 193, 60);
const CColor kLabelColour(125, 100, 30, 225);
const CColor kHoverCurveColour(243, 228, 64, 225);
const CColor kDotColour(250, 200, 60, 225);
const CColor kInfoFill(0, 0, 0, 200);
const CColor kPlayColour(255, 0, 0, 255);

void setLabelFont(CDrawContext* context) { context->setFont(getDefaultFontDesc(), 9.0, 0); }

}  // namespace

// Syncs with the model before taking lock_, so a rebuild has already happened when hoverPoint_ and
// the entries are read. The layers then go from back to front: frame and grids, curve with
// handles, and last the read-out of the hovered entry, which must lie over the others.
void Velum_NPointEnvelopeDisplay::draw(CDrawContext* context) {
    syncWithModel();
    // Drawing never waits for an edit that holds lock_. The view stays dirty instead, so a later
    // pass draws the finished state.
    if (!lock_.tryEnter()) {
        setDirty(true);
        return;
    }
    drawBackground(context, curveArea_);
    drawCurve(context, curveArea_);
    if (hoverPoint_) drawPointInfo(context, hoverPoint_);
    lock_.leave();
    setDirty(false);
}

void Velum_NPointEnvelopeDisplay::drawBackground(CDrawContext* context, const CRect& rect) {
    context->setLineWidth(0.3);
    context->setFrameColor(kFrameColour);
    context->drawRect(rect, kDrawStroked);
    drawTimeGrid(context, rect);
    drawGrid(context, rect);
}

// Works in two modes. Time mode picks a step from a table or by doubling, beat mode takes its step
// from findBeatGridStep; both then walk multiples of the step from k = 1 and fill `out` until the
// right edge or the limit is reached.
int32_t Velum_NPointEnvelopeDisplay::timeGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity) {
    const double width = area.getWidth();
    // Written as a negated comparison so that a NaN width is refused as well as zero and negative
    // ones.
    if (!(width > 0.0) || capacity <= 0) return 0;
    // The scroll expressed in pixels; it is subtracted from every line position below.
    const double s = timeToPixel(nullptr, scroll_);
    int32_t count = 0;
    // Spacing never falls under 15 pixels, so the area holds a bounded number of lines.
    const int32_t limit = std::min(capacity, int32_t(std::min(double(kGridLinesMax), width / 15.0 + 2.0)));
    if (!beatMode_) {
        double step = 0.0;
        // Takes the smallest step that lies at least 25 pixels wide. At 0.4 pixels per unit, 50
        // covers 20 pixels and is too narrow, while 125 covers 50 and is chosen.
        if (timeToPixel(nullptr, 1.0) >= 25.0f) {
            step = 1.0;
        } else {
            static const double kSteps[] = {1, 3, 6, 12, 25, 50, 125, 250, 500};
            for (double c : kSteps)
                if (timeToPixel(nullptr, c) >= 25.0f) {
                    step = c;
                    break;
                }
            // Beyond the table the step doubles from 1000 until it is wide enough. The 1e15 bound
            // ends the search when no step reaches 25 pixels; step then stays 0 and no lines are
            // produced.
            for (double c = 1000.0; step == 0.0 && c < 1e15; c *= 2.0)
                if (timeToPixel(nullptr, c) >= 25.0f) step = c;
        }
        if (step == 0.0) return 0;
        const double d = timeToPixel(nullptr, step);
        // Fade of the odd-numbered lines: a step of 25 pixels gives 0, 30 gives 0.2, and 50 or
        // more gives 1. Even-numbered lines keep full alpha, so the odd ones come in gradually as
        // the view is zoomed in.
        const float f = float(std::min(1.0, (d - 25.0) / 25.0));
        for (int32_t k = 1; count < limit; ++k) {
            const double o = std::trunc(double(timeToPixel(nullptr, k * step))) - s;
            const double x = std::floor(area.left + o) + 0.5;
            // Lines scrolled off to the left are passed over without using up the count, which is
            // why the loop also needs its own bound on k.
            if (x > area.left && x < area.right) {
                EnvelopeGridLine& line = out[count++];
                line.x = x;
                line.width = 0.5;
                line.alpha = (k & 1) ? f : 1.0f;
                std::snprintf(line.label, sizeof(line.label), "%lld", (long long)saturate(k * step, -9e18, 9e18, 0.0));
            }
            // A time past the span saturates on the right edge: no later line can differ.
            if (!(o < width) || timeToPixel(nullptr, k * step) >= width || k > limit * 64) break;
        }
        return count;
    }
    BeatGridStep step;
    // No usable beat step means no lines at all, as in time mode.
    if (!findBeatGridStep([this](double t) { return timeToPixel(nullptr, t); }, step)) return 0;
    const int64_t a = int64_t(step.factor);
    const float f = step.fade();
    for (int32_t k = 1; count < limit && k <= limit * 64; ++k) {
        // n is the line's position in units of kBeatGridUnit. The label, the line width and the
        // pixel position are all derived from it.
        const int64_t n = int64_t(k) * a;
        const double o = std::floor(timeToPixel(nullptr, double(n) * kBeatGridUnit) - float(s));
        if (o > width) break;
        EnvelopeGridLine& line = out[count++];
        line.x = area.left + double(int64_t(o));
        // Since n is k * a, this holds for each fourth line, which is drawn three times as wide as
        // the others.
        line.width = (n % (4 * a) == 0) ? 1.5 : 0.5;
        line.alpha = (k & 1) ? f : 1.0f;
        // Eight units make one whole number; other lines show only the fraction and drop the whole
        // part. With a = 2, n = 16 reads 2, n = 10 reads 1/16, and n = 12 would read 2/16 but is
        // reduced to 1/8.
        if (n % 8 == 0) {
            std::snprintf(line.label, sizeof(line.label), "%lld", (long long)(n / 8));
        } else {
            long long num = (n % 8) / a, den = 32 / a;
            if (num == 2 && den == 16) num = 1, den = 8;
            std::snprintf(line.label, sizeof(line.label), "%lld/%lld", num, den);
        }
        if (timeToPixel(nullptr, double(n) * kBeatGridUnit) >= width) break;  // saturated on the right edge
    }
    return count;
}

// The clip reaches 12 pixels below the curve area because the labels are drawn there and would
// otherwise be cut off.
void Velum_NPointEnvelopeDisplay::drawTimeGrid(CDrawContext* context, const CRect& rect) {
    drawTimeGridIn(context, rect, CRect(rect.left, rect.top, rect.right, rect.bottom + 12.0));
}

void Velum_NPointEnvelopeDisplay::drawTimeGridIn(CDrawContext* context, const CRect& rect, const CRect& area) {
    CRect saved;
    context->getClipRect(saved);
    // Intersecting with the clip already in force keeps a partial redraw from painting outside its
    // region. The saved clip is put back at the end.
    CRect clip = area;
    clip.bound(saved);
    context->setClipRect(clip);
    // Uses the same formula as the limit in timeGridLines, so the buffer has room for the lines
    // that can be returned. A negative width counts as 0, which still leaves two elements and a
    // valid pointer.
    std::vector<EnvelopeGridLine> lines(
        size_t(std::min(double(kGridLinesMax), std::max(0.0, rect.getWidth()) / 15.0 + 2.0)));
    const int32_t count = timeGridLines(rect, lines.data(), int32_t(lines.size()));
    setLabelFont(context);
    CAggCanvas* canvas = context->getCanvas();
    for (int32_t i = 0; i < count; ++i) {
        const EnvelopeGridLine& line = lines[i];
        context->setLineWidth(line.width);
        context->setFrameColor(withAlpha(kTimeLineColour, line.alpha));
        context->drawLine(line.x, rect.top + 1.0, line.x, rect.bottom - 1.0);
        context->setFontColor(withAlpha(kLabelColour, line.alpha));
        const double tw = beatMode_ ? context->getStringWidth(line.label) + 10.0 : context->getStringWidth(line.label);
        CRect label(line.x - tw * 0.5, rect.bottom, line.x + tw * 0.5, rect.bottom + 12.0);
        // Only time labels are cut, 5 pixels short of the right edge. Beat labels keep their full
        // box and are limited by the clip alone.
        if (!beatMode_) label.bound(CRect(rect.left, rect.top, rect.right - 5.0, rect.bottom + 12.0));
        context->drawString(line.label, label, true, 1);
        if (beatMode_ && canvas) canvas->setMasterAlpha(1.0);
    }
    if (beatMode_ && canvas) canvas->setMasterAlpha(1.0);
    context->setClipRect(saved);
}

// Draws the level lines and their percentage labels, clipped to the curve area. Levels run
// upwards, so y is (1 - level) * height: in an area 200 pixels high, 75% lies 50 pixels below the
// top.
void Velum_NPointEnvelopeDisplay::drawGrid(CDrawContext* context, const CRect& rect) {
    CRect saved;
    context->getClipRect(saved);
    CRect clip = rect;
    clip.bound(saved);
    context->setClipRect(clip);
    setLabelFont(context);
    context->setFontColor(kLabelColour);
    context->setLineWidth(0.5);
    context->setFrameColor(kLevelLineColour);
    const double height = rect.getHeight();
    static const float kLevels[] = {0.0f, 0.75f, 0.5f, 0.25f};
    for (float level : kLevels) {
        const double y = (1.0 - level) * height;
        // A line on the border itself is left out, so 0% gets a label but no line of its own.
        if (y > 0.0 && y < height) {
            const double ly = std::floor(rect.top + y) + 0.5;
            context->drawLine(std::floor(rect.left + 1.0) + 0.5, ly, std::floor(rect.right - 1.0) + 0.5, ly);
        }
        char label[16];
        std::snprintf(label, sizeof(label), "%i%%", int(level * 100.0f));
        CRect box(rect.left + 3.0, rect.top + y - 8.0, rect.left + 43.0, rect.top + y);
        // The label sits in the 8 pixels above its line. In an area less than 32 pixels high the
        // 75% label would start above the top, so it is pushed down to the edge.
        if (box.top < rect.top) box.offset(0.0, rect.top - box.top);
        context->drawString(label, box, true, 0);
    }
    context->setClipRect(saved);
}

// Adds one segment to the canvas path as a polyline with about one sample per horizontal pixel:
// points at x = 10 and x = 110 give 101 samples. With withMove the segment starts a new subpath;
// without it the path continues from its current end, which the fill outline in drawCurve depends
// on.
void Velum_NPointEnvelopeDisplay::sampleSegment(CDrawContext* context, const CPoint& from, const CPoint& to, float bend,
                                                bool withMove) {
    CAggCanvas* canvas = context->getCanvas();
    if (!canvas) return;
    CPoint a = coord(from), b = coord(to);
    if (b.x < a.x) std::swap(a, b);
    // Path points go straight to the canvas, so the context's offset is added by hand here.
    // Coordinates given to context->drawLine and the like are passed without it.
    const double ox = context->offset.x, oy = context->offset.y;
    // The cap bounds the number of samples and keeps the conversion to int32_t in range, however
    // far apart the end points are.
    const double span = saturate(std::fabs(b.x - a.x), 0.0, 1e6, 0.0);
    const int32_t n = int32_t(span);
    // A segment under one pixel wide becomes a straight line; sampling it would divide by n = 0.
    if (n < 1) {
        withMove ? canvas->moveTo(a.x + ox, a.y + oy) : canvas->lineTo(a.x + ox, a.y + oy);
        canvas->lineTo(b.x + ox, b.y + oy);
        return;
    }
    for (int32_t i = 0; i <= n; ++i) {
        CPoint p;
        segmentPoint_(p, a, b, bend, float(i) / float(n));
        p = coord(p);
        if (i == 0 && withMove)
            canvas->moveTo(p.x + ox, p.y + oy);
        else
            canvas->lineTo(p.x + ox, p.y + oy);
    }
}

// Paints shadow, fill, curve strokes and play dot in that order, then the handles on top.
// drawPoints has to run after the strokes because it reads the playDot_ that is set while they are
// drawn.
void Velum_NPointEnvelopeDisplay::drawCurve(CDrawContext* context, const CRect& rect) {
    CAggCanvas* canvas = context->getCanvas();
    CRect saved;
    context->getClipRect(saved);
    const bool clipped = saved.left <= rect.left && saved.right >= rect.right;
    // The clip is grown by the line width so that strokes along the border keep their outer half.
    // This is done only when the current clip spans the area's full width; otherwise that clip is
    // left in force.
    if (clipped) {
        CRect clip(rect.left - curveWidth_, rect.top - curveWidth_, rect.right + curveWidth_,
                   rect.bottom + curveWidth_);
        clip.bound(saved);
        context->setClipRect(clip);
    }
    context->setLineWidth(curveWidth_);
    context->setFrameColor(active_ ? curveColour_ : kInactiveColour);
    // Cleared on each pass so that a dot position from an earlier pass does not remain when no
    // segment matches playSegment_.
    playDot_ = CPoint();
    auto pos = [this](const CEnvelopePoint& p) { return pointPosition(p); };
    // The shadow pen is wider than the curve by shadowWidth_; widths 2 and 1 give 3, which shows
    // half a pixel on either side. All shadows come before the curve strokes, so none darkens a
    // neighbouring segment.
    if (canvas && shadowWidth_ > 0.0f) {
        canvas->setLineWidth(double(curveWidth_) + double(shadowWidth_));
        canvas->setLineColorPacked(packed(shadowColour_));
        for (size_t i = 1; i < points_.size(); ++i) {
            canvas->resetPath();
            sampleSegment(context, pos(points_[i - 1]), pos(points_[i]), points_[i].bend, true);
            canvas->renderPath(kCanvasStroke);
        }
    }
    if (canvas && fill_ && !points_.empty()) {
        // The outline starts and ends on this base line, either the middle or the bottom of the
        // area, and runs 2 pixels past both sides.
        const double base = fillFromMiddle_ ? (rect.top + rect.bottom) * 0.5 : rect.bottom;
        const double ox = context->offset.x, oy = context->offset.y;
        canvas->resetPath();
        canvas->moveTo(rect.left - 2.0 + ox, base + oy);
        canvas->lineTo(rect.left + ox, base + oy);
        const CEnvelopePoint* last = &points_[0];
        const CEnvelopePoint* prev = nullptr;
        for (const CEnvelopePoint& p : points_) {
            // Entries refused by usable() do not break the outline: the next accepted entry is
            // joined to the last accepted one.
            if (!usable(p)) continue;
            if (prev) {
                sampleSegment(context, pos(*prev), pos(p), p.bend, false);
                last = &p;
            }
            prev = &p;
        }
        const CPoint end = pos(*last);
        canvas->lineTo(end.x + 2.0 + ox, end.y + oy);
        canvas->lineTo(rect.right + 2.0 + ox, base + oy);
        canvas->setFillLinearGradient(rect.left + ox, rect.top + oy, rect.left + ox, rect.bottom + oy,
                                      packCanvasColor(162, 152, 43, 110), packCanvasColor(162, 152, 43, 50), 1.0);
        canvas->noLine();
        canvas->renderPath(kCanvasFill);
    }
    if (canvas) {
        // Counts drawn segments only, so playSegment_ 0 is the one between the first two usable
        // entries.
        int32_t segment = 0;
        const CEnvelopePoint* prev = nullptr;
        for (const CEnvelopePoint& p : points_) {
            if (!usable(p)) continue;
            if (prev) {
                // A segment belongs to the entry at its right end, so hovering part 1 of an entry
                // highlights the stretch leading up to it.
                const bool hot = &p == hoverPoint_ && hoverPart_ == 1;
                canvas->setLineWidth(curveWidth_);
                canvas->setLineColorPacked(packed(hot ? kHoverCurveColour : curveColour_));
                canvas->resetPath();
                const CPoint a = pos(*prev), b = pos(p);
                sampleSegment(context, a, b, p.bend, true);
                canvas->renderPath(kCanvasStroke);
                if (segment == playSegment_) {
                    // On a segment less than a pixel wide the fraction carries no position, so it
                    // is taken as 0.
                    const float t = std::fabs(b.x - a.x) < 1.0 ? 0.0f : playFraction_;
                    CPoint dot;
                    segmentPoint_(dot, a, b, p.bend, t);
                    dot = coord(dot);
                    context->setFillColor(kPlayColour);
                    context->drawEllipse(CRect(dot.x - 3.0, dot.y - 3.0, dot.x + 3.0, dot.y + 3.0), kDrawFilled);
                    playDot_ = dot;
                }
                ++segment;
            }
            prev = &p;
        }
    }
    drawPoints(context, rect);
    if (clipped) context->setClipRect(saved);
}

// Draws the handles of the three visible kinds and runs the flash counters. A free point's counter
// is set to 3 while the play dot is inside its handle, so the flash lasts three passes, counting
// the last one with the dot inside.
void Velum_NPointEnvelopeDisplay::drawPoints(CDrawContext* context, const CRect& rect) {
    int32_t freeIndex = 0;
    const uint8_t alpha = active_ ? 200 : 50;
    CAggCanvas* canvas = context->getCanvas();
    for (CEnvelopePoint& p : points_) {
        if (p.kind != kPointFree && p.kind != kPointTimeOnly && p.kind != kPointLevelOnly) continue;
        bool flashes = false;
        if (p.kind == kPointFree) {
            // Points past the last counter are still drawn but never flash.
            if (freeIndex < kFlashCount) {
                const CRect& h = p.handleRect;
                if (playDot_.x >= h.left && playDot_.x <= h.right && playDot_.y >= h.top && playDot_.y <= h.bottom)
                    flash_[freeIndex] = 3;
                flashes = flash_[freeIndex] > 0;
                --flash_[freeIndex];
                if (flash_[freeIndex] < 0) flash_[freeIndex] = 0;
            }
            // Counted before the visibility test below, so a point keeps its counter when others
            // scroll out of the area.
            ++freeIndex;
        }
        const CPoint c = handleCentre(p);
        // Negated so that a centre with a NaN coordinate is skipped too.
        if (!(c.x >= rect.left && c.x <= rect.right && c.y >= rect.top && c.y <= rect.bottom)) continue;
        if (handleBitmap_) {
            handleBitmap_->drawAlphaBlend(context, p.handleRect, CPoint(), alpha);
            // The hovered handle is drawn a second time with colour dodge to brighten it. The
            // blend mode has to go back to plain, or later drawing would be dodged as well.
            if (&p == hoverPoint_ && canvas) {
                canvas->setBlendMode(kCanvasBlendColorDodge);
                handleBitmap_->drawAlphaBlend(context, p.handleRect, CPoint(), 200);
                canvas->setBlendMode(kCanvasBlendPlain);
            }
            if (flashes) handleBitmap_->drawAlphaBlend(context, p.handleRect, CPoint(0, 2.0 * handleHeight_), alpha);
        } else {
            context->setFillColor(kDotColour);
            context->drawEllipse(p.handleRect, kDrawFilled);
        }
    }
}

// Chooses text and anchor from hoverPart_: time and level at a handle, the level alone at the
// start entry, the curve value at a bend. Both text buffers must hold kTextCapacity characters.
bool Velum_NPointEnvelopeDisplay::pointInfoLayout(CDrawContext* context, CEnvelopePoint* point, CRect& box, CRect& text,
                                                  char* text1, char* text2) {
    text1[0] = text2[0] = 0;
    ModelAccess access(*this);
    // After the list has been replaced, modelPoint may refer to a node that is gone, so nothing is
    // formatted until the next sync.
    if (!point || !access.current()) return false;
    const CRect* anchor = &point->handleRect;
    if (hoverPart_ == 2 && point->modelPoint) {
        // Point times count from the start of their segment, so absolute display passes
        // segmentStart along and relative display passes 0.
        model_->formatTime(point->modelPoint, showAbsoluteTime_ ? float(point->segmentStart) : 0.0f, text1);
        model_->formatValue(point->modelPoint, text2);
    } else if (hoverPart_ == 2 && point->startFlag) {
        model_->formatValue(nullptr, text1);
    } else if (hoverPart_ == 1 && point->modelPoint) {
        anchor = &point->bendRect;
        model_->formatCurve(point->modelPoint, text1);
    } else {
        return false;
    }
    setLabelFont(context);
    double w = double(int32_t(saturate(context->getStringWidth(text1), 0.0, 1e6, 0.0)));
    double h = 12.0;
    if (text2[0]) {
        w = std::max(w, double(int32_t(saturate(context->getStringWidth(text2), 0.0, 1e6, 0.0))));
        h = 24.0;
    }
    box = CRect(anchor->right, anchor->top, anchor->right + w + 4.0, anchor->top + h);
    text = CRect(anchor->right, anchor->top, anchor->right + 100.0, anchor->top + 12.0);
    // The box is moved to stay inside the view and the text follows by the same shift. Text 40
    // pixels wide gets a box of 44, leaving 2 pixels on each side.
    const CPoint shift = box.offsetToFitInside(size_);
    text.offset(shift);
    text.left = box.left + 2.0;
    text.right = text.left + w;
    return true;
}

void Velum_NPointEnvelopeDisplay::drawPointInfo(CDrawContext* context, CEnvelopePoint* point) {
    char text1[DSP::CNPointEnvelope::kTextCapacity], text2[DSP::CNPointEnvelope::kTextCapacity];
    CRect box, text;
    // Held through layout and guide drawing so that both see the same list. pointInfoLayout takes
    // the same lock again, so this relies on its holder being able to re-enter it.
    ModelAccess access(*this);
    if (!pointInfoLayout(context, point, box, text, text1, text2)) return;
    const CRect& a = curveArea_;
    if (hoverPart_ == 2 && point->modelPoint) {
        context->setLineWidth(0.3);
        context->setFrameColor(guideColour_);
        const double x = std::floor(a.left + point->x) + 0.5;
        context->drawLine(x, a.top, x, a.bottom - 1.0);
        const double y = std::floor(a.top + point->y) + 0.5;
        context->drawLine(a.left + 1.0, y, a.right, y);
    } else if (hoverPart_ == 2) {
        context->setLineWidth(0.3);
        context->setFrameColor(guideColour_);
        // The start entry gets a horizontal guide only, computed from the model's start value:
        // 0.75 in an area 200 pixels high lies 150 above the bottom.
        const double y = std::floor(coord(a.bottom - a.getHeight() * double(model_->getStartValue()))) + 0.5;
        context->drawLine(a.left, y, a.right, y);
    }
    context->setFrameColor(kDotColour);
    context->setFillColor(kInfoFill);
    context->setLineWidth(0.5);
    context->drawRoundRect(box, 2.0f, kDrawFilledAndStroked);
    setLabelFont(context);
    context->setFontColor(kDotColour);
    context->drawString(text1, text, true, 1);
    if (text2[0]) {
        CRect second = text;
        second.offset(0.0, text.getHeight());
        context->drawString(text2, second, true, 1);
    }
}

}  // namespace Velum
