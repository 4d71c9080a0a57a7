#include "effects/shared/CEQDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "effects/shared/EQDisplayGeometry.h"
#include "halyard/ParameterText.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
constexpr float kLowestHz = kEQLowestHz;
constexpr float kHighestHz = kEQHighestHz;

constexpr CColor kCurveColor{162, 152, 43, 225};
constexpr CColor kBelowSplitColor{237, 28, 36, 100};
constexpr CColor kAboveSplitColor{181, 230, 29, 100};

CColor withAlpha(CColor c, uint8_t alpha) {
    c.alpha = alpha;
    return c;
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
    : CControl(other),
      plotRect_(other.plotRect_),
      bandCount_(other.bandCount_),
      labelRects_(other.labelRects_),
      handleRects_(other.handleRects_),
      dragMode_(other.dragMode_),
      gridBitmap_(new CBitmap()),
      setPlot_(other.setPlot_),
      modulatedPlot_(other.modulatedPlot_),
      switchParameter_(other.switchParameter_),
      analyserRect_(other.analyserRect_) {
    deliverChangesOnOwnThread(this, false);
    for (int32_t i = 0; i < kMaxBands; ++i) {
        bands_[i] = other.bands_[i];
        values_[i].copyFrom(other.values_[i]);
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
    for (int32_t i = 0; i < bandCount_; ++i) {
        if (!values_[i].take(bands_[i], p)) continue;
        valuesChanged_.store(true, std::memory_order_release);
        setDirty(true);
        return;
    }
}

void CEQDisplay::applyBandValues() {
    if (!valuesChanged_.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t i = 0; i < bandCount_; ++i) values_[i].applyTo(i, setPlot_, modulatedPlot_);
}

void CEQDisplay::pushAnalyserSamples(const float* const* channels, int32_t frames) {
    if (!analyser_ || !channels) return;
    analyser_->pushSamples(channels[0], channels[1], frames, 0, nullptr);
}

// Geometry.

CPoint CEQDisplay::handleCentre(float hz, float dB) const { return eqHandleCentre(plotRect_, hz, dB); }

bool CEQDisplay::handleHit(int32_t band, const CPoint& where) const {
    return eqHandleHit(handleRects_[size_t(band)], where);
}

bool CEQDisplay::ringHit(int32_t band, const CPoint& where) const {
    return eqRingHit(handleRects_[size_t(band)], where);
}

// Drawing.

void CEQDisplay::rebuildGrid() {
    drawEQGrid(*gridBitmap_, plotRect_.getWidth(), plotRect_.getHeight());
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

    for (int32_t i = 0; i < bandCount_; ++i) {
        const EQBandValues& v = values_[i];
        const CPoint c =
            handleCentre(v.frequency.load(std::memory_order_relaxed), v.gain.load(std::memory_order_relaxed));
        CRect& handle = handleRects_[size_t(i)];
        handle = CRect(c.x - 5, c.y - 5, c.x + 5, c.y + 5);
        CRect& label = labelRects_[size_t(i)];
        label = handle;
        label.offset(0, 10);
        drawEQHandle(context, handle, v.q.load(std::memory_order_relaxed),
                     hoveredBand_ == i && hoverMode_ == kHoverRing, hoveredBand_ == i && hoverMode_ == kHoverHandle,
                     i + 1);
    }

    if (hoveredHandle_ >= 0 && hoveredHandle_ < bandCount_)
        drawEQHandleInfo(context, handleRects_[size_t(hoveredHandle_)], plotRect_, readoutParameters_);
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

CMouseEventResult CEQDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    return moveTo(where, buttons);
}

CMouseEventResult CEQDisplay::moveTo(const CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    if (!leftHeld(buttons)) return kMouseEventHandled;
    if (draggedBand_ < 0 || draggedBand_ >= bandCount_) return kMouseEventHandled;
    const EQDisplayBand& band = bands_[draggedBand_];
    if (dragMode_ == kDragHandle) {
        const double half = plotRect_.getHeight() / 2;
        const double x = where.x - plotRect_.left - grabOffset_.x;
        const float hz = eqDragFrequency(x, plotRect_.getWidth());
        const double local = where.y - plotRect_.top;
        const double y = (local > half ? local - 0.5 : local + 0.5) - grabOffset_.y;
        const float dB = eqDragGain(y, pressPoint_.y, half);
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
        const float n = eqWheelQ(q->getNormalizedValue(), distance, buttons);
        beginEdit(q);
        q->setNormalized(n);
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
