/*
 * Plots a wave by running real LFO generators with the view's width as sample rate and a frequency
 * of 1, so each tick is one pixel column. Parameter changes arrive in parameterChanged, which
 * stores them in relaxed members; draw and computeCurve both read them through walkCurve. The
 * mouse handlers edit the phase parameter inside a beginEdit and endEdit pair, and the curve
 * follows through the listener.
 */
#include "effects/sweepline/CSweeplineLFOShapeView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "effects/sweepline/CFXSweepline.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/canvas/AggCanvas.h"

namespace Sweepline {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;
using ShapeLFO = DSP::Generators::LFO;

namespace {

// At full scale about 148 pixels cover the whole 0..1 range.
constexpr float kPixelsToPhase = 0.00675f;
constexpr float kFineDragScale = 0.15f;

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

}  // namespace

CSweeplineLFOShapeView::CSweeplineLFOShapeView(const CRect& size, CFXSweepline* effect, const int32_t* parameterIndices)
    : CView(size) {
    if (!effect || !parameterIndices) return;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        m_indices[slot] = parameterIndices[slot];
        m_parameters[slot] = effect->getParameter(m_indices[slot]);
    }
    // The slots are all filled before the first listener is added, because parameterChanged
    // compares against them and may run as soon as one is registered.
    for (Halyard::ParameterProperty* p : m_parameters)
        if (p) p->addListener(this, true);
}

CSweeplineLFOShapeView::~CSweeplineLFOShapeView() {
    for (Halyard::ParameterProperty* p : m_parameters)
        if (p) p->removeListener(this);
}

void CSweeplineLFOShapeView::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter == m_parameters[kShapeSlot])
        m_waveShape = lfoShapeOfPosition(m_parameters[kShapeSlot]->getValue());
    else if (parameter == m_parameters[kPhaseSlot])
        m_phase = m_parameters[kPhaseSlot]->getValue();
    else if (parameter == m_parameters[kOffsetSlot])
        m_offset = m_parameters[kOffsetSlot]->getValue();
    setDirty(true);
}

// Calls point(i, y) for columns from 0 until the limit or the width is reached, and answers the
// number of calls. It reconfigures both generators each time, so no setup is needed beforehand.
template <class Point>
int32_t CSweeplineLFOShapeView::walkCurve(int32_t limit, Point point) {
    const CRect& r = size_;
    const float width = float(r.right - r.left);
    const float h = float((r.bottom - r.top) * 0.5);
    // Read once, so a change from another thread cannot switch generators or bend the scale
    // halfway along the curve.
    const int32_t shape = m_waveShape;
    const float offset = m_offset;

    m_lfo.setShape(shape);
    m_lfo.setSampleRate(width);
    m_lfo.setFrequency(1.0);
    m_lfo.setPhaseOffset(m_phase);
    m_lfo.syncToPosition(0.0);
    m_generator.setSampleRate(width);
    // Must follow setSampleRate: the LFO recomputes its samples per cycle when the frequency is
    // set, not when the rate is.
    m_generator.setFrequency(1.0);
    m_generator.setPhaseOffset(0.0f);
    const bool random = shape == libFX::kLFORandomSquare || shape == libFX::kLFORandomTri;
    if (shape == libFX::kLFORandomSquare) m_generator.setShape(ShapeLFO::kRandomSquare);
    if (shape == libFX::kLFORandomTri) m_generator.setShape(ShapeLFO::kRandomRamp);
    // Comes after setShape, which may have installed a new generator with another starting state.
    m_generator.reseed();

    // Shrinks the wave by as much as it is lifted, so it stays within -1..1. An offset of 1 gives
    // a lift of 0.5 and a scale of 0.5, mapping the wave to 0..1.
    const float lift = offset * 0.5f;
    const float scale = 1.0f - std::fabs(lift);
    int32_t i = 0;
    for (; i < limit && float(i) < width; ++i) {
        const float v = random ? m_generator.tick() : m_lfo.tick(1);
        // The factor 0.925 leaves a margin at the peaks: in a view 80 high, a value of 1 rises 37
        // of the 40 pixels above the centre.
        const float t = (v * scale + lift) * 0.925f * h;
        point(i, r.top + h - t);
    }
    return i;
}

int32_t CSweeplineLFOShapeView::computeCurve(double* ys, int32_t count) {
    return walkCurve(count, [ys](int32_t i, double y) { ys[i] = y; });
}

void CSweeplineLFOShapeView::draw(Velum::CDrawContext* context) {
    // Cleared before the values are read, so a parameter change during drawing marks the view
    // dirty again.
    setDirty(false);
    if (!context) return;
    const CRect& r = size_;
    context->setLineWidth(0.5);
    context->setFrameColor(kColor);
    context->drawRoundRect(CRect(std::floor(r.left + 1.0) + 0.5, std::floor(r.top) + 0.5, std::floor(r.right) - 0.5,
                                 std::floor(r.bottom) - 0.5),
                           2.0f, Velum::kDrawStroked);

    CRect saved;
    context->getClipRect(saved);
    CRect clip(r);
    clip.bound(saved);
    clip.left += 1.0;
    clip.top += 1.0;
    clip.right -= 1.0;
    context->setClipRect(clip);

    // Positions come from the view, not the clip, so a partial redraw matches a whole one.
    const float h = float((r.bottom - r.top) * 0.5);
    // The half pixel puts the line in the middle of a pixel row: a height of 80 gives top + 40.5.
    const double zeroY = r.top + 1.0 + std::trunc(h - 1.0f) + 0.5;
    context->drawLine(clip.left, zeroY, clip.right, zeroY);

    context->setLineWidth(2.0);
    Velum::CanvasPathBuilder path(context);
    path.setLineWidth(2.0f);
    path.setLineColor(kColor);
    const CColor faint(kColor.red, kColor.green, kColor.blue, uint8_t(float(kColor.alpha) * 0.1f));
    if (CAggCanvas* canvas = context->getCanvas())
        canvas->setFillLinearGradient3(0.0, r.top + context->offset.y, 0.0, r.bottom + context->offset.y,
                                       packed(kColor), packed(faint), packed(kColor));
    const double centre = r.top + h;
    // Starts and ends 5 pixels outside the view at centre height, so the fill closes along the
    // centre and the closing strokes fall outside the clip.
    path.moveTo(CPoint(r.left - 5.0, centre));
    walkCurve(INT32_MAX, [&](int32_t i, double y) { path.lineTo(CPoint(r.left + i, y)); });
    path.lineTo(CPoint(r.right + 5.0, centre));
    path.render(Velum::kDrawFilledAndStroked);
    context->setClipRect(saved);
}

Velum::CMouseEventResult CSweeplineLFOShapeView::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    m_dragging = true;
    m_dragStart = where;
    m_dragStartValue = 0.0f;
    if (Halyard::ParameterProperty* phase = m_parameters[kPhaseSlot]) {
        if (Velum::CFrame* frame = getFrame()) frame->beginEdit(phase);
        m_dragStartValue = phase->getNormalizedValue();
    }
    // Buttons other than the left one drag finely, at 0.15 of the normal speed.
    m_dragScale = (buttons & Velum::kLButton) ? 1.0f : kFineDragScale;
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CSweeplineLFOShapeView::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    Velum::CFrame* frame = getFrame();
    if (frame) frame->setCursor(Velum::kCursorWestEast);
    Halyard::ParameterProperty* phase = m_parameters[kPhaseSlot];
    if (m_dragging && phase) {
        // Measured from the press rather than the last move, so going past an end and back returns
        // to the same value. Moving 40 pixels left from 0.2 gives 0.47, or 0.2405 on a fine drag.
        const float v = m_dragStartValue + float(m_dragStart.x - where.x) * kPixelsToPhase * m_dragScale;
        phase->setNormalized(v > 0.0f ? std::min(v, 1.0f) : 0.0f);
        if (frame) frame->performEdit(phase);
    }
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CSweeplineLFOShapeView::onMouseUp(CPoint&, const Velum::CMouseButtons&) {
    if (Halyard::ParameterProperty* phase = m_parameters[kPhaseSlot])
        if (Velum::CFrame* frame = getFrame()) frame->endEdit(phase);
    m_dragging = false;
    return Velum::kMouseEventHandled;
}

}  // namespace Sweepline
