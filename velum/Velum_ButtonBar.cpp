/*
 * Shows one strip row for the selected button and picks a button from the horizontal position of a
 * click. A click stores the old value, updates the control, parameter and listener, and restarts
 * the fade; draw then cross-fades from the old row to the new one, asking for redraws until it is
 * done. Values set from elsewhere go through setValue, which changes the row without restarting
 * the fade.
 */
#include "velum/Velum_ButtonBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/CoreFile.h"
#include "halyard/ParameterProperty.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {

constexpr int32_t kAdditiveMode = 4;
// Fade level gained per frame step, so half a step adds 50.
constexpr float kFadePerStep = 100.0f;

}  // namespace

CView* Velum_ButtonBar::CInfo::createObject() {
    createdObject = new Velum_ButtonBar(*this);
    return createdObject;
}

Velum_ButtonBar::Velum_ButtonBar(const CInfo& info)
    : CControl(info.size, nullptr, info.tag, nullptr),
      buttonCount_(std::max(1, info.buttonCount)),
      rowHeight_(int32_t(info.heightOfOneImage)),
      fade_(info.fade) {
    setUserPointer(info.userPointer);
    setVisibilityParameter(info.visibilityParameter);
    setEnableParameter(info.enableParameter);
    value_ = 0.0;
    min_ = 0.0f;
    max_ = 1.0f;
    defaultValue_ = 0.5f;
    oldValue_ = 1.0f;
    wheelInc_ = 0.1f;
    if (info.parameter) {
        parameter_ = info.parameter;
        // Takes over the parameter's present value before listening; the button count is already
        // set by then.
        parameterChanged(parameter_);
        parameter_->addListener(this, true);
    }
    setBackground(info.bitmap);
}

Velum_ButtonBar::Velum_ButtonBar(const Velum_ButtonBar& other)
    : CControl(other),
      buttonCount_(other.buttonCount_),
      rowHeight_(other.rowHeight_),
      selected_(other.selected_),
      fade_(other.fade_),
      fadeStart_(other.fadeStart_),
      previousValue_(other.previousValue_),
      fadeLevel_(other.fadeLevel_) {}

Velum_ButtonBar::~Velum_ButtonBar() {
    if (parameter_) parameter_->removeListener(this);
}

bool Velum_ButtonBar::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_ButtonBar") == 0 || CControl::isTypeOf(className);
}

CView* Velum_ButtonBar::newCopy() const { return new Velum_ButtonBar(*this); }

void Velum_ButtonBar::setValue(float value) {
    selected_ = rowOf(value);
    value_ = value;
    setDirty(true);
}

void Velum_ButtonBar::parameterChanged(Halyard::IPluginParameter* changed) {
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(parameter_))
        setValue(float(parameter_->getNormalizedValue()));
    else
        CControl::parameterChanged(changed);
}

CMouseEventResult Velum_ButtonBar::onMouseDown(CPoint& where, const CMouseButtons&) {
    // Must be read before setValue below replaces it, since it is the row the fade starts from.
    previousValue_ = getValue();
    fadeLevel_ = 0.0f;
    const CRect& area = mouseableArea_;
    const int32_t x = int32_t(where.x - area.left);
    // The width counts both edge pixels: a bar from 0 to 199 with 4 buttons has slots of 50, so x
    // 120 gives floor(2.4) = button 2. Clamping keeps positions beyond either end on the outer
    // buttons.
    const float slot = float(1.0 + area.right - area.left) / float(buttonCount_);
    const int32_t i = std::clamp(int32_t(std::floor(float(x) / slot)), 0, buttonCount_ - 1);
    if (i != selected_) {
        selected_ = i;
        // The control stores the index over the count, 0.5 for button 2 of 4, while the parameter
        // gets the index plus 0.01, here 2.01, so a tiny rounding loss cannot push it below the
        // whole number.
        setValue(float(i) / float(buttonCount_));
        if (parameter_) parameter_->setValue(float(i) + 0.01f);
        if (listener_) listener_->valueChanged(this);
    }
    fadeStart_ = frame_ ? frame_->getTicks() : getTickCount();
    setDirty(true);
    return kMouseEventHandled;
}

// A negative alpha means a plain draw without blending. The row's offset is its index times the
// row height: row 2 at height 30 starts at 60.
void Velum_ButtonBar::drawRow(CDrawContext* context, float value, int32_t alpha) {
    if (!background_) return;
    const CRect rect(size_.left, size_.top, size_.right, size_.top + rowHeight_);
    const CPoint offset(0, double(rowOf(value) * rowHeight_));
    if (alpha < 0)
        background_->draw(context, rect, offset);
    else
        background_->drawAlphaBlend(context, rect, offset, uint8_t(alpha));
}

void Velum_ButtonBar::draw(CDrawContext* context) {
    if (!fade_) {
        drawRow(context, getValue(), -1);
        setDirty(false);
        return;
    }
    const bool wasFading = fadeLevel_ > 0.0f && fadeLevel_ < kFadeDone;
    const float steps = frameStepsSince(fadeStart_);
    // Advances by at least 1 even when no time has passed, so a fade cannot stall, and stops at
    // kFadeDone.
    if (fadeLevel_ < kFadeDone) fadeLevel_ = std::min(kFadeDone, fadeLevel_ + std::max(1.0f, kFadePerStep * steps));
    const int32_t mode = context->getDrawMode();
    // Both rows are added with weights that sum to about kFadeDone, which keeps the brightness
    // even where they match. The caller's draw mode is restored afterwards.
    context->setDrawMode(kAdditiveMode);
    drawRow(context, previousValue_, int32_t(kFadeDone - fadeLevel_));
    if (fadeLevel_ != 0.0f) drawRow(context, getValue(), int32_t(fadeLevel_));
    context->setDrawMode(mode);
    const bool fading = fadeLevel_ > 0.0f && fadeLevel_ < kFadeDone;
    // Counting the state before this step gives one more redraw after a running fade reaches its
    // end; the draw after that clears the dirty flag.
    setDirty(wasFading || fading);
}

}  // namespace Velum
