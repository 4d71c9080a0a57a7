/*
 * Routes the breakpoint view's time hooks to the shared EnvelopeBeatGrid functions, adding the
 * view's width and its beat count where the grid lines need them.
 */
#include "effects/shared/CBeatGridEnvelopeDisplay.h"

namespace Velum {

void CBeatGridEnvelopeDisplay::setVisibleTime(float) { EnvelopeBeatGrid::applyFixedZoom(*this); }

void CBeatGridEnvelopeDisplay::clampPointTime(CEnvelopePoint* point, float& time) {
    // Snapping comes first so that the base class's limits have the last word on the time.
    time = EnvelopeBeatGrid::snapTime(*this, point, time);
    Velum_NPointEnvelopeDisplay::clampPointTime(point, time);
}

int32_t CBeatGridEnvelopeDisplay::timeGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity) {
    return EnvelopeBeatGrid::lines(*this, area, size_.getWidth(), gridBeats(), out, capacity);
}

void CBeatGridEnvelopeDisplay::drawTimeGrid(CDrawContext* context, const CRect& rect) {
    drawTimeGridIn(context, rect, CRect(size_.left, size_.top, size_.right, size_.bottom + 12.0));
}

}  // namespace Velum
