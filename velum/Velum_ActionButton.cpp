/*
 * Draws a button from a bitmap that holds the off picture with the on picture below it, and turns
 * mouse presses into an on or off state. The state goes to a bound parameter, to a control
 * listener, or both, and changes of the parameter come back through parameterChanged. A press
 * opens an edit on the frame and the release closes it. With fading on, draw itself advances the
 * animation from the elapsed ticks and keeps the view dirty until the blend level reaches its end.
 */
#include "velum/Velum_ActionButton.h"

#include <cmath>

#include "CORE/CoreFile.h"
#include "halyard/ParameterProperty.h"
#include "velum/CBitmap.h"
#include "velum/CFrame.h"

namespace Velum {

Velum_ActionButton::Velum_ActionButton(const CRect& size, ParameterProperty* parameter, CBitmap* background,
                                       int32_t imageHeight, bool fade, float fadeSpeed)
    : CControl(size, nullptr, 0, nullptr), imageHeight_(imageHeight), fade_(fade), fadeSpeed_(fadeSpeed) {
    lastTick_ = getTickCount();
    bindParameter(parameter);
    // Taken after binding, so a state set during it starts at its end level instead of fading in.
    level_ = state_ ? 255.0f : 0.0f;
    CView::setBackground(background);
    computeImageRect();
}

Velum_ActionButton::Velum_ActionButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                                       int32_t imageHeight, bool fade, float fadeSpeed)
    : CControl(size, listener, tag, nullptr), imageHeight_(imageHeight), fade_(fade), fadeSpeed_(fadeSpeed) {
    CView::setBackground(background);
    computeImageRect();
}

// Copies look and state but registers no parameter listener here; a copy meant to follow a
// parameter needs its own setParameter call.
Velum_ActionButton::Velum_ActionButton(const Velum_ActionButton& other)
    : CControl(other),
      imageRect_(other.imageRect_),
      state_(other.state_),
      mode_(other.mode_),
      imageHeight_(other.imageHeight_),
      level_(other.level_),
      lastTick_(other.lastTick_),
      fade_(other.fade_),
      fadeSpeed_(other.fadeSpeed_),
      imageOffset_(other.imageOffset_) {}

// The parameter was given a raw pointer to this button, so it must still be alive here to drop it.
Velum_ActionButton::~Velum_ActionButton() {
    if (parameter_) parameter_->removeListener(this);
}

void Velum_ActionButton::computeImageRect() {
    // A height of 0 asks for half the bitmap: 40 pixels give 20. The result is stored, so later
    // calls keep it even with another bitmap.
    if (imageHeight_ == 0 && background_) imageHeight_ = int32_t(background_->getHeight() / 2);
    if (!background_) {
        imageRect_ = size_;
        return;
    }
    imageRect_ = CRect(size_.left, size_.top, size_.left + background_->getWidth(), size_.top + imageHeight_);
}

// The image rectangle is in the same coordinates as the view and has to be recomputed when the
// view moves.
void Velum_ActionButton::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    computeImageRect();
}

// Leaves the old parameter before joining the new one, so the button follows one at a time; null
// just unbinds.
void Velum_ActionButton::bindParameter(ParameterProperty* parameter) {
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

void Velum_ActionButton::setParameter(ParameterProperty* parameter) { bindParameter(parameter); }

void Velum_ActionButton::parameterChanged(Halyard::IPluginParameter* changed) {
    // The cast is unchecked, so the button may only be registered with ParameterProperty objects.
    // Null keeps the state and just repaints.
    if (changed) state_ = static_cast<ParameterProperty*>(changed)->getBoolValue();
    setDirty(true);
}

void Velum_ActionButton::setValue(float value) {
    CControl::setValue(value);
    // Exactly 0.5 counts as off.
    state_ = value > 0.5f;
    // Restarts the clock so the next fade step does not include the time the button sat idle.
    lastTick_ = getTickCount();
    setDirty(true);
}

void Velum_ActionButton::beginEdit() {
    if (frame_ && parameter_) frame_->beginEdit(parameter_);
}

void Velum_ActionButton::endEdit() {
    if (frame_ && parameter_) frame_->endEdit(parameter_);
}

void Velum_ActionButton::setImageOffset(const CPoint& offset) { imageOffset_ = offset; }

CMouseEventResult Velum_ActionButton::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!imageRect_.pointInside(where) || !(buttons & (kLButton | kRButton))) return kMouseEventHandled;
    beginEdit();
    // A momentary press starts about half lit, so even a short click shows under fading.
    if (mode_ == kMomentary) {
        state_ = true;
        level_ = 128.0f;
    } else if (mode_ == kToggle) {
        state_ = !state_;
    }
    lastTick_ = getTickCount();
    if (parameter_) {
        performEdit(parameter_);
        parameter_->setValue(state_ ? 1.0f : 0.0f);
        performEdit(parameter_);
    }
    // Sets state_ again from 1 or 0, which leaves it unchanged, and comes before valueChanged so
    // the listener finds the new value.
    setValue(state_ ? 1.0f : 0.0f);
    if (listener_) listener_->valueChanged(this);
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_ActionButton::onMouseUp(CPoint&, const CMouseButtons&) {
    // Only a held momentary button springs back; a toggle keeps the state chosen on the press.
    if (mode_ == kMomentary && state_) {
        state_ = false;
        lastTick_ = getTickCount();
        // A button built with a listener has no parameter to write.
        if (parameter_) parameter_->setValue(0.0f);
        setValue(0.0f);
        if (listener_) listener_->valueChanged(this);
        if (parameter_) performEdit(parameter_);
        updateReadout();
    }
    endEdit();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_ActionButton::onMouseMoved(CPoint&, const CMouseButtons&) {
    updateReadout();
    return kMouseEventHandled;
}

void Velum_ActionButton::draw(CDrawContext* context) {
    if (!background_) return;
    // One picture height further down the bitmap lies the on picture.
    const CPoint on(imageOffset_.x, imageOffset_.y + imageHeight_);
    if (!fade_) {
        background_->draw(context, imageRect_, state_ ? on : imageOffset_);
        setDirty(false);
        return;
    }
    // At fadeSpeed_ 1 a full fade takes 360 ms: 36 ms give f = 0.1 and a step of 25.5.
    const float f = elapsedTickFraction(lastTick_, 6.0f);
    const float step = f * 255.0f * fadeSpeed_;
    float level = state_ ? level_ + step : level_ - step;
    // NaN would pass both comparisons of the clamp and never equal an end level, leaving the view
    // dirty for good, so it jumps to the end.
    if (std::isnan(level))
        level = state_ ? 255.0f : 0.0f;
    else
        level = level < 0.0f ? 0.0f : (level > 255.0f ? 255.0f : level);
    level_ = level;
    // The off picture is the base on which the on picture is blended with the level as alpha.
    background_->draw(context, imageRect_, imageOffset_);
    if (state_ || level_ > 0.0f) {
        // The small addition keeps a level just under a whole number from being cut to the one
        // below.
        int32_t alpha = int32_t(level_ + 0.01f);
        alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
        background_->drawAlphaBlend(context, imageRect_, on, uint8_t(alpha));
    }
    // Exact comparison works because the clamp sets the level to precisely 0 or 255.
    setDirty(state_ ? level_ != 255.0f : level_ != 0.0f);
}

bool Velum_ActionButton::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_ActionButton") == 0 || CControl::isTypeOf(className);
}

CView* Velum_ActionButton::newCopy() const { return new Velum_ActionButton(*this); }

}  // namespace Velum
