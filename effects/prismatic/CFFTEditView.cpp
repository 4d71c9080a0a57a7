/*
 * Edits a curve as a list of EQ nodes, shown as handles on top of the curves of the free-hand
 * editor it derives from. A press picks a node through hitTestNode and keeps a pointer into the
 * node list; moves write frequency, gain or width through that pointer and have the effect render
 * the curve; release drops the pointer. Handles are kept in the view's own coordinates, while
 * mouse points arrive in the parent's. Hit tests see the handles as last placed, so
 * updateNodeRects has to follow a change to the list.
 */
#include "effects/prismatic/CFFTEditView.h"

#include <cmath>
#include <cstdio>

#include "effects/prismatic/CurveAxes.h"
#include "effects/prismatic/PrismaticColors.h"
#include "velum/COptionMenu.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

constexpr Velum::CColor kHandle = Colors::greyBlue(130);
// Compared with == against the whole button state, so a double-click with a modifier held does not
// match.
constexpr int32_t kDoubleLeft = Velum::kLButton | Velum::kDoubleClick;

}  // namespace

CFFTEditView::CFFTEditView(const CRect& rect, ICurveEditHost* effect, int curveIndex)
    : CFFTEdit_Free(rect, effect, curveIndex), nodes_(effect ? effect->getNodeCurve(curveIndex) : nullptr) {}

// The frequency is clamped for placement only; the node keeps its own value.
void CFFTEditView::updateNodeRects() {
    handleCount_ = nodes_ ? nodes_->getCount() : 0;
    const float h = float(plot_.getHeight());
    const double half = handleSize_.getWidth() / 2.0;
    for (int i = 0; i < handleCount_; ++i) {
        const EQNode& n = nodes_->nodes[i];
        float hz = n.frequency;
        hz = hz < Axes::kMinHz ? Axes::kMinHz : (hz > Axes::kMaxHz ? Axes::kMaxHz : hz);
        // NaN fails both comparisons above and would pass through unclamped; this test sends it to
        // the lowest frequency.
        if (!(hz >= Axes::kMinHz)) hz = Axes::kMinHz;
        const double x = Axes::positionOf(hz, plot_.right - 1.0 - plot_.left);
        // Screen y grows downwards, so the level is negated to put boosts above the middle of the
        // plot.
        const float y = float(plot_.top) + h / 2.0f + -Axes::levelToUnit(n.gain) * h / 2.0f;
        handles_[i] = CRect(x - half, y - half, x + half, y + half);
    }
}

// The square around a handle decides the hit, then the circle inside it decides the part. With a
// 17 pixel handle and an inset of 3 the centre is an 11 pixel circle, and the rest of the square,
// corners included, counts as the ring. Where handles overlap, the lowest index wins.
int CFFTEditView::hitTestNode(const CPoint& where, int32_t* part) const {
    const CPoint p(where.x - size_.left, where.y - size_.top);
    for (int i = 0; i < handleCount_; ++i) {
        const CRect& r = handles_[i];
        if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) continue;
        const CRect inner(r.left + innerInset_, r.top + innerInset_, r.right - innerInset_, r.bottom - innerInset_);
        if (part) *part = Velum::isPointInCircle(p, inner) ? kHitCentre : kHitRing;
        return i;
    }
    if (part) *part = kHitNone;
    return -1;
}

void CFFTEditView::draw(Velum::CDrawContext* context) {
    const CPoint saved = context->offset;
    context->offset.x += size_.left;
    context->offset.y += size_.top;
    if (nodes_ && effect_) {
        // readCurve below returns early when the effect has no curve store; the curve computed
        // here from the nodes is then the one drawn.
        nodes_->computeMagnitudes(curveBuffer_.get(), fftSize_ / 2, effect_->getBinWidth());
        updateNodeRects();
    }
    readCurve();
    drawCurve(context, displayBuffer_.get(), kAppliedCurve);
    drawCurve(context, curveBuffer_.get(), kEditableCurve);
    for (int i = 0; i < handleCount_; ++i) {
        const CRect& r = handles_[i];
        const bool hovered = i == hoveredNode_;
        context->setFrameColor(hovered && hitPart_ == kHitRing ? Colors::kAmber : kHandle);
        context->setLineWidth(0.5);
        context->drawArc(r, 125.0f, 290.0f, Velum::kDrawStroked);
        // The thin arc is the full track, the thick one the share set by the width: 0.5 gives 0.5
        // * 290 = 145 degrees.
        float sweep = nodes_->nodes[i].width * 290.0f;
        if (sweep < 0.0f) sweep += 360.0f;
        context->setLineWidth(3.0);
        context->drawArc(r, 125.0f, sweep, Velum::kDrawStroked);
        context->setFillColor(hovered && hitPart_ == kHitCentre ? Colors::kAmber : kHandle);
        context->drawEllipse(
            CRect(r.left + innerInset_, r.top + innerInset_, r.right - innerInset_, r.bottom - innerInset_),
            Velum::kDrawFilled);
    }
    context->offset = saved;
}

// Runs the menu and applies the choice before returning. The node index must be valid. After
// "Delete" the list is shorter, which the caller detects by comparing counts. Each type entry
// carries its type number as tag, so the tag can be stored in the node directly.
void CFFTEditView::showNodeMenu(int node) {
    if (!frame_) return;
    CPoint at;
    frame_->getLastMousePosition(at);
    auto* menu = new Velum::COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame_);
    for (int type = 0; type < kNodeTypeCount; ++type)
        if (Velum::CMenuItem* item = menu->addEntry(eqNodeTypeName(type))) item->setTag(type);
    menu->addSeparator();
    if (Velum::CMenuItem* item = menu->addEntry("Delete")) item->setTag(kDeleteTag);
    if (menu->popup()) {
        Velum::CMenuItem* chosen = menu->getCurrent();
        if (chosen && chosen->getTag() == kDeleteTag) {
            nodes_->removeNode(node);
            effect_->renderNodeCurve(curve_);
        } else if (chosen) {
            nodes_->nodes[node].type = chosen->getTag();
        }
        updateNodeRects();
        effect_->renderNodeCurve(curve_);
    }
    frame_->setFocusView(nullptr);
    // Gives up the reference held here; the chosen item was read before this point.
    menu->forget();
}

// Settles which node the press is about, then prepares the drag. On a handle, a double-click
// removes the node and a right-click opens the menu; on empty ground only a double-click acts, by
// adding a peak node there.
CMouseEventResult CFFTEditView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    drawing_ = true;
    lastPoint_ = lineStart_ = where;
    hitPart_ = kHitNone;
    const int hit = hitTestNode(where, &hitPart_);
    if (hit >= 0) {
        if (buttons == kDoubleLeft) {
            nodes_->removeNode(hit);
            effect_->renderNodeCurve(curve_);
            activeNode_ = -1;
            return Velum::kMouseEventHandled;
        }
        activeNode_ = hit;
    } else {
        activeNode_ = -1;
        if (buttons != kDoubleLeft || !nodes_ || !effect_) return Velum::kMouseEventHandled;
        const float hz = Axes::frequencyAt(where.x - size_.left, plot_.getWidth());
        const float level = Axes::levelAt(where.y, plot_.top, plot_.getHeight());
        activeNode_ = nodes_->addNode(kNodePeak, hz, level, 0.5f);
        // A full list takes no further node.
        if (activeNode_ < 0) return Velum::kMouseEventHandled;
        effect_->renderNodeCurve(curve_);
        // The new node moves with the held button.
        hitPart_ = kHitCentre;
    }
    // The hit came from handles placed earlier, so the index is checked against the list as it is
    // now.
    if (!nodes_ || activeNode_ >= nodes_->getCount()) return Velum::kMouseEventHandled;
    if (buttons == Velum::kRButton) {
        const int count = nodes_->getCount();
        showNodeMenu(activeNode_);
        // A deleted node leaves nothing to drag.
        if (nodes_->getCount() != count) {
            activeNode_ = -1;
            return Velum::kMouseEventHandled;
        }
    }
    // A node just added has no handle yet, and the grab offset below needs its centre.
    updateNodeRects();
    dragNode_ = &nodes_->nodes[activeNode_];
    dragWidth_ = dragNode_->width;
    pressPoint_ = where;
    const CPoint centre = handles_[activeNode_].getCenter();
    // Keeps the handle from jumping to the pointer. With the centre at x 100 and a press at 103
    // the offset is 3, so moving to 113 puts the node at 110. The offset also absorbs the
    // difference between parent and view coordinates.
    dragOffset_ = CPoint(where.x - centre.x, where.y - centre.y);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CFFTEditView::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // Without a left-button drag on a node, a move only updates the hover, and only while no
    // button is held.
    if (!((buttons & Velum::kLButton) && activeNode_ >= 0 && dragNode_)) {
        if (buttons != 0) return Velum::kMouseEventHandled;
        hitPart_ = kHitNone;
        hoveredNode_ = hitTestNode(where, &hitPart_);
        setDirty(true);
        return Velum::kMouseEventHandled;
    }
    const double h = plot_.getHeight();
    if (hitPart_ == kHitCentre) {
        const double dx = where.x - plot_.left - dragOffset_.x;
        const double d = where.y - plot_.top;
        const double dy = (d > h / 2.0 ? d - 0.5 : d + 0.5) - dragOffset_.y;
        const float hz = Axes::frequencyAt(dx, plot_.getWidth());
        const float level = Axes::levelAt(dy, 0.0, h);
        dragNode_->frequency = hz <= 25.0f ? 25.0f : (hz < 20000.0f ? hz : 20000.0f);
        dragNode_->gain = level;
        if (frame_) {
            const float shown = Axes::snapToZero(Axes::levelAt(dy, 0.0, size_.getHeight()));
            showSetting(frequencyUnder(dx), shown);
        }
        effect_->renderNodeCurve(curve_);
    } else if (hitPart_ == kHitRing) {
        // Measured from the press and the width at that time, so rounding does not add up over
        // many moves. The full range takes 200 pixels: from 0.5, dragging up 40 pixels adds 40 *
        // 0.005 = 0.2 and gives 0.7, shown as 70.00%.
        float w = dragWidth_ + float(int(pressPoint_.y - where.y)) * 0.005f;
        w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
        // A repeated event at the same point does not render the curve again.
        if (where.x != lastPoint_.x || where.y != lastPoint_.y) {
            dragNode_->width = w;
            effect_->renderNodeCurve(curve_);
        }
        if (frame_) {
            char text[32];
            std::snprintf(text, sizeof text, "Q: %.2f%%", double(w * 100.0f));
            frame_->setReadoutText(text);
        }
    }
    lastPoint_ = where;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CFFTEditView::onMouseUp(CPoint&, const CMouseButtons&) {
    activeNode_ = -1;
    // The pointer refers to a slot in the node list, which may hold another node once the list
    // changes, so it lasts for one drag only.
    dragNode_ = nullptr;
    if (frame_) frame_->setReadoutText("");
    drawing_ = false;
    return Velum::kMouseEventHandled;
}

}  // namespace Prismatic
