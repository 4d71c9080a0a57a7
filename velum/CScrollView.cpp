/*
 * Shows a window onto content larger than the view. CScrollView keeps the bars and an inner
 * CScrollContainer as its own children and passes calls about content views on to the container. A
 * bar change arrives in valueChanged, which turns the bar's 0 to 1 value into a pixel offset and
 * hands it to placeAt. The container then moves its children at once, or a part of the way in each
 * drawRect, staying dirty until the target is less than a pixel away. The axes differ in sign:
 * scrolling right makes the x offset negative, scrolling down makes the y offset positive.
 */
#include "velum/CScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velum/CDrawContext.h"

namespace Velum {

namespace {

// Share of the remaining distance covered by one draw. A distance of 10 shrinks to 7, then 4.9,
// then 3.43, so the movement slows down towards its end.
constexpr double kSmoothStep = 0.3;

// Shifts the view and its mouse area by the same amount. The area is read before setViewSize
// because that call may replace it, as CScrollViewScrollbar::setViewSize does; reading it
// afterwards could shift an area that has already moved.
void moveView(CView* view, double dx, double dy, bool invalidate) {
    CRect r(view->getViewSize());
    r.offset(dx, dy);
    CRect area(view->getMouseableArea());
    area.offset(dx, dy);
    view->setViewSize(r, invalidate);
    view->setMouseableArea(area);
}

}  // namespace

// Scroll container.

CScrollContainer::CScrollContainer(const CRect& size, CFrame* frame, CBitmap* background, const CRect& containerSize,
                                   IScrollContainerDrawer* drawer)
    : CViewContainer(size, frame, background), containerSize_(containerSize), drawer_(drawer) {
    transparency_ = true;
}

CScrollContainer::CScrollContainer(const CScrollContainer& other)
    : CViewContainer(other), containerSize_(other.containerSize_), current_(other.current_) {}

bool CScrollContainer::isTypeOf(const char* className) const {
    return std::strcmp(className, "CScrollContainer") == 0 || CViewContainer::isTypeOf(className);
}

CView* CScrollContainer::newCopy() const { return new CScrollContainer(*this); }

// Moves the children only by the difference between the new offset and applied_, so calling it
// again with an unchanged offset does nothing. The offset is floored to whole pixels and limited
// by the container size: for a container of (0, 0, 500, 800), x stays within -500 to 500 and y
// within 0 to 800. With applied_ at (0, 0) and current_ at (-30.6, 40.2), the children move by -31
// and -40.
void CScrollContainer::applyOffset() {
    const CRect& c = containerSize_;
    const double ax = std::min(c.right, std::max(2.0 * c.left - c.right, std::floor(current_.x)));
    const double ay = std::min(c.bottom, std::max(c.top, std::floor(current_.y)));
    const double dx = ax - applied_.x;
    const double dy = applied_.y - ay;
    if (dx == 0.0 && dy == 0.0) return;
    for (CView* child : children_) moveView(child, dx, dy, false);
    // Must always match where the children really are, since the next call and addView both work
    // from it.
    applied_ = CPoint(ax, ay);
    if (transparency_) setDirty(true);
}

// Without immediate, only the target changes and no child moves yet. The way there is made in
// drawRect, so the caller must also mark the container dirty.
void CScrollContainer::placeAt(double x, double y, bool immediate) {
    target_ = CPoint(x, y);
    if (immediate) {
        current_ = target_;
        applyOffset();
    }
}

// Cuts the point only from above; a negative x is the normal case for scrolled content and passes
// through. The lower limits are set in applyOffset.
void CScrollContainer::setScrollOffset(CPoint& point, bool immediate) {
    point.x = std::min(containerSize_.getWidth(), point.x);
    point.y = std::min(containerSize_.getHeight(), point.y);
    placeAt(point.x, point.y, immediate);
    setDirty(true);
}

void CScrollContainer::setContainerSize(const CRect& rect) {
    containerSize_ = rect;
    current_ = CPoint(std::min(rect.getWidth(), current_.x), std::min(rect.getHeight(), current_.y));
    // Ends a smooth scroll that is still under way, so it cannot run on to a target meant for the
    // old size.
    target_ = current_;
    applyOffset();
    setDirty(true);
}

void CScrollContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    bool stepped = false;
    // Truncation makes any distance below one pixel count as arrived. From a distance of 10 this
    // takes seven steps, down to about 0.82, and current_ then stays there without snapping to the
    // target.
    if (std::trunc(std::fabs(target_.x - current_.x)) != 0.0 || std::trunc(std::fabs(target_.y - current_.y)) != 0.0) {
        current_.x += kSmoothStep * (target_.x - current_.x);
        current_.y += kSmoothStep * (target_.y - current_.y);
        // Has to come before the painting below, so that the children are drawn at their new
        // places in this same pass.
        applyOffset();
        stepped = true;
    }

    // Saved before the child offset is pushed and set again after it is popped, so the caller gets
    // its clip back unchanged.
    CRect savedClip;
    context->getClipRect(savedClip);
    SavedOffsets saved;
    pushChildOffset(this, saved, context);

    // The update rect is first cut to this view and then moved so that its top left corner is the
    // origin, because the children's rects are relative to the container.
    CRect local(updateRect);
    local.bound(size_);
    local.offset(-size_.left, -size_.top);
    CRect current;
    local.bound(context->getClipRect(current));
    context->setClipRect(local);
    drawBackgroundRect(context, local);
    for (CView* child : children_) {
        if (!checkUpdateChild(child, local) || !child->isVisible()) continue;
        CRect childClip(child->getViewSize());
        childClip.bound(local);
        // A child with no area left inside the update rect is not drawn at all.
        if (childClip.getWidth() == 0.0 || childClip.getHeight() == 0.0) continue;
        context->setClipRect(childClip);
        child->drawRect(context, local);
    }
    popChildOffset(saved, context);
    context->setClipRect(savedClip);
    // After a step the container stays dirty, which brings on the next draw and with it the next
    // step. The first draw that finds less than a pixel to go clears the flag and ends the
    // movement.
    setDirty(stepped);
}

void CScrollContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    if (drawer_) {
        CRect r(rect);
        r.offset(current_.x, current_.y);
        drawer_->drawBackground(context, r);
    } else {
        CViewContainer::drawBackgroundRect(context, rect);
    }
}

// A dirty child counts only if part of it lies inside the container, so content that is scrolled
// out of sight does not cause redraws. The child's rect is moved into the coordinates of size_
// before the two are compared.
bool CScrollContainer::isDirty() const {
    if (dirty_) return true;
    for (CView* child : children_) {
        if (!child->isDirty()) continue;
        CRect r(child->getViewSize());
        r.offset(size_.left, size_.top);
        r.bound(size_);
        if (r.getWidth() > 0.0 && r.getHeight() > 0.0) return true;
    }
    return false;
}

// The view comes in at its content position and is shifted to line up with children that are
// already scrolled. With applied_ at (0, 40), a view whose top is 100 ends up at 60. A view that
// the base class refuses is not moved.
bool CScrollContainer::addView(CView* view) {
    if (!CViewContainer::addView(view)) return false;
    moveView(view, applied_.x, -applied_.y, true);
    return true;
}

// The first answer other than zero ends the search, so later children do not see a message that an
// earlier one has handled.
int32_t CScrollContainer::notify(IMessageResponder* sender, const char* message) {
    if (const int32_t answer = CViewContainer::notify(sender, message)) return answer;
    for (CView* child : children_)
        if (const int32_t answer = child->notify(sender, message)) return answer;
    return 0;
}

// Scroll view.

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                         double scrollbarWidth, CBitmap* background, IScrollContainerDrawer* drawer)
    : CViewContainer(size, frame, background), containerSize_(containerSize), style_(style | kDontDrawFrame) {
    // With a size of 200 by 100, both bars, a bar width of 16 and no kDontDrawFrame, the
    // horizontal bar is (0, 84, 185, 100), the vertical one (184, 0, 200, 85) and the inner
    // container (1, 1, 183, 84). The bars overlap by one pixel in the corner.
    const double w = size.getWidth(), h = size.getHeight(), bar = scrollbarWidth;
    CRect inner = (style & kDontDrawFrame) ? CRect(0, 0, w - 1, h - 1) : CRect(1, 1, w - 2, h - 2);
    if (style & kHorizontalScrollbar) {
        const double right = (style & kVerticalScrollbar) ? w - (bar - 1) : w;
        // The tags 0 for horizontal and 1 for vertical are what valueChanged uses to tell the bars
        // apart.
        hsb_ = new CScrollViewScrollbar(CRect(0, h - bar, right, h), this, 0, CScrollViewScrollbar::kHorizontal,
                                        containerSize);
        // The base class is named on purpose. The own addView passes views on to sc_, which is
        // still null at this point, so the bar would be refused.
        CViewContainer::addView(hsb_);
        inner.bottom = h - bar;
    }
    if (style & kVerticalScrollbar) {
        const double height = (style & kHorizontalScrollbar) ? h - (bar - 1) : h;
        CRect r;
        if (style & kVerticalScrollbarLeft) {
            r = CRect(0, 0, bar, height);
            inner.left = bar + 1;
        } else {
            r = CRect(w - bar, 0, w, height);
            inner.right = w - bar - 1;
        }
        vsb_ = new CScrollViewScrollbar(r, this, 1, CScrollViewScrollbar::kVertical, containerSize);
        CViewContainer::addView(vsb_);
    }
    sc_ = new CScrollContainer(inner, frame, background, containerSize, drawer);
    sc_->setTransparency(true);
    CViewContainer::addView(sc_);
}

CScrollView::CScrollView(const CScrollView& other)
    : CViewContainer(other),
      CControlListener(),
      immediateScroll_(other.immediateScroll_),
      containerSize_(other.containerSize_),
      style_(other.style_) {
    // Drops whatever children the base copy brought along, so that the bars and the container
    // exist once and the member pointers refer to the ones in use. The own removeAll would do
    // nothing here, as sc_ is still null.
    CViewContainer::removeAll(true);
    if ((style_ & kHorizontalScrollbar) && other.hsb_) {
        hsb_ = static_cast<CScrollViewScrollbar*>(other.hsb_->newCopy());
        // The copied bar has to report to this view and not to the one it was copied from.
        hsb_->setListener(this);
        CViewContainer::addView(hsb_);
    }
    if ((style_ & kVerticalScrollbar) && other.vsb_) {
        vsb_ = static_cast<CScrollViewScrollbar*>(other.vsb_->newCopy());
        vsb_->setListener(this);
        CViewContainer::addView(vsb_);
    }
    sc_ = static_cast<CScrollContainer*>(other.sc_->newCopy());
    CViewContainer::addView(sc_);
}

bool CScrollView::isTypeOf(const char* className) const {
    return std::strcmp(className, "CScrollView") == 0 || CViewContainer::isTypeOf(className);
}

CView* CScrollView::newCopy() const { return new CScrollView(*this); }

int32_t CScrollView::notify(IMessageResponder* sender, const char* message) {
    if (const int32_t answer = CViewContainer::notify(sender, message)) return answer;
    return sc_ ? sc_->notify(sender, message) : 0;
}

void CScrollView::drawRect(CDrawContext* context, const CRect& updateRect) {
    CViewContainer::drawRect(context, updateRect);
    setDirty(false);
}

bool CScrollView::isDirty() const { return CViewContainer::isDirty(); }

CMouseEventResult CScrollView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    return CViewContainer::onMouseDown(where, buttons);
}

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    CViewContainer::drawBackgroundRect(context, rect);
}

void CScrollView::setTransparency(bool transparent) {
    CViewContainer::setTransparency(transparent);
    if (sc_) sc_->setTransparency(transparent);
}

bool CScrollView::addViewWithArea(CView* view, const CRect& mouseableArea, bool mouseEnabled) {
    return sc_ && sc_->addViewWithArea(view, mouseableArea, mouseEnabled);
}

// This and the calls below work on the content views alone: the bars are neither counted nor
// found, and getView(0) is the first content view. Without a container they answer false, 0 or
// null.
bool CScrollView::addView(CView* view) { return sc_ && sc_->addView(view); }
bool CScrollView::removeView(CView* view, bool release) { return sc_ && sc_->removeView(view, release); }
bool CScrollView::removeAll(bool) { return sc_ && sc_->removeAll(true); }
bool CScrollView::isChild(CView* view) const { return sc_ && sc_->isChild(view); }
int64_t CScrollView::getNbViews() const { return sc_ ? sc_->getNbViews() : 0; }
CView* CScrollView::getView(int64_t index) const { return sc_ ? sc_->getView(index) : nullptr; }

const CRect& CScrollView::getContainerSize() const { return containerSize_; }

// Gives the size of the inner container with its origin at zero, so the space taken by bars and
// frame is left out.
CRect CScrollView::getVisibleSize() const {
    if (!sc_) return CRect();
    const CRect& r = sc_->getViewSize();
    return CRect(0, 0, r.getWidth(), r.getHeight());
}

CRect CScrollView::getContainerViewSize() const { return sc_ ? sc_->getViewSize() : CRect(); }

// During a smooth scroll this is the offset reached so far and not the target.
CPoint CScrollView::getScrollOffset() const { return sc_ ? sc_->getCurrentOffset() : CPoint(); }

// The point is taken by value, so the limited position that the container writes back does not
// reach the caller.
void CScrollView::setScrollOffset(CPoint point) {
    if (sc_) sc_->setScrollOffset(point, true);
}

// The bar's value covers the part of the content that does not fit in the view. With content 800
// high and a view of 200, a value of 0.5 gives y = 300. With content 500 wide and a view of 100, a
// value of 0.25 gives x = -100.
void CScrollView::valueChanged(CControl* control) {
    if (!sc_ || !control) return;
    const double v = control->getValue();
    const int32_t tag = control->getTag();
    const CRect vs = sc_->getViewSize();
    const CRect& cs = containerSize_;
    const CPoint c = sc_->getCurrentOffset();
    CScrollViewScrollbar* bar = tag == 1 ? vsb_ : (tag == 0 ? hsb_ : nullptr);
    // Dragging moves the content at once so that it keeps up with the handle. Page steps and the
    // wheel scroll smoothly unless the view is set to immediate. The change source is only set
    // while the bar reports, so a direct call from this class does not count as a drag.
    const bool immediate = immediateScroll_ || (bar && bar->getChangeSource() == CScrollViewScrollbar::kChangeDrag) ||
                           (style_ & kImmediateScroll);
    if (tag == 1) {
        const double x = std::min(cs.getWidth(), c.x);
        if (cs.getHeight() > vs.getHeight()) {
            const double y = std::min(cs.getHeight(), std::trunc(cs.top + v * (cs.getHeight() - vs.getHeight())));
            sc_->placeAt(x, y, immediate);
        } else {
            // Content that fits has no range to scroll over, so it goes straight back to the top.
            sc_->placeAt(x, std::min(cs.getHeight(), 0.0), true);
        }
    } else if (tag == 0) {
        const double y = std::min(cs.getHeight(), c.y);
        if (cs.getWidth() > vs.getWidth()) {
            const double x = std::min(cs.getWidth(), std::trunc(cs.left - v * (cs.getWidth() - vs.getWidth())));
            sc_->placeAt(x, y, immediate);
        } else {
            if (c.x <= 0.0) return;
            sc_->placeAt(std::min(cs.getWidth(), 0.0), y, immediate);
        }
    } else {
        return;
    }
    // Needed for the smooth case, where placeAt has only stored a target: the steps towards it are
    // taken when the container draws.
    sc_->setDirty(true);
}

void CScrollView::setContainerSize(const CRect& rect, bool keepVisibleArea) {
    // Set before the bars are handled, because valueChanged computes the offset from it.
    containerSize_ = rect;
    if (sc_) sc_->setContainerSize(rect);
    const CRect visible = getVisibleSize();
    // With keepVisibleArea the value is converted so that the pixel offset stays the same. For a
    // visible length of 200, growing from 800 to 1400 turns 0.5 into 0.5 * 600 / 1200 = 0.25,
    // which is 300 pixels both times. Without it the bar keeps its value and the offset follows
    // the new length.
    const auto rescale = [&](CScrollViewScrollbar* bar, double ownLength, double oldLength, double newLength,
                             double visibleLength) {
        const float oldValue = bar->getValue();
        bar->setScrollSize(rect);
        if (ownLength > newLength) {
            bar->setValue(0.0f);
        } else if (keepVisibleArea && newLength != oldLength) {
            double divisor = newLength - visibleLength;
            // Content exactly as long as the visible part would divide by zero; the clamp below
            // brings the result back into range.
            if (divisor == 0.0) divisor = 1.0;
            const double value = oldValue * (oldLength - visibleLength) / divisor;
            bar->setValue(float(std::clamp(value, 0.0, 1.0)));
        }
        valueChanged(bar);
    };
    if (vsb_)
        rescale(vsb_, size_.getHeight(), vsb_->getScrollSize().getHeight(), rect.getHeight(), visible.getHeight());
    if (hsb_) rescale(hsb_, size_.getWidth(), hsb_->getScrollSize().getWidth(), rect.getWidth(), visible.getWidth());
}

// The rect is measured in the visible area and not in the content, so the amount by which it
// sticks out is added to the current offset. In a view 200 high at offset 100, a rect ending at
// 250 asks for offset 150; with content 800 high that is a bar value of 150 / 600 = 0.25. An axis
// without a bar does not move.
void CScrollView::makeRectVisible(const CRect& rect) {
    if (!sc_) return;
    const CRect vs = sc_->getViewSize();
    const double w = vs.getWidth(), h = vs.getHeight(), t = vs.top;
    if (rect.top >= t && rect.bottom <= h && rect.left >= 0.0 && rect.right <= w) return;
    const CPoint c = sc_->getCurrentOffset();
    double y = c.y;
    if (rect.top < t)
        y -= t - rect.top;
    else if (rect.bottom > h)
        y += rect.bottom - h;
    double x = c.x;
    if (rect.left < 0.0)
        x += -rect.left;
    else if (rect.right > w && rect.left != 0.0)
        x -= rect.right - w;
    if (x == c.x && y == c.y) return;
    const CRect& cs = containerSize_;
    if (vsb_) {
        const double range = cs.getHeight() - h;
        // Content not taller than the view has nowhere to go: the bar goes to the top.
        const double value = range > 0.0 ? std::min(range, std::max(0.0, y)) / range : 0.0;
        vsb_->setValue(float(value));
        // Called by hand so that the content follows the value just set on the bar.
        valueChanged(vsb_);
    }
    if (hsb_) {
        const double range = cs.getWidth() - w;
        // x offsets are negative when scrolled, so the sign is turned to get a value from 0 to 1.
        const double value = range > 0.0 ? std::clamp(-x / range, 0.0, 1.0) : 0.0;
        hsb_->setValue(float(value));
        valueChanged(hsb_);
    }
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CMouseButtons& buttons) {
    if (!size_.pointInside(where)) return false;
    // Views under the pointer get the wheel first; the bars are moved from here only if none of
    // them used it.
    if (CViewContainer::onWheel(where, axis, distance, buttons)) return true;
    const CPoint local(where.x - size_.left, where.y - size_.top);
    const float negated = -distance;
    if (vsb_) {
        if (axis == kMouseWheelAxisY) return vsb_->onWheel(local, axis, distance, buttons);
        if (axis == kMouseWheelAxisX) return hsb_ && hsb_->onWheel(local, axis, negated, buttons);
        return false;
    }
    // With only a horizontal bar, both wheel axes scroll it. The bar turns the sign again for the
    // Y axis: a Y distance of 1 arrives as -1, becomes 1 again and lowers the value, while an X
    // distance of 1 raises it.
    return hsb_ && hsb_->onWheel(local, axis, negated, buttons);
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate) {
    CViewContainer::setViewSize(rect, invalidate);
    if (vsb_) {
        CRect r(vsb_->getViewSize());
        r.bottom = r.top + rect.getHeight();
        vsb_->setViewSize(r, true);
        // Has to follow setViewSize, which moves the bar but leaves the handle length as it was.
        vsb_->updateHandleLength();
    }
    if (sc_) {
        CRect r(sc_->getViewSize());
        r.right = r.left + rect.getWidth();
        r.bottom = r.top + rect.getHeight();
        sc_->setViewSize(r, invalidate);
    }
}

}  // namespace Velum
