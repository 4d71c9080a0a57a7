#include "velum/CFrame.h"

#include <cstring>

#include "velum/CWin32Bitmap.h"

namespace Velum {

CDirtyRectHelper::CDirtyRectHelper(int32_t capacity)
    : rects_(new CRect[static_cast<size_t>(capacity > 0 ? capacity : 0)]()), capacity_(capacity > 0 ? capacity : 0) {}

CDirtyRectHelper::~CDirtyRectHelper() { delete[] rects_; }

void CDirtyRectHelper::addRect(const CRect& rect) {
    if (count_ < capacity_) rects_[count_++] = rect;
}

CRect CDirtyRectHelper::getRect(int32_t index) const {
    if (index < 0 || index >= count_) return CRect();
    return rects_[index];
}

void CDirtyRectHelper::assign(const CDirtyRectHelper& other) {
    if (capacity_ < other.capacity_) {
        delete[] rects_;
        rects_ = new CRect[static_cast<size_t>(other.capacity_)]();
        capacity_ = other.capacity_;
    }
    for (int32_t i = 0; i < other.count_; ++i) rects_[i] = other.rects_[i];
    count_ = other.count_;
}

// One flag for the whole module: a focus change in progress ignores nested ones.
static bool gFocusChanging = false;

CFrame::CFrame(const CRect& size, void* parentWindow, CVelumineEditor* editor)
    : CViewContainer(size, nullptr, nullptr),
      parentWindow_(parentWindow),
      editor_(editor),
      pending_(new CDirtyRectHelper(64)),
      drawing_(new CDirtyRectHelper(64)) {
    attached_ = true;
    setFrame(this);
    offscreen_ = new CWin32Bitmap();
    offscreen_->create(static_cast<uint32_t>(static_cast<int32_t>(size.right - size.left)),
                       static_cast<uint32_t>(static_cast<int32_t>(size.bottom - size.top)));
    // The image's rows are stored bottom-up, so the canvas draws top-down through a negated stride.
    canvas_ = new CAggCanvas();
    canvas_->bindPixels(offscreen_->getPixels(), static_cast<unsigned>(offscreen_->getWidth()),
                        static_cast<unsigned>(offscreen_->getHeight()), -offscreen_->getRowBytes());
    dirty_ = true;
}

CFrame::~CFrame() {
    if (modalView_) CViewContainer::removeView(modalView_, false);
    modalView_ = focusView_ = mouseOverView_ = nullptr;
    CViewContainer::removeAll(true);
    delete canvas_;
    canvas_ = nullptr;
    if (offscreen_) offscreen_->releasePixels();
    delete offscreen_;
    offscreen_ = nullptr;
    delete pending_;
    delete drawing_;
}

bool CFrame::isDirty() const { return dirty_; }

void CFrame::setDirty(bool dirty) { dirty_ = dirty; }

void CFrame::invalidRect(const CRect&) {
    // The platform window shows the off-screen image again; there is none without a window.
}

CVelumineEditor* CFrame::getEditor() const { return editor_; }

bool CFrame::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFrame") == 0 || CViewContainer::isTypeOf(className);
}

const char* CFrame::getClassName() const { return "CFrame"; }

CView* CFrame::getModalView() const { return modalView_; }
CView* CFrame::getFocusView() const { return focusView_; }

void CFrame::setFocusView(CView* view) {
    if (view == focusView_ || gFocusChanging) return;
    gFocusChanging = true;
    CView* old = focusView_;
    focusView_ = view;
    if (view && view->wantsFocus()) view->setDirty(true);
    if (old) {
        if (old->wantsFocus()) old->setDirty(true);
        old->loseFocus();
    }
    gFocusChanging = false;
}

void CFrame::onViewRemoved(CView* view) {
    if (mouseOverView_ == view) mouseOverView_ = nullptr;
    if (focusView_ == view) focusView_ = nullptr;
}

void CFrame::addDirtyRect(const CRect& rect) {
    std::unique_lock<std::mutex> lock(pendingLock_);
    if (pending_->getCount() >= 64) {
        lock.unlock();
        setDirty(true);
        return;
    }
    for (int32_t i = 0; i < pending_->getCount(); ++i) {
        const CRect listed = pending_->getRect(i);
        if (listed == rect) return;
        if (listed.left <= rect.left && listed.top <= rect.top && rect.right <= listed.right &&
            rect.bottom <= listed.bottom)
            return;
    }
    pending_->addRect(rect);
}

float CFrame::getEditorSampleRate() const {
    // The editor type that reaches the plug-in object is not part of the toolkit yet: no editor, 44100.
    return 44100.0f;
}

}  // namespace Velum
