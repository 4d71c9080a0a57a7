// Live magnitude spectrum of the audio an effect hands its editor: fed block by block
// on the audio thread, analysed and drawn on the GUI thread by the view that owns it,
// as a gradient-filled curve on a logarithmic frequency axis. Also takes whole frames
// from a sample stream, draws a grid (cached or not) and a scrolling spectrogram.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "CORE/CoreThreads.h"
#include "dsp/CNChannelBuffer.h"
#include "velum/CDataStreamCallback.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CBitmap;
class CDrawContext;
class CView;

// The interpolation table of the curve drawings: T[j] = (1 - cos(pi j / 65535)) / 2,
// j = 0 .. 65534, filled once on first use (thread-safe) and never changed.
constexpr int32_t kRaisedCosineSize = 65535;
const float* raisedCosineTable();

// a + (b - a) T[int(t 65535) mod 65535], for t in [0, 1).
float raisedCosineInterpolate(float a, float b, float t);

// Clamps point into rect (x, then y, lower bounds first) and copies it to result.
void clampPointToRect(CPoint& point, CPoint& result, const CRect& rect);

// Sums the source bins first .. last - 1 (held within the source) in targetCount
// consecutive groups of about equal size. -1 when the target is larger than the
// source, the source is empty or a buffer is missing; else 0.
int32_t sumBinsLinear(const float* source, float* target, int32_t sourceCount, int32_t targetCount, int32_t first,
                      int32_t last);
// The 31 third-octave bands from 20 Hz to 20 kHz: target[b] sums the bins of band b,
// binCount bins spanning span Hz. -1 for fewer than 31 bins, a span of 0 or less or a
// missing buffer; else 0.
constexpr int32_t kThirdOctaveBandCount = 31;
int32_t sumThirdOctaveBands(const float* source, float* target, int32_t binCount, float span);

// What a windowed-magnitudes pass works on: N, the frame it reads under the frame's
// lock, N interleaved complex values, N magnitudes, and the complex FFT plan of N.
struct AnalyserFrameRecord {
    int32_t fftSize = 0;
    Halyard::CNChannelBuffer* capture = nullptr;
    Halyard::CNChannelBuffer* work = nullptr;
    Halyard::CNChannelBuffer* magnitudes = nullptr;
    void* fftSpec = nullptr;
    void* fftWork = nullptr;
};
// Blackman window, forward transform (divided by N) and magnitudes of the record's frame,
// when its lock can be had without waiting; false, changing nothing, otherwise.
bool computeWindowedMagnitudes(const AnalyserFrameRecord& record);

class CFFTRenderer : public CDataStreamCallback {
public:
    // Bits of the grid flags.
    enum GridFlags : int32_t {
        kGridDbLabels = 1,
        kGridDbLines = 2,
        kGridDbLabelsInside = 4,  // else left of the rectangle
        kGridFrequencyLabels = 8,
        kGridFrequencyLabelsInside = 16,  // else below the rectangle
    };

    CFFTRenderer(int32_t lowestHz, int32_t highestHz);
    virtual ~CFFTRenderer();
    CFFTRenderer(const CFFTRenderer&) = delete;
    CFFTRenderer& operator=(const CFFTRenderer&) = delete;

    // A frame of the stream frame length: windowed, transformed, and taken into the
    // analysis as linear magnitudes that rise at once and fall 80 % of the distance per
    // frame. Runs on the stream's thread; allocates nothing. stream and count are unused.
    void onStreamData(void* stream, const float* samples, int32_t count) override;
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
    // Audio thread: one channel, taken as it is.
    void pushSamplesMono(const float* samples, int32_t count, int32_t extra, CView* listener);
    // GUI thread: the samples of a stream frame, held within 0 .. N. The first length above
    // 0 makes the stream work buffer; until then onStreamData does nothing.
    void setStreamFrameLength(int32_t length);
    int32_t getStreamFrameLength() const { return streamFrameLength_.load(std::memory_order_relaxed); }
    // GUI thread: onStreamData, then a spectrogram column of the frame when renderColumn is set.
    void onStreamFrame(const float* samples, bool renderColumn);
    // GUI thread: analyses a pending frame, then smooths and draws the live and held curves.
    void draw(CDrawContext* context, const CRect& rect);
    // draw without the analysis: smooths toward the last analysis and draws the curves.
    void drawCurves(CDrawContext* context, const CRect& rect);
    // The held curve becomes the live curve, held for 100 draws.
    void holdCurrentCurve();
    void resetCurves();

    // Frequency and dB lines with their labels, as the grid flags say.
    void drawGrid(CDrawContext* context, const CRect& rect);
    // The grid from its cache (rect plus 12 pixels below for the labels), redrawn over
    // what lies below it when the grid is dirty, force is set or the area changed size.
    void drawGridCached(CDrawContext* context, const CRect& rect, bool force);

    // count columns of 1 x height pixels; turns the spectrogram on.
    void setSpectrogramColumns(int32_t count, int32_t height);
    // Turns the spectrogram off and deletes its columns.
    void clearSpectrogram();
    // The oldest column becomes the newest and shows the magnitudes, bottom row lowest.
    void renderSpectrogramColumn();
    // Analyses, renders a column for an analysed frame, and adds the columns oldest first
    // from the left edge of rect.
    void drawSpectrogram(CDrawContext* context, const CRect& rect);
    bool isSpectrogramOn() const { return spectrogramOn_; }

    void setLineColor(const CColor& color) { lineColor_ = color; }
    void setFillColor(const CColor& color) { fillColor_ = color; }
    void setGridColor(const CColor& color);
    void setGridMajorColor(const CColor& color);
    void setLabelColor(const CColor& color);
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
    std::atomic<int32_t> streamFrameLength_{0};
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
    std::atomic<float*> streamBuffer_{nullptr};  // N floats when present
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
    // The stream frame into the analysis, and with magnitudes the frame's |X(k)| there;
    // false when there is no frame or no stream work buffer.
    bool takeStreamFrame(const float* samples, float* magnitudes);
    void renderColumn();
    void releaseSpectrogram();
    void releasePlan();
};

}  // namespace Velum
