/*
 * Implements a rotary control, and a variant that shows its value as one picture of a film strip.
 * A linear map between value and angle, kept by compute, serves both directions: valueToPoint
 * places the handle and valueFromPoint reads the pointer. A press opens an edit, fills drag_ and
 * runs through onMouseMoved, which follows the pointer's angle or, with Alt and the left button,
 * its distance; the release closes the edit. Wheel and key steps have no release, so reportStep
 * wraps each reported change in its own edit.
 */
#include "velum/CKnob.h"

#include <cmath>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
// 5 pi / 4 rounded once to single precision.
constexpr float kDefaultStartAngle = float(5.0 * 3.14159265358979323846 / 4.0);

// Corrects by one turn at most, so the input must lie between -2 pi and 4 pi to land within 0 to 2
// pi.
float wrapAngle(float x) {
    if (x < 0.0f) return x + kTwoPi;
    if (x > kTwoPi) return x - kTwoPi;
    return x;
}
}  // namespace

CKnob::CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset)
    : CControl(size, listener, tag, background),
      offset_(offset),
      handleColor_(kColorWhite),
      shadowHandleColor_(kColorGrey),
      handleBitmap_(handle) {
    if (handleBitmap_) {
        handleBitmap_->remember();
        // Keeps the handle's centre inside the rim: a bitmap 10 wide gives 5 + 2.5, cut to 7.
        inset_ = int32_t(handleBitmap_->getWidth() * 0.5 + 2.5);
    }
    radius_ = float((size_.right - size_.left) * 0.5);
    // setStartAngle runs compute, which divides by the range, so a nonzero value must be in place
    // before the real range is set.
    rangeAngle_ = 1.0f;
    setStartAngle(kDefaultStartAngle);
    setRangeAngle(-3.0f * kPi / 2.0f);
    zoomFactor_ = 10.0f;
    wantsFocus_ = true;
}

CKnob::CKnob(const CKnob& other)
    : CControl(other),
      offset_(other.offset_),
      handleColor_(other.handleColor_),
      shadowHandleColor_(other.shadowHandleColor_),
      handleBitmap_(other.handleBitmap_),
      inset_(other.inset_),
      startAngle_(other.startAngle_),
      rangeAngle_(other.rangeAngle_),
      halfDeadZone_(other.halfDeadZone_),
      valuePerRadian_(other.valuePerRadian_),
      valueAtZero_(other.valueAtZero_),
      radius_(other.radius_),
      zoomFactor_(other.zoomFactor_) {
    // The copy shares the bitmap and takes its own reference, which its destructor gives back.
    if (handleBitmap_) handleBitmap_->remember();
}

CKnob::~CKnob() {
    if (handleBitmap_) handleBitmap_->forget();
}

void CKnob::compute() {
    // Holds value = valueAtZero_ + valuePerRadian_ * angle, and must run again when a limit or
    // angle changes; the range must not be 0. With limits 0 and 1 and the default angles, the
    // slope is 1 / -4.712 = -0.212, the value at angle zero 0.833 and half the dead zone 0.785, or
    // 45 degrees.
    valuePerRadian_ = (max_ - min_) / rangeAngle_;
    valueAtZero_ = min_ - valuePerRadian_ * startAngle_;
    halfDeadZone_ = (kTwoPi - std::fabs(rangeAngle_)) / 2.0f;
}

void CKnob::setStartAngle(float angle) {
    startAngle_ = angle;
    compute();
    setDirty(true);
}
float CKnob::getStartAngle() const { return startAngle_; }

void CKnob::setRangeAngle(float angle) {
    // The sign gives the direction: a negative range turns clockwise from the start angle as the
    // value grows.
    rangeAngle_ = angle;
    compute();
    setDirty(true);
}
float CKnob::getRangeAngle() const { return rangeAngle_; }

void CKnob::valueToPoint(CPoint& point) const {
    // The result is relative to the view's corner, and the sine is subtracted because y grows
    // downwards. With the default angles and limits 0 and 1, value 0.5 gives 90 degrees; radius 20
    // and inset 7 then put the point at (20.5, 7.5).
    const float angle = float((value_ - double(valueAtZero_)) / double(valuePerRadian_));
    point.x = 0.5 + radius_ + std::cos(angle) * (radius_ - inset_);
    point.y = 0.5 + radius_ - std::sin(angle) * (radius_ - inset_);
}

float CKnob::valueFromPoint(CPoint& point) const {
    float a = std::atan2(float(radius_ - point.y), float(point.x - radius_));
    if (a < 0.0f) a += kTwoPi;
    float d = a - startAngle_;
    if (rangeAngle_ < 0.0f) {
        // For a clockwise knob d is measured from the end angle, where the value is max_. With the
        // defaults in degrees, a pointer at 90 gives d = 90 - 225 + 270 = 135, half of 270, so the
        // middle value. The dead zone is split: 300 gives 345, above 315, and snaps to max_, while
        // 260 gives 305 and snaps to min_.
        d -= rangeAngle_;
        const float w = wrapAngle(d);
        if (w > halfDeadZone_ - rangeAngle_) return max_;
        if (w > -rangeAngle_) return min_;
        // Brings d back to the right turn: a pointer at 350 degrees gives 395, which becomes 35
        // and so lies 35/270 of the range below max_.
        if (d > halfDeadZone_ - rangeAngle_)
            d -= kTwoPi;
        else if (d < -halfDeadZone_)
            d += kTwoPi;
        return d * valuePerRadian_ + max_;
    }
    // A counterclockwise knob is measured from the start angle, so the two halves of the dead zone
    // swap their limits.
    const float w = wrapAngle(d);
    if (w > rangeAngle_ + halfDeadZone_) return min_;
    if (w > rangeAngle_) return max_;
    if (d > rangeAngle_ + halfDeadZone_)
        d -= kTwoPi;
    else if (d < -halfDeadZone_)
        d += kTwoPi;
    return d * valuePerRadian_ + min_;
}

int32_t CKnob::getInsetValue() const { return inset_; }
void CKnob::setInsetValue(int32_t inset) { inset_ = inset; }
CColor CKnob::getColorShadowHandle() const { return shadowHandleColor_; }
void CKnob::setColorShadowHandle(CColor color) {
    shadowHandleColor_ = color;
    setDirty(true);
}
CColor CKnob::getColorHandle() const { return handleColor_; }
void CKnob::setColorHandle(CColor color) {
    handleColor_ = color;
    setDirty(true);
}
CBitmap* CKnob::getHandleBitmap() const { return handleBitmap_; }

void CKnob::setHandleBitmap(CBitmap* bitmap) {
    if (handleBitmap_) handleBitmap_->forget();
    handleBitmap_ = bitmap;
    // A null bitmap makes drawHandle use lines, and the inset stays as it was.
    if (bitmap) {
        bitmap->remember();
        inset_ = int32_t(bitmap->getWidth() * 0.5 + 2.5);
    }
}

void CKnob::setZoomFactor(float factor) { zoomFactor_ = factor; }
float CKnob::getZoomFactor() const { return zoomFactor_; }

void CKnob::draw(CDrawContext* context) {
    if (background_) {
        if (transparency_)
            background_->drawTransparent(context, size_, offset_);
        else
            background_->draw(context, size_, offset_);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context) {
    CPoint p;
    valueToPoint(p);
    if (handleBitmap_) {
        const double w = handleBitmap_->getWidth();
        const double h = handleBitmap_->getHeight();
        const double left = size_.left - 0.5 * w + p.x;
        const double top = size_.top - 0.5 * h + p.y;
        handleBitmap_->drawTransparent(context, CRect(left, top, left + w, top + h), CPoint(0, 0));
        return;
    }
    const CPoint c(size_.left + size_.getWidth() / 2, size_.top + size_.getHeight() / 2);
    // The shadow line goes first, so the handle line, shifted by a pixel, lies on top where they
    // cross.
    context->setFrameColor(shadowHandleColor_);
    context->moveTo(CPoint(size_.left + p.x - 1, size_.top + p.y));
    context->lineTo(CPoint(c.x - 1, c.y));
    context->setFrameColor(handleColor_);
    context->moveTo(CPoint(size_.left + p.x, size_.top + p.y - 1));
    context->lineTo(CPoint(c.x, c.y - 1));
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    beginEdit();
    if (checkDefaultValue(buttons)) {
        // This answer brings no capture and asks for no release, so the edit has to be closed
        // here.
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    drag_.first = where;
    // Differs from an ordinary click position, so the onMouseMoved call at the end is not
    // dismissed as a repeat and the knob turns to the click at once. The linear mode stores the
    // click itself and so starts without a change.
    drag_.last = CPoint(-1, -1);
    drag_.startValue = getValue();
    drag_.previousValue = oldValue_;
    drag_.pixelRange = 200.0f;
    drag_.valuePerPixel = (max_ - min_) / drag_.pixelRange;
    drag_.buttons = buttons;
    drag_.linear = false;
    if ((buttons & kAlt) && (buttons & kLButton)) {
        if (buttons & kShift) {
            // The full range normally takes 200 pixels; Shift with the default zoom of 10
            // stretches it to 2000.
            drag_.pixelRange = 200.0f * zoomFactor_;
            drag_.valuePerPixel = (max_ - min_) / drag_.pixelRange;
        }
        drag_.last = where;
        drag_.linear = true;
    } else {
        CPoint local(where.x - size_.left, where.y - size_.top);
        drag_.previousValue = valueFromPoint(local);
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CMouseButtons&) {
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    if (where == drag_.last) return kMouseEventHandled;
    drag_.last = where;
    if (drag_.linear) {
        const float delta = float((where.x - drag_.first.x) + (drag_.first.y - where.y));
        // When the modifiers change in mid-drag, the start value is shifted so that the knob does
        // not jump. From 0.2 with 40 pixels at 0.005 the value is 0.4; at 0.0005 the start becomes
        // 0.38, and 0.38 + 0.02 is 0.4 again.
        if (buttons != drag_.buttons) {
            drag_.pixelRange = (buttons & kShift) ? 200.0f * zoomFactor_ : 200.0f;
            const float v = (max_ - min_) / drag_.pixelRange;
            drag_.startValue += (drag_.valuePerPixel - v) * delta;
            drag_.valuePerPixel = v;
            drag_.buttons = buttons;
        }
        setValue(drag_.startValue + delta * drag_.valuePerPixel);
        bounceValue();
    } else {
        CPoint local(where.x - size_.left, where.y - size_.top);
        const float o = valueFromPoint(local);
        const float half = (max_ - min_) * 0.5f;
        // A leap of more than half the range means the pointer crossed the dead zone, so the knob
        // stays at the limit it left: from 0.95 to 0.1 gives max_. previousValue is kept then, so
        // the limit holds until the pointer comes back.
        if (drag_.previousValue - o > half) {
            setValue(max_);
        } else if (o - drag_.previousValue > half) {
            setValue(min_);
        } else {
            setValue(o);
            drag_.previousValue = o;
        }
    }
    if (double(oldValue_) != value_ && listener_) listener_->valueChanged(this);
    if (isDirty()) setDirty(true);
    return kMouseEventHandled;
}

void CKnob::reportStep() {
    bounceValue();
    if (isDirty() && listener_) {
        beginEdit();
        listener_->valueChanged(this);
        endEdit();
    }
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CMouseButtons& buttons) {
    if (!mouseEnabled_) return false;
    // Shift makes the step a tenth of its usual size.
    if (buttons & kShift)
        setValue(getValue() + 0.1f * distance * wheelInc_);
    else
        setValue(getValue() + distance * wheelInc_);
    reportStep();
    setDirty(true);
    return true;
}

int32_t CKnob::onKeyDown(CKeyCode& key) {
    // Only the focused knob takes keys; the -1 lets the window pass the key on to the host.
    if (!frame_ || frame_->getFocusView() != this) return -1;
    float step;
    switch (key.virt) {
    case VKEY_LEFT:
    case VKEY_DOWN: step = -1.0f; break;
    case VKEY_UP:
    case VKEY_RIGHT: step = 1.0f; break;
    default: return -1;
    }
    if (key.modifier & MODIFIER_SHIFT)
        setValue(getValue() + step * 0.1f * wheelInc_);
    else
        setValue(getValue() + step * wheelInc_);
    reportStep();
    return 1;
}

bool CKnob::isTypeOf(const char* className) const {
    return std::strcmp(className, "CKnob") == 0 || CControl::isTypeOf(className);
}

CView* CKnob::newCopy() const { return new CKnob(*this); }

// Film-strip knob.

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* strip, const CPoint& offset)
    : CKnob(size, listener, tag, strip, nullptr, offset) {
    inset_ = 0;
    setHeightOfOneImage(size_.getHeight());
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                     double heightOfOneImage, CBitmap* strip, const CPoint& offset)
    : CKnob(size, listener, tag, strip, nullptr, offset) {
    inset_ = 0;
    subPixmaps_ = subPixmaps;
    // With a strip and a nonzero height this recounts the images, so the count passed in survives
    // only without them.
    setHeightOfOneImage(heightOfOneImage);
}

CAnimKnob::CAnimKnob(const CAnimKnob& other) : CKnob(other), IMultiBitmapControl(other) {}

void CAnimKnob::setHeightOfOneImage(const double& height) {
    heightOfOneImage_ = height;
    if (!background_ || height == 0.0) return;
    double q = background_->getHeight() / height;
    // A quotient outside the 32-bit range, or one that is not a number, becomes 0 because
    // converting it would be undefined. Normally a strip 640 high with images of 64 gives 10.
    if (!(q > -2147483648.0 && q < 2147483648.0)) q = 0.0;
    subPixmaps_ = int16_t(int32_t(q));
}

double CAnimKnob::stripOffset(double v) const {
    // The height must be positive, or the loop below would never advance.
    if (v < 0.0 || subPixmaps_ < 1 || !(heightOfOneImage_ > 0.0)) return 0.0;
    const float last = float((subPixmaps_ - 1) * heightOfOneImage_);
    // Rounds down to the top of an image, with v taken as 0 to 1. Ten images of 64 give last =
    // 576; v = 0.5 gives 288, the first larger multiple is 320, and 256 is returned. At v = 1 no
    // multiple is larger, so 576 itself comes back.
    const double b = v * last;
    for (double sum = 0.0; sum <= last; sum += heightOfOneImage_)
        if (sum > b) return sum - heightOfOneImage_ > 0.0 ? sum - heightOfOneImage_ : 0.0;
    return b;
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background_) {
        const CPoint source(0, stripOffset(value_));
        if (transparency_)
            background_->drawTransparent(context, size_, source);
        else
            background_->draw(context, size_, source);
    }
    // Remembers where the handle would be for the value just drawn; isDirty compares against it to
    // notice a change of value without the dirty flag.
    valueToPoint(lastHandlePoint_);
    setDirty(false);
}

bool CAnimKnob::isDirty() const {
    if (!dirty_) {
        CPoint p;
        valueToPoint(p);
        if (p == lastHandlePoint_) return false;
    }
    return CControl::isDirty();
}

bool CAnimKnob::isTypeOf(const char* className) const {
    return std::strcmp(className, "CAnimKnob") == 0 || CKnob::isTypeOf(className);
}

CView* CAnimKnob::newCopy() const { return new CAnimKnob(*this); }

}  // namespace Velum
