/*
 * Lets the user edit a curve of fixed length as points, and draws it with a grid and decibel
 * labels. The point editor works on view points that refer to points of the model, so it rebuilds
 * them after it inserts one, and hit testing, dragging and drawing all go through them. The
 * container gives the editor its place and curve area, hands it smoothing and noise floor, and
 * reports changed points to the effect. The noise floor scales only labels and readout here, while
 * smoothing shapes only the drawn curve.
 */
#include "effects/curvebend/CFXCurvebendEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/libFXCurvebend.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
constexpr CColor kB60(161, 163, 193, 60);
constexpr CColor kB120(161, 163, 193, 120);
constexpr CColor kB200(161, 163, 193, 200);
constexpr CColor kLabelColor(125, 100, 30, 225);

// Both 12.0 and 12.7 give 12.5, so a thin line lies on the centre of a pixel row or column.
double onHalfPixel(double v) { return std::floor(v) + 0.5; }

CRect movedTo(const CRect& r, const CPoint& p) { return CRect(p.x, p.y, p.x + r.getWidth(), p.y + r.getHeight()); }
}  // namespace

// The point editor.

CFXCurvebendEnvelope::CFXCurvebendEnvelope(const CRect& size, libFX::CFixedTimeNPoint* model, int32_t labelSide)
    : Velum_NPointEnvelopeDisplay(size, model, nullptr, false), curve_(model), labelSide_(labelSide) {
    // One more than the model's limit, because drawCurve also adds the start point, which has no
    // model point.
    evaluator_.reserveFor(libFX::libFXCurvebend::kMaxCurvePoints + 1);
    setAutoFit(false);
    setVisibleTime(float(kCurveLengthMs));
    updatePointPositions(0);
}

// The copy edits the same model, as only the pointer is taken over. Atomics can't be copied, so
// their values are loaded and stored singly; the evaluator needs only its reserve, since drawCurve
// refills it.
CFXCurvebendEnvelope::CFXCurvebendEnvelope(const CFXCurvebendEnvelope& other)
    : Velum_NPointEnvelopeDisplay(other), curve_(other.curve_), labelSide_(other.labelSide_) {
    noiseFloor_.store(other.getNoiseFloor(), std::memory_order_relaxed);
    smoothing_.store(other.getSmoothing(), std::memory_order_relaxed);
    evaluator_.reserveFor(libFX::libFXCurvebend::kMaxCurvePoints + 1);
}

// Bit 0 of the model point's flags marks the end point. The start point has no model point and
// gives false.
bool CFXCurvebendEnvelope::isEndPoint(const CEnvelopePoint* point) {
    return point && point->modelPoint && (point->modelPoint->flags & 1);
}

void CFXCurvebendEnvelope::updatePointPositions(int32_t flags) {
    // The time axis always spans the curve's fixed length.
    Velum_NPointEnvelopeDisplay::updatePointPositions(flags & ~2);
}

void CFXCurvebendEnvelope::setViewSize(const CRect& rect, bool invalidate) {
    Velum_NPointEnvelopeDisplay::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    // For a 200 by 100 rectangle at the origin this gives 11, 1, 199, 89. The container replaces
    // it with its own curve area right after.
    setDisplayRect(CRect(rect.left + 11.0, rect.top + 1.0, rect.right - 1.0, rect.bottom - 11.0));
}

// Walks the points from left to right and sets part to 2 for a handle, 1 for the segment that ends
// at the returned point, and 0 for a miss, where the first point at or right of the position is
// returned. A hidden point's handle gives null with part 2; a position right of all points gives
// null with part 0.
CEnvelopePoint* CFXCurvebendEnvelope::hitTestPoint(const CPoint& where, int32_t& part) {
    for (CEnvelopePoint& p : points_) {
        if (p.kind == kPointIgnored) continue;
        if (p.handleRect.pointInside(where)) {
            part = 2;
            return p.kind == kPointHidden ? nullptr : &p;
        }
        if (p.previous >= 0 && size_t(p.previous) < points_.size() && p.modelPoint) {
            const CPoint a = points_[size_t(p.previous)].handleRect.getCenter(), b = p.handleRect.getCenter();
            const double f = (where.x - a.x) / (b.x - a.x);
            // Written as a negation so that NaN fails too: two centres with the same x divide by
            // zero. With centres at 100 and 200, a position of 150 gives 0.5.
            if (!(f >= 0.0 && f <= 1.0)) continue;
            CPoint c;
            segmentPoint_(c, a, b, p.bend, float(f));
            if (std::fabs(c.x - where.x) <= kSegmentReach && std::fabs(c.y - where.y) <= kSegmentReach) {
                part = 1;
                return &p;
            }
        }
        if (p.handleRect.getCenter().x >= where.x) {
            part = 0;
            return &p;
        }
    }
    part = 0;
    return nullptr;
}

CMouseEventResult CFXCurvebendEnvelope::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The hit test needs view points that match the model, so this comes first.
    syncWithModel();
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    // Segments are never bent by dragging.
    if ((buttons & kLButton) && !(buttons & kDoubleClick) && part == 1) return kMouseEventHandled;
    ModelAccess access(*this);
    // Worked out while the model is held, since isEndPoint reads the model point; the result is
    // kept so that access can end before the base handler runs.
    const bool endPoint = access.current() && isEndPoint(hit);
    access.unlock();
    // Fewer than three entries means the start point and at most one more, so a right click is
    // swallowed there, as it is on the end point.
    if ((buttons & kRButton) && (points_.size() < 3 || endPoint)) return kMouseEventHandled;
    return Velum_NPointEnvelopeDisplay::onMouseDown(where, buttons);
}

void CFXCurvebendEnvelope::addPointAt(const CPoint& where) {
    if (!curve_ || points_.size() < 2) return;
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part != 1 || !hit || !hit->modelPoint) return;
    if (curve_->getNumPoints() >= libFX::libFXCurvebend::kMaxCurvePoints) return;
    float time = 0.0f, level = 0.0f;
    pixelToPoint(hit, CPoint(where.x - curveArea_.left, where.y - curveArea_.top), time, level);
    if (!(time > 0.0f && double(time) < kCurveLengthMs)) return;
    // The view list begins with the start point, which the model's list lacks, so view index 3 is
    // model index 2. The new point goes in ahead of the one that ends the segment.
    curve_->insertPoint(indexOfPoint(hit) - 1, EnvelopePoint(time, level, 0.0f, 0));
    // The view points hold pointers into the model's list, so they are made again after the
    // insert; hit must not be used past here.
    rebuildFromModel();
    updatePointPositions(0);
    setDirty(true);
    if (editListener_) editListener_->pointAdded(this, 0);
}

// Times are segment lengths, so what this point gains the next one loses and later points stay
// put. With lengths 300 and 200, a drag to 450 leaves the next 50. It changes the next point in
// the model itself, but hands this point's length back through time.
void CFXCurvebendEnvelope::clampPointTime(CEnvelopePoint* point, float& time) {
    if (!point || !point->modelPoint) return;
    EnvelopePoint* next = nullptr;
    if (point->next >= 0 && size_t(point->next) < points_.size()) next = points_[size_t(point->next)].modelPoint;
    // The last point keeps its time, so the curve keeps its length.
    if (!next) {
        time = float(point->modelPoint->timeMs);
        return;
    }
    const double both = point->modelPoint->timeMs + next->timeMs;
    double t = std::isnan(time) ? point->modelPoint->timeMs : double(time);
    t = std::max(t, double(kMinSpacingMs));
    // The upper limit is applied after the lower one and zero last, so if both segments together
    // are shorter than the minimum spacing, this length becomes 0 and the next takes the whole
    // sum.
    t = std::max(0.0, std::min(t, both - double(kMinSpacingMs)));
    time = float(t);
    // Uses the rounded float rather than t, so the two lengths add up with the value the caller
    // gets.
    next->timeMs = both - double(time);
}

bool CFXCurvebendEnvelope::allowsDragOffDelete(CEnvelopePoint* point) {
    return point && point->modelPoint && !isEndPoint(point);
}

void CFXCurvebendEnvelope::updateReadout() {
    CFrame* frame = getFrame();
    if (!frame) return;
    frame->setCursor(kCursorDefault);
    text_[0] = 0;
    ModelAccess access(*this);
    if (dragPoint_ && access.current()) {
        const float f = getNoiseFloor();
        float x = f, y = f;
        if (dragPoint_->modelPoint) {
            // Segment start plus length is the point's own time on the whole curve. With a floor
            // of -60, a point halfway along with value 0.25 reads -30.00dB -> -45.00dB.
            const double t = dragPoint_->segmentStart + dragPoint_->segmentLength;
            x = float(f - t * f / kCurveLengthMs);
            y = f - dragPoint_->modelPoint->value * f;
        } else {
            // The start point is mixed in linear amplitude, not in decibels: a floor of -20 gives
            // g = 0.1, and a start value of 0.5 gives 0.55, about -5.19 dB.
            const float g = std::pow(10.0f, f / 20.0f);
            y = 20.0f * std::log10(g + (1.0f - g) * model_->getStartValue());
        }
        std::snprintf(text_, sizeof text_, "%.2fdB -> %.2fdB", double(x), double(y));
        frame->setCursor(kCursorSizeAll);
    }
    frame->setReadoutText(text_);
}

int32_t CFXCurvebendEnvelope::axisLabels(bool levelAxis, AxisLabel* out, int32_t capacity) const {
    const float f = getNoiseFloor();
    // Rejects zero, positive and NaN floors, which also keeps the divisions by f below valid.
    if (!(f < 0.0f)) return 0;
    const CRect& a = curveArea_;
    const double width = a.getWidth(), height = a.getHeight();
    const int32_t n = levelAxis ? 6 : std::clamp(int32_t(width / 25.0), 6, 12);
    // Whole decibels, at least 1, so the loop always advances. A floor of -60 on a 200 wide area
    // gives n = 8 and 7.5 rounded up to 8: labels 0, -8 down to -56.
    const float step = std::max(1.0f, std::ceil(std::fabs(f / float(n))));
    int32_t count = 0;
    for (float l = 0.0f; l >= f && count < capacity; l -= step) {
        const double share = double(l / f);
        CRect box;
        if (levelAxis) {
            const double top = a.top + height * share - 5.0;
            box = labelSide_ == 0 ? CRect(a.left - 22.0, top, a.left - 2.0, top + 10.0)
                                  : CRect(a.right + 2.0, top, a.right + 22.0, top + 10.0);
        } else {
            // 0 dB lies at the right edge here and at the top on the level axis; the floor is at
            // the opposite end.
            const double cx = a.right - width * share;
            box = CRect(cx - 12.5, a.bottom + 1.0, cx + 12.5, a.bottom + 11.0);
        }
        out[count++] = AxisLabel{l, box};
    }
    return count;
}

void CFXCurvebendEnvelope::drawBackground(CDrawContext* context, const CRect& a) {
    context->setLineWidth(0.3);
    context->setFrameColor(kB200);
    context->drawRect(a, kDrawStroked);
    context->setFrameColor(kB60);
    // The diagonal is where both readout values are equal, so a curve lying on it changes no
    // level.
    context->drawLine(a.left, a.bottom, a.right, a.top);
    for (int32_t i = 1; i <= 9; ++i) {
        const double y = onHalfPixel(a.top + a.getHeight() * i / 10.0);
        const double x = onHalfPixel(a.left + a.getWidth() * i / 10.0);
        context->drawLine(a.left, y, a.right, y);
        context->drawLine(x, a.top, x, a.bottom);
    }
    AxisLabel labels[kMaxLabels];
    context->setFont(getDefaultFontDesc(), 8.0, 1);
    context->setFontColor(kLabelColor);
    char text[16];
    for (bool levelAxis : {false, true}) {
        const int32_t n = axisLabels(levelAxis, labels, kMaxLabels);
        const int32_t align = levelAxis ? (labelSide_ == 0 ? 2 : 0) : 1;
        for (int32_t i = 0; i < n; ++i) {
            std::snprintf(text, sizeof text, "%.0f", double(labels[i].decibels));
            context->drawString(text, labels[i].box, true, align);
        }
    }
}

void CFXCurvebendEnvelope::drawCurve(CDrawContext* context, const CRect& a) {
    if (!model_ || points_.empty()) return;
    // The evaluator is filled anew by the same pass that draws the thin polygon, so both lines
    // come from the same points.
    evaluator_.clear();
    auto at = [&](double t, double v) { return CPoint(a.left + a.getWidth() * t, a.top + a.getHeight() * (1.0 - v)); };
    context->setLineWidth(0.5);
    context->setFrameColor(kB120);
    {
        CanvasPathBuilder polygon(context);
        bool first = true;
        for (const CEnvelopePoint& p : points_) {
            if (p.kind == kPointIgnored) continue;
            const double t = p.modelPoint ? (p.segmentStart + p.segmentLength) / kCurveLengthMs : 0.0;
            evaluator_.addPoint(float(t), p.level);
            if (first)
                polygon.moveTo(at(t, p.level));
            else
                polygon.lineTo(at(t, p.level));
            first = false;
        }
        polygon.render(kDrawStroked);
    }
    evaluator_.setSmoothness(getSmoothing());
    context->setLineWidth(2.0);
    context->setFrameColor(kB200);
    CanvasPathBuilder smooth(context);
    for (int32_t i = 0; i < kCurveSamples; ++i) {
        // Dividing by one less than the sample count makes the last sample exactly 1, so the curve
        // reaches its end. The evaluator returns x as well as y, as u is a position along the
        // curve and not a time.
        const float u = float(i) / float(kCurveSamples - 1);
        Core::Math::CurvePoint c{0.0, 0.0};
        evaluator_.evaluate(u, c);
        if (i == 0)
            smooth.moveTo(at(c.x, c.y));
        else
            smooth.lineTo(at(c.x, c.y));
    }
    smooth.render(kDrawStroked);
    // Comes last so the points lie on top of both lines.
    drawPoints(context, a);
}

// The container.

CFXCurvebendEnvelopeDisplay::CFXCurvebendEnvelopeDisplay(const CRect& size, Curvebend::CFXCurvebend* effect,
                                                         libFX::CFixedTimeNPoint* model, int32_t polarity)
    : CViewContainer(size, nullptr), effect_(effect), polarity_(polarity) {
    setTransparency(true);
    editor_ = new CFXCurvebendEnvelope(CRect(size.left + 12.0, size.top + 12.0, size.right - 12.0, size.bottom - 12.0),
                                       model, polarity);
    editor_->rebuildFromModel();
    editor_->setEditListener(this);
    addView(editor_);
    // Needs the editor to exist: it computes the curve area and replaces the inset bounds given
    // above with ones relative to this container.
    setViewSize(size, false);
}

// The side with the level labels gets 8 pixels more margin. A 200 by 150 view yields 13, 5, 195,
// 142 for polarity 0 and 5, 5, 187, 142 otherwise, before alignment to pixel centres.
void CFXCurvebendEnvelopeDisplay::computeCurveArea() {
    CRect r(5.0, 5.0, size_.getWidth() - 5.0, size_.getHeight() - 8.0);
    if (polarity_ == 0)
        r.left += 8.0;
    else
        r.right -= 8.0;
    curveArea_ = onPixelCentres(r);
}

void CFXCurvebendEnvelopeDisplay::setViewSize(const CRect& rect, bool invalidate) {
    // Copied before the size changes, so that the parent can redraw the area this view leaves.
    const CRect old = size_;
    CView::setViewSize(rect, invalidate);
    computeCurveArea();
    setDirty(true);
    setMouseableArea(rect);
    if (editor_) {
        editor_->setViewSize(CRect(0.0, 0.0, rect.getWidth(), rect.getHeight()), true);
        // Must follow the editor's setViewSize, which sets a display rectangle from its own
        // margins.
        editor_->setDisplayRect(curveArea_);
    }
    if (parent_ && onOwnThread()) parent_->invalidRect(old);
}

void CFXCurvebendEnvelopeDisplay::setSmoothing(float smoothing) {
    editor_->setSmoothing(smoothing);
    editor_->setDirty(true);
}

void CFXCurvebendEnvelopeDisplay::setNoiseFloor(float decibels) {
    // NaN becomes 0, a floor at which no axis labels are drawn.
    const float d = std::isnan(decibels) ? 0.0f : std::clamp(decibels, -400.0f, 400.0f);
    // Rounds to whole decibels with halves going up: -59.6 becomes -60, -59.5 becomes -59.
    editor_->setNoiseFloor(std::floor(d + 0.5f));
    setDirty(true);
}

void CFXCurvebendEnvelopeDisplay::rebuildPoints() {
    editor_->rebuildFromModel();
    editor_->setDirty(true);
}

void CFXCurvebendEnvelopeDisplay::animSetPosition(const CPoint& p) { setViewSize(movedTo(size_, p), false); }

void CFXCurvebendEnvelopeDisplay::animSetWidth(float width) {
    // The left edge stays, so the view grows or shrinks at its right; each step lays out the
    // editor again.
    setViewSize(CRect(size_.left, size_.top, size_.left + width, size_.bottom), false);
}

void CFXCurvebendEnvelopeDisplay::pointsChanged() {
    // Without an effect the edit stays in the model and nobody is told.
    if (effect_) effect_->curvesChanged();
}

}  // namespace Velum
