/*
 * Turns up to two 16384-value level curves into rows of bars, and in a derived view greys them and
 * lays a lock image over them. Writers on any thread only fill the back slot of a triple buffer,
 * or store a value and raise an atomic flag. The GUI thread collects these in takeHandOver, which
 * each drawing also runs first, and makeBars then rebuilds the rectangles and levels from the
 * curves kept in data_. Stamps from one counter shared by both channels tell which was written
 * last.
 */
#include "effects/tonematch/CFFTBandView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/TonematchColors.h"
#include "ipps.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Tonematch {

using namespace Velum;

namespace {

constexpr CColor kFirstBarColor(181, 230, 29, 180);
constexpr CColor kSecondBarColor(255, 127, 39, 150);
constexpr CColor kLockedBarColor(150, 150, 150, 150);
constexpr const char* kLockEntry = "Lock during Preset change";

}  // namespace

CFFTBandView::CFFTBandView(const CRect& rect, CFXTonematch* effect, bool showSecondChannel)
    : CView(rect),
      effect_(effect),
      handOver_(new Core::TripleBuffer<Slot>[2]),
      scratch_(new FingerprintRecord()),
      showSecond_(showSecondChannel) {
    for (auto& channel : data_) channel.reset(new float[kCurveLength]);
    // The new arrays hold no values yet, so both are filled before makeBars reads them. -96 dB
    // lies below kBottomLevel, 0 dB at the top of the scale; neither shows while empty_ is true.
    ippsSet_32f(-96.0f, data_[0].get(), kCurveLength);
    ippsZero_32f(data_[1].get(), kCurveLength);
    if (effect_) {
        bandParameter_ = effect_->getParameter(kNumBands);
        if (bandParameter_) bandParameter_->addListener(this, true);
    }
    // Cleared before the count is read: a change arriving in between raises the flag again and is
    // taken up by the next takeHandOver.
    bandCountChanged_.store(false, std::memory_order_relaxed);
    bandCount_ = pendingBandCount_.load(std::memory_order_relaxed);
    makeBars(0);
    makeBars(1);
}

CFFTBandView::~CFFTBandView() {
    if (bandParameter_) bandParameter_->removeListener(this);
}

void CFFTBandView::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!parameter || parameter != static_cast<Halyard::IPluginParameter*>(bandParameter_)) return;
    // The count goes in before the flag is released, so whoever sees the flag also sees this count
    // or a newer one. Several changes between two takes collapse into the last.
    pendingBandCount_.store(bandCountForValue(bandParameter_->getValue()), std::memory_order_relaxed);
    bandCountChanged_.store(true, std::memory_order_release);
}

void CFFTBandView::setChannelData(const float* curve, int32_t channel) {
    if (!curve || channel < 0 || channel > 1) return;
    Slot& slot = handOver_[channel].back();
    std::memcpy(slot.values, curve, sizeof slot.values);
    slot.empty = false;
    // The added 1 makes the first stamp 1, which leaves 0 free to mean "nothing arrived" in
    // takeHandOver.
    slot.stamp = stamps_.fetch_add(1, std::memory_order_relaxed) + 1;
    handOver_[channel].publish();
}

void CFFTBandView::markEmpty() {
    Slot& slot = handOver_[0].back();
    slot.empty = true;
    slot.stamp = stamps_.fetch_add(1, std::memory_order_relaxed) + 1;
    handOver_[0].publish();
}

bool CFFTBandView::takeHandOver() {
    bool changed = false;
    // Data stamped 5 and a preview stamped 6 taken together show the second row; later data
    // stamped 7 alone compares 0 > 7 and hides it. An empty mark leaves dataStamp at 0 and so does
    // not change the choice.
    uint64_t dataStamp = 0, previewStamp = 0;
    if (handOver_[0].take()) {
        const Slot& slot = handOver_[0].front();
        changed = true;
        if (slot.empty) {
            empty_ = true;
        } else {
            std::memcpy(data_[0].get(), slot.values, sizeof slot.values);
            empty_ = false;
            dataStamp = slot.stamp;
            makeBars(0);
        }
    }
    // A curve for this channel leaves empty_ alone, so the hint stays until channel 0 has data.
    if (handOver_[1].take()) {
        const Slot& slot = handOver_[1].front();
        changed = true;
        std::memcpy(data_[1].get(), slot.values, sizeof slot.values);
        previewStamp = slot.stamp;
        makeBars(1);
    }
    // The channel updated last decides whether the second one shows.
    if (dataStamp || previewStamp) showSecond_ = previewStamp > dataStamp;
    if (bandCountChanged_.exchange(false, std::memory_order_acq_rel)) {
        changed = true;
        bandCount_ = pendingBandCount_.load(std::memory_order_relaxed);
        makeBars(0);
        makeBars(1);
    }
    return changed;
}

void CFFTBandView::makeBars(int32_t channel) {
    // The band curve is computed on a scratch copy shared by both channels; data_ keeps the full
    // curve, so a new band count can be applied without new data.
    std::memcpy(scratch_->magnitudes, data_[channel].get(), sizeof(float) * kCurveLength);
    const int32_t n = std::clamp(bandCount_, 1, kMaxBars);
    CFXTonematch::computeBandCurve(*scratch_, n);
    const double w = double(float(size_.right - size_.left) / float(n));
    const double top = std::floor(size_.top) + 0.5;
    const double bottom = std::floor(size_.bottom) - 0.5;
    for (int32_t i = 0; i < n; ++i) {
        const float level = scratch_->bandValues[i];
        CRect& bar = bars_[channel][i];
        // The half units centre the one-unit outline on pixels. With the view at 0, 400 wide and 8
        // bands, w is 50: bar 0 runs from 0.5 to 48.5 and bar 1 starts at 50.5, leaving a
        // one-pixel gap.
        bar.left = std::floor(size_.left + double(i) * w) + 0.5;
        bar.right = std::floor(size_.left - 1.0 + double(i + 1) * w) - 0.5;
        // In a view 100 high from 0, -36 dB gives -36 / -72 = 0.5 and a top of 50.5; -96 dB gives
        // 133.5, which the clamp pulls up to 99.5.
        bar.top = std::floor(size_.top + double(level / kBottomLevel) * (size_.bottom - size_.top)) + 0.5;
        bar.bottom = bottom;
        // Below the bottom level a bar keeps no height; above 0 dB it stops at the top.
        bar.top = std::clamp(bar.top, top, bottom);
        // Kept unclamped, so getLevel may return values beyond the drawn range.
        levels_[channel][i] = level;
    }
}

void CFFTBandView::drawContent(CDrawContext* context, const CColor& first, const CColor& second) {
    // This call is virtual: in the lock view it clears the lock flag too. The result is not
    // needed, as drawing follows anyway.
    takeHandOver();
    if (!empty_) {
        context->setLineWidth(1.0);
        const CColor colors[2] = {first, second};
        for (int32_t channel = 0; channel < (showSecond_ ? 2 : 1); ++channel) {
            context->setFillColor(colors[channel]);
            context->setFrameColor(colors[channel]);
            for (int32_t i = 0; i < std::min(bandCount_, kMaxBars); ++i)
                context->drawRect(bars_[channel][i], kDrawFilledAndStroked);
        }
    } else {
        context->setFont(getDefaultFontDesc(), 10.0, 0);
        context->setFontColor(kShade120);
        context->drawStringMultiLine(hint_.getBuffer(), size_, true, 1);
        context->setLineWidth(0.5);
        context->setFrameColor(kShade200);
        context->drawLine(size_.left, size_.top, size_.right, size_.top);
    }
}

void CFFTBandView::draw(CDrawContext* context) {
    if (!context) return;
    drawContent(context, kFirstBarColor, kSecondBarColor);
    setDirty(false);
}

// The view with the lock.

CFFTBandViewWithLock::CFFTBandViewWithLock(const CRect& rect, CFXTonematch* effect, CBitmap* lockImage)
    : CFFTBandView(rect, effect, false), lockImage_(lockImage), lockRect_(rect) {
    locked_.store(effect && effect->isCurrentLocked(), std::memory_order_relaxed);
    if (lockImage_) {
        const double w = lockImage_->getWidth(), h = lockImage_->getHeight();
        // The cast drops the fraction to keep the image on whole units from the view's edge: a
        // view 101 wide and an image 20 wide give 40, not 40.5.
        const double left = rect.left + double(int32_t((rect.getWidth() - w) * 0.5));
        const double top = rect.top + double(int32_t((rect.getHeight() - h) * 0.5)) + 1.0;
        lockRect_ = CRect(left, top, left + w, top + h);
    }
}

void CFFTBandViewWithLock::updateLockState() {
    if (!effect_) return;
    locked_.store(effect_->isCurrentLocked(), std::memory_order_relaxed);
    lockChanged_.store(true, std::memory_order_release);
}

bool CFFTBandViewWithLock::takeHandOver() {
    // Exchanged ahead of the return, because inside the || it would be skipped, and stay raised,
    // whenever the base class reports a change.
    const bool lock = lockChanged_.exchange(false, std::memory_order_acq_rel);
    return CFFTBandView::takeHandOver() || lock;
}

void CFFTBandViewWithLock::draw(CDrawContext* context) {
    if (!context) return;
    // Read once, so the bar colours and the lock image agree even if updateLockState runs during
    // the drawing.
    const bool locked = isLocked();
    drawContent(context, locked ? kLockedBarColor : kFirstBarColor, locked ? kLockedBarColor : kSecondBarColor);
    if (locked && lockImage_) lockImage_->drawAlphaBlend(context, lockRect_, CPoint(0, 0), kLockAlpha);
    setDirty(false);
}

void CFFTBandViewWithLock::toggleLock() {
    // Asks the effect rather than locked_, which is only the view's copy. Callers must have
    // checked effect_ for null.
    const bool on = !effect_->isCurrentLocked();
    effect_->setLockCurrent(on);
    locked_.store(on, std::memory_order_relaxed);
    setDirty(true);
}

CMouseEventResult CFFTBandViewWithLock::onMouseDown(CPoint&, const CMouseButtons& buttons) {
    if (!effect_) return kMouseEventHandled;
    if ((buttons & kRButton) && frame_) {
        CPoint at;
        frame_->getLastMousePosition(at);
        auto* menu =
            new COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, kCheckOnlyCurrentStyle);
        menu->setFrame(frame_);
        if (CMenuItem* item = menu->addEntry(kLockEntry)) {
            item->setTag(kLockTag);
            item->setChecked(effect_->isCurrentLocked());
        }
        if (menu->popup()) {
            CMenuItem* chosen = menu->getCurrent();
            if (chosen && chosen->getTag() == kLockTag) toggleLock();
        }
        frame_->setFocusView(nullptr);
        menu->forget();
    } else if ((buttons & kLButton) && (buttons & kDoubleClick)) {
        // A single left click changes nothing, though it still counts as handled.
        toggleLock();
    }
    return kMouseEventHandled;
}

}  // namespace Tonematch
