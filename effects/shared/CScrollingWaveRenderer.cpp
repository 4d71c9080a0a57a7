/*
 * Reduces a stereo pair and a second signal to a minimum and a maximum per pixel column and draws
 * the recent columns as two filled bands. pushSamples gathers the extremes on the audio thread and
 * passes finished columns to storeColumn under lock_, or queues them in pending_ while the lock is
 * taken. On the GUI thread, draw sizes the bitmap and the arrays, copies live_ to drawn_ under the
 * same lock and renders from that copy after releasing it. Columns are discarded until a draw with
 * a positive width has allocated the arrays.
 */
#include "effects/shared/CScrollingWaveRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace Sibilcut {

using Velum::CColor;
using Velum::CRect;

namespace {
// runningMin_ and runningMax_ start from this same bound in the header, so a change here must be
// made there too.
constexpr float kColumnLimit = 2.0f;
constexpr double kGridFontSize = 9.0;
constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

CScrollingWaveRenderer::CScrollingWaveRenderer() { lock_.create(); }

CScrollingWaveRenderer::~CScrollingWaveRenderer() {
    releaseArrays();
    lock_.destroy();
}

void CScrollingWaveRenderer::releaseArrays() {
    for (int32_t i = 0; i < kColumnArrays; ++i) {
        delete[] live_[i];
        delete[] drawn_[i];
        live_[i] = drawn_[i] = nullptr;
    }
    arraysReady_ = false;
}

bool CScrollingWaveRenderer::makeArrays(int32_t width) {
    // The history is lost on every reallocation and new columns start at zero. If one allocation
    // fails, those already made are freed too, leaving all the arrays or none. The caller must
    // hold lock_, or pushSamples could write to freed memory.
    releaseArrays();
    for (int32_t i = 0; i < kColumnArrays; ++i) {
        live_[i] = new (std::nothrow) float[size_t(width) + 2]();
        drawn_[i] = new (std::nothrow) float[size_t(width) + 2]();
        if (!live_[i] || !drawn_[i]) {
            releaseArrays();
            allocatedWidth_ = 0;
            return false;
        }
    }
    allocatedWidth_ = width;
    arraysReady_ = true;
    return true;
}

void CScrollingWaveRenderer::setLineColor(const CColor& color, int8_t trace) {
    if (trace == 0 || trace == 1) lineColor_[trace] = color;
}

void CScrollingWaveRenderer::setFillColor(const CColor& color, int8_t trace) {
    if (trace == 0 || trace == 1) fillColor_[trace] = color;
}

void CScrollingWaveRenderer::setLineWidth(float width, int8_t trace) {
    if ((trace == 0 || trace == 1) && width > 0.0f) lineWidth_[trace] = width;
}

void CScrollingWaveRenderer::updateSamplesPerPixel() {
    const int32_t w = width_.load(relaxed);
    const double window = timeWindow_.load(relaxed);
    // With 15000 ms, 44100 Hz and 600 columns this is 661500 / 600 = 1102.5, stored as 1102.
    // Without a width the old count stays until draw calls this again.
    if (w > 0 && window > 0.0)
        samplesPerPixel_.store(int32_t(std::floor(window * double(sampleRate_) * 0.001 / double(w))), relaxed);
}

void CScrollingWaveRenderer::setTimeWindow(float ms) {
    if (!(ms > 0.0f) || !std::isfinite(ms)) return;
    timeWindow_.store(ms, relaxed);
    updateSamplesPerPixel();
}

void CScrollingWaveRenderer::setTraceShaping(bool on, int8_t trace) {
    if (trace == 0 || trace == 1) shaping_[trace].store(on, relaxed);
}

void CScrollingWaveRenderer::setTraceVisible(bool visible, int8_t trace) {
    if (trace == 0 || trace == 1) traceVisible_[trace] = visible;
    dirty_.store(true, relaxed);
}

void CScrollingWaveRenderer::setVerticalZoom(float zoom) {
    if (zoom > 0.0f && std::isfinite(zoom)) verticalZoom_.store(zoom, relaxed);
    dirty_.store(true, relaxed);
}

void CScrollingWaveRenderer::setListener(CRenderTarget* listener) {
    if (listener) listener_ = listener;
}

float CScrollingWaveRenderer::shape(float x) const {
    if (x < 0.0f) return -shape(-x);
    // With the exponent at -2 the second branch computes 1 - (1 - x)^3, which lifts low levels:
    // 0.25 becomes 0.578 and 1 stays 1. Negative input is mirrored. Results no larger than
    // FLT_MIN, and NaN, end as 0.
    const float b = exponent_;
    float y = x;
    if (b > 0.0f)
        y = std::pow(x, 1.0f + b);
    else if (b < 0.0f)
        y = 1.0f - std::pow(1.0f - x, 1.0f - b);
    return y > FLT_MIN ? y : 0.0f;
}

float CScrollingWaveRenderer::shapeValue(float x, bool inDecibels) const {
    if (inDecibels) x = std::pow(10.0f, x * 0.05f);
    if (shaping_[0].load(relaxed)) x = shape(x);
    return x * verticalZoom_.load(relaxed);
}

void CScrollingWaveRenderer::storeColumn(const float values[kColumnArrays]) {
    // The smaller of the two keeps writes inside the arrays while width_ and the allocation differ
    // during a resize.
    const int32_t w = std::min(width_.load(relaxed), allocatedWidth_);
    if (w < 1 || !arraysReady_) {
        dirty_.store(true, relaxed);
        return;
    }
    auto shiftLeft = [&] {
        for (float* column : live_) std::memmove(column, column + 1, sizeof(float) * size_t(w - 1));
    };
    int32_t index = 0;
    switch (scrollMode_.load(relaxed)) {
    case kScroll:
        shiftLeft();
        index = w - 1;
        break;
    case kFillThenScroll:
        // The count runs past the right edge before scrolling begins. With 600 columns and a
        // margin of 50, counts 0 to 599 fill in order, 600 to 650 rewrite column 599, and later
        // columns shift the history.
        if (writeColumn_ <= w + fillMargin_) {
            index = std::min(writeColumn_, w - 1);
            ++writeColumn_;
        } else {
            shiftLeft();
            index = w - 1;
        }
        break;
    case kSinglePass:
        // The count stops at w, so once the picture is full new columns replace the last one and
        // the rest stands still.
        index = std::min(writeColumn_, w - 1);
        if (writeColumn_ < w) ++writeColumn_;
        break;
    default: break;
    }
    for (int32_t i = 0; i < kColumnArrays; ++i) live_[i][index] = values[i];
    dirty_.store(true, relaxed);
}

void CScrollingWaveRenderer::flushPending() {
    // Queued columns go in oldest first and before the caller's own, which keeps the history in
    // time order. The caller must hold lock_.
    for (; pendingCount_ > 0; --pendingCount_) {
        storeColumn(pending_[pendingFirst_]);
        pendingFirst_ = (pendingFirst_ + 1) % kPendingColumns;
    }
    pendingFirst_ = 0;
}

void CScrollingWaveRenderer::pushSamples(const float* const* channels, const float* second, int32_t frames,
                                         int32_t marker) {
    if (!channels || !channels[0] || !channels[1] || !second || frames <= 0) return;
    // A marker is taken only when none is pending. It may lie beyond this block: 100 with 64
    // frames leaves 36, so it acts on frame 36 of the next block.
    if (markerCountdown_ < 0) markerCountdown_ = marker;
    const float* left = channels[0];
    const float* right = channels[1];
    const uint8_t mode = scrollMode_.load(relaxed);
    const int32_t perPixel = samplesPerPixel_.load(relaxed);
    const bool larger = pairReading_ == PairReading::kLargerMagnitude;
    for (int32_t i = 0; i < frames; ++i) {
        const float pair =
            larger ? (std::fabs(left[i]) > std::fabs(right[i]) ? left[i] : right[i]) : (left[i] + right[i]) * 0.5f;
        // A NaN sample fails these comparisons and leaves the extremes as they were.
        runningMin_[0] = std::min(runningMin_[0], pair);
        runningMax_[0] = std::max(runningMax_[0], pair);
        runningMin_[1] = std::min(runningMin_[1], second[i]);
        runningMax_[1] = std::max(runningMax_[1], second[i]);
        // A count of 4 closes the column on the fourth sample; 0 or 1 closes one on every sample.
        if (sampleCounter_ + 1 < perPixel) {
            ++sampleCounter_;
        } else {
            sampleCounter_ = 0;
            if (width_.load(relaxed) > 0) {
                float values[kColumnArrays];
                for (int32_t t = 0; t < 2; ++t) {
                    float lo = std::max(-kColumnLimit, runningMin_[t]);
                    float hi = std::min(kColumnLimit, runningMax_[t]);
                    if (shaping_[t].load(relaxed)) {
                        // Halving maps -2..2 to -1..1, where the base 1 - x inside shape cannot go
                        // negative.
                        lo = shape(lo * 0.5f);
                        hi = shape(hi * 0.5f);
                    }
                    values[2 * t] = lo;
                    values[2 * t + 1] = hi;
                }
                if (lock_.tryEnter()) {
                    flushPending();
                    storeColumn(values);
                    lock_.leave();
                } else {
                    // draw is copying: the column waits for the next one.
                    if (pendingCount_ == kPendingColumns) {
                        pendingFirst_ = (pendingFirst_ + 1) % kPendingColumns;
                        --pendingCount_;
                    }
                    std::memcpy(pending_[(pendingFirst_ + pendingCount_) % kPendingColumns], values, sizeof values);
                    ++pendingCount_;
                }
            }
            for (int32_t t = 0; t < 2; ++t) {
                runningMin_[t] = kColumnLimit;
                runningMax_[t] = -kColumnLimit;
            }
        }
        if (mode != kSinglePass && markerCountdown_ >= 0) {
            // Markers alternate: one turns markerPhase_ off and does no more, the next turns it on
            // and sets the write column back to 0. The arrays are not cleared, so older columns
            // stay until overwritten.
            if (markerCountdown_ == 0) {
                markerPhase_ = !markerPhase_;
                if (markerPhase_) {
                    writeColumn_ = 0;
                    sampleCounter_ = 0;
                }
            }
            --markerCountdown_;
        }
    }
}

void CScrollingWaveRenderer::setTraceFill(CAggCanvas* canvas, int8_t trace, double) {
    const CColor& fill = fillColor_[trace];
    canvas->setFillColor(fill.red, fill.green, fill.blue, fill.alpha);
}

void CScrollingWaveRenderer::renderTrace(int8_t trace, double height) {
    CAggCanvas* canvas = bitmap_.getCanvas();
    const int32_t w = width_.load(relaxed);
    const double zoom = verticalZoom_.load(relaxed);
    const CColor& line = lineColor_[trace];
    canvas->setLineWidth(lineWidth_[trace]);
    canvas->setLineColor(line.red, line.green, line.blue, line.alpha);
    setTraceFill(canvas, trace, height);
    // Trace 0 about the centre, trace 1 above the bottom edge.
    const float span = trace == 0 ? float(height * 0.5 - 1.0) : float(height - 1.0);
    // Adding 0.5 puts lines on pixel centres. With height 200 and zoom 1, trace 0 has span 99 and
    // base 99.5, so 1 lands at 0.5 and -1 at 198.5; trace 1 has span 199 and base 199.5.
    const double base = std::floor(span) + 0.5;
    const float* lows = drawn_[2 * trace];
    const float* highs = drawn_[2 * trace + 1];
    auto y = [&](float v) { return std::floor(base - double(v) * span * zoom) + 0.5; };
    canvas->resetPath();
    canvas->moveTo(0.0, base);
    for (int32_t x = 0; x < w; ++x) canvas->lineTo(x, y(lows[x]));
    canvas->lineTo(w, base);
    // The minima and the maxima form two outlines, each closed along the base, so one render call
    // fills both.
    canvas->moveTo(w - 1, base);
    for (int32_t x = w - 1; x >= 0; --x) canvas->lineTo(x, y(highs[x]));
    canvas->lineTo(0.0, base);
    canvas->renderPath(kCanvasFillAndStroke);
    if (trace != 0) return;
    canvas->resetPath();
    canvas->moveTo(0.0, base);
    canvas->lineTo(bitmap_.getWidth(), base);
    canvas->renderPath(kCanvasStroke);
}

void CScrollingWaveRenderer::drawGrid(Velum::CDrawContext* context, const CRect& rect) {
    const double w = rect.getWidth();
    context->setLineWidth(gridLineWidth_);
    context->setFrameColor(gridColor_);
    context->setFontColor(labelColor_);
    context->setFont(Velum::getDefaultFontDesc(), kGridFontSize, 0);
    const double window = timeWindow_.load(relaxed);
    for (int32_t n = 1; n <= 3; ++n) {
        const double x = std::floor(n * w * 0.25) + 0.5 + rect.left;
        context->drawLine(x, rect.top, x, rect.bottom - 8.0);
        char text[32];
        // Labels give the time before the right edge: for a 15 s window 11.250s, 7.500s and 3.750s
        // from left to right.
        std::snprintf(text, sizeof text, "%.3fs", (4 - n) * 0.25 * window * 0.001);
        context->drawString(text, CRect(x - 40.0, rect.bottom - 6.0, x + 40.0, rect.bottom), true, 1);
    }
}

void CScrollingWaveRenderer::draw(Velum::CDrawContext* context, const CRect& rect) {
    if (!context) return;
    if (gridVisible_) drawGrid(context, rect);
    const double w = rect.getWidth(), h = rect.getHeight();
    if (bitmap_.getWidth() != std::floor(w)) {
        // The bitmap grows, never shrinks.
        if (w > bitmap_.getWidth() || h > bitmap_.getHeight())
            bitmap_.setSize(int32_t(std::max(w, bitmap_.getWidth())), int32_t(std::max(h, bitmap_.getHeight())));
        const int32_t columns = w > 0.0 ? int32_t(w) : 0;
        if (columns > 0) {
            if (columns > allocatedWidth_ || !arraysReady_) {
                // The further lock is taken before lock_ and released after it; code that takes
                // both must keep this order to avoid a deadlock.
                CCriticalSection* second = resizeLock();
                if (second) second->enter();
                {
                    CScopedLock guard(&lock_);
                    makeArrays(columns);
                }
                if (second) second->leave();
            }
            // The width is published after the arrays exist, and is 0 when allocation failed,
            // which makes pushSamples discard its columns.
            width_.store(arraysReady_ ? columns : 0, relaxed);
            updateSamplesPerPixel();
        }
    }

    // A busy lock leaves dirty_ set, so a later draw renders. dirty_ is lowered inside the lock,
    // so a column stored afterwards raises it again and is not missed.
    if (lock_.tryEnter()) {
        const bool render = dirty_.load(relaxed) && arraysReady_;
        const int32_t columns = width_.load(relaxed);
        if (render) {
            for (int32_t i = 0; i < kColumnArrays; ++i) std::copy(live_[i], live_[i] + columns, drawn_[i]);
            dirty_.store(false, relaxed);
        }
        lock_.leave();
        if (render && bitmap_.isLoaded()) {
            bitmap_.getDrawContext()->clearToColor(CColor(0, 0, 0, 0));
            if (traceVisible_[0]) renderTrace(0, h);
            if (listener_) listener_->onRendered(this);
            if (traceVisible_[1]) renderTrace(1, h);
        }
    }
    bitmap_.draw(context, rect, Velum::CPoint(0, 0));
}

}  // namespace Sibilcut
