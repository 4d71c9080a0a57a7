#include "effects/shared/CFFTRenderer.h"

#include <algorithm>
#include <cmath>

#include "dsp/FFTWrapper.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CView.h"

namespace Velum {

namespace {
// ln 1.02 to seven figures: the axis steps by 2 %.
constexpr float kAxisStep = 0.01980261f;
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }

int32_t orderOf(int32_t n) { return static_cast<int32_t>(std::log(double(n)) / std::log(2.0)); }
}  // namespace

const float* raisedCosineTable() {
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

void clampPointToRect(CPoint& point, CPoint& result, const CRect& rect) {
    if (point.x < rect.left) point.x = rect.left;
    if (point.x > rect.right) point.x = rect.right;
    if (point.y < rect.top) point.y = rect.top;
    if (point.y > rect.bottom) point.y = rect.bottom;
    result = point;
}

CFFTRenderer::CFFTRenderer(int32_t lowestHz, int32_t highestHz)
    : gridBitmap_(new CBitmap()), lowest_(static_cast<float>(lowestHz)), highest_(static_cast<float>(highestHz)) {
    spectrogramLock_.create();
    setFFTSize(2048);
    hop_ = std::min(fftSize_, 2048);
}

CFFTRenderer::~CFFTRenderer() {
    delete[] streamBuffer_;
    streamBuffer_ = nullptr;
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
    CScopedLock lock(&spectrogramLock_);
    SpectrogramColumn* column = oldestColumn_;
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
    fftSpec_ = fftWork_ = nullptr;
}

void CFFTRenderer::setFFTSize(int32_t n) {
    if (n < 2048 || (n & (n - 1)) != 0) return;
    const size_t count = static_cast<size_t>(n);
    live_.resize(count);
    analysis_.resize(count);
    held_.resize(count);
    holdCounters_.resize(count);
    fftSize_ = n;
    releasePlan();
    initComplexFFTSpec(&fftSpec_, static_cast<unsigned>(orderOf(n)), IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &fftWork_);
    for (Halyard::CNChannelBuffer* buffer : {&work_, &magnitudes_, &accumulation_, &capture_})
        buffer->resize(static_cast<unsigned>(2 * n), 1);
    resetCurves();
}

void CFFTRenderer::resetCurves() {
    if (streamBuffer_) std::fill(streamBuffer_, streamBuffer_ + fftSize_, 0.0f);
    std::fill(live_.begin(), live_.end(), -200.0f);
    std::fill(held_.begin(), held_.end(), -200.0f);
    std::fill(holdCounters_.begin(), holdCounters_.end(), uint8_t(0));
    std::fill(analysis_.begin(), analysis_.end(), -dbRange_);
    CScopedLock lock(&spectrogramLock_);
    SpectrogramColumn* column = oldestColumn_;
    for (int32_t i = 0; i < columnCount_ && column; ++i, column = column->next)
        if (column->bitmap) column->bitmap->getDrawContext()->clear();
}

// Feeding.

void CFFTRenderer::pushSamples(const float* left, const float* right, int32_t count, int32_t, CView* listener) {
    if (!left || count <= 0) return;
    float* accumulated = accumulation_.channels ? accumulation_.channels[0] : nullptr;
    if (!accumulated) return;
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
    while (count > 0) {
        const int32_t chunk = std::min(n - fillPosition_, count);
        float* at = accumulated + fillPosition_;
        ippsCopy_32f(left, at, chunk);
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

// While the GUI reads the capture buffer, this frame is not handed over.
void CFFTRenderer::handOverFrame(CView* listener) {
    const int32_t n = fftSize_;
    float* accumulated = accumulation_.channels[0];
    if (capture_.tryLock()) {
        ippsCopy_32f(accumulated, capture_.channels[0], n);
        framePending_.store(true, std::memory_order_release);
        capture_.unlock();
    }
    const int32_t kept = n - hop_;
    fillPosition_ = kept;
    if (kept > 0) ippsMove_32f(accumulated + hop_, accumulated, kept);
    if (listener) listener->setDirty(true);
}

// Analysis.

float CFFTRenderer::plainLevel(float magnitude, float range) {
    float v = static_cast<float>(kDbPerNeper * std::log(double(magnitude))) + 40.0f;
    if (v > 100.0f) v = 100.0f;
    if (!(v >= -range)) v = -range;  // a zero magnitude, and anything not a number
    return v;
}

bool CFFTRenderer::analyse() { return analyseFrame(&CFFTRenderer::plainLevel); }

bool CFFTRenderer::analyseFrame(float (*toLevel)(float magnitude, float range)) {
    if (!framePending_.load(std::memory_order_acquire)) return false;
    if (!fftSpec_ || !capture_.tryLock()) return false;
    const int32_t n = fftSize_;
    const float* frame = capture_.channels[0];
    auto* complex = reinterpret_cast<Ipp32fc*>(work_.channels[0]);
    float* magnitude = magnitudes_.channels[0];
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const float c = static_cast<float>(std::cos(2.0 * M_PI * i * double(step)));
        const float w = 0.34f + c * (0.16f * c - 0.5f);
        complex[i].re = w * frame[i];
        complex[i].im = 0.0f;
    }
    framePending_.store(false, std::memory_order_release);
    ippsZero_32f(magnitude, n);
    ippsFFTFwd_CToC_32fc(complex, complex, static_cast<const IppsFFTSpec_C_32fc*>(fftSpec_),
                         static_cast<Ipp8u*>(fftWork_));
    ippsMagnitude_32fc(complex, magnitude, n);
    for (int32_t i = 0; i < n; ++i) analysis_[size_t(i)] = toLevel(magnitude[i], dbRange_);
    capture_.unlock();
    return true;
}

// Drawing.

void CFFTRenderer::draw(CDrawContext* context, const CRect& rect) {
    if (!context) return;
    analyse();
    if (bandMode_) return;
    const int32_t n = fftSize_;
    for (int32_t i = 0; i < n; ++i) {
        const float t = std::max(-dbRange_, analysis_[size_t(i)]);
        float& v = live_[size_t(i)];
        if (t > v)
            v = t;
        else
            v = static_cast<float>(double(v) + 1e-24 + (double(t) - double(v)) * 0.1);
    }
    context->setLineWidth(1.0);
    drawSpectrum(context, live_.data(), n / 2, n, rect, true, &lineColor_, &fillColor_);
    if (!peakHold_) return;
    const int32_t m = std::min(streamFrameLength_, n);
    bool raised = false;
    for (int32_t i = 0; i < m; ++i) {
        if (live_[size_t(i)] > held_[size_t(i)]) {
            held_[size_t(i)] = live_[size_t(i)];
            holdCounters_[size_t(i)] = 10;
            raised = true;
        }
    }
    if (raised) std::fill(holdCounters_.begin(), holdCounters_.begin() + m, uint8_t(10));
    for (int32_t i = 0; i < m; ++i) {
        uint8_t& counter = holdCounters_[size_t(i)];
        if (counter > 0) --counter;
        if (counter == 0) {
            float& h = held_[size_t(i)];
            h = static_cast<float>(double(h) + 1e-24 + (double(live_[size_t(i)]) - double(h)) * 0.05);
        }
    }
    context->setLineWidth(0.5);
    drawSpectrum(context, held_.data(), m, n, rect, false, &lineColor_, &fillColor_);
}

void CFFTRenderer::drawSpectrum(CDrawContext* context, const float* values, int32_t count, int32_t size,
                                const CRect& rect, bool fill, const CColor* lineColor, const CColor* fillColor) {
    CAggCanvas* canvas = context ? context->getCanvas() : nullptr;
    if (!canvas || !values || size <= 0) return;
    const int32_t width = static_cast<int32_t>(rect.right - rect.left);
    const double height = rect.bottom - rect.top;
    const float binWidth = sampleRate.load(std::memory_order_relaxed) / static_cast<float>(size);
    const double ox = context->offset.x, oy = context->offset.y;
    const float range = activeRange();
    const float* table = raisedCosineTable();
    canvas->resetPath();
    canvas->moveTo(rect.left + ox, rect.bottom + oy);
    for (int32_t i = 0; i < width; ++i) {
        const float d = frequencyAtPixel(static_cast<float>(i), static_cast<float>(width)) / binWidth;
        const int32_t k = static_cast<int32_t>(d);
        const float e = k >= 0 && k < count ? values[k] : -range;
        const float g = k + 1 < count ? values[k + 1] : e;
        const float v = e + (g - e) * table[static_cast<int32_t>((d - static_cast<float>(k)) * 65535.0f) % 65535];
        const double y = std::floor(rect.bottom + oy - (v + range) / range * height) + 0.5;
        const double x = std::floor(i + rect.left + ox) + 0.5;
        canvas->lineTo(x, y);
    }
    if (fill) {
        canvas->lineTo(rect.right + ox, rect.bottom + oy);
        canvas->lineTo(rect.left + ox, rect.bottom + oy);
        canvas->closePolygon();
    }
    if (lineColor) context->setFrameColor(*lineColor);
    const CColor top = fillColor ? *fillColor : fillColor_;
    CColor bottom = top;
    bottom.alpha = static_cast<uint8_t>(top.alpha * 0.2);
    canvas->setFillLinearGradient(0, rect.top + oy, 0, rect.bottom + oy, packed(top), packed(bottom), 0.7);
    canvas->renderPath(fill ? kCanvasFillAndStroke : kCanvasStroke);
    canvas->resetPath();
}

// Axis.

float CFFTRenderer::axisStart() const { return std::log(0.1f * lowest_) / kAxisStep; }
float CFFTRenderer::axisEnd() const { return std::log(0.1f * highest_) / kAxisStep; }

float CFFTRenderer::frequencyToX(float hz, float width) const {
    const float a = axisStart(), b = axisEnd();
    return (std::log(0.1f * std::min(hz, highest_)) / kAxisStep - a) * (width / (b - a));
}

float CFFTRenderer::frequencyAtPixel(float i, float width) const {
    return lowest_ * std::pow(1.02f, i * (axisEnd() - axisStart()) / width);
}

float CFFTRenderer::dbToHeight(float dB, float height) const {
    const float range = activeRange();
    return height * (dB + range) / range;
}

}  // namespace Velum
