/*
 * Paints a millisecond grid with labels and lays the scope's curve over it. Each draw asks gridFor
 * for a step that suits the current width and time window, draws lines and labels inside a
 * narrowed clip, restores the clip and then lets the renderer paint on top. The time window is the
 * shared state: setTimeWindow keeps it for the grid and hands the same value to the provider, so
 * labels and data agree.
 */
#include "effects/curvebend/CFXCurvebendScopeDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace Velum {

namespace {
constexpr CColor kFrameColor(161, 163, 193, 200);
constexpr CColor kLineColor(161, 163, 193, 120);
constexpr CColor kLabelColor(125, 100, 30, 225);
constexpr int32_t kFirstSteps[] = {1, 3, 6, 12, 25, 50, 125, 250, 500, 1000};
constexpr int32_t kMinSpacing = 25;

CColor fadedBy(CColor c, float fade) {
    c.alpha = uint8_t(float(c.alpha) * fade);
    return c;
}
}  // namespace

const ScopeLayerStyle CFXCurvebendScopeDisplay::kLayerStyle{CColor(161, 163, 193, 130), CColor(161, 163, 193, 120),
                                                            CColor(161, 163, 193, 20),  CColor(161, 163, 193, 120),
                                                            CColor(161, 163, 193, 20),  0.4f,
                                                            kDrawFilledAndStroked};

// Picks the smallest listed step whose lines stand at least 25 pixels apart. With 610 pixels for
// 100 ms, steps 1 and 3 give 6 and 18 pixels and are rejected; step 6 gives 36, and the fade is
// (36 - 25) / 25 = 0.44.
CFXCurvebendScopeDisplay::Grid CFXCurvebendScopeDisplay::gridFor(double w, float windowMs) {
    // A window of zero or less counts as 1 ms, which keeps the divisions below defined.
    const double window = windowMs > 0.0f ? double(windowMs) : 1.0;
    auto spacingOf = [&](int64_t step) { return int64_t(double(step) / window * w); };
    if (w / window >= double(kMinSpacing)) {
        const int32_t m = int32_t(std::min<int64_t>(spacingOf(1), INT32_MAX));
        return Grid{1, m, 1.0f};
    }
    int64_t step = 0;
    for (int32_t s : kFirstSteps) {
        if (spacingOf(s) >= kMinSpacing) {
            step = s;
            break;
        }
    }
    if (step == 0) {
        // Beyond the list the step doubles from 1000. The upper bound ends the search when the
        // width is zero and no step could ever reach the spacing.
        step = 1000;
        while (spacingOf(step) < kMinSpacing && step < (int64_t(1) << 40)) step *= 2;
    }
    const int32_t m = int32_t(std::min<int64_t>(spacingOf(step), INT32_MAX));
    // Odd lines are invisible at 25 pixels and reach full strength at 50, so they fade in
    // gradually as the grid widens.
    const float fade = std::min(1.0f, float(m - kMinSpacing) / float(kMinSpacing));
    return Grid{int32_t(std::min<int64_t>(step, INT32_MAX)), m, fade};
}

CFXCurvebendScopeDisplay::CFXCurvebendScopeDisplay(const CRect& size, IScopeDataProvider* provider)
    : CView(size), provider_(provider) {
    scopeArea_ = CRect(size.left, size.top, size.right, size.bottom - kLabelStrip);
    renderer_.attach(provider_, int32_t(size.right - size.left), &kLayerStyle);
}

void CFXCurvebendScopeDisplay::setTimeWindow(float ms) {
    timeWindow_ = ms;
    if (provider_) provider_->setTimeWindow(ms);
    setDirty(true);
}

void CFXCurvebendScopeDisplay::draw(CDrawContext* context) {
    if (!context) return;
    const CRect& v = size_;
    context->setLineWidth(0.3);
    context->setFrameColor(kFrameColor);
    context->drawRect(onPixelCentres(scopeArea_), kDrawStroked);

    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip(v.left, v.top, v.right, v.bottom + kLabelStrip);
    clip.bound(savedClip);
    context->setClipRect(clip);

    const double w = scopeArea_.right - scopeArea_.left;
    const Grid grid = gridFor(w, timeWindow_);
    context->setLineWidth(0.5);
    context->setFont(getDefaultFontDesc(), 9.0, 0);
    const double viewWidth = v.right - v.left;
    if (viewWidth > 0.0 && timeWindow_ > 0.0f) {
        for (int64_t n = 1;; ++n) {
            // Computed from n each time rather than by adding up the truncated spacing, so
            // rounding errors don't accumulate across the view.
            const double offset = std::trunc(w * double(n) * double(grid.stepMs) / double(timeWindow_));
            const float fade = (n & 1) ? grid.fade : 1.0f;
            context->setFrameColor(fadedBy(kLineColor, fade));
            context->setFontColor(fadedBy(kLabelColor, fade));
            const double x = std::floor(v.left + offset) + 0.5;
            if (v.left < x && x < v.right) context->drawLine(x, v.top + 1.0, x, v.bottom - 13.0);
            char label[24];
            std::snprintf(label, sizeof label, "%i", int32_t(n * grid.stepMs));
            const double textWidth = context->getStringWidth(label) + 2.0;
            CRect box(x - textWidth * 0.5, v.bottom - 13.0, x + textWidth * 0.5, v.bottom - 1.0);
            const CRect bounds(v.left, v.top, v.right - 1.0, v.bottom);
            CRect cut(box);
            cut.bound(bounds);
            if (cut.right > cut.left) context->drawString(label, cut, true, cut.getWidth() >= box.getWidth() ? 1 : 0);
            // Tested after drawing, so the first label at or past the right edge still shows
            // whatever part of it reaches into the view.
            if (offset >= viewWidth) break;
        }
    }
    context->setClipRect(savedClip);
    renderer_.draw(context, onPixelCentres(scopeArea_));
}

}  // namespace Velum
