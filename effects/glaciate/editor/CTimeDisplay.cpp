/*
 * Shows a count of engine frames as a row of time glyphs and blinks it when that count nears the
 * record length. The timer callback fetches both counts from the engine, works out the brightness
 * and marks the view dirty; draw then turns the stored count into glyph indices and blends one
 * column of the bitmap strip into each cell. The parameter listener reaches the blink logic
 * through an atomic flag, since it may run on another thread.
 */
#include "effects/glaciate/editor/CTimeDisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "effects/glaciate/CFXGlaciate.h"
#include "velum/CBitmap.h"

namespace Velum {

namespace {
constexpr int32_t kSpeedParameter = 2;
}  // namespace

CTimeDisplay::CTimeDisplay(const CRect& rect, CBitmap* bitmap, Glaciate::CFXGlaciate* effect)
    : CView(rect), effect_(effect), bitmap_(bitmap) {
    if (bitmap_) {
        bitmap_->remember();
        glyphWidth_ = bitmap_->getWidth() / kGlyphCount;
        glyphHeight_ = bitmap_->getHeight();
    }
    double x = rect.left;
    for (int32_t i = 0; i < kCellCount; ++i) {
        cellRects_[i] = CRect(x, rect.top, x + glyphWidth_, rect.top + glyphHeight_);
        x += glyphWidth_;
        // The separators in cells 3 and 6 overlap their neighbours.
        if (i == 2 || i == 3 || i == 5 || i == 6) x -= 4;
    }
    formatGlyphs(0, glyphIndices_);
    watched_ = effect_ ? effect_->getParameter(kSpeedParameter) : nullptr;
    if (watched_) watched_->addListener(this, true);
    registerTimerClient(this, 1, false);
}

CTimeDisplay::~CTimeDisplay() {
    // Ends the timer and listener registrations before the view goes, so neither can call a
    // destroyed object; the watched parameter must still exist here.
    unregisterTimerClient(this);
    if (watched_) watched_->removeListener(this);
    if (bitmap_) bitmap_->forget();
}

double CTimeDisplay::framesToMs(int64_t frames) { return double(frames) * 1000.0 / kEngineRate; }

// The sign is dropped, after widening so that INT32_MIN has an absolute value. For 2877525 frames,
// which is 65250 ms, the text is 01:05:250 and the glyphs are 10, 0, 1, 11, 0, 5, 11, 2, 5, 0.
void CTimeDisplay::formatGlyphs(int32_t frames, int32_t glyphs[kCellCount]) {
    const double ms = framesToMs(std::llabs(int64_t(frames)));
    const double seconds = ms * 0.001;
    const int32_t minutes = int32_t(seconds / 60);
    const int32_t wholeSeconds = int32_t(seconds);
    char text[32];
    // Minutes wrap at 100, but the seconds subtract the unwrapped count and so stay within two
    // digits.
    std::snprintf(text, sizeof text, "%02i:%02i:%03i", minutes % 100, wholeSeconds - 60 * minutes,
                  int32_t(ms) - 1000 * wholeSeconds);
    static constexpr int32_t kTextOfCell[kCellCount] = {-1, 0, 1, -1, 3, 4, -1, 6, 7, 8};
    for (int32_t i = 0; i < kCellCount; ++i) {
        const int32_t t = kTextOfCell[i];
        glyphs[i] = i == 0 ? kLeadGlyph : t < 0 ? kSeparatorGlyph : text[t] - '0';
    }
}

void CTimeDisplay::timerFired(int32_t elapsedMs) {
    if (!effect_) return;
    if (Glaciate::libFXGlaciate* engine = effect_->engine()) {
        shownCount_ = std::abs(engine->getReadOffset());
        recordingLength_ = engine->getRecordLength();
    }
    // Both counts are engine frames, which run at 44.1 kHz at every host rate.
    const double remaining = framesToMs(int64_t(recordingLength_) - shownCount_);
    // With 441000 recorded frames and a read offset of 308700, 3000 ms remain and the phase flips
    // every 250 ms; from 2000 ms down it flips every 100 ms.
    const int32_t period = remaining <= 2000.0 ? 100 : remaining <= 5000.0 ? 250 : 0;
    blinkClock_ += elapsedMs;
    if (period > 0 && !isNoBlink()) {
        if (blinkClock_ >= period) {
            blinkClock_ = 0;
            blinkPhase_ = blinkPhase_ ? 0 : 1;
            brightness_ = blinkPhase_ ? 1.0f : 0.0f;
        }
    } else {
        brightness_ = 1.0f;
    }
    setDirty(true);
}

void CTimeDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter && parameter == watched_)
        noBlink_.store(watched_->getValue() == 1.0f ? 1 : 0, std::memory_order_relaxed);
}

void CTimeDisplay::draw(CDrawContext* context) {
    if (!bitmap_) return;
    formatGlyphs(shownCount_, glyphIndices_);
    const uint8_t alpha = uint8_t(int32_t(brightness_ * 255.0f));
    for (int32_t i = 0; i < kCellCount; ++i)
        bitmap_->drawAlphaBlend(context, cellRects_[i], CPoint(glyphWidth_ * glyphIndices_[i], 0), alpha);
    setDirty(false);
}

}  // namespace Velum
