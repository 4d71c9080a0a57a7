// One Sweepline envelope in the breakpoint view: a fixed horizontal scale, the
// beat grid labelled from the envelope length, point times snapping to 1/16
// notes, no points from empty space, and a menu whose Invert, Reverse and
// Reset the effect carries out on its envelope.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/libFXPingPongEnvelope.h"
#include "effects/shared/CBeatGridEnvelopeDisplay.h"

namespace Sweepline {

class CFXSweepline;

class CEnvelopeDisplay : public Velum::CBeatGridEnvelopeDisplay {
public:
    static constexpr int32_t kInvertTag = 0x464C5058;   // 'FLPX'
    static constexpr int32_t kReverseTag = 0x464C5059;  // 'FLPY'
    static constexpr int32_t kResetTag = 0x52534554;    // 'RSET'

    // model: the effect's envelope `envelope` (0 or 1), borrowed.
    CEnvelopeDisplay(const Velum::CRect& size, CFXSweepline* effect, libFX::libFXPingPongEnvelope* model,
                     int32_t envelope);

    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    void draw(Velum::CDrawContext* context) override;
    const char* getClassName() const override { return "CEnvelopeDisplay"; }

    // Any thread (the audio thread through the editor's feed): the model's play
    // position is stored and the view flagged; the base view takes it at the next draw.
    void updatePlayPosition() override;
    // The span is fixed whatever is asked.
    void setZoom(float) { setVisibleTime(0.0f); }

    // Beats of the envelope: the grid labels follow it, the scale does not.
    void setLength(float beats);
    float getLength() const { return m_length; }
    int32_t getEnvelopeIndex() const { return m_envelope; }

protected:
    float gridBeats() const override { return m_length; }

private:
    void runMenu();

    CFXSweepline* m_effect;
    libFX::libFXPingPongEnvelope* m_envelopeModel;
    Relaxed<float> m_length{4.0f};
    int32_t m_envelope;
    // Segment and fraction in one word, so a reader never sees half of a pair.
    Relaxed<uint64_t> m_pendingPosition{0};
    std::atomic<bool> m_positionPending{false};
};

}  // namespace Sweepline
