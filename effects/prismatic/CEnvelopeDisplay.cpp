/*
 * Shows one envelope model of the effect for editing and keeps the view in step with it. Model
 * changes arrive as edits from the menu, as a change message or with a Speed change, and each path
 * rebuilds the points and then marks the view dirty. Speed also sets the length of the beat grid.
 * The menu's copy and paste go through one clipboard shared by the displays, which lets a curve
 * move between envelopes.
 */
#include "effects/prismatic/CEnvelopeDisplay.h"

#include "dsp/NoteValues.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"

namespace Prismatic {

using Velum::CPoint;
using Velum::CRect;

namespace {

EnvelopeClipboard clipboard;
const Velum::CColor kShadowColour(161, 163, 193, 120);

// Gives null when the effect or its modulator is absent. The result points inside the modulator,
// so it is valid only as long as that object lives.
libFX::libFXPingPongEnvelope* modelOf(CFXPrismatic1* effect, int32_t envelope) {
    EnvelopeModulator* m = effect ? effect->getEnvelopeModulator(envelope) : nullptr;
    return m ? &m->envelope : nullptr;
}

}  // namespace

EnvelopeClipboard& envelopeClipboard() { return clipboard; }

CEnvelopeDisplay::CEnvelopeDisplay(const CRect& size, CFXPrismatic1* effect, int32_t envelope)
    : CBeatGridEnvelopeDisplay(size, modelOf(effect, envelope), nullptr, false),
      m_effect(effect),
      m_envelope(envelope),
      m_rendering(modelOf(effect, envelope)) {
    setFill(true, false);
    rebuildFromModel();
    updatePointPositions(0);
    setShadow(kShadowColour, 0.0f);
    setBeatMode(true);
    if (m_effect) setTempo(m_effect->getTempo());
    if (m_effect && m_envelope >= 0 && m_envelope < kEnvelopeCount) {
        m_speed = m_effect->getParameter(envelopeRow(m_envelope, kEnvSpeedOffset));
        // The destructor must undo this registration, or the parameter would go on calling a dead
        // view.
        if (m_speed) m_speed->addListener(this, true);
    }
}

CEnvelopeDisplay::~CEnvelopeDisplay() {
    if (m_speed) m_speed->removeListener(this);
}

void CEnvelopeDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!m_speed || parameter != static_cast<Halyard::IPluginParameter*>(m_speed)) {
        CBeatGridEnvelopeDisplay::parameterChanged(parameter);
        return;
    }
    const int32_t index = m_speed->getIntValue();
    const NoteValueList& notes = prismaticNoteValues();
    // An index outside the note list counts as one bar, which gives 4 beats. A length of 0.25 bars
    // gives 1 beat.
    const double bars = index >= 0 && size_t(index) < notes.size() ? notes[size_t(index)].lengthInBars : 1.0;
    m_gridBeats = float(4.0 * bars);
    // A chunk load may have swapped the model's point list: take the new one before laying out.
    rebuildFromModel();
    setVisibleTime(0.0f);
    setDirty(true);
}

void CEnvelopeDisplay::updatePlayPosition() {
    // A hidden display skips the query, so the pages that aren't shown cost almost nothing at
    // idle.
    if (!model_ || !isVisibleInParent()) return;
    int index = -1;
    float fraction = -1.0f;
    model_->getPosition(&index, &fraction);
    setPlayPosition(index, fraction);
}

int32_t CEnvelopeDisplay::notify(Velum::IMessageResponder*, const char* message) {
    if (message == kNotifyEnvelopeChanged) {
        rebuildFromModel();
        setDirty(true);
    }
    return 0;
}

// Mouse and menu.

Velum::CMouseEventResult CEnvelopeDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    int32_t part = 0;
    Velum::CEnvelopePoint* hit = hitTestPoint(where, part);
    if (part != 0) {
        // A right click is swallowed when two or fewer points remain or when it hits a level-only
        // point, so the base class never gets to act on it. Other hits on a part of the curve go
        // to the base class.
        if ((buttons & Velum::kRButton) && (points_.size() <= 2 || (hit && hit->kind == Velum::kPointLevelOnly)))
            return Velum::kMouseEventHandled;
        return CBeatGridEnvelopeDisplay::onMouseDown(where, buttons);
    }
    // The menu opens only on a right click that hit no part of the curve.
    if ((buttons & Velum::kRButton) && m_effect) runMenu();
    return Velum::kMouseEventHandled;
}

void CEnvelopeDisplay::runMenu() {
    const int32_t tag =
        EnvelopeEdits::runMenu(getFrame(), "Paste", clipboard.kind != EnvelopeClipboard::kEmpty, "Invert");
    switch (tag) {
    case EnvelopeEdits::kCopyTag: copyEnvelope(); break;
    case EnvelopeEdits::kPasteTag: pasteEnvelope(); break;
    case EnvelopeEdits::kInvertTag: invertEnvelope(); break;
    case EnvelopeEdits::kReverseTag: reverseEnvelope(); break;
    case EnvelopeEdits::kResetTag: resetEnvelope(); break;
    default: return;
    }
    // The actions change just the model, so the view's points are rebuilt here. Code that calls an
    // action directly has to do the same.
    rebuildFromModel();
    setDirty(true);
}

void CEnvelopeDisplay::copyEnvelope() {
    clipboard.sourceName[0] = 0;
    if (!model_) return;
    clipboard.kind = EnvelopeClipboard::kEnvelope;
    EnvelopeEdits::copyCurve(*model_, clipboard.curve);
}

void CEnvelopeDisplay::pasteEnvelope() {
    // The clipboard is checked again because this method is public and can run without the menu.
    if (model_ && clipboard.kind == EnvelopeClipboard::kEnvelope) EnvelopeEdits::pasteCurve(*model_, clipboard.curve);
}

void CEnvelopeDisplay::invertEnvelope() {
    if (model_) EnvelopeEdits::invert(*model_);
}

void CEnvelopeDisplay::reverseEnvelope() {
    if (model_) EnvelopeEdits::reverse(*model_, m_rendering);
}

void CEnvelopeDisplay::resetEnvelope() {
    if (model_) EnvelopeEdits::reset(*model_);
}

}  // namespace Prismatic
