/*
 * Builds the effect's control panel, with one speed knob serving two parameters and three stacked
 * pages for the two envelopes and the follower, and keeps it in step with the effect. Edits go
 * straight to the effect. In the other direction the audio side calls updateEnvelopeViews and
 * feedFollower, which leave values and raise flags, and idle later collects them and marks the
 * views for redrawing. That split keeps drawing work out of the audio call, so new feedback from
 * process should take the same route.
 */
#include "effects/mouthform/CFXMouthformEditor.h"

#include <cmath>
#include <cstring>

#include "effects/mouthform/CFXMouthform.h"
#include "effects/mouthform/MouthformViews.h"
#include "velum/CBitmap.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_MiniDial.h"

namespace Mouthform {

using Velum::CColor;
using Velum::CRect;

Velum::CBitmap* gOnOffButtonImage = nullptr;

namespace {

constexpr int32_t kNormalDialFrames = 65;
constexpr double kPageWidth = 417.0;
constexpr double kDialWidth = 64.0;  // trunc(417 / 6) - 5
// Five dials at this step fill 0 to 340 with gaps of 5, and the next step, 345, is where the
// envelope length menu starts.
constexpr double kDialStep = 69.0;
constexpr const char* kRoutingTitles[5] = {"Mix", "Vowel", "Form.", "Off.", "Robot."};
const CColor kCurveColour(161, 163, 193, 120);
const CColor kTraceColour(161, 163, 193, 120);
const CColor kTraceFill(161, 163, 193, 130);
const CColor kLevelColour(162, 152, 43, 225);

struct KnobRow {
    int32_t row, x, textX;
};
constexpr KnobRow kKnobs[] = {{kMix, 179, 170}, {kFormant, 329, 320}, {kOffset, 404, 395}, {kRobotize, 479, 470}};

struct SideDial {
    int32_t row;
    const char* title;
    double top;
    bool detent;
};
// The tops are 34 apart and each dial is 24 high, which leaves gaps of 10 beside the follower
// display.
constexpr SideDial kFollowerDials[] = {{kFollowerAttack, "Attack", 20, false},
                                       {kFollowerRelease, "Release", 54, false},
                                       {kFollowerArea, "Area", 88, false},
                                       {kFollowerBoost, "Boost", 122, true}};

// The pages share this one rectangle, 417 wide to match kPageWidth, so showPages has to hide those
// not in use. Views added to a page are placed from its own corner, not from the editor's.
Velum::CViewContainer* transparentPage() {
    auto* page = new Velum::CViewContainer(CRect(141, 110, 558, 315), nullptr);
    page->setTransparency(true);
    return page;
}

constexpr Velum::SharedImageSlot kImages[] = {{&gOnOffButtonImage, "OnOff_Button.png"}};

}  // namespace

CFXMouthformEditor::CFXMouthformEditor(CFXMouthform* effect) : CEffectEditor(effect), m_effect(effect) {
    // Has to come before the sync button is made, because the button is given the image pointer
    // that this call fills in.
    Velum::acquireSharedImages(kImages);
    m_sync = parameter(kSpeedSync);
    const bool synced = m_sync && m_sync->getValue() > 0.5f;

    // The knob and its text start on whichever speed row sync selects; parameterChanged points
    // both at the other row when sync is switched.
    if (Halyard::ParameterProperty* speed = parameter(synced ? kSpeedSynced : kSpeed)) {
        m_speedKnob = static_cast<Velum::Velum_AnimKnob*>(
            addStripKnob(240, 326, speed, false, normalDialImage(), kNormalDialFrames));
        m_speedText = new Velum::Velum_TextEdit(CRect(245, 378, 305, 392), 0, "", nullptr, 0, speed);
        styleValueText(m_speedText);
        addView(m_speedText);
    }
    for (const KnobRow& k : kKnobs) addParameterKnob(k.x, 326, k.textX, 378, parameter(k.row), false, false);
    if (m_speedKnob) m_speedKnob->setStepCount(kSpeedSteps);
    if (m_sync) {
        auto* button =
            new Velum::Velum_ActionButton(CRect(282, 335, 314, 364), m_sync, gOnOffButtonImage, 29, true, 1.0f);
        button->setMouseableArea(CRect(290, 343, 306, 356));
        addView(button);
    }
    m_switch = new CMouthformDisplaySwitch(CRect(141, 95, 434, 111), this);
    addView(m_switch);

    // Play and zoom are parameters of the editor itself, outside the effect's table, and getChunk
    // does not save them. Play takes its starting value from the effect, so reopening the editor
    // shows the current state.
    m_play.setName("Play");
    m_play.setId("PLAY");
    m_play.parameterCode = kPlayTag;
    m_play.setDisplayType(Halyard::kDisplaySwitch);
    m_play.setMin(0.0f);
    m_play.setMax(1.0f);
    m_play.setValue(m_effect && m_effect->isPlayOn() ? 1.0f : 0.0f);
    m_playButton = new CMouthformButton(CRect(518, 95, 558, 111), nullptr, kPlayTag, "Play", &m_play);
    addView(m_playButton);
    if (Halyard::ParameterProperty* offset = parameter(kTimeOffset)) {
        m_timeOffsetDial = new CFXMouthformDial(CRect(493, 93, 513, 113), offset, true);
        addView(m_timeOffsetDial);
    }
    addView(new CFXMouthformLabel(CRect(433, 93, 498, 113), "Time Offset"));

    m_zoom.setName("Zoom Scope");
    m_zoom.setId("ZOOM");
    m_zoom.parameterCode = kZoomTag;
    m_zoom.setMin(0.0f);
    m_zoom.setMax(1.0f);
    m_zoom.setSkew(-10.0f);
    m_zoom.setValue(0.65f);

    m_pages[kEnvelope1Page] = makeEnvelopePage(0);
    m_pages[kEnvelope2Page] = makeEnvelopePage(1);
    m_pages[kFollowerPage] = makeFollowerPage();
    for (Velum::CViewContainer* page : m_pages) addView(page);
    setActivePage(0);

    // Listeners are attached after the views are built, because parameterChanged reaches into the
    // speed knob, its text and the follower display.
    if (m_sync) m_sync->addListener(this, true);
    m_zoom.addListener(this, true);
    m_play.addListener(this, true);
    refreshEnvelopeViews();
}

CFXMouthformEditor::~CFXMouthformEditor() {
    m_zoom.removeListener(this);
    m_play.removeListener(this);
    if (m_sync) m_sync->removeListener(this);
    // The views go while the play and zoom parameters they point to still exist as members, and
    // before the shared images they draw with are released.
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

// Relies on the five routing rows of a source being consecutive and in the order of
// kRoutingTitles; reordering the parameter table would put titles on the wrong dials. A missing
// parameter leaves a gap, since x comes from the index.
void CFXMouthformEditor::addRoutingDials(Velum::CViewContainer* page, int32_t firstRow) {
    for (int32_t j = 0; j < 5; ++j) {
        Halyard::ParameterProperty* p = parameter(firstRow + j);
        if (!p) continue;
        const double x = kDialStep * j;
        // The vowel amounts only move forward.
        page->addView(new CCircDial(CRect(x, 181, x + kDialWidth, 205), p, kRoutingTitles[j], j != 1, true));
    }
}

Velum::CViewContainer* CFXMouthformEditor::makeEnvelopePage(int32_t n) {
    Velum::CViewContainer* page = transparentPage();
    if (m_effect) {
        // The display is given the effect's own envelope, not a copy, so the effect has to outlive
        // it.
        auto* view = new CMouthformEnvelopeDisplay(CRect(0, 0, kPageWidth, 180), &m_effect->envelope(n));
        view->setBeatMode(true);
        view->setCurveStyle(kCurveColour, 3.0f);
        view->setSpareValue1(1.0f);
        view->setSpareValue2(0.0f);
        view->setTempo(m_effect->getTempo());
        // Read back from the view instead of from the effect, so that it records what the view
        // really holds; updateEnvelopeViews compares it with the effect's tempo.
        m_shownTempo[n] = view->getTempo();
        view->setLengthQuarters(m_effect->getEnvelopeLengthEntry(m_effect->getEnvelopeLengthIndex(n)).quarters);
        m_envelopeViews[n] = view;
        page->addView(view);
    }
    addRoutingDials(page, n == 0 ? kEnv1ToMix : kEnv2ToMix);
    // The tag carries the envelope number, which valueChanged recovers by subtraction. Entries are
    // added in table order, so a menu position is also a length index.
    auto* menu = new CDisplayOptionMenu(CRect(345, 181, 409, 205), this, kEnvelopeMenuTag + n, "Env. Size");
    for (int32_t i = 0; i < kEnvelopeLengthCount; ++i) menu->addEntry(envelopeLength(i).name);
    m_lengthMenus[n] = menu;
    page->addView(menu);
    return page;
}

Velum::CViewContainer* CFXMouthformEditor::makeFollowerPage() {
    Velum::CViewContainer* page = transparentPage();
    m_followerView = new CMouthformEnvelopeFollowerDisplay(CRect(69, 5, 415, 180));
    CScrollingWaveRenderer& r = m_followerView->renderer();
    // Index 0 colours the boosted signal and index 1 the follower level.
    r.setLineColor(kTraceColour, 0);
    r.setFillColor(kTraceFill, 0);
    r.setLineColor(kLevelColour, 1);
    r.setFillColor(kLevelColour, 1);
    page->addView(m_followerView);
    addRoutingDials(page, kFollowerToMix);
    Velum::Velum_MiniDial::CInfo zoom;
    zoom.size = zoom.rect = CRect(370, 184, 470, 204);
    zoom.parameter = &m_zoom;
    zoom.tag = kZoomTag;
    zoom.label = "Zoom";
    zoom.textColor = CColor(161, 163, 193, 200);
    m_zoomDial = static_cast<Velum::Velum_MiniDial*>(zoom.createObject());
    if (m_zoomDial) page->addView(m_zoomDial);
    for (const SideDial& d : kFollowerDials)
        if (Halyard::ParameterProperty* p = parameter(d.row))
            page->addView(new CCircDial(CRect(0, d.top, kDialWidth, d.top + 24), p, d.title, false, d.detent));
    return page;
}

void CFXMouthformEditor::showPages() {
    for (int32_t i = 0; i < kPageCount; ++i)
        if (m_pages[i]) m_pages[i]->setVisible(i == m_activePage);
    if (m_switch) m_switch->showActive(m_activePage);
}

void CFXMouthformEditor::setActivePage(int32_t page) {
    // An unknown page falls back to the first. The choice is written through to the effect, where
    // getChunk saves it.
    m_activePage = page >= 0 && page < kPageCount ? page : 0;
    if (m_effect) m_effect->setActivePage(m_activePage);
    showPages();
}

void CFXMouthformEditor::setVisible(bool visible) {
    CFXGenericEditor::setVisible(visible);
    // The effect's page may have changed while the editor was hidden, for instance through a
    // loaded state, so it is read again before the pages are shown.
    if (m_effect) m_activePage = m_effect->getActivePage();
    showPages();
}

void CFXMouthformEditor::editorOpened() {
    CFXGenericEditor::editorOpened();
    idle();
}

void CFXMouthformEditor::refreshEnvelopeViews() {
    if (!m_effect) return;
    for (int32_t n = 0; n < 2; ++n) {
        const int32_t index = m_effect->getEnvelopeLengthIndex(n);
        if (CMouthformEnvelopeDisplay* view = m_envelopeViews[n]) {
            // The display keeps its own picture of the points, so it is rebuilt after the effect
            // swaps or rescales a list. Zoom returns to 1 because the old view may not suit the
            // new length.
            view->rebuildFromModel();
            view->setLengthQuarters(m_effect->getEnvelopeLengthEntry(index).quarters);
            view->setZoomFactor(1.0f);
        }
        if (m_lengthMenus[n]) {
            m_lengthMenus[n]->setCurrent(index);
            m_lengthMenus[n]->setDirty(true);
        }
    }
}

void CFXMouthformEditor::idle() {
    if (!m_effect) return;
    // Each exchange takes a request and clears it in one step, so one raised while this runs is
    // kept for the next call. A full refresh comes first, and the tempo and play position are then
    // applied to the rebuilt views.
    if (m_refreshPending.exchange(false, std::memory_order_acq_rel)) {
        refreshEnvelopeViews();
        setActivePage(m_effect->getActivePage());
    }
    // 0 means no tempo is waiting, which works as a marker because the effect holds its tempo to
    // at least 20.
    const float tempo = m_pendingTempo.exchange(0.0f);
    for (int32_t n = 0; n < 2; ++n) {
        CMouthformEnvelopeDisplay* view = m_envelopeViews[n];
        if (!view) continue;
        if (tempo > 0.0f) {
            view->setTempo(tempo);
            m_shownTempo[n] = view->getTempo();
            view->setZoomFactor(1.0f);
        }
    }
    if (m_envelopesMoved.exchange(false, std::memory_order_acq_rel))
        for (int32_t n = 0; n < 2; ++n)
            if (CMouthformEnvelopeDisplay* view = m_envelopeViews[n]) {
                view->setPlayPosition(m_playSegment[n], m_playFraction[n]);
                view->setDirty(true);
            }
    if (m_followerFed.exchange(false, std::memory_order_acq_rel) && m_followerView) m_followerView->setDirty(true);
}

void CFXMouthformEditor::updateEnvelopeViews() {
    if (!m_effect) return;
    const int32_t page = m_effect->getActivePage();
    for (int32_t n = 0; n < 2; ++n) {
        CMouthformEnvelopeDisplay* view = m_envelopeViews[n];
        // Pages 0 and 1 double as envelope numbers, so only the envelope on show is tracked, and
        // on the follower page neither is.
        if (!view || page != n) continue;
        if (m_shownTempo[n] != m_effect->getTempo()) m_pendingTempo = m_effect->getTempo();
        int32_t segment = -1;
        float fraction = 0.0f;
        // If another thread holds the list, the marker stays where it is until a later block.
        if (!m_effect->envelope(n).tryGetPosition(&segment, &fraction)) continue;
        m_playSegment[n] = segment;
        m_playFraction[n] = fraction;
        // Raised after the segment and fraction are stored: the release here pairs with the
        // acquire in idle, which therefore sees both values.
        m_envelopesMoved.store(true, std::memory_order_release);
    }
}

void CFXMouthformEditor::feedFollower(const float* left, const float* right, const float* level, int32_t frames) {
    if (!m_followerView || frames < 1) return;
    const float* pair[2] = {left, right};
    // Samples go into the renderer straight away, but marking the view for redrawing is left to
    // idle.
    m_followerView->renderer().pushSamples(pair, level, frames, -1);
    m_followerFed.store(true, std::memory_order_release);
}

void CFXMouthformEditor::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed) return;
    if (changed == static_cast<Halyard::IPluginParameter*>(m_sync)) {
        const bool on = m_sync->getValue() > 0.5f;
        Halyard::ParameterProperty* p = parameter(on ? kSpeedSynced : kSpeed);
        if (!p || !m_speedKnob) return;
        // The single knob changes its stepping and drag distance along with its parameter, since
        // the synced row picks divisions and the free row a continuous speed.
        m_speedKnob->setStepped(on);
        m_speedKnob->setDragRange(on ? kSyncedDragPixels : kFreeDragPixels);
        m_speedKnob->setParameter(p);
        if (m_speedText) m_speedText->setParameter(p);
        if (p->notifyFlag.load()) p->notifyListeners();
        m_speedKnob->setDirty(true);
    } else if (changed == static_cast<Halyard::IPluginParameter*>(&m_zoom)) {
        if (m_followerView) m_followerView->setTimeWindow(followerWindowMs(m_zoom.getValue()));
    } else if (changed == static_cast<Halyard::IPluginParameter*>(&m_play) && m_effect) {
        const bool on = m_play.getValue() > 0.5f;
        // Read before setPlay so that only a change from on to off resets the effect; a repeated
        // off does not rewind the envelopes again.
        const bool was = m_effect->isPlayOn();
        m_effect->setPlay(on);
        if (was && !on) m_effect->reset();
    }
}

void CFXMouthformEditor::valueChanged(Velum::CControl* control) {
    if (!control || !m_effect) return;
    const int32_t n = control->getTag() - kEnvelopeMenuTag;
    // The pointer is compared as well as the tag, so another control with a tag in this range
    // cannot change a length.
    if (n < 0 || n > 1 || control != static_cast<Velum::CControl*>(m_lengthMenus[n])) return;
    m_effect->setEnvelopeLength(n, m_lengthMenus[n]->getCurrentIndex());
    if (CMouthformEnvelopeDisplay* view = m_envelopeViews[n]) {
        view->rebuildFromModel();
        // The index is asked for again instead of taken from the menu because setEnvelopeLength
        // clamps it. The rebuild is needed as the same call moved the points in time.
        view->setLengthQuarters(m_effect->getEnvelopeLengthEntry(m_effect->getEnvelopeLengthIndex(n)).quarters);
        view->setZoomFactor(1.0f);
    }
}

}  // namespace Mouthform
