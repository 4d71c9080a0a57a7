/*
 * Keeps an ordered list of child views and passes drawing, pointer, drag, key and focus calls on
 * to them. List order is depth: drawing runs from first to last, while hit tests and pointer and
 * key events run from last to first, so the child painted on top is asked first. Child rectangles
 * are relative to the container's top left corner, so points going down lose its origin and
 * invalid areas going up gain it. Three slots remember the hovered, pressed and dragged-over child
 * between events, and removing a child clears them.
 */
#include "velum/CViewContainer.h"

#include <vector>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velum/CBitmap.h"
#include "velum/CControl.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

const char kMsgCheckIfViewContainer[] = "kMsgCheckIfViewContainer";

// Downcasts by class name, so a class that answers to this name must derive from CViewContainer
// for the static_cast to hold. Null gives null, which lets callers pass parent_ unchecked.
static CViewContainer* asContainer(CView* view) {
    if (view && view->isTypeOf("CViewContainer")) return static_cast<CViewContainer*>(view);
    return nullptr;
}

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
    setFrame(frame);
    setBackground(background);
}

// Asks each child for its own copy and leaves out a child that returns null. The hover, drag and
// press slots stay null, since they would otherwise point at the other container's children.
CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other),
      backgroundColor_(other.backgroundColor_),
      backgroundOffset_(other.backgroundOffset_),
      mode_(other.mode_) {
    for (CView* child : other.children_) {
        CView* copy = child->newCopy();
        if (copy && !copy->isAttached()) children_.push_back(copy);
    }
}

CViewContainer::~CViewContainer() {
    mouseOverView_ = dragOverView_ = mouseDownView_ = nullptr;
    // The list is emptied before the children are told, so a callback that looks at this container
    // finds no children instead of a half-released list.
    std::list<CView*> children;
    children.swap(children_);
    for (CView* child : children) {
        if (attached_) child->removed(this);
        child->forget();
    }
}

// Answers the container query itself, then offers other messages to the children until one answers
// 1. Without such an answer the result is that of the last child asked, or 0 when there are none.
int32_t CViewContainer::notify(IMessageResponder* sender, const char* message) {
    if (message == kMsgCheckIfViewContainer) return 1;
    int32_t answer = 0;
    for (CView* child : children_) {
        answer = child->notify(sender, message);
        if (answer == 1) break;
    }
    return answer;
}

// Children: ownership of the caller's reference passes to the container.

bool CViewContainer::addView(CView* view) {
    if (!view || view->isAttached()) return false;
    children_.push_back(view);
    // In a container that is not attached yet the view waits in the list until attached() reaches
    // it.
    if (attached_) {
        view->attached(this);
        view->setDirty(true);
    }
    return true;
}

bool CViewContainer::addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled) {
    if (!view || !addView(view)) return false;
    view->setMouseEnabled(mouseEnabled);
    view->setMouseableArea(mouseableArea);
    return true;
}

bool CViewContainer::addViewBefore(CView* view, CView* before) {
    if (!view || view->isAttached()) return false;
    children_.insert(std::find(children_.begin(), children_.end(), before), view);
    return true;
}

void CViewContainer::bringToFront(CView* view) {
    auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end()) return;
    children_.erase(it);
    children_.push_back(view);
}

// Takes the view out of the list before telling it, and gives up the reference last, as that may
// destroy the view. A view that is not a child gives false.
bool CViewContainer::removeView(CView* view, bool release) {
    if (view == mouseOverView_) mouseOverView_ = nullptr;
    auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end()) return false;
    // A removed child must not stay behind in the slots that later events use.
    if (view == mouseDownView_) mouseDownView_ = nullptr;
    if (view == dragOverView_) dragOverView_ = nullptr;
    children_.erase(it);
    if (attached_) view->removed(this);
    if (release) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool release) {
    mouseOverView_ = dragOverView_ = mouseDownView_ = nullptr;
    std::list<CView*> children;
    children.swap(children_);
    for (CView* child : children) {
        if (attached_) child->removed(this);
        if (release) child->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const {
    return std::find(children_.begin(), children_.end(), view) != children_.end();
}

int64_t CViewContainer::getNbViews() const { return static_cast<int64_t>(children_.size()); }

// Walks the list, as std::list has no indexing. Index 0 is the rearmost child and an index past
// the end gives null; with three children, index 2 counts down 2, 1, 0 and returns the third.
CView* CViewContainer::getView(int64_t index) const {
    if (index < 0) return nullptr;
    for (CView* child : children_)
        if (index-- == 0) return child;
    return nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    if (!frame_ || !visible_) return nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisibleInParent() || !child->hitTest(where, kAllButtons)) continue;
        if (deep) {
            if (CViewContainer* sub = asContainer(child)) {
                // The nested call needs the point relative to sub: with sub at left 30, top 10,
                // the point (50, 25) becomes (20, 15). Its answer is final, so null comes back
                // when sub has no child there.
                const CRect& s = sub->getViewSize();
                return sub->getViewAt(CPoint(where.x - s.left, where.y - s.top), deep);
            }
        }
        return child;
    }
    return nullptr;
}

// Finds the innermost container under the point, going by mouseable areas rather than hitTest.
// When no nested container is found, or deep is false, the answer is this container.
CViewContainer* CViewContainer::getContainerAt(const CPoint& where, bool deep) {
    if (!frame_) return nullptr;
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        const CRect& a = child->getMouseableArea();
        if (!child->isVisibleInParent()) continue;
        if (local.x < a.left || local.x > a.right || local.y < a.top || local.y > a.bottom) continue;
        CViewContainer* sub = asContainer(child);
        if (deep && sub) return sub->getContainerAt(local, deep);
        // The topmost child under the point decides, even a plain view: it covers whatever
        // containers lie behind it.
        break;
    }
    return this;
}

bool CViewContainer::hitTestSubViews(const CPoint& where, const CMouseButtons& buttons) {
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->hitTest(local, buttons)) return true;
    return false;
}

bool CViewContainer::checkUpdateChild(CView* child, const CRect& rect) const {
    return child->checkUpdate(rect) && child->isVisibleInParent();
}

// Background and drawing.

void CViewContainer::setBackgroundColor(const CColor& color) {
    backgroundColor_ = color;
    setDirty(true);
}

CColor CViewContainer::getBackgroundColor() const { return backgroundColor_; }
void CViewContainer::setBackgroundOffset(const CPoint& offset) { backgroundOffset_ = offset; }
const CPoint& CViewContainer::getBackgroundOffset() const { return backgroundOffset_; }
void CViewContainer::setMode(uint8_t mode) { mode_ = mode; }

// Paints the bitmap if there is one, otherwise a plain filled rectangle. A transparent container
// without a bitmap paints nothing, so what lies behind it shows through.
void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    if (background_) {
        CRect saved;
        context->getClipRect(saved);
        CRect clip(rect);
        // Keeps the painting within both the requested part and the caller's clip. The bitmap is
        // still placed over the whole area, so its position does not depend on which part is
        // redrawn.
        clip.bound(saved);
        context->setClipRect(clip);
        const CRect area(0, 0, size_.getWidth(), size_.getHeight());
        if (transparency_)
            background_->drawTransparent(context, area, backgroundOffset_);
        else
            background_->draw(context, area, backgroundOffset_);
        context->setClipRect(saved);
    } else if (!transparency_) {
        context->setFillColor(backgroundColor_);
        context->setFrameColor(backgroundColor_);
        context->drawRect(rect, kDrawFilledAndStroked);
    }
}

// Moves the drawing origin to the container's corner and keeps the former one in saved, which must
// go to popChildOffset once the children are drawn. Offsets add up through nesting: a container at
// 10 inside one at 20 draws from 30.
void CViewContainer::pushChildOffset(const CViewContainer* container, SavedOffsets& saved, CDrawContext* context) {
    saved.offset = context->offset;
    saved.globalOffset = context->globalOffset;
    const CRect& s = container->size_;
    // Moves by whole pixels: a left edge of 10.6 shifts the origin by 10, one of -0.5 by -1.
    const double dx = std::floor(s.left), dy = std::floor(s.top);
    context->offset.x += dx;
    context->offset.y += dy;
    context->globalOffset.x += dx;
    context->globalOffset.y += dy;
}

// Puts back the saved values rather than subtracting, so no floating-point error builds up.
void CViewContainer::popChildOffset(const SavedOffsets& saved, CDrawContext* context) {
    context->offset = saved.offset;
    context->globalOffset = saved.globalOffset;
}

// Draws the background, then the children from back to front. updateRect is in the parent's
// coordinates, like size_. Clip and offsets must be back at the caller's values on return, because
// the parent goes on to draw siblings with the same context.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect savedClip;
    context->getClipRect(savedClip);
    SavedOffsets saved;
    pushChildOffset(this, saved, context);

    CRect local(updateRect);
    // For a container at (20, 30), an update rectangle of (25, 30, 60, 80) becomes (5, 0, 40, 50),
    // in the coordinates the children use.
    local.offset(-size_.left, -size_.top);
    CRect clipped(local);
    CRect current;
    clipped.bound(context->getClipRect(current));
    context->setClipRect(clipped);

    drawBackgroundRect(context, local);

    for (CView* child : children_) {
        if (!checkUpdateChild(child, local) || !child->isVisibleInParent()) continue;
        // A child may paint only where its own rectangle meets the update area; if they do not
        // meet, it is skipped.
        CRect childClip(child->getViewSize());
        childClip.bound(clipped);
        if (childClip.getWidth() == 0.0 || childClip.getHeight() == 0.0) continue;
        context->setClipRect(childClip);
        child->drawRect(context, clipped);
    }

    popChildOffset(saved, context);
    context->setClipRect(savedClip);
}

void CViewContainer::draw(CDrawContext* context) { CViewContainer::drawRect(context, size_); }

// A dirty child counts only if it is visible and partly inside the container. A child at (120, 0,
// 150, 20) in a container 100 wide has no area left after the cut, so its flag does not make the
// container dirty.
bool CViewContainer::isDirty() const {
    if (dirty_) return true;
    const CRect area(0, 0, size_.getWidth(), size_.getHeight());
    for (CView* child : children_) {
        if (!child->isDirty() || !child->isVisibleInParent()) continue;
        CRect r(child->getViewSize());
        r.bound(area);
        if (r.getWidth() > 0.0 && r.getHeight() > 0.0) return true;
    }
    return false;
}

// Takes a rectangle in the children's coordinates, shifts it into the parent's and cuts it to the
// container before passing it up. A parent container repeats this; one without a parent hands the
// result to the frame.
void CViewContainer::invalidRect(const CRect& rect) {
    if (!visible_) return;
    CRect r(rect);
    r.offset(size_.left, size_.top);
    r.bound(size_);
    if (r.isEmpty()) return;
    if (parent_)
        parent_->invalidRect(r);
    else if (frame_)
        frame_->invalidRect(r);
}

void CViewContainer::invalid() {
    if (!visible_) return;
    if (parent_)
        parent_->invalidRect(size_);
    else if (frame_)
        frame_->invalidRect(size_);
}

bool CViewContainer::invalidateDirtyViews() {
    if (!visible_) return true;
    // Redrawing the whole rectangle covers the children too, so they need no walk of their own.
    if (dirty_) {
        invalid();
        return true;
    }
    for (CView* child : children_) {
        if (!child->isDirty() || !child->isVisibleInParent()) continue;
        if (CViewContainer* sub = asContainer(child))
            sub->invalidateDirtyViews();
        else
            child->setDirty(true);
    }
    return true;
}

void CViewContainer::applyForeignMarks() {
    // A copy, each held: a change applied here may add or remove views.
    const std::vector<CView*> children(children_.begin(), children_.end());
    for (CView* child : children) child->remember();
    for (CView* child : children) {
        if (child->takeForeignMark()) child->applyForeignMark();
        // Entered whether or not the container's own mark was raised, since a mark further down
        // does not show here.
        if (CViewContainer* sub = asContainer(child)) sub->applyForeignMarks();
    }
    // Released only after the whole walk, so a child taken out by an earlier change is still valid
    // at its turn.
    for (CView* child : children) child->forget();
}

void CViewContainer::setChildrenVisible(bool visible) {
    for (CView* child : children_) child->setVisible(visible);
}

// Writes the same state into every child, so showing the container also shows children that had
// been hidden one by one. setVisibleWithChildren can leave them alone.
void CViewContainer::setVisible(bool visible) {
    setChildrenVisible(visible);
    CView::setVisible(visible);
}

void CViewContainer::setVisibleWithChildren(bool visible, bool withChildren) {
    if (withChildren) setChildrenVisible(visible);
    CView::setVisible(visible);
}

// Cuts a local rectangle by this container and those above it, then returns it in local
// coordinates. With size_ (10, 10, 110, 110) and no further cut above, (0, 0, 200, 50) becomes
// (10, 10, 210, 60), is cut to (10, 10, 110, 60) and returns as (0, 0, 100, 50).
CRect& CViewContainer::getVisibleRect(CRect& out, const CRect& rect) const {
    // Working on a copy lets out and rect be the same object, as in the calls below.
    CRect r(rect);
    r.offset(size_.left, size_.top);
    r.bound(size_);
    // Ends the climb at the frame, which would otherwise call itself through frame_ without end.
    if (frame_ != this) {
        if (CViewContainer* parent = asContainer(parent_))
            parent->getVisibleRect(r, r);
        else if (frame_)
            frame_->getVisibleRect(r, r);
    }
    r.offset(-size_.left, -size_.top);
    return out = r;
}

// Geometry, focus and tree membership.

void CViewContainer::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    CViewContainer::parentSizeChanged();
}

void CViewContainer::parentSizeChanged() {
    for (CView* child : children_) child->parentSizeChanged();
}

// Removes the origin of this container and of each container above it, changing the point in
// place. x = 35, with this one at 10 inside one at 20, gives 25 and then 5; localToFrame goes the
// other way.
CPoint& CViewContainer::frameToLocal(CPoint& point) const {
    point.x -= size_.left;
    point.y -= size_.top;
    if (CViewContainer* parent = asContainer(parent_)) return parent->frameToLocal(point);
    return point;
}

CPoint& CViewContainer::localToFrame(CPoint& point) const {
    point.x += size_.left;
    point.y += size_.top;
    if (CViewContainer* parent = asContainer(parent_)) return parent->localToFrame(point);
    return point;
}

void CViewContainer::loseFocus() {
    for (CView* child : children_) child->loseFocus();
}

void CViewContainer::takeFocus() {
    for (CView* child : children_) child->takeFocus();
}

bool CViewContainer::attached(CView* parent) {
    if (attached_) return false;
    // The frame comes first, since a nested container takes its own from this one through
    // parent->getFrame().
    setFrame(parent ? parent->getFrame() : nullptr);
    for (CView* child : children_) child->attached(this);
    return CView::attached(parent);
}

bool CViewContainer::removed(CView* parent) {
    for (CView* child : children_) child->removed(this);
    return CView::removed(parent);
}

bool CViewContainer::isTypeOf(const char* className) const {
    return std::strcmp(className, "CViewContainer") == 0 || CView::isTypeOf(className);
}

CView* CViewContainer::newCopy() const { return new CViewContainer(*this); }
const char* CViewContainer::getClassName() const { return "CViewContainer"; }

// Gives the focus to the next child after current that wants it, or to the first such child when
// current is null. current must be a direct child. The end of the list gives false instead of
// wrapping round, so the caller decides where to go on.
bool CViewContainer::advanceNextFocusView(CView* current, bool reverse) {
    auto visit = [&](auto begin, auto end) {
        auto it = begin;
        if (current) {
            it = std::find(begin, end, current);
            if (it == end) return false;
            ++it;
        }
        for (; it != end; ++it) {
            CView* candidate = *it;
            if (candidate->wantsFocus()) {
                if (frame_) frame_->setFocusView(candidate);
                return true;
            }
            // A container that does not want the focus itself is searched from its own start, in
            // the same direction.
            if (CViewContainer* sub = asContainer(candidate))
                if (sub->advanceNextFocusView(nullptr, reverse)) return true;
        }
        return false;
    };
    return reverse ? visit(children_.rbegin(), children_.rend()) : visit(children_.begin(), children_.end());
}

// Events.

bool CViewContainer::takesMouse(CView* child, const CPoint& local, const CMouseButtons& buttons) const {
    return child->isVisibleInParent() && child->getMouseEnabled() && child->hitTest(local, buttons) &&
           child->getEnabled();
}

CView* CViewContainer::childUnder(const CPoint& local) const { return getViewAt(local, false); }

// Keeps mouseOverView_ in step with the pointer. The old child hears the exit before the new one
// hears the entry, and nothing is sent while the pointer stays on the same child.
void CViewContainer::trackPointer(const CPoint& local, const CMouseButtons& buttons) {
    CView* under = childUnder(local);
    if (under == mouseOverView_) return;
    CPoint p(local);
    if (mouseOverView_) mouseOverView_->onMouseExited(p, buttons);
    // Handlers take the point by reference and may change it, so it is set again for the second
    // call.
    p = local;
    if (under) under->onMouseEntered(p, buttons);
    mouseOverView_ = under;
}

// Offers the press from front to back until a child takes it. A child that answers
// kMouseEventHandled is kept in mouseDownView_ for the later moves and release; one that needs
// neither empties the slot.
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (children_.empty()) return kMouseEventNotHandled;
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!takesMouse(child, local, buttons)) continue;
        // With any bit of 0xF0 set, a control's listener is asked first: buttons of 0x21 leave
        // 0x20 and ask it, 0x01 leaves 0 and goes straight to the child. A nonzero answer uses up
        // the press.
        if ((buttons & 0xF0) && child->isTypeOf("CControl")) {
            CControl* control = static_cast<CControl*>(child);
            CControlListener* listener = control->getListener();
            if (listener && listener->controlModifierClicked(control, buttons) != 0) {
                mouseDownView_ = nullptr;
                return kMouseEventHandled;
            }
        }
        CPoint p(local);
        const CMouseEventResult result = child->onMouseDown(p, buttons);
        if (result == kMouseEventHandled) {
            mouseDownView_ = child;
            return result;
        }
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
            mouseDownView_ = nullptr;
            return result;
        }
    }
    return kMouseEventNotHandled;
}

// The release goes to the child held in mouseDownView_ wherever the pointer is by now, and that
// child's own answer is ignored.
CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    if (!mouseDownView_) return kMouseEventNotHandled;
    CView* view = mouseDownView_;
    CPoint p = toLocal(where);
    view->onMouseUp(p, buttons);
    mouseDownView_ = nullptr;
    return kMouseEventHandled;
}

// The pressed child gets the move first, even with the pointer outside it, so a drag can go on
// past its edges. Only if it does not answer kMouseEventHandled are the children under the pointer
// asked.
CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    const CPoint local = toLocal(where);
    CMouseEventResult downAnswer = kMouseEventNotHandled;
    CMouseEventResult answer = kMouseEventNotHandled;
    bool taken = false;
    if (mouseDownView_) {
        CPoint p(local);
        downAnswer = mouseDownView_->onMouseMoved(p, buttons);
        taken = downAnswer == kMouseEventHandled;
    }
    if (!taken) {
        for (auto it = children_.rbegin(); it != children_.rend() && !taken; ++it) {
            CView* child = *it;
            if (!takesMouse(child, local, buttons)) continue;
            CPoint p(local);
            taken = child->onMouseMoved(p, buttons) == kMouseEventHandled;
        }
    }
    if (taken)
        answer = kMouseEventHandled;
    else if (mouseDownView_)
        answer = downAnswer;
    // Runs whatever the answer was, so hovering follows the pointer even during a press.
    trackPointer(local, buttons);
    return answer;
}

CMouseEventResult CViewContainer::onMouseEntered(CPoint& where, const CMouseButtons& buttons) {
    trackPointer(toLocal(where), buttons);
    return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    if (mouseOverView_) {
        CView* view = mouseOverView_;
        // Cleared before the call, so code run by the handler finds no hovered child.
        mouseOverView_ = nullptr;
        view->onMouseExited(where, buttons);
    }
    return kMouseEventNotImplemented;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// Offers the wheel from front to back to children that take the mouse and have the wheel enabled;
// one that returns false lets the next one behind it try.
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CMouseButtons& buttons) {
    if (children_.empty()) return false;
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!takesMouse(child, local, buttons) || !child->isWheelEnabled()) continue;
        if (child->onWheel(local, axis, distance, buttons)) {
            mouseDownView_ = child;
            return true;
        }
    }
    return false;
}

void CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
    if (!frame_) return;
    const CPoint local = toLocal(where);
    if (dragOverView_) dragOverView_->onDragLeave(drag, local);
    dragOverView_ = childUnder(local);
    if (dragOverView_) dragOverView_->onDragEnter(drag, local);
}

// Turns moves over the container into calls for its children. Crossing from one child to another
// sends a leave and an enter but no move; a move goes out only while the target stays the same.
void CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
    if (!frame_) return;
    const CPoint local = toLocal(where);
    CView* under = childUnder(local);
    if (under != dragOverView_) {
        if (dragOverView_) dragOverView_->onDragLeave(drag, local);
        if (under) under->onDragEnter(drag, local);
        dragOverView_ = under;
    } else if (dragOverView_) {
        dragOverView_->onDragMove(drag, local);
    }
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
    if (!frame_) return;
    const CPoint local = toLocal(where);
    if (dragOverView_) dragOverView_->onDragLeave(drag, local);
    dragOverView_ = nullptr;
}

// Looks the target up again instead of relying on the slot, as the pointer may have moved since
// the last drag event.
bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    if (!frame_) return false;
    const CPoint local = toLocal(where);
    CView* under = childUnder(local);
    if (under != dragOverView_) {
        if (dragOverView_) dragOverView_->onDragLeave(drag, local);
        dragOverView_ = under;
    }
    if (!under) {
        dragOverView_ = nullptr;
        return false;
    }
    const bool answer = under->onDrop(drag, local);
    // The leave follows the drop so that the target can end its drag state; the drop's own answer
    // is passed up.
    under->onDragLeave(drag, local);
    dragOverView_ = nullptr;
    return answer;
}

// An answer of -1 means not handled. Any other answer, 0 included, ends the search, so children
// further back do not see the key.
int32_t CViewContainer::onKeyDown(CKeyCode& key) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        const int32_t answer = (*it)->onKeyDown(key);
        if (answer != -1) return answer;
    }
    return -1;
}

int32_t CViewContainer::onKeyUp(CKeyCode& key) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        const int32_t answer = (*it)->onKeyUp(key);
        if (answer != -1) return answer;
    }
    return -1;
}

}  // namespace Velum
