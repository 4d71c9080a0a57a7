/*
 * Adds the analyser and the press, drag and release gestures to the shared band display. A press
 * chooses the band and drag mode and opens edits on the hovered parameters, moveTo turns pointer
 * positions into frequency and gain or into Q, and onMouseUp closes the edits. This depends on
 * updateHover leaving active_ and secondActive_ unchanged while a button is held. The base class
 * draws the analyser and deletes it.
 */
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
constexpr CColor kCurveColor{162, 152, 43, 225};
constexpr CColor kBelowSplitColor{237, 28, 36, 100};
constexpr CColor kAboveSplitColor{181, 230, 29, 100};

bool leftHeld(CMouseButtons buttons) { return (buttons & kLButton) != 0; }
}  // namespace

CView* CEQDisplay::CInfo::createObject() {
    createdObject = new CEQDisplay(*this, nullptr);
    return createdObject;
}

CEQDisplay::CEQDisplay(const CInfo& info, ParameterProperty* analyserParameter)
    : CEQBandDisplay(info.size, kMaxBands, info.bands, info.bandCount, info.switchParameter, true) {
    makeAnalyser(analyserParameter);
    listen(true);
}

CEQDisplay::CEQDisplay(const CEQDisplay& other) : CEQBandDisplay(other) {
    dragMode_ = other.dragMode_;
    // The base copy leaves analyser_ null, so the copy gets a renderer of its own that follows the
    // same parameter.
    if (other.analyser_) makeAnalyser(other.getAnalyser()->getFollowedParameter());
}

void CEQDisplay::makeAnalyser(ParameterProperty* analyserParameter) {
    auto* analyser = new CFXBlurwarpFFTRenderer(int32_t(kEQLowestHz), int32_t(kEQHighestHz), analyserParameter);
    analyser->setFFTSize(4096);
    analyser->setFillColors(kBelowSplitColor, kAboveSplitColor);
    analyser->setLineColors(kBelowSplitColor, kAboveSplitColor);
    analyser_ = analyser;
}

// The cast holds because makeAnalyser, which creates this exact type, is where the display gets
// its analyser.
CFXBlurwarpFFTRenderer* CEQDisplay::getAnalyser() const { return static_cast<CFXBlurwarpFFTRenderer*>(analyser_); }

void CEQDisplay::pushAnalyserSamples(const float* const* channels, int32_t frames) {
    // A non-null channels must hold at least two entries, since both are read below.
    if (!analyser_ || !channels) return;
    analyser_->pushSamples(channels[0], channels[1], frames, 0, nullptr);
}

void CEQDisplay::fillSetPlot(CDrawContext* context) {
    CColor fill = kCurveColor;
    fill.alpha = 50;
    context->setFillColor(fill);
}

// Mouse.

CMouseEventResult CEQDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // With the button already down this refreshes only the read-out; the parameters edited below
    // are those found by the last hover.
    updateHover(where, buttons);
    pressPoint_ = where;
    for (int32_t i = 0; i < bandCount_; ++i) {
        const EQDisplayBand& band = bands_[i];
        const bool onHandle = eqHandleHit(handleRects_[size_t(i)], where);
        if (onHandle && leftHeld(buttons) && !(buttons & kControl)) {
            draggedBand_ = i;
            dragMode_ = kDragHandle;
            lastPoint_ = where;
            const CPoint c = handleRects_[size_t(i)].getCenter();
            // Remembers where in the handle the press landed, so the handle does not jump to the
            // pointer. A press at (103, 58) on a handle centred at (100, 60) stores (3, -2).
            grabOffset_ = CPoint(where.x - c.x, where.y - c.y);
            beginEdit(active_);
            beginEdit(secondActive_);
            return moveTo(where, buttons);
        }
        // A middle press or a Ctrl press on the handle resets the gain to its default and leaves
        // the frequency alone. The edits opened here are closed in onMouseUp.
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
        if (eqRingHit(handleRects_[size_t(i)], where)) {
            draggedBand_ = i;
            dragMode_ = kDragRing;
            if (band.q && leftHeld(buttons)) {
                lastPoint_ = where;
                // The Q at the press is the base for the whole drag, so moveTo computes from it
                // instead of adding up small steps.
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
    // Without the left button a move only updates the hover.
    if (!leftHeld(buttons)) return kMouseEventHandled;
    if (draggedBand_ < 0 || draggedBand_ >= bandCount_) return kMouseEventHandled;
    const EQDisplayBand& band = bands_[draggedBand_];
    if (dragMode_ == kDragHandle) {
        const double half = plotRect_.getHeight() / 2;
        const double x = where.x - plotRect_.left - grabOffset_.x;
        const float hz = eqDragFrequency(x, plotRect_.getWidth());
        const double local = where.y - plotRect_.top;
        // Shifts the position half a pixel towards the middle of the plot before the grab offset
        // is taken off: with half = 71.5, 100 becomes 99.5 and 20 becomes 20.5.
        const double y = (local > half ? local - 0.5 : local + 0.5) - grabOffset_.y;
        const float dB = eqDragGain(y, pressPoint_.y, half);
        const CPoint moved(x, y);
        // A repeated event at the same place sends no further edits.
        if (!(moved == lastPoint_)) {
            if (band.frequency) band.frequency->setValue(hz);
            if (band.gain) band.gain->setValue(dB);
            performEditFor(band.frequency);
            performEditFor(band.gain);
        }
        lastPoint_ = moved;
        setDirty(true);
        // The left button is down here, so this call only shows the new values in the read-out and
        // does not hit-test the position.
        updateHover(moved, buttons);
    } else if (band.q) {
        // Each whole pixel upwards adds 0.005, so 200 pixels cover the full range. Starting from
        // 0.4, a drag 30 pixels up gives 0.55; the clamp holds the result within 0 and 1.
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
    // Both edits must end before updateHover runs below, because without a button it resets these
    // two pointers.
    endEdit(active_);
    endEdit(secondActive_);
    draggedBand_ = -1;
    // After a release outside the view, passing no buttons makes updateHover drop the drag's
    // highlight and look afresh.
    if (!size_.pointInside(where)) updateHover(where, 0);
    return kMouseEventNotHandled;
}

CView* CEQDisplay::newCopy() const { return new CEQDisplay(*this); }

}  // namespace Velum
