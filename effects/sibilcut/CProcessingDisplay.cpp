/*
 * Draws three areas side by side and lets the mouse change the threshold, range and width
 * parameters. Parameter changes only raise atomic flags, which the timer and draw later turn into
 * curve updates and repaints. Audio goes straight into the wave renderer, which calls back
 * onRendered so that the columns can be tinted. Mouse handling depends on drawing: the threshold
 * lines can be grabbed where they were last drawn, and the hover flags also say what a drag is
 * changing.
 */
#include "effects/sibilcut/CProcessingDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/sibilcut/CFXSibilcut.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Sibilcut {

using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

namespace {
// This is 20 / ln(10), so the natural logarithm of a linear gain becomes dB: a gain of 0.5 gives
// -0.693 * 8.686, about -6.02 dB.
constexpr float kDecibelsPerNeper = 8.685889638065037f;
// Share of the remaining distance covered per 25 ms tick. Half the distance is gone after about 19
// ticks, roughly half a second.
constexpr float kMeterFall = 0.035f;
constexpr double kGrabDistance = 5.0;
constexpr int32_t kGridSpacing = 25;
constexpr int32_t kReadoutFlags = Halyard::kFormatUnit | Halyard::kFormatName;

constexpr CColor kTraceFill(161, 163, 193, 120);
constexpr CColor kTraceLine(161, 163, 193, 130);
constexpr CColor kGain(162, 152, 43, 225);
constexpr CColor kGainHover(243, 228, 64, 225);
constexpr CColor kGainCurveFill(162, 152, 43, 85);
constexpr CColor kInvisible(162, 152, 43, 0);
constexpr CColor kScale(161, 163, 193, 60);
constexpr CColor kScaleText(161, 163, 193, 120);
constexpr CColor kGrid(161, 163, 193, 120);
constexpr CColor kGridText(125, 100, 30, 225);
constexpr CColor kOutline(161, 163, 193, 200);
constexpr CColor kThresholdLine(162, 152, 43, 191);
constexpr CColor kThresholdHover(243, 228, 64, 191);
constexpr double kMeterScaleDb[] = {-3, -6, -9, -12, -15, -18, -21};
// Ordered from loud to quiet, so the line pairs move toward the centre. drawLevelGrid compares
// each pair with the last one drawn and relies on this order.
constexpr double kLevelGridDb[] = {-3, -6, -12, -24, -36, -48, -54, -60, -66, -72};
// Must stay ascending, because timeGridStep takes the first step whose lines are far enough apart.
constexpr int32_t kGridSteps[] = {1, 3, 6, 12, 25, 50, 125, 250, 500, 1000};

float decibelsOf(float gain) { return std::log(gain) * kDecibelsPerNeper; }

// Points on the right and bottom edges count as inside too.
bool insideWithEdges(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The factor has to lie in 0..1 for the result to fit a byte. An alpha of 120 at 0.08 becomes 9,
// as the fraction is cut off.
CColor withAlphaScaled(CColor c, double factor) {
    c.alpha = uint8_t(double(c.alpha) * factor);
    return c;
}

// Saves the clip and sets another; the destructor puts the saved one back.
class ClipScope {
public:
    // The old clip has to be read before the new one is set, otherwise the destructor would
    // restore the wrong rectangle. The context must outlive the scope.
    ClipScope(Velum::CDrawContext* context, const CRect& clip) : context_(context) {
        context_->getClipRect(saved_);
        context_->setClipRect(clip);
    }
    ~ClipScope() { context_->setClipRect(saved_); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    Velum::CDrawContext* context_;
    CRect saved_;
};
}  // namespace

// Sets up both curves as a single peak band at 10 kHz, then the renderer, then the parameter
// links. The timer is registered last, so the first tick finds everything in place. Without an
// effect the three parameters stay null and only the band strip and the outlines are drawn.
CProcessingDisplay::CProcessingDisplay(const CRect& size, CFXSibilcut* effect) : CView(size), effect_(effect) {
    layout();
    for (CEQPlot& c : curves_) {
        c.setClosedCurve(false);
        c.setBandCount(1);
        c.setBandEnabled(0, true);
        c.setDBRange(kMaxRangeDb);
        c.setMinFrequency(5000.0f);
        c.setMaxFrequency(20000.0f);
        c.setBandFrequency(0, 10000.0f);
        c.setBandGain(0, 0.0f);
        c.setBandType(0, Velum::Velum_EQPlot::kPeak);
    }
    curves_[kGainCurve].setClosedCurve(true);
    curves_[kGainCurve].setFill(true);

    renderer_.setFillColor(kTraceFill, 0);
    renderer_.setLineColor(kTraceLine, 0);
    renderer_.setFillColor(kGain, 1);
    renderer_.setLineColor(kGain, 1);
    renderer_.setTraceShaping(false, 0);
    renderer_.setTraceShaping(false, 1);
    renderer_.setLineWidth(1.5f, 1);
    renderer_.setScrollMode(CScrollingWaveRenderer::kScroll);
    renderer_.setTimeWindow(timeWindow_);
    // Trace 1 is not painted itself; onRendered reads its column maxima to tint trace 0.
    renderer_.setTraceVisible(false, 1);
    renderer_.setListener(this);

    if (effect_) {
        threshold_ = effect_->getParameter(kThreshold);
        width_ = effect_->getParameter(kProcessWidth);
        range_ = effect_->getParameter(kRange);
    }
    for (Halyard::ParameterProperty* p : {threshold_, width_, range_})
        if (p) p->addListener(this, true);
    updateCurves();
    Velum::registerTimerClient(this, 25, false);
}

// Ticks and parameter callbacks both reach into this object, so both are cut off before its
// members go away.
CProcessingDisplay::~CProcessingDisplay() {
    Velum::unregisterTimerClient(this);
    for (Halyard::ParameterProperty* p : {threshold_, width_, range_})
        if (p) p->removeListener(this);
}

// Splits the view at the divider. With the view at 139..559 by 178..317 and a divider of 105, the
// band strip ends at x = 229.5, the meter at 259.5 and the history at 539. The wave area is 17 or
// more pixels shorter at top and bottom than the view, here 196 to 300. The half pixels put one
// pixel wide lines on pixel centres.
void CProcessingDisplay::layout() {
    const CRect& r = size_;
    const double x1 = std::floor(r.left - 15.0 + divider_) + 0.5;
    const double x2 = std::floor(r.left + 15.0 + divider_) + 0.5;
    band_ = CRect(r.left, r.top + 5.0, x1, r.bottom - 5.0);
    meter_ = CRect(x1, r.top, x2, r.bottom);
    history_ = CRect(x2, r.top + 1.0, r.right - 20.0, r.bottom);
    wave_ = CRect(x2, r.top + 18.0, r.right - 20.0, r.bottom - 17.0);
}

void CProcessingDisplay::setDividerPosition(int32_t position) {
    divider_ = position;
    layout();
}

void CProcessingDisplay::setTimeWindow(float ms) {
    renderer_.setTimeWindow(ms);
    // The copy must match the renderer's window, because the time grid is computed from it and
    // would otherwise not fit the drawn wave.
    timeWindow_ = ms;
    setDirty(true);
}

void CProcessingDisplay::setVerticalZoom(float zoom) {
    verticalZoom_ = zoom;
    renderer_.setVerticalZoom(zoom);
    setDirty(true);
}

void CProcessingDisplay::pushSamples(const float* const* channels, const float* gainTrace, int32_t frames) {
    if (channels && frames > 0) renderer_.pushSamples(channels, gainTrace, frames, -1);
}

void CProcessingDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!haveParameters() || !parameter) return;
    // Only flags are set here because the caller may be on any thread. The threshold does not
    // shape the curves, so it asks for a repaint alone.
    if (parameter == width_ || parameter == range_) curvesPending_.store(true, std::memory_order_release);
    if (parameter == width_ || parameter == range_ || parameter == threshold_)
        redrawPending_.store(true, std::memory_order_release);
}

void CProcessingDisplay::updateCurves() {
    // The flag is cleared before the values are read, so a change that arrives during the reading
    // raises it again and is picked up next time.
    if (!curvesPending_.exchange(false, std::memory_order_acq_rel) || !haveParameters()) return;
    const float q = width_->getValue();
    // Both curves share the width, but only the range curve takes its gain here. The gain curve
    // gets its own from timerFired.
    for (CEQPlot& c : curves_) c.setBandQ(0, q);
    curves_[kRangeCurve].setBandGain(0, decibelsOf(range_->getValue()));
}

// Runs the pending curve update before asking for the repaint, then fetches the current gain
// change. Storing that value does not itself mark the view dirty; the repaint comes from the
// pending flag or another event.
void CProcessingDisplay::timerFired(int32_t) {
    updateCurves();
    if (redrawPending_.exchange(false, std::memory_order_acq_rel)) setDirty(true);
    if (!effect_) return;
    gainChange_ = effect_->getGainReduction();
    curves_[kGainCurve].setBandGain(0, gainChange_);
    // A larger change is shown at once and a smaller one is approached slowly, so short peaks stay
    // readable. From -6 dB with the gain back at 0, the next tick shows -6 + 6 * 0.035 = -5.79 dB.
    // The tiny constant keeps the decay toward 0 from sinking into denormal numbers.
    if (std::fabs(gainChange_) > std::fabs(shownGainChange_))
        shownGainChange_ = gainChange_;
    else
        shownGainChange_ = shownGainChange_ + 1e-19f + (gainChange_ - shownGainChange_) * kMeterFall;
}

void CProcessingDisplay::onRendered(CScrollingWaveRenderer* renderer) {
    const CanvasImage& image = renderer->bitmap().getImage();
    const float* engaged = renderer->drawnColumn(CScrollingWaveRenderer::kMaximum1);
    if (!image.firstRow || !engaged) return;
    // The smallest of the three widths is used so that no column runs past the wave area, the
    // renderer or the bitmap row.
    const int32_t columns = std::min({int32_t(wave_.getWidth()), renderer->getWidth(), int32_t(image.width)});
    const int32_t rows = std::min(int32_t(wave_.getHeight()), int32_t(image.height));
    // Clamping is needed because brightening can pass 255: a byte of 193 at factor 1.5 gives 289
    // and is held at 255.
    auto scaled = [](uint8_t v, float factor) { return uint8_t(std::clamp(int32_t(float(v) * factor), 0, 255)); };
    for (int32_t i = 0; i < columns; ++i) {
        const float e = engaged[i];
        if (e == 0.0f) continue;
        for (int32_t row = 0; row < rows; ++row) {
            // Pixels are four bytes wide and rows lie stride bytes apart. With e = 0.5, bytes of
            // 100, 100, 100 become 50, 150, 50, while the fourth byte stays as it is.
            uint8_t* px = image.firstRow + ptrdiff_t(row) * image.stride + 4 * ptrdiff_t(i);
            px[0] = scaled(px[0], 1.0f - e);
            px[1] = scaled(px[1], 1.0f + e);
            px[2] = scaled(px[2], 1.0f - e);
        }
    }
}

void CProcessingDisplay::drawBandStrip(Velum::CDrawContext* context) {
    ClipScope clip(context, band_);
    context->setLineWidth(1.0);
    context->setFrameColor(kTraceLine);
    const double y = std::floor(band_.getCenter().y) + 0.5;
    context->drawLine(band_.left, y, band_.right, y);
    // With an alpha of 0, any fill under the range curve leaves no mark and only its line shows.
    context->setFillColor(kInvisible);
    context->setFrameColor(curveHovered_ ? kGainHover : kGain);
    context->setLineWidth(curveHovered_ ? 3.0 : 2.0);
    curves_[kRangeCurve].draw(context, band_);
    context->setLineWidth(2.0);
    context->setFrameColor(kGainCurveFill);
    context->setFillColor(kGainCurveFill);
    curves_[kGainCurve].draw(context, band_);
}

// Needs range_, which draw checks beforehand. The sign of the range picks the direction: a cut
// hangs from the top, a boost grows from the bottom, and the scale is mirrored to match.
void CProcessingDisplay::drawMeter(Velum::CDrawContext* context) {
    const float rangeDb = decibelsOf(range_->getValue());
    const bool boost = rangeDb > 0.0f;
    const double x1 = meter_.left, x2 = meter_.right, top = meter_.top, bottom = meter_.bottom;
    const double span = std::fabs(bottom - top);
    context->setFrameColor(kScale);
    context->setFont(Velum::getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(kScaleText);
    context->setLineWidth(1.0);
    for (double g : kMeterScaleDb) {
        // The 24 here has to agree with kMaxRangeDb, which scales the bar. At a height of 139
        // pixels, -6 dB lies 34.75 pixels from the starting edge.
        const double o = g / -24.0 * span;
        const double y = std::floor(boost ? bottom - o : top + o) + 0.5;
        context->drawLine(x1 + 18.0, y, x2, y);
        char label[16];
        std::snprintf(label, sizeof label, "%.0f", boost ? std::fabs(g) : g);
        context->drawString(label, CRect(x1, y - 5.0, x1 + 16.0, y + 5.0), true, 2);
    }

    // A gain change against the direction of the range counts as 0, so the bar stays empty instead
    // of growing the wrong way.
    const float g = boost ? std::max(shownGainChange_, 0.0f) : std::min(shownGainChange_, 0.0f);
    const double length = std::min(std::fabs(g), kMaxRangeDb) / kMaxRangeDb * span;
    context->setFrameColor(kTraceLine);
    if (boost) {
        const double barTop = bottom - length;
        for (double y = double(int32_t(bottom - 2.0)); y >= barTop + 2.0; y -= 2.0)
            context->drawLine(x2 - 10.0, std::floor(y) - 0.5, x2 - 3.0, std::floor(y) - 0.5);
    } else {
        const double barBottom = top + length;
        // The bar is a stack of short lines two pixels apart with two pixels free at both ends. A
        // 6 dB cut from top 178 ends at 212.75 and draws lines for y = 180 to 210.
        for (double y = double(int32_t(top + 2.0)); y <= barBottom - 2.0; y += 2.0)
            context->drawLine(x2 - 10.0, std::floor(y) + 0.5, x2 - 3.0, std::floor(y) + 0.5);
    }
}

// Finds the smallest step whose lines are at least kGridSpacing pixels apart. For a 279.5 pixel
// wave and a 1285 ms window, 50 ms gives 10 pixels and is passed over, while 125 ms gives 27 and
// is taken. An empty wave area or window leaves a step of 1 and a spacing of 0.
void CProcessingDisplay::timeGridStep(int32_t& stepMs, int32_t& spacing) const {
    const double ww = wave_.getWidth();
    const double window = timeWindow_;
    stepMs = 1;
    spacing = 0;
    if (!(ww > 0.0) || !(window > 0.0)) return;
    auto spacingOf = [&](double step) { return int32_t(step / window * ww); };
    if (ww / window >= kGridSpacing) {
        spacing = spacingOf(1.0);
        return;
    }
    for (int32_t s : kGridSteps) {
        stepMs = s;
        spacing = spacingOf(s);
        if (spacing >= kGridSpacing) return;
    }
    // Doublings of 1000 ms; the window cannot hold more than 2^20 of them.
    for (int32_t i = 0; i < 20 && spacing < kGridSpacing; ++i) {
        stepMs *= 2;
        spacing = spacingOf(stepMs);
    }
}

void CProcessingDisplay::drawTimeGrid(Velum::CDrawContext* context) {
    int32_t step = 1, m = 0;
    timeGridStep(step, m);
    const double ww = wave_.getWidth(), historyWidth = history_.getWidth();
    if (!(historyWidth > 0.0) || !(ww > 0.0) || !(timeWindow_ > 0.0f)) return;
    // Every second line fades in as the spacing grows from 25 to 50 pixels, so a change of step
    // does not make lines pop up. A spacing of 27 gives 2 / 25 = 0.08 of the full alpha.
    const double fade = std::min(1.0, double(m - kGridSpacing) / kGridSpacing);
    context->setLineWidth(0.5);
    context->setFont(Velum::getDefaultFontDesc(), 9.0, 0);
    const CRect bounds(history_.left, wave_.top, history_.right - 1.0, history_.bottom);
    for (int32_t n = 1;; ++n) {
        const double offset = double(int64_t(ww * n * step / timeWindow_));
        const bool faint = n % 2 == 1;
        context->setFrameColor(faint ? withAlphaScaled(kGrid, fade) : kGrid);
        context->setFontColor(faint ? withAlphaScaled(kGridText, fade) : kGridText);
        const double x = std::floor(history_.left + offset) + 0.5;
        if (x > history_.left && x < history_.right) {
            context->drawLine(x, wave_.top + 1.0, x, history_.bottom - 13.0);
            char label[24];
            std::snprintf(label, sizeof label, "%i", int32_t(n * step));
            const double half = (context->getStringWidth(label) + 2.0) * 0.5;
            CRect box(x - half, history_.bottom - 13.0, x + half, history_.bottom - 1.0);
            // Keeps the labels near the left and right ends within the history area.
            box.bound(bounds);
            context->drawString(label, box, true, box.getWidth() >= bounds.getWidth() ? 1 : 0);
        }
        // The offset grows with n, and this test after the drawing is the loop's only exit. It
        // depends on the positive widths and window checked above.
        if (!(offset < historyWidth)) break;
    }
}

void CProcessingDisplay::drawLevelGrid(Velum::CDrawContext* context) {
    context->setLineWidth(0.5);
    context->setFrameColor(kGrid);
    context->setFont(Velum::getDefaultFontDesc(), 9.0, 0);
    context->setFontColor(kGridText);
    const double cy = getCentreY();
    double previous = 0.0;
    for (double level : kLevelGridDb) {
        // Distance of the line pair from the centre. A shaped value of 0.5 in a wave 104 pixels
        // high gives 26, so around a centre of 248 the lines stand at 222.5 and 273.5.
        const double c = wave_.getHeight() * 0.5 * renderer_.shapeValue(float(level), true);
        const double upper = std::floor(cy - c) + 0.5, lower = std::floor(cy + c) - 0.5;
        // Drops pairs within 10 pixels of the last drawn one, pairs less than 8 pixels apart and
        // lines too near or above the top. It continues rather than stops, because at a high zoom
        // the loud levels fall outside while quieter ones still fit.
        if (upper - previous < 10.0 || lower - upper < 8.0 || !(upper > wave_.top + 5.0)) continue;
        char label[16];
        std::snprintf(label, sizeof label, "%.0f", level);
        for (double y : {upper, lower}) {
            context->drawLine(history_.left, y, history_.right, y);
            context->drawString(label, CRect(size_.right - 17.0, y - 5.0, size_.right, y + 5.0), true, 0);
        }
        previous = upper;
    }
}

void CProcessingDisplay::drawThresholdLines(Velum::CDrawContext* context) {
    const double cy = getCentreY();
    const double c = wave_.getHeight() * 0.5 * renderer_.shapeValue(threshold_->getValue(), false);
    // Clamping holds each line in its own half of the wave area, so a threshold pushed out of view
    // by the zoom can still be seen and grabbed at the edge.
    const double upper = std::clamp(std::floor(cy - c) + 0.5, wave_.top, cy);
    const double lower = std::clamp(std::floor(cy + c) - 0.5, cy, wave_.bottom - 1.0);
    // The grab areas reach 5 pixels to either side of the lines and are renewed only here, so hit
    // tests follow the last drawing.
    upperHandle_ = CRect(wave_.left, upper - 5.0, wave_.right, upper + 5.0);
    lowerHandle_ = CRect(wave_.left, lower - 5.0, wave_.right, lower + 5.0);
    context->setFrameColor(thresholdHovered_ ? kThresholdHover : kThresholdLine);
    context->setLineWidth(thresholdHovered_ ? 2.0 : 1.0);
    context->drawLine(wave_.left, upper, wave_.right, upper);
    context->drawLine(wave_.left, lower, wave_.right, lower);
}

// Paints from back to front: grids, wave, then threshold lines, so the lines stay visible over the
// signal. Pending curve values are taken in first, which spares a repaint from waiting for the
// next tick.
void CProcessingDisplay::draw(Velum::CDrawContext* context) {
    if (!context) return;
    updateCurves();
    drawBandStrip(context);
    if (haveParameters()) {
        drawMeter(context);
        {
            CRect clip(history_.left, history_.top, history_.right, history_.bottom + 12.0);
            CRect current;
            // Intersecting with the clip already set keeps the enlarged area from painting outside
            // the region being redrawn.
            clip.bound(context->getClipRect(current));
            ClipScope scope(context, clip);
            drawTimeGrid(context);
        }
        {
            ClipScope scope(context, CRect(history_.left, wave_.top, size_.right, wave_.bottom));
            drawLevelGrid(context);
        }
        renderer_.draw(context, wave_);
        drawThresholdLines(context);
        context->setLineWidth(0.5);
        context->setFrameColor(kGrid);
        context->drawRect(Velum::onPixelCentres(wave_), Velum::kDrawStroked);
    }
    context->setFrameColor(kOutline);
    context->setLineWidth(1.0);
    context->drawRect(Velum::onPixelCentres(size_), Velum::kDrawStroked);
    context->drawLine(meter_.left, size_.top + 1.0, meter_.left, size_.bottom - 1.0);
    context->drawLine(meter_.right, size_.top + 1.0, meter_.right, size_.bottom - 1.0);
    setDirty(false);
}

// Takes the curve's points as one per pixel column from the strip's left edge and compares heights
// only. At x = 150 with the strip starting at 139, point 11 is used. Columns without a point, as
// with an empty curve, count as a miss.
bool CProcessingDisplay::overCurve(const CPoint& where) const {
    if (!band_.pointInside(where)) return false;
    const double column = where.x - band_.left;
    const std::vector<CPoint>& points = curves_[kRangeCurve].getPoints();
    if (column < 0.0 || column >= double(points.size())) return false;
    return std::fabs(where.y - points[size_t(column)].y) < kGrabDistance;
}

bool CProcessingDisplay::overThresholdLine(const CPoint& where, bool& lower) const {
    // Where the two grab areas overlap near the centre, the upper line wins. The flag is written
    // even when neither line is hit.
    lower = !insideWithEdges(upperHandle_, where) && insideWithEdges(lowerHandle_, where);
    return insideWithEdges(upperHandle_, where) || lower;
}

void CProcessingDisplay::showReadout() {
    if (!frame_ || !haveParameters()) return;
    char text[Halyard::kDisplayTextSize] = "";
    if (thresholdHovered_)
        threshold_->formatValue(threshold_->getValue(), text, kReadoutFlags);
    else if (curveHovered_)
        range_->formatValue(range_->getValue(), text, kReadoutFlags);
    // With nothing hovered the text is still empty, which clears the previous readout.
    frame_->setReadoutText(text);
}

Velum::CMouseEventResult CProcessingDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    if ((buttons & Velum::kLButton) && haveParameters()) {
        dragStart_ = where;
        bool lower = false;
        // The threshold lines are tested before the curve, and exactly one hover flag is left set
        // when a drag begins. onMouseMoved uses that flag to choose the parameter.
        if (overThresholdLine(where, lower)) {
            dragging_ = thresholdHovered_ = true;
            curveHovered_ = false;
            lowerLineDragged_ = lower ? 1 : 0;
            dragStartValue_ = threshold_->getValue();
        } else if (overCurve(where)) {
            dragging_ = curveHovered_ = true;
            thresholdHovered_ = false;
            dragStartValue_ = range_->getValue();
        }
        if (dragging_ && frame_) frame_->setCursor(Velum::kCursorNorthSouth);
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CProcessingDisplay::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    if (dragging_) {
        if (haveParameters() && thresholdHovered_) {
            const double cy = getCentreY();
            // Distance from the centre, positive on the dragged line's own side. Pulling a line
            // across the centre therefore stops at 0 instead of turning around.
            const double d = lowerLineDragged_ ? where.y - cy : cy - where.y;
            const double h = wave_.getHeight() * 0.5;
            // The lines stand at the value times the zoom: the one dragged stays under the pointer.
            if (h > 0.0) threshold_->setValue(float(std::clamp(d, 0.0, h) / h / double(verticalZoom_)));
        } else if (haveParameters() && curveHovered_) {
            // Works from the value at the press, at half a dB per pixel, so small moves do not
            // accumulate rounding. Starting at a gain of 0.5 and moving 4 pixels up gives -6.02 +
            // 2 = -4.02 dB, a gain of about 0.63.
            const double dB = std::clamp(double(decibelsOf(dragStartValue_)) + (dragStart_.y - where.y) * 0.5,
                                         double(-kMaxRangeDb), double(kMaxRangeDb));
            range_->setValue(std::pow(10.0f, float(dB) * 0.05f));
        }
    } else {
        bool lower = false;
        int32_t cursor = Velum::kCursorDefault;
        if (overThresholdLine(where, lower)) {
            thresholdHovered_ = true;
            curveHovered_ = false;
            cursor = Velum::kCursorNorthSouth;
        } else {
            thresholdHovered_ = false;
            curveHovered_ = overCurve(where);
            if (curveHovered_) cursor = Velum::kCursorNorthSouth;
        }
        if (frame_) frame_->setCursor(cursor);
    }
    showReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CProcessingDisplay::onMouseUp(CPoint& where, const Velum::CMouseButtons& buttons) {
    // The flags must be cleared first, so that the move handler sees no drag and works out hover
    // and cursor afresh for the release point.
    dragging_ = curveHovered_ = thresholdHovered_ = false;
    return onMouseMoved(where, buttons);
}

Velum::CMouseEventResult CProcessingDisplay::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    // During a drag the flags say which parameter is being changed, so they are kept when the
    // pointer leaves the view.
    if (!dragging_) thresholdHovered_ = curveHovered_ = false;
    showReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

// Only the sign of the distance matters: each event moves the width by 0.05 and the result is held
// within 0.1 to 1.0, so 0.12 stepped down becomes 0.1. Outside the band strip the event is
// reported as not used.
bool CProcessingDisplay::onWheel(const CPoint& where, const float& distance, const Velum::CMouseButtons&) {
    if (!band_.pointInside(where) || !haveParameters()) return false;
    const float next = width_->getValue() + (distance > 0.0f ? kWidthStep : -kWidthStep);
    width_->setValue(std::clamp(next, 0.1f, 1.0f));
    return true;
}

}  // namespace Sibilcut
