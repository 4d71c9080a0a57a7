// The gate's scope: the detector signal and the applied gain scrolling from
// right to left, the threshold as two lines about the centre, and the detector
// beyond the threshold tinted green.
#pragma once
#include <cstdint>

#include "effects/shared/CScrollingWaveRenderer.h"
#include "halyard/IPluginParameter.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Hushdoor {

class CFXHushdoor;

// The level history as this module draws it: trace 0 takes the louder channel
// of each frame, and both traces are filled with a gradient that fades to a
// fifth of the fill's alpha half-way down.
class CScrollingWaveRenderer : public Sibilcut::CScrollingWaveRenderer {
public:
    CScrollingWaveRenderer();

protected:
    void setTraceFill(CAggCanvas* canvas, int8_t trace, double height) override;
};

// Bytes blue, green, red, alpha: blue and red become 0, green doubles (held at 255).
void tintPixel(uint8_t* pixel);

class CHushdoorDisplay : public Velum::CView, public Halyard::ParameterChangeListener, public Sibilcut::CRenderTarget {
public:
    static constexpr double kTraceInset = 4.0;

    CHushdoorDisplay(const Velum::CRect& size, CFXHushdoor* effect);
    ~CHushdoorDisplay() override;
    CHushdoorDisplay(const CHushdoorDisplay&) = delete;
    CHushdoorDisplay& operator=(const CHushdoorDisplay&) = delete;

    // Audio thread: the detector pair and the gain of each frame. Allocates nothing.
    void pushSamples(const float* const* pair, const float* gains, int32_t frames);
    void draw(Velum::CDrawContext* context) override;
    // Any thread: a Threshold change draws the scope again.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    // After trace 0: rows beyond the threshold are tinted.
    void onRendered(Sibilcut::CScrollingWaveRenderer* renderer) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CHushdoorDisplay"; }

    // The Threshold's plain value, 0 without the parameter.
    float thresholdValue() const;
    // Where draw puts the two threshold lines.
    void thresholdLines(double& upper, double& lower) const;
    // Rows of a bitmap h rows high tinted at a threshold t: those above
    // `above` and those from `below` on.
    static void tintedRows(double height, float threshold, int32_t& above, int32_t& below);

    CScrollingWaveRenderer& renderer() { return renderer_; }
    const Velum::CRect& getTraceRect() const { return traceRect_; }

private:
    CFXHushdoor* effect_;
    CScrollingWaveRenderer renderer_;
    Velum::CRect traceRect_;
    Halyard::ParameterProperty* threshold_ = nullptr;
};

}  // namespace Hushdoor
