// The lower display of the editor: the processing filter's response (the set
// range and the gain applied now), a meter of the gain change, and the level
// history of the signal tinted where the filter worked, with its threshold lines.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/shared/Velum_EQPlot.h"
#include "effects/shared/CScrollingWaveRenderer.h"
#include "halyard/IPluginParameter.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Sibilcut {

class CFXSibilcut;

// The curve of the band strip.
class CEQPlot : public Velum::Velum_EQPlot {};

class CProcessingDisplay : public Velum::CView,
                           public Halyard::ParameterChangeListener,
                           public CRenderTarget,
                           public Velum::CTimerObject {
public:
    static constexpr int32_t kInitialDivider = 100;
    static constexpr float kMaxRangeDb = 24.0f;
    static constexpr float kWidthStep = 0.05f;
    enum Curve : int32_t { kRangeCurve = 0, kGainCurve = 1 };

    CProcessingDisplay(const Velum::CRect& size, CFXSibilcut* effect);
    ~CProcessingDisplay() override;
    CProcessingDisplay(const CProcessingDisplay&) = delete;
    CProcessingDisplay& operator=(const CProcessingDisplay&) = delete;

    void draw(Velum::CDrawContext* context) override;
    // Any thread: the curves follow at the next drawing, the view at the next tick.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    using CView::onWheel;
    bool onWheel(const Velum::CPoint& where, const float& distance, const Velum::CMouseButtons& buttons) override;
    // GUI thread, every 25 ms: the gain change and the meter.
    void timerFired(int32_t elapsedMs) override;
    // The history after trace 0: columns in which the filter worked turn green.
    void onRendered(CScrollingWaveRenderer* renderer) override;
    const char* getClassName() const override { return "CProcessingDisplay"; }

    // Audio thread: the pair and the gain trace (0..1 a frame) to the history.
    void pushSamples(const float* const* channels, const float* gainTrace, int32_t frames);
    void setTimeWindow(float ms);
    // Scales the drawing only; the threshold's mapping for the host stays.
    void setVerticalZoom(float zoom);
    void setDividerPosition(int32_t position);
    // The parameters' values into the curves.
    void updateCurves();
    // Any thread: drawn again at the next tick.
    void requestRedraw() { redrawPending_.store(true, std::memory_order_release); }
    bool isRedrawPending() const { return redrawPending_.load(std::memory_order_acquire); }

    const Velum::CRect& getBandArea() const { return band_; }
    const Velum::CRect& getMeterArea() const { return meter_; }
    const Velum::CRect& getHistoryArea() const { return history_; }
    const Velum::CRect& getWaveArea() const { return wave_; }
    double getDividerX1() const { return meter_.left; }
    double getDividerX2() const { return meter_.right; }
    double getCentreY() const { return wave_.getCenter().y; }
    const Velum::CRect& getUpperHandle() const { return upperHandle_; }
    const Velum::CRect& getLowerHandle() const { return lowerHandle_; }
    float getTimeWindow() const { return timeWindow_; }
    float getVerticalZoom() const { return verticalZoom_; }
    float getShownGainChange() const { return shownGainChange_; }
    bool isThresholdHovered() const { return thresholdHovered_; }
    bool isCurveHovered() const { return curveHovered_; }
    bool isDragging() const { return dragging_; }
    CEQPlot& curve(Curve which) { return curves_[which]; }
    CScrollingWaveRenderer& history() { return renderer_; }
    // The time grid's step in ms and the spacing of its lines in pixels.
    void timeGridStep(int32_t& stepMs, int32_t& spacing) const;

private:
    void layout();
    bool haveParameters() const { return threshold_ && width_ && range_; }
    bool overCurve(const Velum::CPoint& where) const;
    bool overThresholdLine(const Velum::CPoint& where, bool& lower) const;
    void showReadout();
    void drawBandStrip(Velum::CDrawContext* context);
    void drawMeter(Velum::CDrawContext* context);
    void drawTimeGrid(Velum::CDrawContext* context);
    void drawLevelGrid(Velum::CDrawContext* context);
    void drawThresholdLines(Velum::CDrawContext* context);

    CFXSibilcut* effect_;
    Halyard::ParameterProperty* threshold_ = nullptr;
    Halyard::ParameterProperty* width_ = nullptr;
    Halyard::ParameterProperty* range_ = nullptr;
    Velum::CRect upperHandle_;
    Velum::CRect lowerHandle_;
    bool thresholdHovered_ = false;
    bool curveHovered_ = false;
    bool dragging_ = false;
    Velum::CPoint dragStart_;
    float dragStartValue_ = 1.0f;
    int32_t lowerLineDragged_ = 0;
    Velum::CRect band_;
    Velum::CRect meter_;
    Velum::CRect history_;
    Velum::CRect wave_;
    int32_t divider_ = kInitialDivider;
    CScrollingWaveRenderer renderer_;
    float timeWindow_ = 1000.0f;
    float verticalZoom_ = 1.0f;
    CEQPlot curves_[2];
    float gainChange_ = 0.0f;
    float shownGainChange_ = 0.0f;
    std::atomic<bool> curvesPending_{true};
    std::atomic<bool> redrawPending_{false};
};

}  // namespace Sibilcut
