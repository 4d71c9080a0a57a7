// A container that shows a window onto a larger content area, with optional scroll bars.
#pragma once
#include <cstdint>

#include "velum/CControl.h"
#include "velum/CScrollViewScrollbar.h"
#include "velum/CViewContainer.h"

namespace Velum {

// Paints the background of a scroll container in place of its own.
class IScrollContainerDrawer {
public:
    virtual ~IScrollContainerDrawer() = default;
    virtual void drawBackground(CDrawContext* context, const CRect& rect) = 0;
};

// The inner container of a scroll view: it moves its children by the scroll offset.
// Children sit at (+applied x, -applied y) from their content positions.
class CScrollContainer : public CViewContainer {
public:
    CScrollContainer(const CRect& size, CFrame* frame, CBitmap* background, const CRect& containerSize,
                     IScrollContainerDrawer* drawer = nullptr);
    CScrollContainer(const CScrollContainer& other);

    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
    bool isDirty() const override;
    bool addView(CView* view) override;
    int32_t notify(IMessageResponder* sender, const char* message) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CScrollContainer"; }

    // The point is cut to the container size and written back.
    void setScrollOffset(CPoint& point, bool immediate);
    void setContainerSize(const CRect& rect);
    void applyOffset();
    // Moves the target, and with immediate the current offset too, then applies.
    void placeAt(double x, double y, bool immediate);

    const CRect& getContainerSize() const { return containerSize_; }
    const CPoint& getTargetOffset() const { return target_; }
    const CPoint& getCurrentOffset() const { return current_; }
    const CPoint& getAppliedOffset() const { return applied_; }

private:
    CRect containerSize_;
    CPoint target_;
    CPoint current_;
    CPoint applied_;
    IScrollContainerDrawer* drawer_ = nullptr;
};

class CScrollView : public CViewContainer, public CControlListener {
public:
    static constexpr int32_t kHorizontalScrollbar = 0x2;
    static constexpr int32_t kVerticalScrollbar = 0x4;
    static constexpr int32_t kDontDrawFrame = 0x8;
    static constexpr int32_t kVerticalScrollbarLeft = 0x10;
    static constexpr int32_t kImmediateScroll = 0x40;

    CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                double scrollbarWidth = 16.0, CBitmap* background = nullptr, IScrollContainerDrawer* drawer = nullptr);
    CScrollView(const CScrollView& other);

    int32_t notify(IMessageResponder* sender, const char* message) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool isDirty() const override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    using CViewContainer::onWheel;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void setTransparency(bool transparent) override;
    void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CScrollView"; }

    // Content views go to the scroll container.
    bool addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
    bool addView(CView* view) override;
    bool removeView(CView* view, bool release = true) override;
    // Always releases the removed views.
    bool removeAll(bool release = true) override;
    bool isChild(CView* view) const override;
    int64_t getNbViews() const override;
    CView* getView(int64_t index) const override;

    void valueChanged(CControl* control) override;

    // Appended operations in slot order.
    virtual void setContainerSize(const CRect& rect, bool keepVisibleArea = false);
    virtual const CRect& getContainerSize() const;
    using CView::getVisibleSize;
    virtual CRect getVisibleSize() const;
    virtual void setScrollOffset(CPoint point);
    virtual CRect getContainerViewSize() const;
    virtual void makeRectVisible(const CRect& rect);

    CPoint getScrollOffset() const;
    CScrollContainer* getScrollContainer() const { return sc_; }
    CScrollViewScrollbar* getVerticalScrollbar() const { return vsb_; }
    CScrollViewScrollbar* getHorizontalScrollbar() const { return hsb_; }
    int32_t getStyle() const { return style_; }

protected:
    CScrollContainer* sc_ = nullptr;
    CScrollViewScrollbar* vsb_ = nullptr;
    CScrollViewScrollbar* hsb_ = nullptr;
    bool immediateScroll_ = false;
    CRect containerSize_;
    int32_t style_;
};

}  // namespace Velum
