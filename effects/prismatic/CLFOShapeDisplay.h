// One cycle of an LFO as a filled wave: its shape, shifted by its Phase Offset
// and scaled and moved by its Offset, computed with a temporary LFO at each
// draw; the two random shapes draw a fixed sequence so the picture stays put.
#pragma once
#include <cstdint>

#include "halyard/ParameterProperty.h"
#include "velum/CView.h"

namespace Prismatic {

class CFXPrismatic1;

class CLFOShapeDisplay : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kTableSize = 500;
    static constexpr int32_t kSequenceLength = 12;
    static constexpr float kSequence[kSequenceLength] = {0.0f, 0.8f,  -0.5f, -0.8f, 0.4f,   -0.1f,
                                                         0.8f, -0.9f, -0.2f, 0.5f,  -0.77f, -0.3f};

    CLFOShapeDisplay(const Velum::CRect& size, CFXPrismatic1* effect, int32_t lfo);
    ~CLFOShapeDisplay() override;
    CLFOShapeDisplay(const CLFOShapeDisplay&) = delete;
    CLFOShapeDisplay& operator=(const CLFOShapeDisplay&) = delete;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void draw(Velum::CDrawContext* context) override;

    // The drawn wave's y of columns 0 .. count - 1 (count below width - 1), in the
    // view's coordinates; answers how many it wrote.
    int32_t computeWave(float* ys, int32_t count) const;
    float getStep(int32_t column) const { return m_step[tableIndex(column)]; }
    float getRamp(int32_t column) const { return m_ramp[tableIndex(column)]; }

private:
    static int32_t tableIndex(int32_t column) {
        return column < 0 ? 0 : (column < kTableSize ? column : kTableSize - 1);
    }

    Halyard::ParameterProperty* m_shape;
    Halyard::ParameterProperty* m_offset;
    Halyard::ParameterProperty* m_phaseOffset;
    float m_step[kTableSize] = {};
    float m_ramp[kTableSize] = {};
};

}  // namespace Prismatic
