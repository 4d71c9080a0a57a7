/*
 * Draws one parameter as a small dial or tick box and turns mouse gestures into edits of it. A
 * press either resets the value, flips a switch or starts a drag by storing the start point, start
 * value and scale. Each move then computes the value from the whole distance to the start point,
 * writes it to the parameter and reports it with performEdit; the release closes the edit. Changes
 * from elsewhere arrive through parameterChanged, which asks for a repaint, and draw reads the
 * parameter afresh.
 */
#include "velum/Velum_MiniDial.h"

#include <cmath>
#include <cstring>

#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/DragScale.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

void drawParameterIndicator(const CRect& box, CDrawContext* context, ParameterProperty* parameter, const char* text,
                            bool highlighted) {
    if (!parameter) return;
    context->setFontColor(highlighted ? kColorLavender200 : kColorLavender120);
    context->setFrameColor(highlighted ? kColorLavender200 : kColorLavender60);
    if (parameter->getDisplayType() == Halyard::kDisplaySwitch) {
        context->setFillColor(context->getFrameColor());
        // Inset by one pixel on each side, so the fill stays inside the frame stroked around box
        // below.
        const CRect inner(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
        if (parameter->getNormalizedValue() >= 0.5f) context->drawRect(inner, kDrawFilled);
        context->setLineWidth(1.0);
        context->drawRect(box, kDrawStroked);
    } else {
        const double width = context->getLineWidth();
        context->setLineWidth(0.8);
        context->drawEllipse(box, kDrawStroked);
        context->setLineWidth(2.5);
        // The radius comes from the width and also serves vertically, so the pointer fits the
        // circle when box is square.
        const float m = float(box.getWidth() * 0.5);
        // The angle falls as the value rises, which turns the pointer clockwise: 0 gives about
        // 3.93 radians (lower left), 0.5 gives 1.57 (straight up) and 1 gives -0.79 (lower right).
        // The sine is subtracted below because y grows downwards.
        const float theta = (parameter->getNormalizedValue() - 0.8333333f) / -0.21220659f;
        context->moveTo(CPoint(box.left + box.getWidth() * 0.5, box.top + box.getHeight() * 0.5));
        context->lineTo(CPoint(box.left + 0.5 + m + m * std::cos(theta), box.top + 0.5 + m - m * std::sin(theta)));
        context->setLineWidth(width);
    }
    if (text && text[0]) {
        CFontDesc* font = context->getFont();
        context->setFont(getDefaultFontDesc(), 10.0, 0);
        const double length = double(std::strlen(text));
        // The text box allows 12 units for each byte of text: "abc" gets a width of 36, starting
        // 15 to the right of the box's left edge.
        context->drawString(text, CRect(box.left + 15, box.top, box.left + 15 + 12 * length, box.bottom), true, 0);
        context->setFont(font, font ? std::trunc(font->getSize()) : 10.0, 0);
    }
}

CView* Velum_MiniDial::CInfo::createObject() {
    createdObject = new Velum_MiniDial(*this);
    return createdObject;
}

Velum_MiniDial::Velum_MiniDial(const CInfo& info)
    : CControl(info.rect, nullptr, 0, nullptr),
      flags_(info.flags),
      textSize_(info.textSize),
      boxOffsetX_(info.boxOffsetX),
      boxOffsetY_(info.boxOffsetY),
      box_(info.box),
      textColor_(info.textColor),
      detent_(info.detent),
      detentValue_(info.detentValue),
      detentWidth_(info.detentWidth),
      quantise_(info.quantise),
      steps_(info.steps),
      label_(info.label) {
    // Needs size_ from the base constructor and the box and offsets from the initialisers, so it
    // cannot run earlier.
    placeBox();
    userPointer_ = info.userPointer;
    setParameter(info.parameter);
}

// The drag state is not copied: a copy made during a drag starts with dragging_ false and its own
// default points and start value.
Velum_MiniDial::Velum_MiniDial(const Velum_MiniDial& other)
    : CControl(other),
      dialParameter_(other.dialParameter_),
      flags_(other.flags_),
      textSize_(other.textSize_),
      boxOffsetX_(other.boxOffsetX_),
      boxOffsetY_(other.boxOffsetY_),
      box_(other.box_),
      textColor_(other.textColor_),
      lastWritten_(other.lastWritten_),
      dragRange_(other.dragRange_),
      currentRange_(other.currentRange_),
      detent_(other.detent_),
      detentValue_(other.detentValue_),
      detentWidth_(other.detentWidth_),
      fineFactor_(other.fineFactor_),
      quantise_(other.quantise_),
      steps_(other.steps_),
      dialEnabled_(other.dialEnabled_),
      label_(other.label_) {}

Velum_MiniDial::~Velum_MiniDial() {
    if (dialParameter_) dialParameter_->removeListener(this);
}

void Velum_MiniDial::placeBox() {
    // Both sizes are read before any edge moves, because changing left would change the width.
    // With the view at left 100, an offset of 4 and a box 12 wide, the box runs from 104 to 116.
    const double w = box_.getWidth();
    const double h = box_.getHeight();
    box_.left = size_.left + boxOffsetX_;
    box_.top = size_.top + boxOffsetY_;
    box_.right = box_.left + w;
    box_.bottom = box_.top + h;
}

void Velum_MiniDial::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    // Follows the base call, which must store the new rectangle first; the box would otherwise
    // stay at the old position.
    placeBox();
}

bool Velum_MiniDial::isDirty() const { return dirty_; }

void Velum_MiniDial::setEnabled(bool enabled) {
    dialEnabled_ = enabled;
    if (enabled) setDirty(true);
}

void Velum_MiniDial::setParameter(ParameterProperty* parameter) {
    if (dialParameter_) dialParameter_->removeListener(this);
    dialParameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

void Velum_MiniDial::parameterChanged(Halyard::IPluginParameter* changed) {
    if (changed && changed == static_cast<Halyard::IPluginParameter*>(dialParameter_)) setDirty(true);
}

void Velum_MiniDial::beginEdit() {
    if (frame_ && dialParameter_) frame_->beginEdit(dialParameter_);
}

void Velum_MiniDial::endEdit() {
    if (frame_ && dialParameter_) frame_->endEdit(dialParameter_);
}

void Velum_MiniDial::valueText(char* buffer) const {
    // Ends the string up front, so the buffer holds valid text even if the formatter writes
    // nothing. The caller's buffer must have room for kValueTextSize characters.
    buffer[0] = 0;
    Halyard::formatParameterText(dialParameter_, buffer, true, (flags_ & kMiniDialValueUnit) != 0, true,
                                 kValueTextSize);
}

void Velum_MiniDial::draw(CDrawContext* context) {
    if (!dialParameter_) return;
    context->setFont(getDefaultFontDesc(), textSize_, 0);
    context->setFontColor(textColor_);
    // A label given in the record wins over the parameter's name.
    if (flags_ & kMiniDialLabel)
        context->drawString(label_ ? label_ : dialParameter_->getName(), size_, true,
                            (flags_ & kMiniDialLabelLeft) ? 0 : 2);
    drawParameterIndicator(box_, context, dialParameter_, nullptr, dialEnabled_);
    if (flags_ & kMiniDialValue) {
        // Set again because drawParameterIndicator has changed the font colour.
        context->setFontColor(kColorLavender200);
        char text[kValueTextSize];
        valueText(text);
        context->drawString(text, size_, true, (flags_ & kMiniDialValueLeft) ? 0 : 2);
    }
    setDirty(false);
}

CMouseEventResult Velum_MiniDial::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // A dial without a parameter has nothing to edit.
    if (!dialEnabled_ || !dialParameter_) return kMouseEventHandled;
    dragging_ = true;
    // Every path from here must close this edit once: the reset and the switch do so themselves, a
    // drag leaves it to onMouseUp.
    beginEdit();
    // Exact comparisons: control and left button with shift held as well is not a reset and goes
    // on to the drag.
    if (buttons == kMButton || buttons == (kControl | kLButton)) {
        setValue(getDefaultValue());
        dragging_ = false;
        const float d = float(dialParameter_->getDefaultNormalized());
        setValue(d);
        lastWritten_ = d;
        dialParameter_->setNormalizedExcept(this, d);
        performEdit(dialParameter_);
        endEdit();
        updateReadout();
        setDirty(true);
        return kMouseEventHandled;
    }
    if (buttons == kLButton && dialParameter_->getDisplayType() == Halyard::kDisplaySwitch) {
        dialParameter_->setValue(dialParameter_->getBoolValue() ? 0.0f : 1.0f);
        performEdit(dialParameter_);
        endEdit();
        dragging_ = false;
        // No release will follow this result, which is why the edit was already closed above.
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    downPoint_ = where;
    lastPoint_ = CPoint(-1, -1);
    currentRange_ = dragRange_;
    const float v = dialParameter_->getNormalizedValue();
    setValue(v);
    // Away from the detent the start value is pushed outwards by the detent's width: with a detent
    // at 0.5 and a width of 0.1, 0.7 starts at 0.8 and 0.3 at 0.2. dragValue is given the same
    // detent settings. A value practically on the detent starts unshifted.
    if (detent_ && std::fabs(v - detentValue_) >= 0.00001f)
        startValue_ = v < detentValue_ ? v - detentWidth_ : v + detentWidth_;
    else
        startValue_ = v;
    // With a range of 0 to 1 and 200 pixels this is 0.005 per pixel; the fine range of 2000 pixels
    // set below makes it 0.0005.
    valuePerPixel_ = (max_ - min_) / currentRange_;
    dragButtons_ = buttons;
    if (buttons & (kLButton | kRButton)) {
        if (buttons & (kRButton | kShift)) {
            currentRange_ = dragRange_ * fineFactor_;
            valuePerPixel_ = (max_ - min_) / currentRange_;
        }
        // Makes the onMouseMoved call below see an unmoved pointer, so a press alone writes no
        // value.
        lastPoint_ = where;
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult Velum_MiniDial::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!dialEnabled_) return kMouseEventHandled;
    if ((buttons & (kLButton | kRButton)) && dragging_ && dialParameter_ && !(where == lastPoint_)) {
        lastPoint_ = where;
        // Positive for an upward drag. Measuring from the press instead of the last move keeps
        // rounding errors from adding up.
        const float dy = float(downPoint_.y - where.y);
        if (buttons != dragButtons_) {
            currentRange_ = (buttons & (kRButton | kShift)) ? dragRange_ * fineFactor_ : dragRange_;
            // The distance so far has to be accounted for when the scale changes: 40 pixels at
            // 0.005 are 0.2, but at 0.0005 they are 0.02, so swapping the scale alone would make
            // the value jump.
            rescaleDrag(startValue_, valuePerPixel_, (max_ - min_) / currentRange_, dy);
            dragButtons_ = buttons;
        }
        setValue(dragValue(startValue_, valuePerPixel_, dy, detent_, detentValue_, detentWidth_));
        bounceValue();
        // Compared after bounceValue, so pulling further past a limit does not write the parameter
        // again.
        if (double(oldValue_) != value_) {
            // Steps below one would divide by zero: such a dial does not quantise.
            if (quantise_ && steps_ >= 1) {
                // Rounds to the nearest step: with 4 steps, 0.6 becomes floor(2.9) / 4 = 0.5.
                setValue(std::floor(getValue() * float(steps_) + 0.5f) / float(steps_));
                lastWritten_ = getValue();
                dialParameter_->setNormalized(getValue());
            } else {
                lastWritten_ = getValue();
                dialParameter_->setNormalizedExcept(this, getValue());
            }
        }
        performEdit(dialParameter_);
        updateReadout();
        setDirty(true);
        return kMouseEventHandled;
    }
    // Reached without an active drag, or when the pointer has not moved: the readout is refreshed
    // while the pointer is over the dial.
    if (!hitTest(where, kAllButtons)) return kMouseEventNotHandled;
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult Velum_MiniDial::onMouseUp(CPoint&, const CMouseButtons&) {
    if (dialEnabled_) {
        endEdit();
        dragging_ = false;
    }
    return kMouseEventHandled;
}

bool Velum_MiniDial::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_MiniDial") == 0 || CControl::isTypeOf(className);
}

CView* Velum_MiniDial::newCopy() const { return new Velum_MiniDial(*this); }

}  // namespace Velum
