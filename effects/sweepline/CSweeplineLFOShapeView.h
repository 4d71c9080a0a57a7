// One cycle of an LFO's wave as a filled curve, following its shape, phase and
// offset; a horizontal drag changes the phase. The random shapes come from
// seeded generators so they look the same at every redraw.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/shared/ClibFXLFO.h"
#include "effects/sweepline/Generators.h"
#include "halyard/ParameterProperty.h"
#include "velum/CView.h"

namespace Sweepline {

class CFXSweepline;

class CSweeplineLFOShapeView : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    enum ParameterSlot : int32_t { kShapeSlot = 0, kPhaseSlot, kOffsetSlot, kSlotCount };
    static constexpr Velum::CColor kColor{161, 163, 193, 120};

    // parameterIndices: shape, phase and offset rows of one LFO; either may be null.
    CSweeplineLFOShapeView(const Velum::CRect& size, CFXSweepline* effect, const int32_t* parameterIndices);
    ~CSweeplineLFOShapeView() override;
    CSweeplineLFOShapeView(const CSweeplineLFOShapeView&) = delete;
    CSweeplineLFOShapeView& operator=(const CSweeplineLFOShapeView&) = delete;

    // Any thread: stores the value and marks the view dirty.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // GUI thread: the curve's y at columns 0 .. count - 1 as draw computes it;
    // answers how many it wrote (at most the width).
    int32_t computeCurve(double* ys, int32_t count);
    int32_t getWaveShape() const { return m_waveShape; }
    float getPhase() const { return m_phase; }
    float getOffset() const { return m_offset; }

private:
    template <class Point>
    int32_t walkCurve(int32_t limit, Point point);

    int32_t m_indices[kSlotCount] = {-1, -1, -1};
    Halyard::ParameterProperty* m_parameters[kSlotCount] = {};
    DSP::Generators::LFO m_generator;
    libFX::ClibFXLFO m_lfo;
    Relaxed<int32_t> m_waveShape{libFX::kLFOSine};
    Relaxed<float> m_phase{0.0f};
    Relaxed<float> m_offset{0.0f};
    bool m_dragging = false;
    Velum::CPoint m_dragStart;
    float m_dragScale = 1.0f;
    float m_dragStartValue = 0.0f;
};

}  // namespace Sweepline
