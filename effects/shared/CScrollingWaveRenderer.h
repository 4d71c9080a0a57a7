// A scrolling history of two signals, one pixel column each holding the
// minimum and the maximum of the samples it covers, rendered into an
// off-screen bitmap of its own and copied into a view's rectangle. Trace 0 is
// the mean of a stereo pair, drawn as a band about the centre; trace 1 a
// second signal drawn as a band above the bottom edge.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "velum/CBitmap.h"
#include "velum/VelumTypes.h"

namespace Velum {
class CDrawContext;
}

namespace Sibilcut {

class CScrollingWaveRenderer;

// Told after trace 0 is rendered, before trace 1 and the copy to the screen;
// may change the pixels of the renderer's bitmap.
class CRenderTarget {
public:
    virtual ~CRenderTarget() = default;
    virtual void onRendered(CScrollingWaveRenderer* renderer) = 0;
};

class CScrollingWaveRenderer {
public:
    // The column arrays: minima and maxima of each trace.
    enum Column : int32_t { kMinimum0 = 0, kMaximum0, kMinimum1, kMaximum1, kColumnArrays };
    enum ScrollMode : uint8_t { kScroll = 0, kFillThenScroll = 1, kSinglePass = 2 };
    static constexpr int32_t kFillMargin = 50;
    // Finished columns kept while draw holds the lock; older ones are dropped past that.
    static constexpr int32_t kPendingColumns = 64;

    CScrollingWaveRenderer();
    virtual ~CScrollingWaveRenderer();
    CScrollingWaveRenderer(const CScrollingWaveRenderer&) = delete;
    CScrollingWaveRenderer& operator=(const CScrollingWaveRenderer&) = delete;

    // GUI thread, as everything but pushSamples.
    void setLineColor(const Velum::CColor& color, int8_t trace);
    void setFillColor(const Velum::CColor& color, int8_t trace);
    // Ignored unless above 0.
    void setLineWidth(float width, int8_t trace);
    void setGridColor(const Velum::CColor& color) { gridColor_ = color; }
    void setLabelColor(const Velum::CColor& color) { labelColor_ = color; }
    void setGridVisible(bool visible) { gridVisible_ = visible; }
    // Ignored unless above 0; the samples per column follow once the width is known.
    void setTimeWindow(float ms);
    void setTraceShaping(bool on, int8_t trace);
    void setScrollMode(uint8_t mode) { scrollMode_.store(mode, std::memory_order_relaxed); }
    void setTraceVisible(bool visible, int8_t trace);
    // Ignored unless above 0; marks the picture for rendering in any case.
    void setVerticalZoom(float zoom);
    // Ignored when null; borrowed.
    void setListener(CRenderTarget* listener);

    // x (a level, or decibels when inDecibels) on the scale trace 0 is drawn at.
    float shapeValue(float x, bool inDecibels) const;
    // The shaping curve with the renderer's exponent, for x of either sign.
    float shape(float x) const;

    // Audio thread: gathers a block of the stereo pair and the second signal.
    // marker is a frame of this block at which the history restarts, -1 for none.
    // Allocates nothing and never waits for the lock.
    void pushSamples(const float* const* channels, const float* second, int32_t frames, int32_t marker);
    // Renders when something changed and the lock is free, then copies the
    // bitmap (whose last picture stays when it is busy) into rect.
    void draw(Velum::CDrawContext* context, const Velum::CRect& rect);

    // What draw last copied, for a listener: width values each.
    const float* drawnColumn(Column which) const { return drawn_[which]; }
    int32_t getWidth() const { return width_.load(std::memory_order_relaxed); }
    int32_t getSamplesPerPixel() const { return samplesPerPixel_.load(std::memory_order_relaxed); }
    int32_t getSampleCounter() const { return sampleCounter_; }
    int32_t getWriteColumn() const { return writeColumn_; }
    bool getMarkerPhase() const { return markerPhase_; }
    float getTimeWindow() const { return timeWindow_.load(std::memory_order_relaxed); }
    float getVerticalZoom() const { return verticalZoom_.load(std::memory_order_relaxed); }
    float getSampleRate() const { return sampleRate_; }
    Velum::CBitmap& bitmap() { return bitmap_; }
    // Takes the column lock without waiting, for a caller that reads the live
    // columns; true when taken. unlockColumns releases it.
    bool tryLockColumns() { return lock_.tryEnter(); }
    void unlockColumns() { lock_.leave(); }
    const float* liveColumn(Column which) const { return live_[which]; }

protected:
    // How trace 0 reads a frame of the pair: the mean of the two channels, or
    // the sample of larger magnitude (the right one when both are equal).
    enum class PairReading : uint8_t { kMean, kLargerMagnitude };
    void setPairReading(PairReading reading) { pairReading_ = reading; }
    // Sets the canvas's fill paint for a trace drawn over rows 0 to height:
    // the trace's plain fill colour here.
    virtual void setTraceFill(CAggCanvas* canvas, int8_t trace, double height);
    const Velum::CColor& fillColor(int8_t trace) const { return fillColor_[trace]; }
    // A further lock that draw takes with the column lock while it resizes
    // the arrays; none in this build.
    virtual CCriticalSection* resizeLock() { return nullptr; }

private:
    // Under the lock: the finished column at the place the scroll mode gives.
    void storeColumn(const float values[kColumnArrays]);
    void flushPending();
    void releaseArrays();
    bool makeArrays(int32_t width);
    void renderTrace(int8_t trace, double height);
    void drawGrid(Velum::CDrawContext* context, const Velum::CRect& rect);
    void updateSamplesPerPixel();

    CCriticalSection lock_;
    Velum::CBitmap bitmap_;
    float* live_[kColumnArrays] = {};
    float* drawn_[kColumnArrays] = {};
    float sampleRate_ = 44100.0f;
    Velum::CColor lineColor_[2];
    Velum::CColor fillColor_[2];
    float lineWidth_[2] = {1.0f, 1.0f};
    Velum::CColor gridColor_;
    Velum::CColor labelColor_;
    float gridLineWidth_ = 1.0f;
    std::atomic<float> timeWindow_{15000.0f};
    std::atomic<bool> shaping_[2] = {true, true};
    float exponent_ = -2.0f;
    std::atomic<int32_t> width_{0};
    std::atomic<bool> dirty_{true};
    std::atomic<uint8_t> scrollMode_{kFillThenScroll};
    bool gridVisible_ = false;
    bool traceVisible_[2] = {true, true};
    std::atomic<float> verticalZoom_{1.0f};
    int32_t fillMargin_ = kFillMargin;
    int32_t allocatedWidth_ = 0;
    CRenderTarget* listener_ = nullptr;
    bool arraysReady_ = false;
    PairReading pairReading_ = PairReading::kMean;

    // Audio-thread state.
    int32_t writeColumn_ = 0;
    int32_t markerCountdown_ = 0;
    bool markerPhase_ = true;
    float runningMin_[2] = {2.0f, 2.0f};
    float runningMax_[2] = {-2.0f, -2.0f};
    int32_t sampleCounter_ = 0;
    std::atomic<int32_t> samplesPerPixel_{0};
    float pending_[kPendingColumns][kColumnArrays] = {};
    int32_t pendingFirst_ = 0;
    int32_t pendingCount_ = 0;
};

}  // namespace Sibilcut
