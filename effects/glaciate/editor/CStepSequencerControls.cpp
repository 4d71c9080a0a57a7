/*
 * Turns mouse gestures on the sliders and buttons into parameter changes, and keeps both in step
 * with the parameter they follow. A slider drag or a left click on a button updates the control
 * first, then the parameter, then the listener, which may read the parameter back. Changes from
 * the parameter's side enter through parameterChanged, which updates the control and marks it
 * dirty without calling the listener. The menu leaves the choosing to COptionMenu and adds a
 * background and a caption.
 */
#include "effects/glaciate/editor/CStepSequencerControls.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

using namespace SequencerLook;

// The header declares these two extern, so this unit has to supply them for the draw methods to
// link.
template void CStepSequencerSlider::drawSlider<CDrawContext>(CDrawContext*);
template void CStepSequencerButton::drawButton<CDrawContext>(CDrawContext*);

namespace {

void setCursor(CFrame* frame, int32_t type) {
    if (frame) frame->setCursor(type);
}

}  // namespace

// Slider.

CStepSequencerSlider::CStepSequencerSlider(const Setup& setup) : CStepSequencerControl(setup) { follow(); }

// Text and drag state are copied as they stand, so all that remains is to register the copy with
// the parameter.
CStepSequencerSlider::CStepSequencerSlider(const CStepSequencerSlider& other)
    : CStepSequencerControl(other),
      dragging_(other.dragging_),
      downPoint_(other.downPoint_),
      startValue_(other.startValue_),
      detentWidth_(other.detentWidth_) {
    std::memcpy(valueText_, other.valueText_, sizeof(valueText_));
    followQuietly();
}

void CStepSequencerSlider::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed) return;
    // The cast is unchecked: callers must pass a ParameterProperty. The value comes from the
    // argument, but the text is formatted from the slider's own parameter.
    value_ = static_cast<ParameterProperty*>(changed)->getNormalizedValue();
    Halyard::formatParameterText(setup_.parameter, valueText_, true, true, false, int32_t(sizeof(valueText_)));
    setDirty(true);
}

float CStepSequencerSlider::snapped(float value) const {
    ParameterProperty* p = setup_.parameter;
    if (!p) return value;
    // Truncates toward zero in plain units: on a linear range of 0 to 10, 0.37 becomes 3.7, then
    // 3, then 0.3. A plain -3.7 becomes -3.
    return float(p->plainToNormalized(std::trunc(p->normalizedToPlain(value))));
}

void CStepSequencerSlider::draw(CDrawContext* context) {
    if (!context) return;
    drawSlider(context);
    setDirty(false);
}

CMouseEventResult CStepSequencerSlider::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (buttons & kLButton) {
        setCursor(frame_, kCursorWestEast);
        dragging_ = 1;
        const float v = getValue();
        startValue_ = v;
        // Off centre, the drag starts one detent width further out, 0.7 at 0.8 and 0.3 at 0.2,
        // because each move passes its result through applyDetent with that same width. Values
        // from 0.499 to 0.501 count as centred and start unshifted.
        if (setup_.centreDetent) {
            if (v > 0.501f)
                startValue_ = v + detentWidth_;
            else if (v < 0.499f)
                startValue_ = v - detentWidth_;
        }
        downPoint_ = where;
        setDirty(true);
    } else if (buttons & kMButton) {
        // The slider sets nothing itself here; its value and text change through parameterChanged.
        if (setup_.parameter) setup_.parameter->resetToDefault();
    }
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerSlider::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    setCursor(frame_, kCursorWestEast);
    if (!dragging_ || !(buttons & kLButton)) {
        updateReadout();
        return kMouseEventHandled;
    }
    // Measured from the press point, not from the last move, so small movements add up even when
    // each result is snapped to a step.
    float dx = float(where.x - downPoint_.x) / float(setup_.track.right - setup_.track.left);
    if (buttons & kShift) dx *= 0.1f;
    // A full track width moves the value by 0.2, or by 0.02 with shift. On a track 100 wide, 50 to
    // the right adds 0.1.
    float v = startValue_ + dx * 0.2f;
    if (setup_.centreDetent) v = applyDetent(v, 0.5f, detentWidth_);
    setValue(v);
    bounceValue();
    // Snapping comes after bounceValue and before the parameter is written, so the parameter
    // receives the stepped value.
    if (setup_.stepped) setValue(snapped(getValue()));
    // Written before the listener runs, since the page then rebuilds texts from the parameters.
    if (setup_.parameter) setup_.parameter->setNormalized(getValue());
    if (listener_) listener_->valueChanged(this);
    setDirty(true);
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerSlider::onMouseUp(CPoint&, const CMouseButtons&) {
    setCursor(frame_, kCursorDefault);
    // Nothing is written on release; each move has already set the parameter.
    dragging_ = 0;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerSlider::onMouseEntered(CPoint&, const CMouseButtons&) {
    setCursor(frame_, kCursorWestEast);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerSlider::onMouseExited(CPoint&, const CMouseButtons&) {
    // dragging_ is left alone, so leaving the rectangle does not end a drag.
    setCursor(frame_, kCursorDefault);
    return kMouseEventHandled;
}

// Button.

CStepSequencerButton::CStepSequencerButton(const Setup& setup)
    : CStepSequencerControl(setup), inner_(shrunkBy(setup.rect, 1.0)) {
    follow();
    // A button without a parameter starts released.
    if (setup.parameter) pressed_ = setup.parameter->getBoolValue() ? 1 : 0;
}

CStepSequencerButton::CStepSequencerButton(const CStepSequencerButton& other)
    : CStepSequencerControl(other), pressed_(other.pressed_), hover_(other.hover_), inner_(other.inner_) {
    followQuietly();
}

void CStepSequencerButton::setValue(float value) {
    value_ = value;
    // Exactly 0.5 counts as released. No dirty mark is set here; parameterChanged adds its own.
    pressed_ = value > 0.5f ? 1 : 0;
}

void CStepSequencerButton::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed) return;
    setValue(static_cast<ParameterProperty*>(changed)->getBoolValue() ? 1.0f : 0.0f);
    setDirty(true);
}

void CStepSequencerButton::draw(CDrawContext* context) {
    if (!context) return;
    drawButton(context);
    setDirty(false);
}

CMouseEventResult CStepSequencerButton::onMouseDown(CPoint&, const CMouseButtons& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // A momentary button stays down until the mouse is released, while a toggle flips and keeps
    // its new state.
    pressed_ = setup_.momentary ? 1 : !pressed_;
    // Tag 1 is the page's reset button. All 64 steps of both lanes are cleared, even when a
    // triplet grid shows only 48.
    if (setup_.tag == 1 && setup_.state) {
        // Plain word stores: the audio thread reads each step word once per step change.
        for (int32_t i = 0; i < 64; ++i) {
            setup_.state->laneA[i] = 0;
            setup_.state->laneB[i] = 0;
        }
    }
    // Must come before the listener: the page answers the on button by reading this parameter
    // back, and an old value would undo the click.
    if (setup_.parameter) setup_.parameter->setValue(pressed_ ? 1.0f : 0.0f);
    if (listener_) listener_->valueChanged(this);
    // The whole frame is marked because a reset also changes the cells of the matrix.
    if (frame_) frame_->setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerButton::onMouseUp(CPoint&, const CMouseButtons&) {
    if (setup_.momentary) pressed_ = 0;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerButton::onMouseEntered(CPoint& where, const CMouseButtons& buttons) {
    hover_ = 1;
    // Shows the read-out on entry, without waiting for the first move.
    onMouseMoved(where, buttons);
    setDirty(true);
    return kMouseEventNotHandled;
}

CMouseEventResult CStepSequencerButton::onMouseMoved(CPoint&, const CMouseButtons&) {
    if (setup_.tag == 1) {
        if (frame_) frame_->setReadoutText("Clear Pattern");
    } else {
        updateReadout();
    }
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerButton::onMouseExited(CPoint&, const CMouseButtons&) {
    hover_ = 0;
    if (frame_) frame_->setReadoutText("");
    setDirty(true);
    return kMouseEventNotHandled;
}

// Resolution menu.

CStepSequencerDropdown::CStepSequencerDropdown(const CRect& rect, const char* label, ParameterProperty* parameter,
                                               const char* const* titles, int32_t count)
    : COptionMenu(rect, parameter, titles, count), label_(copiedLabel(label)), rect_(rect) {
    // The chosen entry's name: bold ink at size 10.
    setFontColor(kInk);
    setFont(getDefaultFontDesc(), 10);
    setTextFace(kBoldFace);
}

CStepSequencerDropdown::~CStepSequencerDropdown() { std::free(label_); }

void CStepSequencerDropdown::draw(CDrawContext* context) {
    if (!context) return;
    // Keeps the full rectangle, because size_ is altered further down.
    const CRect r = size_;
    context->setFillColor(kTint120);
    context->drawRoundRect(onPixelCentres(CRect(r.left + 3, r.top + 1, r.right - 3, r.top + 15)), 3.0f, kDrawFilled);

    context->setFont(getDefaultFontDesc(), 10.0, kRegularFace);
    context->setFontColor(kTint200);
    context->drawString(label_, CRect(rect_.left, rect_.top + 16, rect_.right, rect_.bottom), true, kCentred);

    // Leaves the base class a shorter area for the chosen title: the page's 27-high menu becomes
    // 16 high, like the slider tracks. The bottom edge must be restored afterwards, or the menu
    // would shrink by 11 with each drawing.
    size_.bottom -= 11;
    COptionMenu::draw(context);
    size_.bottom = r.bottom;
}

}  // namespace Velum
