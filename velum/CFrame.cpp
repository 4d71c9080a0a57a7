/*
 * Acts as the root of the view tree and joins it to the platform window, the editor and the
 * offscreen image. Views report changed rectangles, which collect in pending_ until draw moves
 * them to drawing_, paints them and passes them on to the window. pendingLock_ guards pending_ and
 * dirty_, while other threads only raise the atomic foreignDirty_, which leads to a full redraw.
 * Mouse presses, moves and wheel turns go to a modal view ahead of the ordinary children. Keys try
 * the focus view first, and an unused Tab moves the focus.
 */
#include "velum/CFrame.h"

#include <cstring>

#include "CORE/CoreFile.h"
#include "velum/CDrawContext.h"
#include "velum/CFrameWin32.h"
#include "velum/CVelumineEditor.h"
#include "velum/CWin32Bitmap.h"

namespace Velum {

CDirtyRectHelper::CDirtyRectHelper(int32_t capacity)
    : rects_(new CRect[static_cast<size_t>(capacity > 0 ? capacity : 0)]()), capacity_(capacity > 0 ? capacity : 0) {}

CDirtyRectHelper::~CDirtyRectHelper() { delete[] rects_; }

// A rectangle that finds the list full is dropped without a sign, so the caller has to check the
// count first, as CFrame::addDirtyRect does.
void CDirtyRectHelper::addRect(const CRect& rect) {
    if (count_ < capacity_) rects_[count_++] = rect;
}

CRect CDirtyRectHelper::getRect(int32_t index) const {
    if (index < 0 || index >= count_) return CRect();
    return rects_[index];
}

// The storage only grows, and the old rectangles need no copying because the list is replaced as a
// whole. Between two lists of capacity 64 nothing is allocated.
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
    drawingLock_.create();
    // The frame is its own root, so it counts as attached from the start and is its own frame.
    attached_ = true;
    setFrame(this);
    platformFrame_ = CFrameWin32::create(this, size, static_cast<HWND>(parentWindow));
    offscreen_ = new CWin32Bitmap();
    offscreen_->create(static_cast<uint32_t>(static_cast<int32_t>(size.right - size.left)),
                       static_cast<uint32_t>(static_cast<int32_t>(size.bottom - size.top)));
    // The image's rows are stored bottom-up, so the canvas draws top-down through a negated stride.
    canvas_ = new CAggCanvas();
    canvas_->bindPixels(offscreen_->getPixels(), static_cast<unsigned>(offscreen_->getWidth()),
                        static_cast<unsigned>(offscreen_->getHeight()), -offscreen_->getRowBytes());
    // Makes the first draw paint the whole frame, as no rectangles have been listed yet.
    dirty_ = true;
}

CFrame::~CFrame() {
    // The modal view is detached without being released, since it belongs to whoever set it. This
    // must come before removeAll(true), which would release it with the other children.
    if (modalView_) CViewContainer::removeView(modalView_, false);
    modalView_ = nullptr;
    if (platformFrame_) platformFrame_->setCursor(kCursorDefault);
    // Cleared before the children go, so nothing reached during their removal can follow a pointer
    // to a released view.
    modalView_ = focusView_ = mouseOverView_ = nullptr;
    CViewContainer::removeAll(true);
    if (platformFrame_) platformFrame_->forget();
    platformFrame_ = nullptr;
    // The canvas points into the bitmap's pixels, so it goes before they are released.
    delete canvas_;
    canvas_ = nullptr;
    if (offscreen_) offscreen_->releasePixels();
    delete offscreen_;
    offscreen_ = nullptr;
    delete pending_;
    delete drawing_;
    drawingLock_.destroy();
}

// Drawing.

void CFrame::draw(CDrawContext* context) {
    if (!context) return;
    // Marks views took from other threads become rectangles here, on the GUI thread.
    const uint32_t marks = CView::foreignMarkCount();
    if (marks != seenForeignMarks_) {
        seenForeignMarks_ = marks;
        applyForeignMarks();
    }
    bool drew = false;
    drawingLock_.enter();
    if (CAggCanvas* canvas = context->getCanvas()) canvas->setMasterAlpha(1.0);
    {
        // The hand-over: the pending list is copied and emptied under its own lock, so a
        // listener adding a rectangle meanwhile lands either in this pass or in the next.
        std::lock_guard<std::mutex> lock(pendingLock_);
        // The exchange reads and clears the flag in one step. A mark set by another thread after
        // it stays up and causes another full pass.
        if (foreignDirty_.exchange(false, std::memory_order_acq_rel)) dirty_ = true;
        if (dirty_) {
            dirty_ = false;
            pending_->clear();
            // An empty drawing_ list together with drew stands for a full pass; the test for whole
            // further down relies on this.
            drawing_->clear();
            drew = true;
        } else {
            drawing_->assign(*pending_);
            pending_->clear();
        }
    }
    // pendingLock_ is free again here. A view that calls addDirtyRect while it draws takes the
    // same non-recursive mutex and would otherwise deadlock.
    if (drew) {
        drawRect(context, size_);
    } else {
        for (int32_t i = 0; i < drawing_->getCount(); ++i) drawRect(context, drawing_->getRect(i));
        drew = drawing_->getCount() > 0;
    }
    context->resetClipRect();
    drawingLock_.leave();
    // With nothing painted, the window is not invalidated either, so an idle pass causes no
    // further paint.
    if (!drew) return;
    // A window on an X server is sent only what was drawn; a headless one is shown whole.
    const bool whole = drawing_->getCount() == 0 || !platformFrame_ ||
                       qor_platform::nativeWindowId(platformFrame_->getWindowHandle()) == 0;
    if (whole) {
        invalidRect(size_);
        return;
    }
    for (int32_t i = 0; i < drawing_->getCount(); ++i) invalidRect(drawing_->getRect(i));
}

// Draws the views inside updateRect with the clip narrowed to it and to the caller's clip, then
// puts the old clip back. Without a context it makes a temporary one. The forget at the end
// balances either the remember or the new, so a borrowed context survives and a temporary one does
// not.
void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    CDrawContext* dc = context;
    if (dc)
        dc->remember();
    else
        dc = new CDrawContext(this, nullptr, platformFrame_ ? platformFrame_->getWindowHandle() : nullptr);
    CRect oldClip;
    dc->getClipRect(oldClip);
    CRect clip(updateRect);
    clip.bound(oldClip);
    dc->setClipRect(clip);
    if (updateRect.getWidth() > 0.0 && updateRect.getHeight() > 0.0) CViewContainer::drawRect(dc, updateRect);
    dc->setClipRect(oldClip);
    dc->forget();
}

CDrawContext* CFrame::createDrawContext() {
    return new CDrawContext(this, nullptr, platformFrame_ ? platformFrame_->getWindowHandle() : nullptr);
}

void CFrame::idle() {
    if (platformFrame_) platformFrame_->drawFrame();
}

// A full pending list sets the flag; it is read and written under the list's lock.
bool CFrame::isDirty() const {
    if (foreignDirty_.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(pendingLock_);
    return dirty_;
}

// Another thread can raise the mark but not clear it; its setDirty(false) is ignored. On the GUI
// thread, false clears only dirty_, so isDirty stays true while foreignDirty_ is up, until draw
// takes it.
void CFrame::setDirty(bool dirty) {
    if (std::this_thread::get_id() != guiThread_) {
        if (dirty) foreignDirty_.store(true, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> lock(pendingLock_);
    dirty_ = dirty;
}

void CFrame::invalidRect(const CRect& rect) {
    if (platformFrame_) platformFrame_->invalidRect(rect);
}

// Hands the whole area to the window and drops the frame's own mark. Rectangles already in
// pending_ stay listed for the next draw.
void CFrame::invalid() {
    invalidRect(size_);
    setDirty(false);
}

// From another thread the rectangle itself is not kept, only the request for a full redraw,
// because the list is filled on the GUI thread alone.
void CFrame::addDirtyRect(const CRect& rect) {
    if (std::this_thread::get_id() != guiThread_) {
        foreignDirty_.store(true, std::memory_order_release);
        return;
    }
    std::unique_lock<std::mutex> lock(pendingLock_);
    // The 64 must match the capacity given to pending_ in the constructor. With a larger number
    // here, addRect would drop rectangles unnoticed.
    if (pending_->getCount() >= 64) {
        // The whole frame is redrawn instead; the flag is set under the list's lock so the
        // hand-over in draw sees it together with the list.
        dirty_ = true;
        return;
    }
    // Skips a rectangle that a listed one already covers: with (0, 0, 100, 50) listed, (10, 10,
    // 20, 20) adds nothing. The other way round both are kept, since listed entries are not merged
    // or removed.
    for (int32_t i = 0; i < pending_->getCount(); ++i) {
        const CRect listed = pending_->getRect(i);
        if (listed == rect) return;
        if (listed.left <= rect.left && listed.top <= rect.top && rect.right <= listed.right &&
            rect.bottom <= listed.bottom)
            return;
    }
    pending_->addRect(rect);
}

void CFrame::copyPendingRects(CDirtyRectHelper& out) const {
    std::lock_guard<std::mutex> lock(pendingLock_);
    out.assign(*pending_);
}

// Identity and tree.

CVelumineEditor* CFrame::getEditor() const { return editor_; }

bool CFrame::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFrame") == 0 || CViewContainer::isTypeOf(className);
}

CView* CFrame::newCopy() const { return nullptr; }

const char* CFrame::getClassName() const { return "CFrame"; }

// Runs after each way of adding a view, so that a new child does not end up above keepOnTopView_.
void CFrame::keepOnTop() {
    if (keepOnTopView_) bringToFront(keepOnTopView_);
}

bool CFrame::addViewBefore(CView* view, CView* before) {
    const bool added = CViewContainer::addViewBefore(view, before);
    keepOnTop();
    return added;
}

bool CFrame::addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled) {
    const bool added = CViewContainer::addViewWithArea(view, mouseableArea, mouseEnabled);
    keepOnTop();
    return added;
}

bool CFrame::addView(CView* view) {
    const bool added = CViewContainer::addView(view);
    keepOnTop();
    return added;
}

// modalView_ is dropped before the container acts, because with release set the view may be gone
// afterwards. The focus and hover pointers are cleared in onViewRemoved.
bool CFrame::removeView(CView* view, bool release) {
    if (view == modalView_) modalView_ = nullptr;
    return CViewContainer::removeView(view, release);
}

bool CFrame::removeAll(bool release) {
    modalView_ = focusView_ = mouseOverView_ = nullptr;
    return CViewContainer::removeAll(release);
}

// Refuses a second modal view and a view that is already attached. modalView_ is set before
// addView, so the view already counts as modal while it is being attached. Null ends the modal
// state without releasing the view, which stays with the caller, and succeeds even when none was
// set.
bool CFrame::setModalView(CView* view) {
    if (view) {
        if (modalView_ || view->isAttached()) return false;
        modalView_ = view;
        return addView(view);
    }
    if (modalView_) CViewContainer::removeView(modalView_, false);
    modalView_ = nullptr;
    return true;
}

CView* CFrame::getModalView() const { return modalView_; }
CView* CFrame::getFocusView() const { return focusView_; }

// Platform window.

uint32_t CFrame::getTicks() const { return getTickCount(); }

// Answers true even without a platform window; the position is then 0, 0.
bool CFrame::getPosition(double& x, double& y) const {
    CPoint p(0, 0);
    if (platformFrame_) platformFrame_->getPosition(p);
    x = p.x;
    y = p.y;
    return true;
}

bool CFrame::setSize(double width, double height) {
    if (!platformFrame_) return false;
    const CRect rect(size_.left, size_.top, size_.left + width, size_.top + height);
    const bool answer = platformFrame_->setSize(rect) != 0;
    // Calls the container's version directly, because CFrame::setViewSize calls setSize and the
    // two would recurse without end.
    CViewContainer::setViewSize(size_, true);
    return answer;
}

void CFrame::setViewSize(const CRect& rect, bool invalidate) {
    setSize(rect.getWidth(), rect.getHeight());
    CViewContainer::setViewSize(rect, invalidate);
}

bool CFrame::getSize(CRect* out) const { return out ? getSize(*out) : false; }

bool CFrame::getSize(CRect& out) const { return platformFrame_ && platformFrame_->getSize(out) != 0; }

void CFrame::getLastMousePosition(CPoint& out) const { out = lastMousePosition_; }

// Gives the position from the last mouse event rather than asking the window, so it is only as
// fresh as that event.
bool CFrame::getCurrentMouseLocation(CPoint& out) const {
    out = lastMousePosition_;
    return true;
}

// Prefers the live state of the window and falls back to the buttons of the last event.
CMouseButtons CFrame::getCurrentMouseButtons() const {
    CMouseButtons live = 0;
    if (platformFrame_ && platformFrame_->getCurrentMouseButtons(live)) return live;
    return lastMouseButtons_;
}

void CFrame::setCursor(int32_t type) {
    if (platformFrame_) platformFrame_->setCursor(type);
}

IOSOptionMenu* CFrame::createOptionMenu() { return platformFrame_->createOptionMenu(this); }

IOSTextEdit* CFrame::createTextEdit(ITextEditCallback* textEdit) {
    return platformFrame_->createTextEdit(this, textEdit);
}

// Editor.

void CFrame::beginEdit(ParameterProperty* parameter) {
    if (editor_ && parameter) editor_->beginEdit(parameter);
}

void CFrame::endEdit(ParameterProperty* parameter) {
    if (editor_ && parameter) editor_->endEdit(parameter);
}

void CFrame::performEdit(ParameterProperty* parameter) {
    if (editor_ && parameter) editor_->performEdit(parameter);
}

// Without an editor the tempo is -1, which callers must not use as a real value.
float CFrame::getTempo() const { return editor_ ? editor_->getTempo() : -1.0f; }

CPoint& CFrame::windowToFramePoint(CPoint& point) const {
    if (editor_) {
        CPoint out;
        editor_->windowToFramePoint(point, out);
    }
    return point;
}

CRect& CFrame::windowToFrameRect(CRect& rect) const {
    if (editor_) {
        CRect out;
        editor_->windowToFrameRect(rect, out);
    }
    return rect;
}

CRect& CFrame::frameToWindowRect(CRect& rect) const {
    if (editor_) {
        CRect out;
        editor_->frameToWindowRect(rect, out);
    }
    return rect;
}

// Adds the origin of each parent between view and ancestor; the origin of ancestor itself is left
// out. With parents at (10, 20) and (5, 5) below ancestor, a rectangle at (0, 0) moves to (15,
// 25). If ancestor is not among the parents, the walk runs up to the root. A null view leaves rect
// as it is.
CRect& CFrame::offsetRectToAncestor(const CView* ancestor, const CView* view, CRect& rect) {
    for (const CView* p = view ? view->getParentView() : nullptr; p && p != ancestor; p = p->getParentView()) {
        const CRect& origin = const_cast<CView*>(p)->getViewSize();
        rect.offset(origin.left, origin.top);
    }
    return rect;
}

// Mouse and wheel.

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CMouseButtons& pressed) {
    CMouseButtons buttons = pressed;
    // Control with the left button counts as a middle click. The value is replaced, not extended,
    // so other buttons and modifiers are lost too.
    if ((buttons & kLButton) && (buttons & kControl)) buttons = kMButton;
    lastMouseButtons_ = buttons;
    lastMousePosition_ = where;
    mouseDownView_ = nullptr;
    // A press outside the focus view takes its focus away. This happens before the press is passed
    // on, so the view that receives it can take the focus afterwards.
    if (focusView_) {
        CPoint local(where);
        focusView_->frameToLocal(local);
        if (!focusView_->hitTest(local, buttons)) setFocusView(nullptr);
    }
    // While a modal view is up, a press it misses or refuses ends here and never reaches the other
    // children.
    if (modalView_) {
        CPoint p(where);
        if (modalView_->hitTest(p, buttons) && modalView_->onMouseDown(p, buttons) == kMouseEventHandled) {
            mouseDownView_ = modalView_;
            return kMouseEventHandled;
        }
        return kMouseEventNotHandled;
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    lastMouseButtons_ = buttons;
    lastMousePosition_ = where;
    // The view that took the press is told that the mouse left if the release falls outside it.
    // The edges count as inside: for a view from 10 to 50 across, a release at 50 sends no exit
    // and one at 51 does. The container still handles the release afterwards.
    if (mouseDownView_) {
        const CRect& r = mouseDownView_->getViewSize();
        if (where.x < r.left || where.x > r.right || where.y < r.top || where.y > r.bottom) {
            CPoint p(where);
            mouseDownView_->onMouseExited(p, buttons);
        }
    }
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    lastMouseButtons_ = buttons;
    lastMousePosition_ = where;
    if (modalView_) return modalView_->onMouseMoved(where, buttons);
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    if (mouseOverView_) {
        mouseOverView_->onMouseExited(where, buttons);
        mouseOverView_ = nullptr;
    }
    return kMouseEventHandled;
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// The axis is ignored, so a horizontal turn reaches the views just like a vertical one.
bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis&, const float& distance, const CMouseButtons& buttons) {
    lastMouseButtons_ = buttons;
    lastMousePosition_ = where;
    if (modalView_) {
        if (takesMouse(modalView_, where, buttons) && modalView_->onWheel(where, distance, buttons)) {
            mouseDownView_ = modalView_;
            return true;
        }
        return false;
    }
    // Goes from the last child to the first, so a view added later, which lies on top, is asked
    // before those beneath it. The first one to use the turn ends the search and becomes
    // mouseDownView_.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!takesMouse(child, where, buttons)) continue;
        if (child->onWheel(where, distance, buttons)) {
            mouseDownView_ = child;
            return true;
        }
    }
    return false;
}

// Keys and focus.

int32_t CFrame::onKeyDown(CKeyCode& key) {
    int32_t answer = -1;
    if (focusView_) answer = focusView_->onKeyDown(key);
    if (answer == -1 && modalView_) answer = modalView_->onKeyDown(key);
    if (answer == -1) answer = CViewContainer::onKeyDown(key);
    if (answer != -1) return answer;
    if (key.virt == VKEY_TAB) return advanceNextFocusView(focusView_, (key.modifier & MODIFIER_SHIFT) != 0) ? 1 : -1;
    return -1;
}

// Unlike key presses, releases are not offered to the container, and Tab has no special part here.
int32_t CFrame::onKeyUp(CKeyCode& key) {
    int32_t answer = -1;
    if (focusView_) answer = focusView_->onKeyUp(key);
    if (answer == -1 && modalView_) answer = modalView_->onKeyUp(key);
    return answer;
}

// focusView_ changes before the old view hears loseFocus, so that view already sees the new state.
// If its handler calls setFocusView again, gFocusChanging makes the nested call return at once and
// the outer choice stands.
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

// When no further child takes the focus, it is cleared and the answer is false. onKeyDown then
// returns -1 for the Tab, leaving the key to its caller.
bool CFrame::advanceFromDirectChild(CView* child, bool reverse) {
    if (CViewContainer::advanceNextFocusView(child, reverse)) return true;
    setFocusView(nullptr);
    return false;
}

bool CFrame::advanceNextFocusView(CView* current, bool reverse) {
    // A modal container moves the focus among its own children only. A modal view that is no
    // container takes the focus once, and a further Tab from it is reported as unused.
    if (modalView_) {
        if (CViewContainer* modal = dynamic_cast<CViewContainer*>(modalView_))
            return modal->advanceNextFocusView(current, reverse);
        if (current == modalView_) return false;
        setFocusView(modalView_);
        return true;
    }
    if (!current) current = focusView_;
    if (!current) return CViewContainer::advanceNextFocusView(nullptr, reverse);
    if (current->getParentView() == this) return advanceFromDirectChild(current, reverse);
    CView* child = current;
    // Climbs from the current view towards the frame, asking each container to go on after the
    // child the climb came from. For a view in B, B in A and A in the frame, B searches after the
    // view, A after B, and the frame after A.
    for (CView* p = current->getParentView(); p; child = p, p = p->getParentView()) {
        if (p == this) return advanceFromDirectChild(child, reverse);
        CViewContainer* container = dynamic_cast<CViewContainer*>(p);
        if (!container) break;
        if (container->advanceNextFocusView(child, reverse)) return true;
    }
    // Reached when a parent is no container or the chain ends without meeting this frame.
    return CViewContainer::advanceNextFocusView(current, reverse);
}

float CFrame::getEditorSampleRate() const {
    // The editor type that reaches the plug-in object is not part of the toolkit yet: no editor, 44100.
    return 44100.0f;
}

}  // namespace Velum
