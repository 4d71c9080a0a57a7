/*
 * Turns long spectra into polylines with one point per pixel column. setMagnitudes() and
 * parameterChanged() merely publish, while takeHandOver(), run by both the timer and draw(),
 * collects the news and has derive() compute the delta curves. The timer moves the input and
 * output traces towards the latest spectra and asks for a redraw when the picture would differ.
 * All traces share the points_ buffer, so draw() must use up one trace before it calls
 * tracePoints() for the next.
 */
#include "effects/tonematch/CMagnitudeView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/TonematchColors.h"
#include "ipps.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace Tonematch {

using namespace Velum;

namespace {

constexpr double kLowestHz = 25.0;
constexpr double kLn102 = 0.01980261;
// ln(25 / 10) / ln 1.02 and ln(22050 / 25) / ln 1.02: the axis in steps of 2 %.
constexpr double kAxisStart = 46.271214;
constexpr double kAxisSteps = 342.48984;
constexpr float kFloor = -96.0f;

struct GridLine {
    float value;
    const char* label;
};
constexpr GridLine kLevelGrid[] = {
    {72, "72"}, {48, "48"}, {24, "24"}, {12, "12"}, {0, "0"}, {-12, "-12"}, {-24, "-24"}, {-48, "-48"}, {-72, "-72"},
};
constexpr GridLine kFrequencyGrid[] = {
    {31, "31"},   {62, "62"},   {125, "125"}, {250, "250"}, {500, "500"},
    {1000, "1k"}, {2000, "2k"}, {4000, "4k"}, {8000, "8k"}, {16000, "16k"},
};

}  // namespace

CMagnitudeView::CMagnitudeView(const CRect& rect, CFXTonematch* effect) : CView(rect), effect_(effect) {
    plot_ = onPixelCentres(CRect(rect.left + 16, rect.top, rect.right, rect.bottom - 10));
    // The spectra start silent, at the bottom of the plot.
    for (int32_t t = kInput; t <= kOutput; ++t) {
        // Publishing and taking at once puts silence into the front buffer, which the timer reads
        // even before any spectrum has arrived.
        ippsSet_32f(kSilence, handOver_[t].back().values, kCurveLength);
        handOver_[t].publish();
        handOver_[t].take();
        ippsSet_32f(kSilence, shown_[t], kCurveLength);
    }
    makeColumns();
    if (effect_) {
        mixParameter_ = effect_->getParameter(kFingerprintMix);
        rangeParameter_ = effect_->getParameter(kBoostRange);
        if (mixParameter_) mixParameter_->addListener(this, true);
        if (rangeParameter_) rangeParameter_->addListener(this, true);
        takeHandOver();
    }
    // Registered last, so that a tick finds the curves and the column map set up.
    registerTimerClient(this, kHoldIntervalMs, false);
}

CMagnitudeView::~CMagnitudeView() {
    if (mixParameter_) mixParameter_->removeListener(this);
    if (rangeParameter_) rangeParameter_->removeListener(this);
    unregisterTimerClient(this);
}

// A null curve leaves that trace as it was. The curves are published one by one, so the reader may
// see a new input beside an older output.
void CMagnitudeView::setMagnitudes(const float* input, const float* output, const float* delta) {
    const float* given[kTraceCount] = {input, output, delta};
    for (int32_t t = 0; t < kTraceCount; ++t) {
        if (!given[t]) continue;
        std::memcpy(handOver_[t].back().values, given[t], sizeof(Curve::values));
        handOver_[t].publish();
    }
}

void CMagnitudeView::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!parameter) return;
    if (parameter == static_cast<Halyard::IPluginParameter*>(mixParameter_))
        pendingMix_.store(mixParameter_->getValue(), std::memory_order_relaxed);
    else if (parameter == static_cast<Halyard::IPluginParameter*>(rangeParameter_))
        pendingRange_.store(rangeParameter_->getValue(), std::memory_order_relaxed);
    else
        return;
    // Set after the value is stored. The release here pairs with the exchange in takeHandOver(),
    // so whoever sees the flag also sees the value.
    valuesChanged_.store(true, std::memory_order_release);
}

bool CMagnitudeView::takeHandOver() {
    bool changed = false;
    // The |= makes take() run for all buffers; a short-circuiting || would leave later curves
    // waiting after the first change.
    for (Core::TripleBuffer<Curve>& h : handOver_) changed |= h.take();
    // The flag is cleared before the values are read. A change that arrives in between sets it
    // again and is picked up by the next call.
    const bool values = valuesChanged_.exchange(false, std::memory_order_acq_rel);
    if (values) {
        mix_ = pendingMix_.load(std::memory_order_relaxed);
        range_ = pendingRange_.load(std::memory_order_relaxed);
    }
    if (changed || values) derive();
    return changed || values;
}

// With a delta of 20 dB, a mix of 0.5 and a range of 6 dB, the shown delta is 10 dB and the
// applied one 6 dB. A negative range counts as 0, since otherwise the lower limit would lie above
// the upper one.
void CMagnitudeView::derive() {
    ippsMulC_32f(handOver_[kDelta].front().values, mix_, shown_[kDelta], kCurveLength);
    const float range = std::max(range_, 0.0f);
    ippsThreshold_LTValGTVal_32f(shown_[kDelta], applied_, kCurveLength, -range, -range, range, range);
}

void CMagnitudeView::timerFired(int32_t) {
    bool changed = takeHandOver();
    for (int32_t t = kInput; t <= kOutput; ++t) {
        const float* in = handOver_[t].front().values;
        float* shown = shown_[t];
        for (int32_t i = 0; i < kCurveLength; ++i) {
            // A rise is taken at once, a fall covers 6 % of the remaining gap per tick: from -20
            // dB towards -70 dB the next value is -23 dB. Once the step is too small to alter the
            // float, the trace counts as unchanged.
            const float next = in[i] > shown[i] ? in[i] : shown[i] + (in[i] - shown[i]) * kHoldFall;
            changed |= !(next == shown[i]);
            shown[i] = next;
        }
    }
    // A drawing of what was drawn already would give the same pixels.
    for (int32_t t = 0; t < kTraceCount; ++t) changed |= show_[t].load(std::memory_order_relaxed) != drawnShow_[t];
    // A new sample rate needs a redraw even with still curves, because draw() then rebuilds the
    // column map.
    if (changed || !drawn_ || getSampleRate() != columnRate_) setDirty(true);
}

// 0 dB lies at the top of the plot, -48 dB at half height, and -96 dB or less at the bottom.
// Positive levels run above the plot, by at most one plot height.
double CMagnitudeView::levelY(float db) const {
    const double h = plot_.bottom - plot_.top;
    return std::floor(plot_.bottom - (1.0 - std::min(std::max(double(db) / -96.0, -1.0), 1.0)) * h);
}

// 0 dB lies in the middle and 96 dB at either edge. The curve w = 4x / (3x + 1) gives small
// changes more room: 12 dB has x = 0.125 and already reaches 36 % of the half height, 24 dB
// reaches 57 %.
double CMagnitudeView::bipolarY(float db) const {
    const double h = plot_.bottom - plot_.top;
    const double cy = (plot_.top + plot_.bottom) * 0.5;
    const double x = std::min(std::fabs(double(db)) / 96.0, 1.0);
    const double w = 4.0 * x / (3.0 * x + 1.0);
    const double sign = db > 0.0f ? 1.0 : db < 0.0f ? -1.0 : 0.0;
    return std::floor(cy - h * 0.5 * w * sign);
}

// Counts 2 % steps from 10 Hz and subtracts those below 25 Hz, so 25 Hz falls on the left edge and
// 22050 Hz on the right. 1000 Hz is about 232.6 steps up, 186.3 past the edge, or 54 % of the
// width.
double CMagnitudeView::frequencyX(double hz) const {
    const double f = std::clamp(hz, kLowestHz, 22050.0);
    return plot_.left + (std::log(f / 10.0) / kLn102 - kAxisStart) * ((plot_.right - plot_.left) / kAxisSteps);
}

void CMagnitudeView::makeColumns() {
    const float rate = getSampleRate();
    const int32_t width = std::max(int32_t(plot_.right - plot_.left), 0);
    // The map depends on nothing but sample rate and width, so repeated calls from draw() cost
    // little.
    if (rate == columnRate_ && int32_t(columnLo_.size()) == width) return;
    columnRate_ = rate;
    columnLo_.resize(size_t(width));
    columnHi_.resize(size_t(width));
    points_.resize(size_t(width));
    const double binWidth = double(rate) / double(kCurveLength);
    const double step = kAxisSteps / double(plot_.right - plot_.left);
    auto bin = [&](int32_t j) {
        const double hz = kLowestHz * std::pow(1.02, double(j) * step);
        // At 44100 Hz a bin is about 2.69 Hz wide, so 25 Hz falls into bin 9. The inner limit
        // keeps the conversion to int in range when the rate is tiny, and a rate of 0 maps all
        // columns to bin 0.
        return binWidth > 0.0 ? std::min(int32_t(std::min(hz / binWidth, 1e9)), kDrawnBins - 1) : 0;
    };
    for (int32_t j = 0; j < width; ++j) {
        columnLo_[size_t(j)] = bin(j);
        columnHi_[size_t(j)] = bin(j + 1);
    }
}

float CMagnitudeView::columnValue(const float* curve, int32_t column) const {
    if (!curve) return 0.0f;
    if (column < 0 || column >= int32_t(columnLo_.size())) return kFloor;
    const int32_t lo = columnLo_[size_t(column)], hi = columnHi_[size_t(column)];
    // At low frequencies several columns share one bin and show its value directly.
    if (lo == hi) return curve[lo];
    if (lo > hi) return kFloor;
    float peak = kFloor;
    // A column that spans several bins shows their peak, so a narrow spike is not lost between
    // pixels. hi is left out, as the next column starts there.
    for (int32_t i = lo; i < hi; ++i) peak = std::max(peak, curve[i]);
    return peak;
}

void CMagnitudeView::tracePoints(const float* curve, bool bipolar) {
    for (size_t j = 0; j < points_.size(); ++j) {
        const float v = columnValue(curve, int32_t(j));
        points_[j] = CPoint(std::floor(plot_.left + double(j)) + 0.5, (bipolar ? bipolarY(v) : levelY(v)) + 0.5);
    }
}

void CMagnitudeView::draw(CDrawContext* context) {
    if (!context) return;
    takeHandOver();
    makeColumns();
    drawn_ = true;
    // The switches are read once and then used for the whole drawing. The timer compares against
    // this copy, so a switch flipped midway leads to another redraw.
    for (int32_t t = 0; t < kTraceCount; ++t) drawnShow_[t] = show_[t].load(std::memory_order_relaxed);
    const CRect& p = plot_;

    // Outside the boost range.
    context->setLineWidth(0.5);
    context->setFillColor(kShade60);
    // Shades above +range and below -range; a range of 12 dB leaves clear the band between the 12
    // and -12 grid lines.
    context->drawRect(CRect(p.left, p.top, p.right, bipolarY(range_) + 0.5), kDrawFilled);
    context->drawRect(CRect(p.left, bipolarY(-range_) + 0.5, p.right, p.bottom), kDrawFilled);

    context->setLineWidth(1.0);
    context->setFrameColor(kShade60);
    context->setFontColor(kShade120);
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->drawRect(p, kDrawStroked);

    for (const GridLine& g : kLevelGrid) {
        const double m = bipolarY(g.value) + 0.5;
        context->setFrameColor(g.value == 0.0f ? kShade120 : kShade60);
        context->drawLine(p.left, m, p.right, m);
        context->drawString(g.label, CRect(size_.left, m - 6, size_.left + 14, m + 6), true, 2);
    }
    // The vertical lines inherit the frame colour of the last level line, so the order of the two
    // loops and of kLevelGrid matters.
    for (const GridLine& g : kFrequencyGrid) {
        const double m = std::floor(frequencyX(g.value)) + 0.5;
        context->drawLine(m, p.top, m, p.bottom);
        context->drawString(g.label, CRect(m - 10, p.bottom, m + 10, p.bottom + 12), true, 1);
    }

    const int32_t count = int32_t(points_.size());
    if (count > 0) {
        context->setLineWidth(1.0);
        if (drawnShow_[kInput]) {
            tracePoints(shown_[kInput], false);
            context->setFrameColor(kShade120);
            context->strokePolyline(points_.data(), count);
        }
        if (drawnShow_[kOutput]) {
            tracePoints(shown_[kOutput], false);
            context->setFrameColor(kShade120);
            context->strokePolyline(points_.data(), count);
        }
        // The outline follows the input from left to right and the output back from right to left,
        // which encloses the area between them. points_ is refilled only after the input has gone
        // into the path.
        if (drawnShow_[kDelta]) {
            CanvasPathBuilder path(context);
            tracePoints(shown_[kInput], false);
            for (int32_t j = 0; j < count; ++j) j == 0 ? path.moveTo(points_[0]) : path.lineTo(points_[size_t(j)]);
            tracePoints(shown_[kOutput], false);
            for (int32_t j = count - 1; j >= 0; --j) path.lineTo(points_[size_t(j)]);
            path.close();
            context->setFillColor(kShade60);
            context->setFrameColor(kShade60);
            path.render(kDrawFilledAndStroked);
        }

        // Both delta curves are drawn whatever the switches say; the difference switch governs the
        // filled area alone.
        tracePoints(shown_[kDelta], true);
        context->setFrameColor(kDeltaColor);
        context->strokePolyline(points_.data(), count);
        tracePoints(applied_, true);
        context->setLineWidth(2.0);
        context->setFrameColor(kAppliedColor);
        context->strokePolyline(points_.data(), count);
    }
    setDirty(false);
}

}  // namespace Tonematch
