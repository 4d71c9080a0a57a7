/*
 * Builds the effect's editor: knobs, switches and read-outs bound to parameters, placed around a
 * step display that reads the engine. The constructor takes the shared images first, then listens
 * to Offset, then adds the views; the destructor undoes this in reverse need, listener first and
 * images last. At run time audioProcessed passes the play position to the display and idle lets it
 * catch up, while a change of the Offset parameter resizes the knob's step count.
 */
#include "effects/chopstep/CFXChopstepEditor.h"

#include <cstring>

#include "effects/chopstep/CChopstepDisplay.h"
#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/CTextEditWithPulldown.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"

namespace Chopstep {

using namespace Velum;

CBitmap* gDialFilmstripImage = nullptr;
CBitmap* gHorizDipImage = nullptr;
CBitmap* gOnOffButtonImage = nullptr;

namespace {

// One table serves both acquiring and releasing, so an image added here is covered at both ends.
const SharedImageSlot kImages[] = {
    {&gDialFilmstripImage, "DialFilmstrip.png"},
    {&gHorizDipImage, "HorizDip.png"},
    {&gOnOffButtonImage, "OnOff_Button.png"},
};

constexpr CColor kValueTextColour(250, 200, 60, 225);
constexpr int32_t kSwitchImageHeight = 22;
constexpr int32_t kButtonImageHeight = 29;

// Loading the toolkit's shared faces closes every open pack, so they are loaded
// before the generic editor opens the module's pack for its dial strips.
CFXChopstep* withFacesLoaded(CFXChopstep* effect) {
    // This has to happen inside the base initialiser: the base constructor runs before the body of
    // the derived one, where a call would come too late.
    getDefaultFontDesc();
    return effect;
}

}  // namespace

CFXChopstepEditor::CFXChopstepEditor(CFXChopstep* effect)
    : CEffectEditor(withFacesLoaded(effect)), effect_(effect), presetInterface_(effect, getPresetNameParameter()) {
    // The image pointers are passed by value to the knobs and buttons below, so they must be
    // filled before any of these is made.
    acquireImages();
    offsetParameter_ = parameter(kOffset);
    // A range change on another thread reaches the knob on the GUI thread.
    deliverChangesOnOwnThread(this);
    // Registered only after delivery has been moved to this thread, so that no change is handed
    // over the old way in between.
    if (offsetParameter_) offsetParameter_->addListener(this, true);

    addStripKnob(154, 83, kSpeed, normalDialImage(), kNormalDialFrames, false);
    speedText_ = new CTextEditWithPulldown(CRect(145, 135, 205, 149), 0, "", parameter(kSpeed), false);
    styleValueText(speedText_);
    addView(speedText_);
    addParameterKnob(229, 83, 220, 135, parameter(kLength), false, false);
    addParameterKnob(379, 83, 370, 135, parameter(kShuffle), false, false);
    offsetKnob_ = addStripKnob(304, 83, kOffset, normalDialImage(), kNormalDialFrames, true);
    auto* offsetText = new Velum_TextEdit(CRect(295, 135, 355, 149), 0, "", nullptr, 0, parameter(kOffset));
    styleValueText(offsetText);
    addView(offsetText);
    addStripKnob(443, 131, kMix, gDialFilmstripImage, kDialFrames, false);
    freeRunButton_ = new Velum_ActionButton(CRect(519, 128, 551, 157), parameter(kFreeRun), gOnOffButtonImage,
                                            kButtonImageHeight, true, 1.0f);
    // The clickable area is the 32 by 29 button drawn in by 8 on each side, which leaves 16 by 13.
    freeRunButton_->setMouseableArea(CRect(527, 136, 543, 149));
    addView(freeRunButton_);
    display_ = new CChopstepDisplay(CRect(140, 170, 561, 321), effect_);
    addView(display_);
    modeSwitch_ = new Velum_ActionButton(CRect(222, 339, 238, 361), parameter(kMode), gHorizDipImage,
                                         kSwitchImageHeight, false, 1.0f);
    addView(modeSwitch_);
    addParameterKnob(277, 330, 268, 382, parameter(kWidth), false, false);
    addParameterKnob(352, 330, 343, 382, parameter(kGate), false, false);
    addParameterKnob(427, 330, 418, 382, parameter(kDecay), false, false);
    addParameterKnob(502, 330, 493, 382, parameter(kContour), false, false);

    display_->reloadPattern();
    updateOffsetKnob();
}

CFXChopstepEditor::~CFXChopstepEditor() {
    // Listening stops before the views go, because parameterChanged reaches into offsetKnob_,
    // which removeAll takes away. The images are released last, as the views draw from them.
    if (offsetParameter_) offsetParameter_->removeListener(this);
    removeAll(true);
    releaseSharedImages(kImages);
}

void CFXChopstepEditor::acquireImages() { acquireSharedImages(kImages); }

Velum_AnimKnob* CFXChopstepEditor::addStripKnob(int32_t x, int32_t y, int32_t row, CBitmap* strip, int32_t frames,
                                                bool detent) {
    // The new knob is recognised by the view count: if it grew, the last view is the knob; if
    // nothing was added, the caller gets null and must allow for it.
    const int64_t before = getNbViews();
    addFilmstripKnob(x, y, 0, 0, parameter(row), detent, false, strip, frames, false);
    return getNbViews() > before ? static_cast<Velum_AnimKnob*>(getView(getNbViews() - 1)) : nullptr;
}

void CFXChopstepEditor::styleValueText(CView* view) {
    // The cast is unchecked, so callers may pass only a Velum_TextEdit or a type derived from it.
    auto* text = static_cast<Velum_TextEdit*>(view);
    text->setFont(getDefaultFontDesc(), 12);
    text->setFontColor(kValueTextColour);
    text->setShowDecimals(true);
    text->setTransparency(true);
    text->setTextTransparency(true);
}

CView* CFXChopstepEditor::newCopy() const { return newSizedCopy(effect_); }

void CFXChopstepEditor::audioProcessed(int32_t) {
    // Runs on the audio thread, so it should do no more than hand over the position; drawing work
    // belongs in idle.
    if (display_) display_->updatePlayPosition();
}

void CFXChopstepEditor::editorOpened() {
    CFXGenericEditor::editorOpened();
    updateOffsetKnob();
}

void CFXChopstepEditor::idle() {
    if (display_) display_->idle();
}

void CFXChopstepEditor::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter == offsetParameter_) updateOffsetKnob();
}

void CFXChopstepEditor::reloadPattern() {
    if (display_) display_->reloadPattern();
}

void CFXChopstepEditor::updateOffsetKnob() {
    if (!offsetParameter_) return;
    if (offsetKnob_) {
        // Both ends of the range count: -8 to 8 gives 16 + 1 = 17 positions, one for each whole
        // offset.
        offsetKnob_->setStepCount(int32_t(offsetParameter_->getMax() - offsetParameter_->getMin()) + 1);
        offsetKnob_->setDirty(true);
    }
    offsetParameter_->notifyListeners(this);
}

}  // namespace Chopstep
