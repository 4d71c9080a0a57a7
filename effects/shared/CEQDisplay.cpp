#include "effects/shared/CEQDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "halyard/ParameterText.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
constexpr float kAxisStep = 0.01980261f;
constexpr float kAxisBottom = 23.734428f;  // ln 1.6 / ln 1.02: 16 Hz
constexpr float kAxisTop = 388.76105f;     // ln 2205 / ln 1.02: 22050 Hz
constexpr float kLowestHz = 16.0f;
constexpr float kHighestHz = 22050.0f;

constexpr CColor kCurveColor{162, 152, 43, 225};
constexpr CColor kTextColor{250, 200, 60, 225};
constexpr CColor kGridLabelColor{125, 100, 30, 225};
constexpr CColor kGridLineColor{161, 163, 193, 20};
constexpr CColor kGuideColor{161, 163, 193, 60};
constexpr CColor kGridBorderColor{161, 163, 193, 120};
constexpr CColor kBelowSplitColor{237, 28, 36, 100};
constexpr CColor kAboveSplitColor{181, 230, 29, 100};

CColor withAlpha(CColor c, uint8_t alpha) {
    c.alpha = alpha;
    return c;
}

CColor handleColor(bool highlighted) { return CColor(161, 163, 193, highlighted ? 255 : 128); }

// No lower clamp on the axis; below 1 Hz (a band that never heard its frequency) the
// position would leave every bound.
float axisPosition(float hz) {
    if (!(hz >= 1.0f)) hz = 1.0f;
    return std::log(0.1f * std::min(hz, kHighestHz)) / kAxisStep;
}

double distance(const CPoint& a, const CPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

CPoint truncatedCentre(const CRect& r) {
    const CPoint c = r.getCenter();
    return CPoint(std::trunc(c.x), std::trunc(c.y));
}

bool leftHeld(CMouseButtons buttons) { return (buttons & kLButton) != 0; }
bool anyHeld(CMouseButtons buttons) { return (buttons & (kLButton | kMButton | kRButton)) != 0; }
}  // namespace

CView* CEQDisplay::CInfo::createObject() {
    createdObject = new CEQDisplay(*this, nullptr);
    return createdObject;
}

CEQDisplay::CEQDisplay(const CInfo& info, ParameterProperty* analyserParameter)
    : CControl(info.size, nullptr, 0, nullptr), gridBitmap_(new CBitmap()), switchParameter_(info.switchParameter) {
    // Its notices only store values and a flag, on any thread.
    deliverChangesOnOwnThread(this, false);
    const CRect& r = info.size;
    plotRect_ = CRect(r.left + 5, r.top + 5, r.right - 5, r.bottom - 2);
    analyserRect_ = CRect(plotRect_.left, plotRect_.top, plotRect_.right - 1, plotRect_.bottom - 1);
    const int32_t count = std::clamp(info.bandCount, 0, kMaxBands);
    for (int32_t i = 0; i < count; ++i) bands_[i] = info.bands[i];
    makeAnalyser(analyserParameter);
    initPlot(setPlot_);
    initPlot(modulatedPlot_);
    modulatedPlot_.setBandCount(count);
    setPlot_.setBandCount(count);
    setBandCount(count);
    for (int32_t i = 0; i < count; ++i) {
        setPlot_.setBandType(i, Velum_EQPlot::kPeak);
        for (ParameterProperty* p : {bands_[i].frequency, bands_[i].gain, bands_[i].q})
            if (p) p->addListener(this, true);
    }
    if (switchParameter_) switchParameter_->addListener(this, true);
    setDirty(true);
}

CEQDisplay::CEQDisplay(const CEQDisplay& other)
    : CControl(other), plotRect_(other.plotRect_), bandCount_(other.bandCount_), labelRects_(other.labelRects_),
      handleRects_(other.handleRects_), dragMode_(other.dragMode_), gridBitmap_(new CBitmap()),
      setPlot_(other.setPlot_), modulatedPlot_(other.modulatedPlot_), switchParameter_(other.switchParameter_),
      analyserRect_(other.analyserRect_) {
    deliverChangesOnOwnThread(this, false);
    for (int32_t i = 0; i < kMaxBands; ++i) {
        bands_[i] = other.bands_[i];
        const BandValues& from = other.values_[i];
        BandValues& to = values_[i];
        to.frequency = from.frequency.load();
        to.gain = from.gain.load();
        to.q = from.q.load();
        to.modulatedFrequency = from.modulatedFrequency.load();
        to.modulatedGain = from.modulatedGain.load();
        to.modulatedQ = from.modulatedQ.load();
        to.type = from.type.load();
        to.enabled = from.enabled.load();
    }
    switchState_ = other.switchState_.load();
    if (other.analyser_) makeAnalyser(other.analyser_->getFollowedParameter());
}

CEQDisplay::~CEQDisplay() {
    for (int32_t i = 0; i < bandCount_; ++i)
        for (ParameterProperty* p : {bands_[i].frequency, bands_[i].gain, bands_[i].q})
            if (p) p->removeListener(this);
    if (switchParameter_) switchParameter_->removeListener(this);
    setBandCount(0);
    delete analyser_;
    analyser_ = nullptr;
    if (gridBitmap_) gridBitmap_->forget();
}

void CEQDisplay::makeAnalyser(ParameterProperty* analyserParameter) {
    analyser_ = new CFXBlurwarpFFTRenderer(int32_t(kLowestHz), int32_t(kHighestHz), analyserParameter);
    analyser_->setFFTSize(4096);
    analyser_->setFillColors(kBelowSplitColor, kAboveSplitColor);
    analyser_->setLineColors(kBelowSplitColor, kAboveSplitColor);
}

void CEQDisplay::initPlot(Velum_EQPlot& plot) {
    plot.setDBRange(20.0f);
    plot.setMinFrequency(kLowestHz);
    plot.setMaxFrequency(kHighestHz);
    plot.setClosedCurve(false);
}

void CEQDisplay::setBandCount(int32_t n) {
    n = std::clamp(n, 0, kMaxBands);
    bandCount_ = n;
    for (std::vector<CRect>* list : {&handleRects_, &labelRects_}) list->resize(size_t(n));
    if (hoveredHandle_ >= n) hoveredHandle_ = -1;
    if (hoveredBand_ >= n) hoveredBand_ = -1;
    if (draggedBand_ >= n) draggedBand_ = -1;
}

// Notices and the hand-over to the plotters.

void CEQDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<ParameterProperty*>(parameter);
    if (!p) return;
    if (p == switchParameter_) {
        switchState_.store(p->getValue() > 0.5f, std::memory_order_relaxed);
        return;
    }
    auto modulated = [p](const float* amount) { return p->getModulatedValue(amount ? *amount : 0.0f); };
    for (int32_t i = 0; i < bandCount_; ++i) {
        const EQDisplayBand& band = bands_[i];
        BandValues& v = values_[i];
        if (p == band.frequency) {
            v.frequency.store(p->getValue(), std::memory_order_relaxed);
            v.modulatedFrequency.store(modulated(band.frequencyModulation), std::memory_order_relaxed);
        } else if (p == band.gain) {
            v.gain.store(p->getValue(), std::memory_order_relaxed);
            v.modulatedGain.store(modulated(band.gainModulation), std::memory_order_relaxed);
        } else if (p == band.q) {
            v.q.store(p->getValue(), std::memory_order_relaxed);
            v.modulatedQ.store(modulated(band.qModulation), std::memory_order_relaxed);
        } else if (p == band.type) {
            v.type.store(p->getIntValue(), std::memory_order_relaxed);
        } else if (p == band.enable) {
            v.enabled.store(p->getBoolValue(), std::memory_order_relaxed);
        } else {
            continue;
        }
        valuesChanged_.store(true, std::memory_order_release);
        setDirty(true);
        return;
    }
}

void CEQDisplay::applyBandValues() {
    if (!valuesChanged_.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t i = 0; i < bandCount_; ++i) {
        const BandValues& v = values_[i];
        const int32_t type = v.type.load(std::memory_order_relaxed);
        auto apply = [&](Velum_EQPlot& plot, float hz, float dB, float q) {
            const EQPlotBand& b = plot.getBand(i);
            if (b.frequency != hz) plot.setBandFrequency(i, hz);
            if (b.gain != dB) plot.setBandGain(i, dB);
            if (b.q != q) plot.setBandQ(i, q);
            if (plot.getBandType(i) != type) plot.setBandType(i, type);
        };
        apply(setPlot_, v.frequency.load(std::memory_order_relaxed), v.gain.load(std::memory_order_relaxed),
              4.0f * v.q.load(std::memory_order_relaxed) + 0.1f);
        apply(modulatedPlot_, v.modulatedFrequency.load(std::memory_order_relaxed),
              v.modulatedGain.load(std::memory_order_relaxed), 0.1f + 4.0f * v.modulatedQ.load(std::memory_order_relaxed));
        const bool on = v.enabled.load(std::memory_order_relaxed);
        if (setPlot_.isBandEnabled(i) != on) setPlot_.setBandEnabled(i, on);
    }
}

void CEQDisplay::pushAnalyserSamples(const float* const* channels, int32_t frames) {
    if (!analyser_ || !channels) return;
    analyser_->pushSamples(channels[0], channels[1], frames, 0, nullptr);
}

// Geometry.

CPoint CEQDisplay::handleCentre(float hz, float dB) const {
    const double w = plotRect_.getWidth(), h = plotRect_.getHeight();
    const double x = plotRect_.left + w * (axisPosition(hz) - kAxisBottom) / (kAxisTop - kAxisBottom);
    double d = -h * dB / 40.0;
    d = d > 0 ? d + 0.5 : d - 0.5;
    return CPoint(x, plotRect_.top + h / 2 + d);
}

bool CEQDisplay::handleHit(int32_t band, const CPoint& where) const {
    const CRect& r = handleRects_[size_t(band)];
    return r.pointInside(where) && distance(where, truncatedCentre(r)) <= 0.6 * r.getWidth();
}

bool CEQDisplay::ringHit(int32_t band, const CPoint& where) const {
    const CRect box = grownRect(handleRects_[size_t(band)], 9.0);
    return box.pointInside(where) && distance(where, truncatedCentre(box)) <= 0.5 * box.getWidth();
}

// Drawing.

void CEQDisplay::rebuildGrid() {
    const double width = plotRect_.getWidth(), height = plotRect_.getHeight();
    const double w = std::floor(width), h = std::floor(height);
    gridBitmap_->setSize(int32_t(w), int32_t(h));
    CDrawContext* g = gridBitmap_->getDrawContext();
    g->clearToColor(CColor(0, 0, 0, 1));
    g->setFont(getDefaultFontDesc(), 9, 0);
    g->setFontColor(kGridLabelColor);
    g->setLineWidth(0.5);
    g->setFrameColor(kGridBorderColor);
    g->drawRect(CRect(0.5, 0.5, w - 0.5, h - 0.5), kDrawStroked);
    g->setLineWidth(1.0);
    g->setFrameColor(kGridLineColor);
    char text[32];
    for (int hz : {16, 32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}) {
        const double x =
            std::floor(width * (axisPosition(float(hz)) - kAxisBottom) / (kAxisTop - kAxisBottom)) + 0.5;
        g->drawLine(x, 0, x, h - 10);
        std::snprintf(text, sizeof text, "%d", hz);
        const double boxWidth = g->getStringWidth(text) + 8;
        CRect box(x - boxWidth / 2, h - 9.5, x + boxWidth / 2, h);
        if (box.right > width) box.offset(width - box.right, 0);
        if (box.left < 0) box.offset(-box.left, 0);
        g->drawString(text, box, true, 1);
    }
    const double half = std::floor(height / 2);
    for (int i = 0; i < 4; ++i) {
        const double s = std::floor(0.25 * half * i);
        const double up = std::floor(half - s) + 0.5;
        g->drawLine(25, up, width, up);
        std::snprintf(text, sizeof text, "+%idB", 5 * i);
        g->drawString(text, CRect(2.5, up - 6, 60.5, up + 6), true, 0);
        if (i == 0) continue;
        const double down = std::floor(half + s) + 0.5;
        g->drawLine(25, down, width, down);
        std::snprintf(text, sizeof text, "-%idB", 5 * i);
        g->drawString(text, CRect(2.5, down - 6, 60.5, down + 6), true, 0);
    }
    gridDirty_ = false;
}

void CEQDisplay::draw(CDrawContext* context) {
    if (!context) return;
    applyBandValues();
    if (analyser_) analyser_->draw(context, analyserRect_);
    if (gridDirty_) rebuildGrid();
    gridBitmap_->draw(context, plotRect_, CPoint(0, 0));

    CRect savedClip;
    context->getClipRect(savedClip);
    context->setClipRect(plotRect_);
    context->setFrameColor(withAlpha(kCurveColor, 50));
    context->setFillColor(withAlpha(kCurveColor, 12));
    context->setLineWidth(2);
    modulatedPlot_.draw(context, plotRect_);
    context->setFrameColor(kCurveColor);
    context->setFillColor(withAlpha(kCurveColor, 50));
    context->setLineWidth(2);
    setPlot_.draw(context, plotRect_);

    char text[Halyard::kDisplayTextSize];
    for (int32_t i = 0; i < bandCount_; ++i) {
        const BandValues& v = values_[i];
        const CPoint c = handleCentre(v.frequency.load(std::memory_order_relaxed), v.gain.load(std::memory_order_relaxed));
        CRect& handle = handleRects_[size_t(i)];
        handle = CRect(c.x - 5, c.y - 5, c.x + 5, c.y + 5);
        CRect& label = labelRects_[size_t(i)];
        label = handle;
        label.offset(0, 10);
        const CRect ring = grownRect(handle, 3.0);
        context->setFrameColor(handleColor(hoveredBand_ == i && hoverMode_ == kHoverRing));
        context->setLineWidth(0.5);
        context->drawArc(ring, 125, 290, kDrawStroked);
        context->setLineWidth(3);
        float sweep = 290.0f * v.q.load(std::memory_order_relaxed);
        if (sweep < 0) sweep += 360.0f;
        context->drawArc(ring, 125, sweep, kDrawStroked);
        context->setFillColor(handleColor(hoveredBand_ == i && hoverMode_ == kHoverHandle));
        context->drawEllipse(handle, kDrawFilled);
        context->setFont(getDefaultFontDesc(), 8, 0);
        context->setFontColor(kTextColor);
        std::snprintf(text, sizeof text, "%d", int(i + 1));
        context->drawString(text, label, true, 1);
    }

    if (hoveredHandle_ >= 0 && hoveredHandle_ < bandCount_) {
        const CRect& handle = handleRects_[size_t(hoveredHandle_)];
        context->setFontColor(kTextColor);
        context->setFont(getDefaultFontDesc(), 9, 0);
        context->setLineWidth(1);
        context->setFrameColor(kGuideColor);
        const CPoint c = handle.getCenter();
        const CPoint centre(std::floor(c.x) + 0.5, std::floor(c.y) + 0.5);
        context->drawLine(centre.x, centre.y, plotRect_.left, centre.y);
        context->drawLine(centre.x, centre.y, centre.x, plotRect_.bottom);
        const double shift = std::max(0.0, std::floor(70 - plotRect_.right + handle.left));
        const double x1 = handle.left + 15 - shift, x2 = handle.left + 100 - shift;
        const CRect boxes[3] = {CRect(x1, handle.top - 16, x2, handle.top), CRect(x1, handle.top, x2, handle.top + 38),
                                CRect(x1, handle.top, x2, handle.top + 54)};
        for (int k = 0; k < 3; ++k) {
            if (!readoutParameters_[k]) continue;
            Halyard::formatParameterText(readoutParameters_[k], text, false, true, true);
            context->drawString(text, boxes[k], true, 0);
        }
    }
    context->setClipRect(savedClip);
    setDirty(false);
}

// Mouse.

void CEQDisplay::updateHover(const CPoint& where, const CMouseButtons& buttons) {
    if (!anyHeld(buttons)) {
        active_ = secondActive_ = nullptr;
        hoveredHandle_ = -1;
        std::fill(readoutParameters_, readoutParameters_ + 3, nullptr);
        hoveredBand_ = -1;
        hoverMode_ = kHoverNone;
        for (int32_t i = 0; i < bandCount_; ++i) {
            const EQDisplayBand& band = bands_[i];
            if (ringHit(i, where)) {
                active_ = band.q;
                secondActive_ = nullptr;
                readoutParameters_[0] = band.frequency;
                readoutParameters_[1] = band.gain;
                readoutParameters_[2] = band.q;
                hoveredHandle_ = i;
                hoveredBand_ = i;
                hoverMode_ = kHoverRing;
            }
            if (handleHit(i, where)) {
                active_ = band.frequency;
                secondActive_ = band.gain;
                hoveredBand_ = i;
                hoverMode_ = kHoverHandle;
            }
        }
    }
    if (frame_) {
        if (active_)
            Halyard::formatParameterPairText(active_, secondActive_, readoutText_, int32_t(sizeof readoutText_));
        else
            readoutText_[0] = 0;
        frame_->setReadoutText(readoutText_);
    }
    setDirty(true);
}

void CEQDisplay::beginEdit(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->beginEdit(parameter);
}

void CEQDisplay::performEditFor(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->performEdit(parameter);
}

CMouseEventResult CEQDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    pressPoint_ = where;
    pressY_ = static_cast<int32_t>(where.y);
    for (int32_t i = 0; i < bandCount_; ++i) {
        const EQDisplayBand& band = bands_[i];
        const bool onHandle = handleHit(i, where);
        if (onHandle && leftHeld(buttons) && !(buttons & kControl)) {
            draggedBand_ = i;
            dragMode_ = kDragHandle;
            lastPoint_ = where;
            const CPoint c = handleRects_[size_t(i)].getCenter();
            grabOffset_ = CPoint(where.x - c.x, where.y - c.y);
            beginEdit(active_);
            beginEdit(secondActive_);
            return moveTo(where, buttons);
        }
        if (onHandle && (buttons & (kMButton | kControl))) {
            draggedBand_ = i;
            beginEdit(active_);
            beginEdit(secondActive_);
            if (band.gain) {
                band.gain->resetToDefault();
                performEditFor(band.gain);
            }
            updateHover(where, buttons);
            return kMouseEventHandled;
        }
        if (ringHit(i, where)) {
            draggedBand_ = i;
            dragMode_ = kDragRing;
            if (band.q && leftHeld(buttons)) {
                lastPoint_ = where;
                pressQ_ = band.q->getNormalizedValue();
                beginEdit(active_);
                beginEdit(secondActive_);
                return moveTo(where, buttons);
            }
        }
    }
    updateHover(where, buttons);
    return kMouseEventNotHandled;
}

CMouseEventResult CEQDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) { return moveTo(where, buttons); }

CMouseEventResult CEQDisplay::moveTo(const CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    if (!leftHeld(buttons)) return kMouseEventHandled;
    if (draggedBand_ < 0 || draggedBand_ >= bandCount_) return kMouseEventHandled;
    const EQDisplayBand& band = bands_[draggedBand_];
    if (dragMode_ == kDragHandle) {
        const double w = plotRect_.getWidth(), half = plotRect_.getHeight() / 2;
        const double x = where.x - plotRect_.left - grabOffset_.x;
        const float hz = kLowestHz * std::pow(1.02f, float(x) * (kAxisTop - kAxisBottom) / float(w));
        const double local = where.y - plotRect_.top;
        const double y = (local > half ? local - 0.5 : local + 0.5) - grabOffset_.y;
        const double p = std::trunc(y - pressPoint_.y) + pressY_;
        const double a = half - p;
        const float dB = std::fabs(a) < 2 ? 0.0f : float(20 * a / half);
        const CPoint moved(x, y);
        if (!(moved == lastPoint_)) {
            if (band.frequency) band.frequency->setValue(hz);
            if (band.gain) band.gain->setValue(dB);
            performEditFor(band.frequency);
            performEditFor(band.gain);
        }
        lastPoint_ = moved;
        setDirty(true);
        updateHover(moved, buttons);
    } else if (band.q) {
        const float q = std::clamp(pressQ_ + 0.005f * float(std::trunc(pressPoint_.y - where.y)), 0.0f, 1.0f);
        if (!(where == lastPoint_)) {
            band.q->setNormalized(q);
            performEditFor(band.q);
        }
        lastPoint_ = where;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CEQDisplay::onMouseUp(CPoint& where, const CMouseButtons&) {
    endEdit(active_);
    endEdit(secondActive_);
    draggedBand_ = -1;
    if (!size_.pointInside(where)) updateHover(where, 0);
    return kMouseEventNotHandled;
}

bool CEQDisplay::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    if (!getMouseEnabled() || !hitTest(where, buttons) || !getEnabled()) return false;
    for (int32_t i = 0; i < bandCount_; ++i) {
        ParameterProperty* q = bands_[i].q;
        if (!q || !ringHit(i, where)) continue;
        const float n = q->getNormalizedValue();
        beginEdit(q);
        q->setNormalized(n + ((buttons & kShift) ? 0.005f : 0.05f) * distance);
        performEditFor(q);
        endEdit(q);
        setDirty(true);
        updateHover(where, buttons);
        return true;
    }
    return false;
}

bool CEQDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CEQDisplay") == 0 || CControl::isTypeOf(className);
}

CView* CEQDisplay::newCopy() const { return new CEQDisplay(*this); }

}  // namespace Velum
