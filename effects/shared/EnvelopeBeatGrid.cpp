/*
 * Lays out the labelled beat lines of an envelope display and snaps point times to sixteenths. The
 * view overloads read scroll, scale and range from the display and pass them to the plain
 * versions, which do the arithmetic without touching a view.
 */
#include "effects/shared/EnvelopeBeatGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace EnvelopeBeatGrid {

namespace {
constexpr double kWordLimit = 1e15;  // keeps the label arithmetic in 64-bit integers

// NaN as 0, within +-2^40.
double held(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1099511627776.0, 1099511627776.0); }
}  // namespace

void formatLabel(int32_t line, float gridBeats, char* text, size_t size) {
    const double beats = gridBeats > 0.0f && gridBeats < 1e6f ? double(gridBeats) : 4.0;
    const double whole = std::trunc(double(line) * 4.0 * beats);
    // Larger products count as 0, so the label reads "0".
    const int64_t w = int64_t(std::fabs(whole) < kWordLimit ? whole : 0.0);
    if (w % 32 == 0) {
        std::snprintf(text, size, "%lld", (long long)(w / 32));
        return;
    }
    int64_t y = int64_t(double(w % 32) / beats);
    int64_t z = int64_t(128.0 / beats);
    while (y > 1 && y % 2 == 0 && z > 1) {
        y /= 2;
        z /= 2;
    }
    std::snprintf(text, size, "%lld/%lld", (long long)y, (long long)z);
}

int32_t lines(const Velum::PixelMap& timeToPixel, double scrollPixel, const Velum::CRect& area, double stopWidth,
              float gridBeats, Velum::EnvelopeGridLine* out, int32_t capacity) {
    const double curveWidth = area.getWidth();
    if (!(curveWidth > 0.0) || capacity <= 0 || !out) return 0;
    Velum::BeatGridStep step;
    if (!Velum::findBeatGridStep(timeToPixel, step)) return 0;
    const double m = held(scrollPixel);
    const float fade = step.fade();
    int32_t count = 0;
    for (int32_t line = 1; count < capacity; ++line) {
        const double pixel = timeToPixel(step.factor * Velum::kBeatGridUnit * line);
        if (!std::isfinite(pixel)) break;
        const double offset = std::floor(pixel - m);
        Velum::EnvelopeGridLine& g = out[count++];
        g.x = area.left + offset;
        g.width = line % 4 == 0 ? 1.5 : 0.5;
        // Odd lines are those a grid of twice the step would lack, so they alone fade.
        g.alpha = (line & 1) ? fade : 1.0f;
        formatLabel(line, gridBeats, g.label, sizeof(g.label));
        // Tested after storing, so the first line past the limit is still returned. Capacity also
        // ends the loop.
        if (!(offset <= stopWidth) || pixel >= curveWidth) break;
    }
    return count;
}

int32_t lines(Velum::Velum_NPointEnvelopeDisplay& view, const Velum::CRect& area, double stopWidth, float gridBeats,
              Velum::EnvelopeGridLine* out, int32_t capacity) {
    auto map = [&view](double t) { return double(view.timeToPixel(nullptr, t)); };
    return lines(map, map(view.getScroll()), area, stopWidth, gridBeats, out, capacity);
}

float snapTime(float time, double range, double segmentStart, double snapDistance) {
    if (!(range > 0.0) || !std::isfinite(range)) return time;
    double t = double(time) * range / 128.0 + segmentStart;
    // A t of 2.5 sixteenths gives n = 2. As n must be above 0, nothing snaps to time 0 or earlier.
    const double n = std::ceil(t / kSixteenth - 0.5);  // a fraction of exactly 0.5 rounds down
    const double d = kSixteenth * n;
    if (n > 0.0 && std::fabs(d - t) < snapDistance) t = d;
    return float((t - segmentStart) * 128.0 / range);
}

float snapTime(Velum::Velum_NPointEnvelopeDisplay& view, Velum::CEnvelopePoint* point, float time) {
    if (!point) return time;
    // The snap distance is 5 pixels turned into time at this point, so it follows the zoom.
    return snapTime(time, view.getTempo(), point->segmentStart, double(view.pixelToTime(point, 5.0)));
}

void applyFixedZoom(Velum::Velum_NPointEnvelopeDisplay& view) {
    // The qualified name skips any override in a subclass. Point positions are updated afterwards,
    // so that they use the new visible time.
    view.Velum_NPointEnvelopeDisplay::setVisibleTime(kFixedZoom);
    view.updatePointPositions(1);
}

}  // namespace EnvelopeBeatGrid
