/*
 * Turns mouse gestures on the band handles into parameter edits and carries audio-thread data to
 * the curves. A press finds the band under the pointer, opens its edits and records the starting
 * state; onMouseMoved works from that state, and onMouseUp ends the edits kept in m_edits.
 * Separately, updateModulatedCurve publishes modulated values through atomics and raises
 * valuesChanged_, but does nothing while m_shown is false.
 */
#include "effects/sweepline/CSweeplineEQDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "effects/shared/CFFTRenderer.h"
#include "halyard/ParameterText.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/canvas/AggCanvas.h"

namespace Sweepline {

using Velum::CColor;

namespace {
constexpr CColor kAnalyserLine{161, 163, 193, 120};
constexpr CColor kAnalyserFill{161, 163, 193, 60};
constexpr CColor kCurveFillEdge{162, 152, 43, 90};
constexpr CColor kCurveFillCentre{162, 152, 43, 9};
// A modulated value this close to the plain one counts as unmoved, so rounding alone does not ask
// for a redraw.
constexpr float kModulationEpsilon = 0.001f;

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

bool leftHeld(CMouseButtons buttons) { return (buttons & Velum::kLButton) != 0; }

}  // namespace

Velum::CView* CSweeplineEQDisplay::CInfo::createObject() {
    createdObject = new CSweeplineEQDisplay(*this);
    return createdObject;
}

CSweeplineEQDisplay::CSweeplineEQDisplay(const CInfo& info)
    : CEQBandDisplay(info.size, kMaxBands, info.bands, info.bandCount, info.onOffParameter, false) {
    makeAnalyser();
    listen(true);
    layoutHandles();
}

// m_shown would start as true, so it is taken from the view's own visibility. m_edits and
// m_startValue keep their initial values, so a gesture running on the source is not carried into
// the copy.
CSweeplineEQDisplay::CSweeplineEQDisplay(const CSweeplineEQDisplay& other) : CEQBandDisplay(other) {
    makeAnalyser();
    analyser_->sampleRate.store(other.analyser_->sampleRate.load());
    m_shown.store(isVisible(), std::memory_order_relaxed);
    listen(false);
}

void CSweeplineEQDisplay::makeAnalyser() {
    analyser_ = new Velum::CFFTRenderer(int32_t(Velum::kEQLowestHz), int32_t(Velum::kEQHighestHz));
    analyser_->setFFTSize(4096);
    analyser_->setLineColor(kAnalyserLine);
    analyser_->setFillColor(kAnalyserFill);
}

void CSweeplineEQDisplay::setVisible(bool visible) {
    CControl::setVisible(visible);
    m_shown.store(visible, std::memory_order_relaxed);
}

// Movement is judged against the plain value, not the previous modulated one: a modulation holding
// steady away from the plain value asks for a redraw at each call. Missing parameters are skipped
// and leave their stored values alone.
void CSweeplineEQDisplay::updateModulatedCurve() {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (!m_shown.load(relaxed)) return;
    bool moved = false;
    for (int32_t i = 0; i < bandCount_; ++i) {
        const Velum::EQDisplayBand& band = bands_[i];
        Velum::EQBandValues& v = values_[i];
        auto update = [&](ParameterProperty* p, const float* amount, std::atomic<float>& plain,
                          std::atomic<float>& modulated) {
            if (!p) return;
            const float value = p->getModulatedValue(Velum::eqModulationAmount(amount));
            modulated.store(value, relaxed);
            if (std::fabs(value - plain.load(relaxed)) > kModulationEpsilon) moved = true;
        };
        update(band.frequency, band.frequencyModulation, v.frequency, v.modulatedFrequency);
        update(band.gain, band.gainModulation, v.gain, v.modulatedGain);
        update(band.q, band.qModulation, v.q, v.modulatedQ);
    }
    // The release store comes after the relaxed stores above, so a reader that acquires the flag
    // also sees the values of this pass.
    valuesChanged_.store(true, std::memory_order_release);
    if (moved) setDirty(true);
}

void CSweeplineEQDisplay::pushAnalyserSamples(const StereoBuffers* buffer, int32_t frames) {
    if (!analyser_ || !buffer || !buffer->left || frames <= 0) return;
    analyser_->pushSamples(buffer->left, buffer->right, frames, 0, nullptr);
}

void CSweeplineEQDisplay::resetBands() {
    for (int32_t i = 0; i < bandCount_; ++i)
        for (ParameterProperty* p : {bands_[i].frequency, bands_[i].gain, bands_[i].q})
            if (p) p->resetToDefault();
}

// Works on plain values, where +6 becomes -6; a normalized 0..1 value could not be negated this
// way.
void CSweeplineEQDisplay::flipGains() {
    for (int32_t i = 0; i < bandCount_; ++i)
        if (ParameterProperty* gain = bands_[i].gain) gain->setValue(-gain->getValue());
}

// Drawing.

void CSweeplineEQDisplay::fillSetPlot(Velum::CDrawContext* context) {
    if (CAggCanvas* canvas = context->getCanvas()) {
        // The gradient is given in canvas coordinates, so the context's offset is added by hand.
        // Using one x for both ends makes it vertical.
        const double x = plotRect_.left + context->offset.x, oy = context->offset.y;
        canvas->setFillLinearGradient3(x, plotRect_.top + oy, x, plotRect_.bottom + oy, packed(kCurveFillEdge),
                                       packed(kCurveFillCentre), packed(kCurveFillEdge));
    }
}

// Mouse.

void CSweeplineEQDisplay::openEdits(ParameterProperty* main, ParameterProperty* secondary) {
    // Kept so that the release ends exactly the edits begun here, wherever the pointer is by then.
    m_edits[0] = main;
    m_edits[1] = secondary;
    beginEdit(main);
    beginEdit(secondary);
}

// Bands are tried in index order, so where two centres overlap the lower index takes the press.
// Left on a centre drags frequency and gain, Control or the middle button there resets the gain,
// and left on a ring drags Q.
CMouseEventResult CSweeplineEQDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    pressPoint_ = where;
    for (int32_t i = 0; i < bandCount_; ++i) {
        const Velum::EQDisplayBand& band = bands_[i];
        const CRect& handle = handleRects_[size_t(i)];
        const bool centre = Velum::eqHandleHit(handle, where);
        if (centre && leftHeld(buttons) && !(buttons & Velum::kControl)) {
            draggedBand_ = i;
            dragMode_ = kDragHandle;
            const CPoint c = handle.getCenter();
            // Subtracted again during the drag so the handle does not jump to the pointer: a press
            // at x 103 on a handle centred at 100 stores 3, and the drag starts from 100.
            grabOffset_ = CPoint(where.x - c.x, where.y - c.y);
            // A point no pointer reaches, so the onMouseMoved call below differs from it and
            // applies the press position at once.
            lastPoint_ = CPoint(-1e9, -1e9);
            openEdits(band.frequency, band.gain);
            return onMouseMoved(where, buttons);
        }
        if (centre && (buttons & (Velum::kLButton | Velum::kMButton | Velum::kControl))) {
            // The edits stay open until onMouseUp. draggedBand_ is not set here, so the reset does
            // not start a drag.
            openEdits(band.frequency, band.gain);
            if (band.gain) {
                band.gain->resetToDefault();
                performEditFor(band.gain);
            }
            updateHover(where, buttons);
            return Velum::kMouseEventHandled;
        }
        if (Velum::eqRingHit(handle, where)) {
            draggedBand_ = i;
            dragMode_ = kDragRing;
            if (band.q && leftHeld(buttons)) {
                // The ring drag is relative: later moves add their distance from the press to this
                // normalized value.
                m_startValue = band.q->getNormalizedValue();
                lastPoint_ = CPoint(-1e9, -1e9);
                openEdits(band.q, nullptr);
                return onMouseMoved(where, buttons);
            }
        }
    }
    updateHover(where, buttons);
    return Velum::kMouseEventNotHandled;
}

CMouseEventResult CSweeplineEQDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    updateHover(where, buttons);
    if (!leftHeld(buttons) || draggedBand_ < 0 || draggedBand_ >= bandCount_) return Velum::kMouseEventHandled;
    const Velum::EQDisplayBand& band = bands_[draggedBand_];
    if (dragMode_ == kDragHandle) {
        const double half = plotRect_.getHeight() / 2;
        const double u = where.x - plotRect_.left - grabOffset_.x;
        const double local = where.y - plotRect_.top;
        // Shifts the pointer half a pixel towards the middle of the plot before the grab offset is
        // removed. With a height of 100, a local y of 80 becomes 79.5 and 20 becomes 20.5.
        const double m = (local > half ? local - 0.5 : local + 0.5) - grabOffset_.y;
        const CPoint applied(u, m);
        if (!(applied == lastPoint_)) {
            if (band.frequency) band.frequency->setValue(Velum::eqDragFrequency(u, plotRect_.getWidth()));
            if (band.gain) band.gain->setValue(Velum::eqDragGain(m, pressPoint_.y, half));
            performEditFor(band.frequency);
            performEditFor(band.gain);
        }
        lastPoint_ = applied;
    } else {
        if (!band.q) return Velum::kMouseEventHandled;
        // Whole pixels moved up from the press raise Q by 0.005 each, so 200 pixels span the full
        // range. From 0.4, 30 pixels up give 0.55.
        const float v = std::clamp(m_startValue + float(std::trunc(pressPoint_.y - where.y)) * kRingStep, 0.0f, 1.0f);
        if (!(where == lastPoint_)) {
            band.q->setNormalized(v);
            performEditFor(band.q);
        }
        lastPoint_ = where;
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CSweeplineEQDisplay::onMouseUp(CPoint& where, const CMouseButtons&) {
    // Taken by reference, so clearing p empties the slot and a second release has nothing left to
    // end.
    for (ParameterProperty*& p : m_edits) {
        if (p) endEdit(p);
        p = nullptr;
    }
    draggedBand_ = -1;
    if (!size_.pointInside(where)) updateHover(where, 0);
    return Velum::kMouseEventNotHandled;
}

Velum::CView* CSweeplineEQDisplay::newCopy() const { return new CSweeplineEQDisplay(*this); }

}  // namespace Sweepline
