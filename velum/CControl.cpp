/*
 * Holds a control's value and range and passes edits on, to the owner through its listener and to
 * the frame for the bound parameter. An edit is a bracket: beginEdit, then a new value with
 * performEdit, then endEdit; checkDefaultValue runs the whole sequence. setValue by itself tells
 * nobody. Pointer movement sends the parameter's text to the frame's read-out line, and two
 * further parameters switch visibility and enabling through parameterChanged.
 */
#include "velum/CControl.h"

#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/CFrame.h"

namespace Velum {

// strnlen looks at no more than capacity - 1 bytes, so a long text is not read past the cut. With
// capacity 4, "hello" becomes "hel" and its terminator goes to index 3. A null text gives an empty
// string; a capacity of 0 or less leaves the buffer untouched.
void copyTextBounded(char* buffer, int32_t capacity, const char* text) {
    if (capacity <= 0) return;
    const size_t n = text ? strnlen(text, size_t(capacity) - 1) : 0;
    std::memcpy(buffer, text ? text : "", n);
    buffer[n] = 0;
}

void formatReadoutText(ParameterProperty* parameter, char* buffer, int32_t capacity) {
    if (capacity <= 0) return;
    // Terminated before the null check, so without a parameter the caller gets an empty text and
    // not old bytes.
    buffer[0] = 0;
    if (!parameter) return;
    if (parameter->getDisplayType() == Halyard::kDisplayText)
        copyTextBounded(buffer, capacity, static_cast<const char*>(parameter->getUserData()));
    else
        Halyard::formatParameterText(parameter, buffer, false, true, true, capacity);
}

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
    transparency_ = false;
    mouseEnabled_ = true;
    CView::setBackground(background);
    deliverChangesOnOwnThread(this);
    // value_ is still 0 here, so oldValue_ can become -1 and mark the new control for its first
    // drawing.
    setDirty(true);
}

// A copy takes the value, range, tag and listener, but its parameter pointers, back offset and
// user pointer start at their defaults. It is not registered with the visibility or enable
// parameter, so its destructor has nothing to remove.
CControl::CControl(const CControl& other)
    : CView(other),
      ParameterChangeListener(other),
      listener_(other.listener_),
      tag_(other.tag_),
      oldValue_(other.oldValue_),
      defaultValue_(other.defaultValue_),
      value_(other.value_),
      min_(other.min_),
      max_(other.max_),
      wheelInc_(other.wheelInc_) {
    deliverChangesOnOwnThread(this);
}

// Both parameters are called here, so they must still exist when the control goes. parameter_
// needs no removal, as setParameter does not register the control.
CControl::~CControl() {
    if (visibilityParameter_) visibilityParameter_->removeListener(this);
    if (enableParameter_) enableParameter_->removeListener(this);
}

// setValue stores a float, which a double holds exactly, so this comparison is exact for values
// set through it.
bool CControl::isDirty() const { return double(oldValue_) != value_ || CView::isDirty(); }

// oldValue_ doubles as a redraw mark: it is set to something that differs from value_, normally
// -1, or 0 when value_ is itself -1. Clearing copies value_, so a later setValue with another
// number makes the control dirty again.
void CControl::setDirty(bool dirty) {
    CView::setDirty(dirty);
    if (!onOwnThread()) return;
    if (dirty)
        oldValue_ = value_ == -1.0 ? 0.0f : -1.0f;
    else
        oldValue_ = float(value_);
}

CMouseEventResult CControl::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!hitTest(where, buttons)) return kMouseEventNotImplemented;
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult CControl::onMouseEntered(CPoint&, const CMouseButtons& buttons) {
    // With a button held the read-out is left alone, so a drag that passes over this control keeps
    // the text it started with.
    if (buttons & (kLButton | kMButton | kRButton)) return kMouseEventHandled;
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult CControl::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    if (buttons & (kLButton | kMButton | kRButton)) return kMouseEventHandled;
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

bool CControl::isTypeOf(const char* className) const {
    return std::strcmp(className, "CControl") == 0 || CView::isTypeOf(className);
}

// No clamping and no notice to listener or frame; bounceValue does the first, performEdit and the
// listener calls the second.
void CControl::setValue(float value) { value_ = value; }
float CControl::getValue() const { return float(value_); }
void CControl::setMin(float value) { min_ = value; }
float CControl::getMin() const { return min_; }
void CControl::setMax(float value) { max_ = value; }
float CControl::getMax() const { return max_; }
void CControl::setOldValue(float value) { oldValue_ = value; }
float CControl::getOldValue() const { return oldValue_; }
void CControl::setDefaultValue(float value) { defaultValue_ = value; }

// A bound parameter's default wins, so setDefaultValue shows here only while there is none.
float CControl::getDefaultValue() const {
    return parameter_ ? float(parameter_->getDefaultNormalized()) : defaultValue_;
}

// Goes through the virtual accessors, so a subclass's own setValue sees the clamped number: in 0
// .. 1, 1.3 becomes 1 and -0.2 becomes 0.
void CControl::bounceValue() {
    const float v = getValue();
    if (v > max_)
        setValue(max_);
    else
        setValue(v < min_ ? min_ : v);
}

bool CControl::checkDefaultValue(CMouseButtons buttons) {
    // An exact match, so a further modifier held with the click prevents the reset.
    if (buttons != kMButton && buttons != (kControl | kLButton)) return false;
    beginEdit();
    if (!parameter_) {
        setValue(getDefaultValue());
    } else {
        // The parameter receives the default as a double, while the control keeps it as a float.
        const double d = parameter_->getDefaultNormalized();
        setValue(float(d));
        parameter_->setNormalized(d);
    }
    performEdit();
    if (listener_) listener_->valueChanged(this);
    endEdit();
    return true;
}

void CControl::setTag(int32_t tag) { tag_ = tag; }
int32_t CControl::getTag() const { return tag_; }

void CControl::beginEdit(ParameterProperty* parameter) {
    if (!frame_ || !parameter) return;
    frame_->setFocusView(this);
    frame_->beginEdit(parameter);
}

// The listener hears first, even without a frame, and endEdit tells it last, so its bracket
// encloses the frame's. The overloads that take a parameter leave the listener out.
void CControl::beginEdit() {
    if (listener_) listener_->controlBeginEdit(this);
    if (!frame_) return;
    frame_->setFocusView(this);
    if (parameter_) frame_->beginEdit(parameter_);
}

void CControl::endEdit(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->endEdit(parameter);
}

void CControl::endEdit() {
    if (frame_ && parameter_) frame_->endEdit(parameter_);
    if (listener_) listener_->controlEndEdit(this);
}

void CControl::performEdit(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->performEdit(parameter);
}

void CControl::performEdit() {
    if (frame_ && parameter_) frame_->performEdit(parameter_);
}

CControlListener* CControl::getListener() const { return listener_; }
void CControl::setListener(CControlListener* listener) { listener_ = listener; }
void CControl::setBackOffset(const CPoint& offset) { backOffset_ = offset; }
void CControl::copyBackOffset() { backOffset_ = CPoint(size_.left, size_.top); }
void CControl::setWheelInc(float inc) { wheelInc_ = inc; }
float CControl::getWheelInc() const { return wheelInc_; }

void CControl::setParameter(ParameterProperty* parameter) {
    parameter_ = parameter;
    // Qualified, so a subclass's override does not run here.
    if (parameter) CControl::parameterChanged(parameter);
}

ParameterProperty* CControl::getParameter() const { return parameter_; }
void CControl::setUserPointer(void* pointer) { userPointer_ = pointer; }

void CControl::updateReadout() {
    if (!enabled_) return;
    readoutText_[0] = 0;
    formatReadoutText(parameter_, readoutText_, kReadoutSize);
    if (frame_) frame_->setReadoutText(readoutText_);
}

void CControl::setVisibilityParameter(ParameterProperty* parameter) {
    // One parameter may serve for both visibility and enabling; it stays registered while the
    // other role still uses it.
    if (visibilityParameter_ && visibilityParameter_ != enableParameter_) visibilityParameter_->removeListener(this);
    visibilityParameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

void CControl::setEnableParameter(ParameterProperty* parameter) {
    if (enableParameter_ && enableParameter_ != visibilityParameter_) enableParameter_->removeListener(this);
    enableParameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

// Changes are matched by pointer, so a parameter with neither role is ignored.
void CControl::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed) return;
    if (changed == static_cast<Halyard::IPluginParameter*>(visibilityParameter_))
        setVisible(visibilityParameter_->getBoolValue());
    else if (changed == static_cast<Halyard::IPluginParameter*>(enableParameter_))
        setEnabled(enableParameter_->getBoolValue());
}

}  // namespace Velum
