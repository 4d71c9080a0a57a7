// Curve editor of one Prismatic envelope: the toolkit's breakpoint view over the
// effect's envelope model, with the shared beat grid whose labels follow the
// envelope's Speed, point times snapping to 1/16 notes, a fixed zoom, the play
// position taken at idle, and an envelope menu working through the module's own
// clipboard.
#pragma once
#include <cstdint>

#include "effects/shared/CBeatGridEnvelopeDisplay.h"
#include "effects/shared/EnvelopeEdits.h"

namespace libFX {
class libFXPingPongEnvelope;
}

namespace Prismatic {

class CFXPrismatic1;

// One record for the whole process, shared by the curve editors of every
// Prismatic editor. GUI thread only.
struct EnvelopeClipboard {
    enum Kind : int32_t { kEmpty = 0, kEnvelope = 1 };
    int32_t kind = kEmpty;
    char sourceName[32] = {};  // left empty by this module
    EnvelopeEdits::CurveCopy curve;
};
EnvelopeClipboard& envelopeClipboard();

class CEnvelopeDisplay : public Velum::CBeatGridEnvelopeDisplay {
public:
    // Over envelope 0..3 of the effect, filled to the bottom, on the effect's tempo,
    // listening to the envelope's Speed; without an effect no model and no menu.
    CEnvelopeDisplay(const Velum::CRect& size, CFXPrismatic1* effect, int32_t envelope);
    ~CEnvelopeDisplay() override;

    // Answers "NotifyEnvelopeChanged" by rebuilding the points; 0 for every message.
    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    // GUI thread, from the editor's idle: the model's play position while the view shows.
    void updatePlayPosition() override;
    // A Speed change (delivered on the GUI thread, like every control's) sets the
    // grid beats and rebuilds the points.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getClassName() const override { return "CEnvelopeDisplay"; }

    // The envelope menu's actions.
    void copyEnvelope();
    void pasteEnvelope();
    void invertEnvelope();
    void reverseEnvelope();
    void resetEnvelope();

    float getGridBeats() const { return m_gridBeats; }
    int32_t getEnvelopeIndex() const { return m_envelope; }
    Halyard::ParameterProperty* getSpeedParameter() const { return m_speed; }

protected:
    float gridBeats() const override { return m_gridBeats; }

private:
    void runMenu();

    CFXPrismatic1* m_effect;
    float m_gridBeats = 4.0f;
    int32_t m_envelope;
    Halyard::ParameterProperty* m_speed = nullptr;
    libFX::libFXPingPongEnvelope* m_rendering;
};

}  // namespace Prismatic
