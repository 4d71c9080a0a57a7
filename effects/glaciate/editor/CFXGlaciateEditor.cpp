/*
 * Builds the effect's editor window, with the tabbed main display, the stop and reset buttons, the
 * knobs and the time read-out, and adds a record-time row to the system page. The four images are
 * module-wide pointers that must be acquired before the controls that take them are created and
 * released after those controls are gone. Calls for a tab or a record-time refresh may come from
 * another thread; they are then parked in atomics, and idle carries them out. Processed frame
 * counts are passed on to the main display, which moves the play positions.
 */
#include "effects/glaciate/editor/CFXGlaciateEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CGlaciateResetButton.h"
#include "effects/glaciate/editor/CMainDisplay.h"
#include "effects/glaciate/editor/CTimeDisplay.h"
#include "halyard/CSettingStore.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Glaciate {

using namespace Velum;

// Shared by the editors of this module: each editor acquires them in its constructor and releases
// them in its destructor, so the two calls must stay paired.
CBitmap* gStopButtonImage = nullptr;
CBitmap* gSegmentFontImage = nullptr;
CBitmap* gDialFilmstripImage = nullptr;
CBitmap* gButtonResetImage = nullptr;

namespace {

constexpr int32_t kDialFrames = 128;
constexpr CColor kPageColor(161, 163, 193, 200);
constexpr CColor kChoiceFillColor(161, 163, 193, 20);
constexpr CColor kMarkColor(161, 163, 193, 120);

const SharedImageSlot kImages[] = {
    {&gStopButtonImage, "StopButton.png"},
    {&gSegmentFontImage, "SegmentFont.png"},
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gButtonResetImage, "ButtonReset.png"},
};

CRect at(double l, double t, double w, double h) { return CRect(l, t, l + w, t + h); }

// Points on the right and bottom edges count as inside, so areas tested with this need a gap
// between them to avoid both matching one click.
bool insideInclusive(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// Loading the toolkit's shared faces closes every open pack, so they are loaded
// before the generic editor opens the module's pack for its dial strips.
CFXGlaciate* withFacesLoaded(CFXGlaciate* effect) {
    // Wrapping the constructor's argument makes this run before the base class constructor; a call
    // in the editor's own constructor body would come too late.
    getDefaultFontDesc();
    return effect;
}

double imageHeight(CBitmap* image) { return image ? image->getHeight() : 0.0; }

}  // namespace

// The record-time page.

const char* const CGlaciatebufferSize_Syspage::kChoiceTexts[kChoiceCount] = {
    "10 sec.", "20 sec.", "30 sec.", "1 Min.", "2 Min.", "5 Min.",
};

CGlaciatebufferSize_Syspage::CGlaciatebufferSize_Syspage(const CRect& rect, CFXGlaciate* effect)
    : CView(rect), effect_(effect) {
    const double l = rect.left, t = rect.top;
    labelRect_ = at(l, t + 2, 80, 15);
    choiceRect_ = at(l + 80, t + 2, 80, 15);
    buttonRect_ = at(l + 180, t + 2, 80, 15);
    // The menu has to exist before showChoice, which sets its current entry. It is not added as a
    // child view, so the destructor drops it by hand.
    menu_ = new COptionMenu(CRect(), nullptr, 0);
    // Without an effect the row shows index 3, "1 Min.".
    showChoice(effect_ ? effect_->recordSizeIndex() : 3);
}

CGlaciatebufferSize_Syspage::~CGlaciatebufferSize_Syspage() {
    if (menu_) menu_->forget();
    menu_ = nullptr;
}

// Updates the row's display without touching the effect. An index outside the list leaves the
// previous choice standing.
void CGlaciatebufferSize_Syspage::showChoice(int32_t index) {
    if (index < 0 || index >= kChoiceCount) return;
    current_ = index;
    menu_->setCurrent(index, true);
    std::snprintf(currentText_, sizeof currentText_, "%s", kChoiceTexts[index]);
    setDirty(true);
}

void CGlaciatebufferSize_Syspage::draw(CDrawContext* context) {
    if (!context) return;
    context->setFont(getDefaultFontDesc(), 11.0, 1);
    context->setFontColor(kPageColor);
    context->drawString("Record Time", labelRect_, true, 1);

    const bool hovered = insideInclusive(choiceRect_, hoverPoint_);
    context->setFillColor(kChoiceFillColor);
    context->setFrameColor(kMarkColor);
    context->setLineWidth(0.5);
    context->drawRoundRect(onPixelCentres(choiceRect_), 2.0f, hovered ? kDrawFilledAndStroked : kDrawStroked);

    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->drawString(currentText_, choiceRect_, true, 1);

    drawTabButton(context, onPixelCentres(buttonRect_), "Set Default", pressed_,
                  insideInclusive(buttonRect_, hoverPoint_), 1);

    // The corners are given in a unit square and scaled into the 6 by 8 rectangle, which puts the
    // arrow inside the right end of the choice box.
    static const CPoint kTriangle[3] = {CPoint(0, 0), CPoint(1, 0), CPoint(0.5, 1)};
    const double l = size_.left, t = size_.top;
    context->setFillColor(kMarkColor);
    context->drawNormalizedPolygon(kTriangle, 3, at(l + 150, t + 6, 6, 8), kDrawFilled);

    context->setLineWidth(0.5);
    context->setFrameColor(kMarkColor);
    context->drawLine(size_.left, size_.bottom - 0.5, size_.right, size_.bottom - 0.5);
    setDirty(false);
}

CMouseEventResult CGlaciatebufferSize_Syspage::onMouseDown(CPoint& where, const CMouseButtons&) {
    if (insideInclusive(choiceRect_, where)) {
        CRect box = choiceRect_;
        // The popup is positioned in frame coordinates, while the box is known in those of this
        // view's parent.
        CFrame::offsetRectToAncestor(frame_, this, box);
        menu_->setFrame(frame_);
        menu_->setViewSize(box, false);
        // The entries are made anew for each popup because the "(default)" mark follows the
        // effect's current default. Without an effect, fallback is -1 and matches no entry.
        menu_->removeAllEntries();
        const int32_t fallback = effect_ ? effect_->defaultRecordSizeIndex() : -1;
        for (int32_t i = 0; i < kChoiceCount; ++i) {
            char title[128];
            std::snprintf(title, sizeof title, "%s%s", kChoiceTexts[i], i == fallback ? " (default)" : "");
            if (CMenuItem* item = menu_->addEntry(title)) item->setTag(i);
        }
        // A dismissed popup changes nothing. The chosen entry's tag is its index in kChoiceTexts,
        // checked again before it reaches the effect.
        if (menu_->popup()) {
            CMenuItem* chosen = menu_->getCurrent();
            const int32_t index = chosen ? chosen->getTag() : -1;
            if (index >= 0 && index < kChoiceCount) {
                if (effect_) effect_->setRecordSize(index);
                showChoice(index);
            }
        }
    }
    // The button starts 20 pixels to the right of the choice box, so one click cannot land in
    // both. Pressing changes the look, and the default is stored on release.
    if (insideInclusive(buttonRect_, where)) {
        pressed_ = true;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CGlaciatebufferSize_Syspage::onMouseUp(CPoint&, const CMouseButtons&) {
    // pressed_ is set by a press on the button, so a release that follows a click elsewhere in the
    // row stores nothing.
    if (pressed_) {
        pressed_ = false;
        if (effect_) effect_->setDefaultRecordSize(current_);
    }
    return kMouseEventHandled;
}

CMouseEventResult CGlaciatebufferSize_Syspage::onMouseMoved(CPoint& where, const CMouseButtons&) {
    hoverPoint_ = where;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CGlaciatebufferSize_Syspage::onMouseExited(CPoint&, const CMouseButtons&) {
    setDirty(true);
    return kMouseEventHandled;
}

// The stop button.

CMouseEventResult CStopButton::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The left button makes the switch momentary, other buttons make it a toggle. The mode is
    // chosen anew at each press and has to be set before the base class handles the click.
    setMode((buttons & kLButton) ? kMomentary : kToggle);
    return Velum_ActionButton::onMouseDown(where, buttons);
}

// The editor.

CFXGlaciateEditor::CFXGlaciateEditor(CFXGlaciate* effect) : CEffectEditor(withFacesLoaded(effect)), effect_(effect) {
    // The images come first: the buttons, dial knobs and time display below are handed these
    // pointers when they are created.
    acquireImages();

    mainDisplay_ = new Velum::CMainDisplay(at(140, 71, 420, 155), effect_, getFrame());
    addView(mainDisplay_);
    // The tab a state loaded before the editor existed asked for.
    if (effect_ && effect_->editorTab() != mainDisplay_->getSelectedPage())
        mainDisplay_->selectTab(effect_->editorTab());

    // The image holds two frames, so half its height is one frame: 110 of 220 pixels. If the image
    // failed to load, imageHeight gives 0 and the null pointer is not followed.
    stopButton_ = new CStopButton(at(295, 237, 110, 110), parameter(kFreeze), gStopButtonImage,
                                  int32_t(0.5 * imageHeight(gStopButtonImage)), true, 7.0f);
    addView(stopButton_);

    resetButton_ =
        new CGlaciateResetButton(at(297, 375, 110, 49), parameter(kReset), gButtonResetImage, 49, true, 2.0f);
    resetButton_->setMode(Velum_ActionButton::kMomentary);
    addView(resetButton_);

    addDialKnob(152, 246, 0, 0, parameter(kGrainOverlap), false, false, false);
    addDialKnob(528, 246, 0, 0, parameter(kSpectralSmear), false, false, false);

    struct Knob {
        int32_t index, x, y, textX, textY;
    };
    static const Knob kKnobs[] = {
        {kGrainSize, 179, 235, 229, 249},     {kSpeed, 164, 290, 218, 301},  {kGrainSpeed, 130, 345, 187, 353},
        {kMixGrainSpect, 479, 235, 410, 249}, {kVolume, 494, 290, 422, 301}, {kReducer, 528, 345, 453, 353},
    };
    for (const Knob& k : kKnobs) addParameterKnob(k.x, k.y, k.textX, k.textY, parameter(k.index), false, false);

    timeDisplay_ = new CTimeDisplay(at(283, 356, 135, 24), gSegmentFontImage, effect_);
    addView(timeDisplay_);
}

// The tag keeps this apart from an ordinary copy constructor. The pointers are taken over as they
// are, so they refer to the other editor's views; the control-building steps of the main
// constructor are not repeated. Pending requests are not carried over.
CFXGlaciateEditor::CFXGlaciateEditor(const CFXGlaciateEditor& other, CopyTag)
    : CEffectEditor(other.effect_),
      effect_(other.effect_),
      mainDisplay_(other.mainDisplay_),
      timeDisplay_(other.timeDisplay_),
      resetButton_(other.resetButton_),
      recordTimePage_(other.recordTimePage_),
      stopButton_(other.stopButton_) {
    // The copy acquires the images itself because its destructor will release them like any other
    // editor's.
    acquireImages();
    setViewSize(other.size_, false);
    opened_ = other.opened_.load();
}

CFXGlaciateEditor::~CFXGlaciateEditor() {
    // The child views use the images, so they go before the images are released.
    removeAll(true);
    releaseSharedImages(kImages);
}

void CFXGlaciateEditor::acquireImages() { acquireSharedImages(kImages); }

CView* CFXGlaciateEditor::newCopy() const { return new CFXGlaciateEditor(*this, CopyTag{}); }

void CFXGlaciateEditor::addDialKnob(int32_t x, int32_t y, int32_t textX, int32_t textY,
                                    Halyard::ParameterProperty* parameter, bool detent, bool beatTime, bool withText) {
    addFilmstripKnob(x, y, textX, textY, parameter, detent, beatTime, gDialFilmstripImage, kDialFrames, withText);
}

CView* CFXGlaciateEditor::createAdditionalSysPageView(int32_t) {
    // The pointer is kept so that updateRecordTimePage can refresh the row when the record size
    // changes.
    recordTimePage_ = new CGlaciatebufferSize_Syspage(at(175, 146, 350, 21), effect_);
    return recordTimePage_;
}

void CFXGlaciateEditor::audioProcessed(int32_t frames) {
    if (mainDisplay_) mainDisplay_->updatePositions(frames);
}

void CFXGlaciateEditor::idle() {
    if (dirtyLater_.exchange(false, std::memory_order_acq_rel)) setDirty(true);
    if (recordTimePending_.exchange(false, std::memory_order_acq_rel)) updateRecordTimePage();
    // The value -1 means no request, since 0 is a valid tab. Exchanging it takes the request
    // exactly once.
    const int32_t tab = pendingTab_.exchange(-1, std::memory_order_acq_rel);
    if (tab >= 0 && mainDisplay_) mainDisplay_->selectTab(tab);
    // This follows the tab change, so the display's pending work is handled with the requested
    // page already selected.
    if (mainDisplay_) mainDisplay_->applyPendingDirty();
    if (resetButton_) resetButton_->applyPendingDirty();
}

// On another thread this just leaves a flag, and idle calls it again. The size is read when the
// row is updated, so several requests between two idles end in one refresh with the latest value.
void CFXGlaciateEditor::updateRecordTimePage() {
    if (!onOwnThread()) {
        recordTimePending_.store(true, std::memory_order_release);
        return;
    }
    if (recordTimePage_ && effect_) recordTimePage_->showChoice(effect_->recordSizeIndex());
}

void CFXGlaciateEditor::flashResetButton() {
    if (resetButton_) resetButton_->flash();
}

// Tab numbers pass between the effect and the display without conversion, so both must count the
// same pages.
static_assert(CFXGlaciate::kEditorTabCount == Velum::CMainDisplay::kPageCount);

// A tab still waiting for idle wins over the one on display, so a caller on another thread reads
// back the tab it has just asked for. With no display, the effect's stored tab answers, or 1
// without an effect.
int32_t CFXGlaciateEditor::getSelectedTab() const {
    const int32_t pending = pendingTab_.load(std::memory_order_acquire);
    if (pending >= 0 || !mainDisplay_) return pending >= 0 ? pending : (effect_ ? effect_->editorTab() : 1);
    return mainDisplay_->getSelectedPage();
}

// A page out of range is ignored. From another thread a newer request replaces one still waiting,
// so idle opens the last page asked for.
void CFXGlaciateEditor::showTab(int32_t page) {
    if (!mainDisplay_ || page < 0 || page >= Velum::CMainDisplay::kPageCount) return;
    if (onOwnThread())
        mainDisplay_->selectTab(page);
    else
        pendingTab_.store(page, std::memory_order_release);
}

}  // namespace Glaciate
