#include "velum/Velum_NPointEnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"
#include "velum/canvas/AggCanvas.h"

namespace Velum {

namespace {

constexpr int32_t kGridLinesMax = 4096;

// Clamps v into lo..hi; NaN gives `nan`.
double saturate(double v, double lo, double hi, double nan) {
    if (std::isnan(v)) return nan;
    return v < lo ? lo : (v > hi ? hi : v);
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Coordinates handed to the canvas stay where its fixed-point rasteriser cannot overflow:
// a hostile bend can throw an overshooting shape far off the view.
constexpr double kCoordLimit = 1e5;
double coord(double v) { return saturate(v, -kCoordLimit, kCoordLimit, 0.0); }
CPoint coord(const CPoint& p) { return CPoint(coord(p.x), coord(p.y)); }

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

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

CPoint handleCentre(const CEnvelopePoint& p) { return p.handleRect.getCenter(); }

bool usable(const CEnvelopePoint& p) { return p.kind != kPointIgnored; }

// Bend-drag response: v on the 0..1 scale taken through the rational shape of bend r
// about the middle; -r undoes r.
float responseMap(float v, float r) {
    const float m = std::min(1.0f, std::max(-1.0f, 2.0f * v - 1.0f));
    const float sign = m > 0.0f ? 1.0f : (m < 0.0f ? -1.0f : 0.0f);
    return (1.0f + sign * shapeRational(std::fabs(m), r)) / 2.0f;
}

}  // namespace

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
    if (r == 0.0f || std::fpclassify(r) == FP_SUBNORMAL) return 0.0f;
    return r;
}

float shapeCubic(float x, float k) {
    const float c = k >= 0.0f ? x * x * x : 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    return x + (c - x) * std::fabs(k);
}

namespace {
void segmentPoint(CPoint& out, const CPoint& a, const CPoint& b, float bend, float t, float (*shape)(float, float)) {
    out.x = float(a.x) + float(b.x - a.x) * t;
    out.y = float(a.y) + float(b.y - a.y) * shape(t, bend);
}
}  // namespace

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
        handleHeight_ = handleBitmap_->getHeight() / (threeFrames ? 3.0 : 2.0);
    }
    computeCurveArea(size);
    lock_.create();
    if (model_) rebuildFromModel();
}

Velum_NPointEnvelopeDisplay::Velum_NPointEnvelopeDisplay(const Velum_NPointEnvelopeDisplay& other)
    : CControl(other) {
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
    return className && (!std::strcmp(className, "Velum_NPointEnvelopeDisplay") || !std::strcmp(className, "CControl") ||
                         !std::strcmp(className, "CView"));
}

void Velum_NPointEnvelopeDisplay::computeCurveArea(const CRect& s) {
    const double m = double(int32_t(saturate(handleWidth_ * 0.5 + 1.0, 0.0, 1e6, 0.0)));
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
    curveArea_ = rect;
    updatePointPositions(0);
}

void Velum_NPointEnvelopeDisplay::setActive(bool active) {
    active_ = active;
    setDirty(true);
}

void Velum_NPointEnvelopeDisplay::setSpareValue1(float value) { spare1_ = value; }
void Velum_NPointEnvelopeDisplay::setSpareValue2(float value) { spare2_ = value; }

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
    updatePointPositions(3);
    setDirty(true);
}

float Velum_NPointEnvelopeDisplay::getTempo() const { return tempo_; }

// Mappings. Results are pixels relative to the curve area, held on its edges.

float Velum_NPointEnvelopeDisplay::timeToPixel(CEnvelopePoint*, double t) {
    const double w = curveArea_.getWidth();
    if (!(w > 0.0)) return 0.0f;
    const double p = std::trunc(t / double(visibleTime_) * w / double(zoom_));
    return float(saturate(p, 0.0, w, 0.0));
}

float Velum_NPointEnvelopeDisplay::pixelToTime(CEnvelopePoint*, double x) {
    const float w = float(curveArea_.getWidth());
    if (!(w > 0.0f)) return 0.0f;
    return finiteOr(std::floor(float(x) / w * visibleTime_ * zoom_), 0.0f);
}

float Velum_NPointEnvelopeDisplay::levelToPixel(CEnvelopePoint*, double level) {
    const double h = curveArea_.getHeight();
    return float(saturate(h - level * h, 0.0, std::max(0.0, h), std::max(0.0, h)));
}

float Velum_NPointEnvelopeDisplay::pixelToLevel(CEnvelopePoint*, double y) {
    const double h = curveArea_.getHeight();
    if (!(h > 0.0)) return 0.0f;
    return float(1.0 - y / h);
}

void Velum_NPointEnvelopeDisplay::pixelToPoint(CEnvelopePoint* point, const CPoint& position, float& time,
                                               float& level) {
    CScopedLock guard(&lock_);
    level = model_ ? model_->denormalizeValue(pixelToLevel(point, position.y)) : pixelToLevel(point, position.y);
    time = pixelToTime(point, position.x);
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
        if (access.current()) {
            if (p.modelPoint) {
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
    segmentPoint_(bendPoint, prev, CPoint(p.x, p.y), p.bend, 0.4f);
    const double bx = coord(bendPoint.x), by = coord(bendPoint.y);
    p.bendRect = CRect(bx, by, bx + 16.0, by + 16.0);
    p.bendRect.offset(curveArea_.left, curveArea_.top);
    p.direction = p.y > prevY ? 1.0f : -1.0f;
    const double hw = double(float(handleWidth_) * 0.5f), hh = double(float(handleHeight_) * 0.5f);
    p.handleRect = CRect(p.x - hw, p.y - hh, p.x + hw, p.y + hh);
    p.handleRect.offset(curveArea_.left, curveArea_.top);
}

void Velum_NPointEnvelopeDisplay::refitVisibleTime() {
    double sum = 0.0;
    {
        ModelAccess access(*this);
        if (model_ && !access.current()) return;
        for (const CEnvelopePoint& p : points_)
            if (p.modelPoint && usable(p)) sum += p.modelPoint->timeMs;
    }
    const float s = float(saturate(sum, -1e30, 1e30, 0.0));
    if (!autoFit_) {
        setVisibleTime(std::max(50.0f, s + 50.0f));
        return;
    }
    // Compared in axis units; the new span goes back to milliseconds for setVisibleTime.
    const float scale = beatMode_ ? tempo_ / 128.0f : 1.0f;
    const float axis = s * scale;
    const float v = visibleTime_;
    const float nearT = pixelToTime(nullptr, 20.0), farT = pixelToTime(nullptr, getFitMargin());
    if (axis > v - nearT)
        setVisibleTime((axis + nearT) / scale);
    else if (axis < v - farT)
        setVisibleTime((axis + farT) / scale);
}

void Velum_NPointEnvelopeDisplay::updatePointPositions(int32_t flags) {
    if (flags & 2) refitVisibleTime();
    double start = 0.0;
    for (size_t i = 0; i < points_.size(); ++i) {
        CEnvelopePoint& p = points_[i];
        if (!usable(p)) continue;
        p.segmentStart = p.modelPoint ? start : 0.0;
        layoutPoint(i);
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
    if (segment > playSegment_ && playSegment_ >= 0 && playSegment_ < kFlashCount) flash_[playSegment_] = 3;
    playFraction_ = (fraction >= 0.0f && fraction <= 1.0f) ? fraction : 0.0f;
    playSegment_ = segment;
}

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
    zoom_ = (std::isfinite(z) && z > 0.0f) ? z : 1.0f;
    updatePointPositions(3);
}

// Point list.

void Velum_NPointEnvelopeDisplay::appendModelPoint(EnvelopePoint* modelPoint) {
    CEnvelopePoint e;
    e.modelPoint = modelPoint;
    e.kind = (modelPoint->flags & 1) ? kPointLevelOnly : ((modelPoint->flags & 2) ? kPointTimeOnly : kPointFree);
    e.response = 1.0f;
    e.previous = int32_t(points_.size()) - 1;
    e.next = -1;
    if (e.previous >= 0) points_[size_t(e.previous)].next = int32_t(points_.size());
    points_.push_back(e);
}

void Velum_NPointEnvelopeDisplay::rebuildFromModel() {
    if (!model_) return;
    CScopedLock guard(&lock_);
    CScopedLock list(model_->getListLock());
    modelGeneration_ = model_->getListGeneration();
    points_.clear();
    hoverPoint_ = nullptr;
    hoverPart_ = 0;
    dragPoint_ = nullptr;
    CEnvelopePoint start;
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
        if (node == model_->getNode(0)) break;
    }
    updatePointPositions(3);
}

bool Velum_NPointEnvelopeDisplay::syncWithModel() {
    bool dragging = false;
    {
        ModelAccess access(*this);
        if (access.current() || !model_) return false;
        dragging = dragPoint_ != nullptr;
        rebuildFromModel();
    }
    pressed_ = false;
    if (dragging && editListener_) editListener_->editEnded(this);
    setDirty(true);
    return true;
}

int32_t Velum_NPointEnvelopeDisplay::indexOfPoint(const CEnvelopePoint* point) const {
    if (!point || points_.empty() || point < points_.data() || point >= points_.data() + points_.size()) return -1;
    return int32_t(point - points_.data());
}

CEnvelopePoint* Velum_NPointEnvelopeDisplay::pointAtHandle(const CPoint& where) {
    for (CEnvelopePoint& p : points_) {
        if (p.kind == kPointHidden || p.kind == kPointIgnored) continue;
        const CRect& r = p.handleRect;
        if (where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom) return &p;
    }
    return nullptr;
}

CEnvelopePoint* Velum_NPointEnvelopeDisplay::hitTestPoint(const CPoint& where, int32_t& part) {
    for (CEnvelopePoint& p : points_) {
        if (!usable(p)) continue;
        if (p.handleRect.pointInside(where)) {
            part = 2;
            return p.kind == kPointHidden ? nullptr : &p;
        }
        if (p.previous >= 0 && size_t(p.previous) < points_.size() && p.modelPoint) {
            const CPoint a = handleCentre(points_[size_t(p.previous)]), b = handleCentre(p);
            const float f = float(where.x - a.x) / float(b.x - a.x);
            if (std::isfinite(f) && f >= 0.1f && f <= 0.9f) {
                CPoint c;
                segmentPoint_(c, a, b, p.bend, f);
                if (std::fabs(c.x - where.x) < 10.0 && std::fabs(c.y - where.y) < 10.0) {
                    part = 1;
                    return &p;
                }
            } else {
                continue;
            }
        }
        if (handleCentre(p).x >= where.x) {
            part = 0;
            return &p;
        }
    }
    part = 0;
    return nullptr;
}

// Drawing.

void Velum_NPointEnvelopeDisplay::draw(CDrawContext* context) {
    syncWithModel();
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

int32_t Velum_NPointEnvelopeDisplay::timeGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity) {
    const double width = area.getWidth();
    if (!(width > 0.0) || capacity <= 0) return 0;
    const double s = timeToPixel(nullptr, scroll_);
    int32_t count = 0;
    // Spacing never falls under 15 pixels, so the area holds a bounded number of lines.
    const int32_t limit = std::min(capacity, int32_t(std::min(double(kGridLinesMax), width / 15.0 + 2.0)));
    if (!beatMode_) {
        double step = 0.0;
        if (timeToPixel(nullptr, 1.0) >= 25.0f) {
            step = 1.0;
        } else {
            static const double kSteps[] = {1, 3, 6, 12, 25, 50, 125, 250, 500};
            for (double c : kSteps)
                if (timeToPixel(nullptr, c) >= 25.0f) {
                    step = c;
                    break;
                }
            for (double c = 1000.0; step == 0.0 && c < 1e15; c *= 2.0)
                if (timeToPixel(nullptr, c) >= 25.0f) step = c;
        }
        if (step == 0.0) return 0;
        const double d = timeToPixel(nullptr, step);
        const float f = float(std::min(1.0, (d - 25.0) / 25.0));
        for (int32_t k = 1; count < limit; ++k) {
            const double o = std::trunc(double(timeToPixel(nullptr, k * step))) - s;
            const double x = std::floor(area.left + o) + 0.5;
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
    if (!findBeatGridStep([this](double t) { return timeToPixel(nullptr, t); }, step)) return 0;
    const int64_t a = int64_t(step.factor);
    const float f = step.fade();
    for (int32_t k = 1; count < limit && k <= limit * 64; ++k) {
        const int64_t n = int64_t(k) * a;
        const double o = std::floor(timeToPixel(nullptr, double(n) * kBeatGridUnit) - float(s));
        if (o > width) break;
        EnvelopeGridLine& line = out[count++];
        line.x = area.left + double(int64_t(o));
        line.width = (n % (4 * a) == 0) ? 1.5 : 0.5;
        line.alpha = (k & 1) ? f : 1.0f;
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

void Velum_NPointEnvelopeDisplay::drawTimeGrid(CDrawContext* context, const CRect& rect) {
    drawTimeGridIn(context, rect, CRect(rect.left, rect.top, rect.right, rect.bottom + 12.0));
}

void Velum_NPointEnvelopeDisplay::drawTimeGridIn(CDrawContext* context, const CRect& rect, const CRect& area) {
    CRect saved;
    context->getClipRect(saved);
    CRect clip = area;
    clip.bound(saved);
    context->setClipRect(clip);
    std::vector<EnvelopeGridLine> lines(size_t(std::min(double(kGridLinesMax), std::max(0.0, rect.getWidth()) / 15.0 + 2.0)));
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
        if (!beatMode_) label.bound(CRect(rect.left, rect.top, rect.right - 5.0, rect.bottom + 12.0));
        context->drawString(line.label, label, true, 1);
        if (beatMode_ && canvas) canvas->setMasterAlpha(1.0);
    }
    if (beatMode_ && canvas) canvas->setMasterAlpha(1.0);
    context->setClipRect(saved);
}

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
        if (y > 0.0 && y < height) {
            const double ly = std::floor(rect.top + y) + 0.5;
            context->drawLine(std::floor(rect.left + 1.0) + 0.5, ly, std::floor(rect.right - 1.0) + 0.5, ly);
        }
        char label[16];
        std::snprintf(label, sizeof(label), "%i%%", int(level * 100.0f));
        CRect box(rect.left + 3.0, rect.top + y - 8.0, rect.left + 43.0, rect.top + y);
        if (box.top < rect.top) box.offset(0.0, rect.top - box.top);
        context->drawString(label, box, true, 0);
    }
    context->setClipRect(saved);
}

void Velum_NPointEnvelopeDisplay::sampleSegment(CDrawContext* context, const CPoint& from, const CPoint& to,
                                                float bend, bool withMove) {
    CAggCanvas* canvas = context->getCanvas();
    if (!canvas) return;
    CPoint a = coord(from), b = coord(to);
    if (b.x < a.x) std::swap(a, b);
    const double ox = context->offset.x, oy = context->offset.y;
    const double span = saturate(std::fabs(b.x - a.x), 0.0, 1e6, 0.0);
    const int32_t n = int32_t(span);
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

void Velum_NPointEnvelopeDisplay::drawCurve(CDrawContext* context, const CRect& rect) {
    CAggCanvas* canvas = context->getCanvas();
    CRect saved;
    context->getClipRect(saved);
    const bool clipped = saved.left <= rect.left && saved.right >= rect.right;
    if (clipped) {
        CRect clip(rect.left - curveWidth_, rect.top - curveWidth_, rect.right + curveWidth_, rect.bottom + curveWidth_);
        clip.bound(saved);
        context->setClipRect(clip);
    }
    context->setLineWidth(curveWidth_);
    context->setFrameColor(active_ ? curveColour_ : kInactiveColour);
    playDot_ = CPoint();
    auto pos = [this](const CEnvelopePoint& p) { return pointPosition(p); };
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
        const double base = fillFromMiddle_ ? (rect.top + rect.bottom) * 0.5 : rect.bottom;
        const double ox = context->offset.x, oy = context->offset.y;
        canvas->resetPath();
        canvas->moveTo(rect.left - 2.0 + ox, base + oy);
        canvas->lineTo(rect.left + ox, base + oy);
        const CEnvelopePoint* last = &points_[0];
        const CEnvelopePoint* prev = nullptr;
        for (const CEnvelopePoint& p : points_) {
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
        int32_t segment = 0;
        const CEnvelopePoint* prev = nullptr;
        for (const CEnvelopePoint& p : points_) {
            if (!usable(p)) continue;
            if (prev) {
                const bool hot = &p == hoverPoint_ && hoverPart_ == 1;
                canvas->setLineWidth(curveWidth_);
                canvas->setLineColorPacked(packed(hot ? kHoverCurveColour : curveColour_));
                canvas->resetPath();
                const CPoint a = pos(*prev), b = pos(p);
                sampleSegment(context, a, b, p.bend, true);
                canvas->renderPath(kCanvasStroke);
                if (segment == playSegment_) {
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

void Velum_NPointEnvelopeDisplay::drawPoints(CDrawContext* context, const CRect& rect) {
    int32_t freeIndex = 0;
    const uint8_t alpha = active_ ? 200 : 50;
    CAggCanvas* canvas = context->getCanvas();
    for (CEnvelopePoint& p : points_) {
        if (p.kind != kPointFree && p.kind != kPointTimeOnly && p.kind != kPointLevelOnly) continue;
        bool flashes = false;
        if (p.kind == kPointFree) {
            if (freeIndex < kFlashCount) {
                const CRect& h = p.handleRect;
                if (playDot_.x >= h.left && playDot_.x <= h.right && playDot_.y >= h.top && playDot_.y <= h.bottom)
                    flash_[freeIndex] = 3;
                flashes = flash_[freeIndex] > 0;
                --flash_[freeIndex];
                if (flash_[freeIndex] < 0) flash_[freeIndex] = 0;
            }
            ++freeIndex;
        }
        const CPoint c = handleCentre(p);
        if (!(c.x >= rect.left && c.x <= rect.right && c.y >= rect.top && c.y <= rect.bottom)) continue;
        if (handleBitmap_) {
            handleBitmap_->drawAlphaBlend(context, p.handleRect, CPoint(), alpha);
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

bool Velum_NPointEnvelopeDisplay::pointInfoLayout(CDrawContext* context, CEnvelopePoint* point, CRect& box,
                                                  CRect& text, char* text1, char* text2) {
    text1[0] = text2[0] = 0;
    ModelAccess access(*this);
    if (!point || !access.current()) return false;
    const CRect* anchor = &point->handleRect;
    if (hoverPart_ == 2 && point->modelPoint) {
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
    const CPoint shift = box.offsetToFitInside(size_);
    text.offset(shift);
    text.left = box.left + 2.0;
    text.right = text.left + w;
    return true;
}

void Velum_NPointEnvelopeDisplay::drawPointInfo(CDrawContext* context, CEnvelopePoint* point) {
    char text1[DSP::CNPointEnvelope::kTextCapacity], text2[DSP::CNPointEnvelope::kTextCapacity];
    CRect box, text;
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

// Editing.

void Velum_NPointEnvelopeDisplay::updateReadout() {
    CFrame* frame = getFrame();
    if (!frame) return;
    int32_t cursor = 0;
    text_[0] = 0;
    if (hoverPoint_ && hoverPart_ != 0 && model_) {
        char value[DSP::CNPointEnvelope::kTextCapacity], time[DSP::CNPointEnvelope::kTextCapacity];
        ModelAccess access(*this);
        if (!access.current()) {
            // A list replaced since the last rebuild: no text until the next sync.
        } else if (hoverPart_ == 1) {
            model_->formatCurve(hoverPoint_->modelPoint, value);
            std::snprintf(text_, sizeof(text_), "Curve: %s", value);
            cursor = 3;
        } else if (hoverPoint_->modelPoint) {
            model_->formatTime(hoverPoint_->modelPoint, 0.0f, time);
            model_->formatValue(hoverPoint_->modelPoint, value);
            std::snprintf(text_, sizeof(text_), "Time: %s / Level: %s", time, value);
        } else {
            model_->formatValue(nullptr, value);
            std::snprintf(text_, sizeof(text_), "Level: %s", value);
        }
    }
    frame->setCursor(cursor);
    frame->setReadoutText(text_);
}

CMouseEventResult Velum_NPointEnvelopeDisplay::updateHover(const CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & (kLButton | kMButton | kRButton)) || pressed_) {
        int32_t part = 0;
        CEnvelopePoint* hit = hitTestPoint(where, part);
        hoverPart_ = part;
        hoverPoint_ = (part == 0 || (hit && hit->kind == kPointHidden)) ? nullptr : hit;
        setDirty(true);
    }
    if (dragPoint_) hoverPoint_ = dragPoint_;
    updateReadout();
    return hoverPoint_ && hoverPart_ ? kMouseEventHandled : kMouseEventNotHandled;
}

void Velum_NPointEnvelopeDisplay::removePointEntry(CEnvelopePoint* point) {
    if (!model_ || !point) return;
    bool stale = false;
    {
        CScopedLock guard(&lock_);
        ModelAccess access(*this);
        if (!access.current()) {
            stale = true;
        } else if (point->modelPoint) {
            model_->removePoint(indexOfPoint(point) - 1);
        } else if (point->kind != kPointHidden) {
            const int32_t next = point->next;
            if (next >= 0 && size_t(next) < points_.size() && points_[size_t(next)].modelPoint) {
                model_->setStartValue(points_[size_t(next)].modelPoint->value, true);
                model_->removePoint(next - 1);
            }
        }
    }
    if (editListener_ && !stale) editListener_->pointRemoved(this);
    rebuildFromModel();
}

void Velum_NPointEnvelopeDisplay::showPointMenu(CEnvelopePoint* point) {
    CFrame* frame = getFrame();
    if (!frame) return;
    CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame);
    if (CMenuItem* item = menu->addEntry("Delete Point")) item->setTag(kDeleteTag);
    if (menu->popup()) {
        CMenuItem* chosen = menu->getCurrent();
        if (chosen && chosen->getTag() == kDeleteTag) {
            dragPoint_ = nullptr;
            hoverPoint_ = nullptr;
            hoverPart_ = 0;
            removePointEntry(point);
            setDirty(true);
        }
    }
    frame->setFocusView(nullptr);
    menu->forget();
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!active_) return kMouseEventNotHandled;
    syncWithModel();
    pressed_ = true;
    if ((buttons & kLButton) && (buttons & kDoubleClick)) {
        addPointAt(where);
        return kMouseEventHandled;
    }
    if (buttons & kRButton) {
        int32_t part = 0;
        CEnvelopePoint* hit = hitTestPoint(where, part);
        if (part == 2 && hit) showPointMenu(hit);
        return kMouseEventHandled;
    }
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part == 0 || !hit) {
        dragPoint_ = nullptr;
        return kMouseEventNotHandled;
    }
    dragPoint_ = hit;
    lastDrag_ = CPoint();
    if (buttons & kMButton) {
        if (editListener_) editListener_->editBegan(this);
        if (part == 1) {
            hit->bend = 0.0f;
            ModelAccess access(*this);
            if (hit->modelPoint && access.current()) hit->modelPoint->curve = 0.0f;
            access.unlock();
            if (model_) model_->updateAllPoints();
        }
        if (editListener_) {
            editListener_->envelopeChanged(this);
            editListener_->editEnded(this);
        }
        setDirty(true);
        dragPoint_ = nullptr;
        pressed_ = false;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & kLButton)) return kMouseEventHandled;
    const CPoint at = pointPosition(*hit);
    grabOffset_ = CPoint(where.x - at.x, where.y - at.y);
    if (part == 1) {
        dragStart_ = where;
        float v = 0.0f;
        {
            ModelAccess access(*this);
            if (hit->modelPoint && access.current()) v = model_->normalizeCurve(hit->modelPoint->curve);
        }
        if (hit->response != 0.0f) v = responseMap(v, -hit->response);
        v = finiteOr(v, 0.5f);
        setValue(v);
        bendBase_ = v;
        bendStep_ = 0.005f;
        grabButtons_ = buttons;
        if (isMagnetEnabled()) {
            const float c = getMagnetCentre();
            if (std::fabs(v - c) >= 0.00001f) bendBase_ = v < c ? v - getMagnetWidth() : v + getMagnetWidth();
        }
    }
    dragPart_ = hoverPart_ = part;
    if (editListener_) editListener_->editBegan(this);
    return onMouseMoved(where, buttons);
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseUp(CPoint&, const CMouseButtons&) {
    if (dragPoint_ && editListener_) editListener_->editEnded(this);
    pressed_ = false;
    dragPoint_ = nullptr;
    return kMouseEventHandled;
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    if (!(buttons & (kLButton | kMButton | kRButton)) && !pressed_) {
        hoverPoint_ = nullptr;
        hoverPart_ = 0;
    }
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!active_) return kMouseEventNotHandled;
    syncWithModel();
    if (!dragPoint_ || !(buttons & kLButton)) return updateHover(where, buttons);
    if (where == lastDrag_) return kMouseEventHandled;
    if (dragPart_ == 2) return dragPoint(dragPoint_, where, buttons);
    if (dragPart_ != 1) return kMouseEventHandled;
    {
        CScopedLock guard(&lock_);
        CEnvelopePoint* p = dragPoint_;
        lastDrag_ = where;
        const float dy = float(dragStart_.y - where.y);
        if (buttons != grabButtons_) {
            const float step = (buttons & kShift) ? 0.0005f : 0.0025f;
            bendBase_ += p->direction * dy * (bendStep_ - step);
            bendStep_ = step;
            grabButtons_ = buttons;
        }
        float v = bendBase_ + dy * bendStep_ * p->direction;
        applyMagnet(p, v);
        if (p->response != 0.0f) v = responseMap(v, p->response);
        bool written = false;
        if (p->modelPoint && model_) {
            ModelAccess access(*this);
            if (access.current()) p->modelPoint->curve = model_->denormalizeCurve(v);
            written = access.current();
        }
        if (written) {
            model_->updateAllPoints();
            if (editListener_) editListener_->envelopeChanged(this);
        }
        const int32_t index = indexOfPoint(p);
        if (index >= 0) layoutPoint(size_t(index));
    }
    updateReadout();
    reserved();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_NPointEnvelopeDisplay::dragPoint(CEnvelopePoint* point, const CPoint& where,
                                                         const CMouseButtons& buttons) {
    if (!point || !model_) return kMouseEventHandled;
    const CRect& a = curveArea_;
    const double tx = where.x - a.left - grabOffset_.x, ty = where.y - a.top - grabOffset_.y;
    const bool backOff = tx > point->x && where.x < lastDrag_.x;
    const double cx = std::min(std::max(a.left + tx, a.left), a.right) - a.left;
    const double cy = std::min(std::max(a.top + ty, a.top), a.bottom) - a.top;
    bool offDelete = false;
    {
        ModelAccess access(*this);
        if (!access.current()) return kMouseEventHandled;
        offDelete = (std::fabs(tx - cx) > 100.0 || std::fabs(ty - cy) > 100.0) && allowsDragOffDelete(point);
    }
    if (offDelete) {
        dragPoint_ = nullptr;
        hoverPoint_ = nullptr;
        hoverPart_ = 0;
        removePointEntry(point);
        updatePointPositions(3);
        setDirty(true);
        return kMouseEventHandled;
    }
    float level, time;
    {
        CScopedLock guard(&lock_);
        ModelAccess access(*this);
        if (!access.current()) return kMouseEventHandled;
        level = model_->denormalizeValue(pixelToLevel(point, cy));
        time = pixelToTime(point, cx) - float(point->segmentStart) + scroll_;
        if (beatMode_) time = time * 128.0f / tempo_;
        time = finiteOr(time, 0.0f);
        // The neighbour gives up time only when this point's time is written, so a
        // locked or held-back time leaves both segments as they were.
        const bool writeTime = point->kind != kPointLevelOnly && !backOff && !(buttons & kShift) && point->modelPoint;
        if (writeTime) clampPointTime(point, time);
        constrainLevel(point, level);
        if (point->kind != kPointTimeOnly && !(buttons & kAlt)) {
            if (point->modelPoint)
                point->modelPoint->value = level;
            else
                model_->setStartValue(level, false);
        }
        if (writeTime) point->modelPoint->timeMs = time;
    }
    lastDrag_ = where;
    model_->updateAllPoints();
    if (editListener_) editListener_->envelopeChanged(this);
    updatePointPositions(3);
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

void Velum_NPointEnvelopeDisplay::addPointAt(const CPoint& where) {
    if (!model_ || points_.empty()) return;
    CEnvelopePoint* target = nullptr;
    int32_t index = -1;
    double d = 0.0;
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part == 2 && hit) return;
    if (part == 1 && hit && hit->modelPoint) {
        target = hit;
        index = indexOfPoint(hit) - 1;
    } else if (part == 0 && hit) {
        return;  // left of a handle centre, off the bend
    } else {
        target = &points_.back();
        d = target->segmentLength;
    }
    const CPoint local(where.x - curveArea_.left, where.y - curveArea_.top);
    float level, time;
    {
        CScopedLock guard(&lock_);
        level = model_->denormalizeValue(pixelToLevel(target, local.y));
        time = pixelToTime(target, local.x) + scroll_ - float(target->segmentStart) - float(d);
        if (beatMode_) time = time * 128.0f / tempo_;
        time = finiteOr(time, 0.0f);
    }
    model_->insertPoint(index, EnvelopePoint(time, level, 0.0f, 0));
    rebuildFromModel();
    if (editListener_) editListener_->pointAdded(this, 0);
    updatePointPositions(0);
    setDirty(true);
}

}  // namespace Velum
