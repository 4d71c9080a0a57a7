// The Punchband editor's views: the two-scope display, the sensitivity slider
// with its transient meter, the LED ring showing a boost's gain, the button
// drawn dark while disabled and the value text dimmed while disabled. The
// meter operations run on the audio thread and only store values and raise
// the view's dirty flag.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/shared/CNewScopeRenderer.h"
#include "halyard/ParameterProperty.h"
#include "velum/CTextEdit.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"
#include "velum/Velum_ActionButton.h"

namespace Velum {
class CBitmap;
}

namespace Punchband {

class CFXPunchband;

// The meters' step for a block of n frames at a rate.
inline float meterStep(int32_t n, float rate) { return float(n) / (rate * 100.0f); }

class CPunchbandDisplay : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    static constexpr Velum::CColor kFrameColor{161, 163, 193, 120};

    CPunchbandDisplay(const Velum::CRect& size, Halyard::ParameterProperty* split, CFXPunchband* effect);
    ~CPunchbandDisplay() override;
    CPunchbandDisplay(const CPunchbandDisplay&) = delete;
    CPunchbandDisplay& operator=(const CPunchbandDisplay&) = delete;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    // Audio thread.
    void meterBlock() { setDirty(true); }
    void draw(Velum::CDrawContext* context) override;
    const char* getClassName() const override { return "CPunchbandDisplay"; }

    int32_t scopeCount() const { return m_scopes; }
    const Velum::CRect& scopeRect(int32_t k) const { return m_rects[k]; }
    const Velum::CNewScopeRenderer& renderer(int32_t k) const { return m_renderers[k]; }
    // The three layer styles both renderers draw with.
    static const Velum::ScopeLayerStyle kStyles[3];

private:
    Halyard::ParameterProperty* m_split;
    Velum::CNewScopeRenderer m_renderers[2];
    Relaxed<int32_t> m_scopes{1};
    Velum::CRect m_rects[2];
    Velum::CRect m_lowerHalf;
};

class CPunchbandSenseSlider : public Velum::CView, public Halyard::ParameterChangeListener, public Velum::CTimerObject {
public:
    static constexpr int32_t kDots = 10;
    struct CInfo {
        Velum::CRect size;
        Velum::CPoint barOffset{10, 2}, triggerOffset{356, 4}, handleOffset{0, 0};
        float travel = 335.0f;
        Halyard::ParameterProperty* parameter = nullptr;
        Velum::CBitmap* bar = nullptr;
        Velum::CBitmap* handle = nullptr;
        Velum::CBitmap* greyedHandle = nullptr;  // drawn while disabled, grey already
        Velum::CBitmap* trigger = nullptr;
    };

    explicit CPunchbandSenseSlider(const CInfo& info);
    ~CPunchbandSenseSlider() override;
    CPunchbandSenseSlider(const CPunchbandSenseSlider&) = delete;
    CPunchbandSenseSlider& operator=(const CPunchbandSenseSlider&) = delete;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void timerFired(int32_t) override { setDirty(true); }
    // Audio thread: the band's transient amounts of one block at the effect's rate.
    void meterBlock(const float* transient, int32_t n, float sampleRate);
    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    const char* getClassName() const override { return "CPunchbandSenseSlider"; }

    // Where the handle is drawn and grabbed now.
    Velum::CRect handleRect() const;
    const Velum::CRect& handleMouseArea() const { return m_handleArea; }
    float level() const { return m_level; }
    float peak() const { return m_peak; }
    float flash() const { return m_flash; }
    int32_t dotIndex(int32_t k) const { return m_dotIndex[k]; }
    float dotBrightness(int32_t k) const { return m_dotBrightness[k]; }
    bool isDragging() const { return m_dragging; }

private:
    float handleShift() const { return (1.0f - m_sense) * m_info.travel; }
    void updateReadout();

    CInfo m_info;
    Velum::CRect m_barRect, m_triggerRect, m_handleRect;
    Velum::CRect m_baseHandleArea, m_handleArea;
    Relaxed<float> m_sense{0.0f};
    Relaxed<float> m_level{0.0f}, m_levelSpeed{0.0f};
    Relaxed<float> m_peak{0.0f}, m_peakSpeed{0.0f};
    Relaxed<float> m_flash{0.0f}, m_flashSpeed{0.0f};
    Relaxed<int32_t> m_dotIndex[kDots] = {};
    Relaxed<float> m_dotBrightness[kDots] = {};
    bool m_dragging = false;
    bool m_hovering = false;
    double m_dragX = 0.0;
    float m_dragValue = 0.0f;
};

class CLEDGainRing : public Velum::CView, public Halyard::ParameterChangeListener, public Velum::CTimerObject {
public:
    static constexpr int32_t kFrames = 65;
    static constexpr int32_t kMiddleFrame = 32;

    // greyedStrip, drawn while disabled, is grey already.
    CLEDGainRing(const Velum::CRect& size, Velum::CBitmap* strip, Velum::CBitmap* greyedStrip, int32_t frames,
                 Halyard::ParameterProperty* boost, bool sustainMode);
    ~CLEDGainRing() override;
    CLEDGainRing(const CLEDGainRing&) = delete;
    CLEDGainRing& operator=(const CLEDGainRing&) = delete;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void timerFired(int32_t) override { setDirty(true); }
    // Audio thread: the band's attack or sustain envelope of one block at the effect's rate.
    void meterBlock(const float* envelope, int32_t n, float sampleRate);
    void draw(Velum::CDrawContext* context) override;
    const char* getClassName() const override { return "CLEDGainRing"; }

    // The strip frame draw shows now.
    int32_t frame() const;
    float level() const { return m_level; }

private:
    Halyard::ParameterProperty* m_boost;
    Relaxed<float> m_boostValue{1.0f};
    Velum::CBitmap* m_strip;
    Velum::CBitmap* m_greyed;
    int32_t m_frames;
    double m_frameHeight;
    Relaxed<float> m_level{0.0f}, m_speed{0.0f};
    bool m_sustainMode;
};

class CPunchbandActionButton : public Velum::Velum_ActionButton {
public:
    static constexpr Velum::CColor kDisabledShade{0, 0, 0, 165};
    using Velum_ActionButton::Velum_ActionButton;

    void setOverlayRect(const Velum::CRect& rect) {
        m_overlay = rect;
        m_overlaySet = true;
    }
    // The rectangle shaded while disabled.
    Velum::CRect overlayRect() const;
    void draw(Velum::CDrawContext* context) override;

private:
    Velum::CRect m_overlay;
    bool m_overlaySet = false;
};

class CPunchbandTextEdit : public Velum::Velum_TextEdit {
public:
    static constexpr uint8_t kDisabledAlpha = 85;
    CPunchbandTextEdit(const Velum::CRect& size, Halyard::ParameterProperty* parameter)
        : Velum_TextEdit(size, 0, "", nullptr, 0, parameter) {}
    void draw(Velum::CDrawContext* context) override;
};

}  // namespace Punchband
