/*
 * Lays out the gate's controls around the scope and passes audio and zoom changes on to it. The
 * constructor acquires the shared images before it builds the controls that draw with them, and
 * the destructor removes the views before it releases those images. The zoom is not one of the
 * effect's parameters: the editor holds it, listens to it and turns its value into the scope's
 * time window. The system page's check box works on the effect directly and keeps its own copy of
 * the state for drawing.
 */
#include "effects/hushdoor/CFXHushdoorEditor.h"

#include <cmath>
#include <cstring>

#include "effects/hushdoor/CFXHushdoor.h"
#include "effects/hushdoor/CHushdoorDisplay.h"
#include "effects/shared/EditorControls.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_MiniDial.h"

namespace Hushdoor {

using Velum::CBitmap;
using Velum::CColor;
using Velum::CPoint;
using Velum::CRect;

CBitmap* gOnOffButtonImage = nullptr;
CBitmap* gDialFilmstripImage = nullptr;

namespace {
// Has to agree with the frame count of "DialFilmstrip.png" in the module's image table, or the
// dials would show slices of two frames.
constexpr int32_t kShapeDialFrames = 128;
constexpr double kButtonWidth = 32.0;
constexpr double kButtonHeight = 29.0;
constexpr float kZoomSkew = -10.0f;

// The constructor and the destructor pass this same table, so what an editor acquires is also what
// it releases.
constexpr Velum::SharedImageSlot kImages[] = {
    {&gOnOffButtonImage, "OnOff_Button.png"},
    {&gDialFilmstripImage, "DialFilmstrip.png"},
};

// "NormalDial.png" knobs with their value texts.
struct Knob {
    int32_t parameter, x, y, textX, textY;
    bool beatTime;
};
constexpr Knob kThresholdKnob{kThreshold, 302, 84, 358, 97, true};
constexpr Knob kMixKnob{kMix, 294, 356, 285, 321, false};
constexpr Knob kAttackKnob{kAttack, 229, 326, 165, 321, true};
constexpr Knob kReleaseKnob{kRelease, 429, 326, 475, 321, true};
constexpr Knob kHoldKnob{kHold, 364, 356, 355, 321, true};

const CRect kScopeRect(141, 140, 141 + 418, 140 + 162);
const CRect kZoomRect(513, 140, 513 + 100, 140 + 20);
const CPoint kSidechainButton(268, 90);
const CPoint kSysPageSwitch(175, 146);

constexpr const char* kDeClickReadout = "Enable for De-Clicking while Attack Time";
}  // namespace

CFXHushdoorEditor::CFXHushdoorEditor(CFXHushdoor* effect) : CEffectEditor(effect), hushdoor_(effect) {
    // Has to come first: the strip knobs and the side-chain button below are handed the pointers'
    // values, not their addresses.
    Velum::acquireSharedImages(kImages);

    auto knob = [&](const Knob& k) {
        addParameterKnob(k.x, k.y, k.textX, k.textY, parameter(k.parameter), false, k.beatTime);
    };
    knob(kThresholdKnob);
    knob(kMixKnob);
    knob(kAttackKnob);
    knob(kReleaseKnob);
    addStripKnob(138, 317, parameter(kAttackShape), false, gDialFilmstripImage, kShapeDialFrames);
    addStripKnob(541, 317, parameter(kReleaseShape), false, gDialFilmstripImage, kShapeDialFrames);
    knob(kHoldKnob);

    // Without the parameter the button is left out and the rest of the editor is still built.
    if (Halyard::ParameterProperty* sidechain = parameter(kSidechain))
        addView(Velum::newOnOffButton(CRect(kSidechainButton.x, kSidechainButton.y, kSidechainButton.x + kButtonWidth,
                                            kSidechainButton.y + kButtonHeight),
                                      sidechain, gOnOffButtonImage));

    display_ = new CHushdoorDisplay(kScopeRect, hushdoor_);
    addView(display_);

    addView(Velum::newZoomDial(kZoomRect, zoom_, "Zoom", kZoomCode, CColor(255, 255, 255, 255)));
    Velum::setUpEditorParameter(zoom_, kZoomCode, "ZOOM", "Zoom Scope", kZoomSkew, kDefaultZoom);
    zoom_.addListener(this, true);
}

// The listener goes first, so that a zoom change cannot reach the editor while its views are being
// removed.
CFXHushdoorEditor::~CFXHushdoorEditor() {
    zoom_.removeListener(this);
    removeAll(true);
    display_ = nullptr;
    Velum::releaseSharedImages(kImages);
}

Velum::CView* CFXHushdoorEditor::newCopy() const { return newSizedCopy(hushdoor_); }

void CFXHushdoorEditor::parameterChanged(Halyard::IPluginParameter* p) {
    // A higher zoom shows less time: 0 gives 7500 ms, the default 0.65 gives 0.35 * 7400 + 100 =
    // 2690 ms, and 1 gives 100 ms.
    if (p == &zoom_ && display_) display_->renderer().setTimeWindow(timeWindowOf(zoom_.getValue()));
}

Velum::CView* CFXHushdoorEditor::createAdditionalSysPageView(int32_t index) {
    return index == 0 ? new CAdditionalSystemPageView(kSysPageSwitch, hushdoor_) : nullptr;
}

void CFXHushdoorEditor::pushDisplaySamples(const float* const* pair, const float* gains, int32_t frames) {
    if (display_) display_->pushSamples(pair, gains, frames);
}

void CFXHushdoorEditor::markScope() {
    if (display_) display_->setDirty(true);
}

CAdditionalSystemPageView::CAdditionalSystemPageView(const CPoint& where, CFXHushdoor* effect)
    : CSysPageCheckBox(CRect(where.x, where.y, where.x + 65.0, where.y + 22.0), "De-Click",
                       CRect(where.x, where.y, where.x + 45.0, where.y + 10.0),
                       CRect(where.x + 50.0, where.y, where.x + 62.0, where.y + 12.0), Velum::kDrawFilled),
      effect_(effect),
      on_(effect && effect->getDeClick()) {}

// Asks the effect for the state instead of inverting on_, which may be out of date if the switch
// was changed elsewhere. With on_ false but De-Click on in the gate, a click turns it off. Without
// an effect nothing changes and the result is false.
bool CAdditionalSystemPageView::toggle() {
    if (!effect_) return false;
    const bool on = !effect_->getDeClick();
    effect_->setDeClick(on);
    on_ = on;
    return true;
}

Velum::CMouseEventResult CAdditionalSystemPageView::onMouseEntered(CPoint&, const Velum::CMouseButtons&) {
    if (frame_) frame_->setReadoutText(kDeClickReadout);
    return Velum::kMouseEventHandled;
}

}  // namespace Hushdoor
