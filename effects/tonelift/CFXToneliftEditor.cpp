/*
 * Builds the editor's controls over the effect's parameters and handles the two that need more
 * than a plain binding. The transpose dial listens to the steps parameter besides its own; a
 * notice from it changes the dial's mode and may round the transpose value, unless the effect's
 * load counter or flag points to a chunk load. The anti-alias box is bound to no parameter and
 * reads and sets the effect directly.
 */
#include "effects/tonelift/CFXToneliftEditor.h"

#include <cmath>
#include <new>

#include "effects/shared/EditorControls.h"
#include "effects/tonelift/CFXTonelift.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"

namespace Tonelift {

using Velum::CPoint;
using Velum::CRect;

Velum::CBitmap* gOnOffButtonImage = nullptr;

namespace {

constexpr Velum::SharedImageSlot kImages[] = {{&gOnOffButtonImage, "OnOff_Button.png"}};
constexpr int32_t kNormalDialFrames = 65;
constexpr int32_t kTransposeStepCount = 49;  // -24 .. 24 semitones
const CRect kSysPageView(175, 150, 425, 172);

struct Knob {
    int32_t parameter, x, y, textX, textY;
};
// The constructor picks entries by index, the first before the mix knob and the other two after
// it, so reordering the table changes the order in which views are added.
constexpr Knob kKnobs[] = {
    {kFine, 168, 243, 210, 225}, {kGrainSize, 478, 116, 422, 168}, {kFeedback, 488, 243, 428, 225}};

}  // namespace

CFXToneliftEditor::CFXToneliftEditor(CFXTonelift* effect) : CEffectEditor(effect), effect_(effect) {
    // Must precede the controls, since the steps button below is handed gOnOffButtonImage by
    // value.
    Velum::acquireSharedImages(kImages);
    if (Halyard::ParameterProperty* transpose = parameter(kTranspose); transpose && normalDialImage()) {
        auto* dial = new CFXToneliftTransposeDial(
            stripKnobInfo(178, 116, transpose, false, normalDialImage(), kNormalDialFrames));
        dial->setEffect(effect_);  // before the step binding's first notice
        addView(dial);
        auto* text = new Velum::Velum_TextEdit(CRect(216, 168, 276, 182), 0, "", nullptr, 0, transpose);
        styleValueText(text);
        addView(text);
        dial->setStepParameter(parameter(kTransposeSteps), kTransposeStepCount);
    }
    addParameterKnob(kKnobs[0].x, kKnobs[0].y, kKnobs[0].textX, kKnobs[0].textY, parameter(kKnobs[0].parameter), false,
                     false);
    addBigParameterKnob(279, 142, 319, 267, parameter(kMix), false);
    for (const Knob& k : {kKnobs[1], kKnobs[2]})
        addParameterKnob(k.x, k.y, k.textX, k.textY, parameter(k.parameter), false, false);
    if (Halyard::ParameterProperty* steps = parameter(kTransposeSteps))
        addView(Velum::newOnOffButton(CRect(184, 161, 216, 190), steps, gOnOffButtonImage));
}

CFXToneliftEditor::~CFXToneliftEditor() {
    // The views go before the shared images they draw with are released.
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

Velum::CView* CFXToneliftEditor::newCopy() const {
    // The constructor gives the copy its own controls and bindings; only the generic state is then
    // taken over.
    auto* copy = new (std::nothrow) CFXToneliftEditor(effect_);
    if (copy) copy->copyGenericState(*this);
    return copy;
}

Velum::CView* CFXToneliftEditor::createAdditionalSysPageView(int32_t index) {
    return index == 0 ? new CAdditionalSystemPageView(kSysPageView, effect_) : nullptr;
}

CFXToneliftTransposeDial::~CFXToneliftTransposeDial() {
    if (listening_) stepParameter_->removeListener(this);
}

void CFXToneliftTransposeDial::setStepParameter(Halyard::ParameterProperty* steps, int32_t stepCount) {
    if (!steps || listening_) return;
    // Pointer, step count and flag are set before addListener, because a first notice may arrive
    // from within that call and parameterChanged recognises it by stepParameter_.
    stepParameter_ = steps;
    setStepCount(stepCount);
    listening_ = true;
    steps->addListener(this, true);
}

void CFXToneliftTransposeDial::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!stepParameter_ || changed != static_cast<Halyard::IPluginParameter*>(stepParameter_)) {
        Velum_AnimKnob::parameterChanged(changed);
        return;
    }
    Halyard::ParameterProperty* transpose = getParameter();
    if (!transpose) return;
    const bool stepped = stepParameter_->getValue() > 0.5f;
    // If the count went from 3 to 4 since the last steps notice, this one is treated as part of a
    // load even when the flag has dropped. The next notice sees 4 again and may round.
    const uint32_t loads = effect_ ? effect_->chunkLoadCount() : 0;
    const bool loaded = loads != loadsSeen_ || (effect_ && effect_->isLoadingChunk());
    loadsSeen_ = loads;
    const bool switchedOn = stepped && noticed_ && !stepsOn_ && !loaded;
    stepsOn_ = stepped;
    noticed_ = true;
    setStepped(stepped);
    const float v = transpose->getValue();
    // Halves go away from zero on both sides: 2.5 becomes 3, -2.5 becomes -3 and 2.4 becomes 2.
    if (switchedOn) transpose->setValue(v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f));
    // The knob's position in the new mode.
    Velum_AnimKnob::parameterChanged(transpose);
}

// Caption and box share one 12-pixel row with 5 pixels between them: a view starting at x 175 has
// its caption at 175 to 227 and its box at 232 to 244.
CAdditionalSystemPageView::CAdditionalSystemPageView(const CRect& size, CFXTonelift* effect)
    : CSysPageCheckBox(size, "Anti Alias", CRect(size.left, size.top, size.left + 52, size.top + 12),
                       CRect(size.left + 57, size.top, size.left + 69, size.top + 12), Velum::kDrawFilledAndStroked),
      effect_(effect),
      antiAliasOn_(effect && effect->isAntiAliasOn()) {}

bool CAdditionalSystemPageView::toggle() {
    // Flips the effect's present state and not the cached one, which a chunk load may have
    // outdated since the view was made.
    antiAliasOn_ = !(effect_ && effect_->isAntiAliasOn());
    if (effect_) effect_->setAntiAlias(antiAliasOn_);
    return true;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    if (frame_)
        frame_->setReadoutText(boxRect().pointInside(where) ? (antiAliasOn_ ? "Anti Alias: On" : "Anti Alias: Off")
                                                            : "");
    return Velum::kMouseEventHandled;
}

}  // namespace Tonelift
