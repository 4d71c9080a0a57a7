// The scroll bar of a scroll view: a track with a handle sized to the visible share.
#pragma once
#include <cstdint>

#include "velum/CControl.h"
#include "velum/CTimerObject.h"

namespace Velum {

class CScrollViewScrollbar;

// Paints a scroll bar in place of its own track and handle.
class IScrollViewScrollbarDrawer {
public:
    // Virtual, so that a drawer can be destroyed through a pointer to this interface.
    virtual ~IScrollViewScrollbarDrawer() = default;
    // The bar itself is passed along so that a drawer can read its state through the public
    // getters, such as isDragging or getTrackColor. The direction is one of the bar's kHorizontal
    // and kVertical values.
    virtual void drawBarBackground(CDrawContext* context, const CRect& rect, int32_t direction,
                                   CScrollViewScrollbar* bar) = 0;
    virtual void drawBarHandle(CDrawContext* context, const CRect& rect, int32_t direction,
                               CScrollViewScrollbar* bar) = 0;
};

// A control that is also a timer client. The CTimerObject destructor unregisters it, so the shared
// timer keeps no active entry for a bar that is gone.
class CScrollViewScrollbar : public CControl, public CTimerObject {
public:
    // Neither value is 0, so a zeroed direction matches neither of them.
    enum : int32_t { kHorizontal = 1, kVertical = 2 };
    // Why the value changed while the listener hears of it.
    enum : int32_t { kChangeNone = 0, kChangePageStep = 1, kChangeWheel = 2, kChangeDrag = 3 };
    static constexpr double kMinHandleLength = 7.0;

    CScrollViewScrollbar(const CRect& size, CControlListener* listener, int32_t tag, int32_t direction,
                         const CRect& scrollSize);
    CScrollViewScrollbar(const CScrollViewScrollbar& other);
    ~CScrollViewScrollbar() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    using CControl::onWheel;
    // Declaring this overload alone would hide the other onWheel overloads of CControl, which is
    // why the using line above brings them back.
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CScrollViewScrollbar"; }
    // The timer passes the milliseconds since this client's last call, or 0 for the immediate call
    // made while registering.
    void timerFired(int32_t elapsedMs) override;

    // Appended operations in slot order.
    virtual void setDrawer(IScrollViewScrollbarDrawer* drawer);
    virtual void setScrollSize(const CRect& rect);
    virtual void setStepValue(float value);
    virtual void setOutlineColor(const CColor& color);
    virtual void setHandleColor(const CColor& color);
    virtual void setTrackColor(const CColor& color);

    void setWheelFactor(float factor) { wheelFactor_ = factor; }
    float getWheelFactor() const { return wheelFactor_; }
    CRect getHandleRect() const;

    int32_t getDirection() const { return direction_; }
    // This reference and the next point into the bar: copy the rectangle if it has to outlast the
    // bar or a later change of size.
    const CRect& getScrollSize() const { return scrollSize_; }
    const CRect& getHandleArea() const { return handleArea_; }
    double getHandleLength() const { return handleLength_; }
    float getStepValue() const { return stepValue_; }
    // Starts as kChangeNone and is meant to be read from inside the listener's call.
    int32_t getChangeSource() const { return changeSource_; }
    IScrollViewScrollbarDrawer* getDrawer() const { return drawer_; }
    const CColor& getOutlineColor() const { return outlineColor_; }
    const CColor& getHandleColor() const { return handleColor_; }
    const CColor& getTrackColor() const { return trackColor_; }
    bool isStepping() const { return stepping_; }
    bool isDragging() const { return dragging_; }

    // Recomputes the handle length from the control and scroll sizes.
    void updateHandleLength();

private:
    CRect handleRectFor(double value) const;
    void pageStep();
    // The source is one of the kChange values.
    void report(int32_t source);

    int32_t direction_;
    CRect scrollSize_;
    CRect handleArea_;
    float stepValue_ = 0.1f;
    double handleLength_ = 0.0;
    CColor outlineColor_{0, 0, 0, 255};
    CColor handleColor_{0, 0, 255, 255};
    // Not fully opaque: an alpha of 200 out of 255 covers about 78 percent, so what lies below the
    // track shows through.
    CColor trackColor_{255, 255, 255, 200};
    // Null until setDrawer supplies one, so callers of getDrawer have to allow for null.
    IScrollViewScrollbarDrawer* drawer_ = nullptr;
    bool stepping_ = false;
    CPoint startPoint_;
    CRect handleAtDown_;
    bool dragging_ = false;
    // Unsigned, so that the difference of two 32-bit times stays right when the counter wraps: 5 -
    // 0xFFFFFFFB gives 10.
    uint32_t lastWheelTime_ = 0;
    int32_t changeSource_ = kChangeNone;
    float wheelFactor_ = 1.0f;
    bool pressed_ = false;
};

}  // namespace Velum
