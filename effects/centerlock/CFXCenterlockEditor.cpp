/*
 * Builds the view by binding each control to a parameter property of the effect, so the controls
 * need no further wiring here. The button bitmap is shared across instances: each editor acquires
 * it when constructed and releases it when destroyed.
 */
#include "effects/centerlock/CFXCenterlockEditor.h"

#include <cstring>

#include "effects/centerlock/CFXCenterlock.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_ActionButton.h"

namespace Centerlock {

using Velum::CRect;

Velum::CBitmap* gOnOffButtonImage = nullptr;

namespace {

// The slope texts in table order: entry i selects Slope i.
constexpr const char* kSlopeTitles[kSlopeCount] = {"12", "24", "48", "96"};
constexpr Velum::CColor kMenuTextColor(250, 200, 60, 225);

constexpr Velum::SharedImageSlot kImages[] = {{&gOnOffButtonImage, "OnOff_Button.png"}};

}  // namespace

CFXCenterlockEditor::CFXCenterlockEditor(CFXCenterlock* effect) : CEffectEditor(effect), m_centerlock(effect) {
    // Comes before the null check so that the destructor's release is matched even without an
    // effect, and before the button below, which takes gOnOffButtonImage by value.
    Velum::acquireSharedImages(kImages);
    // Without an effect the view stays empty and both control getters return null.
    if (!effect) return;
    addBigParameterKnob(280, 112, 320, 237, effect->getParameter(kMix), false);
    addParameterKnob(166, 233, 218, 227, effect->getParameter(kSplitFreq), false, false);
    addParameterKnob(492, 243, 422, 227, effect->getParameter(kStereoLevel), false, false);
    if (Halyard::ParameterProperty* slope = effect->getParameter(kSlope)) {
        m_slopeMenu = new Velum::COptionMenu(CRect(320, 278, 380, 292), slope, kSlopeTitles, kSlopeCount);
        m_slopeMenu->setTransparency(true);
        m_slopeMenu->setFont(Velum::getDefaultFontDesc(), 12);
        m_slopeMenu->setFontColor(kMenuTextColor);
        addView(m_slopeMenu);
    }
    if (Halyard::ParameterProperty* listen = effect->getParameter(kListenMono)) {
        m_listenButton = new Velum::Velum_ActionButton(CRect(171, 279, 203, 308), listen, gOnOffButtonImage,
                                                       kButtonStateHeight, true, 1.0f);
        addView(m_listenButton);
    }
}

CFXCenterlockEditor::~CFXCenterlockEditor() {
    // The views go first, since the Listen button was given the shared bitmap that the next call
    // releases.
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

Velum::CView* CFXCenterlockEditor::newCopy() const {
    auto* copy = newSizedCopy(m_centerlock);
    copy->setPresetName(const_cast<CFXCenterlockEditor*>(this)->getPresetName());
    return copy;
}

}  // namespace Centerlock
