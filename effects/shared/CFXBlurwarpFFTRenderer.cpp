/*
 * Draws a spectrum as two separately coloured segments that meet at a movable split frequency.
 * Parameter notices store the split in an atomic, which a drawing reads once, so both segments
 * share one boundary. Analysis runs through the base class with levelOf as its mapping, so the
 * softening happens there and not in the drawing.
 */
#include "effects/shared/CFXBlurwarpFFTRenderer.h"

#include <algorithm>
#include <cmath>

#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"

namespace Velum {

namespace {
// Natural logarithm of 1.02, so log(f) / kAxisStep counts 2 % frequency steps and has to match the
// pow(1.02f, ...) in drawSpectrum; 20 Hz to 20 kHz is about 349 steps.
constexpr float kAxisStep = 0.01980261f;

CanvasColor packed(const CColor& c, int alpha) { return packCanvasColor(c.red, c.green, c.blue, alpha); }
}  // namespace

CFXBlurwarpFFTRenderer::CFXBlurwarpFFTRenderer(int32_t lowestHz, int32_t highestHz, Halyard::ParameterProperty* split)
    : CFFTRenderer(lowestHz, highestHz), followed_(split), split_(static_cast<float>(highestHz)) {
    for (int32_t k = 0; k < 2; ++k) fillColors_[k] = lineColors_[k] = CColor(255, 255, 255, 255);
    if (followed_) followed_->addListener(this, true);
}

CFXBlurwarpFFTRenderer::~CFXBlurwarpFFTRenderer() {
    if (followed_) followed_->removeListener(this);
}

void CFXBlurwarpFFTRenderer::setFillColors(const CColor& below, const CColor& above) {
    fillColors_[kBelowSplit] = below;
    fillColors_[kAboveSplit] = above;
}

void CFXBlurwarpFFTRenderer::setLineColors(const CColor& below, const CColor& above) {
    lineColors_[kBelowSplit] = below;
    lineColors_[kAboveSplit] = above;
}

void CFXBlurwarpFFTRenderer::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!followed_ || parameter != followed_) return;
    const float v = followed_->getValue();
    // A value that is not a number fails both comparisons and ends at the highest frequency, so
    // the split stays on the axis.
    split_.store(v <= lowest_ ? lowest_ : std::min(highest_, v), std::memory_order_relaxed);
}

float CFXBlurwarpFFTRenderer::softLevel(float x, float range) {
    // Above 80.2 the curve reaches the cap; held at 100, x never reaches its pole at 401.
    if (!(x >= -192.0f)) x = -192.0f;
    if (x > 100.0f) x = 100.0f;
    // The curve leaves 0 and 1 unchanged: x = 40 gives d = -39 and y = 1 + 39.0975 / 0.9025, about
    // 44.3, while x = -90 gives about -73.3.
    const float d = 1.0f - x;
    float y = 1.0f - 1.0025f * d / (0.0025f * d + 1.0f);
    if (y > 100.0f) y = 100.0f;
    if (y < -range) y = -range;
    return y;
}

float CFXBlurwarpFFTRenderer::levelOf(float magnitude, float range) {
    // The factor is 20 / ln 10, which turns the natural logarithm into decibels: 0.01 is -40 dB,
    // so x and the level are 0. A magnitude of 0 gives minus infinity, which softLevel first
    // raises to -192.
    return softLevel(std::log(magnitude) * 8.685889638065037f + 40.0f, range);
}

bool CFXBlurwarpFFTRenderer::analyse() { return analyseFrame(&CFXBlurwarpFFTRenderer::levelOf); }

void CFXBlurwarpFFTRenderer::drawSpectrum(CDrawContext* context, const float* values, int32_t count, int32_t size,
                                          const CRect& rect, bool fill, const CColor*, const CColor*) {
    CAggCanvas* canvas = context ? context->getCanvas() : nullptr;
    if (!canvas || !values || size <= 0) return;
    const double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const int32_t width = static_cast<int32_t>(std::floor(right - left));
    if (width <= 0) return;
    const double height = bottom - top;
    const double ox = context->offset.x, oy = context->offset.y;
    const float binWidth = sampleRate.load(std::memory_order_relaxed) / static_cast<float>(size);
    const float range = dbRange_;
    const float span = (std::log(highest_) / kAxisStep - std::log(lowest_) / kAxisStep) / static_cast<float>(width);
    const float* table = raisedCosineTable();
    const int32_t splitColumn = static_cast<int32_t>(frequencyToX(getSplitFrequency(), static_cast<float>(width)));
    // Segment k covers the columns from bounds[k] up to, not including, bounds[k + 1]; a split at
    // column width leaves the second segment empty.
    const int32_t bounds[3] = {0, std::clamp(splitColumn, 0, width), width};

    for (int32_t k = 0; k < 2; ++k) {
        const int32_t first = bounds[k], end = bounds[k + 1];
        canvas->resetPath();
        canvas->moveTo(left + first + ox, bottom + oy);
        for (int32_t c = first; c < end; ++c) {
            const float f = lowest_ * std::pow(1.02f, span * static_cast<float>(c));
            const float p = f / binWidth;
            const int32_t i = static_cast<int32_t>(std::floor(p));
            // Bins past the data read as the floor; the last bin has no successor and is
            // interpolated with itself.
            const float a = i >= 0 && i < count ? values[i] : -range;
            const float b = i + 1 < count ? values[i + 1] : a;
            // At 44100 Hz and size 2048 a bin is 21.53 Hz wide, so 1000 Hz lies at p = 46.44 and
            // takes about 0.41 of the way from bin 46 to bin 47.
            const float v = a + (b - a) * table[static_cast<int32_t>((p - static_cast<float>(i)) * 65535.0f) % 65535];
            CPoint point(left + c, bottom - dbToHeight(v, static_cast<float>(height)));
            clampPointToRect(point, point, rect);
            canvas->lineTo(std::floor(point.x + ox) + 0.5, std::floor(point.y + oy) + 0.5);
        }
        context->setFrameColor(lineColors_[k]);
        context->setFillColor(fillColors_[k]);
        if (fill) {
            canvas->lineTo(left + end + ox, bottom + oy);
            canvas->lineTo(left + ox, bottom + oy);
            canvas->closePolygon();
            const CColor& colour = fillColors_[k];
            // The gradient starts 40 % down the rectangle; a colour of alpha 255 fades through 102
            // to 0.
            canvas->setFillLinearGradient3(left + ox, top + 0.4 * height + oy, left + ox, bottom + oy,
                                           packed(colour, colour.alpha), packed(colour, int(0.4 * colour.alpha)),
                                           packed(colour, 0));
            canvas->renderPath(kCanvasFillAndStroke);
        } else {
            canvas->renderPath(kCanvasStroke);
        }
        canvas->resetPath();
    }
}

}  // namespace Velum
