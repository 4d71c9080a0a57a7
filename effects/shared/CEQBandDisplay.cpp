/*
 * Carries values from parameters to two response curves and a set of handles. Notices arrive in
 * parameterChanged, which stores the value and raises valuesChanged_; the next draw passes the
 * values to both plots, places the handles and paints. The mouse code tests against the handle
 * rectangles left by the last layout, and updateHover turns the pointer position into the active
 * parameters, the highlighted part and the read-out text. A derived class supplies the set curve's
 * fill, creates the analyser and calls listen when it is complete.
 */
#include "effects/shared/CEQBandDisplay.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "effects/shared/CFFTRenderer.h"
#include "halyard/ParameterText.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
// The three colours differ only in alpha, which keeps the modulated curve faint beneath the set
// one.
constexpr CColor kModulatedLine{162, 152, 43, 50};
constexpr CColor kModulatedFill{162, 152, 43, 12};
constexpr CColor kCurveLine{162, 152, 43, 225};

bool anyHeld(CMouseButtons buttons) { return (buttons & (kLButton | kMButton | kRButton)) != 0; }

void initPlot(Velum_EQPlot& plot) {
    plot.setDBRange(20.0f);
    plot.setMinFrequency(kEQLowestHz);
    plot.setMaxFrequency(kEQHighestHz);
    plot.setClosedCurve(false);
}
}  // namespace

CEQBandDisplay::CEQBandDisplay(const CRect& size, int32_t maxBands, const EQDisplayBand* bands, int32_t bandCount,
                               ParameterProperty* switchParameter, bool switchState)
    : CControl(size, nullptr, 0, nullptr),
      maxBands_(std::clamp(maxBands, 0, kBandCapacity)),
      gridBitmap_(new CBitmap()),
      switchParameter_(switchParameter),
      switchState_(switchState) {
    // Notices only store values and raise a flag, on whichever thread changes the parameter.
    deliverChangesOnOwnThread(this, false);
    // A view of 0, 0, 300, 150 gives a plot of 5, 5, 295, 148 and an analyser area of 5, 5, 294,
    // 147.
    plotRect_ = CRect(size.left + 5, size.top + 5, size.right - 5, size.bottom - 2);
    analyserRect_ = CRect(plotRect_.left, plotRect_.top, plotRect_.right - 1, plotRect_.bottom - 1);
    // maxBands_ is already held to kBandCapacity, so the copy below cannot overrun bands_: asking
    // for 6 bands at most and passing 5 gives 4.
    const int32_t count = std::clamp(bandCount, 0, maxBands_);
    for (int32_t i = 0; i < count; ++i) bands_[i] = bands[i];
    initPlot(setPlot_);
    initPlot(modulatedPlot_);
    setPlot_.setBandCount(count);
    modulatedPlot_.setBandCount(count);
    // During construction this runs the version in this class, not an override in a derived one.
    // It also sizes the rectangle lists, which the mouse code indexes by band.
    setBandCount(count);
    for (int32_t i = 0; i < count; ++i) setPlot_.setBandType(i, Velum_EQPlot::kPeak);
    setDirty(true);
}

// Hover and drag state are not copied and start at their defaults. valuesChanged_ starts true as
// well, so the first draw of the copy hands the copied values to its plots.
CEQBandDisplay::CEQBandDisplay(const CEQBandDisplay& other)
    : CControl(other),
      plotRect_(other.plotRect_),
      analyserRect_(other.analyserRect_),
      maxBands_(other.maxBands_),
      bandCount_(other.bandCount_),
      handleRects_(other.handleRects_),
      labelRects_(other.labelRects_),
      setPlot_(other.setPlot_),
      modulatedPlot_(other.modulatedPlot_),
      gridBitmap_(new CBitmap()),
      switchParameter_(other.switchParameter_),
      switchState_(other.switchState_.load()) {
    deliverChangesOnOwnThread(this, false);
    for (int32_t i = 0; i < kBandCapacity; ++i) {
        bands_[i] = other.bands_[i];
        values_[i].copyFrom(other.values_[i]);
    }
}

// The listeners come off first, because a notice may arrive on another thread and reads the
// display's members.
CEQBandDisplay::~CEQBandDisplay() {
    for (int32_t i = 0; i < bandCount_; ++i)
        for (ParameterProperty* p : {bands_[i].frequency, bands_[i].gain, bands_[i].q})
            if (p) p->removeListener(this);
    if (switchParameter_) switchParameter_->removeListener(this);
    delete analyser_;
    analyser_ = nullptr;
    gridBitmap_->forget();
}

void CEQBandDisplay::listen(bool notifyNow) {
    for (int32_t i = 0; i < bandCount_; ++i)
        for (ParameterProperty* p : {bands_[i].frequency, bands_[i].gain, bands_[i].q})
            if (p) p->addListener(this, notifyNow);
    if (switchParameter_) switchParameter_->addListener(this, notifyNow);
}

void CEQBandDisplay::setBandCount(int32_t n) {
    n = std::clamp(n, 0, maxBands_);
    bandCount_ = n;
    // Entries added here hold empty rectangles until layoutHandles next runs.
    handleRects_.resize(size_t(n));
    labelRects_.resize(size_t(n));
    // Indices beyond the new count are dropped, as they would point past the resized lists: going
    // from 4 bands to 2 turns a hovered band 3 into -1.
    if (hoveredBand_ >= n) hoveredBand_ = -1;
    if (infoBand_ >= n) infoBand_ = -1;
    if (draggedBand_ >= n) draggedBand_ = -1;
}

// Values: stored on any thread, handed to the curves on the GUI thread.

void CEQBandDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    // listen registers the display with ParameterProperty objects only, which is what makes this
    // cast valid.
    auto* p = static_cast<ParameterProperty*>(parameter);
    if (!p) return;
    if (p == switchParameter_) {
        // Exactly 0.5 counts as off.
        switchState_.store(p->getValue() > 0.5f, std::memory_order_relaxed);
        return;
    }
    for (int32_t i = 0; i < bandCount_; ++i) {
        // The search ends at the first band that takes the parameter, so bands should not share
        // one.
        if (!values_[i].take(bands_[i], p)) continue;
        // The release store pairs with the exchange in applyBandValues: once the drawing thread
        // sees the flag, it also sees the value stored before it.
        valuesChanged_.store(true, std::memory_order_release);
        setDirty(true);
        return;
    }
}

void CEQBandDisplay::applyBandValues() {
    // The flag is cleared before the values are read. A change that lands during the loop raises
    // it again and is picked up by the next draw; clearing it afterwards could lose that change.
    if (!valuesChanged_.exchange(false, std::memory_order_acq_rel)) return;
    for (int32_t i = 0; i < bandCount_; ++i) values_[i].applyTo(i, setPlot_, modulatedPlot_);
}

// Drawing.

void CEQBandDisplay::layoutHandles() {
    for (int32_t i = 0; i < bandCount_; ++i) {
        const EQBandValues& v = values_[i];
        const CPoint c =
            handleCentre(v.frequency.load(std::memory_order_relaxed), v.gain.load(std::memory_order_relaxed));
        CRect& handle = handleRects_[size_t(i)];
        // A centre of (100, 60) gives a handle from (95, 55) to (105, 65), and the label box is
        // the same square moved down to start at y = 65.
        handle = CRect(c.x - 5, c.y - 5, c.x + 5, c.y + 5);
        labelRects_[size_t(i)] = handle;
        labelRects_[size_t(i)].offset(0, 10);
    }
}

void CEQBandDisplay::drawBackground(CDrawContext* context) {
    // The grid is rendered once at the plot's size and then reused, so code that changes plotRect_
    // must raise gridDirty_ again.
    if (gridDirty_) {
        drawEQGrid(*gridBitmap_, plotRect_.getWidth(), plotRect_.getHeight());
        gridDirty_ = false;
    }
    gridBitmap_->draw(context, plotRect_, CPoint(0, 0));
}

void CEQBandDisplay::drawForeground(CDrawContext* context) {
    // Must come before the plots are drawn, or they would show the previous values.
    applyBandValues();
    context->setFrameColor(kModulatedLine);
    context->setFillColor(kModulatedFill);
    context->setLineWidth(2);
    modulatedPlot_.draw(context, plotRect_);

    context->setFrameColor(kCurveLine);
    context->setLineWidth(2);
    fillSetPlot(context);
    setPlot_.draw(context, plotRect_);

    // Handles are placed from the stored values at each draw, so they follow parameter changes
    // made outside the mouse code as well.
    layoutHandles();
    for (int32_t i = 0; i < bandCount_; ++i)
        drawEQHandle(context, handleRects_[size_t(i)], values_[i].q.load(std::memory_order_relaxed),
                     hoveredBand_ == i && hoverMode_ == kHoverRing, hoveredBand_ == i && hoverMode_ == kHoverHandle,
                     i + 1);
    // Drawn after the handles so that none of them covers the values.
    if (infoBand_ >= 0 && infoBand_ < bandCount_)
        drawEQHandleInfo(context, handleRects_[size_t(infoBand_)], plotRect_, infoParameters_);
}

void CEQBandDisplay::draw(CDrawContext* context) {
    if (!context) return;
    if (analyser_) analyser_->draw(context, analyserRect_);
    drawBackground(context);
    CRect savedClip;
    context->getClipRect(savedClip);
    // Keeps curves and handles near the edge inside the plot; the saved clip is put back for
    // whatever draws next.
    context->setClipRect(plotRect_);
    drawForeground(context);
    context->setClipRect(savedClip);
    setDirty(false);
}

// Mouse.

void CEQBandDisplay::updateHover(const CPoint& where, const CMouseButtons& buttons) {
    // While a button is held the hit test is skipped, so a drag keeps its parameters even when the
    // pointer leaves the handle. Only the read-out below is refreshed.
    if (!anyHeld(buttons)) {
        active_ = secondActive_ = nullptr;
        hoveredBand_ = infoBand_ = -1;
        hoverMode_ = kHoverNone;
        std::fill(std::begin(infoParameters_), std::end(infoParameters_), nullptr);
        // The loop does not stop at a hit: where handles overlap, the later band, which is also
        // drawn on top, wins.
        for (int32_t i = 0; i < bandCount_; ++i) {
            const EQDisplayBand& band = bands_[i];
            const CRect& handle = handleRects_[size_t(i)];
            if (eqRingHit(handle, where)) {
                active_ = band.q;
                secondActive_ = nullptr;
                infoParameters_[0] = band.frequency;
                infoParameters_[1] = band.gain;
                infoParameters_[2] = band.q;
                infoBand_ = hoveredBand_ = i;
                hoverMode_ = kHoverRing;
            }
            // Tested after the ring, so the handle takes precedence where both match.
            if (eqHandleHit(handle, where)) {
                active_ = band.frequency;
                secondActive_ = band.gain;
                hoveredBand_ = i;
                hoverMode_ = kHoverHandle;
            }
        }
    }
    // A ring has one active parameter and leaves the second null; a handle has frequency and gain.
    if (active_)
        Halyard::formatParameterPairText(active_, secondActive_, readoutText_, int32_t(sizeof readoutText_));
    else
        readoutText_[0] = 0;
    if (frame_) frame_->setReadoutText(readoutText_);
    setDirty(true);
}

void CEQBandDisplay::beginEdit(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->beginEdit(parameter);
}

void CEQBandDisplay::performEditFor(ParameterProperty* parameter) {
    if (frame_ && parameter) frame_->performEdit(parameter);
}

bool CEQBandDisplay::onWheel(const CPoint& where, const float& distance, const CMouseButtons& buttons) {
    // Returning false leaves the wheel turn to others when the view is disabled, missed or not
    // accepting it.
    if (!getMouseEnabled() || !hitTest(where, buttons) || !takesWheel()) return false;
    for (int32_t i = 0; i < bandCount_; ++i) {
        ParameterProperty* q = bands_[i].q;
        if (!q || !eqRingHit(handleRects_[size_t(i)], where)) continue;
        const float n = eqWheelQ(q->getNormalizedValue(), distance, buttons);
        // The edit is opened before the value changes and closed after it, so one wheel step forms
        // one complete gesture.
        beginEdit(q);
        q->setNormalized(n);
        performEditFor(q);
        endEdit(q);
        setDirty(true);
        // Brings the read-out up to the new Q.
        updateHover(where, buttons);
        return true;
    }
    return false;
}

bool CEQBandDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, getClassName()) == 0 || CControl::isTypeOf(className);
}

}  // namespace Velum
