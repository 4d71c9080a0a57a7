// A transfer curve as the user edits it: a breakpoint envelope whose point
// times add up to at most a fixed 1000 ms, read as the curve's x from 0 to 1.
#pragma once
#include <vector>

#include "dsp/CNPointEnvelope.h"

namespace libFX {

class CFixedTimeNPoint : public DSP::CNPointEnvelope {
public:
    CFixedTimeNPoint() = default;

    // Takes any time beyond the fixed base from the last points (never from
    // the first of several), then renumbers and recomputes.
    void updateAllPoints() override;

    // The start value and a copy of every point, read under the envelope's
    // lock. Without wait it answers false at once while another thread holds
    // the lock. points keeps its capacity.
    bool readPoints(float& start, std::vector<EnvelopePoint>& points, bool wait);
    // Every value v becomes 1 - v, the start value too.
    void invertValues();

    double fixedTimeMs() const { return m_fixedTimeMs; }

private:
    double m_fixedTimeMs = 1000.0;
};

}  // namespace libFX
