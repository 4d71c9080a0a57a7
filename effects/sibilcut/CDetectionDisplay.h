// The detection strip of the editor: the spectrum of the detection signal
// between 3750 and 12250 Hz on a logarithmic axis, and the detection band with
// handles for its low edge, its high edge and its centre.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/IPluginParameter.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Sibilcut {

class CFXSibilcut;

class CDetectionDisplay : public Velum::CView, public Halyard::ParameterChangeListener, public Velum::CTimerObject {
public:
    static constexpr int32_t kFFTOrder = 10;
    static constexpr int32_t kFFTSize = 1 << kFFTOrder;
    static constexpr int32_t kBins = kFFTSize / 2;
    static constexpr float kFloorDb = -192.0f;
    static constexpr float kCeilingDb = 100.0f;
    static constexpr double kLowestShown = 3750.0;
    static constexpr double kHighestShown = 12250.0;
    static constexpr float kHandleGap = 400.0f;
    enum Handle : int32_t { kNone = -1, kLowHandle = 0, kHighHandle, kCentreHandle };

    CDetectionDisplay(const Velum::CRect& size, CFXSibilcut* effect);
    ~CDetectionDisplay() override;
    CDetectionDisplay(const CDetectionDisplay&) = delete;
    CDetectionDisplay& operator=(const CDetectionDisplay&) = delete;

    // Audio thread: mono mean of the pair into the capture; every 1024 samples
    // one analysis, skipped when the display is busy. Allocates nothing, never waits.
    void pushSamples(const float* const* channels, int32_t frames);
    // GUI thread, every 25 ms: rising levels jump, falling ones decay; a
    // redraw asked for from another thread is passed on to the frame.
    void timerFired(int32_t elapsedMs) override;
    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    // Any thread: a redraw at the next tick.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getClassName() const override { return "CDetectionDisplay"; }

    // A redraw asked for (by an analysis or a frequency change) and not yet passed on.
    bool isRedrawPending() const { return redrawPending_.load(std::memory_order_acquire); }

    // The axis: x of a frequency (held to 3750 .. 12250 Hz) and back.
    double xOfFrequency(double hz) const;
    double frequencyAtX(double x) const;

    const Velum::CRect& getPlotRect() const { return plot_; }
    const Velum::CRect& getHandleRect(Handle h) const { return handles_[h]; }
    Handle getActiveHandle() const { return active_; }
    bool isDragging() const { return dragging_; }
    int32_t getCapturePosition() const { return capturePosition_; }
    // Levels in dB per bin: as drawn, and of the latest analysis.
    const float* displayedLevels() const { return displayed_.channels ? displayed_.channels[0] : nullptr; }
    const float* analysedLevels() const { return fresh_.channels ? fresh_.channels[0] : nullptr; }
    // The alpha of a spectrum column at level dB.
    static int32_t columnAlpha(float levelDb);
    CCriticalSection& displayLock() { return displayLock_; }
    Halyard::CNChannelBuffer& analysisCopy() { return analysisCopy_; }

private:
    void analyse();
    void pickHandle(const Velum::CPoint& where);
    void setCursorForHandle();
    void showReadout();
    // The highest displayed level over the bins of pixel column c.
    float columnLevel(int32_t column, double plotWidth, double rate) const;

    CFXSibilcut* effect_;
    Halyard::ParameterProperty* low_ = nullptr;
    Halyard::ParameterProperty* high_ = nullptr;
    Velum::CRect handles_[3];
    Handle active_ = kNone;
    bool dragging_ = false;
    Velum::CPoint dragStart_;
    float dragStartValue_ = 0.0f;
    int32_t capturePosition_ = 0;
    Velum::CRect plot_;
    Halyard::CNChannelBuffer displayed_;
    void* fftSpec_ = nullptr;
    void* fftWork_ = nullptr;
    Halyard::CNChannelBuffer fftBuffer_;
    Halyard::CNChannelBuffer fresh_;
    Halyard::CNChannelBuffer capture_;
    Halyard::CNChannelBuffer analysisCopy_;
    Halyard::CNChannelBuffer window_;
    CCriticalSection displayLock_;
    std::atomic<bool> redrawPending_{false};
};

}  // namespace Sibilcut
