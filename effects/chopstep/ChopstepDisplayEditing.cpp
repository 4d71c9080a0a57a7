// The pattern display's mouse gestures: toggling, painting levels, drawing a
// line of levels, dragging a bar's level and toggling links; the hover state
// with its read-out and cursor; and the write of every edit into the engines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/chopstep/CChopstepDisplay.h"
#include "velum/CFrame.h"

namespace Chopstep {

using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

CRect grown(const CRect& r, double dx, double dy) {
    return CRect(r.left - dx, r.top - dy, r.right + dx, r.bottom + dy);
}

}  // namespace

// Columns are pitch_ wide: with a pitch of 8, a point 20 right of the edge is in column 2. The
// negated test also rejects a NaN column. The limit is kMaxSteps, not the steps in use, and the
// second lane begins at cells_[kMaxSteps].
StepCell* CChopstepDisplay::cellAt(const CPoint& point) {
    const double column = std::trunc((point.x - innerRect_.left) / double(pitch_));
    if (!(column >= 0.0 && column < kMaxSteps)) return nullptr;
    const bool lower = mode_ != kModeMono && point.y - innerRect_.top > 0.5 * innerRect_.getHeight();
    return &cells_[int32_t(column) + (lower ? kMaxSteps : 0)];
}

// Unlike cellAt, this holds the column to the steps in use, so a drag beyond either end keeps
// working on the first or last step: with 16 steps, everything past column 15 gives 15.
StepCell* CChopstepDisplay::cellInLane(double x, int32_t lane) {
    const double column = std::trunc((x - innerRect_.left) / double(pitch_));
    const int32_t k = column >= 0.0 ? int32_t(std::min(column, double(stepCount_ - 1))) : 0;
    return &cells_[lane * kMaxSteps + k];
}

// Tests the most specific part first: run handle, run body, own handle, link arrows, then the bare
// area. The cell returned may not be the one under the point but its run's head or the owner of an
// arrow. Alt skips the special parts, so it always means a line unless the right button is down,
// and a cell that is off goes straight to the bare area too.
StepCell* CChopstepDisplay::cellHit(const CPoint& point, int32_t buttons, int32_t& part) {
    part = kHitNone;
    StepCell* c = cellAt(point);
    if (!c) return nullptr;
    const bool alt = (buttons & Velum::kAlt) != 0;
    const bool right = (buttons & Velum::kRButton) != 0;
    if (c->on && !alt) {
        if (!right) {
            // Inside a linked run the head stands for all its members. Its handle is tested by
            // height only, with 2 units of slack, so it can be grabbed from any member's column.
            StepCell* h = c->runHead;
            if (h && h != c) {
                if (point.y >= h->handleRect.top - 2 && point.y <= h->handleRect.bottom + 2) {
                    part = kHitHandle;
                    return h;
                }
                if (h->runRect.pointInside(point)) {
                    part = kHitPaint;
                    return h;
                }
            }
            if (grown(c->handleRect, 0, 2).pointInside(point)) {
                part = kHitHandle;
                return c;
            }
        }
        // Arrows are tested with 4 units of slack and may reach over a neighbouring cell, so both
        // lanes are searched rather than just the cell under the point. This also runs for the
        // right button, which therefore toggles a link when on an arrow.
        for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
            for (int32_t k = 0; k < stepCount_; ++k) {
                StepCell& a = cells_[lane * kMaxSteps + k];
                if (!a.arrowRect.isEmpty() && grown(a.arrowRect, 4, 4).pointInside(point)) {
                    part = kHitLink;
                    return &a;
                }
            }
    }
    if (innerRect_.pointInside(point)) {
        part = right ? kHitToggle : alt ? kHitLine : kHitPaint;
        return c;
    }
    return nullptr;
}

CRect CChopstepDisplay::laneRowRect(const StepCell& c) const {
    const double top = laneOf(c) == kLane1 ? innerRect_.top : innerRect_.top + rowHeight_ + 1.0;
    return CRect(innerRect_.left, top, innerRect_.right - 1.0, top + rowHeight_ - 1.0);
}

// The lane's top gives 1 and its bottom 0: with the lane from 10 to 110, y = 35 gives 0.75. Points
// outside the lane give values outside 0..1, so callers clamp.
float CChopstepDisplay::levelAt(const StepCell& c, double y) const {
    const double top = laneTop(laneOf(c)), bottom = laneBottom(laneOf(c));
    return float(1.0 - (y - top) / (bottom - top));
}

// Writes every cell to both engines, steps beyond the count in use included. Mirroring comes last,
// so that in mono the second lane ends up as a copy of the first rather than as the cells just
// written. With no source engine the preview is not written either.
void CChopstepDisplay::commitCells() {
    if (!sourceEngine_) return;
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i) {
            const GateStep s = cells_[lane * kMaxSteps + i].step();
            sourceEngine_->setStep(lane, i, s);
            previewEngine_.setStep(lane, i, s);
        }
    sourceEngine_->mirrorLanes();
    previewEngine_.mirrorLanes();
}

void CChopstepDisplay::setReadout(const char* text) {
    std::snprintf(readoutText_, sizeof readoutText_, "%s", text);
    if (frame_) frame_->setReadoutText(readoutText_);
}

void CChopstepDisplay::showLevel(float level) {
    char text[sizeof readoutText_];
    std::snprintf(text, sizeof text, "Level: %.2f%%", double(level) * 100.0);
    setReadout(text);
}

void CChopstepDisplay::applyCursor() {
    const int32_t v = dragMode_ | hoverPart_;
    // A handle shows the resize cursor on hover as well; a paintable bar does so only once a drag
    // has a target.
    const bool resize = v == kHitHandle || (v == kHitPaint && dragTarget_);
    if (frame_) frame_->setCursor(resize ? Velum::kCursorNorthSouth : Velum::kCursorDefault);
}

void CChopstepDisplay::updateHover(const CPoint& point, int32_t buttons) {
    hoverCell_ = nullptr;
    hoverPart_ = kHitNone;
    int32_t part = kHitNone;
    StepCell* c = cellHit(point, buttons, part);
    hoverPart_ = part;
    if (!c) return;
    if (!c->on || part == kHitToggle || part == kHitLine) {
        setReadout("");
    } else if (part == kHitPaint || part == kHitHandle) {
        hoverCell_ = c;
        showLevel(c->level);
    } else if (part == kHitLink) {
        hoverCell_ = c;
        setReadout(c->link ? "Link: Enabled" : "Link: Disabled");
    }
    applyCursor();
    setDirty(true);
}

CMouseEventResult CChopstepDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    applyPending();
    dragTarget_ = nullptr;
    dragMode_ = kHitNone;
    int32_t part = kHitNone;
    StepCell* q = cellHit(where, buttons, part);
    if (!q) return Velum::kMouseEventNotHandled;
    dragMode_ = part;
    switch (part) {
    case kHitToggle:
        q->on = q->on ? 0 : 1;
        // The drag spreads this new state instead of flipping each cell it meets: a press that
        // turns a step on turns on all the steps swept after it.
        paintValue_ = q->on;
        layoutCells();
        commitCells();
        setDirty(true);
        break;
    case kHitLink:
        q->link = q->link == 0 ? 1 : 0;
        paintValue_ = float(q->link);
        layoutCells();
        commitCells();
        setDirty(true);
        break;
    default:
        // Taken before the press changes anything, as the line gesture restores the cells from it
        // on its way.
        std::copy(std::begin(cells_), std::end(cells_), std::begin(snapshot_));
        dragTarget_ = q;
        dragLevel_ = q->level;
        anchorPoint_ = lastPoint_ = where;
        // Painting makes the level jump to the pointer at once, while grabbing a handle leaves it
        // as it was and later moves only add to it.
        if (part == kHitPaint) {
            q->on = 1;
            layoutCells();
            q->level = clamp01(levelAt(*q, where.y));
            dragLevel_ = q->level;
            layoutCells();
            commitCells();
            setDirty(true);
        }
        break;
    }
    // With dragMode_ set, this runs the gesture rather than the hover. For a toggle or link it
    // makes the pressed cell the drag target, the start of later ranges, unless the point equals
    // the last one handled.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CChopstepDisplay::onMouseMoved(CPoint& where, const Velum::CMouseButtons& buttons) {
    switch (dragMode_) {
    case kHitNone: updateHover(where, buttons); return Velum::kMouseEventHandled;
    case kHitToggle:
    case kHitLink: dragToggleGesture(where); break;
    case kHitPaint:
    case kHitHandle: dragLevelGesture(where, buttons); break;
    case kHitLine: dragLineGesture(where); break;
    default: break;
    }
    applyCursor();
    return Velum::kMouseEventHandled;
}

// Nothing is written here, since each gesture step has already committed its cells.
CMouseEventResult CChopstepDisplay::onMouseUp(CPoint&, const Velum::CMouseButtons&) {
    dragTarget_ = nullptr;
    dragMode_ = kHitNone;
    hoverPart_ = kHitNone;
    if (frame_) frame_->setCursor(Velum::kCursorDefault);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CChopstepDisplay::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    // During a drag the state is kept, so the gesture goes on outside the view.
    if (dragMode_ == kHitNone) {
        hoverCell_ = nullptr;
        hoverPart_ = kHitNone;
        setDirty(true);
    }
    return Velum::kMouseEventHandled;
}

void CChopstepDisplay::dragToggleGesture(const CPoint& point) {
    if (point == lastPoint_) return;
    lastPoint_ = point;
    // Held one unit inside the far edges, so a pointer outside the view still finds a border cell.
    const CPoint held(std::clamp(point.x, innerRect_.left, innerRect_.right - 1),
                      std::clamp(point.y, innerRect_.top, innerRect_.bottom - 1));
    StepCell* c = cellAt(held);
    if (!c || c == dragTarget_) return;
    const bool onArrow = c->arrowRect.pointInside(point);
    const bool link = dragMode_ == kHitLink;
    // While the pointer stays in the target's row, the target remains the start and the whole span
    // is filled, so a fast move skips no step. Otherwise the cell found becomes the new start and
    // is the only one set. Links change only when the pointer is on an arrow.
    if (dragTarget_ && laneOf(*c) == laneOf(*dragTarget_) && laneRowRect(*dragTarget_).pointInside(point)) {
        const int32_t lo = std::min(c->index, dragTarget_->index), hi = std::max(c->index, dragTarget_->index);
        for (int32_t i = lo; i <= hi; ++i) {
            if (!link)
                cells_[i].on = uint8_t(paintValue_);
            else if (onArrow)
                cells_[i].link = uint32_t(paintValue_);
        }
    } else {
        dragTarget_ = c;
        if (!link)
            c->on = uint8_t(paintValue_);
        else if (onArrow)
            c->link = uint32_t(paintValue_);
    }
    layoutCells();
    commitCells();
    setDirty(true);
}

void CChopstepDisplay::dragLevelGesture(const CPoint& point, int32_t buttons) {
    if (point == lastPoint_ || !dragTarget_) return;
    if (dragMode_ == kHitPaint) {
        // Held to the target's lane and its columns in use.
        const int32_t lane = laneOf(*dragTarget_);
        const double top = laneTop(lane), bottom = laneBottom(lane);
        StepCell* c = cellInLane(point.x, lane);
        const CPoint held(std::clamp(point.x, innerRect_.left, innerRect_.right - 1), std::clamp(point.y, top, bottom));
        if (c->on && !(buttons & Velum::kAlt) && c->runHead && c->runHead != c &&
            (c->runHead->runRect.pointInside(held) ||
             (held.y >= c->runHead->handleRect.top - 2 && held.y <= c->runHead->handleRect.bottom + 2)))
            c = c->runHead;
        // Steps passed over get a straight ramp from the old target's level to the pointer's: from
        // step 4 at 0.2 to step 8 at 1.0, steps 5 to 7 become 0.4, 0.6 and 0.8. The cells differ,
        // so n is never zero here. The anchor then moves along, so the travel below restarts from
        // zero.
        if (c != dragTarget_) {
            const float L = clamp01(levelAt(*c, point.y));
            dragLevel_ = L;
            StepCell* lower = c->index < dragTarget_->index ? c : dragTarget_;
            StepCell* upper = lower == c ? dragTarget_ : c;
            const float from = lower == c ? L : dragTarget_->level;
            const float to = upper == c ? L : dragTarget_->level;
            const int32_t n = upper->index - lower->index;
            for (int32_t i = 0; i <= n; ++i) {
                StepCell& s = cells_[lower->index + i];
                s.level = clamp01(from + (to - from) * float(i) / float(n));
                s.on = 1;
            }
            c->on = 1;
            c->level = L;
            dragTarget_ = c;
            layoutCells();
            anchorPoint_ = point;
        }
    }
    // Measured from the anchor, not from the previous level, so overshoot past 0 or 1 is undone as
    // the pointer returns. From 0.5, moving up 25 in a row 100 high gives 0.75.
    const float level = clamp01(dragLevel_ + float((anchorPoint_.y - point.y) / double(rowHeight_)));
    dragTarget_->level = level;
    showLevel(level);
    layoutCells();
    commitCells();
    setDirty(true);
}

void CChopstepDisplay::dragLineGesture(const CPoint& point) {
    if (!dragTarget_) return;
    const CRect row = laneRowRect(*dragTarget_);
    lineEnd_ = CPoint(std::clamp(point.x, row.left, row.right), std::clamp(point.y, row.top, row.bottom));
    StepCell* c = cellInLane(lineEnd_.x, laneOf(*dragTarget_));
    if (c != dragTarget_) {
        // Each move redraws the line on the cells as they were at the press, so steps an earlier,
        // longer line covered get their old values back.
        std::copy(std::begin(snapshot_), std::end(snapshot_), std::begin(cells_));
        const float start = 1.0f - float((anchorPoint_.y - row.top) / rowHeight_);
        const float end = 1.0f - float((lineEnd_.y - row.top) / rowHeight_);
        const bool targetFirst = dragTarget_->index < c->index;
        const int32_t lo = targetFirst ? dragTarget_->index : c->index;
        const int32_t n = std::abs(c->index - dragTarget_->index);
        const float from = targetFirst ? start : end, to = targetFirst ? end : start;
        // Every step on the line takes its own level, so its link is cut as well. A line from 1.0
        // at step 2 to 0.0 at step 6 gives 1.0, 0.75, 0.5, 0.25 and 0.0.
        for (int32_t i = 0; i <= n; ++i) {
            StepCell& s = cells_[lo + i];
            s.on = 1;
            s.link = 0;
            s.level = clamp01(from + (to - from) * float(i) / float(n));
        }
    }
    layoutCells();
    commitCells();
    setDirty(true);
}

}  // namespace Chopstep
