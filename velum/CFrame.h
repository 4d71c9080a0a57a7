// Root of the view tree of one editor window.
#pragma once
#include <cstdint>
#include <mutex>

#include "velum/CViewContainer.h"
#include "velum/canvas/AggCanvas.h"

namespace Velum {

class CWin32Bitmap;
class IFrame;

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

    bool isDirty() const override;
    void setDirty(bool dirty = true) override;
    void invalidRect(const CRect& rect) override;
    CVelumineEditor* getEditor() const override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override;

    virtual CView* getModalView() const;
    virtual void setFocusView(CView* view);
    virtual CView* getFocusView() const;
    virtual void onViewRemoved(CView* view);

    // Adds a rectangle in frame coordinates to the pending list; a full list makes the frame dirty.
    void addDirtyRect(const CRect& rect);
    const CDirtyRectHelper& getPendingRects() const { return *pending_; }

    IFrame* getPlatformFrame() const { return platformFrame_; }
    CAggCanvas* getCanvas() const { return canvas_; }
    CWin32Bitmap* getOffscreenBitmap() const { return offscreen_; }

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
    // Guards the pending list, which parameter listeners fill from other threads.
    mutable std::mutex pendingLock_;
};

}  // namespace Velum
