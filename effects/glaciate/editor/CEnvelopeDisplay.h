// Curve editor of one Glaciate envelope page: the toolkit's breakpoint view over
// the engine's envelope model with a beat grid that follows the envelope's Length,
// point times snapping to 1/16 notes, a percent grid and centre snap on the Pitch
// page, an envelope menu working through the module's clipboard, and the delay
// line that holds the play position back by the effect's latency.
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/libFXPingPongEnvelope.h"
#include "effects/shared/CBeatGridEnvelopeDisplay.h"

namespace Glaciate {
class CFXGlaciate;
}

namespace Velum {

class CEnvelopeDisplay : public CBeatGridEnvelopeDisplay {
public:
    // Entries of the play-position delay: the latency the effect reports.
    static constexpr int32_t kPositionDelayLength = 7708;
    static constexpr float kTimeRange = 120.0f;

    struct PlayPosition {
        int32_t segment;
        float fraction;
    };

    // envelope: 0 Time, 1 Pitch, 2..5 Misc 1..Misc 4; the model is the engine's
    // envelope of that index.
    CEnvelopeDisplay(const CRect& size, Glaciate::CFXGlaciate* effect, int32_t envelope);
    ~CEnvelopeDisplay() override;

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void draw(CDrawContext* context) override;
    // Base behaviour, then the position delay is cleared.
    void setVisible(bool visible) override;
    // Any thread: a Length change sets the grid beats at once and leaves the point
    // rebuild to the next idle or draw.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getClassName() const override { return "CEnvelopeDisplay"; }

    // The span is fixed: 1000 model units (937.5 display units) whatever is asked.
    void setZoom(float) { setVisibleTime(0.0f); }
    void constrainLevel(CEnvelopePoint* point, float& level) override;
    void drawGrid(CDrawContext* context, const CRect& rect) override;

    // Any thread (the main display calls it on the audio thread): the pair is stored
    // and the view flagged; it reaches the base view at the next idle or draw.
    void setPlayPosition(int32_t segment, float fraction) override;
    // GUI thread, at idle: rebuilds after a Length change, hands a pending play
    // position to the base view and turns the flag into a dirty rectangle. True when
    // there was one.
    bool applyPendingDirty();

    // Position delay, written on the audio thread. One push per processed sample:
    // the entry at the write index is taken out, the pair written there and the
    // index advanced, wrapping after kPositionDelayLength entries.
    PlayPosition pushPosition(int32_t segment, float fraction);
    // Pushes the pair `frames` times and returns the entry the last push replaced;
    // with frames <= 0 the pair itself.
    PlayPosition delayPosition(int32_t segment, float fraction, int32_t frames);
    // All entries zero, write index 0 (also done by setVisible).
    void clearPositionDelay();
    int32_t getWriteIndex() const { return writeIndex_.load(std::memory_order_relaxed); }

    // The envelope menu's actions on the model.
    void copyEnvelope();
    bool pasteEnvelope();
    void flipEnvelope();
    void reverseEnvelope();
    void resetEnvelope();

    // Label of beat-grid line I (1, 2, ...) for the current grid beats ("1/8", "1", ...).
    void formatGridLabel(int32_t line, char* text, int32_t size) const;
    // The beat-grid lines drawTimeGrid draws for the curve area; at most `capacity`,
    // returns the count.
    int32_t beatGridLines(const CRect& area, EnvelopeGridLine* out, int32_t capacity) {
        return timeGridLines(area, out, capacity);
    }

    float getGridBeats() const { return gridBeats_.load(std::memory_order_relaxed); }
    int32_t getEnvelopeIndex() const { return envelope_; }
    libFX::libFXPingPongEnvelope* getEnvelopeModel() const { return envelopeModel_; }

protected:
    float gridBeats() const override { return getGridBeats(); }

private:
    void rebuild();
    // GUI thread: the work that other threads leave for it.
    void applyPendingWork();
    void setDirtyFromAnyThread() { pendingDirty_.store(true, std::memory_order_release); }

    Glaciate::CFXGlaciate* effect_;
    libFX::libFXPingPongEnvelope* envelopeModel_;
    std::atomic<float> gridBeats_{4.0f};
    int32_t envelope_;
    Halyard::ParameterProperty* lengthParameter_ = nullptr;
    std::atomic<int32_t> writeIndex_{0};
    // Each entry and the pending pair hold a segment index and a fraction packed
    // into one word, so a reader never sees half of a pair.
    std::atomic<uint64_t> delay_[kPositionDelayLength];
    std::atomic<uint64_t> pendingPosition_{0};
    std::atomic<bool> positionPending_{false};
    std::atomic<bool> pendingDirty_{false};
    std::atomic<bool> rebuildPending_{false};
};

}  // namespace Velum
