// A view that holds an ordered list of child views.
#pragma once
#include <cstdint>
#include <list>

#include "velum/CView.h"

namespace Velum {

// Shared message name; messages are recognised by this address, not by their text.
extern const char kMsgCheckIfViewContainer[];

// Holds one reference to each child, taken over when the child is added and given up through
// forget(). Being a CView itself, it can be nested, and each level works only with its direct
// children and its own event slots.
class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() override;

    int32_t notify(IMessageResponder* sender, const char* message) override;
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool isDirty() const override;
    void invalidRect(const CRect& rect) override;
    void setVisible(bool visible) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CMouseButtons& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    void onDragEnter(CDragContainer* drag, const CPoint& where) override;
    void onDragLeave(CDragContainer* drag, const CPoint& where) override;
    void onDragMove(CDragContainer* drag, const CPoint& where) override;
    int32_t onKeyDown(CKeyCode& key) override;
    int32_t onKeyUp(CKeyCode& key) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void parentSizeChanged() override;
    CPoint& frameToLocal(CPoint& point) const override;
    CPoint& localToFrame(CPoint& point) const override;
    void loseFocus() override;
    void takeFocus() override;
    bool removed(CView* parent) override;
    bool attached(CView* parent) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override;

    // Appended operations in slot order.
    virtual bool addViewBefore(CView* view, CView* before);
    virtual bool addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    virtual bool addView(CView* view);
    // With release false the container's reference goes back to the caller, who must forget the
    // view later.
    virtual bool removeView(CView* view, bool release = true);
    virtual bool removeAll(bool release = true);
    virtual bool isChild(CView* view) const;
    virtual int64_t getNbViews() const;
    virtual CView* getView(int64_t index) const;
    // Takes the point in this container's own coordinates; deep carries the search on inside
    // nested containers.
    virtual CView* getViewAt(const CPoint& where, bool deep = false) const;
    // Takes the point in the parent's coordinates, unlike getViewAt, and searches nested
    // containers by default.
    virtual CViewContainer* getContainerAt(const CPoint& where, bool deep = true);
    virtual void setBackgroundColor(const CColor& color);
    virtual CColor getBackgroundColor() const;
    virtual void setBackgroundOffset(const CPoint& offset);
    virtual const CPoint& getBackgroundOffset() const;
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    virtual void setMode(uint8_t mode);
    // True once a view that wants the focus was found, in this container or in a nested one.
    virtual bool advanceNextFocusView(CView* current, bool reverse = false);
    virtual void invalid();
    virtual bool invalidateDirtyViews();
    virtual void setChildrenVisible(bool visible);
    virtual CRect& getVisibleRect(CRect& out, const CRect& rect) const;
    virtual bool checkUpdateChild(CView* child, const CRect& rect) const;
    virtual bool hitTestSubViews(const CPoint& where, const CMouseButtons& buttons = -1);

    // GUI thread: applyForeignMark for every view below whose flag was raised
    // from another thread.
    void applyForeignMarks();

    void bringToFront(CView* view);
    void setVisibleWithChildren(bool visible, bool withChildren);
    CView* getMouseDownView() const { return mouseDownView_; }
    CView* getMouseOverView() const { return mouseOverView_; }
    uint8_t getMode() const { return mode_; }

    // The context's two offsets from before pushChildOffset. Each nested draw needs its own, since
    // the inner one is put back before the outer one.
    struct SavedOffsets {
        CPoint offset;
        CPoint globalOffset;
    };
    static void pushChildOffset(const CViewContainer* container, SavedOffsets& saved, CDrawContext* context);
    static void popChildOffset(const SavedOffsets& saved, CDrawContext* context);

protected:
    // Converts from the parent's coordinates to those the children use: with size_ at (20, 30),
    // the point (25, 50) becomes (5, 20).
    CPoint toLocal(const CPoint& where) const { return CPoint(where.x - size_.left, where.y - size_.top); }
    bool takesMouse(CView* child, const CPoint& local, const CMouseButtons& buttons) const;
    // The point must already have gone through toLocal, as the origin is not subtracted again
    // here.
    void trackPointer(const CPoint& local, const CMouseButtons& buttons);
    CView* childUnder(const CPoint& local) const;

    // Back to front: the first child is drawn first and lies lowest. It holds no null entries, as
    // adding refuses them and copying skips them.
    std::list<CView*> children_;
    // Child the pointer was last seen over, or null. Like the drag and press slots it holds no
    // reference, so it must be reset before its child goes away.
    CView* mouseOverView_ = nullptr;
    // Used only when there is no background bitmap and the view is not transparent.
    CColor backgroundColor_ = kColorBlack;
    CPoint backgroundOffset_;
    uint8_t mode_ = 0;
    // Child the current drag was last over, kept so that a move can tell whether the target has
    // changed.
    CView* dragOverView_ = nullptr;
    // Gets moves before the other children do, and is the only child to get the release, which
    // empties the slot.
    CView* mouseDownView_ = nullptr;
};

}  // namespace Velum
