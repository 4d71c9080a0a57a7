// The envelope display over a point-list model: construction, mappings between
// time, level and pixels, layout of the points and the point list itself.
#include "velum/Velum_NPointEnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velum/CBitmap.h"
#include "velum/Velum_NPointEnvelopeDisplayShared.h"

namespace Velum {

using namespace npoint_display;

// Bends a line from 0 to 1 while keeping both ends fixed. At x = 0.5, k = 1 gives 1/3, k = -1
// gives 2/3 and k = 0 gives 0.5, the straight line. For x from 0 to 1 both denominators are at
// least 1, so no k in its branch divides by zero.
float shapeRational(float x, float k) {
    if (k < 0.0f) return (1.0f - k) * x / (1.0f - k * x);
    return 1.0f - (1.0f + k) * (1.0f - x) / (k * (1.0f - x) + 1.0f);
}

float shapePower(float x, float k) {
    float r;
    if (k == 0.0f)
        r = x;
    else if (k > 0.0f)
        r = std::pow(x, k + 1.0f);
    else
        r = 1.0f - std::pow(1.0f - x, 1.0f - k);
    // Negative zero and subnormal results become plain zero.
    if (r == 0.0f || std::fpclassify(r) == FP_SUBNORMAL) return 0.0f;
    return r;
}

float shapeCubic(float x, float k) {
    const float c = k >= 0.0f ? x * x * x : 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    return x + (c - x) * std::fabs(k);
}

namespace {
// x runs linearly with t and only y is shaped, which lets hitTestPoint turn a horizontal fraction
// straight into t. From (0, 100) to (50, 0) with no bend, t = 0.4 gives (20, 60).
void segmentPoint(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t, float (*shape)(float, float)) {
    out.x = float(a.x) + float(b.x - a.x) * t;
    out.y = float(a.y) + float(b.y - a.y) * shape(t, bend);
}
}  // namespace

// This and the next two fix the shape function, giving one signature that setCurveShape can store
// in segmentPoint_.
void segmentPointRational(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t) {
    segmentPoint(out, a, b, bend, t, shapeRational);
}
void segmentPointPower(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t) {
    segmentPoint(out, a, b, bend, t, shapePower);
}
void segmentPointCubic(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t) {
    segmentPoint(out, a, b, bend, t, shapeCubic);
}

// Construction.

Velum_NPointEnvelopeDisplay::Velum_NPointEnvelopeDisplay(const CRect& size, DSP::CNPointEnvelope* model,
                                                         CBitmap* handleBitmap, bool threeFrames)
    : CControl(size, nullptr, 0, nullptr), handleBitmap_(handleBitmap), model_(model) {
    if (handleBitmap_) {
        handleWidth_ = handleBitmap_->getWidth();
        // The bitmap stacks its frames vertically: 60 pixels of height make handles of 20 with
        // three frames or 30 with two.
        handleHeight_ = handleBitmap_->getHeight() / (threeFrames ? 3.0 : 2.0);
    }
    // Uses handleWidth_ for its margins, so it follows the bitmap block. The lock must exist
    // before rebuildFromModel takes it.
    computeCurveArea(size);
    lock_.create();
    if (model_) rebuildFromModel();
}

// The points can be copied as they are because they link to each other by index. hoverPoint_ and
// dragPoint_ are left out: they point into the other display's list. The model is shared, and its
// generation comes along so that the copy can tell when its point pointers are out of date.
Velum_NPointEnvelopeDisplay::Velum_NPointEnvelopeDisplay(const Velum_NPointEnvelopeDisplay& other) : CControl(other) {
    beatMode_ = other.beatMode_;
    tempo_ = other.tempo_;
    showAbsoluteTime_ = other.showAbsoluteTime_;
    scroll_ = other.scroll_;
    handleBitmap_ = other.handleBitmap_;
    handleWidth_ = other.handleWidth_;
    handleHeight_ = other.handleHeight_;
    curveArea_ = other.curveArea_;
    spare1_ = other.spare1_;
    spare2_ = other.spare2_;
    visibleTime_ = other.visibleTime_;
    shadowColour_ = other.shadowColour_;
    shadowWidth_ = other.shadowWidth_;
    points_ = other.points_;
    active_ = other.active_;
    playSegment_ = other.playSegment_;
    playFraction_ = other.playFraction_;
    std::memcpy(flash_, other.flash_, sizeof(flash_));
    curveShape_ = other.curveShape_;
    guideColour_ = other.guideColour_;
    curveWidth_ = other.curveWidth_;
    curveColour_ = other.curveColour_;
    zoom_ = other.zoom_;
    autoFit_ = other.autoFit_;
    model_ = other.model_;
    modelGeneration_ = other.modelGeneration_;
    editListener_ = other.editListener_;
    fill_ = other.fill_;
    fillFromMiddle_ = other.fillFromMiddle_;
    segmentPoint_ = other.segmentPoint_;
    shapeFunction_ = other.shapeFunction_;
    lock_.create();
}

Velum_NPointEnvelopeDisplay::~Velum_NPointEnvelopeDisplay() {
    points_.clear();
    lock_.destroy();
}

CView* Velum_NPointEnvelopeDisplay::newCopy() const { return new Velum_NPointEnvelopeDisplay(*this); }

bool Velum_NPointEnvelopeDisplay::isTypeOf(const char* className) const {
    return className && (!std::strcmp(className, "Velum_NPointEnvelopeDisplay") ||
                         !std::strcmp(className, "CControl") || !std::strcmp(className, "CView"));
}

void Velum_NPointEnvelopeDisplay::computeCurveArea(const CRect& s) {
    // The margin is half a handle plus one, cut to a whole number, so that a handle on the edge of
    // the curve still fits in the view. A handle 10 wide gives 6, and a view from 0 to 200 then
    // gets a curve area from 6.5 to 193.5.
    const double m = double(int32_t(saturate(handleWidth_ * 0.5 + 1.0, 0.0, 1e6, 0.0)));
    // min and max keep the two edges in order when the view is narrower than both margins: 8 wide
    // with a margin of 6 gives 2.5 to 5.5 instead of a negative width.
    curveArea_.left = std::floor(std::min(s.left + m, s.right - m)) + 0.5;
    curveArea_.right = std::floor(std::max(s.left + m, s.right - m)) - 0.5;
    curveArea_.top = std::floor(std::min(s.top + m, s.bottom - 10.0)) + 0.5;
    curveArea_.bottom = std::floor(std::max(s.top + m, s.bottom - 10.0)) - 0.5;
}

void Velum_NPointEnvelopeDisplay::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    computeCurveArea(rect);
    updatePointPositions(0);
}

void Velum_NPointEnvelopeDisplay::setEditListener(INPointChangeListener* listener) { editListener_ = listener; }

void Velum_NPointEnvelopeDisplay::setDisplayRect(const CRect& rect) {
    // Replaces the computed area until the next setViewSize, which computes it again from the
    // view.
    curveArea_ = rect;
    updatePointPositions(0);
}

void Velum_NPointEnvelopeDisplay::setActive(bool active) {
    active_ = active;
    setDirty(true);
}

void Velum_NPointEnvelopeDisplay::setSpareValue1(float value) { spare1_ = value; }
void Velum_NPointEnvelopeDisplay::setSpareValue2(float value) { spare2_ = value; }

// Takes milliseconds but stores axis units, which differ in beat mode: at a tempo of 64, 1000 is
// stored as 500. Passing getVisibleTime back in would therefore scale it twice in that mode.
void Velum_NPointEnvelopeDisplay::setVisibleTime(float t) {
    // A stored span of NaN or infinity would make every mapping undefined.
    float v = std::isnan(t) ? 1.0f : std::min(std::max(1.0f, t), 1e30f);
    if (beatMode_) v *= tempo_ / 128.0f;
    visibleTime_ = v;
}

float Velum_NPointEnvelopeDisplay::getVisibleTime() const { return visibleTime_; }

void Velum_NPointEnvelopeDisplay::setScroll(float t) {
    scroll_ = std::isnan(t) ? 0.0f : std::max(0.0f, t);
    updatePointPositions(0);
    setDirty(true);
}

void Velum_NPointEnvelopeDisplay::setTempo(float bpm) {
    tempo_ = std::isnan(bpm) ? 10.0f : std::min(1000.0f, std::max(10.0f, bpm));
    // Tempo changes the length of segments in beat mode, so the visible time is fitted again
    // before the layout.
    updatePointPositions(3);
    setDirty(true);
}

float Velum_NPointEnvelopeDisplay::getTempo() const { return tempo_; }

// Mappings. Results are pixels relative to the curve area, held on its edges.

float Velum_NPointEnvelopeDisplay::timeToPixel(CEnvelopePoint*, double t) {
    const double w = curveArea_.getWidth();
    if (!(w > 0.0)) return 0.0f;
    // Whole pixels, counted from the left of the curve area: with a width of 200, a visible time
    // of 1000 and a zoom of 1, time 250 lands on 50. A larger zoom_ fits more time into the same
    // width.
    const double p = std::trunc(t / double(visibleTime_) * w / double(zoom_));
    return float(saturate(p, 0.0, w, 0.0));
}

float Velum_NPointEnvelopeDisplay::pixelToTime(CEnvelopePoint*, double x) {
    const float w = float(curveArea_.getWidth());
    if (!(w > 0.0f)) return 0.0f;
    // The inverse of timeToPixel, rounded down to whole time units, but not held to the area: with
    // the same numbers, pixel 50 gives 250 and pixel 220 gives 1100.
    return finiteOr(std::floor(float(x) / w * visibleTime_ * zoom_), 0.0f);
}

float Velum_NPointEnvelopeDisplay::levelToPixel(CEnvelopePoint*, double level) {
    const double h = curveArea_.getHeight();
    // Level 1 is at the top because y grows downwards: 0.25 in a height of 100 gives 75.
    return float(saturate(h - level * h, 0.0, std::max(0.0, h), std::max(0.0, h)));
}

float Velum_NPointEnvelopeDisplay::pixelToLevel(CEnvelopePoint*, double y) {
    const double h = curveArea_.getHeight();
    if (!(h > 0.0)) return 0.0f;
    // Not limited to 0 to 1: a position above the area gives more than 1.
    return float(1.0 - y / h);
}

void Velum_NPointEnvelopeDisplay::pixelToPoint(CEnvelopePoint* point, const CPoint& position, float& time,
                                               float& level) {
    CScopedLock guard(&lock_);
    level = model_ ? model_->denormalizeValue(pixelToLevel(point, position.y)) : pixelToLevel(point, position.y);
    time = pixelToTime(point, position.x);
    // With a point the time becomes its own segment length: 250 on the axis with a segment start
    // of 200 gives 50. Without one it stays counted from the left edge.
    if (point) time -= float(point->segmentStart);
}

// Layout.

void Velum_NPointEnvelopeDisplay::layoutPoint(size_t index) {
    CEnvelopePoint& p = points_[index];
    const float scale = beatMode_ ? tempo_ / 128.0f : 1.0f;
    {
        // Against a list replaced since the last rebuild the values read last stay.
        ModelAccess access(*this);
        if (!p.modelPoint) {
            p.segmentLength = 0.0;
            if (!model_) p.level = 0.0f;
        }
        // modelPoint may be followed only while the list is the one read at the last rebuild;
        // after a replacement it could point to a node that is gone.
        if (access.current()) {
            if (p.modelPoint) {
                // In beat mode 500 ms at a tempo of 64 become a length of 250.
                p.segmentLength = beatMode_ ? double(float(p.modelPoint->timeMs) * scale) : p.modelPoint->timeMs;
                p.bend = finiteOr(p.modelPoint->curve, 0.0f);
                p.level = model_->normalizeValue(p.modelPoint->value);
            } else {
                p.level = model_->normalizeValue(model_->getStartValue());
            }
        }
    }
    p.x = timeToPixel(&p, p.segmentStart + p.segmentLength - double(scroll_));
    p.y = levelToPixel(&p, p.level);
    CPoint prev;
    double prevY = 0.0;
    if (p.previous >= 0 && size_t(p.previous) < points_.size()) {
        prev = CPoint(points_[size_t(p.previous)].x, points_[size_t(p.previous)].y);
        prevY = prev.y;
    }
    CPoint bendPoint;
    // The bend handle sits at 40 percent of the segment's width, on the curve itself.
    segmentPoint_(bendPoint, prev, CPoint(p.x, p.y), p.bend, 0.4f);
    const double bx = coord(bendPoint.x), by = coord(bendPoint.y);
    // The curve point is the top left corner of this square, whereas handleRect below is centred
    // on its point. Both are shifted by the curve area's origin, as x and y are relative to it.
    p.bendRect = CRect(bx, by, bx + 16.0, by + 16.0);
    p.bendRect.offset(curveArea_.left, curveArea_.top);
    // 1 when the point lies lower on the screen than the one before, -1 when it is higher or level
    // with it.
    p.direction = p.y > prevY ? 1.0f : -1.0f;
    const double hw = double(float(handleWidth_) * 0.5f), hh = double(float(handleHeight_) * 0.5f);
    p.handleRect = CRect(p.x - hw, p.y - hh, p.x + hw, p.y + hh);
    p.handleRect.offset(curveArea_.left, curveArea_.top);
}

void Velum_NPointEnvelopeDisplay::refitVisibleTime() {
    double sum = 0.0;
    {
        ModelAccess access(*this);
        // After the model's list has changed the old span is kept, as the times can no longer be
        // read.
        if (model_ && !access.current()) return;
        for (const CEnvelopePoint& p : points_)
            if (p.modelPoint && usable(p)) sum += p.modelPoint->timeMs;
    }
    const float s = float(saturate(sum, -1e30, 1e30, 0.0));
    if (!autoFit_) {
        // Without auto fit the span is the total plus 50 ms: a total of 400 gives 450, and an
        // empty envelope gives 50.
        setVisibleTime(std::max(50.0f, s + 50.0f));
        return;
    }
    // Compared in axis units; the new span goes back to milliseconds for setVisibleTime.
    const float scale = beatMode_ ? tempo_ / 128.0f : 1.0f;
    const float axis = s * scale;
    const float v = visibleTime_;
    // Both margins are pixel distances turned into time at the current span and zoom. With 200
    // pixels for 1000 ms, nearT is 100, so an envelope ending at 950 widens the span to 1050. The
    // span shrinks once the gap on the right exceeds farT; an end between the two limits leaves it
    // alone.
    const float nearT = pixelToTime(nullptr, 20.0), farT = pixelToTime(nullptr, getFitMargin());
    if (axis > v - nearT)
        setVisibleTime((axis + nearT) / scale);
    else if (axis < v - farT)
        setVisibleTime((axis + farT) / scale);
}

void Velum_NPointEnvelopeDisplay::updatePointPositions(int32_t flags) {
    // Bit 2 asks for a new fit, which has to come first because the layout divides by the visible
    // time.
    if (flags & 2) refitVisibleTime();
    double start = 0.0;
    for (size_t i = 0; i < points_.size(); ++i) {
        CEnvelopePoint& p = points_[i];
        if (!usable(p)) continue;
        // Segments are chained: lengths of 100 and 50 start at 0 and 100. A point without a model
        // point starts at 0, and a point that is not usable leaves the running start as it was.
        p.segmentStart = p.modelPoint ? start : 0.0;
        layoutPoint(i);
        // Read after layoutPoint, which has just updated the length.
        start = p.segmentStart + p.segmentLength;
    }
}

void Velum_NPointEnvelopeDisplay::updatePlayPosition() {
    if (!model_) return;
    int32_t segment = 0;
    float fraction = 0.0f;
    model_->getPosition(&segment, &fraction);
    setPlayPosition(segment, fraction);
}

void Velum_NPointEnvelopeDisplay::setPlayPosition(int32_t segment, float fraction) {
    // Marks the segment being left, so it must run before playSegment_ changes. A jump from 1 to 4
    // marks just 1, and a step backwards, as in a loop, marks nothing. The bounds protect flash_
    // from indices outside it.
    if (segment > playSegment_ && playSegment_ >= 0 && playSegment_ < kFlashCount) flash_[playSegment_] = 3;
    // NaN fails both comparisons and so becomes 0.
    playFraction_ = (fraction >= 0.0f && fraction <= 1.0f) ? fraction : 0.0f;
    playSegment_ = segment;
}

// The two function pointers change as a pair, so both describe the same shape. layoutPoint and
// hitTestPoint call segmentPoint_, which keeps the bend handle and the clickable curve in step.
void Velum_NPointEnvelopeDisplay::setCurveShape(int32_t type) {
    curveShape_ = type;
    if (type == 0) {
        shapeFunction_ = shapeRational;
        segmentPoint_ = segmentPointRational;
    } else if (type == 1) {
        shapeFunction_ = shapePower;
        segmentPoint_ = segmentPointPower;
    } else if (type == 2) {
        shapeFunction_ = shapeCubic;
        segmentPoint_ = segmentPointCubic;
    }
}

// Takes the change in length from the next segment, so the points after it stay where they are.
// With lengths 100 and 50, a time of 130 leaves the next one 20; a time of 180 would leave -30, so
// time is cut to 150 and the next becomes 0. The next length is written to the model here, but the
// point's own is not. A last point passes unchanged.
void Velum_NPointEnvelopeDisplay::clampPointTime(CEnvelopePoint* point, float& time) {
    if (!point || !point->modelPoint || point->next < 0 || size_t(point->next) >= points_.size()) return;
    EnvelopePoint* next = points_[size_t(point->next)].modelPoint;
    if (!next) return;
    time = std::isnan(time) ? 0.0f : std::max(0.0f, time);
    next->timeMs -= double(time) - point->modelPoint->timeMs;
    if (next->timeMs < 0.0) {
        time = float(double(time) + next->timeMs);
        next->timeMs = 0.0;
    }
}

void Velum_NPointEnvelopeDisplay::constrainLevel(CEnvelopePoint*, float&) {}

// Values within the width snap to the centre and all others move towards it by the width, so there
// is no jump at the edge of the band. With a centre of 0.5 and a width of 0.1, 0.45 becomes 0.5,
// 0.3 becomes 0.4 and 0.7 becomes 0.6.
void Velum_NPointEnvelopeDisplay::applyMagnet(CEnvelopePoint*, float& value) {
    const float c = getMagnetCentre(), w = getMagnetWidth();
    if (value >= c - w && value <= c + w)
        value = c;
    else if (value < c)
        value += w;
    else
        value -= w;
}

void Velum_NPointEnvelopeDisplay::setZoomFactor(float z) {
    // timeToPixel divides by the zoom, so zero, negative and non-finite factors become 1.
    zoom_ = (std::isfinite(z) && z > 0.0f) ? z : 1.0f;
    updatePointPositions(3);
}

// Point list.

void Velum_NPointEnvelopeDisplay::appendModelPoint(EnvelopePoint* modelPoint) {
    CEnvelopePoint e;
    e.modelPoint = modelPoint;
    // Bit 1 is tested first and wins when both bits are set.
    e.kind = (modelPoint->flags & 1) ? kPointLevelOnly : ((modelPoint->flags & 2) ? kPointTimeOnly : kPointFree);
    e.response = 1.0f;
    e.previous = int32_t(points_.size()) - 1;
    e.next = -1;
    // The current size is the index the new point is about to get. Indices stay valid when the
    // vector grows, where pointers would not.
    if (e.previous >= 0) points_[size_t(e.previous)].next = int32_t(points_.size());
    points_.push_back(e);
}

void Velum_NPointEnvelopeDisplay::rebuildFromModel() {
    if (!model_) return;
    CScopedLock guard(&lock_);
    CScopedLock list(model_->getListLock());
    // Read under the list lock, so the generation belongs to the very nodes whose addresses are
    // collected below.
    modelGeneration_ = model_->getListGeneration();
    points_.clear();
    // Both pointers refer to elements of the list just cleared.
    hoverPoint_ = nullptr;
    hoverPart_ = 0;
    dragPoint_ = nullptr;
    CEnvelopePoint start;
    // The start point takes index 0, so the model's point i is found at i + 1. It has no
    // modelPoint, which is how the layout recognises it.
    start.kind = (model_->getDisplayFlags() & 1) ? kPointHidden : kPointLevelOnly;
    start.startFlag = 1;
    start.level = model_->getStartValue();
    start.response = 0.0f;
    points_.push_back(start);
    const int32_t count = model_->getNumPoints();
    points_.reserve(size_t(std::max(0, count)) + 1);
    EnvelopeNode* node = model_->getNode(0);
    for (int32_t i = 0; i < count && node; ++i) {
        appendModelPoint(&node->point);
        node = node->next;
        // The node chain may be a ring; coming back to the first node ends the walk even if the
        // count is larger.
        if (node == model_->getNode(0)) break;
    }
    updatePointPositions(3);
}

// Returns true if the model's list had been replaced and the points were rebuilt, in which case
// pointers into points_ obtained earlier are no longer valid.
bool Velum_NPointEnvelopeDisplay::syncWithModel() {
    bool dragging = false;
    {
        ModelAccess access(*this);
        if (access.current() || !model_) return false;
        // Noted beforehand, because rebuildFromModel clears dragPoint_.
        dragging = dragPoint_ != nullptr;
        rebuildFromModel();
    }
    pressed_ = false;
    // Closes the edit of a drag that the rebuild cut short. It runs after the access scope has
    // ended, so the listener is not called from inside it.
    if (dragging && editListener_) editListener_->editEnded(this);
    setDirty(true);
    return true;
}

int32_t Velum_NPointEnvelopeDisplay::indexOfPoint(const CEnvelopePoint* point) const {
    // The range is checked before the subtraction, which is defined only within one array. A null
    // or foreign pointer gives -1.
    if (!point || points_.empty() || point < points_.data() || point >= points_.data() + points_.size()) return -1;
    return int32_t(point - points_.data());
}

// Edges count as inside, and where handles overlap the first point in list order wins.
CEnvelopePoint* Velum_NPointEnvelopeDisplay::pointAtHandle(const CPoint& where) {
    for (CEnvelopePoint& p : points_) {
        if (p.kind == kPointHidden || p.kind == kPointIgnored) continue;
        const CRect& r = p.handleRect;
        if (where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom) return &p;
    }
    return nullptr;
}

// Walks the points in list order and reports in part what was hit: 2 for a handle, 1 for the curve
// leading to the point, 0 for neither.
CEnvelopePoint* Velum_NPointEnvelopeDisplay::hitTestPoint(const CPoint& where, int32_t& part) {
    for (CEnvelopePoint& p : points_) {
        if (!usable(p)) continue;
        if (p.handleRect.pointInside(where)) {
            part = 2;
            // A hidden point ends the search with null, although part is 2.
            return p.kind == kPointHidden ? nullptr : &p;
        }
        if (p.previous >= 0 && size_t(p.previous) < points_.size() && p.modelPoint) {
            const CPoint a = handleCentre(points_[size_t(p.previous)]), b = handleCentre(p);
            // Two points at the same x divide by zero here; the isfinite test below rejects the
            // result. The outer tenths of a segment are left out as well, close to the handles.
            const float f = float(where.x - a.x) / float(b.x - a.x);
            if (std::isfinite(f) && f >= 0.1f && f <= 0.9f) {
                CPoint c;
                segmentPoint_(c, a, b, p.bend, f);
                // Less than 10 pixels in both directions counts as on the curve. A segment from x
                // 0 to 100 pressed at 40 is compared with its curve point at t = 0.4.
                if (std::fabs(c.x - where.x) < 10.0 && std::fabs(c.y - where.y) < 10.0) {
                    part = 1;
                    return &p;
                }
            } else {
                continue;
            }
        }
        // Reached for a point without a previous or model point, or for a press in the middle of a
        // segment but away from its curve; the point to the right of the press is then returned.
        if (handleCentre(p).x >= where.x) {
            part = 0;
            return &p;
        }
    }
    part = 0;
    return nullptr;
}

}  // namespace Velum
