// Live magnitude spectrum of the audio an effect hands its editor: fed block by block
// on the audio thread, analysed and drawn on the GUI thread by the view that owns it,
// as a gradient-filled curve on a logarithmic frequency axis.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "CORE/CoreThreads.h"
#include "halyard/CNChannelBuffer.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CBitmap;
class CDrawContext;
class CView;

// The interpolation table of the curve drawings: T[j] = (1 - cos(pi j / 65535)) / 2,
// j = 0 .. 65534, filled once on first use (thread-safe) and never changed.
constexpr int32_t kRaisedCosineSize = 65535;
const float* raisedCosineTable();

// Clamps point into rect (x, then y, lower bounds first) and copies it to result.
void clampPointToRect(CPoint& point, CPoint& result, const CRect& rect);

class CFFTRenderer {
public:
    CFFTRenderer(int32_t lowestHz, int32_t highestHz);
    virtual ~CFFTRenderer();
    CFFTRenderer(const CFFTRenderer&) = delete;
    CFFTRenderer& operator=(const CFFTRenderer&) = delete;

    // Draws count values of an FFT of size points into rect, closed and filled below
    // the curve when fill is set.
    virtual void drawSpectrum(CDrawContext* context, const float* values, int32_t count, int32_t size,
                              const CRect& rect, bool fill, const CColor* lineColor, const CColor* fillColor);
    // Analyses the pending frame; false (nothing changed) when none is pending or the
    // capture buffer is busy.
    virtual bool analyse();

    // GUI thread, before audio flows: n a power of two from 2048 up.
    void setFFTSize(int32_t n);
    // Audio thread: never waits and never allocates. right may be null (left taken as it is);
    // extra is ignored; a listener is marked dirty after each complete frame.
    void pushSamples(const float* left, const float* right, int32_t count, int32_t extra, CView* listener);
    // GUI thread: analyses a pending frame, then smooths and draws the live and held curves.
    void draw(CDrawContext* context, const CRect& rect);
    void resetCurves();

    void setLineColor(const CColor& color) { lineColor_ = color; }
    void setFillColor(const CColor& color) { fillColor_ = color; }
    float dbToHeight(float dB, float height) const;
    // x offset of a frequency on a width: frequencies above the highest map to width.
    float frequencyToX(float hz, float width) const;
    // The frequency at pixel i of a width.
    float frequencyAtPixel(float i, float width) const;

    int32_t getFFTSize() const { return fftSize_; }
    int32_t getHop() const { return hop_; }
    int32_t getFillPosition() const { return fillPosition_; }
    bool isFramePending() const { return framePending_.load(std::memory_order_acquire); }
    const std::vector<float>& getLiveCurve() const { return live_; }
    const std::vector<float>& getAnalysis() const { return analysis_; }
    const std::vector<float>& getHeldCurve() const { return held_; }
    float getDbRange() const { return dbRange_; }
    float getLowestFrequency() const { return lowest_; }
    float getHighestFrequency() const { return highest_; }
    // The last handed-over frame (channel 0, N samples) and its lock.
    Halyard::CNChannelBuffer& getCaptureBuffer() { return capture_; }

    // Rate of the incoming audio; the owner assigns the host's rate.
    std::atomic<float> sampleRate{44100.0f};

protected:
    // One column of the spectrogram ring.
    struct SpectrogramColumn {
        CBitmap* bitmap = nullptr;
        SpectrogramColumn* next = nullptr;
    };

    // Analysis steps shared by every analyser: window, transform and magnitudes of the
    // pending frame; toLevel turns magnitude i into the analysed value.
    bool analyseFrame(float (*toLevel)(float magnitude, float range));
    // The level of the plain analyser: dB plus 40, held within -range .. 100.
    static float plainLevel(float magnitude, float range);
    float activeRange() const { return bandMode_ ? bandModeRange_ : dbRange_; }
    float axisStart() const;
    float axisEnd() const;

    int32_t gridFlags_ = 10;
    CColor lineColor_{161, 163, 193, 200};
    CColor fillColor_{161, 163, 193, 60};
    CColor gridColor_{161, 163, 193, 20};
    CColor gridMajorColor_{161, 163, 193, 60};
    CColor labelColor_{161, 163, 193, 200};
    int32_t streamFrameLength_ = 0;
    std::vector<float> live_;
    std::vector<float> analysis_;
    int32_t fftSize_ = 2048;
    int32_t restartCountdown_ = -1;
    bool gridDirty_ = true;
    CBitmap* gridBitmap_ = nullptr;
    SpectrogramColumn* newestColumn_ = nullptr;
    SpectrogramColumn* oldestColumn_ = nullptr;
    int32_t columnCount_ = 0;
    bool spectrogramOn_ = false;
    CCriticalSection spectrogramLock_;
    bool peakHold_ = true;
    std::vector<float> held_;
    std::vector<uint8_t> holdCounters_;
    float dbRange_ = 90.0f;
    int32_t bandCount_ = 31;
    bool bandMode_ = false;
    float* streamBuffer_ = nullptr;  // N floats when present
    float bandModeRange_ = 48.0f;
    void* fftSpec_ = nullptr;
    void* fftWork_ = nullptr;
    Halyard::CNChannelBuffer work_;
    Halyard::CNChannelBuffer magnitudes_;
    Halyard::CNChannelBuffer accumulation_;
    Halyard::CNChannelBuffer capture_;
    int32_t fillPosition_ = 0;
    int32_t hop_ = 2048;
    std::atomic<bool> framePending_{false};
    float lowest_;
    float highest_;

private:
    void handOverFrame(CView* listener);
    void releaseSpectrogram();
    void releasePlan();
};

}  // namespace Velum
