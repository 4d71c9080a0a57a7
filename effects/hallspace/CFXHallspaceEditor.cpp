/*
 * Builds the Hallspace editor from dials, value texts, switches and the room display, and keeps
 * the pre-delay and Mix controls in step with two switches. The constructor acquires the shared
 * images before any control is given one, subscribes to Sync and Send Mode, then adds controls for
 * the parameters it finds. Later notices arrive in parameterChanged, which moves the pre-delay
 * dial and text between the free and the note parameter and enables or disables the Mix text. The
 * destructor unsubscribes first and releases the images last.
 */
#include "effects/hallspace/CFXHallspaceEditor.h"

#include <cstring>

#include "effects/shared/EditorControls.h"
#include "effects/hallspace/CFXHallspace.h"
#include "effects/hallspace/CFXHallspaceControls.h"
#include "effects/hallspace/CFXHallspaceDisplay.h"
#include "velum/CBitmap.h"
#include "velum/CDualSlider.h"
#include "velum/CFontDesc.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace Hallspace {

using Velum::CBitmap;
using Velum::CColor;
using Velum::CRect;

CBitmap* gDialFilmstripImage = nullptr;
CBitmap* gLEDSliderImage = nullptr;
CBitmap* gSliderImage = nullptr;
CBitmap* gHorizDipImage = nullptr;
CBitmap* gOnOffButtonImage = nullptr;

namespace {

// The constructor acquires and the destructor releases with this same table, one release for each
// acquire, so the images can be shared between editors.
constexpr Velum::SharedImageSlot kImages[] = {
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gLEDSliderImage, "LEDSlider.png"},
    {&gSliderImage, "Slider.png"},
    {&gHorizDipImage, "HorizDip.png"},
    {&gOnOffButtonImage, "OnOff_Button.png"},
};

constexpr int32_t kFilmstripFrames = 128;
constexpr int32_t kNormalDialFrames = 65;
constexpr int32_t kSyncedSteps = 8;
const CColor kTextColor(250, 200, 60, 225);

struct DialRow {
    int32_t parameter, knobX, knobY, textX, textY;
    bool wide;
};
// Left column texts start 67 pixels left of their dial (262 - 195), right column texts 27 pixels
// right of it (443 - 416); each text starts 3 pixels below its dial's top.
constexpr DialRow kDialRows[] = {
    {kModulation, 262, 254, 195, 257, false}, {kDiffusion, 251, 291, 184, 294, false},
    {kDamping, 261, 329, 194, 332, false},    {kERMix, 416, 254, 443, 257, true},
    {kMonoLevel, 427, 291, 454, 294, false},  {kStereoLevel, 417, 329, 444, 332, false},
};

// An on/off button 32 x 29.
Velum::Velum_ActionButton* onOffButton(double x, double y, Halyard::ParameterProperty* p) {
    return Velum::newOnOffButton(CRect(x, y, x + 32, y + 29), p, gOnOffButtonImage);
}

Velum::Velum_ActionButton* dipSwitch(double x, double y, Halyard::ParameterProperty* p) {
    return new Velum::Velum_ActionButton(CRect(x, y, x + 16, y + 22), p, gHorizDipImage, 22, false, 1.0f);
}

}  // namespace

CFXHallspaceEditor::CFXHallspaceEditor(CFXHallspace* effect) : CEffectEditor(effect), m_hallspace(effect) {
    Velum::acquireSharedImages(kImages);
    if (m_hallspace) {
        m_sync = parameter(kPreDelaySync);
        m_sendMode = m_hallspace->getSendModeProperty();
        if (m_sync) m_sync->addListener(this, true);
        m_sendMode->addListener(this, true);
    }
    // The pre-delay controls start on the parameter that Sync selects at this moment; without a
    // Sync parameter that is the free one.
    const bool synced = m_sync && m_sync->getValue() > 0.5f;
    Halyard::ParameterProperty* preDelay = parameter(synced ? kPreDelaySynced : kPreDelay);

    if (m_sync) addView(onOffButton(127, 193, m_sync));
    if (preDelay) {
        m_preDelayDial = static_cast<Velum::Velum_AnimKnob*>(
            addStripKnob(156, 197, preDelay, false, normalDialImage(), kNormalDialFrames));
        // The step count is set whatever Sync is; parameterChanged only switches the stepping on
        // or off.
        if (m_preDelayDial) m_preDelayDial->setStepCount(kSyncedSteps);
        m_preDelayText = new CFXHallspace_BeatTimeEdit(CRect(209, 205, 269, 219), nullptr, 0, "", preDelay);
        styleValueText(m_preDelayText);
        // The offer is bounded in milliseconds whatever Sync is.
        m_preDelayText->setRangeParameter(parameter(kPreDelay));
        m_preDelayText->setSync(synced);
        addView(m_preDelayText);
    }
    if (m_hallspace) {
        m_display = new CFXHallspaceDisplay(CRect(134, 61, 564, 190), m_hallspace);
        addView(m_display);
    }
    addParameterKnob(291, 197, 344, 205, parameter(kDecay), false, false);
    addParameterKnob(426, 197, 479, 205, parameter(kSize), false, false);
    if (Halyard::ParameterProperty* mix = parameter(kMix); mix && bigDialImage()) {
        CBitmap* strip = bigDialImage();
        // The strip stacks its frames vertically, so a strip 12800 pixels high gives a dial 100
        // pixels high; the dial's rectangle follows the bitmap, not a fixed size.
        const double frameHeight = strip->getHeight() / kFilmstripFrames;
        Velum::Velum_AnimKnob::CInfo info;
        info.size = CRect(280, 234, 280 + strip->getWidth(), 234 + frameHeight);
        info.parameter = mix;
        info.subPixmaps = kFilmstripFrames;
        info.heightOfOneImage = frameHeight;
        info.bitmap = strip;
        info.fineFactor = 10.0f;
        info.circularHitArea = true;
        info.hitRadius = 60.0f;
        info.animate = true;
        addView(new CFXHallspace_BigDial(info, m_sendMode));
        m_mixText = new CHallspaceTextEdit(CRect(320, 357, 380, 371), 0, "", nullptr, 0, mix);
        m_mixText->setFont(Velum::getDefaultFontDesc(), 12);
        m_mixText->setFontColor(kTextColor);
        m_mixText->setBackColor(CColor(0, 0, 0, 255));
        m_mixText->setHoriAlign(1);
        m_mixText->setMaxLength(200);
        m_mixText->setEditFontSize(12);
        addView(m_mixText);
    }
    // No test for missing parameters is needed here, because addDialKnob returns at once on null.
    for (const DialRow& row : kDialRows)
        addDialKnob(row.knobX, row.knobY, row.textX, row.textY, parameter(row.parameter), false, false, nullptr,
                    row.wide);
    if (Halyard::ParameterProperty* p = parameter(kModType)) addView(dipSwitch(177, 253, p));
    if (Halyard::ParameterProperty* p = parameter(kFilterMode)) addView(dipSwitch(261, 364, p));
    Halyard::ParameterProperty *low = parameter(kLowCut), *high = parameter(kHighCut);
    // One slider edits both cuts, so it is added only when both parameters exist.
    if (low && high)
        addView(new Velum::CDualSlider(CRect(196, 389, 507, 428), CRect(201, 390, 498, 408), CRect(208, 394, 496, 429),
                                       4, 3, 3, low, high, gLEDSliderImage, gSliderImage));
    if (Halyard::ParameterProperty* p = parameter(kMixMode)) addView(dipSwitch(423, 364, p));
    if (m_sendMode) addView(onOffButton(564, 50, m_sendMode));
    // Called by hand to give the Mix text its starting state: the subscription above was made
    // while m_mixText was still null, and parameterChanged ignores Send Mode until the text
    // exists.
    if (m_sendMode) parameterChanged(m_sendMode);
}

CFXHallspaceEditor::~CFXHallspaceEditor() {
    // Notices stop before the views go, since parameterChanged writes to the dial and texts that
    // removeAll takes away.
    if (m_sync) m_sync->removeListener(this);
    if (m_sendMode) m_sendMode->removeListener(this);
    removeAll(true);
    m_preDelayDial = nullptr;
    m_preDelayText = nullptr;
    m_mixText = nullptr;
    m_display = nullptr;
    // The images go last because the controls were built with pointers to them.
    Velum::releaseSharedImages(kImages);
}

void CFXHallspaceEditor::addDialKnob(int32_t knobX, int32_t knobY, int32_t textX, int32_t textY,
                                     Halyard::ParameterProperty* p, bool detent, bool beatTime,
                                     Velum::Velum_AnimKnob** knobOut, bool wide) {
    if (!p) return;
    CView* knob = addStripKnob(knobX, knobY, p, detent, gDialFilmstripImage, kFilmstripFrames);
    if (knobOut) *knobOut = static_cast<Velum::Velum_AnimKnob*>(knob);
    // A wide text at 443, 257 spans 443 to 523 across and 257 to 271 down.
    const CRect textRect(textX, textY, textX + (wide ? 80 : 60), textY + 14);
    Velum::Velum_TextEdit* text = beatTime ? new Velum::Velum_BeatTimeEdit(textRect, nullptr, 0, "", p)
                                           : new Velum::Velum_TextEdit(textRect, 0, "", nullptr, 0, p);
    styleValueText(text);
    addView(text);
}

void CFXHallspaceEditor::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed) return;
    // The cast gives the address of the base part, which is what the notice carries. A null member
    // never matches, as changed is not null here.
    if (changed == static_cast<Halyard::IPluginParameter*>(m_sync) && m_preDelayDial && m_preDelayText) {
        const bool synced = m_sync->getValue() > 0.5f;
        Halyard::ParameterProperty* p = parameter(synced ? kPreDelaySynced : kPreDelay);
        if (!p) return;
        // Dial and text must change parameter together, or one would go on editing the value that
        // Sync has just switched away from.
        m_preDelayDial->setStepped(synced);
        m_preDelayDial->setParameter(p);
        m_preDelayText->setParameter(p);
        m_preDelayText->setSync(synced);
        // This comes after both controls are bound, so that a parameter with its flag set calls
        // its listeners with the new binding in place.
        if (p->notifyFlag.load()) p->notifyListeners();
        m_preDelayDial->setDirty(true);
    } else if (changed == static_cast<Halyard::IPluginParameter*>(m_sendMode) && m_mixText) {
        // Exactly 0.5 still counts as off, as it does for Sync.
        m_mixText->setEnabled(m_sendMode->getValue() <= 0.5f);
        m_mixText->setDirty(true);
    }
}

}  // namespace Hallspace
