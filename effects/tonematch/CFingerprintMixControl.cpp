/*
 * Shows the slots as equal columns of one strip and turns mouse gestures into edits of the slot
 * array. track() sorts the pointer position into weight line, insertion edge or column, and the
 * press, drop, insert and menu code act on that stored result. During a drag, onMouseMoved()
 * decides whether a drop is possible and onMouseUp() carries it out. layout() recomputes the
 * cached column rectangles and weight lines that hit testing and drawing read.
 */
#include "effects/tonematch/CFingerprintMixControl.h"

#include <algorithm>
#include <cmath>

#include "halyard/ParameterProperty.h"
#include "velum/CControl.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Velum {

namespace {

const CColor kDropColor(255, 0, 0, 165);

// All four borders count as inside, so a point on the border of two neighbouring columns lies
// within both.
bool within(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

}  // namespace

CFingerprintMixControl::CFingerprintMixControl(const CRect& size, Halyard::ParameterProperty* parameter)
    : CView(size), strip_(size.left + 1, size.top, size.right - 1, size.bottom), parameter_(parameter) {
    setSlot(slots_[0], "", 1.0f);
    layout();
    if (parameter_) parameter_->addListener(this, true);
}

CFingerprintMixControl::~CFingerprintMixControl() {
    // The parameter must not call back into a view that is gone.
    if (parameter_) parameter_->removeListener(this);
}

void CFingerprintMixControl::setSlot(Slot& slot, const char* name, float weight) {
    copyTextBounded(slot.name, kNameSize, name);
    slot.weight = weight;
}

// Divides by count_, which the editing methods keep at 1 or more. The weight is measured up from
// the column's bottom: with bottom 100, height 80 and weight 0.25 the line lies at y = 80.
void CFingerprintMixControl::layout() {
    const float w = float(strip_.getWidth()) / float(count_);
    for (int32_t i = 0; i < count_; ++i) {
        Slot& s = slots_[i];
        // The right edge of a column and the left edge of the next come from the same expression
        // with the same numbers, so they are exactly equal. insertionIndex() depends on this when
        // it compares with ==.
        s.column = CRect(strip_.left + i * w, strip_.top, strip_.left + (i + 1) * w, strip_.bottom);
        s.weightLine = s.column.bottom - s.column.getHeight() * s.weight;
    }
}

void CFingerprintMixControl::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed || changed != static_cast<Halyard::IPluginParameter*>(parameter_)) return;
    markerX_ = strip_.left + parameter_->getValue() * strip_.getWidth();
    setDirty(true);
}

// insertionEdge_ only tells that an edge was hit; the place comes from insertionX_. Near the
// border of columns 1 and 2, track() stores the right edge of column 1, which equals the left edge
// of column 2, so the result is 2. The far right edge starts no column and gives count_, an
// append.
int32_t CFingerprintMixControl::insertionIndex() const {
    if (insertionEdge_ < 0) return count_;
    for (int32_t i = 0; i < count_; ++i)
        if (slots_[i].column.left == insertionX_) return i;
    return count_;
}

// Sets at most one of the three hover states, in the order weight line, insertion edge, column. A
// weight line thus stays reachable close to a column border, and a full strip offers no insertion
// edge.
void CFingerprintMixControl::track(const CPoint& where) {
    hoverLine_ = insertionEdge_ = hoverSlot_ = -1;
    inside_ = within(size_, where);
    const bool inStrip = where.y >= strip_.top && where.y <= strip_.bottom;
    for (int32_t i = 0; i < count_ && hoverLine_ < 0; ++i) {
        const Slot& s = slots_[i];
        if (where.x >= s.column.left && where.x <= s.column.right && std::fabs(where.y - s.weightLine) <= kHitDistance)
            hoverLine_ = i;
    }
    if (hoverLine_ < 0 && count_ < kMaxSlots && inStrip) {
        for (int32_t i = 0; i < count_ && insertionEdge_ < 0; ++i) {
            const CRect& c = slots_[i].column;
            if (std::fabs(where.x - c.left) <= kHitDistance)
                insertionX_ = c.left, insertionEdge_ = i;
            else if (std::fabs(where.x - c.right) <= kHitDistance)
                insertionX_ = c.right, insertionEdge_ = i;
        }
    }
    if (hoverLine_ < 0 && insertionEdge_ < 0)
        for (int32_t i = 0; i < count_; ++i)
            if (within(slots_[i].column, where)) hoverSlot_ = i;
}

CMouseEventResult CFingerprintMixControl::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // track() is skipped during a weight drag, so the same line stays held however far the pointer
    // strays from it.
    if (weightDrag_ >= 0 && (buttons & kLButton)) {
        Slot& s = slots_[weightDrag_];
        // With bottom 100 and height 80, y = 40 gives 0.75; a pointer above or below the column
        // gives 1 or 0.
        s.weight = float(std::clamp((s.column.bottom - where.y) / s.column.getHeight(), 0.0, 1.0));
        layout();
        setDirty(true);
        return kMouseEventHandled;
    }
    track(where);
    bool overColumn = false;
    for (int32_t i = 0; i < count_; ++i) overColumn |= within(slots_[i].column, where);
    // A drag over its own column alone has nowhere to go.
    const bool target = insertionEdge_ >= 0 || (hoverSlot_ >= 0 && hoverSlot_ != dragSlot_);
    // dragging_ is not part of this test, which is why onMouseUp() checks it as well before it
    // moves a slot.
    dropAllowed_ = (buttons & kLButton) && inside_ && target;
    if (frame_) frame_->setCursor((overColumn || dragging_) && count_ >= 2 ? kCursorWestEast : kCursorDefault);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CFingerprintMixControl::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    track(where);
    if (buttons & kRButton) {
        showMenu();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A weight line wins over the column beneath it. A press on an insertion edge starts no drag,
    // because hoverSlot_ is -1 there.
    if (hoverLine_ >= 0) {
        weightDrag_ = hoverLine_;
    } else {
        dragSlot_ = hoverSlot_;
        dragging_ = dragSlot_ >= 0;
    }
    setDirty(true);
    return kMouseEventHandled;
}

// before is an index into the order as it stands before the move. For A B C D with from 0 and
// before 3, closing the gap leaves B C D, before drops to 2, and the result is B C A D. The early
// return covers bad indices and the two positions that would leave the order unchanged.
void CFingerprintMixControl::moveSlot(int32_t from, int32_t before) {
    if (from < 0 || from >= count_ || before == from || before == from + 1) return;
    const Slot moved = slots_[from];
    std::copy(slots_ + from + 1, slots_ + count_, slots_ + from);
    if (before > from) --before;
    std::copy_backward(slots_ + before, slots_ + count_ - 1, slots_ + count_);
    slots_[before] = moved;
}

// Ends both kinds of drag. A weight needs nothing more here, as onMouseMoved() has already written
// it.
CMouseEventResult CFingerprintMixControl::onMouseUp(CPoint&, const CMouseButtons&) {
    if (dropAllowed_ && dragging_ && dragSlot_ >= 0) {
        moveSlot(dragSlot_, insertionIndex());
        layout();
    }
    dragging_ = dropAllowed_ = false;
    dragSlot_ = weightDrag_ = -1;
    setDirty(true);
    return kMouseEventHandled;
}

// The drag state survives, so a drag that comes back into the view can still be dropped.
CMouseEventResult CFingerprintMixControl::onMouseExited(CPoint&, const CMouseButtons&) {
    dropAllowed_ = false;
    hoverSlot_ = -1;
    setDirty(true);
    return kMouseEventHandled;
}

// The target comes from the last track() call, not from where, so the pointer must have been
// tracked beforehand.
void CFingerprintMixControl::addFingerprint(const char* name, const CPoint& where) {
    if (hoverSlot_ >= 0) {
        setSlot(slots_[hoverSlot_], name, 1.0f);
    } else if (count_ < kMaxSlots) {
        const int32_t at = insertionIndex();
        // Shifts the tail one place to the right; the slot limit checked above guarantees room for
        // the last element.
        std::copy_backward(slots_ + at, slots_ + count_, slots_ + count_ + 1);
        setSlot(slots_[at], name, 1.0f);
        ++count_;
        layout();
    }
    CPoint p(where);
    onMouseUp(p, 0);
}

void CFingerprintMixControl::removeSlot(int32_t index) {
    if (index < 0 || index >= count_) return;
    if (count_ == 1) {
        setSlot(slots_[0], "Default", 1.0f);
    } else {
        std::copy(slots_ + index + 1, slots_ + count_, slots_ + index);
        --count_;
    }
    // The stored indices may now name another slot or lie past the end, so they are dropped.
    hoverSlot_ = hoverLine_ = dragSlot_ = -1;
    layout();
    setDirty(true);
}

void CFingerprintMixControl::resetSlots() {
    count_ = 1;
    setSlot(slots_[0], "Default", 1.0f);
    hoverSlot_ = hoverLine_ = dragSlot_ = -1;
    layout();
    setDirty(true);
}

void CFingerprintMixControl::showMenu() {
    CFrame* frame = frame_;
    if (!frame) return;
    // Copied before the menu opens, so that Delete removes the slot that was clicked even if
    // hoverSlot_ changes meanwhile. It is -1 over a weight line or an insertion edge, and Delete
    // is then disabled.
    const int32_t slot = hoverSlot_;
    CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0);
    menu->setFrame(frame);
    if (CMenuItem* item = menu->addEntry("Delete", -1, slot < 0 ? kMenuItemDisabled : 0)) item->setTag(kDeleteTag);
    if (CMenuItem* item = menu->addEntry("Reset")) item->setTag(kResetTag);
    if (menu->popup()) {
        const CMenuItem* chosen = menu->getCurrent();
        if (chosen && chosen->getTag() == kDeleteTag)
            removeSlot(slot);
        else if (chosen && chosen->getTag() == kResetTag)
            resetSlots();
    }
    // The menu took the focus for its edit; it goes now.
    frame->setFocusView(nullptr);
    // Gives up the reference held since new; the chosen item must not be used after this.
    menu->forget();
}

void CFingerprintMixControl::draw(CDrawContext* context) {
    context->setFont(getDefaultFontDesc(), 12.0, 0);
    context->setFontColor(kColorWhite);
    context->setLineWidth(1.0);
    for (int32_t i = 0; i < count_; ++i) {
        const Slot& s = slots_[i];
        const CRect column(s.column.left + 1, s.column.top, s.column.right - 1, s.column.bottom);
        context->setFillColor(kColorLavender20);
        context->setFrameColor(kColorLavender20);
        context->drawRoundRect(column, 2.0f, kDrawFilledAndStroked);
        context->setFillColor(kColorLavender120);
        context->setFrameColor(kColorLavender120);
        context->drawRoundRect(CRect(column.left, s.weightLine, column.right, column.bottom), 2.0f,
                               kDrawFilledAndStroked);
        context->drawString(s.name, s.column, false, 1);
    }
    if (hoverLine_ >= 0) {
        const Slot& s = slots_[hoverLine_];
        context->setLineWidth(2.0);
        context->setFrameColor(kColorOlive);
        context->drawLine(s.column.left, s.weightLine, s.column.right, s.weightLine);
    }
    context->setLineWidth(2.0);
    context->setFrameColor(kColorLavender200);
    context->drawLine(markerX_, strip_.top, markerX_, strip_.bottom);
    if (dragging_ && dragSlot_ >= 0) {
        context->setFrameColor(kColorOlive);
        context->drawRect(slots_[dragSlot_].column, kDrawStroked);
    }
    // Marks the target in red: a line at an insertion edge, or an outline around a column.
    if (dropAllowed_) {
        context->setLineWidth(2.0);
        context->setFrameColor(kDropColor);
        if (insertionEdge_ >= 0)
            context->drawLine(insertionX_, strip_.top, insertionX_, strip_.bottom);
        else if (hoverSlot_ >= 0)
            context->drawRect(slots_[hoverSlot_].column, kDrawStroked);
    }
    setDirty(false);
}

}  // namespace Velum
