/*
 * Turns audio into a level curve and a scrolling spectrogram on a logarithmic frequency axis, with
 * a grid behind them. Samples pushed in blocks gather into frames that pass through a try-locked
 * capture buffer, and the drawing calls window, transform and convert them to decibels. A stream
 * takes a second way: its frames are transformed on arrival and their smoothed magnitudes go into
 * the same analysis values. Drawing eases a displayed curve and a held peak curve towards those
 * values, one step per call. The spectrogram is a closed ring of one-pixel-wide bitmaps guarded by
 * one lock.
 */
#include "effects/shared/CFFTRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dsp/FFTWrapper.h"
#include "effects/shared/AnalyserFFT.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CView.h"

namespace Velum {

namespace {
// ln 1.02 to seven figures: the axis steps by 2 %.
constexpr float kAxisStep = 0.01980261f;
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

// The exponent of a power of two, the only form setFFTSize lets through: 2048 gives 11.
int32_t orderOf(int32_t n) { return static_cast<int32_t>(std::log(double(n)) / std::log(2.0)); }

// The Blackman window at i, step being 1 / (N - 1).
float blackman(int32_t i, float step) {
    // With cos 2x written as 2c² - 1, one cosine serves both terms. At the ends c is 1 and the
    // weight 0.34 - 0.34 = 0; in the middle c is -1 and the weight 0.34 + 0.66 = 1.
    const float c = static_cast<float>(std::cos(2.0 * M_PI * i * double(step)));
    return 0.34f + c * (0.16f * c - 0.5f);
}

// Window, forward transform (divided by N through the plan) and magnitudes of N values.
void windowTransformMagnitudes(int32_t n, const float* frame, float* work, float* magnitude, void* spec,
                               void* specWork) {
    // The work buffer is used as n complex pairs, so it must hold 2n floats.
    auto* complex = reinterpret_cast<Ipp32fc*>(work);
    // Needs n of at least 2, or this divides by zero.
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        complex[i].re = blackman(i, step) * frame[i];
        complex[i].im = 0.0f;
    }
    // Runs in place: the windowed input is overwritten by the spectrum.
    ippsFFTFwd_CToC_32fc(complex, complex, static_cast<const IppsFFTSpec_C_32fc*>(spec), static_cast<Ipp8u*>(specWork));
    ippsMagnitude_32fc(complex, magnitude, n);
}

// Analysis values are written by a stream's thread and read by the GUI.
float loadShared(const float& v) {
    // The const_cast is there because atomic_ref wants a mutable object; the value is only read.
    // Relaxed order keeps each float whole, but a curve read during an update can mix two frames.
    return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed);
}
void storeShared(float& v, float value) { std::atomic_ref<float>(v).store(value, std::memory_order_relaxed); }

constexpr int kAdditiveBlend = kCanvasBlendPlus;
constexpr int32_t kGridLabelHeight = 12;
constexpr int32_t kDbLabelWidth = 22;
constexpr float kMajorFrequencies[] = {25, 50, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
// Must stay ascending, since sumThirdOctaveBands gives a shared bin to the lower band, and in step
// with kBandNames.
constexpr float kBandCentres[kThirdOctaveBandCount] = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr const char* kBandNames[kThirdOctaveBandCount] = {" 20", " 25",  " 31",  " 40",  " 50",  " 63",  " 80",  "100",
                                                           "125", "160",  "200",  "250",  "315",  "400",  "500",  "630",
                                                           "800", " 1K",  "1.25", "1.6K", " 2K",  "2.5K", "3.15", " 4K",
                                                           " 5K", "6.3K", " 8K",  "10K",  "12.5", "16K",  "20K"};
}  // namespace

// Blends from a to b along a raised cosine, so the slope is flat at both ends. t is a fraction
// below 1: 0.5 reads entry 32767, about half way, while exactly 1 wraps to entry 0 and returns a.
float raisedCosineInterpolate(float a, float b, float t) {
    const float position = t * 65535.0f;
    // Outside the table's reach (negative, huge or not a number) reads entry 0.
    const int32_t j = position >= 0.0f && position < 2147483520.0f ? static_cast<int32_t>(position) % 65535 : 0;
    return a + (b - a) * raisedCosineTable()[j];
}

// Splits the bins in [first, last) into targetCount adjoining groups and sums each one. Ten bins
// into four groups give the borders 0, 2, 5, 7 and 10. Returns -1 and writes nothing when a
// pointer is null or there are more groups than source bins.
int32_t sumBinsLinear(const float* source, float* target, int32_t sourceCount, int32_t targetCount, int32_t first,
                      int32_t last) {
    if (!source || !target || sourceCount <= 0 || targetCount > sourceCount) return -1;
    first = std::clamp(first, 0, sourceCount);
    last = std::clamp(last, first, sourceCount);
    // 64 bits, because span * j can exceed 32 bits.
    const int64_t span = last - first;
    for (int32_t j = 0; j < targetCount; ++j) {
        const int32_t from = first + static_cast<int32_t>(span * j / targetCount);
        // Equals the next group's start, so no bin is lost or counted twice. With fewer bins than
        // groups some groups are empty and sum to 0.
        const int32_t to = first + static_cast<int32_t>(span * (j + 1) / targetCount);
        float sum = 0.0f;
        for (int32_t i = from; i < to; ++i) sum += source[i];
        target[j] = sum;
    }
    return 0;
}

// span is the width in Hz that the binCount bins cover. With 1024 bins over 22050 Hz, the 1000 Hz
// band reaches from 870 to 1130 Hz and sums bins 40 to 52.
int32_t sumThirdOctaveBands(const float* source, float* target, int32_t binCount, float span) {
    if (!source || !target || binCount < kThirdOctaveBandCount || !(span > 0.0f)) return -1;
    const double reach = 0.2599210498948732 * 0.5;  // (2^(1/3) - 1) / 2
    const double binsPerHz = double(binCount) / double(span);
    int32_t previousLast = -1;
    for (int32_t b = 0; b < kThirdOctaveBandCount; ++b) {
        const double c = kBandCentres[b];
        // The limits are applied before the cast, as a double too large for int32_t has no defined
        // result. A band wholly above the span gets from = binCount and to = binCount - 1, hence
        // an empty sum.
        int32_t from = static_cast<int32_t>(std::min((c - c * reach) * binsPerHz, double(binCount)));
        const int32_t to = static_cast<int32_t>(std::min((c + c * reach) * binsPerHz, double(binCount - 1)));
        // Neighbouring bands may meet in one bin, which stays with the lower band. In the example
        // above 20 Hz takes bins 0 and 1; 25 Hz would be bin 1 alone, starts at 2 instead and sums
        // to 0.
        if (from <= previousLast) from = previousLast + 1;
        float sum = 0.0f;
        for (int32_t i = from; i <= to; ++i) sum += source[i];
        target[b] = sum;
        previousLast = std::max(previousLast, to);
    }
    return 0;
}

// Returns true only when the magnitudes were written. A missing plan, a buffer that is too short
// or a busy capture lock leaves them as they were.
bool computeWindowedMagnitudes(const AnalyserFrameRecord& record) {
    const int32_t n = record.fftSize;
    auto holds = [](const Halyard::CNChannelBuffer* b, int32_t count) {
        return b && b->channels && b->channelCount > 0 && b->channels[0] && b->frames >= count;
    };
    Halyard::CNChannelBuffer* capture = record.capture;
    if (n < 2 || !record.fftSpec || !holds(capture, n) || !holds(record.work, 2 * n) || !holds(record.magnitudes, n))
        return false;
    // Gives up instead of waiting. The lock is then held through the transform, because the window
    // step reads the capture buffer.
    if (!capture->tryLock()) return false;
    windowTransformMagnitudes(n, capture->channels[0], record.work->channels[0], record.magnitudes->channels[0],
                              record.fftSpec, record.fftWork);
    capture->unlock();
    return true;
}

const float* raisedCosineTable() {
    // Built once, on the first call; initialising a function-local static is thread-safe, but that
    // call pays for the allocation and the cosines.
    static const std::vector<float> table = [] {
        std::vector<float> t(kRaisedCosineSize);
        for (int32_t j = 0; j < kRaisedCosineSize; ++j) {
            const float x = static_cast<float>(j) / 65535.0f;
            t[size_t(j)] = static_cast<float>((1.0 - std::cos(M_PI * double(x))) / 2.0);
        }
        return t;
    }();
    return table.data();
}

// Writes the clamped position to both point and result, so the caller's point changes too. The
// right and bottom edges count as inside.
void clampPointToRect(CPoint& point, CPoint& result, const CRect& rect) {
    if (point.x < rect.left) point.x = rect.left;
    if (point.x > rect.right) point.x = rect.right;
    if (point.y < rect.top) point.y = rect.top;
    if (point.y > rect.bottom) point.y = rect.bottom;
    result = point;
}

CFFTRenderer::CFFTRenderer(int32_t lowestHz, int32_t highestHz)
    : gridBitmap_(new CBitmap()), lowest_(static_cast<float>(lowestHz)), highest_(static_cast<float>(highestHz)) {
    // Must come before setFFTSize, which ends in resetCurves and takes this lock.
    spectrogramLock_.create();
    setFFTSize(2048);
    // Size and hop are both 2048 here, so successive frames do not overlap. setFFTSize leaves the
    // hop alone.
    hop_ = std::min(fftSize_, 2048);
}

CFFTRenderer::~CFFTRenderer() {
    delete[] streamBuffer_.exchange(nullptr);
    // Takes the spectrogram lock, which is why the lock is destroyed last.
    releaseSpectrogram();
    releasePlan();
    work_.release();
    magnitudes_.release();
    accumulation_.release();
    capture_.release();
    if (gridBitmap_) gridBitmap_->forget();
    spectrogramLock_.destroy();
}

void CFFTRenderer::releaseSpectrogram() {
    // Some callers already hold this lock, so it has to be one that its owner can take again.
    CScopedLock lock(&spectrogramLock_);
    SpectrogramColumn* column = oldestColumn_;
    // The ring has no null end; the count stops the walk before it returns to a deleted column.
    for (int32_t i = 0; i < columnCount_ && column; ++i) {
        SpectrogramColumn* next = column->next;
        if (column->bitmap) column->bitmap->forget();
        delete column;
        column = next;
    }
    newestColumn_ = oldestColumn_ = nullptr;
    columnCount_ = 0;
}

void CFFTRenderer::releasePlan() {
    ippsFree(fftSpec_);
    ippsFree(fftWork_);
    // analyseFrame reads a null plan as nothing to transform with.
    fftSpec_ = fftWork_ = nullptr;
}

void CFFTRenderer::setFFTSize(int32_t n) {
    // Sizes below 2048 or not a power of two are ignored and the old size stays. A power of two
    // shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999 is not.
    if (n < 2048 || (n & (n - 1)) != 0) return;
    const size_t count = static_cast<size_t>(n);
    live_.resize(count);
    analysis_.resize(count);
    held_.resize(count);
    holdCounters_.resize(count);
    fftSize_ = n;
    releasePlan();
    // The forward transform divides by N, so a steady tone keeps its level when the size changes.
    initComplexFFTSpec(&fftSpec_, static_cast<unsigned>(orderOf(n)), IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &fftWork_);
    // Twice n because the work buffer holds complex pairs; the others use only their first n
    // floats.
    for (Halyard::CNChannelBuffer* buffer : {&work_, &magnitudes_, &accumulation_, &capture_})
        buffer->resize(static_cast<unsigned>(2 * n), 1);
    // The stream buffer exists only once a stream length has been set. If the new allocation
    // fails, both pointer and length end up zero, and takeStreamFrame returns early on either.
    if (float* old = streamBuffer_.load(std::memory_order_relaxed)) {
        streamBuffer_.store(new (std::nothrow) float[count](), std::memory_order_release);
        delete[] old;
        if (!streamBuffer_.load(std::memory_order_relaxed)) streamFrameLength_.store(0, std::memory_order_relaxed);
    }
    if (streamFrameLength_.load(std::memory_order_relaxed) > n) streamFrameLength_.store(n, std::memory_order_relaxed);
    // Has to follow the resizing, as it fills fftSize_ entries of the stream buffer.
    resetCurves();
}

// Clamps the length to 0..fftSize_; 0 stops stream frames from being taken. The buffer is
// allocated on first need at full FFT size, so a later change of length needs no new one.
void CFFTRenderer::setStreamFrameLength(int32_t length) {
    length = std::clamp(length, 0, fftSize_);
    if (length > 0 && !streamBuffer_.load(std::memory_order_relaxed)) {
        float* buffer = new (std::nothrow) float[size_t(fftSize_)]();
        // Without memory the previous length stays in force.
        if (!buffer) return;
        // Release order pairs with the acquire in takeStreamFrame, which therefore sees the zeroed
        // contents.
        streamBuffer_.store(buffer, std::memory_order_release);
    }
    streamFrameLength_.store(length, std::memory_order_relaxed);
}

void CFFTRenderer::resetCurves() {
    if (float* buffer = streamBuffer_.load(std::memory_order_relaxed)) std::fill(buffer, buffer + fftSize_, 0.0f);
    // For a range below 200 dB this is under the analysis floor, so the next drawCurves lifts the
    // curve to that floor at once.
    std::fill(live_.begin(), live_.end(), -200.0f);
    std::fill(held_.begin(), held_.end(), -200.0f);
    std::fill(holdCounters_.begin(), holdCounters_.end(), uint8_t(0));
    for (float& v : analysis_) storeShared(v, -dbRange_);
    // The columns stay in the ring; only their pictures are cleared, under the lock because
    // another thread may be rendering one.
    CScopedLock lock(&spectrogramLock_);
    SpectrogramColumn* column = oldestColumn_;
    for (int32_t i = 0; i < columnCount_ && column; ++i, column = column->next)
        if (column->bitmap) column->bitmap->getDrawContext()->clear();
}

// Feeding.

void CFFTRenderer::pushSamples(const float* left, const float* right, int32_t count, int32_t, CView* listener) {
    // Mixes a block to mono and cuts it into frames of fftSize_ samples. A null right channel
    // means mono input.
    if (!left || count <= 0) return;
    float* accumulated = accumulation_.channels ? accumulation_.channels[0] : nullptr;
    if (!accumulated) return;
    // A countdown of zero or more asks for a fresh frame that many samples ahead; negative means
    // none is due. With 300 and blocks of 256, the first block still joins the running frame and
    // leaves 44. The second drops 44 samples and starts a new frame with the other 212.
    if (restartCountdown_ >= count) {
        restartCountdown_ -= count;
    } else if (restartCountdown_ >= 0) {
        left += restartCountdown_;
        if (right) right += restartCountdown_;
        count -= restartCountdown_;
        restartCountdown_ = -1;
        fillPosition_ = 0;
    }
    const int32_t n = fftSize_;
    // A block may finish several frames. handOverFrame puts the fill position back to n - hop_, so
    // the hop must be at least 1 for the loop to advance.
    while (count > 0) {
        const int32_t chunk = std::min(n - fillPosition_, count);
        float* at = accumulated + fillPosition_;
        ippsCopy_32f(left, at, chunk);
        // The average, not the sum, so two equal channels read the same level as one mono channel.
        if (right) {
            ippsAdd_32f_I(right, at, chunk);
            ippsMulC_32f_I(0.5f, at, chunk);
            right += chunk;
        }
        left += chunk;
        count -= chunk;
        fillPosition_ += chunk;
        if (fillPosition_ >= n) handOverFrame(listener);
    }
}

void CFFTRenderer::pushSamplesMono(const float* samples, int32_t count, int32_t extra, CView* listener) {
    // The null right channel also skips the halving, so mono samples keep their level.
    pushSamples(samples, nullptr, count, extra, listener);
}

// While the GUI reads the capture buffer, this frame is not handed over.
void CFFTRenderer::handOverFrame(CView* listener) {
    const int32_t n = fftSize_;
    float* accumulated = accumulation_.channels[0];
    // Never waits, so drawing cannot stall the feeding thread. A skipped frame still slides the
    // window and asks for a repaint below.
    if (capture_.tryLock()) {
        ippsCopy_32f(accumulated, capture_.channels[0], n);
        // Set while the lock is held, so analyseFrame cannot clear the flag of a frame it has not
        // read.
        framePending_.store(true, std::memory_order_release);
        capture_.unlock();
    }
    const int32_t kept = n - hop_;
    fillPosition_ = kept;
    // Keeps the overlap: size 4096 and hop 2048 move the last 2048 samples to the front. The two
    // ranges overlap when the hop is under half the size, hence move and not copy.
    if (kept > 0) ippsMove_32f(accumulated + hop_, accumulated, kept);
    if (listener) listener->setDirty(true);
}

// Analysis.

float CFFTRenderer::plainLevel(float magnitude, float range) {
    // Decibels plus 40: a magnitude of 0.01 gives 0, 1 gives 40, and from 1000 upwards the cap of
    // 100 holds.
    float v = static_cast<float>(kDbPerNeper * std::log(double(magnitude))) + 40.0f;
    if (v > 100.0f) v = 100.0f;
    if (!(v >= -range)) v = -range;  // a zero magnitude, and anything not a number
    return v;
}

bool CFFTRenderer::analyse() { return analyseFrame(&CFFTRenderer::plainLevel); }

// Returns true only when a new frame was analysed. toLevel turns a magnitude into the stored value
// and is given the range for its floor.
bool CFFTRenderer::analyseFrame(float (*toLevel)(float magnitude, float range)) {
    if (!framePending_.load(std::memory_order_acquire)) return false;
    // Leaves the pending flag set, so the next call tries the same frame again.
    if (!fftSpec_ || !capture_.tryLock()) return false;
    const int32_t n = fftSize_;
    float* magnitude = magnitudes_.channels[0];
    windowTransformMagnitudes(n, capture_.channels[0], work_.channels[0], magnitude, fftSpec_, fftWork_);
    // Cleared before the unlock; afterwards it could wipe out the flag of a frame handed over in
    // between.
    framePending_.store(false, std::memory_order_release);
    for (int32_t i = 0; i < n; ++i) storeShared(analysis_[size_t(i)], toLevel(magnitude[i], dbRange_));
    capture_.unlock();
    return true;
}

// Frames from a stream.

void CFFTRenderer::onStreamData(void*, const float* samples, int32_t) { takeStreamFrame(samples, nullptr); }

void CFFTRenderer::onStreamFrame(const float* samples, bool renderColumn) {
    // The spectrogram column is drawn from magnitudes_, so that buffer is filled only when a
    // column is wanted.
    float* magnitudes = renderColumn && magnitudes_.channels ? magnitudes_.channels[0] : nullptr;
    if (!takeStreamFrame(samples, magnitudes)) return;
    if (renderColumn) renderSpectrogramColumn();
}

// Analyses one stream frame in place in the stream buffer; false means nothing was taken. The
// values stored are linear magnitudes of at least 1e-19, whereas analyseFrame with plainLevel
// stores decibels in the same array.
bool CFFTRenderer::takeStreamFrame(const float* samples, float* magnitudes) {
    float* buffer = streamBuffer_.load(std::memory_order_acquire);
    const int32_t length = streamFrameLength_.load(std::memory_order_relaxed);
    const int32_t n = fftSize_;
    if (!buffer || !samples || length <= 0) return false;
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int32_t i = 0; i < length; ++i) buffer[i] = blackman(i, step) * samples[i];
    // The buffer still holds the last spectrum, so the part behind the new samples must be zeroed
    // each time.
    std::fill(buffer + length, buffer + n, 0.0f);
    // The packed pairs read straight from split order, which needs no scratch:
    // pair 0 is (X(0), X(N/2)), pair i is (x[i], x[N - i]).
    libFX::realFFTSplitOrder(buffer, n);
    // At most n / 2, since the length is held to fftSize_; buffer[n - i] thus stays in the upper
    // half.
    const int32_t bins = length / 2;
    for (int32_t i = 0; i < bins; ++i) {
        const float re = buffer[i], im = i == 0 ? buffer[n / 2] : buffer[n - i];
        const float m = 2.0f * std::sqrt(re * re + im * im);
        float& slot = analysis_[size_t(i)];
        const float a = loadShared(slot);
        // Rises at once and falls by four fifths of the distance per frame: from 1 with silence
        // coming in, 0.2 and then 0.04.
        float v = m > a ? m : static_cast<float>(double(a) + 1e-24 + (double(m) - double(a)) * 0.8);
        if (!(v >= 1e-19f)) v = 1e-19f;  // also what a frame that is not a number leaves
        storeShared(slot, v);
        // The column gets this frame's own magnitude, without the smoothing and without the factor
        // of two.
        if (magnitudes) magnitudes[i] = 0.5f * m;
    }
    // Clears what an earlier frame left above the analysed bins, so the column shows the floor
    // there.
    if (magnitudes) std::fill(magnitudes + bins, magnitudes + n, 0.0f);
    return true;
}

// Drawing.

void CFFTRenderer::draw(CDrawContext* context, const CRect& rect) {
    if (!context) return;
    // The result is not needed: without a new frame the curves still take a step towards the last
    // values.
    analyse();
    if (bandMode_) return;
    drawCurves(context, rect);
}

// Each call is one smoothing step, so how fast the curves fall depends on how often they are
// drawn. A rise is taken at once; a fall covers a tenth of the distance: from 0 towards -60 it
// goes to -6, then to -11.4.
void CFFTRenderer::drawCurves(CDrawContext* context, const CRect& rect) {
    if (!context) return;
    const int32_t n = fftSize_;
    for (int32_t i = 0; i < n; ++i) {
        const float t = std::max(-dbRange_, loadShared(analysis_[size_t(i)]));
        float& v = live_[size_t(i)];
        if (t > v)
            v = t;
        else
            v = static_cast<float>(double(v) + 1e-24 + (double(t) - double(v)) * 0.1);
    }
    context->setLineWidth(1.0);
    // Only the first half of the bins is drawn; for real input the upper half mirrors it.
    drawSpectrum(context, live_.data(), n / 2, n, rect, true, &lineColor_, &fillColor_);
    if (!peakHold_) return;
    // The stream frame length also sets how many bins the held curve covers.
    const int32_t m = std::min(streamFrameLength_.load(std::memory_order_relaxed), n);
    bool raised = false;
    for (int32_t i = 0; i < m; ++i) {
        if (live_[size_t(i)] > held_[size_t(i)]) {
            held_[size_t(i)] = live_[size_t(i)];
            holdCounters_[size_t(i)] = 10;
            raised = true;
        }
    }
    // One new peak restarts the hold for the whole curve, so it lets go as one shape.
    if (raised) std::fill(holdCounters_.begin(), holdCounters_.begin() + m, uint8_t(10));
    for (int32_t i = 0; i < m; ++i) {
        uint8_t& counter = holdCounters_[size_t(i)];
        // The call that sets 10 already counts it down to 9, so the curve begins to fall in the
        // tenth call, by a twentieth of the distance to the live curve each time.
        if (counter > 0) --counter;
        if (counter == 0) {
            float& h = held_[size_t(i)];
            h = static_cast<float>(double(h) + 1e-24 + (double(live_[size_t(i)]) - double(h)) * 0.05);
        }
    }
    context->setLineWidth(0.5);
    drawSpectrum(context, held_.data(), m, n, rect, false, &lineColor_, &fillColor_);
}

// Freezes the live curve as the held one, which begins to fall in the hundredth drawCurves call.
// With peak hold on, a new peak cuts the remaining wait to 10.
void CFFTRenderer::holdCurrentCurve() {
    held_ = live_;
    std::fill(holdCounters_.begin(), holdCounters_.end(), uint8_t(100));
}

// Takes one value per pixel column: pixel to frequency, frequency to fractional bin, then a blend
// of the two nearest bins. size is the FFT length and count the number of valid values. A null
// fillColor means the renderer's own, and a null lineColor keeps the context's current colour.
void CFFTRenderer::drawSpectrum(CDrawContext* context, const float* values, int32_t count, int32_t size,
                                const CRect& rect, bool fill, const CColor* lineColor, const CColor* fillColor) {
    CAggCanvas* canvas = context ? context->getCanvas() : nullptr;
    if (!canvas || !values || size <= 0) return;
    const int32_t width = static_cast<int32_t>(rect.right - rect.left);
    const double height = rect.bottom - rect.top;
    // At 44100 Hz and size 2048 a bin is 21.53 Hz wide, so the pixel at 1000 Hz lies at 46.44,
    // between bins 46 and 47.
    const float binWidth = sampleRate.load(std::memory_order_relaxed) / static_cast<float>(size);
    // The path goes straight to the canvas, so the context's offset is added to each coordinate by
    // hand.
    const double ox = context->offset.x, oy = context->offset.y;
    const float range = activeRange();
    canvas->resetPath();
    canvas->moveTo(rect.left + ox, rect.bottom + oy);
    for (int32_t i = 0; i < width; ++i) {
        const float d = frequencyAtPixel(static_cast<float>(i), static_cast<float>(width)) / binWidth;
        const int32_t k = static_cast<int32_t>(d);
        // Bins past count read as the floor; next to the last valid bin the value is repeated.
        const float e = k >= 0 && k < count ? values[k] : -range;
        const float g = k + 1 < count ? values[k + 1] : e;
        const float v = raisedCosineInterpolate(e, g, d - static_cast<float>(k));
        // Level 0 is the top edge and -range the bottom: for range 90 and height 180, -45 lies 90
        // pixels up. Higher levels are not clamped and pass the top. The half puts the line on
        // pixel centres.
        const double y = std::floor(rect.bottom + oy - (v + range) / range * height) + 0.5;
        const double x = std::floor(i + rect.left + ox) + 0.5;
        canvas->lineTo(x, y);
    }
    if (fill) {
        // Runs along the bottom edge so that the curve bounds an area.
        canvas->lineTo(rect.right + ox, rect.bottom + oy);
        canvas->lineTo(rect.left + ox, rect.bottom + oy);
        canvas->closePolygon();
    }
    if (lineColor) context->setFrameColor(*lineColor);
    const CColor top = fillColor ? *fillColor : fillColor_;
    CColor bottom = top;
    // The fill fades to a fifth of its opacity: alpha 200 becomes 40.
    bottom.alpha = static_cast<uint8_t>(top.alpha * 0.2);
    canvas->setFillLinearGradient(0, rect.top + oy, 0, rect.bottom + oy, packed(top), packed(bottom), 0.7);
    canvas->renderPath(fill ? kCanvasFillAndStroke : kCanvasStroke);
    canvas->resetPath();
}

// Axis.

float CFFTRenderer::axisStart() const { return std::log(0.1f * lowest_) / kAxisStep; }
float CFFTRenderer::axisEnd() const { return std::log(0.1f * highest_) / kAxisStep; }

// Position on an axis with equal steps per frequency ratio; the factor 0.1 cancels in the
// difference. From 20 to 20000 Hz, 200 Hz lies at a third of the width. Frequencies above the top
// stop at the right edge, those below the bottom come out negative, and hz must be above zero.
float CFFTRenderer::frequencyToX(float hz, float width) const {
    const float a = axisStart(), b = axisEnd();
    return (std::log(0.1f * std::min(hz, highest_)) / kAxisStep - a) * (width / (b - a));
}

// Inverse of frequencyToX. The 1.02 here and kAxisStep must belong together, or the curve drifts
// away from the grid.
float CFFTRenderer::frequencyAtPixel(float i, float width) const {
    return lowest_ * std::pow(1.02f, i * (axisEnd() - axisStart()) / width);
}

// Height above the bottom edge, not clamped: with range 90 and height 180, -45 dB gives 90.
float CFFTRenderer::dbToHeight(float dB, float height) const {
    const float range = activeRange();
    return height * (dB + range) / range;
}

// Grid.

void CFFTRenderer::setGridColor(const CColor& color) {
    gridColor_ = color;
    // Makes the next drawGridCached render again; without it the cached picture would keep the old
    // colour.
    gridDirty_ = true;
}

void CFFTRenderer::setGridMajorColor(const CColor& color) {
    gridMajorColor_ = color;
    gridDirty_ = true;
}

void CFFTRenderer::setLabelColor(const CColor& color) {
    labelColor_ = color;
    gridDirty_ = true;
}

namespace {
// A label of one line centred on x in [top, top + 12), moved sideways into [left, right].
void drawCentredLabel(CDrawContext* context, const char* text, double x, double top, double left, double right) {
    const double width = std::ceil(context->getStringWidth(text)) + 2.0;
    CRect box(x - width * 0.5, top, x + width * 0.5, top + kGridLabelHeight);
    // Right edge first, then left, so a label wider than the space starts flush left.
    if (box.right > right) box.offset(right - box.right, 0);
    if (box.left < left) box.offset(left - box.left, 0);
    context->drawString(text, box, true, 1);
}
}  // namespace

// Frequency labels not placed inside go into the 12 pixels below rect, and outer dB labels into
// the 22 pixels to its left, so the target needs that room.
void CFFTRenderer::drawGrid(CDrawContext* context, const CRect& rect) {
    if (!context || !context->getCanvas()) return;
    const double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const double width = right - left, height = bottom - top;
    // Strokes on the pixel centres of the frame, so that nothing reaches outside it.
    const CRect inner(std::floor(left) + 0.5, std::floor(top) + 0.5, std::floor(right) - 0.5, std::floor(bottom) - 0.5);
    context->setLineWidth(1.0);
    context->setFrameColor(gridColor_);
    context->drawRect(inner, kDrawStroked);
    context->setFontColor(labelColor_);
    context->setFont(getDefaultFontDesc(), 8.0, 0);
    char text[32];

    if (bandMode_) {
        const double column = bandCount_ > 1 ? width / (bandCount_ - 1) : width;
        for (int32_t index = 2; index < kThirdOctaveBandCount; index += 2) {
            const double x = left + column * 0.5 + index * column;
            context->drawLine(x, top + 1, x, bottom - 1);
            context->drawString(kBandNames[index], CRect(x - 12, bottom + 1, x + 12, bottom + 12), true, 1);
        }
    } else {
        // Five minor lines in each gap between majors, then the major; only what lies on the axis.
        const auto lineAt = [&](float hz) { return std::floor(left + frequencyToX(hz, float(width - 1))) + 0.5; };
        const auto onAxis = [this](float hz) { return hz >= lowest_ && hz <= highest_; };
        float previous = kMajorFrequencies[0];
        for (const float major : kMajorFrequencies) {
            // The first major has itself as predecessor, hence a gap of 0 and no minor lines. From
            // 250 to 500 the minors are 291.7, 333.3, 375, 416.7 and 458.3.
            const float gap = std::floor(major - previous);
            context->setFrameColor(gridColor_);
            for (int32_t i = 1; i <= 5 && gap > 0; ++i) {
                const float minor = previous + gap * float(i) / 6.0f;
                if (!onAxis(minor)) continue;
                const double x = lineAt(minor);
                context->drawLine(x, inner.top, x, inner.bottom);
            }
            // Moved on before the axis check, so the minor lines after a major that lies off the
            // axis still start from it.
            previous = major;
            if (!onAxis(major)) continue;
            const double x = lineAt(major);
            context->setFrameColor(gridMajorColor_);
            context->drawLine(x, inner.top, x, inner.bottom);
            if (gridFlags_ & kGridFrequencyLabels) {
                if (major >= 1000)
                    std::snprintf(text, sizeof text, "%.0f kHz", double(major) / 1000.0);
                else
                    std::snprintf(text, sizeof text, "%.0f Hz", double(major));
                const double labelTop = gridFlags_ & kGridFrequencyLabelsInside ? bottom - kGridLabelHeight : bottom;
                drawCentredLabel(context, text, x, labelTop, left, right);
            }
        }
    }

    const float range = activeRange();
    if ((gridFlags_ & kGridDbLines) && range >= 12.0f) {
        context->setFrameColor(gridColor_);
        const bool inside = gridFlags_ & kGridDbLabelsInside;
        // Every 12 dB, down to -84 or the end of the range: a range of 50 gets -12, -24, -36 and
        // -48.
        for (int32_t db = -12; db >= -84 && float(db) >= -range; db -= 12) {
            const double y = std::floor(bottom - (db + range) / range * (height - 1)) + 0.5;
            context->drawLine(inner.left, y, inner.right, y);
            if (!(gridFlags_ & kGridDbLabels)) continue;
            std::snprintf(text, sizeof text, "%idb", int(db));
            const double half = kGridLabelHeight * 0.5;
            if (inside)
                context->drawString(text, CRect(left + 2, y - half, left + kDbLabelWidth, y + half), true, 0);
            else
                context->drawString(text, CRect(left - kDbLabelWidth, y - half, left - 2, y + half), true, 2);
        }
    }
}

// Keeps the grid as a bitmap that includes the background under it. A changed background is not
// noticed, so the caller must then pass force.
void CFFTRenderer::drawGridCached(CDrawContext* context, const CRect& rect, bool force) {
    if (!context || !context->getCanvas() || !gridBitmap_) return;
    const int32_t width = static_cast<int32_t>(rect.getWidth());
    // One label strip more than rect, for frequency labels below the frame.
    const int32_t height = static_cast<int32_t>(rect.getHeight()) + kGridLabelHeight;
    if (width <= 0 || height <= kGridLabelHeight) return;
    const CRect area(rect.left, rect.top, rect.left + width, rect.top + height);
    const bool resized = gridBitmap_->getWidth() != width || gridBitmap_->getHeight() != height;
    if (gridDirty_ || force || resized) {
        gridBitmap_->setSize(width, height);
        // Copies what the context shows at this moment, so the background has to be drawn before
        // this call.
        CRect under(area);
        under.offset(context->offset);
        gridBitmap_->grabFromContext(context, under, CPoint(0, 0));
        drawGrid(gridBitmap_->getDrawContext(), CRect(0, 0, width, height - kGridLabelHeight));
        gridDirty_ = false;
    }
    gridBitmap_->draw(context, area, CPoint(0, 0));
}

// Spectrogram.

void CFFTRenderer::setSpectrogramColumns(int32_t count, int32_t height) {
    // Held through the whole rebuild, so no column is rendered into a half-built ring. A count or
    // height of zero or less frees the old ring and leaves the spectrogram off.
    CScopedLock lock(&spectrogramLock_);
    releaseSpectrogram();
    spectrogramOn_ = false;
    if (count <= 0 || height <= 0) return;
    SpectrogramColumn* first = nullptr;
    SpectrogramColumn* last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        auto* column = new SpectrogramColumn;
        column->bitmap = new CBitmap();
        column->bitmap->setSize(1, height);
        (last ? last->next : first) = column;
        last = column;
    }
    // Closes the ring. With newest at the last column, the first render steps on to the first one.
    last->next = first;
    oldestColumn_ = first;
    newestColumn_ = last;
    columnCount_ = count;
    spectrogramOn_ = true;
}

// Frees the columns instead of blanking them; setSpectrogramColumns is needed before anything is
// drawn again.
void CFFTRenderer::clearSpectrogram() {
    CScopedLock lock(&spectrogramLock_);
    spectrogramOn_ = false;
    releaseSpectrogram();
}

void CFFTRenderer::renderSpectrogramColumn() {
    CScopedLock lock(&spectrogramLock_);
    renderColumn();
}

// Under the spectrogram lock.
void CFFTRenderer::renderColumn() {
    if (!spectrogramOn_ || !newestColumn_) return;
    // Stepping both pointers turns the oldest bitmap into the newest without moving pixels: with
    // A, B, C and newest C, the next column goes into A and B becomes the oldest.
    newestColumn_ = newestColumn_->next;
    oldestColumn_ = oldestColumn_->next;
    CBitmap* bitmap = newestColumn_->bitmap;
    CDrawContext* column = bitmap->getDrawContext();
    column->clear();
    const float* magnitude = magnitudes_.channels ? magnitudes_.channels[0] : nullptr;
    if (!magnitude) return;
    const int32_t n = fftSize_, rows = static_cast<int32_t>(bitmap->getHeight());
    const float binWidth = sampleRate.load(std::memory_order_relaxed) / static_cast<float>(n);
    const float range = activeRange();
    const auto level = [&](int32_t bin) {
        if (bin < 0 || bin >= n) return -range;
        const float v = static_cast<float>(20.0 * std::log10(double(magnitude[bin]))) + 40.0f;
        return v >= -range ? v : -range;  // silence and what is not a number
    };
    // Limited before the cast, since a float outside the byte's range has no defined conversion;
    // not a number becomes 0.
    const auto channel = [](float v) { return static_cast<uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f); };
    for (int32_t row = 0; row < rows; ++row) {
        const float d = frequencyAtPixel(static_cast<float>(row), static_cast<float>(rows)) / binWidth;
        // A position outside the bins, or not a number, becomes n, which reads as the floor.
        const int32_t k = d >= 0.0f && d < float(n) ? static_cast<int32_t>(d) : n;
        const float e = level(k), g = level(k + 1);
        const float value = k < n ? e + (g - e) * (d - static_cast<float>(k)) : -range;
        // With range 90, level -50 gives p = 127.5: red 127, while green and blue are already
        // full. The floor of -90 gives 25.5, so silence shows as a dark blue, not black.
        const float p = (0.9f * value + range) / range * 255.0f;
        // drawPoint sets the row above y.
        column->drawPoint(0, rows - row, CColor(channel(p), channel(2 * p), channel(4 * p), 255));
    }
}

void CFFTRenderer::drawSpectrogram(CDrawContext* context, const CRect& rect) {
    if (!context || !context->getCanvas()) return;
    // Runs before the lock is taken, so a stream's thread does not wait for a whole transform to
    // render its column.
    const bool analysed = analyse();
    CScopedLock lock(&spectrogramLock_);
    if (!spectrogramOn_ || !oldestColumn_) return;
    // One column per analysed frame, so extra repaints do not scroll the picture. It uses the
    // magnitudes that analyse has just left.
    if (analysed) renderColumn();
    CRect saved;
    context->getClipRect(saved);
    CRect area(rect);
    area.bound(saved);
    if (area.isEmpty()) return;
    // The canvas's clip box includes its right and bottom edges.
    context->setClipRect(CRect(area.left, area.top, area.right - 1, area.bottom - 1));
    CAggCanvas* canvas = context->getCanvas();
    // Blend mode and clip belong to the shared context and are put back at the end.
    const int mode = canvas->getBlendMode();
    canvas->setBlendMode(kAdditiveBlend);
    // The oldest column goes to the left edge and each newer one a pixel further right; the clip
    // cuts off what is wider than rect.
    SpectrogramColumn* column = oldestColumn_;
    for (int32_t k = 0; k < columnCount_ && column; ++k, column = column->next)
        canvas->blendImage(column->bitmap->getImage(), rect.left + k + context->offset.x, rect.top + context->offset.y,
                           200);
    canvas->setBlendMode(mode);
    context->setClipRect(saved);
}

}  // namespace Velum
