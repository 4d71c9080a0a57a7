// A breakpoint view with the modules' shared beat grid (EnvelopeBeatGrid.h): the
// fixed zoom, the sixteenth snap of dragged points and the grid of lines and labels,
// clipped to the view extended 12 pixels down. A display says how many beats its
// envelope spans; the labels follow.
#pragma once
#include "effects/shared/EnvelopeBeatGrid.h"

namespace Velum {

class CBeatGridEnvelopeDisplay : public Velum_NPointEnvelopeDisplay {
public:
    using Velum_NPointEnvelopeDisplay::Velum_NPointEnvelopeDisplay;

    // The span is fixed whatever is asked.
    void setVisibleTime(float t) override;
    void clampPointTime(CEnvelopePoint* point, float& time) override;
    int32_t timeGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity) override;
    void drawTimeGrid(CDrawContext* context, const CRect& rect) override;

protected:
    // Beats the whole envelope spans (4 for one bar).
    virtual float gridBeats() const = 0;
};

}  // namespace Velum
