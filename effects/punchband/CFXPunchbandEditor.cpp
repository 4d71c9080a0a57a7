/*
 * Builds the editor's views over shared images and the effect's parameters, then keeps them
 * current by two paths. Meter traces arrive on the audio thread in updateMeters and are handed to
 * the display, sliders and LED rings. Changes of the split frequency arrive in parameterChanged,
 * which enables or greys the band views. Both paths find the views through m_band, whose slots
 * addBand fills and which may hold null.
 */
#include "effects/punchband/CFXPunchbandEditor.h"

#include <cstring>

#include "effects/punchband/CFXPunchband.h"
#include "effects/shared/DialWithTextEdit.h"
#include "halyard/IdleList.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"

namespace Punchband {

using Velum::CRect;

SharedImages gImages;

namespace {

// The constructor acquires and the destructor releases by this one table, which keeps the two in
// step. The greyed slots name the same files as the normal ones but are separate, as the
// constructor desaturates them.
constexpr Velum::SharedImageSlot kImageSlots[] = {
    {&gImages.onOff, "OnOff_Button.png"},
    {&gImages.solo, "Solo.png"},
    {&gImages.onOffSmall, "ButtonOnOffSmall.png"},
    {&gImages.dialStrip, "DialFilmstrip.png"},
    {&gImages.link, "ButtonLink.png"},
    {&gImages.sliderLed, "SliderLED.png"},
    {&gImages.sliderHandle, "SliderHandle.png"},
    {&gImages.sliderHandleGreyed, "SliderHandle.png"},
    {&gImages.singleLed, "SingleLED.png"},
    {&gImages.dialLed, "DialLED.png"},
    {&gImages.dialLedGreyed, "DialLED.png"},
};

// Insets (left, top, right, bottom) of the mouse area and dark overlay.
const CRect kOnOffInset(6, 2, 9, 4);
const CRect kLinkInset(2, 3, 2, 3);

// Handed to the shared dial helper as its factory, so that the value texts it makes are of this
// module's class.
Velum::Velum_TextEdit* makeValueText(const CRect& size, Halyard::ParameterProperty* parameter) {
    return new CPunchbandTextEdit(size, parameter);
}

// The insets shrink the rectangle from all four sides: (136, 230, 168, 248) with kOnOffInset gives
// (142, 232, 159, 244).
CRect insetBy(const CRect& r, const CRect& by) {
    return CRect(r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom);
}

}  // namespace

CFXPunchbandEditor::CFXPunchbandEditor(CFXPunchband* effect) : CEffectEditor(effect), m_punchband(effect) {
    Halyard::IdleList::setInterval(kIdleIntervalMs);
    // The resource pack needs to be open only while the images are acquired; it is closed again
    // before any view is built.
    Velum::openModuleResourcePack();
    for (const Velum::SharedImageSlot& s : kImageSlots) Velum::acquireSharedObject(s.slot, s.name);
    // The greyed copies turn grey once, when first made: no other editor holds them yet.
    for (Velum::CBitmap* greyed : {gImages.sliderHandleGreyed, gImages.dialLedGreyed})
        if (greyed && greyed->getNbReference() == 1)
            greyed->desaturateRect(CRect(0, 0, greyed->getWidth(), greyed->getHeight()), 1.0f);
    Velum::closeModuleResourcePack();
    // Without an effect the editor stays empty, but it already holds the images, so the destructor
    // releases them in this case too.
    if (!effect) return;

    m_display = new CPunchbandDisplay(CRect(140, 94, 140 + 418, 94 + 120), effect->getParameter(kSplitFreq), effect);
    addView(m_display);
    m_splitDial = addStripKnob(340, 270, effect->getParameter(kSplitFreq), false, gImages.dialStrip, kDialStripFrames);
    if (Halyard::ParameterProperty* split = effect->getParameter(kSplitFreq)) {
        m_splitText = new CPunchbandTextEdit(CRect(320, 297, 380, 311), split);
        styleValueText(m_splitText);
        addView(m_splitText);
    }
    addBand(0);
    addBand(1);
    // The buttons stand 68 apart: the attack link spans 301 to 330, the sustain link 369 to 398.
    for (int32_t k = 0; k < 2; ++k)
        m_links[k] = addButton(CRect(301 + 68 * k, 355, 301 + 68 * k + 29, 373), effect->getLinkParameter(k),
                               gImages.link, &kLinkInset);

    // The split frequency must stay at index 2, where parameterChanged looks for it.
    m_watched[0] = effect->getParameter(kB1Enabled);
    m_watched[1] = effect->getParameter(kB2Enabled);
    m_watched[2] = effect->getParameter(kSplitFreq);
    // Set before the listeners are added, so that no change comes in by another route. The views
    // exist by now, as parameterChanged goes through them.
    deliverChangesOnOwnThread(this);
    for (Halyard::ParameterProperty* p : m_watched)
        if (p) p->addListener(this, true);
}

// Listening ends first, so that no change reaches views being removed. The views then go before
// the images they were given.
CFXPunchbandEditor::~CFXPunchbandEditor() {
    for (Halyard::ParameterProperty* p : m_watched)
        if (p) p->removeListener(this);
    removeAll(true);
    Velum::releaseSharedImages(kImageSlots);
}

// Gives null when the parameter is missing, and the callers store that as it is. The button
// rectangles used here are 18 high, matching kButtonImageHeight. An inset narrows both the
// clickable area and the overlay, not the view itself.
CPunchbandActionButton* CFXPunchbandEditor::addButton(const CRect& size, Halyard::ParameterProperty* parameter,
                                                      Velum::CBitmap* image, const CRect* overlayInset) {
    if (!parameter) return nullptr;
    auto* button = new CPunchbandActionButton(size, parameter, image, kButtonImageHeight, true, 1.0f);
    if (overlayInset) {
        const CRect area = insetBy(size, *overlayInset);
        button->setMouseableArea(area);
        button->setOverlayRect(area);
    }
    addView(button);
    return button;
}

// The references are slots of m_band, so both views land where updateMeters and parameterChanged
// look.
void CFXPunchbandEditor::addDialWithTextEdit(Velum::CView*& dial, Velum::CView*& text, int32_t dialX, int32_t dialY,
                                             int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter) {
    const Velum::DialWithTextEdit made =
        Velum::addDialWithTextEdit(*this, dialX, dialY, textX, textY, parameter, false, false, &makeValueText);
    dial = made.dial;
    text = made.text;
}

void CFXPunchbandEditor::addBand(int32_t b) {
    CFXPunchband* fx = m_punchband;
    // Band 2 has the layout of band 1 moved down: its on/off button starts at 230 + 102 = 332.
    const int32_t d = kBandOffset * b;
    Velum::CView** views = m_band[b];
    views[kOnOff] =
        addButton(CRect(136, 230 + d, 168, 248 + d), fx->getParameter(enabledRow(b)), gImages.onOffSmall, &kOnOffInset);
    views[kSolo] = addButton(CRect(529, 230 + d, 561, 248 + d), fx->getParameter(soloRow(b)), gImages.solo, nullptr);
    CPunchbandSenseSlider::CInfo slider;
    slider.size = CRect(154, 221 + d, 154 + 377, 221 + d + 39);
    slider.parameter = fx->getParameter(senseRow(b));
    slider.bar = gImages.sliderLed;
    slider.handle = gImages.sliderHandle;
    slider.greyedHandle = gImages.sliderHandleGreyed;
    slider.trigger = gImages.singleLed;
    views[kSlider] = new CPunchbandSenseSlider(slider);
    addView(views[kSlider]);
    // Each ring is added before its dial, whose corner at 254, 259 lies inside the ring's
    // rectangle starting at 245, 249.
    views[kAttackRing] = new CLEDGainRing(CRect(245, 249 + d, 305, 304 + d), gImages.dialLed, gImages.dialLedGreyed,
                                          kLedFrames, fx->getParameter(attackRow(b)), false);
    addView(views[kAttackRing]);
    views[kSustainRing] = new CLEDGainRing(CRect(395, 249 + d, 455, 304 + d), gImages.dialLed, gImages.dialLedGreyed,
                                           kLedFrames, fx->getParameter(sustainRow(b)), true);
    addView(views[kSustainRing]);
    addDialWithTextEdit(views[kAttackDial], views[kAttackText], 254, 259 + d, 183, 266 + d,
                        fx->getParameter(attackRow(b)));
    addDialWithTextEdit(views[kSustainDial], views[kSustainText], 404, 259 + d, 457, 266 + d,
                        fx->getParameter(sustainRow(b)));
}

// Must match the trace layout the effect uses: kTraceCount pointers for each band, one band after
// the other.
void CFXPunchbandEditor::updateMeters(float* const* channels, int32_t frames) {
    if (!channels) return;
    if (m_display) m_display->meterBlock();
    // The effect's rate: the views' frame may be going away on the GUI thread.
    const float rate = m_punchband ? m_punchband->getSampleRate() : 0.0f;
    for (int32_t b = 0; b < 2; ++b) {
        float* const* band = channels + TransientDetector::kTraceCount * b;
        // The casts here are unchecked and rely on addBand putting exactly these classes into the
        // slots. Changing the class of a slot means changing its cast too.
        if (auto* s = static_cast<CPunchbandSenseSlider*>(m_band[b][kSlider]))
            s->meterBlock(band[TransientDetector::kTransient], frames, rate);
        if (auto* r = static_cast<CLEDGainRing*>(m_band[b][kAttackRing]))
            r->meterBlock(band[TransientDetector::kAttack], frames, rate);
        if (auto* r = static_cast<CLEDGainRing*>(m_band[b][kSustainRing]))
            r->meterBlock(band[TransientDetector::kSustain], frames, rate);
    }
}

void CFXPunchbandEditor::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p || p != m_watched[2]) return;
    // A split at or above kOneBandSplit leaves one band running: the views of band 2 are greyed,
    // those of band 1 stay enabled.
    const bool oneBand = p->getValue() >= kOneBandSplit;
    for (int32_t b = 0; b < 2; ++b)
        for (Velum::CView* v : m_band[b])
            if (v) v->setEnabled(b == 0 || !oneBand);
    // Has to follow the loop, which has just enabled this button along with the rest of band 1.
    // Solo has no second band to silence while one band runs.
    if (Velum::CView* solo = m_band[0][kSolo]) solo->setEnabled(!oneBand);
}

// The copy works on the same effect, so both editors show and change the same parameters. The
// const_cast is there because newCopy is const and getPresetName is called on a non-const editor.
Velum::CView* CFXPunchbandEditor::newCopy() const {
    auto* copy = newSizedCopy(m_punchband);
    copy->setPresetName(const_cast<CFXPunchbandEditor*>(this)->getPresetName());
    return copy;
}

}  // namespace Punchband
