/*
 * Draws the detector and gain history with the threshold marked over it. Samples enter through
 * pushSamples and wait in the renderer; draw has the renderer paint them and then puts the outline
 * and threshold lines on top. The renderer calls back through onRendered, where the bitmap's
 * pixels beyond the threshold are recoloured in place. Lines and tint both take the threshold from
 * the effect's parameter at the moment of drawing, so a change of it needs only a redraw.
 */
#include "effects/hushdoor/CHushdoorDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/hushdoor/CFXHushdoor.h"
#include "velum/CDrawContext.h"

namespace Hushdoor {

using Velum::CColor;
using Velum::CRect;

namespace {
constexpr CColor kDetectorFill(161, 163, 193, 120);
constexpr CColor kDetectorLine(161, 163, 193, 130);
constexpr CColor kGain(162, 152, 43, 225);
constexpr float kGainLineWidth = 1.5f;
constexpr float kInitialWindowMs = 2000.0f;
constexpr CColor kOutline(161, 163, 193, 200);
constexpr CColor kThresholdLine(162, 152, 43, uint8_t(225 * 0.35));
// Share of the display's height between the centre and a threshold of 1.
constexpr double kLineSpan = 0.46;

CanvasColor packed(const CColor& c, uint8_t alpha) { return packCanvasColor(c.red, c.green, c.blue, alpha); }
}  // namespace

// The gate's detector also takes the larger magnitude of the two channels, so the trace shows the
// level that is compared with the threshold.
CScrollingWaveRenderer::CScrollingWaveRenderer() { setPairReading(PairReading::kLargerMagnitude); }

void CScrollingWaveRenderer::setTraceFill(CAggCanvas* canvas, int8_t trace, double height) {
    const CColor& fill = fillColor(trace);
    const CanvasColor edge = packed(fill, fill.alpha);
    // The detector fill's alpha of 120 becomes 24 in the middle, the gain fill's 225 becomes 45.
    const CanvasColor middle = packed(fill, uint8_t(float(fill.alpha) * 0.2f));
    canvas->setFillLinearGradient3(0.0, 0.0, 0.0, height, edge, middle, edge);
}

// The doubling is done in 32 bits so that it cannot wrap: green 100 becomes 200, and 200 gives
// 400, held at 255. The alpha byte is left as it is.
void tintPixel(uint8_t* pixel) {
    pixel[0] = 0;
    pixel[1] = uint8_t(std::min(2 * int32_t(pixel[1]), 255));
    pixel[2] = 0;
}

CHushdoorDisplay::CHushdoorDisplay(const CRect& size, CFXHushdoor* effect)
    : CView(size),
      effect_(effect),
      traceRect_(size.left, size.top + kTraceInset, size.right, size.bottom - kTraceInset) {
    renderer_.setFillColor(kDetectorFill, 0);
    renderer_.setLineColor(kDetectorLine, 0);
    renderer_.setFillColor(kGain, 1);
    renderer_.setLineColor(kGain, 1);
    renderer_.setLineWidth(kGainLineWidth, 1);
    renderer_.setTimeWindow(kInitialWindowMs);
    renderer_.setTraceShaping(false, 0);
    renderer_.setTraceShaping(false, 1);
    renderer_.setScrollMode(CScrollingWaveRenderer::kScroll);
    renderer_.setListener(this);
    // Without an effect threshold_ stays null, which thresholdValue reads as 0 and the destructor
    // checks for.
    if (effect_) threshold_ = effect_->getParameter(kThreshold);
    if (threshold_) threshold_->addListener(this, true);
}

CHushdoorDisplay::~CHushdoorDisplay() {
    // The parameter comes from the effect, not from this view, and must not go on calling a
    // deleted listener.
    if (threshold_) threshold_->removeListener(this);
}

bool CHushdoorDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CHushdoorDisplay") == 0 || CView::isTypeOf(className);
}

void CHushdoorDisplay::pushSamples(const float* const* pair, const float* gains, int32_t frames) {
    renderer_.pushSamples(pair, gains, frames, -1);
}

void CHushdoorDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The null test matters because threshold_ can be null itself, and two nulls would compare
    // equal.
    if (parameter && parameter == threshold_) setDirty(true);
}

float CHushdoorDisplay::thresholdValue() const { return threshold_ ? threshold_->getValue() : 0.0f; }

// The half-pixel shifts put a line one pixel wide onto a single pixel row. For the editor's scope,
// 162 high with its centre at y 221, a threshold of 0.5 gives an offset of 37.26, so the lines lie
// at 182.5 and 258.5.
void CHushdoorDisplay::thresholdLines(double& upper, double& lower) const {
    const double offset = double(float(size_.getHeight() * kLineSpan) * thresholdValue());
    const double centre = size_.getCenter().y;
    upper = std::floor(centre - offset) - 0.5;
    lower = std::floor(centre + offset) + 0.5;
}

// With 154 rows and a threshold of 0.5, c is 77 and g is 38.5, which gives above = 38 and below =
// 116: rows 0 to 37 and 116 to 153 are tinted. A threshold of 1 gives 0 and 155, so no row is.
void CHushdoorDisplay::tintedRows(double height, float threshold, int32_t& above, int32_t& below) {
    const double c = height * 0.5;
    const double g = double(threshold * float(height * 0.5));
    // Rows at or above floor(c - g) - 0.5, and at or below floor(c + g) + 0.5.
    above = int32_t(std::floor(c - g));
    below = int32_t(std::floor(c + g)) + 1;
}

void CHushdoorDisplay::onRendered(Sibilcut::CScrollingWaveRenderer* renderer) {
    const CanvasImage& image = renderer->bitmap().getImage();
    if (!image.firstRow) return;
    const int32_t rows = int32_t(image.height);
    int32_t above = 0, below = rows;
    tintedRows(double(rows), thresholdValue(), above, below);
    for (int32_t row = 0; row < rows; ++row) {
        if (row >= above && row < below) continue;
        // Rows are found through the stride, since it need not equal four bytes times the width.
        uint8_t* px = image.firstRow + ptrdiff_t(row) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) tintPixel(px + 4 * ptrdiff_t(x));
    }
}

void CHushdoorDisplay::draw(Velum::CDrawContext* context) {
    if (!context) return;
    // The traces go first so that the outline and the threshold lines stay visible over them.
    renderer_.draw(context, traceRect_);
    context->setLineWidth(1.0);
    context->setFrameColor(kOutline);
    context->setFillColor(kOutline);
    const CRect outline = Velum::onPixelCentres(size_);
    context->drawRect(outline, Velum::kDrawStroked);
    double upper = 0.0, lower = 0.0;
    thresholdLines(upper, lower);
    context->setFrameColor(kThresholdLine);
    context->drawLine(size_.left, upper, size_.right, upper);
    context->drawLine(size_.left, lower, size_.right, lower);
    setDirty(false);
}

}  // namespace Hushdoor
