/*
 * Converts between frequency, gain and pixels for the equaliser displays, decides what the pointer
 * hits, and draws the grid and the handles. Band values arrive through EQBandValues::take, which
 * stores them in atomics; applyTo later moves them to a plain and a modulated curve. Handles and
 * grid lines both go through eqAxisPosition and so follow one frequency scale, which
 * eqDragFrequency inverts between 16 and 22050 Hz.
 */
#include "effects/shared/EQDisplayGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/shared/Velum_EQPlot.h"
#include "halyard/ParameterText.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace Velum {

namespace {
constexpr CColor kGridLabelColor{125, 100, 30, 225};
constexpr CColor kGridLineColor{161, 163, 193, 20};
constexpr CColor kGridBorderColor{161, 163, 193, 120};
constexpr CColor kTextColor{250, 200, 60, 225};
constexpr CColor kGuideColor{161, 163, 193, 60};

CColor handleColor(bool hot) { return CColor(161, 163, 193, hot ? 255 : 128); }

double distance(const CPoint& a, const CPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

CPoint truncatedCentre(const CRect& r) {
    const CPoint c = r.getCenter();
    return CPoint(std::trunc(c.x), std::trunc(c.y));
}
}  // namespace

// Reads a plain float that another thread may write: atomic_ref makes the load atomic, while
// relaxed order promises nothing about other data. The const_cast only serves atomic_ref; nothing
// is written.
float eqModulationAmount(const float* amount) {
    return amount ? std::atomic_ref<float>(*const_cast<float*>(amount)).load(std::memory_order_relaxed) : 0.0f;
}

// Goes member by member, since atomics can't be assigned from one another. Each load is atomic but
// the set isn't: a concurrent take can leave old and new values mixed.
void EQBandValues::copyFrom(const EQBandValues& other) {
    frequency = other.frequency.load();
    gain = other.gain.load();
    q = other.q.load();
    modulatedFrequency = other.modulatedFrequency.load();
    modulatedGain = other.modulatedGain.load();
    modulatedQ = other.modulatedQ.load();
    type = other.type.load();
    enabled = other.enabled.load();
}

// p must not be null: an optional type or enable left null would match it and be dereferenced.
// Plain and modulated values are separate stores, so a reader may briefly see one new and one old.
bool EQBandValues::take(const EQDisplayBand& band, Halyard::ParameterProperty* p) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (p == band.frequency) {
        frequency.store(p->getValue(), relaxed);
        modulatedFrequency.store(p->getModulatedValue(eqModulationAmount(band.frequencyModulation)), relaxed);
    } else if (p == band.gain) {
        gain.store(p->getValue(), relaxed);
        modulatedGain.store(p->getModulatedValue(eqModulationAmount(band.gainModulation)), relaxed);
    } else if (p == band.q) {
        q.store(p->getValue(), relaxed);
        modulatedQ.store(p->getModulatedValue(eqModulationAmount(band.qModulation)), relaxed);
    } else if (p == band.type) {
        type.store(p->getIntValue(), relaxed);
    } else if (p == band.enable) {
        enabled.store(p->getBoolValue(), relaxed);
    } else {
        return false;
    }
    return true;
}

void EQBandValues::applyTo(int32_t i, Velum_EQPlot& plain, Velum_EQPlot& modulated) const {
    constexpr auto relaxed = std::memory_order_relaxed;
    const int32_t kind = type.load(relaxed);
    // Comparing first avoids setter calls for values the curve already holds. Q is compared after
    // scaling, so a q of 0.5 is looked for as 2.1.
    auto apply = [&](Velum_EQPlot& plot, float hz, float dB, float bandQ) {
        const EQPlotBand& b = plot.getBand(i);
        if (b.frequency != hz) plot.setBandFrequency(i, hz);
        if (b.gain != dB) plot.setBandGain(i, dB);
        if (b.q != bandQ) plot.setBandQ(i, bandQ);
        if (plot.getBandType(i) != kind) plot.setBandType(i, kind);
    };
    apply(plain, frequency.load(relaxed), gain.load(relaxed), 4.0f * q.load(relaxed) + 0.1f);
    apply(modulated, modulatedFrequency.load(relaxed), modulatedGain.load(relaxed),
          4.0f * modulatedQ.load(relaxed) + 0.1f);
    const bool on = enabled.load(relaxed);
    if (plain.isBandEnabled(i) != on) plain.setBandEnabled(i, on);
}

// No lower clamp on the axis; below 1 Hz (a band that never heard its frequency) the
// position would leave every bound.
float eqAxisPosition(float hz) {
    // The negated test also catches NaN, which becomes 1 Hz: position about -116, far left of the
    // 16 Hz edge.
    if (!(hz >= 1.0f)) hz = 1.0f;
    return std::log(0.1f * std::min(hz, kEQHighestHz)) / kEQAxisStep;
}

// The full height spans 40 dB. In a plot 200 high with its top at 0, +10 dB gives d = -50, pushed
// to -50.5, so y is 49.5. The extra half pixel points away from the middle; at 0 dB it goes up, to
// 99.5.
CPoint eqHandleCentre(const CRect& plot, float hz, float dB) {
    const double w = plot.getWidth(), h = plot.getHeight();
    const double x = plot.left + w * (eqAxisPosition(hz) - kEQAxisBottom) / (kEQAxisTop - kEQAxisBottom);
    double d = -h * dB / 40.0;
    d = d > 0 ? d + 0.5 : d - 0.5;
    return CPoint(x, plot.top + h / 2 + d);
}

// The left edge gives 16 Hz, the middle about 594 Hz, the right edge 22050 Hz. The result isn't
// clamped, so a u outside 0..width leaves that range.
float eqDragFrequency(double u, double width) {
    return kEQLowestHz * std::pow(1.02f, float(u) * (kEQAxisTop - kEQAxisBottom) / float(width));
}

// Movement and press height are truncated separately, so the gain moves in whole pixels counted
// from the press. With halfHeight 100, y 50.6 and pressY 50.2, p is 0 + 50, a is 50 and the gain
// 10 dB. Outside the plot it passes 20 dB, as nothing clamps it.
float eqDragGain(double y, double pressY, double halfHeight) {
    const double p = std::trunc(y - pressY) + std::trunc(pressY);
    const double a = halfHeight - p;
    return std::fabs(a) < 2 ? 0.0f : float(20 * a / halfHeight);
}

bool eqHandleHit(const CRect& handle, const CPoint& where) {
    return handle.pointInside(where) && distance(where, truncatedCentre(handle)) <= 0.6 * handle.getWidth();
}

// The area has no hole: points on the disc pass too, so a caller that tells the two apart needs
// eqHandleHit's answer first.
bool eqRingHit(const CRect& handle, const CPoint& where) {
    const CRect box = grownRect(handle, 9.0);
    return box.pointInside(where) && distance(where, truncatedCentre(box)) <= 0.5 * box.getWidth();
}

// Not clamped: 0.98 and one step up give 1.03.
float eqWheelQ(float normalized, float distance, const CMouseButtons& buttons) {
    return normalized + distance * ((buttons & kShift) ? 0.005f : 0.05f);
}

void drawEQGrid(CBitmap& bitmap, double width, double height) {
    const double w = std::floor(width), h = std::floor(height);
    bitmap.setSize(int32_t(w), int32_t(h));
    CDrawContext* g = bitmap.getDrawContext();
    g->clearToColor(CColor(0, 0, 0, 1));
    g->setFont(getDefaultFontDesc(), 9, 0);
    g->setFontColor(kGridLabelColor);
    g->setLineWidth(0.5);
    g->setFrameColor(kGridBorderColor);
    g->drawRect(CRect(0.5, 0.5, w - 0.5, h - 0.5), kDrawStroked);
    g->setLineWidth(1.0);
    g->setFrameColor(kGridLineColor);
    char text[32];
    for (int hz : {16, 32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}) {
        const double x =
            std::floor(width * (eqAxisPosition(float(hz)) - kEQAxisBottom) / (kEQAxisTop - kEQAxisBottom)) + 0.5;
        g->drawLine(x, 0, x, h - 10);
        std::snprintf(text, sizeof text, "%d", hz);
        const double boxWidth = g->getStringWidth(text) + 8;
        CRect box(x - boxWidth / 2, h - 9.5, x + boxWidth / 2, h);
        // Moves an overhanging label back inside. The left edge is corrected last, so it wins if
        // the label is wider than the bitmap.
        if (box.right > width) box.offset(width - box.right, 0);
        if (box.left < 0) box.offset(-box.left, 0);
        g->drawString(text, box, true, 1);
    }
    const double half = std::floor(height / 2);
    for (int i = 0; i < 4; ++i) {
        // A quarter of the half height is 5 dB. At height 200, i = 2 gives s = 50: the +10 dB line
        // at 50.5 and the -10 dB line at 150.5.
        const double s = std::floor(0.25 * half * i);
        const double up = std::floor(half - s) + 0.5;
        g->drawLine(25, up, width, up);
        std::snprintf(text, sizeof text, "+%idB", 5 * i);
        g->drawString(text, CRect(2.5, up - 6, 60.5, up + 6), true, 0);
        if (i == 0) continue;
        const double down = std::floor(half + s) + 0.5;
        g->drawLine(25, down, width, down);
        std::snprintf(text, sizeof text, "-%idB", 5 * i);
        g->drawString(text, CRect(2.5, down - 6, 60.5, down + 6), true, 0);
    }
}

void drawEQHandle(CDrawContext* context, const CRect& handle, float q, bool ringHot, bool discHot, int32_t number) {
    const CRect ring = grownRect(handle, 3.0);
    context->setFrameColor(handleColor(ringHot));
    context->setLineWidth(0.5);
    context->drawArc(ring, 125, 290, kDrawStroked);
    context->setLineWidth(3);
    // The track above uses 290, so q = 0.5 gives 145, half of it, and 1 covers it. A negative q
    // wraps round: -0.1 gives -29, then 331.
    float sweep = 290.0f * q;
    if (sweep < 0) sweep += 360.0f;
    context->drawArc(ring, 125, sweep, kDrawStroked);
    context->setFillColor(handleColor(discHot));
    context->drawEllipse(handle, kDrawFilled);
    context->setFont(getDefaultFontDesc(), 8, 0);
    context->setFontColor(kTextColor);
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(number));
    CRect label = handle;
    label.offset(0, 10);
    context->drawString(text, label, true, 1);
}

void drawEQHandleInfo(CDrawContext* context, const CRect& handle, const CRect& plot,
                      Halyard::ParameterProperty* const parameters[3]) {
    context->setFontColor(kTextColor);
    context->setFont(getDefaultFontDesc(), 9, 0);
    context->setLineWidth(1);
    context->setFrameColor(kGuideColor);
    const CPoint c = handle.getCenter();
    const CPoint centre(std::floor(c.x) + 0.5, std::floor(c.y) + 0.5);
    context->drawLine(centre.x, centre.y, plot.left, centre.y);
    context->drawLine(centre.x, centre.y, centre.x, plot.bottom);
    // Moves the texts left once handle.left is within 70 pixels of the plot's right edge. With
    // plot.right 500 and handle.left 460 the shift is 30, so the boxes run from 445 to 530.
    const double shift = std::max(0.0, std::floor(70 - plot.right + handle.left));
    const double x1 = handle.left + 15 - shift, x2 = handle.left + 100 - shift;
    const CRect boxes[3] = {CRect(x1, handle.top - 16, x2, handle.top), CRect(x1, handle.top, x2, handle.top + 38),
                            CRect(x1, handle.top, x2, handle.top + 54)};
    char text[Halyard::kDisplayTextSize];
    for (int k = 0; k < 3; ++k) {
        if (!parameters[k]) continue;
        Halyard::formatParameterText(parameters[k], text, false, true, true);
        context->drawString(text, boxes[k], true, 0);
    }
}

}  // namespace Velum
