// The two-band EQ view of the Sweepline editor: over a live spectrum of the output,
// the response of the band parameters (gradient-filled) and of their modulated values,
// with a handle per band to drag (frequency, gain) and a ring to drag or turn (Q).
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/FXBase.h"
#include "effects/shared/CEQBandDisplay.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Sweepline {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;
using Velum::ParameterProperty;

class CSweeplineEQDisplay final : public Velum::CEQBandDisplay {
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

    explicit CSweeplineEQDisplay(const CInfo& info);
    // Same bands, values and curves, its own analyser and background; it listens to the
    // same parameters.
    CSweeplineEQDisplay(const CSweeplineEQDisplay& other);

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CSweeplineEQDisplay"; }
    // The grid, as the view's background.
    Velum::CBitmap* getBackground() const override { return gridBitmap_; }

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

    Velum::CFFTRenderer* getAnalyser() const { return analyser_; }

protected:
    // A gradient, strongest at the top and bottom edges.
    void fillSetPlot(Velum::CDrawContext* context) override;

private:
    void makeAnalyser();
    void openEdits(ParameterProperty* main, ParameterProperty* secondary);

    float m_startValue = 0.0f;
    static constexpr float kRingStep = 0.005f;
    // The gesture begun on the press, ended on the release.
    ParameterProperty* m_edits[2] = {};
    std::atomic<bool> m_shown{true};
};

}  // namespace Sweepline
