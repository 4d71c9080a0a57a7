// The read-out of how far the read point lies behind the recording point, in segment
// glyphs (minutes, seconds, milliseconds); it blinks when the read point nears the
// oldest recorded audio.
#pragma once
#include <atomic>
#include <cstdint>

#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"

namespace Glaciate {
class CFXGlaciate;
}

namespace Velum {

class CTimeDisplay : public CView, public CTimerObject, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kCellCount = 10;
    static constexpr int32_t kGlyphCount = 12;
    static constexpr int32_t kLeadGlyph = 10;
    static constexpr int32_t kSeparatorGlyph = 11;
    // The engine runs at 44.1 kHz whatever the host's rate.
    static constexpr double kEngineRate = 44100.0;

    // bitmap: one row of 12 glyphs ("SegmentFont.png"); the view takes a reference.
    CTimeDisplay(const CRect& rect, CBitmap* bitmap, Glaciate::CFXGlaciate* effect);
    ~CTimeDisplay() override;
    CTimeDisplay(const CTimeDisplay&) = delete;
    CTimeDisplay& operator=(const CTimeDisplay&) = delete;

    void draw(CDrawContext* context) override;
    // GUI thread, from the shared timer (every 1 ms).
    void timerFired(int32_t elapsedMs) override;
    // Any thread: Speed exactly 1 stops the blinking.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The ten glyph indices that show a count of engine frames.
    static void formatGlyphs(int32_t frames, int32_t glyphs[kCellCount]);
    // Milliseconds of engine frames.
    static double framesToMs(int64_t frames);

    const CRect& getCellRect(int32_t cell) const { return cellRects_[cell]; }
    int32_t getGlyphIndex(int32_t cell) const { return glyphIndices_[cell]; }
    double getGlyphWidth() const { return glyphWidth_; }
    double getGlyphHeight() const { return glyphHeight_; }
    float getBrightness() const { return brightness_; }
    bool getBlinkPhase() const { return blinkPhase_ != 0; }
    int32_t getShownCount() const { return shownCount_; }
    int32_t getRecordingLength() const { return recordingLength_; }
    int32_t getBlinkClock() const { return blinkClock_; }
    bool isNoBlink() const { return noBlink_.load(std::memory_order_relaxed) != 0; }

private:
    Glaciate::CFXGlaciate* effect_;
    CBitmap* bitmap_;
    double glyphWidth_ = 0.0;
    double glyphHeight_ = 0.0;
    CRect cellRects_[kCellCount];
    int32_t glyphIndices_[kCellCount] = {};
    float brightness_ = 1.0f;
    uint8_t blinkPhase_ = 1;
    int32_t shownCount_ = 0;
    int32_t recordingLength_ = 0;
    int32_t blinkClock_ = 0;
    Halyard::ParameterProperty* watched_ = nullptr;
    std::atomic<uint8_t> noBlink_{1};
};

}  // namespace Velum
