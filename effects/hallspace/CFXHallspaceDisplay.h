// The room picture: a floor along a skewed 0..19 s time axis, the early
// reflections of both channels as lines on it, a wedge from the pre-delay to
// the end of the decay, and handles for pre-delay, decay, size and wet gain.
// The reflections come from an engine of the view's own fed an impulse; it
// runs on the GUI thread only, at the next drawing after a change.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/hallspace/CHallspaceEngine.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "velum/CView.h"

namespace Hallspace {

class CFXHallspace;

struct CHallspaceReflection {
    float time;  // seconds
    float level;
};

class CFXHallspaceDisplay : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    // Handle slots, in the order of the bound parameters.
    enum Slot : int32_t {
        kSlotPreDelay = 0,
        kSlotPreDelaySynced,
        kSlotPreDelaySync,
        kSlotDecay,
        kSlotSize,
        kSlotDiffusion,
        kSlotERMix,
        kSlotDamping,
        kSlotModulation,
        kSlotMix,
        kSlotMixMode,
        kSlotWetGain,
        kSlots
    };
    static constexpr int32_t kImpulseFrames = 8000;
    static constexpr int32_t kMaxReflections = 128;
    static constexpr float kThreshold = 0.0025f;

    CFXHallspaceDisplay(const Velum::CRect& size, CFXHallspace* effect);
    // A copy with an engine of its own, bound to nothing.
    CFXHallspaceDisplay(const CFXHallspaceDisplay& other);
    ~CFXHallspaceDisplay() override;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override { return "CFXHallspaceDisplay"; }
    // Any thread: stores values and flags only.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The impulse response analysis; GUI thread.
    void computeReflections();
    // The engine brought to where the analyses so far have left it (some may have come
    // from the process's record of first analyses); GUI thread.
    void catchUp();

    // Time axis: seconds to x and back.
    double timeToX(double t) const;
    double xToTime(double x) const;

    const Velum::CRect& getGraphRect() const { return m_graph; }
    float getAxisWidth() const { return m_axisWidth; }
    int32_t getReflectionCount(int32_t channel) const {
        madeFirst();
        return m_reflectionCount[channel];
    }
    const CHallspaceReflection& getReflection(int32_t channel, int32_t i) const {
        madeFirst();
        return m_reflections[channel][i];
    }
    float getMixCurve() const { return m_mixCurve; }
    Velum::CColor getWedgeColor() const;
    const Velum::CRect& getHitRect(int32_t slot) const { return m_hitRects[slot]; }
    int32_t getHoverIndex() const { return m_hover; }
    bool isReanalysisPending() const { return m_reanalyse.load(std::memory_order_relaxed); }
    float* impulseBuffer(int32_t channel) {
        catchUp();
        return m_impulse[channel];
    }
    CHallspaceEngine* engine() {
        catchUp();
        return m_engine.get();
    }

private:
    void setUpEngine();
    void applyEngineSettings();
    void applyEngineSettings(float size, float diffusion, float early);
    void analyse();
    void reanalyse();
    // The first analysis run where it waits and nothing took its place (GUI thread).
    void madeFirst() const {
        if (m_firstPending && !m_behind) const_cast<CFXHallspaceDisplay*>(this)->catchUp();
    }
    void bind();
    void drawBackground(Velum::CDrawContext* context);
    void drawReflections(Velum::CDrawContext* context);
    void drawDecayShape(Velum::CDrawContext* context);
    void drawWavyLine(Velum::CDrawContext* context, const Velum::CPoint& start, const Velum::CPoint& end, float depth);
    void drawHandles(Velum::CDrawContext* context);
    void drawGainRing(Velum::CDrawContext* context);
    double effectivePreDelay() const;
    // The point at time t, depth d and height h above the floor.
    Velum::CPoint at(double t, double depth, double height = 0.0) const;
    void writeDrag(const Velum::CPoint& where, const Velum::CMouseButtons& buttons);
    void updateReadout();
    Halyard::ParameterProperty* slotParameter(int32_t slot) const { return m_params[slot]; }

    CFXHallspace* m_effect;
    Velum::CRect m_graph;
    Relaxed<bool> m_sendMode{false};
    Halyard::ParameterProperty* m_params[kSlots] = {};
    Relaxed<float> m_preDelay{0.0f};
    Relaxed<float> m_syncedPreDelay{0.0f};
    Relaxed<float> m_sync{0.0f};
    Relaxed<float> m_decay{0.0f};
    Relaxed<float> m_size{0.0f};
    Relaxed<float> m_modulation{0.0f};
    Relaxed<float> m_mix{0.0f};
    Relaxed<float> m_mixMode{0.0f};
    Relaxed<float> m_mixCurve{0.0f};
    // Settings of the display's engine, taken up by the next drawing.
    Relaxed<float> m_engineSize{1.0f};
    Relaxed<float> m_engineDiffusion{1.0f};
    Relaxed<float> m_engineEarly{1.0f};
    int32_t m_hover = -1;
    bool m_dragging = false;
    std::unique_ptr<CHallspaceEngine> m_engine;
    std::atomic<bool> m_reanalyse{true};
    // The analysis of the engine as set up, not run yet: the first drawing runs it, or
    // takes the result of the whole first analysis from the record and leaves the engine
    // behind by both runs until another analysis needs it (m_behind, with its settings).
    bool m_firstPending = true;
    bool m_behind = false;
    float m_behindSettings[3] = {};
    float m_impulse[2][8016] = {};
    CHallspaceReflection m_reflections[2][kMaxReflections] = {};
    int32_t m_reflectionCount[2] = {};
    double m_originX = 0.0, m_originY = 0.0;
    float m_axisWidth = 0.0f;
    float m_barHeight = 67.0f;
    float m_axisLength = 19.0f;
    float m_axisSkew = -11.0f;
    Relaxed<int32_t> m_wedgeAlpha{-1};  // -1: white until the first Damping notice
    Velum::CRect m_hitRects[kSlots];
    float m_gainDragStart = 0.0f;
    Velum::CPoint m_dragPoint;
};

}  // namespace Hallspace
