/*
 * Draws the limiter section with its captions, release dial and gain-reduction bar, and passes
 * mouse input on to the dial. The gain comes in through setGain as an atomic plus a dirty mark,
 * which applyPendingDirty turns into a redraw at idle. The dial is held as a plain member, so this
 * view itself has to draw it, hand it the frame and release it.
 */
#include "insertfx/CLimiterView.h"

#include <algorithm>
#include <cmath>

#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

CLimiterView::CCircDial::CCircDial(const CRect& rect, Halyard::ParameterProperty* parameter)
    : Velum_AnimKnob(rect, nullptr, 0, 0, 0.0, nullptr, CPoint(0, 0), parameter) {}

void CLimiterView::CCircDial::draw(CDrawContext* context) {
    if (!context) return;
    drawValueRing(context, size_, getValue(), 6.0f, 4.0f);
    setDirty(false);
}

CLimiterView::CLimiterView(const CRect& rect, Halyard::ParameterProperty* releaseParameter) : CView(rect) {
    const double l = rect.left, t = rect.top, r = rect.right;
    titleRect_ = CRect(l, t, r, t + 12);
    releaseTextRect_ = CRect(l + 3, t + 19, l + 83, t + 34);
    barRect_ = CRect(l + 120, t + 14, l + 270, t + 34);
    dial_ = new CCircDial(CRect(l + 90, t + 15, l + 106, t + 31), releaseParameter);
}

CLimiterView::~CLimiterView() {
    if (dial_) dial_->forget();
}

float CLimiterView::reductionWidth(float gain, float span) {
    // The floor of -24 dB also catches a gain of 0, whose logarithm is minus infinity, and gives a
    // full bar. A gain of 0.5 is about -6.02 dB, or 37 pixels of a 148 pixel span; a gain above 1
    // gives a negative width.
    const float x = std::max(-24.0f, 20.0f * std::log10(gain));
    return (x / -24.0f) * span;
}

void CLimiterView::setGain(float gain) {
    gain_.store(gain, std::memory_order_relaxed);
    // Stored after the gain with release order, so the thread that takes the mark also sees that
    // gain.
    dirtyPending_.store(true, std::memory_order_release);
}

bool CLimiterView::applyPendingDirty() {
    if (!dirtyPending_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CLimiterView::draw(CDrawContext* context) {
    if (!context) return;
    context->setFont(getDefaultFontDesc(), 12.0, 1);
    context->setFontColor(kPageTextColor);
    context->drawString("Output Limiter", titleRect_, true, 1);
    context->drawString("Release Time", releaseTextRect_, true, 0);
    if (dial_) dial_->draw(context);

    const CRect& bar = barRect_;
    const float span = static_cast<float>(bar.right - 2 - bar.left);
    context->setFont(getDefaultFontDesc(), 8.0, 0);
    static const char* const kLabels[] = {"0", "-6", "-12", "-18", "-24"};
    for (int i = 0; i < 5; ++i) {
        const float d = -6.0f * static_cast<float>(i);
        // The scale runs from right to left: with a span of 148, the label 0 is centred 148 pixels
        // from the bar's left edge, -6 at 111 and -24 at 0.
        const double x = static_cast<int>(span * (1.0f - d / -24.0f) + static_cast<float>(bar.left));
        context->drawString(kLabels[i], CRect(x - 5, bar.bottom + 2, x + 5, bar.bottom + 11), true, 1);
    }
    context->setLineWidth(0.5);
    const double left = std::floor(bar.left) + 0.5, top = std::floor(bar.top) + 0.5;
    const double right = std::floor(bar.right) - 0.5, bottom = std::floor(bar.bottom) - 0.5;
    context->drawRect(CRect(left, top, right, bottom), kDrawStroked);
    const float width = reductionWidth(getGain(), span);
    // Skips slivers of half a pixel or less, and the negative widths that gains above 1 produce.
    if (width > 0.5f) {
        context->setFillColor(kPageBarFillColor);
        context->drawRect(CRect(right - width, std::floor(bar.top) + 3.5, right, std::floor(bar.bottom) - 3.5),
                          kDrawFilled);
    }
    context->setLineWidth(0.5);
    context->setFrameColor(kPageButtonFrameColor);
    context->drawLine(size_.left, size_.bottom - 0.5, size_.right, size_.bottom - 0.5);
    setDirty(false);
}

CMouseEventResult CLimiterView::passToDial(MouseHandler handler, CPoint& where, const CMouseButtons& buttons) {
    if (!dial_) return kMouseEventNotHandled;
    // Calling through a pointer to a virtual method still reaches the dial's own override. The
    // whole view is then marked dirty, because the dial is painted by this view's draw.
    const CMouseEventResult result = (dial_->*handler)(where, buttons);
    setDirty(true);
    return result;
}

CMouseEventResult CLimiterView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    return passToDial(&CView::onMouseDown, where, buttons);
}

CMouseEventResult CLimiterView::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    return passToDial(&CView::onMouseUp, where, buttons);
}

CMouseEventResult CLimiterView::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    return passToDial(&CView::onMouseMoved, where, buttons);
}

CMouseEventResult CLimiterView::onMouseExited(CPoint&, const CMouseButtons&) {
    if (frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

void CLimiterView::setFrame(CFrame* frame) {
    CView::setFrame(frame);
    if (dial_) dial_->setFrame(frame);
}

}  // namespace Velum
