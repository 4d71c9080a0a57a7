// Root of the view tree of one editor window.
#pragma once
#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>

#include "CORE/CoreThreads.h"
#include "velum/CViewContainer.h"
#include "velum/canvas/AggCanvas.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

using Halyard::ParameterProperty;

class CWin32Bitmap;
class IFrame;
class IOSOptionMenu;
class IOSTextEdit;
class ITextEditCallback;

// Fixed-capacity list of rectangles; it never allocates after construction.
class CDirtyRectHelper {
public:
    explicit CDirtyRectHelper(int32_t capacity = 64);
    virtual ~CDirtyRectHelper();
    CDirtyRectHelper(const CDirtyRectHelper&) = delete;
    CDirtyRectHelper& operator=(const CDirtyRectHelper&) = delete;

    void clear() { count_ = 0; }
    int32_t getCount() const { return count_; }
    int32_t getCapacity() const { return capacity_; }
    void addRect(const CRect& rect);
    CRect getRect(int32_t index) const;
    void assign(const CDirtyRectHelper& other);

private:
    CRect* rects_;
    int32_t capacity_;
    int32_t count_ = 0;
};

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, void* parentWindow, CVelumineEditor* editor);
    ~CFrame() override;

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;
    void invalidRect(const CRect& rect) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CMouseButtons& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    int32_t onKeyDown(CKeyCode& key) override;
    int32_t onKeyUp(CKeyCode& key) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    CVelumineEditor* getEditor() const override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override;
    bool addViewBefore(CView* view, CView* before) override;
    bool addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
    bool addView(CView* view) override;
    bool removeView(CView* view, bool release = true) override;
    bool removeAll(bool release = true) override;
    bool advanceNextFocusView(CView* current, bool reverse = false) override;
    void invalid() override;

    // Appended operations in slot order.
    virtual int32_t reserved0() { return 0; }
    virtual void idle();
    virtual void reserved1() {}
    virtual uint32_t getTicks() const;
    virtual int32_t reserved2() { return 0; }
    virtual bool getPosition(double& x, double& y) const;
    virtual bool setSize(double width, double height);
    virtual bool getSize(CRect* out) const;
    virtual bool getSize(CRect& out) const;
    virtual bool setModalView(CView* view);
    virtual CView* getModalView() const;
    virtual void beginEdit(ParameterProperty* parameter);
    virtual void endEdit(ParameterProperty* parameter);
    virtual void performEdit(ParameterProperty* parameter);
    virtual void getLastMousePosition(CPoint& out) const;
    virtual bool getCurrentMouseLocation(CPoint& out) const;
    virtual CMouseButtons getCurrentMouseButtons() const;
    virtual void setCursor(int32_t type);
    virtual void setFocusView(CView* view);
    virtual CView* getFocusView() const;
    virtual void onViewRemoved(CView* view);
    virtual void reserved3() {}
    virtual IOSOptionMenu* createOptionMenu();
    virtual IOSTextEdit* createTextEdit(ITextEditCallback* textEdit);
    virtual void setReadoutText(const char*) {}
    virtual float getTempo() const;

    // Adds a rectangle in frame coordinates to the pending list; a full list makes the frame dirty.
    // Safe from any thread: the list has a small lock of its own, never held through a redraw.
    void addDirtyRect(const CRect& rect);
    // A copy of the pending list, taken under its lock.
    void copyPendingRects(CDirtyRectHelper& out) const;
    const CDirtyRectHelper& getPendingRects() const { return *pending_; }

    IFrame* getPlatformFrame() const { return platformFrame_; }
    // A new drawing context on the platform window, with one reference for the caller.
    CDrawContext* createDrawContext();
    CAggCanvas* getCanvas() const { return canvas_; }
    CWin32Bitmap* getOffscreenBitmap() const { return offscreen_; }

    // Moves a rectangle in the view's coordinates into the ancestor's.
    static CRect& offsetRectToAncestor(const CView* ancestor, const CView* view, CRect& rect);
    CPoint& windowToFramePoint(CPoint& point) const;
    CRect& windowToFrameRect(CRect& rect) const;
    CRect& frameToWindowRect(CRect& rect) const;

    // The plug-in's sample rate through the editor; 44100 without one.
    float getEditorSampleRate() const;

protected:
    void* parentWindow_;
    CVelumineEditor* editor_;
    CView* modalView_ = nullptr;
    CView* focusView_ = nullptr;
    CAggCanvas* canvas_ = nullptr;
    CWin32Bitmap* offscreen_ = nullptr;
    CDirtyRectHelper* pending_;
    CDirtyRectHelper* drawing_;
    IFrame* platformFrame_ = nullptr;
    CPoint lastMousePosition_{-1, -1};
    CMouseButtons lastMouseButtons_ = 0;
    CView* keepOnTopView_ = nullptr;
    CCriticalSection drawingLock_;
    // Guards the pending list on the GUI thread (the one that made the frame).
    mutable std::mutex pendingLock_;
    // Marks from other threads (audio, host automation) never take that lock: they
    // raise this flag and the next draw redraws the whole frame.
    std::thread::id guiThread_ = std::this_thread::get_id();
    std::atomic<bool> foreignDirty_{false};
    // The count of marks from other threads at the last walk over the views.
    uint32_t seenForeignMarks_ = ~0u;

private:
    void keepOnTop();
    bool advanceFromDirectChild(CView* child, bool reverse);
};

}  // namespace Velum
