/*
 * Builds the display's tab strip, its sequencer page and its envelope pages, whose views lie over
 * one another and are switched by visibility. Page 0 is the sequencer and page e + 1 is envelope
 * e, whose Mode parameter picks between curve and steps. A click on the strip goes through
 * setSelectedPage, while selectTab also updates the strip for other callers. After every block the
 * audio thread passes play positions to the shown views in updatePositions, consulting atomic
 * copies of their visibility, and applyPendingDirty turns the marks into redraws at idle.
 */
#include "effects/glaciate/editor/CMainDisplay.h"

#include <cmath>

#include "effects/glaciate/editor/CEnvelopeDisplay.h"
#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFreezStepEnvelope.h"
#include "effects/glaciate/editor/CModView.h"
#include "effects/glaciate/editor/CSideView.h"
#include "effects/glaciate/editor/CStepSequencer.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Velum {

using namespace Glaciate;

namespace {

constexpr CColor kFrameLineColor(161, 163, 193, 60);
constexpr CColor kSwitchBackColor(45, 49, 73, 255);
constexpr CColor kSwitchOnColor(181, 230, 29, 165);
constexpr CColor kSwitchOffColor(161, 163, 193, 120);

bool insideInclusive(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

CRect inset(const CRect& r, double d) { return CRect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

// Envelope 0 is the answer when no other row matches, which is why the search starts at 1.
int32_t envelopeOfModeParameter(int32_t index) {
    for (int32_t e = 1; e < CMainDisplay::kEnvelopeCount; ++e)
        if (Glaciate::envelopeRow(e, Glaciate::kEnvMode) == index) return e;
    return 0;
}

}  // namespace

// The tab strip.

const char* const CDisplayTopMenu::kCaptions[kTabCount] = {"Seq",    "Time",   "Pitch", "Misc 1",
                                                           "Misc 2", "Misc 3", "Misc 4"};
const char* const CDisplayTopMenu::kReadouts[kTabCount] = {
    "Sequencer",       "Time Envelope",   "Pitch Envelope",  "Misc Envelope 1",
    "Misc Envelope 2", "Misc Envelope 3", "Misc Envelope 4",
};

CDisplayTopMenu::CDisplayTopMenu(const CRect& rect, CFXGlaciate* effect, CMainDisplay* owner)
    : CView(rect), effect_(effect), owner_(owner) {
    deliverChangesOnOwnThread(this);
    const double w = rect.getWidth(), h = rect.getHeight();
    // A whole-number tab width keeps the tabs equal and their edges on half pixels. With a width
    // of 353, f is 50: the first tab runs from 3.5 to 50.5 and the second from 53.5 to 100.5.
    const double f = std::trunc(w / kTabCount);
    const double t = std::trunc(0.7 * h);
    const double g = (h - t) / 2;
    for (int32_t i = 0; i < kTabCount; ++i)
        tabRects_[i] = CRect(rect.left + std::floor(3 + i * f) + 0.5, rect.top + std::floor(g) + 0.5,
                             rect.left + std::floor(1 + (i + 1) * f) - 0.5, rect.top + std::floor(g + t) - 0.5);
    const CRect& first = tabRects_[0];
    // The on/off switch is a small square at the right end of the "Seq" tab, inside that tab's own
    // rectangle.
    switchRect_ = inset(CRect(first.right - t, first.top, first.right, first.top + t), 1.0);
    selected_ = owner_ ? owner_->getSelectedPage() : 1;
    switchParameter_ = effect_ ? effect_->getParameter(kSeqOnOff) : nullptr;
    if (switchParameter_) {
        // The starting state is read here; later changes come in through parameterChanged.
        sequencerOn_ = switchParameter_->getValue() > 0.5f ? 1 : 0;
        switchParameter_->addListener(this, false);
    }
}

CDisplayTopMenu::~CDisplayTopMenu() {
    if (switchParameter_) switchParameter_->removeListener(this);
}

int32_t CDisplayTopMenu::findItem(const CPoint& where) const {
    // The switch overlaps the first tab, so it must be tested first or a click on it would count
    // as a tab click.
    if (insideInclusive(switchRect_, where)) return kSwitch;
    for (int32_t i = 0; i < kTabCount; ++i)
        if (insideInclusive(tabRects_[i], where)) return i;
    return kNothing;
}

void CDisplayTopMenu::draw(CDrawContext* context) {
    if (!context) return;
    for (int32_t i = 0; i < kTabCount; ++i) {
        drawTabButton(context, tabRects_[i], kCaptions[i], i == selected_, i == hover_, 1);
        // The switch is painted straight after the first tab, so it lies on top of it.
        if (i != 0) continue;
        context->setFrameColor(kSwitchBackColor);
        context->setFillColor(kSwitchBackColor);
        context->drawRoundRect(switchRect_, 2.0f, kDrawFilledAndStroked);
        context->setFillColor(sequencerOn_ ? kSwitchOnColor : kSwitchOffColor);
        context->drawRoundRect(inset(switchRect_, 1.0), 1.0f, kDrawFilled);
    }
    setDirty(false);
}

void CDisplayTopMenu::showReadout() {
    if (!frame_) return;
    if (hover_ == kNothing) {
        frame_->setReadoutText("");
    } else if (hover_ == kSwitch) {
        char text[Halyard::kDisplayTextSize] = {};
        if (switchParameter_) switchParameter_->formatValue(switchParameter_->getValue(), text, 3);
        frame_->setReadoutText(text);
    } else {
        frame_->setReadoutText(kReadouts[hover_]);
    }
}

CMouseEventResult CDisplayTopMenu::onMouseDown(CPoint& where, const CMouseButtons&) {
    const int32_t item = findItem(where);
    if (item == kSwitch) {
        // Only the parameter is set here; sequencerOn_ follows when the change comes back through
        // parameterChanged. The selected tab stays the same.
        if (switchParameter_) switchParameter_->setValue(sequencerOn_ ? 0.0f : 1.0f);
    } else if (item >= 0) {
        selected_ = item;
    }
    if (owner_) {
        owner_->setSelectedPage(selected_);
        // The page is read back because the display ignores a page out of range, and the strip
        // must show the page really in force.
        selected_ = owner_->getSelectedPage();
        owner_->setDirty(true);
    }
    setDirty(true);
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseUp(CPoint&, const CMouseButtons&) {
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseMoved(CPoint& where, const CMouseButtons&) {
    const int32_t item = findItem(where);
    // Moves within the same item end here, so the read-out and the redraw happen only when the
    // item under the mouse changes.
    if (item == hover_) return kMouseEventHandled;
    hover_ = item;
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseExited(CPoint&, const CMouseButtons&) {
    hover_ = kNothing;
    showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

void CDisplayTopMenu::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter && parameter == switchParameter_) sequencerOn_ = switchParameter_->getValue() > 0.5f ? 1 : 0;
    setDirty(true);
}

// The display.

CMainDisplay::CMainDisplay(const CRect& rect, CFXGlaciate* effect, CFrame* frame)
    : CViewContainer(rect, frame, nullptr), effect_(effect) {
    deliverChangesOnOwnThread(this);
    const double W = rect.getWidth(), H = rect.getHeight();
    frameRect_ = onPixelCentres(CRect(0, 0, W, H));
    // Set before the strip is created, because the strip's constructor asks this display for its
    // selected page.
    selectedPage_ = 1;

    topMenu_ = new CDisplayTopMenu(CRect(0, 0, W - 3, 20), effect_, this);
    addView(topMenu_);
    sequencer_ = new CStepSequencer(CRect(0, 18, W, H), effect_, frame);
    addView(sequencer_);

    libFXGlaciate* engine = effect_ ? effect_->engine() : nullptr;
    // The curve and steps take about four fifths of the width and the side view the rest: at a
    // width of 400 the curve ends at 319 and the side view starts at 320.
    const double x0 = 0.8 * W - 1;
    for (int32_t e = 0; e < kEnvelopeCount; ++e) {
        EnvelopePage& page = pages_[e];
        // From envelope 2 on, the curve stops 30 pixels short of the bottom, where the modulation
        // view begins. At a height of 200 it ends at 170, against 200 for the first two envelopes.
        const double J = e < 2 ? H - 18 : H - 48;
        page.model = engine ? engine->getEnvelope(e) : nullptr;

        page.modulation = new CModView(CRect(0, H - 30, W, H), effect_, e);
        addView(page.modulation);
        page.curve = new CEnvelopeDisplay(CRect(0, 18, x0, 18 + J), effect_, e);
        addView(page.curve);
        Halyard::ParameterProperty* stepCount =
            effect_ ? effect_->getParameter(Glaciate::envelopeRow(e, Glaciate::kEnvNumSteps)) : nullptr;
        // Envelope 1 is Pitch, the one page whose step view gets the label strip.
        page.steps = new CFreezStepEnvelope(CRect(2, 19, x0, 16 + J), e, stepCount, e == 1);
        if (engine) page.steps->setModel(engine->getStepTable(e));
        addView(page.steps);
        page.side = new CSideView(CRect(x0 + 1, 19, W, H - 29), frame, effect_, this, e);
        addView(page.side);

        modeParameters_[e] = effect_ ? effect_->getParameter(Glaciate::envelopeRow(e, Glaciate::kEnvMode)) : nullptr;
        if (modeParameters_[e]) modeParameters_[e]->addListener(this, true);
    }
    // Runs after the loop because it reads the views and Mode parameters of every envelope.
    applyVisibility();
    topMenu_->setSelected(selectedPage_);
    topMenu_->setDirty(true);
    setDirty(true);
}

CMainDisplay::~CMainDisplay() {
    // The parameters hold pointers to this display, so each registration made in the constructor
    // is undone here.
    for (Halyard::ParameterProperty* mode : modeParameters_)
        if (mode) mode->removeListener(this);
}

void CMainDisplay::show(CView* view, bool shown) {
    if (view && view->isVisible() != shown) view->setVisible(shown);
}

void CMainDisplay::showCurve(int32_t envelope, bool shown) {
    EnvelopePage& page = pages_[envelope];
    show(page.curve, shown);
    // The audio thread reads this copy in updatePositions instead of asking the view, so curve
    // visibility should change only through this method.
    page.curveShown.store(shown, std::memory_order_release);
}

void CMainDisplay::showSteps(int32_t envelope, bool shown) {
    EnvelopePage& page = pages_[envelope];
    show(page.steps, shown);
    page.stepsShown.store(shown, std::memory_order_release);
}

void CMainDisplay::applyVisibility() {
    show(sequencer_, selectedPage_ == 0);
    for (int32_t e = 0; e < kEnvelopeCount; ++e) {
        const bool s = selectedPage_ == e + 1;
        // A missing Mode parameter counts as 1, which shows the steps. Otherwise 0 shows the curve
        // and 1 the steps, and on an unselected page both are hidden.
        const float value = modeParameters_[e] ? modeParameters_[e]->getValue() : 1.0f;
        const int32_t m = int32_t(value);
        showCurve(e, s && m < 1);
        showSteps(e, s && m > 0);
        show(pages_[e].side, s);
        show(pages_[e].modulation, s);
    }
}

void CMainDisplay::setSelectedPage(int32_t page) {
    // A page out of range leaves the present one showing.
    if (page < 0 || page >= kPageCount) return;
    selectedPage_ = page;
    applyVisibility();
}

void CMainDisplay::selectTab(int32_t page) {
    if (page < 0 || page >= kPageCount) return;
    setSelectedPage(page);
    topMenu_->setSelected(selectedPage_);
    topMenu_->setDirty(true);
    setDirty(true);
}

void CMainDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The cast holds because this listener is registered only with ParameterProperty objects, the
    // Mode parameters.
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t e = envelopeOfModeParameter(p->parameterCode);
    // A change on a page that is not selected keeps both views hidden; applyVisibility reads the
    // mode again when the page is chosen. The side and modulation views do not depend on the mode.
    const bool s = e + 1 == selectedPage_;
    const int32_t m = int32_t(p->getValue());
    showCurve(e, s && m == 0);
    showSteps(e, s && m == 1);
}

void CMainDisplay::updatePositions(int32_t frames) {
    if (sequencer_) sequencer_->updatePlayingStep(frames);
    libFXGlaciate* engine = effect_ ? effect_->engine() : nullptr;
    for (int32_t e = 0; e < kEnvelopeCount; ++e) {
        EnvelopePage& page = pages_[e];
        // Hidden curves are skipped, so they cost the audio thread only this test.
        if (!page.curve || !page.curveShown.load(std::memory_order_acquire)) continue;
        // An edit holding the model's lock leaves the position of the last block.
        if (page.model) {
            int segment = -1;
            float fraction = -1.0f;
            if (page.model->tryGetPosition(&segment, &fraction)) {
                page.segment = segment;
                page.fraction = fraction;
            }
        }
        // This runs even when the lock was taken, with the kept position, so a shown curve
        // receives the frame count of each block.
        const CEnvelopeDisplay::PlayPosition shown = page.curve->delayPosition(page.segment, page.fraction, frames);
        page.curve->setPlayPosition(shown.segment, shown.fraction);
    }
    for (int32_t e = 0; e < kEnvelopeCount; ++e) {
        EnvelopePage& page = pages_[e];
        if (page.steps && engine && page.stepsShown.load(std::memory_order_acquire))
            page.steps->setPlayingStep(engine->getStepPosition(e));
    }
    // Several blocks between two idle calls set the same flag and end in one redraw.
    pendingDirty_.store(true, std::memory_order_release);
}

bool CMainDisplay::applyPendingDirty() {
    // The children come first because each has its own flag, which must be handled even when the
    // display's flag is clear. The result reports the display's flag alone.
    if (sequencer_) sequencer_->applyPendingDirty();
    for (EnvelopePage& page : pages_) {
        if (page.curve) page.curve->applyPendingDirty();
        if (page.steps) page.steps->applyPendingDirty();
    }
    if (!pendingDirty_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CMainDisplay::setVisible(bool visible) { CView::setVisible(visible); }

void CMainDisplay::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    // The background is painted first so that it does not cover the frame line.
    CViewContainer::drawBackgroundRect(context, rect);
    context->setLineWidth(1.0);
    context->setFrameColor(kFrameLineColor);
    context->drawRect(frameRect_, kDrawStroked);
}

}  // namespace Velum
