/*
 * A scroll bar whose handle shows how much of the content fits and whose value from 0 to 1 gives
 * the position. Dragging, clicking beside the handle and the wheel each set a new value and then
 * call report, which tells the listener and names the kind of change for the length of that call.
 * A press beside the handle starts a timer that repeats the page step until the button is
 * released. The handle length depends on the bar's size and the scroll size, so updateHandleLength
 * must run after either changes.
 */
#include "velum/CScrollViewScrollbar.h"

#include <algorithm>
#include <cstring>

#include "CORE/CoreFile.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {

CRect inset(const CRect& r, double d) { return CRect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

// Points on the right and bottom edges count as inside.
bool containsInclusive(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// The longer first wait lets a short click make a single page step before the repeats begin.
constexpr int32_t kFirstRepeatMs = 250;
constexpr int32_t kRepeatMs = 100;

}  // namespace

CScrollViewScrollbar::CScrollViewScrollbar(const CRect& size, CControlListener* listener, int32_t tag,
                                           int32_t direction, const CRect& scrollSize)
    : CControl(size, listener, tag, nullptr),
      direction_(direction),
      scrollSize_(scrollSize),
      handleArea_(inset(size, 2.0)) {
    // Holds only until the first wheel event with a scroll size above zero, which computes its own
    // increment.
    wheelInc_ = 0.05f;
    updateHandleLength();
}

CScrollViewScrollbar::CScrollViewScrollbar(const CScrollViewScrollbar& other)
    : CControl(other),
      CTimerObject(),
      direction_(other.direction_),
      scrollSize_(other.scrollSize_),
      handleArea_(other.handleArea_),
      stepValue_(other.stepValue_),
      handleLength_(other.handleLength_),
      outlineColor_(other.outlineColor_),
      handleColor_(other.handleColor_),
      trackColor_(other.trackColor_),
      drawer_(other.drawer_) {
    updateHandleLength();
}

// Keeps a pending timer from firing on a destroyed bar.
CScrollViewScrollbar::~CScrollViewScrollbar() { unregisterTimerClient(this); }

bool CScrollViewScrollbar::isTypeOf(const char* className) const {
    return std::strcmp(className, "CScrollViewScrollbar") == 0 || CControl::isTypeOf(className);
}

CView* CScrollViewScrollbar::newCopy() const { return new CScrollViewScrollbar(*this); }

void CScrollViewScrollbar::setDrawer(IScrollViewScrollbarDrawer* drawer) { drawer_ = drawer; }

void CScrollViewScrollbar::setScrollSize(const CRect& rect) {
    // Only the lengths matter here, so the position of the rect is dropped.
    scrollSize_ = CRect(0, 0, rect.getWidth(), rect.getHeight());
    updateHandleLength();
    setDirty(true);
}

void CScrollViewScrollbar::setStepValue(float value) { stepValue_ = value; }
// The colour setters do not mark the bar dirty; a new colour shows at the next draw.
void CScrollViewScrollbar::setOutlineColor(const CColor& color) { outlineColor_ = color; }
void CScrollViewScrollbar::setHandleColor(const CColor& color) { handleColor_ = color; }
void CScrollViewScrollbar::setTrackColor(const CColor& color) { trackColor_ = color; }

// The handle takes the same share of the bar as the view takes of the content: a bar of 200 and
// content of 800 give 50. Content that fits gives length 0, which means no handle, and onMouseDown
// then ignores presses.
void CScrollViewScrollbar::updateHandleLength() {
    const bool horizontal = direction_ == kHorizontal;
    const double own = horizontal ? size_.getWidth() : size_.getHeight();
    const double content = horizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
    float factor = content > 0.0 ? float(own) / float(content) : 1.0f;
    // Written as a negated test so that NaN also ends up as 0.
    if (!(factor < 1.0f)) factor = 0.0f;
    double length = own * factor;
    if (length == handleLength_) return;
    if (length > 0.0 && length < kMinHandleLength) length = kMinHandleLength;
    handleLength_ = length;
    setDirty(true);
}

// The value is spread over the room the handle can move in, which is the area less the handle
// itself. In an area of 196 with a handle of 50, a value of 0.5 gives an offset of 73.
CRect CScrollViewScrollbar::handleRectFor(double value) const {
    const CRect& a = handleArea_;
    if (direction_ == kHorizontal) {
        const double offset = value * (a.getWidth() - handleLength_);
        return CRect(a.left + offset, a.top, a.left + offset + handleLength_, a.bottom);
    }
    const double offset = value * (a.getHeight() - handleLength_);
    return CRect(a.left, a.top + offset, a.right, a.top + offset + handleLength_);
}

CRect CScrollViewScrollbar::getHandleRect() const { return handleRectFor(value_); }

void CScrollViewScrollbar::draw(CDrawContext* context) {
    if (drawer_) {
        drawer_->drawBarBackground(context, size_, direction_, this);
    } else {
        context->setLineWidth(1.0);
        context->setFillColor(trackColor_);
        context->setFrameColor(outlineColor_);
        context->drawRect(size_, kDrawFilledAndStroked);
    }
    if (handleLength_ > 0.0) {
        const CRect handle = getHandleRect();
        if (drawer_) {
            drawer_->drawBarHandle(context, handle, direction_, this);
        } else {
            context->setLineWidth(1.0);
            context->setFillColor(handleColor_);
            context->setFrameColor(outlineColor_);
            context->drawRect(handle, kDrawFilledAndStroked);
        }
    }
    setDirty(false);
}

// The source is valid only during the callback. CScrollView::valueChanged reads it there to tell a
// drag from other changes, and resetting it keeps a later direct call from looking like a drag.
void CScrollViewScrollbar::report(int32_t source) {
    changeSource_ = source;
    if (listener_) listener_->valueChanged(this);
    changeSource_ = kChangeNone;
}

CMouseEventResult CScrollViewScrollbar::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // An exact comparison, so a left click with a further button or modifier bit set is refused
    // too.
    if (buttons != kLButton || handleLength_ == 0.0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    startPoint_ = where;
    handleAtDown_ = getHandleRect();
    // Tested before the whole area, since the handle lies within it.
    if (containsInclusive(handleAtDown_, where)) {
        dragging_ = pressed_ = true;
        setDirty(true);
        return kMouseEventHandled;
    }
    if (containsInclusive(handleArea_, where)) {
        // The first step runs before stepping_ is set, so the stop test in pageStep applies only
        // to the repeats.
        pageStep();
        stepping_ = true;
        registerTimerClient(this, kFirstRepeatMs, false);
        return kMouseEventHandled;
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CScrollViewScrollbar::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // While page steps repeat, pressed_ is false, so moving the mouse changes nothing.
    if (!(buttons & kLButton) || !pressed_) return kMouseEventHandled;
    if (dragging_) {
        const bool horizontal = direction_ == kHorizontal;
        const double point = horizontal ? where.x : where.y;
        const double start = horizontal ? startPoint_.x : startPoint_.y;
        const double handleStart = horizontal ? handleAtDown_.left : handleAtDown_.top;
        const double areaStart = horizontal ? handleArea_.left : handleArea_.top;
        const double areaLength = horizontal ? handleArea_.getWidth() : handleArea_.getHeight();
        const double handleLength = horizontal ? handleAtDown_.getWidth() : handleAtDown_.getHeight();
        // Subtracting the distance between press point and handle start keeps the handle from
        // jumping under the mouse. With an area from 2 of length 196 and a handle of 50 at 2, a
        // press at 12 moved to 85 gives (85 - 10 - 2) / 146 = 0.5. Working from the state at mouse
        // down keeps errors from adding up.
        float v = float(point - (start - handleStart) - areaStart) / float(areaLength - handleLength);
        v = std::clamp(v, 0.0f, 1.0f);
        if (v != getValue()) {
            setValue(v);
            report(kChangeDrag);
        }
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CScrollViewScrollbar::onMouseUp(CPoint&, const CMouseButtons&) {
    pressed_ = false;
    unregisterTimerClient(this);
    stepping_ = dragging_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

// One step is the handle's share of the area, 50 / 196 or about 0.26. That moves the handle by
// less than its own length, so it cannot jump over the pressed point and swing back and forth.
// Repeats stop having an effect once the handle reaches the point, and a value already at its end
// is not reported again.
void CScrollViewScrollbar::pageStep() {
    const CRect handle = getHandleRect();
    if (stepping_ && (!containsInclusive(size_, startPoint_) || containsInclusive(handle, startPoint_))) return;
    const bool horizontal = direction_ == kHorizontal;
    const float step = float(handleLength_) / float(horizontal ? handleArea_.getWidth() : handleArea_.getHeight());
    const bool back = horizontal ? handle.left > startPoint_.x : startPoint_.y < handle.top;
    const float v = std::clamp(back ? getValue() - step : getValue() + step, 0.0f, 1.0f);
    if (v == getValue()) return;
    setValue(v);
    report(kChangePageStep);
    setDirty(true);
}

void CScrollViewScrollbar::timerFired(int32_t) {
    pageStep();
    // Registers again even when the step did nothing; onMouseUp ends the chain.
    registerTimerClient(this, kRepeatMs, false);
}

bool CScrollViewScrollbar::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                                   const CMouseButtons& buttons) {
    if (!mouseEnabled_) return false;
    const uint32_t now = frame_ ? frame_->getTicks() : getTickCount();
    // Unsigned subtraction stays right when the tick counter wraps around.
    const uint32_t elapsed = now - lastWheelTime_;
    lastWheelTime_ = now;
    const double total = std::max(scrollSize_.getWidth(), scrollSize_.getHeight());
    if (total > 0.0) {
        // Fast turning scrolls further. Events 100 or more ticks apart give e = 0 and 14 / total,
        // events in the same tick give e = 1 and 214 / total, each times wheelFactor_. Dividing by
        // the content length keeps the distance in pixels similar for long and short content.
        const float e = float(100u - std::min<uint32_t>(100u, elapsed)) / 100.0f;
        wheelInc_ = float((3.0f * e / (2.0f * e + 1.0f) * 200.0f + 14.0f) / total * wheelFactor_);
    }
    float d = distance;
    if (direction_ == kHorizontal && axis == kMouseWheelAxisY) d = -d;
    // Shift makes the movement ten times finer.
    const float delta = (buttons & kShift) ? d * 0.1f * wheelInc_ : d * wheelInc_;
    setValue(getValue() - delta);
    bounceValue();
    report(kChangeWheel);
    setDirty(true);
    return true;
}

void CScrollViewScrollbar::setViewSize(const CRect& rect, bool invalidate) {
    // The handle area is derived from the rect and must follow it. The handle length is not
    // updated here, so the caller runs updateHandleLength afterwards.
    handleArea_ = inset(rect, 2.0);
    CView::setViewSize(rect, invalidate);
    setMouseableArea(rect);
}

}  // namespace Velum
