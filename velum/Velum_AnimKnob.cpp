/*
 * Turns vertical drags and wheel steps into a value, passes it to the bound parameter and the
 * listener, and draws it from a strip of frames. Parameter changes arrive through
 * parameterChanged, which sets the value but leaves drawnValue_ behind, so an animated knob closes
 * the gap over several redraws; drags and the wheel move both together and show at once. The
 * picture is composed in a pixel buffer of the knob's own and reused until the drawn value or the
 * strip changes. The canvas must exist before allocateBuffer runs, and resizing through
 * setViewSizeAndBuffer keeps buffer and view the same size.
 */
#include "velum/Velum_AnimKnob.h"

#include <cmath>

#include "halyard/ParameterProperty.h"
#include "velum/DragScale.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace Velum {

CView* Velum_AnimKnob::CInfo::createObject() {
    createdObject = new Velum_AnimKnob(*this);
    return createdObject;
}

// A hitRadius of 0 selects half the width, cut to a whole number: a knob 45 wide gets 22. The
// stepping fields are set before the body runs because bindParameter converts the parameter's
// value at once, and the conversion depends on them.
Velum_AnimKnob::Velum_AnimKnob(const CInfo& info)
    : CAnimKnob(info.size, nullptr, info.tag, info.subPixmaps, info.heightOfOneImage, info.bitmap, info.offset),
      detentCenter_(info.detentCenter),
      detentHalfWidth_(info.detentHalfWidth),
      detentOn_(info.detentOn),
      hitRadius_(info.hitRadius != 0.0f ? int32_t(info.hitRadius) : int32_t(size_.getWidth() * 0.5)),
      circularHitArea_(info.circularHitArea),
      springBack_(info.springBack),
      auxParameter_(info.auxParameter),
      stepped_(info.stepped),
      stepCount_(info.stepCount),
      animate_(info.animate) {
    zoomFactor_ = info.fineFactor;
    knobCanvas_ = new CAggCanvas();
    setViewSizeAndBuffer(size_);
    bindParameter(info.parameter);
    // With a parameter bound, the detent centre doubles as the default value, whether or not the
    // detent is switched on.
    if (parameter_) defaultValue_ = info.detentCenter;
    if (auxParameter_) auxParameter_->addListener(this, true);
    setEnableParameter(info.enableParameter);
}

Velum_AnimKnob::Velum_AnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                               double heightOfOneImage, CBitmap* strip, const CPoint& offset,
                               ParameterProperty* parameter)
    : CAnimKnob(size, listener, tag, subPixmaps, heightOfOneImage, strip, offset),
      hitRadius_(int32_t(size_.getWidth() * 0.5)) {
    knobCanvas_ = new CAggCanvas();
    setViewSizeAndBuffer(size_);
    bindParameter(parameter);
    if (parameter_) parameter_->addListener(this, true);
}

// The copy shares the attached object, so it takes a reference of its own, but it needs a separate
// canvas and pixel buffer: two knobs drawing into one buffer would overwrite each other's picture.
Velum_AnimKnob::Velum_AnimKnob(const Velum_AnimKnob& other)
    : CAnimKnob(other),
      detentCenter_(other.detentCenter_),
      detentHalfWidth_(other.detentHalfWidth_),
      detentOn_(other.detentOn_),
      dragRange_(other.dragRange_),
      hitRadius_(other.hitRadius_),
      circularHitArea_(other.circularHitArea_),
      springBack_(other.springBack_),
      attachedObject_(other.attachedObject_),
      auxParameter_(other.auxParameter_),
      auxValue_(other.auxValue_),
      drawnValue_(other.drawnValue_),
      stepped_(other.stepped_),
      stepCount_(other.stepCount_),
      animate_(other.animate_) {
    if (attachedObject_) attachedObject_->remember();
    knobCanvas_ = new CAggCanvas();
    allocateBuffer();
}

Velum_AnimKnob::~Velum_AnimKnob() {
    delete knobCanvas_;
    if (attachedObject_) attachedObject_->forget();
    if (parameter_) parameter_->removeListener(this);
    // One parameter may fill both roles; the comparison keeps it from being removed a second time.
    if (auxParameter_ && auxParameter_ != parameter_) auxParameter_->removeListener(this);
}

// Leaves the old parameter before taking the new one, and reads the current value before listening
// for changes. Null just unbinds, keeping the value and tag.
void Velum_AnimKnob::bindParameter(ParameterProperty* parameter) {
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (!parameter) return;
    parameterChanged(parameter);
    parameter->addListener(this, true);
    tag_ = parameter->parameterCode;
    setDirty(true);
}

// Differs from bindParameter in leaving tag_ alone.
void Velum_AnimKnob::setParameter(ParameterProperty* parameter) {
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (!parameter) return;
    parameterChanged(parameter);
    parameter->addListener(this, true);
}

void Velum_AnimKnob::parameterChanged(Halyard::IPluginParameter* changed) {
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(parameter_)) {
        // A stepped knob shows the rounded distance from the minimum as a fraction of the last
        // step: with 5 steps and a minimum of 1, a plain value of 4 gives 3 / 4 = 0.75. Other
        // knobs take the normalized value directly.
        if (isSteppedKnob())
            setValue(std::floor(parameter_->getValue() - parameter_->getMin() + 0.5f) / float(stepCount_ - 1));
        else
            setValue(parameter_->getNormalizedValue());
    } else if (changed && changed == static_cast<Halyard::IPluginParameter*>(auxParameter_)) {
        auxValue_ = auxParameter_->getValue();
    } else {
        CControl::parameterChanged(changed);
    }
    setDirty(true);
}

// Needs knobCanvas_ and the final size_. The image uses four bytes per pixel, so 40 by 50 takes a
// stride of 160 and 8000 bytes in all.
void Velum_AnimKnob::allocateBuffer() {
    const uint32_t w = uint32_t(std::fabs(size_.right - size_.left));
    const uint32_t h = uint32_t(std::fabs(size_.bottom - size_.top));
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    knobImage_ = makeCanvasImage(pixels.data(), w, h, int32_t(w * 4));
    knobCanvas_->bindImage(knobImage_);
    // Swapping vectors keeps their storage in place, so the pointer already given to knobImage_
    // stays valid and now belongs to the member. The canvas is rebound before the old storage is
    // released.
    knobPixels_.swap(pixels);  // the old buffer goes with pixels
    // The new buffer is blank, so the next draw must compose again even for an unchanged value.
    composedValue_ = -1.0f;
}

void Velum_AnimKnob::setViewSizeAndBuffer(const CRect& rect) {
    CView::setViewSize(rect, true);
    allocateBuffer();
    setDirty(true);
}

void Velum_AnimKnob::setAttachedObject(CBaseObject* object) {
    if (!object) return;
    attachedObject_ = object;
    object->remember();
}

void Velum_AnimKnob::setStepped(bool stepped) {
    stepped_ = stepped;
    // A value bound before the stepping is shown as the stepping shows it.
    if (parameter_) parameterChanged(parameter_);
    setDirty(true);
}

void Velum_AnimKnob::setStepCount(int32_t count) {
    stepCount_ = count;
    if (parameter_) parameterChanged(parameter_);
}

// View y grows downward, so dragging up from y 100 to y 80 gives +20 and raises the value.
double Velum_AnimKnob::getDragDelta(const CPoint& start, const CPoint& point) const { return start.y - point.y; }

void Velum_AnimKnob::setValue(float value) {
    CControl::setValue(value);
    setDirty(true);
}

void Velum_AnimKnob::setVisible(bool visible) {
    // Drops any easing still under way, so a knob that is shown again starts at its real value.
    drawnValue_ = getValue();
    CView::setVisible(visible);
}

bool Velum_AnimKnob::hitTest(const CPoint& where, const CMouseButtons& buttons) {
    if (!CView::hitTest(where, buttons)) return false;
    if (!circularHitArea_) return true;
    // The centre is cut to whole pixels: edges at 10 and 55 give 32, not 32.5. A point exactly on
    // the radius still counts as a hit.
    const float cx = float(int32_t((size_.right - size_.left) * 0.5 + size_.left));
    const float cy = float(int32_t((size_.bottom - size_.top) * 0.5 + size_.top));
    const float dx = float(where.x) - cx;
    const float dy = float(where.y) - cy;
    return std::sqrt(dx * dx + dy * dy) <= float(hitRadius_);
}

CMouseEventResult Velum_AnimKnob::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    dragging_ = true;
    if (checkDefaultValue(buttons)) {
        drawnValue_ = getValue();
        dragging_ = false;
        updateReadout();
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    dragStart_ = where;
    dragLast_ = CPoint(-1, -1);
    pressOldValue_ = oldValue_;
    dragLinear_ = false;
    const float v = getValue();
    // With the detent on, the drag starts half a detent width further from the centre: around 0.5
    // with a half width of 0.05, a value of 0.3 starts at 0.25. A value within 1e-5 of the centre
    // is left where it is.
    if (detentOn_ && std::fabs(v - detentCenter_) >= 1e-5f)
        dragStartValue_ = v < detentCenter_ ? v - detentHalfWidth_ : v + detentHalfWidth_;
    else
        dragStartValue_ = v;
    // A range of 0 means the usual 200 pixels, so a knob from 0 to 1 moves 0.005 per pixel.
    currentRange_ = dragRange_ == 0.0f ? 200.0f : dragRange_;
    valuePerPixel_ = (max_ - min_) / currentRange_;
    dragButtons_ = buttons;
    if (buttons & (kLButton | kRButton)) {
        // Shift or the right button stretches the range by zoomFactor_: a factor of 10 makes 200
        // pixels 2000, and 0.005 per pixel becomes 0.0005.
        if (buttons & (kShift | kRButton)) {
            currentRange_ *= zoomFactor_;
            valuePerPixel_ = (max_ - min_) / currentRange_;
        }
        // Makes the onMouseMoved call below return at its same-point check, so a press without
        // movement changes no value.
        dragLast_ = where;
        dragLinear_ = true;
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult Velum_AnimKnob::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // Without a drag this is plain hovering: the readout is refreshed over the knob and the value
    // stays untouched.
    if (!(buttons & (kLButton | kRButton)) || !dragging_) {
        if (!hitTest(where, kAllButtons)) return kMouseEventNotHandled;
        updateReadout();
        return kMouseEventHandled;
    }
    if (where == dragLast_) return kMouseEventHandled;
    dragLast_ = where;
    // Measured from the press point, not from the last move, so rounding does not build up along
    // the drag.
    const float delta = float(getDragDelta(dragStart_, where));
    // Pressing or releasing Shift during a drag changes the rate. rescaleDrag gets the old rate,
    // the new rate and the distance covered so far before the value is worked out again.
    if (buttons != dragButtons_) {
        currentRange_ = dragRange_ == 0.0f ? 200.0f : dragRange_;
        if (buttons & (kShift | kRButton)) currentRange_ *= zoomFactor_;
        rescaleDrag(dragStartValue_, valuePerPixel_, (max_ - min_) / currentRange_, delta);
        dragButtons_ = buttons;
    }
    setValue(dragValue(dragStartValue_, valuePerPixel_, delta, detentOn_, detentCenter_, detentHalfWidth_));
    bounceValue();
    // Parameter and listener hear of the move only when the value differs from oldValue_.
    if (double(oldValue_) != value_) {
        if (!isSteppedKnob()) {
            drawnValue_ = getValue();
            if (parameter_) parameter_->setNormalized(getValue());
        } else {
            // Snaps to the nearest step: with 5 steps, 0.6 gives floor(2.4 + 0.5) = 2, so the knob
            // shows 0.5 and the parameter receives 2 plus its minimum.
            const float k = std::floor(getValue() * float(stepCount_ - 1) + 0.5f);
            setValue(k / float(stepCount_ - 1));
            drawnValue_ = getValue();
            if (parameter_) parameter_->setValue(k + parameter_->getMin());
        }
        performEdit();
        if (listener_) listener_->valueChanged(this);
    }
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_AnimKnob::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    // The reset comes before endEdit, so it still belongs to the drag's edit gesture.
    if (springBack_ && parameter_) {
        parameter_->resetToDefault();
        performEdit(parameter_);
    }
    endEdit();
    const CRect& r = size_;
    if (!(r.left <= where.x && where.x <= r.right && r.top <= where.y && where.y <= r.bottom))
        onMouseExited(where, buttons);
    dragging_ = false;
    return kMouseEventHandled;
}

bool Velum_AnimKnob::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    if (!mouseEnabled_ || !hitTest(where, buttons) || !enabled_) return false;
    // Shift cuts the wheel step to a tenth: with wheelInc_ at 0.1, one unit of distance moves 0.01
    // instead of 0.1.
    if (buttons & kShift)
        setValue(getValue() + 0.1f * distance * wheelInc_);
    else
        setValue(getValue() + distance * wheelInc_);
    bounceValue();
    drawnValue_ = getValue();
    // A wheel turn has no press or release, so each event opens and closes its own edit gesture
    // around the parameter change.
    beginEdit();
    if (parameter_) {
        parameter_->setNormalized(getValue());
        performEdit();
    }
    if (listener_) listener_->valueChanged(this);
    endEdit();
    updateReadout();
    setDirty(true);
    return true;
}

void Velum_AnimKnob::draw(CDrawContext* context) {
    const float d = getValue() - drawnValue_;
    // Each draw halves the gap and asks for another: from 0 toward 1 it shows 0.5, 0.75, 0.875 and
    // so on. At a gap of 0.001 or less it takes the exact value and stops, which is what ends the
    // redraws.
    if (std::fabs(d) > 0.001f && animate_) {
        drawnValue_ = 0.5f * d + 1e-19f + drawnValue_;
        setDirty(true);
    } else {
        drawnValue_ = getValue();
        setDirty(false);
    }
    // The whole part picks a frame and the remainder weights the next one. With 5 frames, 0.375
    // gives 1.5, so frames 1 and 2 are each blended at 127. At value 1 the remainder is 0 and no
    // frame past the last is used.
    const float e = float(subPixmaps_ - 1) * drawnValue_;
    const float i = std::floor(e);
    const float f = (e - i) * 255.0f;
    // Everything the composed picture depends on must be compared here, or a stale image would be
    // shown. The enabled state is left out because it only affects the final blend.
    const bool composed = drawnValue_ == composedValue_ && background_ == composedFrom_ &&
                          subPixmaps_ == composedFrames_ && heightOfOneImage_ == composedFrameHeight_;
    if (background_ && background_->isLoaded() && !composed) {
        composedValue_ = drawnValue_;
        composedFrom_ = background_;
        composedFrames_ = subPixmaps_;
        composedFrameHeight_ = heightOfOneImage_;
        const int32_t w = int32_t(size_.getWidth());
        const double top = i * heightOfOneImage_;
        // Only the frames blended need decoding: down to the next one's bottom row at most.
        const double lastTop = i < float(subPixmaps_) && f != 0.0f ? (i + 1) * heightOfOneImage_ : top;
        // The first argument is one past the bottom row needed: with frames and view 40 high,
        // blending frames 1 and 2 gives int(80 + 40 - 0.5) + 1 = 120.
        const CanvasImage& strip =
            background_->getImageRows(int32_t(lastTop + size_.getHeight() - 0.5) + 1, int32_t(top));
        knobCanvas_->clearToColor(0, 0, 0, 0);
        knobCanvas_->blendImageRect(strip, 0, int32_t(top), w, int32_t(top + size_.getHeight() - 0.5), 0, 0,
                                    unsigned(int32_t(255.0f - f)));
        if (i < float(subPixmaps_) && f != 0.0f) {
            // The second frame is added to the first, so the two weights sum to nearly full
            // strength instead of one frame covering the other.
            knobCanvas_->setBlendMode(kCanvasBlendPlus);
            const double next = (i + 1) * heightOfOneImage_;
            knobCanvas_->blendImageRect(strip, 0, int32_t(next), w, int32_t(next + size_.getHeight() - 0.5), 0, 0,
                                        unsigned(int32_t(f)));
        }
    }
    valueToPoint(lastHandlePoint_);
    // The buffer is blended onto the context on each draw, composed anew or not; a disabled knob
    // goes on at 60 of 255.
    if (context && context->getCanvas())
        context->getCanvas()->blendImage(knobImage_, context->offset.x + size_.left, context->offset.y + size_.top,
                                         enabled_ ? 255u : 60u);
}

bool Velum_AnimKnob::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_AnimKnob") == 0 || CAnimKnob::isTypeOf(className);
}

CView* Velum_AnimKnob::newCopy() const { return new Velum_AnimKnob(*this); }

}  // namespace Velum
