/*
 * Builds the Tonematch editor's views and carries data between them and the effect. Curves arrive
 * through setCurve and go straight to the views, which hold them, while messages raise bits in the
 * shared pending_ word. Both are picked up by applyPending, which idle and drawRect call, so what
 * was left since the last pass shows at the next one. User input runs the other way: buttons land
 * in valueChanged by tag, and the fingerprint methods load, preview or save a file. The
 * constructor needs fonts first, then images, then views, and the destructor takes views and
 * images down in reverse.
 */
#include "effects/tonematch/CFXTonematchEditor.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <string>

#include "CORE/CoreMessageBox.h"
#include "CORE/CorePath.h"
#include "CORE/CoreRegistry.h"
#include "effects/tonematch/CEnvelopePresetBrowser.h"
#include "effects/tonematch/CFFTBandView.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchColors.h"
#include "effects/tonematch/TonematchControls.h"
#include "insertfx/EditorDrawing.h"
#include "halyard/CPropertyManager.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFileSelector.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/IFrame.h"

namespace Tonematch {

using namespace Velum;

CBitmap* gArrowDownBigImage = nullptr;
CBitmap* gArrowLeftBigImage = nullptr;
CBitmap* gArrowRightBigImage = nullptr;
CBitmap* gButtonRecordImage = nullptr;
CBitmap* gButtonSaveImage = nullptr;
CBitmap* gButtonClearImage = nullptr;
CBitmap* gOnOffButtonImage = nullptr;
CBitmap* gLockImage = nullptr;

const char kFingerprintFileType[] = "Tonematch Fingerprint";
const char kSaveCaption[] = "Save Fingerprint";
const char kNothingToSave[] = "There is no data ready to save.\nPlease record a part of your song first.";

namespace {

// The constructor acquires and the destructor releases through this one table, so an image added
// here is covered on both sides. Each entry holds the address of the global pointer, not its
// value, which is still null when the table is built.
const SharedImageSlot kSharedImages[] = {
    {&gArrowDownBigImage, "ArrowDownBig.png"},   {&gArrowLeftBigImage, "ArrowLeftBig.png"},
    {&gArrowRightBigImage, "ArrowRightBig.png"}, {&gButtonRecordImage, "ButtonRecord.png"},
    {&gButtonSaveImage, "ButtonSave.png"},       {&gButtonClearImage, "ButtonClear.png"},
    {&gOnOffButtonImage, "OnOff_Button.png"},    {&gLockImage, "lock.png"},
};

const char* const kBandTitles[] = {"4", "8", "16", "24", "32", "64"};
constexpr const char* kTargetHint = "Please load a fingerprint file\nfrom the fingerprint browser.";
constexpr const char* kCurrentHint =
    "Please record a part\nof your song.\nThe fingerprint will be applied\n to this frequency curve.";
constexpr const char* kLockOption = "Lock destination during Preset change";
// Appended by saveFingerprintAs when the chosen name lacks the extension.
constexpr const char* kFingerprintSuffix = ".Fingerprint";

// Loading the toolkit's and the module's faces closes every open pack, so they
// are loaded before the generic editor opens the module's pack for its strips.
CFXTonematch* withFacesLoaded(CFXTonematch* effect) {
    // Runs inside the base class initialiser of the editor's constructor. The constructor body
    // would be too late, because the generic editor has been built by then. The effect pointer
    // passes through unchanged, null included.
    getDefaultFontDesc();
    getModuleFontDesc();
    return effect;
}

// Moves each edge inwards. The record button's 147, 383, 193, 409 with x 2 and y 5 becomes 149,
// 388, 191, 404.
CRect inset(const CRect& r, double x, double y) { return CRect(r.left + x, r.top + y, r.right - x, r.bottom - y); }

// Created on the first call and kept for the life of the process, so callers may hold the
// reference.
const CFileTypeRecord& fingerprintFileType() {
    static const CFileTypeRecord type = fileTypeRecordCreate(kFingerprintFileType, "Fingerprint", "");
    return type;
}

// The length test must come first: with a text shorter than the ending, the unsigned subtraction
// would wrap and the pointer would leave the string.
bool endsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

}  // namespace

// The system page option.

CAdditionalSystemPageView::CAdditionalSystemPageView(const CRect& rect, CFXTonematch* effect,
                                                     CFXTonematchEditor* editor)
    : CSysPageCheckBox(rect, kLockOption, CRect(rect.left, rect.top, rect.left + 205, rect.top + 12),
                       CRect(rect.left + 210, rect.top, rect.left + 222, rect.top + 12), kDrawFilledAndStroked),
      effect_(effect),
      editor_(editor) {}

// Reads the effect each time instead of keeping a copy; without an effect the box shows as off.
bool CAdditionalSystemPageView::isShownOn() const { return effect_ && effect_->isCurrentLocked(); }

// Changes the effect before telling the editor, since the message carries no value. The editor's
// notify then has the current band view update its lock. Returns false, with nothing changed, when
// there is no effect.
bool CAdditionalSystemPageView::toggle() {
    if (!effect_) return false;
    effect_->setLockCurrent(!effect_->isCurrentLocked());
    if (editor_) editor_->notify(nullptr, kNotifyUpdateLockState);
    return true;
}

// The readout names the state only over the box itself; over the caption or elsewhere in the view
// it is emptied.
CMouseEventResult CAdditionalSystemPageView::onMouseMoved(CPoint& where, const CMouseButtons&) {
    if (!frame_) return kMouseEventHandled;
    if (boxRect().pointInside(where))
        frame_->setReadoutText(effect_ && effect_->isCurrentLocked() ? "Lock destination: On"
                                                                     : "Lock destination: Off");
    else
        frame_->setReadoutText("");
    return kMouseEventHandled;
}

// The editor.

CFXTonematchEditor::CFXTonematchEditor(CFXTonematch* effect)
    : CEffectEditor(withFacesLoaded(effect)), effect_(effect), preview_(new FingerprintRecord()) {
    setMouseEnabled(true);
    // Must precede buildViews, which passes the current values of the image pointers to the new
    // views. Built earlier, the buttons and the lock view would be given null.
    acquireImages();
    buildViews();
}

CFXTonematchEditor::~CFXTonematchEditor() {
    // The views go before the images they were given, so none outlives its bitmap.
    removeAll(true);
    releaseSharedImages(kSharedImages);
}

void CFXTonematchEditor::acquireImages() { acquireSharedImages(kSharedImages); }

// The button draws in the whole rect but is added with a smaller area. Neighbouring rects overlap:
// record ends at 193 and save starts at 187, and an inset of 2 narrows that overlap of 6 to 2,
// from 189 to 191.
CActionButtonWithReadoutText* CFXTonematchEditor::addButton(const CRect& rect, int32_t tag, CBitmap* image,
                                                            int32_t imageHeight, bool toggle, const char* readout,
                                                            double insetX, double insetY) {
    auto* button = new CActionButtonWithReadoutText(rect, this, tag, image, imageHeight, true, 1.0f);
    button->setMode(toggle ? Velum_ActionButton::kToggle : Velum_ActionButton::kMomentary);
    button->setReadoutText(readout);
    addViewWithArea(button, inset(rect, insetX, insetY));
    return button;
}

void CFXTonematchEditor::buildViews() {
    // Comes first because the display menu below takes this pointer in its constructor.
    magnitudeView_ = new CMagnitudeView(CRect(138, 108, 562, 244), effect_);
    addView(magnitudeView_);
    displayButtons_ = new CDisplayTopMenu(CRect(137, 88, 439, 108), magnitudeView_);
    addView(displayButtons_);
    // The buttons a state loaded before the editor existed asked for.
    if (effect_) displayButtons_->setStates(effect_->displayButtons());
    rangeDial_ = new CDialDrawn(CRect(444, 88, 504, 108), "Range", nullptr, 0, parameter(kBoostRange), false, false);
    addView(rangeDial_);
    // The count comes from the title array, so the two cannot drift apart: six titles now.
    bandMenu_ = new COptionmenuDrawn(CRect(502, 88, 562, 108), parameter(kNumBands), "Bands", kBandTitles,
                                     int32_t(std::size(kBandTitles)));
    addView(bandMenu_);
    addBigParameterKnob(280, 251, 306, 376, parameter(kFingerprintMix), false);

    fingerprintLabel_ = new CScrollingLabel(CRect(146, 257, 274, 271), kNoFingerprint, nullptr, 0, nullptr);
    fingerprintLabel_->setScrollInterval(16);
    fingerprintLabel_->setFontColor(kPageTextColor);
    fingerprintLabel_->setFont(getDefaultFontDesc(), 10);
    fingerprintLabel_->setTransparency(true);
    addView(fingerprintLabel_);

    targetBandView_ = new CFFTBandView(CRect(146, 274, 274, 327), effect_, true);
    targetBandView_->setHintText(kTargetHint);
    addView(targetBandView_);
    currentBandView_ = new CFFTBandViewWithLock(CRect(146, 330, 274, 383), effect_, gLockImage);
    currentBandView_->setHintText(kCurrentHint);
    addView(currentBandView_);

    // Stays empty without an effect or a content location; a std::string must not be assigned a
    // null pointer.
    std::string folder;
    if (effect_)
        if (const char* location = getContentLocation(effect_->getEffectName())) folder = location;
    browser_ = new CEnvelopePresetBrowser(CRect(426, 260, 554, 398), CRect(542, 260, 554, 398), getFrame(),
                                          folder.c_str(), "*.fingerprint", this);
    addView(browser_);

    recordButton_ = addButton(CRect(147, 383, 193, 409), kRecordTag, gButtonRecordImage, 26, true,
                              "Record a new fingerprint", 2, 5);
    saveButton_ = addButton(CRect(187, 383, 233, 409), kSaveTag, gButtonSaveImage, 26, false, "Save fingerprint", 2, 5);
    restoreButton_ = addButton(CRect(227, 383, 273, 409), kRestoreTag, gButtonClearImage, 26, false,
                               "Restore flat fingerprint", 2, 5);
    autoGainButton_ =
        addButton(CRect(372, 369, 404, 398), kAutoGainTag, gOnOffButtonImage, 29, true, "Automatic Gain Control", 8, 8);
    // Starts from the effect's present state; later changes made elsewhere arrive as
    // kNotifyUpdateAutogainButton.
    autoGainButton_->setValue(effect_ && effect_->isAutoGainEnabled() ? 1.0f : 0.0f);
}

// A new editor of the same effect, with views of its own.
CView* CFXTonematchEditor::newCopy() const {
    // Both editors point at the same effect, so the constructor already picks up its state. Only
    // the view size and the display switches are carried over by hand.
    auto* copy = new CFXTonematchEditor(effect_);
    copy->setViewSize(size_, false);
    copy->setDisplayButtonStates(getDisplayButtonStates());
    return copy;
}

// Index 0 is the single valid one, matching the count of 1 in the header. Each call makes a new
// view.
CView* CFXTonematchEditor::createAdditionalSysPageView(int32_t index) {
    if (index != 0) return nullptr;
    return new CAdditionalSystemPageView(CRect(175, 150, 425, 172), effect_, this);
}

CActionButtonWithReadoutText* CFXTonematchEditor::getButton(int32_t tag) const {
    switch (tag) {
    case kRecordTag: return recordButton_;
    case kSaveTag: return saveButton_;
    case kRestoreTag: return restoreButton_;
    case kAutoGainTag: return autoGainButton_;
    default: return nullptr;
    }
}

// Curves and messages from the effect.

void CFXTonematchEditor::setCurve(const float* curve, int32_t slot) {
    // A null curve leaves the slot as it was; clearCurve is the way to empty one.
    if (!curve) return;
    switch (slot) {
    case kSlotInput:
        // Null stands for the two curves this call does not bring, so input, output and delta can
        // arrive separately.
        if (magnitudeView_) magnitudeView_->setMagnitudes(curve, nullptr, nullptr);
        break;
    case kSlotOutput:
        if (magnitudeView_) magnitudeView_->setMagnitudes(nullptr, curve, nullptr);
        break;
    case kSlotDelta:
        if (magnitudeView_) magnitudeView_->setMagnitudes(nullptr, nullptr, curve);
        break;
    case kSlotCurrent:
        if (currentBandView_) currentBandView_->setChannelData(curve, 0);
        break;
    case kSlotTarget:
        // Channel 0 holds the target from the effect; previewFingerprint writes channel 1 of the
        // same view.
        if (targetBandView_) targetBandView_->setChannelData(curve, 0);
        break;
    default: break;
    }
}

// Acts on the current and target slots only; other slots are ignored.
void CFXTonematchEditor::clearCurve(int32_t slot) {
    if (slot == kSlotCurrent && currentBandView_) currentBandView_->markEmpty();
    if (slot == kSlotTarget && targetBandView_) targetBandView_->markEmpty();
}

int32_t CFXTonematchEditor::getDisplayButtonStates() const {
    return displayButtons_ ? displayButtons_->getStates() : -1;
}

void CFXTonematchEditor::setDisplayButtonStates(int32_t bits) {
    if (displayButtons_) displayButtons_->setStates(bits);
}

int32_t CFXTonematchEditor::notify(IMessageResponder* sender, const char* message) {
    // Messages are compared by address, not by text, so a sender must pass the kNotify constant
    // itself. Bits are or-ed in, so repeats before the next pass merge: auto gain twice and label
    // once leave 1 | 2 = 3. The lock message is the exception and reaches its view at once.
    // Whatever matched, the base class gets the message too.
    if (message == kNotifyUpdateAutogainButton && effect_)
        pending_.fetch_or(kPendingAutoGain, std::memory_order_acq_rel);
    else if (message == kNotifyRecordStopped)
        pending_.fetch_or(kPendingRecordOff, std::memory_order_acq_rel);
    else if (message == kNotifyUpdateFingerprintLabel && effect_)
        pending_.fetch_or(kPendingLabel, std::memory_order_acq_rel);
    else if (message == kNotifyUpdateLockState && currentBandView_)
        currentBandView_->updateLockState();
    return CFXGenericEditor::notify(sender, message);
}

void CFXTonematchEditor::applyPending() {
    // Reads and clears in one step, so a bit raised by another thread meanwhile is not lost but
    // waits for the next pass. The bits carry no values: gain state and label are fetched from the
    // effect now, so the latest one wins.
    const uint32_t pending = pending_.exchange(0, std::memory_order_acq_rel);
    if ((pending & kPendingAutoGain) && autoGainButton_ && effect_)
        autoGainButton_->setValue(effect_->isAutoGainEnabled() ? 1.0f : 0.0f);
    if ((pending & kPendingRecordOff) && recordButton_) recordButton_->setValue(0.0f);
    if ((pending & kPendingLabel) && fingerprintLabel_ && effect_)
        fingerprintLabel_->setText(effect_->copyFingerprintLabel().c_str());
    // Asks the view to take over what setCurve left, and redraws only if there was something.
    if (magnitudeView_ && magnitudeView_->takeHandOver()) magnitudeView_->setDirty(true);
    if (targetBandView_ && targetBandView_->takeHandOver()) targetBandView_->setDirty(true);
    if (currentBandView_ && currentBandView_->takeHandOver()) currentBandView_->setDirty(true);
    if (displayButtons_) displayButtons_->takeChanges();
    if (fingerprintLabel_) fingerprintLabel_->takeChanges();
}

void CFXTonematchEditor::idle() {
    // Polls the effect for the end of a recording and sends it through notify, so the bit is set
    // before applyPending and the record button drops in this same pass.
    if (effect_ && effect_->takeRecordStoppedNotice()) notify(nullptr, kNotifyRecordStopped);
    applyPending();
}

void CFXTonematchEditor::drawRect(CDrawContext* context, const CRect& updateRect) {
    // Before the base class draws, so this frame already shows the newest curves and states.
    applyPending();
    CFXGenericEditor::drawRect(context, updateRect);
}

// Buttons.

void CFXTonematchEditor::valueChanged(CControl* control) {
    if (!control) return;
    const bool on = control->getValue() > 0.5f;
    switch (control->getTag()) {
    case kRecordTag:
        if (!effect_) break;
        // Off only requests the stop. The button is also reset from the effect's side, through
        // kPendingRecordOff.
        on ? effect_->startRecording() : effect_->requestRecordingStop();
        break;
    case kSaveTag:
        // A momentary button also reports its return to 0, which must not open a second dialog.
        if (!on) break;
        if (effect_ && effect_->currentHasData())
            saveFingerprintAs();
        else
            showMessageBox(frame_, kMessageError, kSaveCaption, "%s", kNothingToSave);
        if (saveButton_) saveButton_->setValue(0.0f);
        break;
    case kRestoreTag:
        if (on && effect_) effect_->restoreFlatFingerprint();
        break;
    case kAutoGainTag:
        if (effect_) effect_->setAutoGain(on);
        break;
    default: break;
    }
}

void CFXTonematchEditor::saveFingerprintAs() {
    if (!effect_) return;
    CFileSelector selector(frame_);
    const CFileTypeRecord& type = fingerprintFileType();
    std::string folder;
    if (const char* location = getContentLocation(effect_->getEffectName())) folder = location;
    ensureTrailingSlashString(folder);
    folder += "Fingerprints";
    selector.addFileType(type);
    selector.setTitle("Save Fingerprint as...");
    selector.setInitialDirectory(folder.c_str(), true);
    selector.setDefaultFileName(browser_ ? browser_->getDefaultName() : "");
    if (!selector.run(CFileSelector::kSave)) return;
    const std::vector<std::string> chosen = selector.getSelectedFiles();
    // Covers a confirmed dialog that still yields no usable name.
    if (chosen.empty() || chosen.front().empty()) return;
    std::string path = chosen.front();
    // Done before the overwrite question, so that the question concerns the file really written.
    // Case is ignored: "Mix.fingerprint" stays as it is, while "Mix" becomes "Mix.Fingerprint".
    if (!endsWithNoCase(path, "." + type.getExtension(0))) path += kFingerprintSuffix;
    // Turns "Songs/Mix" into "Songs\Mix"; the overwrite check and the write then get the same
    // spelling.
    for (char& c : path)
        if (c == '/') c = '\\';
    if (!confirmOverwrite(path.c_str(), true, frame_)) return;
    effect_->writeFingerprintFile(path.c_str());
    // Lets the browser pick up the new file.
    if (browser_) browser_->rescanFolder();
}

void CFXTonematchEditor::loadFingerprint(const char* path) {
    if (!path) return;
    if (effect_) effect_->loadTargetFingerprint(path);
    // Set directly, not through pending_, as this runs on the GUI thread.
    if (fingerprintLabel_) fingerprintLabel_->setText(path);
    Halyard::ParameterProperty* bypass =
        effect_ ? effect_->getPropertyManager()->findParameterByName("kBypass") : nullptr;
    // A full begin, perform and end edit on the bypass parameter, though no new value is set here.
    // Needs a frame, so it is skipped while the editor has none.
    if (bypass && frame_) {
        frame_->beginEdit(bypass);
        frame_->performEdit(bypass);
        frame_->endEdit(bypass);
    }
}

void CFXTonematchEditor::previewFingerprint(const char* path) {
    // The record is reused between previews, so it is zeroed first; what the file does not fill
    // then reads as 0 and not as the previous preview.
    std::memset(preview_.get(), 0, sizeof *preview_);
    CFXTonematch::readFingerprintFile(*preview_, path);
    // Channel 1 leaves the loaded target in channel 0 untouched, and the effect itself is not
    // involved in a preview.
    if (targetBandView_) targetBandView_->setChannelData(preview_->magnitudes, 1);
}

}  // namespace Tonematch
