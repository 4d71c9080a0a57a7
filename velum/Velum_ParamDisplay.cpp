/*
 * Shows a parameter's value as text and, in two-line mode, its unit below. A change to the bound
 * parameter formats the value into valueText_ and marks the view dirty; a later draw copies that
 * text out and paints it. The two can run on different threads, so they meet only under textLock_.
 * The listener registration follows the bound parameter: setParameter moves it and the destructor
 * ends it.
 */
#include "velum/Velum_ParamDisplay.h"

#include <cmath>

#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/CDrawContext.h"

namespace Velum {

Velum_ParamDisplay::Velum_ParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {}

Velum_ParamDisplay::Velum_ParamDisplay(const Velum_Label::CInfo& info)
    : CParamDisplay(info.size, info.background, info.style),
      showDecimals_(info.showDecimals),
      twoLine_(info.twoLine),
      showUnit_(info.showUnit) {
    font_ = info.font;
    fontSize_ = info.fontSize;
    fontColor_ = info.fontColor;
    transparency_ = info.transparent;
    horiAlign_ = info.horiAlign;
    backColor_ = info.backColor;
    // Formatting reads the decimals, two-line and unit flags, so the initialiser list sets them
    // before this call registers the listener.
    setParameter(info.parameter);
    if (!info.mouseEnabled) {
        setMouseEnabled(false);
        setMouseableArea(CRect());
    }
    setVisibilityParameter(info.visibilityParameter);
}

// The text is fetched through the source's lock, since a listener may be writing it at that
// moment.
Velum_ParamDisplay::Velum_ParamDisplay(const Velum_ParamDisplay& other)
    : CParamDisplay(other), showDecimals_(other.showDecimals_), twoLine_(other.twoLine_), showUnit_(other.showUnit_) {
    other.copyValueText(valueText_, kTextSize);
}

Velum_ParamDisplay::~Velum_ParamDisplay() {
    if (parameter_) parameter_->removeListener(this);
}

bool Velum_ParamDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_ParamDisplay") == 0 || CParamDisplay::isTypeOf(className);
}

CView* Velum_ParamDisplay::newCopy() const { return new Velum_ParamDisplay(*this); }

// Leaves the old parameter before joining the new one; null simply unbinds the display.
void Velum_ParamDisplay::setParameter(ParameterProperty* parameter) {
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

// Anything but the bound parameter goes to the base class. Without the null test, a null argument
// would match an unbound parameter_ and be dereferenced below.
void Velum_ParamDisplay::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed || changed != static_cast<Halyard::IPluginParameter*>(parameter_)) {
        CControl::parameterChanged(changed);
        return;
    }
    // The text is built in a local buffer, so the lock is held for the copy alone and not for the
    // formatting.
    char text[kTextSize];
    if (parameter_->getDisplayType() == Halyard::kDisplayText)
        copyTextBounded(text, kTextSize, static_cast<const char*>(parameter_->getUserData()));
    else
        Halyard::formatParameterText(parameter_, text, true, showUnit_ && !twoLine_, showDecimals_, kTextSize);
    {
        std::lock_guard<std::mutex> hold(textLock_);
        std::memcpy(valueText_, text, kTextSize);
    }
    setDirty(true);
}

void Velum_ParamDisplay::copyValueText(char* buffer, int32_t capacity) const {
    std::lock_guard<std::mutex> hold(textLock_);
    copyTextBounded(buffer, capacity, valueText_);
}

void Velum_ParamDisplay::draw(CDrawContext* context) {
    setDirty(false);
    if (!transparency_) {
        context->setFillColor(backColor_);
        context->drawRect(CRect(std::floor(size_.left) + 0.5, std::floor(size_.top) + 0.5,
                                std::floor(size_.right) + 0.5, std::floor(size_.bottom) + 0.5),
                          kDrawFilled);
    }
    context->setFont(font_, fontSize_, textFace_);
    context->setFontColor(fontColor_);
    char text[kTextSize];
    copyValueText(text, kTextSize);
    if (!twoLine_) {
        context->drawString(text, size_, true, horiAlign_);
        return;
    }
    // Each line moves half the font size from the centre: size 9 gives h = 4, so the value goes up
    // 4 and the unit down 4.
    const int32_t h = fontSize_ / 2;
    CRect upper(size_);
    upper.offset(0, -h);
    context->drawString(text, upper, true, horiAlign_);
    char unit[kTextSize] = {};
    if (parameter_) copyTextBounded(unit, kTextSize, parameter_->getUnit());
    CRect lower(size_);
    lower.offset(0, h);
    context->drawString(unit, lower, true, horiAlign_);
}

}  // namespace Velum
