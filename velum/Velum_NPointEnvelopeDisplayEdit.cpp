// Editing on the envelope display: hover read-out, point menu, dragging and adding points.
#include "velum/Velum_NPointEnvelopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velum/CFrame.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_NPointEnvelopeDisplayShared.h"

namespace Velum {

using namespace npoint_display;

namespace {

// Bend-drag response: v on the 0..1 scale taken through the rational shape of bend r
// about the middle; -r undoes r.
float responseMap(float v, float r) {
    // Maps 0..1 to -1..1 so that the shape works on the distance from the middle, with the sign
    // put back afterwards. 0.75 becomes 0.5 before shaping, and 0.5 maps to itself for any r
    // because its sign is 0.
    const float m = std::min(1.0f, std::max(-1.0f, 2.0f * v - 1.0f));
    const float sign = m > 0.0f ? 1.0f : (m < 0.0f ? -1.0f : 0.0f);
    return (1.0f + sign * shapeRational(std::fabs(m), r)) / 2.0f;
}

}  // namespace

// Builds the read-out text and cursor for the hovered part. The frame is updated even when nothing
// is hovered, which clears the old text and restores the default cursor.
void Velum_NPointEnvelopeDisplay::updateReadout() {
    CFrame* frame = getFrame();
    if (!frame) return;
    int32_t cursor = kCursorDefault;
    text_[0] = 0;
    if (hoverPoint_ && hoverPart_ != 0 && model_) {
        char value[DSP::CNPointEnvelope::kTextCapacity], time[DSP::CNPointEnvelope::kTextCapacity];
        ModelAccess access(*this);
        if (!access.current()) {
            // A list replaced since the last rebuild: no text until the next sync.
        } else if (hoverPart_ == 1) {
            model_->formatCurve(hoverPoint_->modelPoint, value);
            std::snprintf(text_, sizeof(text_), "Curve: %s", value);
            cursor = kCursorNorthSouth;
        } else if (hoverPoint_->modelPoint) {
            // The offset is fixed at 0 here, so the read-out gives the time within the segment
            // whatever showAbsoluteTime_ says.
            model_->formatTime(hoverPoint_->modelPoint, 0.0f, time);
            model_->formatValue(hoverPoint_->modelPoint, value);
            std::snprintf(text_, sizeof(text_), "Time: %s / Level: %s", time, value);
        } else {
            model_->formatValue(nullptr, value);
            std::snprintf(text_, sizeof(text_), "Level: %s", value);
        }
    }
    frame->setCursor(cursor);
    frame->setReadoutText(text_);
}

// Repeats the hit test when no button is held or a press began in this view. During a drag the
// dragged entry stays the hovered one, wherever the pointer is.
CMouseEventResult Velum_NPointEnvelopeDisplay::updateHover(const CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & (kLButton | kMButton | kRButton)) || pressed_) {
        int32_t part = 0;
        CEnvelopePoint* hit = hitTestPoint(where, part);
        hoverPart_ = part;
        // hitTestPoint can return an entry with part 0, so the part is checked as well as the
        // pointer. Hidden entries are never hovered.
        hoverPoint_ = (part == 0 || (hit && hit->kind == kPointHidden)) ? nullptr : hit;
        setDirty(true);
    }
    if (dragPoint_) hoverPoint_ = dragPoint_;
    updateReadout();
    return hoverPoint_ && hoverPart_ ? kMouseEventHandled : kMouseEventNotHandled;
}

// Removes the entry's point from the model and rebuilds points_, after which `point` and other
// entry pointers are no longer valid. Callers therefore clear dragPoint_ and hoverPoint_ first.
void Velum_NPointEnvelopeDisplay::removePointEntry(CEnvelopePoint* point) {
    if (!model_ || !point) return;
    bool stale = false;
    {
        CScopedLock guard(&lock_);
        ModelAccess access(*this);
        if (!access.current()) {
            // The list was replaced in the meantime, so the index no longer fits it. Nothing is
            // removed and the listener is not told, but the rebuild still runs.
            stale = true;
        } else if (point->modelPoint) {
            // The first entry stands for the start value and has no model point, so entry i is
            // model point i - 1.
            model_->removePoint(indexOfPoint(point) - 1);
        } else if (point->kind != kPointHidden) {
            const int32_t next = point->next;
            if (next >= 0 && size_t(next) < points_.size() && points_[size_t(next)].modelPoint) {
                // Removing the start entry makes the next point the new start: with start 0.2 and
                // next point 0.8, the start becomes 0.8 and that point goes. Its value must be
                // read before removePoint drops it.
                model_->setStartValue(points_[size_t(next)].modelPoint->value, true);
                model_->removePoint(next - 1);
            }
        }
    }
    // Called after both locks are released but before the rebuild, so the listener still finds the
    // old entries in points_.
    if (editListener_ && !stale) editListener_->pointRemoved(this);
    rebuildFromModel();
}

void Velum_NPointEnvelopeDisplay::showPointMenu(CEnvelopePoint* point) {
    CFrame* frame = getFrame();
    if (!frame) return;
    CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame);
    if (CMenuItem* item = menu->addEntry("Delete Point")) item->setTag(kDeleteTag);
    if (menu->popup()) {
        CMenuItem* chosen = menu->getCurrent();
        if (chosen && chosen->getTag() == kDeleteTag) {
            // These pointers must be dropped before removePointEntry rebuilds the entries they
            // refer to.
            dragPoint_ = nullptr;
            hoverPoint_ = nullptr;
            hoverPart_ = 0;
            removePointEntry(point);
            setDirty(true);
        }
    }
    frame->setFocusView(nullptr);
    // Gives up the reference that came with new, whether or not an item was chosen.
    menu->forget();
}

// Left double-click adds a point, right-click on a handle opens its menu, middle-click on a
// segment straightens it, and a left press starts a drag that onMouseMoved carries on and
// onMouseUp ends.
CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!active_) return kMouseEventNotHandled;
    // Must come before the hit tests, since a rebuild would invalidate the entry they return.
    syncWithModel();
    pressed_ = true;
    if ((buttons & kLButton) && (buttons & kDoubleClick)) {
        addPointAt(where);
        return kMouseEventHandled;
    }
    if (buttons & kRButton) {
        int32_t part = 0;
        CEnvelopePoint* hit = hitTestPoint(where, part);
        if (part == 2 && hit) showPointMenu(hit);
        return kMouseEventHandled;
    }
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part == 0 || !hit) {
        dragPoint_ = nullptr;
        return kMouseEventNotHandled;
    }
    dragPoint_ = hit;
    // Forgets the last position of the previous drag, or onMouseMoved could take the first call of
    // this one for a repeat and ignore it.
    lastDrag_ = CPoint();
    // The whole edit is completed here, from editBegan to editEnded. The returned result asks for
    // no move or up events, so pressed_ and dragPoint_ are reset at once.
    if (buttons & kMButton) {
        if (editListener_) editListener_->editBegan(this);
        if (part == 1) {
            hit->bend = 0.0f;
            ModelAccess access(*this);
            if (hit->modelPoint && access.current()) hit->modelPoint->curve = 0.0f;
            // The list lock covers only the write; it is released before the model update and the
            // listener calls.
            access.unlock();
            if (model_) model_->updateAllPoints();
        }
        if (editListener_) {
            editListener_->envelopeChanged(this);
            editListener_->editEnded(this);
        }
        setDirty(true);
        dragPoint_ = nullptr;
        pressed_ = false;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & kLButton)) return kMouseEventHandled;
    const CPoint at = pointPosition(*hit);
    // Remembers where the handle was grabbed so that it does not jump to the pointer. Grabbed at
    // 103 with the point at 100, a move to 113 places it at 110.
    grabOffset_ = CPoint(where.x - at.x, where.y - at.y);
    if (part == 1) {
        dragStart_ = where;
        float v = 0.0f;
        {
            ModelAccess access(*this);
            if (hit->modelPoint && access.current()) v = model_->normalizeCurve(hit->modelPoint->curve);
        }
        // Undoes the entry's response to get the plain drag value; onMouseMoved adds the movement
        // to it and applies the response again.
        if (hit->response != 0.0f) v = responseMap(v, -hit->response);
        v = finiteOr(v, 0.5f);
        setValue(v);
        bendBase_ = v;
        bendStep_ = 0.005f;
        grabButtons_ = buttons;
        if (isMagnetEnabled()) {
            const float c = getMagnetCentre();
            // Starts the base one magnet width further from the centre, since every value formed
            // from it goes through applyMagnet. With centre 0.5 and width 0.02, 0.7 starts at 0.72
            // and 0.3 at 0.28.
            if (std::fabs(v - c) >= 0.00001f) bendBase_ = v < c ? v - getMagnetWidth() : v + getMagnetWidth();
        }
    }
    // dragPart_ has to be set before the onMouseMoved call below, which uses it to choose between
    // bending and moving.
    dragPart_ = hoverPart_ = part;
    if (editListener_) editListener_->editBegan(this);
    return onMouseMoved(where, buttons);
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseUp(CPoint&, const CMouseButtons&) {
    // Sent while dragPoint_ is still set, so the listener can ask which point was edited. A press
    // that hit nothing left it null and ends no edit.
    if (dragPoint_ && editListener_) editListener_->editEnded(this);
    pressed_ = false;
    dragPoint_ = nullptr;
    return kMouseEventHandled;
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    // While a button is held the hover state is kept, so a drag that leaves the view does not lose
    // its highlight.
    if (!(buttons & (kLButton | kMButton | kRButton)) && !pressed_) {
        hoverPoint_ = nullptr;
        hoverPart_ = 0;
    }
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Velum_NPointEnvelopeDisplay::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!active_) return kMouseEventNotHandled;
    // This can end the drag, so dragPoint_ is tested only afterwards.
    syncWithModel();
    if (!dragPoint_ || !(buttons & kLButton)) return updateHover(where, buttons);
    if (where == lastDrag_) return kMouseEventHandled;
    if (dragPart_ == 2) return dragPoint(dragPoint_, where, buttons);
    if (dragPart_ != 1) return kMouseEventHandled;
    {
        // Keeps draw() off the entry while its bend changes. The listener call below also runs
        // with lock_ held.
        CScopedLock guard(&lock_);
        CEnvelopePoint* p = dragPoint_;
        lastDrag_ = where;
        const float dy = float(dragStart_.y - where.y);
        if (buttons != grabButtons_) {
            const float step = (buttons & kShift) ? 0.0005f : 0.0025f;
            // Moves the base when the step changes so that the value does not jump. With dy 40,
            // direction -1 and a step going from 0.0025 to 0.0005, the base drops by 0.08 and the
            // offset shrinks from -0.1 to -0.02, giving the same sum.
            bendBase_ += p->direction * dy * (bendStep_ - step);
            bendStep_ = step;
            grabButtons_ = buttons;
        }
        float v = bendBase_ + dy * bendStep_ * p->direction;
        applyMagnet(p, v);
        if (p->response != 0.0f) v = responseMap(v, p->response);
        bool written = false;
        if (p->modelPoint && model_) {
            ModelAccess access(*this);
            if (access.current()) p->modelPoint->curve = model_->denormalizeCurve(v);
            // Carried out of the scope so that the model update runs after the list lock is
            // released.
            written = access.current();
        }
        if (written) {
            model_->updateAllPoints();
            if (editListener_) editListener_->envelopeChanged(this);
        }
        const int32_t index = indexOfPoint(p);
        if (index >= 0) layoutPoint(size_t(index));
    }
    updateReadout();
    reserved();
    setDirty(true);
    return kMouseEventHandled;
}

// Turns the pointer position into a time and level for the point, writes them to the model and
// lays the entries out again. Shift holds the time and Alt holds the level.
CMouseEventResult Velum_NPointEnvelopeDisplay::dragPoint(CEnvelopePoint* point, const CPoint& where,
                                                         const CMouseButtons& buttons) {
    if (!point || !model_) return kMouseEventHandled;
    const CRect& a = curveArea_;
    const double tx = where.x - a.left - grabOffset_.x, ty = where.y - a.top - grabOffset_.y;
    // The pointer is right of a point that could not follow it and is now coming back. The time
    // stays put until the pointer reaches the point: with the point at 200, moving from 230 to 225
    // changes nothing, but moving to 195 does.
    const bool backOff = tx > point->x && where.x < lastDrag_.x;
    const double cx = std::min(std::max(a.left + tx, a.left), a.right) - a.left;
    const double cy = std::min(std::max(a.top + ty, a.top), a.bottom) - a.top;
    bool offDelete = false;
    {
        ModelAccess access(*this);
        if (!access.current()) return kMouseEventHandled;
        // More than 100 pixels outside the area counts as dragging off. The base class refuses it,
        // so only a subclass that overrides allowsDragOffDelete gets this deletion.
        offDelete = (std::fabs(tx - cx) > 100.0 || std::fabs(ty - cy) > 100.0) && allowsDragOffDelete(point);
    }
    if (offDelete) {
        dragPoint_ = nullptr;
        hoverPoint_ = nullptr;
        hoverPart_ = 0;
        removePointEntry(point);
        updatePointPositions(3);
        setDirty(true);
        return kMouseEventHandled;
    }
    float level, time;
    {
        CScopedLock guard(&lock_);
        ModelAccess access(*this);
        if (!access.current()) return kMouseEventHandled;
        level = model_->denormalizeValue(pixelToLevel(point, cy));
        // Converts to time within the segment: a pixel time of 300 with scroll 100 and a segment
        // start of 250 gives 150.
        time = pixelToTime(point, cx) - float(point->segmentStart) + scroll_;
        if (beatMode_) time = time * 128.0f / tempo_;
        time = finiteOr(time, 0.0f);
        // The neighbour gives up time only when this point's time is written, so a
        // locked or held-back time leaves both segments as they were.
        const bool writeTime = point->kind != kPointLevelOnly && !backOff && !(buttons & kShift) && point->modelPoint;
        if (writeTime) clampPointTime(point, time);
        constrainLevel(point, level);
        if (point->kind != kPointTimeOnly && !(buttons & kAlt)) {
            // The start entry has no model point; its level goes to the model's start value
            // instead.
            if (point->modelPoint)
                point->modelPoint->value = level;
            else
                model_->setStartValue(level, false);
        }
        if (writeTime) point->modelPoint->timeMs = time;
    }
    // Updated only after backOff has been worked out from the previous position.
    lastDrag_ = where;
    model_->updateAllPoints();
    if (editListener_) editListener_->envelopeChanged(this);
    updatePointPositions(3);
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

// A click on a segment splits it before the point at its right end, and a click past the last
// entry adds behind it. A click on an existing handle does nothing.
void Velum_NPointEnvelopeDisplay::addPointAt(const CPoint& where) {
    if (!model_ || points_.empty()) return;
    CEnvelopePoint* target = nullptr;
    int32_t index = -1;
    double d = 0.0;
    int32_t part = 0;
    CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part == 2 && hit) return;
    if (part == 1 && hit && hit->modelPoint) {
        target = hit;
        index = indexOfPoint(hit) - 1;
    } else if (part == 0 && hit) {
        return;  // left of a handle centre, off the bend
    } else {
        target = &points_.back();
        // Past the last entry the time counts from that point rather than from its segment's
        // start. With start 200 and length 100, a click at 350 gives 50; inside a segment starting
        // at 200, a click at 260 gives 60.
        d = target->segmentLength;
    }
    const CPoint local(where.x - curveArea_.left, where.y - curveArea_.top);
    float level, time;
    {
        CScopedLock guard(&lock_);
        level = model_->denormalizeValue(pixelToLevel(target, local.y));
        time = pixelToTime(target, local.x) + scroll_ - float(target->segmentStart) - float(d);
        if (beatMode_) time = time * 128.0f / tempo_;
        time = finiteOr(time, 0.0f);
    }
    model_->insertPoint(index, EnvelopePoint(time, level, 0.0f, 0));
    // The entries are replaced here, so hit and target must not be used afterwards. Unlike
    // removal, the listener is told after the rebuild and already finds the new point in points_.
    rebuildFromModel();
    if (editListener_) editListener_->pointAdded(this, 0);
    updatePointPositions(0);
    setDirty(true);
}

}  // namespace Velum
