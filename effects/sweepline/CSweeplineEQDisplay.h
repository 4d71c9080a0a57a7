// The two-band EQ view of the Sweepline editor: over a live spectrum of the output,
// the response of the band parameters (gradient-filled) and of their modulated values,
// with a handle per band to drag (frequency, gain) and a ring to drag or turn (Q).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/FXBase.h"
#include "effects/shared/EQDisplayGeometry.h"
#include "effects/shared/Velum_EQPlot.h"
#include "velum/CControl.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {
class CBitmap;
class CFFTRenderer;
}  // namespace Velum

namespace Sweepline {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;
using Velum::ParameterProperty;

class CSweeplineEQDisplay : public Velum::CControl {
public:
    static constexpr int32_t kMaxBands = 2;
    static constexpr int32_t kRecordBands = 10;
    static constexpr float kAxisLength = 388.76105f;

    class CInfo : public Velum::Velum_ObjectConstructorInfoBase {
    public:
        // Builds the display on the base record's size; also stored in createdObject.
        Velum::CView* createObject() override;

        ParameterProperty* onOffParameter = nullptr;
        int32_t bandCount = 0;  // held within 0..2
        Velum::EQDisplayBand bands[kRecordBands];
    };

    enum HoverPart : int32_t { kHoverNone = 0, kHoverRing = 1, kHoverCentre = 2 };
    enum DragMode : int32_t { kDragHandle = 0, kDragRing = 1 };

    explicit CSweeplineEQDisplay(const CInfo& info);
    // Same bands, values and curves, its own analyser and background; it listens to the
    // same parameters.
    CSweeplineEQDisplay(const CSweeplineEQDisplay& other);
    ~CSweeplineEQDisplay() override;

    void draw(Velum::CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    using CControl::onWheel;
    bool onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CSweeplineEQDisplay"; }
    using CControl::beginEdit;
    // Only the frame's begin edit: the display does not take the focus.
    void beginEdit(ParameterProperty* parameter) override;
    // Any thread: stores the value and marks the display; the curves take it when drawn.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Resizes the per-band lists only (held within 0..2).
    virtual void setBandCount(int32_t n);

    // Audio thread: a processed block for the analyser.
    void pushAnalyserSamples(const StereoBuffers* buffer, int32_t frames);
    // Audio thread, while shown: the modulated values of both bands for the second curve.
    void updateModulatedCurve();
    // GUI thread; the audio thread reads the flag, never the view's own.
    void setVisible(bool visible) override;
    // Both bands' frequency, gain and Q to their defaults.
    void resetBands();
    // Both bands' gains negated.
    void flipGains();

    // Grid and labels (made on first use) onto the inner rectangle.
    void drawBackground(Velum::CDrawContext* context);
    // Both curves, the handles and the hovered band's values; leaves the display dirty.
    void drawForeground(Velum::CDrawContext* context);

    Velum::CFFTRenderer* getAnalyser() const { return m_analyser; }
    const CRect& getInnerRect() const { return m_inner; }
    const CRect& getAnalyserRect() const { return m_analyserRect; }
    int32_t getBandCount() const { return m_bandCount; }
    const CRect& getHandleRect(int32_t band) const { return m_handleRects[size_t(band)]; }
    const CRect& getLabelRect(int32_t band) const { return m_labelRects[size_t(band)]; }
    int32_t getHoveredBand() const { return m_hoveredBand; }
    int32_t getHoveredPart() const { return m_hoveredPart; }
    int32_t getDraggedBand() const { return m_draggedBand; }
    int32_t getDragMode() const { return m_dragMode; }
    bool isOn() const { return m_on.load(std::memory_order_relaxed); }
    const Velum::Velum_EQPlot& getParameterCurve() const { return m_parameterCurve; }
    const Velum::Velum_EQPlot& getModulatedCurve() const { return m_modulatedCurve; }
    Velum::CBitmap* getBackground() const override { return m_background; }
    const char* getReadoutText() const { return m_readout; }
    CPoint handleCentre(float hz, float dB) const { return Velum::eqHandleCentre(m_inner, hz, dB); }

private:
    void makeAnalyser();
    void initCurve(Velum::Velum_EQPlot& curve);
    void listen(bool notifyNow);
    void applyBandValues();
    void layoutHandles();
    void updateHover(const CPoint& where, const CMouseButtons& buttons);
    void openEdits(ParameterProperty* main, ParameterProperty* secondary);
    void editPerformed(ParameterProperty* parameter);

    CRect m_inner;
    CRect m_analyserRect;
    Velum::EQDisplayBand m_bands[kMaxBands];
    int32_t m_bandCount = 0;
    std::vector<CRect> m_handleRects;
    std::vector<CRect> m_labelRects;
    Velum::EQBandValues m_values[kMaxBands];
    std::atomic<bool> m_valuesChanged{true};
    Velum::Velum_EQPlot m_parameterCurve;
    Velum::Velum_EQPlot m_modulatedCurve;
    Velum::CFFTRenderer* m_analyser = nullptr;
    Velum::CBitmap* m_background = nullptr;
    bool m_backgroundPending = true;

    int32_t m_draggedBand = -1;
    int32_t m_dragMode = kDragHandle;
    CPoint m_pressPoint;
    CPoint m_grab;
    CPoint m_lastPoint;
    float m_startValue = 0.0f;
    static constexpr float kRingStep = 0.005f;
    // The gesture begun on the press, ended on the release.
    ParameterProperty* m_edits[2] = {};

    ParameterProperty* m_main = nullptr;
    ParameterProperty* m_secondary = nullptr;
    int32_t m_hoveredBand = -1;
    int32_t m_hoveredPart = kHoverNone;
    int32_t m_infoBand = -1;  // the band whose values are shown beside its handle
    ParameterProperty* m_infoParameters[3] = {};
    char m_readout[96] = {};

    ParameterProperty* m_onOffParameter = nullptr;
    std::atomic<bool> m_on{false};
    std::atomic<bool> m_shown{true};
};

}  // namespace Sweepline
