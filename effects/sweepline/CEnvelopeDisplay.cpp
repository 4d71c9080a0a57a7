/*
 * Draws one envelope's breakpoints, follows its play position and offers whole-envelope edits from
 * a menu. The position crosses threads in two steps: updatePlayPosition packs it into one word and
 * raises a flag, then draw takes the flag and hands the pair to the base view. Menu edits go
 * through the effect to the model, and the points are then rebuilt from that model.
 */
#include "effects/sweepline/CEnvelopeDisplay.h"

#include <bit>

#include "effects/sweepline/CFXSweepline.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Sweepline {

using Velum::CPoint;
using Velum::CRect;

CEnvelopeDisplay::CEnvelopeDisplay(const CRect& size, CFXSweepline* effect, libFX::libFXPingPongEnvelope* model,
                                   int32_t envelope)
    : CBeatGridEnvelopeDisplay(size, model, nullptr, false),
      m_effect(effect),
      m_envelopeModel(model),
      m_envelope(envelope) {
    setShadow(shadowColour_, 0.0f);
    setFill(true, false);
    rebuildFromModel();
    updatePointPositions(0);
}

void CEnvelopeDisplay::setLength(float beats) {
    m_length = beats;
    setZoom(0.0f);
    rebuildFromModel();
    setDirty(true);
}

// Play position.

void CEnvelopeDisplay::updatePlayPosition() {
    if (!m_envelopeModel) return;
    int segment = 0;
    float fraction = 0.0f;
    // Skipped while the GUI thread edits the envelope: the audio thread never waits.
    if (!m_envelopeModel->tryGetPosition(&segment, &fraction)) return;
    // The segment takes the upper 32 bits and the fraction's bit pattern the lower: segment 2 at
    // 0.5 gives 0x000000023F000000. The word is stored before the flag is released, so a draw that
    // sees the flag finds this position or a later one.
    m_pendingPosition = (uint64_t(uint32_t(segment)) << 32) | std::bit_cast<uint32_t>(fraction);
    m_positionPending.store(true, std::memory_order_release);
    setDirty(true);
}

void CEnvelopeDisplay::draw(Velum::CDrawContext* context) {
    // The flag is cleared before the word is read, so a position arriving in between raises it
    // again for the next draw.
    if (m_positionPending.exchange(false, std::memory_order_acq_rel)) {
        const uint64_t p = m_pendingPosition;
        setPlayPosition(int32_t(uint32_t(p >> 32)), std::bit_cast<float>(uint32_t(p)));
    }
    CBeatGridEnvelopeDisplay::draw(context);
}

// Mouse and menu.

Velum::CMouseEventResult CEnvelopeDisplay::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    int32_t part = 0;
    Velum::CEnvelopePoint* hit = hitTestPoint(where, part);
    const bool right = (buttons & Velum::kRButton) != 0;
    if (part != 0 && hit) {
        // The last two entries and the start value cannot be deleted.
        if (right && (getPoints().size() <= 2 || hit->kind == Velum::kPointLevelOnly)) return Velum::kMouseEventHandled;
        return CBeatGridEnvelopeDisplay::onMouseDown(where, buttons);
    }
    // Empty space never reaches the base handler, so a left click there adds no point.
    if (right && m_effect) runMenu();
    return Velum::kMouseEventHandled;
}

void CEnvelopeDisplay::runMenu() {
    Velum::CFrame* frame = getFrame();
    if (!frame) return;
    CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new Velum::COptionMenu(CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame);
    auto add = [menu](const char* title, int32_t tag) {
        if (Velum::CMenuItem* item = menu->addEntry(title)) item->setTag(tag);
    };
    add("Invert", kInvertTag);
    add("Reverse", kReverseTag);
    menu->addSeparator();
    add("Reset", kResetTag);
    int32_t tag = 0;
    if (menu->popup())
        if (Velum::CMenuItem* chosen = menu->getCurrent()) tag = chosen->getTag();
    // The tag is still 0 when the menu was dismissed, which also skips the rebuild below.
    switch (tag) {
    case kInvertTag: m_effect->invertEnvelope(m_envelope); break;
    case kReverseTag: m_effect->reverseEnvelope(m_envelope); break;
    case kResetTag: m_effect->resetEnvelope(m_envelope); break;
    default: break;
    }
    if (tag) {
        rebuildFromModel();
        setDirty(true);
    }
    frame->setFocusView(nullptr);
    menu->forget();
}

}  // namespace Sweepline
