/*
 * Lets a curve be painted by hand and draws it over the curve the effect applies. curveBuffer_
 * holds the editable gains by FFT bin and displayBuffer_ the applied curve on a fixed 16384-point
 * scale; readCurve fills both from the effect. Mouse moves reach paintTo, which turns pixel
 * columns into bins, writes their gains and passes the curve to the effect. An Alt drag paints
 * nothing until release, which then replays the line in single steps. lock_ covers both painting
 * and the buffer swap in setFFTSize.
 */
#include "effects/prismatic/CFFTEdit_Free.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "effects/prismatic/CurveAxes.h"
#include "effects/prismatic/PrismaticColors.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

// A negative count would turn into a huge size_t, so it is refused first. The trailing parentheses
// in the new expression clear the array.
std::unique_ptr<float[]> zeroed(int count) {
    if (count < 0) throw std::bad_alloc();
    return std::unique_ptr<float[]>(new float[size_t(count)]());
}

}  // namespace

CFFTEdit_Free::CFFTEdit_Free(const CRect& rect, ICurveEditHost* effect, int curveIndex)
    : CView(rect), effect_(effect), plot_(rect), curve_(curveIndex) {
    lock_.create();
    // Has to exist before setFFTSize, which calls readCurve and resamples into it.
    resampled_ = zeroed(kDisplaySize);
    setFFTSize(effect_ ? effect_->getFFTSize() : 1024);
    // Replaces the plot rectangle taken from the constructor argument with the inset one in the
    // view's own coordinates.
    setViewSize(size_, true);
    if (effect_) {
        static constexpr int kOrder[kCurveParameterRows] = {kCurveLPFrequency, kCurveHPFrequency, kCurveSweep,
                                                            kCurveSlope};
        // Each curve owns a block of kCurveParameterRows consecutive parameters; kOrder picks the
        // places within the block.
        for (int i = 0; i < kCurveParameterRows; ++i)
            parameters_[i] = effect_->getParameter(kCurveParameterRows * curve_ + kOrder[i]);
    }
    // Host automation reaches the curve on the GUI thread. setFFTSize above has
    // read the curve as these parameters shape it now.
    deliverChangesOnOwnThread(this);
    for (Halyard::ParameterProperty* p : parameters_)
        if (p) p->addListener(this, false);
}

CFFTEdit_Free::~CFFTEdit_Free() {
    // Ends the callbacks before the lock and the buffers go away.
    for (Halyard::ParameterProperty* p : parameters_)
        if (p) p->removeListener(this);
    lock_.destroy();
}

void CFFTEdit_Free::setFFTSize(int size) {
    {
        CScopedLock guard(&lock_);
        if (size != fftSize_) {
            // Both arrays are allocated before a member changes, so a failed allocation leaves the
            // old size and buffers matching. The initial size of -1 makes the constructor's call
            // allocate.
            std::unique_ptr<float[]> curve = zeroed(size + kBufferMargin);
            std::unique_ptr<float[]> display = zeroed(kDisplaySize);
            fftSize_ = size;
            curveBuffer_ = std::move(curve);
            curveCapacity_ = size + kBufferMargin;
            displayBuffer_ = std::move(display);
        }
        readCurve();
    }
    setDirty(true);
}

// Fetches the applied curve and the stored gains. The applied curve is first stretched to the
// display scale, at 1024 points with a step of 1024 / 16384 = 0.0625, then warped by the sweep
// factor. If the effect has no applied curve to copy, the display buffer keeps its previous
// content.
void CFFTEdit_Free::readCurve() {
    const CurveStore* store = effect_ ? effect_->getCurveStore() : nullptr;
    if (!store || !curveBuffer_ || fftSize_ <= 0) return;
    const CurveEditState* state = effect_->getCurveEditState();
    // Without an edit state the free-hand gains are read.
    const int mode = state ? loadStateWord(state->editMode[curve_]) : kEditFree;
    std::vector<float> applied(static_cast<size_t>(kCurvePairs));
    if (effect_->copyAppliedCurve(curve_, applied.data())) {
        resampleCurve(applied.data(), resampled_.get(), float(fftSize_) / float(kDisplaySize), kDisplaySize);
        warpCurve(effect_->getSweepFactor(curve_), resampled_.get(), displayBuffer_.get(), kDisplaySize / 2);
    }
    // The store may already hold another size than this editor was told.
    effect_->copyStoredGains(curve_, mode == kEditNodes, curveBuffer_.get(), fftSize_ / 2);
}

// Walks the plot one pixel column at a time, finds the column's frequency and blends the two bins
// around it. At 44100 Hz and 1024 points a bin is 43.07 Hz wide, so 1000 Hz falls at 23.2, between
// bins 23 and 24.
void CFFTEdit_Free::drawCurve(Velum::CDrawContext* context, const float* data, CurveKind kind) {
    if (!data) return;
    const int n = kind == kAppliedCurve ? kDisplaySize : fftSize_;
    const double left = plot_.left, right = plot_.right, bottom = plot_.bottom;
    const double w = right - left;
    const double cy = (plot_.top + plot_.bottom) / 2.0;
    const double hh = plot_.getHeight() / 2.0;
    const float binWidth = effect_ ? effect_->getSampleRate() * 0.5f / float(n / 2) : 44100.0f * 0.5f / float(n / 2);
    const int bins = n / 2 + 1;

    Velum::CanvasPathBuilder path(context);
    path.moveTo(CPoint(left - 1.0, cy));
    const int columns = int(w);
    for (int i = 0; i < columns; ++i) {
        const float p = Axes::frequencyAt(i, w) / binWidth;
        // The range test comes before the cast because converting NaN or a value too large for int
        // is undefined; -1 then reads as silence.
        const int k = p >= 0.0f && p < 2e9f ? int(p) : -1;
        const float lower = k >= 0 && k < bins ? data[k] : 0.0f;
        const float upper = k >= 0 && k + 1 < bins ? data[k + 1] : lower;
        const float v = lower + (upper - lower) * Axes::cosineStep(p - float(k));
        float level = v > 0.0f ? 20.0f * std::log10(v) : Axes::kSilenceDb;
        if (!(level >= Axes::kSilenceDb)) level = level > 0.0f ? level : Axes::kSilenceDb;
        // Half-pixel positions put the line on pixel centres.
        const double y = std::floor(cy - Axes::levelToUnit(level) * hh) + 0.5;
        const double x = i == 0 ? std::floor(left - 1.0) + 0.5 : std::floor(left + i) + 0.5;
        path.lineTo(CPoint(x, y));
    }
    path.lineTo(CPoint(right + 20.0, cy));
    if (kind == kAppliedCurve) {
        path.setLineWidth(1.25f);
        path.setLineColor(Colors::greyBlue(120));
        path.render(Velum::kDrawStroked);
        return;
    }
    path.setLineWidth(2.0f);
    path.setLineColor(Colors::kOlive);
    // The outline is stroked before the path is extended below the plot and closed; stroking later
    // would also draw the closing edges.
    path.render(Velum::kDrawStroked);
    path.lineTo(CPoint(right + 20.0, bottom + 20.0));
    path.lineTo(CPoint(left - 1.0, bottom + 20.0));
    path.close();
    path.setFillLinearGradient(CPoint((left + right) / 2.0, cy), CPoint((left + right) / 2.0, bottom),
                               Colors::kOliveFill, Colors::greyBlue(20), 1.0f);
    path.render(Velum::kDrawFilled);
}

void CFFTEdit_Free::draw(Velum::CDrawContext* context) {
    const CPoint saved = context->offset;
    // The plot rectangle starts at the view's own origin, so the context is shifted for the curves
    // and restored at the end.
    context->offset.x += size_.left;
    context->offset.y += size_.top;
    readCurve();
    drawCurve(context, displayBuffer_.get(), kAppliedCurve);
    drawCurve(context, curveBuffer_.get(), kEditableCurve);
    if (drawing_ && straightLine_) {
        context->setLineWidth(2.0);
        context->setFrameColor(Colors::kAmber);
        context->drawLine(lineStart_.x, lineStart_.y, pointer_.x, pointer_.y);
    }
    context->offset = saved;
}

// Converts a height to a linear gain: -20 dB gives 10^(-20 * 0.05) = 0.1. Snapping to zero is
// skipped with Shift held or during a straight line, which would otherwise get a flat step near 0
// dB.
float CFFTEdit_Free::gainAt(double y, const CMouseButtons& buttons) const {
    float level = Axes::levelAt(y, plot_.top, plot_.getHeight());
    if (!(buttons & Velum::kShift) && !straightLine_) level = Axes::snapToZero(level);
    if (std::fabs(level) > 47.0f) return 0.0f;
    return std::pow(10.0f, level * 0.05f);
}

// Fills the bins from this column's frequency up to the one before the next column's: if they
// start at bins 100 and 104, bins 100 to 103 are set. At low frequencies several columns can share
// a bin, so at least one is written and the last column painted wins. Needs a non-null effect_ and
// lock_ held, as paintTo provides.
void CFFTEdit_Free::paintColumn(int column, float gain) {
    const double w = plot_.getWidth();
    const int first = effect_->frequencyToBin(Axes::frequencyAt(column, w));
    int end = effect_->frequencyToBin(Axes::frequencyAt(column + 1, w)) - 1;
    if (end < first) end = first;
    const int bins = fftSize_ / 2 + 1;
    for (int b = first < 0 ? 0 : first; b <= end && b < bins; ++b) curveBuffer_[size_t(b)] = gain;
}

float CFFTEdit_Free::frequencyUnder(double x) const {
    const double w = size_.getWidth();
    x = x < 0.0 ? 0.0 : (x > w ? w : x);
    return Axes::frequencyAt(x, w);
}

void CFFTEdit_Free::showSetting(float hz, float db) {
    if (!frame_) return;
    char text[64];
    std::snprintf(text, sizeof text, "EQ Setting: %.fHz / %.2fdB", double(hz), double(db));
    frame_->setReadoutText(text);
}

// Paints from lastPoint_ to the new point, so a fast drag leaves no gaps. With the view at x 0,
// going from (10, 40) to (14, 60) paints columns 10 to 14 at heights 40, 45, 50, 55 and 60. Does
// nothing unless a press has set drawing_.
void CFFTEdit_Free::paintTo(const CPoint& where, const CMouseButtons& buttons) {
    if (!drawing_ || !effect_) return;
    int c0 = int(where.x - size_.left), c1 = int(lastPoint_.x - size_.left);
    double y0 = int(where.y), y1 = int(lastPoint_.y);
    // The loop below runs left to right, so the heights are swapped along with the columns.
    if (c0 > c1) {
        std::swap(c0, c1);
        std::swap(y0, y1);
    }
    // Held until the effect has taken the curve, so setFFTSize cannot replace the buffer halfway.
    CScopedLock guard(&lock_);
    if (c1 - c0 <= 1) {
        paintColumn(c1, gainAt(y1, buttons));
    } else {
        for (int i = 0; i <= c1 - c0; ++i)
            paintColumn(c0 + i, gainAt(y0 + double(i) / double(c1 - c0) * (y1 - y0), buttons));
    }
    if (frame_) {
        float level = Axes::levelAt(where.y, size_.top, size_.getHeight());
        if (!straightLine_) level = Axes::snapToZero(level);
        showSetting(frequencyUnder(where.x - size_.left), level);
    }
    effect_->setFreeCurve(curve_, curveBuffer_.get(), fftSize_ / 2);
    lastPoint_ = where;
    setDirty(true);
}

CMouseEventResult CFFTEdit_Free::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    drawing_ = true;
    lastPoint_ = lineStart_ = where;
    // Set before the call below, so an Alt press paints nothing while a plain press paints its
    // column at once.
    straightLine_ = (buttons & Velum::kAlt) != 0;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CFFTEdit_Free::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    pointer_ = where;
    if (straightLine_) return Velum::kMouseEventHandled;
    if (drawing_) {
        paintTo(where, buttons);
    } else if (frame_ && effect_) {
        const float hz = frequencyUnder(where.x - size_.left);
        // The display buffer holds bins 0..8191 of a 16384-point spectrum.
        const float binWidth = effect_->getSampleRate() / float(kDisplaySize);
        // At 44100 Hz a display bin is 2.69 Hz wide, so 1000 Hz reads bin 371. Frequencies past
        // the end read the last bin, 8191.
        const float p = binWidth > 0.0f ? hz / binWidth : 0.0f;
        const int index = p >= 0.0f && p < float(kDisplaySize / 2 - 1) ? int(p) : kDisplaySize / 2 - 1;
        const float v = displayBuffer_[size_t(index)];
        float level = v > 0.0f ? 20.0f * std::log10(v) : Axes::kSilenceDb;
        if (!(level >= Axes::kSilenceDb)) level = Axes::kSilenceDb;
        showSetting(hz, Axes::snapToZero(level));
    }
    return Velum::kMouseEventHandled;
}

CMouseEventResult CFFTEdit_Free::onMouseUp(CPoint& where, const CMouseButtons&) {
    // Replays the line one pixel at a time through paintTo. Both flags are cleared only
    // afterwards: paintTo returns early without drawing_, and straightLine_ keeps the levels from
    // snapping.
    if (straightLine_) {
        CPoint a = lineStart_, b = where;
        if (a.x > b.x) std::swap(a, b);
        const int count = int(b.x - a.x);
        if (count < 1) {
            paintTo(where, Velum::kLButton);
        } else {
            for (int i = 0; i <= count; ++i)
                paintTo(CPoint(a.x + i, a.y + double(i) / count * (b.y - a.y)), Velum::kLButton);
        }
    }
    if (frame_) frame_->setReadoutText("");
    drawing_ = false;
    straightLine_ = false;
    return Velum::kMouseEventHandled;
}

CMouseEventResult CFFTEdit_Free::onMouseExited(CPoint&, const CMouseButtons&) {
    // During a drag the read-out stays, since it still shows the setting being painted.
    if (!drawing_ && frame_) frame_->setReadoutText("");
    return Velum::kMouseEventHandled;
}

void CFFTEdit_Free::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    // Leaves 12 pixels free above and below: a view 300 high gets a plot from 12 to 288.
    plot_ = CRect(0, 12, rect.getWidth(), rect.getHeight() - 12);
}

void CFFTEdit_Free::parentSizeChanged() {
    if (!parent_) return;
    CRect r = parent_->getViewSize();
    // The parent's size is moved to the origin, so the view fills the parent wherever that itself
    // lies.
    r = CRect(0, 0, r.getWidth(), r.getHeight());
    setViewSize(r, true);
    setMouseableArea(r);
}

// Which parameter changed does not matter, because readCurve fetches the whole applied curve
// again.
void CFFTEdit_Free::parameterChanged(Halyard::IPluginParameter*) {
    readCurve();
    setDirty(true);
}

}  // namespace Prismatic
