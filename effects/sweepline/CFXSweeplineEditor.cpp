/*
 * Builds the editor's five stacked pages and keeps them in step with the effect. Most controls
 * work directly on their parameters; the size menus and the EQ's Reset and Flip buttons come back
 * through valueChanged, and changes of the length, offset and Play parameters through
 * parameterChanged. The effect's audio call feeds only the page named by m_shownPage, which is -1
 * while the editor is hidden. A refresh asked for from another thread is noted in m_refreshPending
 * and carried out by idle on the editor's own thread.
 */
#include "effects/sweepline/CFXSweeplineEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/sweepline/CSweeplineEQDisplay.h"
#include "effects/sweepline/CEnvelopeDisplay.h"
#include "effects/sweepline/CFXSweepline.h"
#include "effects/sweepline/CModPageListView.h"
#include "effects/sweepline/CSweeplineLFOShapeView.h"
#include "effects/sweepline/SweeplineWidgets.h"
#include "effects/shared/CFFTRenderer.h"
#include "velum/Velum_ActionButton.h"

namespace Sweepline {

// Filled through kImages by the editor's constructor and released by its destructor, so it is
// usable only while an editor exists.
Velum::CBitmap* gHorizDipImage = nullptr;

namespace {

using Velum::CViewContainer;

// The order must follow the page indices, since the switch and m_pages share one numbering.
constexpr const char* kPageNames[CFXSweeplineEditor::kPageCount] = {"Env. 1", "Env. 2", "EQ", "LFO 1", "LFO 2"};
constexpr double kPageWidth = 416.0;
constexpr double kPageHeight = 212.0;
constexpr int32_t kSlopeStateHeight = 22;

struct DialEntry {
    const char* name;
    int32_t row;
};
// Per envelope: row 1 then row 2, three columns each.
constexpr DialEntry kEnvelopeDials[2][6] = {
    {{"LPF Cut", kEnv1ToLPCut},
     {"HPF Cut", kEnv1ToHPCut},
     {"Pan", kEnv1ToPan},
     {"LPF Res", kEnv1ToLPRes},
     {"HPF Res", kEnv1ToHPRes},
     {"Vol", kEnv1ToVolume}},
    {{"EQ1 Freq", kEnv2ToEQ1Freq},
     {"EQ1 Gain", kEnv2ToEQ1Gain},
     {"EQ1 Q", kEnv2ToEQ1Q},
     {"EQ2 Freq", kEnv2ToEQ2Freq},
     {"EQ2 Gain", kEnv2ToEQ2Gain},
     {"EQ2 Q", kEnv2ToEQ2Q}},
};
constexpr int32_t kEnvelopeState[2] = {kEnv1State, kEnv2State};
constexpr int32_t kEnvelopeLength[2] = {kEnv1Length, kEnv2Length};
constexpr int32_t kEnvelopePingPong[2] = {kEnv1PingPong, kEnv2PingPong};

// Follows the row order of the LFO amounts starting at kLFO1ToLPCut, because createLFOPage pairs
// name and parameter by the same index. It differs from the order of the envelope dials.
constexpr const char* kSliderNames[12] = {"LPF Cut",  "LPF Res",  "HPF Cut", "HPF Res",  "Pan",      "Vol",
                                          "EQ1 Freq", "EQ1 Gain", "EQ1 Q",   "EQ2 Freq", "EQ2 Gain", "EQ2 Q"};
// Left to right along the bottom. The slope switches in createViews are placed to fit this order,
// so a change here moves the knobs away from their switches.
constexpr int32_t kKnobRows[7] = {kMix, kLPCutoff, kLPResonance, kHPCutoff, kHPRes, kPan, kVolume};

// A button tied to a parameter needs no tag or listener. The momentary ones pass no parameter and
// are told apart by their tag in valueChanged.
ControlInfo buttonInfo(const CRect& rect, const char* label, const char* description, ParameterProperty* parameter,
                       int32_t tag = -1, bool momentary = false, Velum::CControlListener* listener = nullptr) {
    ControlInfo info;
    info.rect = rect;
    info.label = label;
    info.description = description;
    info.tag = tag;
    info.parameter = parameter;
    info.momentary = momentary;
    info.listener = listener;
    return info;
}

constexpr Velum::SharedImageSlot kImages[] = {{&gHorizDipImage, "HorizDip.png"}};

}  // namespace

// m_play is the editor's own switch, not one of the effect's parameters, and mirrors independent
// play. It gets its starting value before the editor listens, so building the editor does not
// write that value back to the effect.
CFXSweeplineEditor::CFXSweeplineEditor(CFXSweepline* effect) : CEffectEditor(effect), m_effect(effect) {
    Velum::acquireSharedImages(kImages);

    m_play.setDisplayType(Halyard::kDisplaySwitch);
    m_play.parameterCode = kPlayCode;
    m_play.setId("PLAY");
    m_play.setName("Play");
    m_play.setMin(0.0f);
    m_play.setMax(1.0f);
    m_play.setHostFlag(false);
    m_play.setValue(m_effect && m_effect->isIndependentPlay() ? 1.0f : 0.0f);
    // Changes from other threads reach the editor at the GUI thread's next idle.
    deliverChangesOnOwnThread(this);
    m_play.addListener(this, true);
    if (m_effect) {
        m_timeOffset = parameter(kTimeOffset);
        for (int32_t e = 0; e < 2; ++e) m_envLength[e] = parameter(kEnvelopeLength[e]);
        for (ParameterProperty* p : {m_timeOffset, m_envLength[0], m_envLength[1]})
            if (p) p->addListener(this, true);
    }
    setMouseEnabled(true);
    // Comes after the parameter lookups above, because the offset dial and size menus are built on
    // m_timeOffset and m_envLength.
    createViews();
}

// Listeners go first, so no change can reach a dial or menu that is already deleted. The images
// are released after the views that draw with them.
CFXSweeplineEditor::~CFXSweeplineEditor() {
    m_play.removeListener(this);
    for (ParameterProperty* p : {m_timeOffset, m_envLength[0], m_envLength[1]})
        if (p) p->removeListener(this);
    removeAll(true);
    Velum::releaseSharedImages(kImages);
}

void CFXSweeplineEditor::createViews() {
    m_pageSwitch = new CSweeplineDisplaySwitch(CRect(140, 94, 410, 112), this, nullptr, kPageCount, kPageNames);
    addView(m_pageSwitch);
    addView(new CSweeplineButton(buttonInfo(CRect(438, 94, 476, 112), "Play", "Play", &m_play)));
    m_timeOffsetDial =
        new CSweeplineDial(CRect(481, 94, 559, 114), "Time Offset", nullptr, 0, m_timeOffset, true, true);
    m_timeOffsetDial->setStepped(true);
    m_timeOffsetDial->setWholeValues(true);
    addView(m_timeOffsetDial);

    // The pages share one rectangle and start hidden; setActivePage shows the chosen one.
    for (CViewContainer*& page : m_pages) {
        page = new CViewContainer(CRect(141, 114, 141 + kPageWidth, 114 + kPageHeight), nullptr);
        page->setVisible(false);
        page->setTransparency(true);
        addView(page);
    }
    createEnvelopePage(0);
    createEnvelopePage(1);
    createEQPage();
    createLFOPage(0);
    createLFOPage(1);

    for (int32_t i = 0; i < 7; ++i)
        addParameterKnob(119 + 70 * i, 335, 110 + 70 * i, 387, parameter(kKnobRows[i]), false, false);
    // Each slope switch sits between a filter's cutoff and resonance knobs. The low-pass one at
    // 232 falls between the knob positions 180 and 250, the high-pass one at 372 between 320 and
    // 390.
    for (const auto& [x, row] : {std::pair{232.0, kLPSlope}, std::pair{372.0, kHPSlope}})
        if (ParameterProperty* p = parameter(row))
            addView(new Velum::Velum_ActionButton(CRect(x, 330, x + 16, 352), p, gHorizDipImage, kSlopeStateHeight,
                                                  false, 1.0f));

    // Passes the starting lengths on to the envelope displays and the step count to the offset
    // dial. It has to wait until the dial and both envelope pages exist.
    for (int32_t e = 0; e < 2; ++e)
        if (m_sizeMenus[e]) valueChanged(m_sizeMenus[e]);
    // The page a state loaded before the editor existed asked for.
    if (m_effect) m_page = m_effect->editorPage();
    setActivePage(m_page);
}

// Builds one envelope page. Without an effect the page stays empty; without a model only the
// display is left out, and the later users of m_envelopeDisplays check for that.
void CFXSweeplineEditor::createEnvelopePage(int32_t e) {
    CViewContainer* page = m_pages[kPageEnvelope1 + e];
    if (!page || !m_effect) return;
    if (libFX::libFXPingPongEnvelope* model = m_effect->getEnvelope(e)) {
        auto* display = new CEnvelopeDisplay(CRect(0, 0, kPageWidth, 162), m_effect, model, e);
        display->setBeatMode(true);
        display->setTempo(m_effect->getTempo());
        display->setCurveStyle(display->getCurveColour(), 3.0f);
        m_envelopeDisplays[e] = display;
        page->addView(display);
    }

    // A column is 104 pixels and a dial 94 wide. Three columns hold the dials and the fourth, from
    // 312, the buttons and the size menu. Dial 4 lands in column 1 of the second row, at x 104 and
    // y 190.
    const double column = int32_t(kPageWidth * 0.25);
    const double dialWidth = column - 10.0, dialHeight = 22.0;
    const double rowTop[2] = {165.0, 165.0 + 25.0};
    for (int32_t i = 0; i < 6; ++i) {
        const double x = column * (i % 3), y = rowTop[i / 3];
        page->addView(new CSweeplineDial(CRect(x, y, x + dialWidth, y + dialHeight), kEnvelopeDials[e][i].name, nullptr,
                                         0, parameter(kEnvelopeDials[e][i].row), true, true));
    }
    char pingPong[64], onOff[64];
    std::snprintf(pingPong, sizeof pingPong, "Envelope %d PingPong Mode", int(e + 1));
    std::snprintf(onOff, sizeof onOff, "Envelope %d On/Off", int(e + 1));
    page->addView(new CSweeplineButton(
        buttonInfo(CRect(313, 168, 363, 184), "PingPong", pingPong, parameter(kEnvelopePingPong[e]))));
    page->addView(
        new CSweeplineButton(buttonInfo(CRect(365, 168, 415, 184), "On", onOff, parameter(kEnvelopeState[e]))));

    ParameterProperty* length = m_envLength[e];
    // The user data is the name array the effect attached when it registered its parameters. With
    // no length parameter the menu gets no entries.
    const auto* names = length ? static_cast<const char* const*>(length->getUserData()) : nullptr;
    auto* menu = new CSweeplineOptionMenu(CRect(312, 190, 416, 212), length, "Env. Size", names,
                                          names ? kEnvelopeLengthPositions : 0);
    // The position is set before the listener, so valueChanged does not run on a half-built page;
    // createViews calls it for both menus later.
    menu->setCurrent(m_effect->getEnvelopeLengthIndex(e));
    menu->setTag(kLengthTags[e]);
    menu->setListener(this);
    m_sizeMenus[e] = menu;
    page->addView(menu);
}

void CFXSweeplineEditor::createEQPage() {
    CViewContainer* page = m_pages[kPageEQ];
    if (!page) return;
    const double bottom = kPageHeight - 22.0;
    // Gives the edges 0.5, 0.5, 416.5 and 189.5, on half pixels, with a height of 189.
    const CRect display(std::floor(0.0) + 0.5, std::floor(0.0) + 0.5, std::floor(kPageWidth + 1.0) - 0.5,
                        std::floor(bottom) - 0.5);
    CSweeplineEQDisplay::CInfo info;
    info.size = display;
    info.onOffParameter = parameter(kEQState);
    info.bandCount = 2;
    // One missing amount is enough to leave the display out, as happens when the effect has no
    // engine. The buttons are still made, and valueChanged checks for the display before using it.
    bool complete = m_effect != nullptr;
    for (int32_t band = 0; band < 2; ++band) {
        // Frequency, gain and Q of a band are neighbouring rows, so the second band starts three
        // rows after the first.
        const int32_t first = kEQ1Frequency + 3 * band;
        Velum::EQDisplayBand& b = info.bands[band];
        b.frequency = parameter(first);
        b.gain = parameter(first + 1);
        b.q = parameter(first + 2);
        float** amounts[3] = {&b.frequencyModulation, &b.gainModulation, &b.qModulation};
        for (int32_t i = 0; i < 3; ++i) {
            *amounts[i] = m_effect ? m_effect->getModulationAmount(first + i) : nullptr;
            complete = complete && *amounts[i];
        }
    }
    // The display reads the modulation amounts for as long as it lives.
    if (complete) {
        m_eqDisplay = new CSweeplineEQDisplay(info);
        page->addView(m_eqDisplay);
    }

    const double height = display.getHeight();
    const double step = int32_t(kPageWidth * 0.125);
    // With the height of 189 the buttons run from 193 to 209, just under the display.
    const double top = height + 1.0 + 3.0, end = 22.0 + height + 1.0 - 3.0;
    page->addView(new CSweeplineButton(
        buttonInfo(CRect(1, top, step - 1, end), "Reset", "Reset EQ", nullptr, kResetTag, true, this)));
    page->addView(new CSweeplineButton(buttonInfo(CRect(step + 1, top, 2 * step - 1, end), "Flip", "Flip EQ on X-Axis",
                                                  nullptr, kFlipTag, true, this)));
    page->addView(new CSweeplineButton(buttonInfo(CRect(365, top, 415, end), "On", "EQ On/Off", parameter(kEQState))));
}

void CFXSweeplineEditor::createLFOPage(int32_t k) {
    CViewContainer* page = m_pages[kPageLFO1 + k];
    if (!page) return;
    // The second LFO repeats the first one's rows kLfoRows further on, so adding b to an LFO 1 row
    // serves both pages.
    const int32_t b = kLfoRows * k;
    const CRect inset(5, 5, kPageWidth - 5, kPageHeight - 5);
    const double insetWidth = inset.getWidth(), insetHeight = inset.getHeight();

    const double sliderWidth = double(0.32f * float(insetWidth)) - 5.0;
    // The inset is 202 high, so a row is about 17.11 pixels. Twelve rows end near 210.4, past the
    // inset but still inside the 212-pixel page.
    const double sliderHeight = double(float(insetHeight / 11.0 - 1.25));
    for (int32_t row = 0; row < 12; ++row) {
        SliderInfo info;
        info.parameter = parameter(kLFO1ToLPCut + b + row);
        info.rect = CRect(inset.left, inset.top + row * sliderHeight, inset.left + sliderWidth,
                          inset.top + row * sliderHeight + sliderHeight);
        info.name = kSliderNames[row];
        info.labelWidth = 45.0f;
        info.bipolar = info.detent = true;
        info.container = page;
        page->addView(new CSweeplineSlider(info));
    }

    const CRect shape(inset.left + sliderWidth + 7.0, inset.top + 1.0, inset.left + sliderWidth + 7.0 + 120.0,
                      inset.top + 1.0 + 83.0);
    const int32_t shapeRows[3] = {kLFO1Shape + b, kLFO1Phase + b, kLFO1Offset + b};
    if (m_effect) page->addView(new CSweeplineLFOShapeView(shape, m_effect, shapeRows));

    // The shape view is 83 high, which gives whole steps of 27 pixels. The three dials beside it
    // start at 10, 37 and 64.
    const double rowStep = int32_t((shape.bottom - shape.top) / 3.0);
    const double dialLeft = shape.right + 5.0;
    const double dialWidth = int32_t((inset.right - 5.0 - shape.right) * 0.5) * 1.2 - 5.0;
    auto dialRect = [&](double left, double width, int32_t row) {
        const double top = shape.top + 4.0 + rowStep * row;
        return CRect(left, top, left + width, top + 22.0);
    };
    auto* shapeDial = new CSweeplineDial(dialRect(dialLeft, dialWidth, 0), "Shape", nullptr, 0,
                                         parameter(kLFO1Shape + b), false, true);
    shapeDial->setWholeValues(true);
    shapeDial->setValueMenu(true);
    page->addView(shapeDial);
    page->addView(new CSweeplineDial(dialRect(dialLeft, dialWidth, 1), "Phase", nullptr, 0, parameter(kLFO1Phase + b),
                                     false, true));
    page->addView(new CSweeplineDial(dialRect(dialLeft, dialWidth, 2), "Offset", nullptr, 0, parameter(kLFO1Offset + b),
                                     true, true));

    const double onWidth = int32_t(insetWidth / 11.0);
    const double onLeft = 4.0 + inset.right - onWidth;
    page->addView(new CSweeplineButton(buttonInfo(CRect(onLeft, inset.top + 5.0, onLeft + onWidth, inset.top + 21.0),
                                                  "On", "LFO On/Off", parameter(kLFO1State + b))));

    const CRect speed = dialRect(dialLeft + dialWidth + 5.0, dialWidth / 1.3, 1);
    using Entry = CSweeplinePPChangingDial::Entry;
    // One dial gets the free rate, the synced rate and the sync switch. The effect converts
    // between the two rates when sync changes, so the speed carries over.
    page->addView(new CSweeplinePPChangingDial(speed, "Speed", nullptr, 0, Entry{parameter(kLFO1Rate + b)},
                                               Entry{parameter(kLFO1RateSynced + b), false, true, false},
                                               Entry{parameter(kLFO1Sync + b)}));
    const double syncTop = speed.top + rowStep - 3.0;
    page->addView(
        new CSweeplineButton(buttonInfo(CRect(speed.left - 5.0, syncTop, speed.left - 5.0 + 32.0, syncTop + 16.0),
                                        "Sync", "Speed Sync", parameter(kLFO1Sync + b))));

    // The list starts at 6 + 89 = 95, under the shape view, and ends at 210. The 129.92 is 0.32 of
    // the 406-pixel inset, so the right edge falls at 408. Without a handler the space stays
    // empty.
    if (CModHandler* handler = m_effect ? m_effect->getModHandler(k) : nullptr)
        page->addView(new CModPageListView(CRect(shape.left, shape.top + shape.bottom, insetWidth - 129.92 + shape.left,
                                                 insetHeight + 2.0 + shape.top),
                                           nullptr, handler));
}

void CFXSweeplineEditor::setActivePage(int32_t page) {
    // The unsigned cast turns a negative page into a huge number, so one comparison rejects both
    // ends.
    if (uint32_t(page) >= uint32_t(kPageCount)) return;
    m_page = page;
    for (int32_t i = 0; i < kPageCount && m_pages[i]; ++i) m_pages[i]->setVisible(i == page);
    if (m_pageSwitch) m_pageSwitch->select(page);
    // A hidden editor remembers its page in m_page but does not offer it to the audio feed.
    if (isVisible()) m_shownPage = page;
}

void CFXSweeplineEditor::setVisible(bool visible) {
    // The base call must come first, because setActivePage sets m_shownPage only if isVisible
    // already answers true.
    CViewContainer::setVisible(visible);
    m_shownPage = -1;
    if (visible) setActivePage(m_page);
}

Velum::CView* CFXSweeplineEditor::newCopy() const {
    auto* copy = new CFXSweeplineEditor(m_effect);
    copy->copyGenericState(*this);
    // The constructor opened the copy on the effect's stored page, which may differ from the page
    // shown here.
    copy->setActivePage(m_page);
    return copy;
}

void CFXSweeplineEditor::updateTimeOffsetSteps() {
    if (!m_timeOffsetDial) return;
    if (ParameterProperty* p = m_timeOffsetDial->getParameter()) {
        // Both ends count as steps: a range of -8 to 8 gives 17. The dial is then notified by
        // hand, since a new range need not bring a new value.
        m_timeOffsetDial->setStepCount(int32_t(p->getMax() - p->getMin()) + 1);
        m_timeOffsetDial->parameterChanged(p);
    }
}

// Turns the menu position into beats for the envelope display. A position outside the map leaves
// the length alone, but the offset dial is updated either way.
void CFXSweeplineEditor::applySizeMenu(int32_t e) {
    CSweeplineOptionMenu* menu = m_sizeMenus[e];
    if (!menu) return;
    const int32_t position = menu->getCurrentIndex(false);
    if (m_envelopeDisplays[e] && position >= 0 && position < kEnvelopeLengthPositions)
        m_envelopeDisplays[e]->setLength(noteValueToBeats(kEnvelopeLengthMap[position]));
    updateTimeOffsetSteps();
}

void CFXSweeplineEditor::valueChanged(Velum::CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    if (tag == kResetTag) {
        if (m_eqDisplay) m_eqDisplay->resetBands();
    } else if (tag == kFlipTag) {
        if (m_eqDisplay) m_eqDisplay->flipGains();
    } else if (tag == kLengthTags[0] || tag == kLengthTags[1]) {
        applySizeMenu(tag == kLengthTags[0] ? 0 : 1);
    }
}

void CFXSweeplineEditor::parameterChanged(Halyard::IPluginParameter* changed) {
    if (changed == static_cast<Halyard::IPluginParameter*>(&m_play)) {
        if (m_effect) m_effect->setIndependentPlay(m_play.getValue() > 0.5f);
        return;
    }
    for (int32_t e = 0; e < 2; ++e) {
        if (!m_envLength[e] || changed != static_cast<Halyard::IPluginParameter*>(m_envLength[e])) continue;
        // The 0.02 makes up for a float just under a whole position: 2.99 becomes 3.01 and is cut
        // to 3, not 2.
        if (m_sizeMenus[e]) m_sizeMenus[e]->setCurrent(int32_t(m_envLength[e]->getValue() + 0.02f));
        return;
    }
    if (m_timeOffset && changed == static_cast<Halyard::IPluginParameter*>(m_timeOffset)) updateTimeOffsetSteps();
}

// Brings points, size menus and the Play switch back in line after a load or reset. The envelopes
// are taken from the model first; applySizeMenu then sets their length and rebuilds them on that
// scale.
void CFXSweeplineEditor::refreshFromEffect() {
    for (int32_t e = 0; e < 2; ++e) {
        if (!m_envelopeDisplays[e] || !m_sizeMenus[e] || !m_effect) continue;
        m_envelopeDisplays[e]->rebuildFromModel();
        m_sizeMenus[e]->setValue(float(m_effect->getEnvelopeLengthIndex(e)));
        applySizeMenu(e);
    }
    if (m_effect) m_play.setValue(m_effect->isIndependentPlay() ? 1.0f : 0.0f);
}

// The effect checks loaded page numbers against its own constant, so the two counts have to agree.
static_assert(CFXSweepline::kEditorPageCount == CFXSweeplineEditor::kPageCount);

// Callable from any thread. Off the editor's thread it only records the page and raises the flag;
// the page is written first, so the idle that sees the flag finds it. A page out of range, such as
// the effect's -1, keeps the current one.
void CFXSweeplineEditor::requestRefresh(int32_t page) {
    if (uint32_t(page) < uint32_t(kPageCount)) m_page = page;
    if (!onOwnThread()) {
        m_refreshPending.store(true, std::memory_order_release);
        return;
    }
    // The refresh below covers any request still waiting. Clearing the flag before the work starts
    // means one that arrives meanwhile is kept for the next idle.
    m_refreshPending.store(false, std::memory_order_relaxed);
    refreshFromEffect();
    setActivePage(m_page);
    setDirty(true);
}

void CFXSweeplineEditor::idle() {
    if (m_refreshPending.exchange(false, std::memory_order_acq_rel)) requestRefresh();
}

void CFXSweeplineEditor::editorOpened() {
    CFXGenericEditor::editorOpened();
    // Takes a request made while the editor was closed at once, before the first regular idle.
    idle();
}

void CFXSweeplineEditor::feedDisplays(const StereoBuffers& out, int32_t frames) {
    if (frames <= 0) return;
    // Read once, so a page switch on the GUI thread cannot change the choice halfway through the
    // call.
    const int32_t shown = m_shownPage;
    if (shown == kPageEnvelope1 || shown == kPageEnvelope2) {
        // The page number is also the display index, which holds only while the two envelope pages
        // are numbered 0 and 1.
        if (CEnvelopeDisplay* display = m_envelopeDisplays[shown]) display->updatePlayPosition();
    } else if (shown == kPageEQ && m_eqDisplay) {
        m_eqDisplay->pushAnalyserSamples(&out, frames);
        m_eqDisplay->updateModulatedCurve();
        m_eqDisplay->setDirty(true);
    }
}

void CFXSweeplineEditor::setSampleRate(float rate) {
    // The EQ display is missing when its modulation amounts were, and its analyser is the only
    // view here that takes the rate.
    if (m_eqDisplay && m_eqDisplay->getAnalyser()) m_eqDisplay->getAnalyser()->sampleRate.store(rate);
}

}  // namespace Sweepline
