/*
 * Draws a small preview of one LFO cycle with the shape, offset and phase offset currently set.
 * The constructor prepares fixed step and ramp tables that stand in for the two random shapes, so
 * their picture stays the same between redraws. A change of one of the three parameters just marks
 * the view dirty; the curve is worked out again inside draw().
 */
#include "effects/prismatic/CLFOShapeDisplay.h"

#include <cmath>

#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/shared/ClibFXLFO.h"
#include "velum/CDrawContext.h"
#include "velum/canvas/AggCanvas.h"

namespace Prismatic {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

namespace {

constexpr CColor kEdgeColor(161, 163, 193, 120);
constexpr CColor kWaveColor(161, 163, 193, 200);
constexpr CColor kFillMiddle(161, 163, 193, 12);

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

}  // namespace

CLFOShapeDisplay::CLFOShapeDisplay(const CRect& size, CFXPrismatic1* effect, int32_t lfo)
    : CView(size),
      m_shape(effect->getParameter(lfoRow(lfo, kLFOShapeOffset))),
      m_offset(effect->getParameter(lfoRow(lfo, kLFOOffsetOffset))),
      m_phaseOffset(effect->getParameter(lfoRow(lfo, kLFOPhaseOffsetOffset))) {
    // Splits the width into segments of a tenth, at least one pixel so that the modulo below never
    // divides by zero. At width 186 a segment is 18 columns: columns 0 to 17 hold kSequence[1] in
    // the step table, while the ramp climbs from kSequence[0] and is halfway at column 9.
    const int32_t width = int32_t(size.getWidth());
    const int32_t steps = width / 10 > 0 ? width / 10 : 1;
    float previous = kSequence[0], current = kSequence[0];
    int32_t p = 0, count = 0;
    for (int32_t i = 0; i < width && i < kTableSize; ++i) {
        if (i % steps == 0) {
            previous = current;
            if (p + 1 < kSequenceLength) ++p;  // narrow views hold the last value
            current = kSequence[p];
            count = 0;
        }
        m_step[i] = current;
        m_ramp[i] = previous + (float(count) / float(steps)) * (current - previous);
        ++count;
    }
    for (Halyard::ParameterProperty* q : {m_shape, m_offset, m_phaseOffset}) q->addListener(this, true);
}

CLFOShapeDisplay::~CLFOShapeDisplay() {
    for (Halyard::ParameterProperty* q : {m_shape, m_offset, m_phaseOffset}) q->removeListener(this);
}

void CLFOShapeDisplay::parameterChanged(Halyard::IPluginParameter*) { setDirty(true); }

// Fills at most width - 2 entries, leaving a pixel free at either side, and returns how many were
// written. A view two pixels wide or less yields 0 and leaves ys untouched.
int32_t CLFOShapeDisplay::computeWave(float* ys, int32_t count) const {
    const int32_t columns = int32_t(size_.getWidth()) - 2;
    if (count > columns) count = columns;
    if (count <= 0) return 0;
    const int32_t shape = lfoShapeIndex(m_shape->getValue());
    libFX::ClibFXLFO lfo;
    lfo.setShape(shape);
    lfo.setFrequency(1.0);
    // At frequency 1 and one sample per column, the columns span exactly one cycle.
    lfo.setSampleRate(float(columns));
    const float c = m_phaseOffset->getValue();
    // Maps the signed offset to a position in the cycle: 0.25 becomes 0.75, and -0.25 becomes
    // 0.25.
    lfo.setPhaseOffset(c > 0.0f ? 1.0f - c : -c);
    lfo.syncToPosition(0.0);
    const float g = m_offset->getValue();
    const float cy = float(std::floor(size_.getCenter().y) + 0.5);
    const float amplitude = float(size_.bottom - 4.0 - size_.top) * 0.5f;
    for (int32_t i = 0; i < count; ++i) {
        const float v = lfo.tick(1);
        const float w = shape == libFX::kLFORandomSquare ? getStep(i) : shape == libFX::kLFORandomTri ? getRamp(i) : v;
        // The offset shrinks the wave as it shifts it, so peaks stay in the view: with g = 1 a
        // wave from -1 to 1 becomes 0 to 1. It is subtracted because y grows downwards.
        ys[i] = cy - (w * (1.0f - std::fabs(0.5f * g)) + 0.5f * g) * amplitude;
    }
    return count;
}

void CLFOShapeDisplay::draw(Velum::CDrawContext* context) {
    setDirty(false);
    if (!context) return;
    const CRect& r = size_;
    // Must match the centre used in computeWave, or the fill would not meet the wave's zero line.
    const double cy = std::floor(r.getCenter().y) + 0.5;
    context->setLineWidth(0.5);
    context->setFrameColor(kEdgeColor);
    context->drawRoundRect(Velum::onPixelCentres(r), 2.0f, Velum::kDrawStroked);
    context->drawLine(r.left + 1.0, cy, r.right - 1.0, cy);

    float ys[kTableSize];
    const int32_t n = computeWave(ys, kTableSize);
    Velum::CanvasPathBuilder path(context);
    path.setLineWidth(2.0f);
    path.setLineColor(kWaveColor);
    path.moveTo(CPoint(r.left - 10.0, cy));
    path.lineTo(CPoint(r.left - 10.0, cy));
    double last = cy;
    for (int32_t i = 0; i < n; ++i) {
        last = ys[i];
        path.lineTo(CPoint(r.left + 1.0 + i, last));
    }
    path.lineTo(CPoint(r.right + 10.0, last));
    path.lineTo(CPoint(r.right + 10.0, cy));
    // The gradient goes straight to the canvas, so the context's offset is added by hand. It fades
    // from both edges towards the centre line.
    if (CAggCanvas* canvas = context->getCanvas())
        canvas->setFillLinearGradient3(0.0, r.top + context->offset.y, 0.0, r.bottom + context->offset.y,
                                       packed(kEdgeColor), packed(kFillMiddle), packed(kEdgeColor));
    path.render(Velum::kDrawFilledAndStroked);
}

}  // namespace Prismatic
