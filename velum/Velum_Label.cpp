/*
 * Builds text labels from a record or from plain arguments and, while a parameter is bound,
 * replaces their text with its name. Both of these constructors bind through setParameter, which
 * registers the label as a listener; parameterChanged then refreshes the text, and the destructor
 * takes the registration back.
 */
#include "velum/Velum_Label.h"

#include "halyard/ParameterProperty.h"
#include "velum/CFontDesc.h"

namespace Velum {

CTextInfoBase::CTextInfoBase() : fontColor(kColorWhite), backColor(kColorBlack), font(getDefaultFontDesc()) {}

CView* Velum_Label::CInfo::createObject() {
    createdObject = new Velum_Label(*this);
    return createdObject;
}

Velum_Label::Velum_Label(const CInfo& info) : CTextLabel(info.size, info.text, info.background, info.style) {
    transparency_ = info.transparent;
    setParameter(info.parameter);
    CParamDisplay::setFont(info.font, info.fontSize);
    fontColor_ = info.fontColor;
    horiAlign_ = info.horiAlign;
    if (parameter_) {
        // The base constructor was given the caller's text; the name replaces it, so that text
        // stays only when no parameter is bound.
        setText(parameter_->getName());
        setDirty(true);
    }
    if (!info.mouseEnabled) setMouseEnabled(false);
}

Velum_Label::Velum_Label(const CRect& size, const char* text, CBitmap* background, int32_t style,
                         ParameterProperty* parameter)
    : CTextLabel(size, text, background, style) {
    setParameter(parameter);
    CParamDisplay::setFont(getDefaultFontDesc(), 10);
    horiAlign_ = 0;
    if (parameter_) {
        setText(parameter_->getName());
        setDirty(true);
    }
}

Velum_Label::Velum_Label(const Velum_Label& other) : CTextLabel(other) {}

Velum_Label::~Velum_Label() {
    if (parameter_) parameter_->removeListener(this);
}

void Velum_Label::setParameter(ParameterProperty* parameter) {
    // The old registration goes before the pointer is overwritten, since afterwards the label
    // could no longer reach the old parameter.
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

void Velum_Label::parameterChanged(Halyard::IPluginParameter* changed) {
    // The null test matters for an unbound label: a null argument would equal the null parameter_,
    // and getName would be called through it.
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(parameter_)) setText(parameter_->getName());
    setDirty(true);
}

bool Velum_Label::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_Label") == 0 || CTextLabel::isTypeOf(className);
}

CView* Velum_Label::newCopy() const { return new Velum_Label(*this); }

}  // namespace Velum
