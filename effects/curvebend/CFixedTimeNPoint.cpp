/*
 * Keeps the sum of a curve's segment times within the fixed length and gives other code locked
 * access to its points. Edits end in updateAllPoints, which trims the times before the base class
 * recomputes.
 */
#include "effects/curvebend/CFixedTimeNPoint.h"

#include <algorithm>

namespace libFX {

void CFixedTimeNPoint::updateAllPoints() {
    CScopedLock guard(&lock);
    // Times as the update will hold them.
    const double lo = timeMinMs, hi = timeMaxMs;
    double total = 0.0;
    EnvelopeNode* n = head;
    for (int i = 0; n && i < numPoints; ++i, n = n->next) {
        n->point.timeMs = std::clamp(n->point.timeMs, lo, hi);
        total += n->point.timeMs;
    }
    double excess = total - m_fixedTimeMs;
    // Times 600, 500 and 100 exceed 1000 by 200: the last point gives 100 and drops to 0, the
    // middle one gives the other 100 and becomes 400. A lone point is trimmed too.
    n = tail;
    for (int i = numPoints - 1; n && excess > 0.0 && (i >= 1 || numPoints == 1); --i, n = n->prev) {
        const double given = std::min(n->point.timeMs, excess);
        n->point.timeMs -= given;
        excess -= given;
    }
    DSP::CNPointEnvelope::updateAllPoints();
}

bool CFixedTimeNPoint::readPoints(float& start, std::vector<EnvelopePoint>& points, bool wait) {
    if (wait)
        lock.enter();
    else if (!lock.tryEnter())
        return false;
    start = startValue;
    points.clear();
    EnvelopeNode* n = head;
    for (int i = 0; n && i < numPoints; ++i, n = n->next) points.push_back(n->point);
    lock.leave();
    return true;
}

void CFixedTimeNPoint::invertValues() {
    // Still held when updateAllPoints takes it again, so the lock must be re-entrant.
    CScopedLock guard(&lock);
    EnvelopeNode* n = head;
    for (int i = 0; n && i < numPoints; ++i, n = n->next) n->point.value = 1.0f - n->point.value;
    startValue = 1.0f - startValue;
    updateAllPoints();
}

}  // namespace libFX
