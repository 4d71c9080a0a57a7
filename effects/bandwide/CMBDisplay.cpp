/*
 * Maps split frequencies and band gains to pixels and back, and turns mouse drags into parameter
 * edits. A drag writes only to the parameter; the display's own copies change in parameterChanged,
 * which stores the new value and marks the cached boxes stale. Painting and mouse handling call
 * refreshBoxes before they use those boxes. A press picks the parameter and opens an edit, moves
 * set its value and the release closes the edit, so onMouseDown and onMouseUp must stay paired.
 */
#include "effects/bandwide/CMBDisplay.h"

#include <algorithm>

#include "effects/bandwide/CFXBandwide.h"
#include "halyard/ParameterText.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

using namespace Bandwide;

namespace {
constexpr float kGrabDistance = 4.0f;
// With Shift held, 20 pixels of pointer travel count as one.
constexpr float kFineFactor = 0.05f;
constexpr float kGainSnap = 2.0f;
constexpr float kInitialSplits[CMBDisplay::kSplits] = {200.0f, 4000.0f, 12000.0f};
constexpr int32_t kSplitRows[CMBDisplay::kSplits] = {kSplitFreq1, kSplitFreq2, kSplitFreq3};
constexpr int32_t kGainRows[kBands] = {kGain1, kGain2, kGain3, kGain4};
}  // namespace

CMBDisplay::CMBDisplay(const CRect& size, CFXBandwide* effect)
    : CView(size), effect_(effect), halfHeight_(float(size.getHeight()) * 0.5f) {
    // Must come before the listeners are added: from then on parameterChanged may store splits
    // from any thread, and this loop would overwrite them.
    for (int32_t s = 0; s < kSplits; ++s) splits_[s] = kInitialSplits[s];
    if (effect_) {
        bandCountParameter_ = effect_->getParameter(kBandCount);
        for (int32_t s = 0; s < kSplits; ++s) splitParameters_[s] = effect_->getParameter(kSplitRows[s]);
        for (int32_t k = 0; k < kBands; ++k) gainParameters_[k] = effect_->getParameter(kGainRows[k]);
    }
    if (bandCountParameter_) bandCountParameter_->addListener(this, true);
    for (ParameterProperty* p : splitParameters_)
        if (p) p->addListener(this, true);
    for (ParameterProperty* p : gainParameters_)
        if (p) p->addListener(this, true);
    refreshBoxes();
}

CMBDisplay::~CMBDisplay() {
    // The parameters keep a pointer to this view, so they must still exist here and must let go of
    // it before it is gone.
    if (bandCountParameter_) bandCountParameter_->removeListener(this);
    for (ParameterProperty* p : splitParameters_)
        if (p) p->removeListener(this);
    for (ParameterProperty* p : gainParameters_)
        if (p) p->removeListener(this);
}

// Takes the base-1.02 logarithm of the clamped frequency, scaled so that 25 Hz gives u = 0 and
// 22050 Hz gives u = 1, then bends it: w equals u / (2 - u), which gives the high end more room.
// 742 Hz has u = 0.5 and lands a third of the way across.
float CMBDisplay::frequencyToX(float hz) const {
    const float f = std::clamp(hz, 25.0f, 22050.0f);
    const float u = (std::log(f) / 0.01980261f - 162.54807f) * 0.0029197948f;
    const float w = 1.0f + 2.0f * (u - 1.0f) / (2.0f - u);
    const float offset = float(size_.getWidth()) * w;
    return float(size_.left) + offset;
}

// Undoes frequencyToX with u = 2n / (1 + n): a third of the way across gives u = 0.5 and so 742
// Hz. The two must change together, or a dragged split drifts away from the pointer. An empty
// width returns 25 Hz instead of dividing by zero.
float CMBDisplay::xToFrequency(float x) const {
    const float width = float(size_.getWidth());
    if (width <= 0.0f) return 25.0f;
    const float n = std::clamp(x - float(size_.left), 0.0f, width) / width;
    return 25.0f * std::pow(1.02f, 342.48984f * 2.0f * n / (1.0f + n));
}

// Each sign is scaled by its own limit, so 0 dB would stay at mid-height even with unequal limits.
// With limits of 24, -12 dB lies three quarters of the way down.
float CMBDisplay::gainToY(float dB) const {
    const float s = dB > 0.0f ? maxGain_ : -minGain_;
    return float(size_.top) + (halfHeight_ - (dB / s) * halfHeight_);
}

void CMBDisplay::computeBandRect(int32_t k) {
    const int32_t bands = bandCount_;
    double left = k == 0 ? size_.left : frequencyToX(splits_[k - 1]);
    double right = k < bands - 1 ? frequencyToX(splits_[k]) : size_.right;
    double top = gainToY(gains_[k]);
    double bottom = size_.bottom;
    // Nothing here keeps the splits in ascending order, and two that have crossed would otherwise
    // give a box of negative width.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    bandRect_[k] = CRect(left, top, right, bottom);
    handleRect_[k] = CRect(left, top - 2, right, top + 2);
}

void CMBDisplay::refreshBoxes() {
    // The flag is cleared before the boxes are computed, so a change that arrives meanwhile sets
    // it again and the next call recomputes. The acquire pairs with the release in
    // parameterChanged and makes the values stored before it visible here.
    if (!boxesStale_.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t k = bandCount_ - 1; k >= 0; --k) computeBandRect(k);
}

const CRect& CMBDisplay::getBandRect(int32_t band) {
    refreshBoxes();
    // The clamp follows the array, not the current band count, so a band beyond that count yields
    // the box it last had.
    return bandRect_[std::clamp(band, 0, kBands - 1)];
}

const CRect& CMBDisplay::getHandleRect(int32_t band) {
    refreshBoxes();
    return handleRect_[std::clamp(band, 0, kBands - 1)];
}

void CMBDisplay::parameterChanged(Halyard::IPluginParameter* changed) {
    auto* p = static_cast<ParameterProperty*>(changed);
    if (!p) return;
    if (p == bandCountParameter_) {
        // The parameter counts from zero: a value of 2 means three bands.
        bandCount_ = std::clamp(int32_t(p->getValue()) + 1, 1, kBands);
    } else {
        for (int32_t s = 0; s < kSplits; ++s)
            if (p == splitParameters_[s]) splits_[s] = p->getValue();
        for (int32_t k = 0; k < kBands; ++k)
            if (p == gainParameters_[k]) gains_[k] = p->getValue();
    }
    // Must follow the value stores. Raised earlier, the flag could be consumed while the old
    // values were still in place, and the boxes would miss the new ones.
    boxesStale_.store(true, std::memory_order_release);
    setDirty(true);
}

void CMBDisplay::draw(CDrawContext* context) {
    bool muted[kBands] = {};
    if (effect_) effect_->getSoloMute(muted, nullptr);
    paint(*context, muted);
    setDirty(false);
}

bool CMBDisplay::nearSplit(int32_t split, double x) const {
    const double offset = frequencyToX(splits_[split - 1]) - size_.left;
    return std::trunc(std::fabs(x - size_.left - offset)) < kGrabDistance;
}

void CMBDisplay::setCursor(int32_t type) {
    if (frame_) frame_->setCursor(type);
}

void CMBDisplay::showReadout(ParameterProperty* parameter) {
    if (!frame_) return;
    char text[Halyard::kDisplayTextSize] = {};
    // A null parameter leaves the text empty, which clears the readout.
    if (parameter) Halyard::formatParameterText(parameter, text, false, true, true);
    frame_->setReadoutText(text);
}

CMouseEventResult CMBDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    refreshBoxes();
    dragButtons_ = buttons;
    const int32_t bands = bandCount_;
    // Splits are tried before bands, because a split line is also the edge of two band columns.
    // Forwarding to onMouseMoved applies the press at once, so the line jumps to the pointer.
    for (int32_t s = 1; s < bands; ++s) {
        if (!nearSplit(s, where.x) || !splitParameters_[s - 1]) continue;
        activeParameter_ = splitParameters_[s - 1];
        dragAnchor_ = float(where.x);
        dragMode_ = kDragSplit;
        if (frame_) frame_->beginEdit(activeParameter_);
        return onMouseMoved(where, buttons);
    }
    for (int32_t k = 0; k < bands; ++k) {
        // The whole column counts, not just the handle: a left press at any height sets the gain
        // to that height.
        const CRect& b = bandRect_[k];
        ParameterProperty* gain = gainParameters_[k];
        if (!(b.left < where.x && where.x < b.right) || !gain) continue;
        if (buttons & kLButton) {
            activeParameter_ = gain;
            if (frame_) frame_->beginEdit(gain);
            dragAnchor_ = float(where.y);
            dragMode_ = kDragGain;
            return onMouseMoved(where, buttons);
        }
        // A middle press resets the gain as one complete edit and starts no drag.
        if (buttons == kMButton) {
            if (frame_) frame_->beginEdit(gain);
            gain->resetToDefault();
            if (frame_) frame_->endEdit(gain);
        }
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CMBDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    refreshBoxes();
    if (activeParameter_ && dragMode_ != kDragNone) {
        const bool split = dragMode_ == kDragSplit;
        // A change of buttons or modifiers during a drag moves the anchor to the pointer, so fine
        // travel counts from where Shift went down. Without Shift the anchor cancels out and the
        // value follows the pointer directly.
        if (int32_t(buttons) != dragButtons_) {
            dragAnchor_ = float(split ? where.x : where.y);
            dragButtons_ = buttons;
        }
        const float fine = (buttons & kShift) ? kFineFactor : 1.0f;
        float value;
        if (split) {
            setCursor(kCursorWestEast);
            value = xToFrequency(dragAnchor_ + (float(where.x) - dragAnchor_) * fine);
        } else {
            setCursor(kCursorNorthSouth);
            const float d = (float(where.y) - dragAnchor_) * fine;
            // Distance from the top, held inside the view. At a height of 200, p = 50 gives e =
            // 50, half of the upper range, which is 12 dB.
            const float p = std::clamp(dragAnchor_ + d - float(size_.top), 0.0f, float(size_.getHeight()));
            const float e = halfHeight_ - p;
            value = e > 0.0f ? e / halfHeight_ * maxGain_ : e / halfHeight_ * -minGain_;
            value = std::clamp(value, minGain_, maxGain_);
            // Gains less than 2 dB from zero snap to flat, so 1.2 dB becomes 0; Shift makes them
            // reachable.
            if (!(buttons & kShift) && std::fabs(value) < kGainSnap) value = 0.0f;
        }
        activeParameter_->setValue(value);
        if (frame_) frame_->performEdit(activeParameter_);
        showReadout(activeParameter_);
        return kMouseEventHandled;
    }
    const int32_t bands = bandCount_;
    for (int32_t k = 0; k < bands; ++k) {
        // The split is tested before the handle, so hovering announces the same target that a
        // press would take where the two overlap.
        if (k < bands - 1 && nearSplit(k + 1, where.x)) {
            setCursor(kCursorWestEast);
            showReadout(splitParameters_[k]);
            return kMouseEventHandled;
        }
        const CRect& h = handleRect_[k];
        if (h.left <= where.x && where.x <= h.right && h.top <= where.y && where.y <= h.bottom) {
            setCursor(kCursorNorthSouth);
            showReadout(gainParameters_[k]);
            return kMouseEventHandled;
        }
    }
    setCursor(kCursorDefault);
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

CMouseEventResult CMBDisplay::onMouseUp(CPoint&, const CMouseButtons&) {
    // Ends the edit that onMouseDown began, which has to happen while the parameter is still
    // known.
    if (activeParameter_ && frame_) frame_->endEdit(activeParameter_);
    activeParameter_ = nullptr;
    dragMode_ = kDragNone;
    return kMouseEventHandled;
}

CMouseEventResult CMBDisplay::onMouseExited(CPoint&, const CMouseButtons&) {
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

}  // namespace Velum
