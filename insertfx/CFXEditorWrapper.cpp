/*
 * Runs the editor window that puts shared header controls around an effect's own view. prepare()
 * makes what outlasts a window: the image references, the size and the read-out label.
 * frameCreated() fills a frame with the views of one opening, and close() takes them down again
 * while the effect view and the label stay for the next. The image slots belong to the whole
 * process and are counted by reference. The audio thread reaches the meters only through the
 * hand-over, and a bypass change from another thread waits in an atomic until onIdle().
 */
#include "insertfx/CFXEditorWrapper.h"

#include "halyard/AudioThread.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ResourcePack.h"
#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CPresetBrowser.h"
#include "insertfx/CReadoutFrame.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "insertfx/CSysPage.h"
#include "oriel/UpdateViews.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CParamDisplay.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_ParamDisplay.h"

using namespace Velum;

namespace {

// The order must match EShellImage, whose values index this table: entry 5, for example, is loaded
// for kShellGear.
const char* const kImageNames[kShellImageCount] = {
    "Background.png",    "VU_Left.png",       "VU_Right.png",          "GainDialsFilmstrip.png", "BypassButton.png",
    "Zahnrad.png",       "LimiterButton.png", "Syspage.png",           "ArrowDownBig.png",       "ArrowLeftBig.png",
    "ArrowRightBig.png", "VU_Limiter_GR.png", "ButtonUpdateCheck.png", "ButtonSupport.png"};

// The system page reads its two button images from its own slots.
CBitmap* gShellSlots[kShellUpdateCheck] = {};

// gShellSlots ends before kShellUpdateCheck, so it covers indices 0 to 11, and 12 and 13 must be
// caught before the array is touched. The index is not checked here; callers keep it within 0 to
// 13.
CBitmap** slotOf(int32_t index) {
    if (index == kShellUpdateCheck) return &gButtonUpdateCheckImage;
    if (index == kShellSupport) return &gButtonSupportImage;
    return &gShellSlots[index];
}

CBitmap* image(int32_t index) { return *slotOf(index); }

const CColor kHeaderTextColor(250, 200, 60, 225);

}  // namespace

// An index outside 0 to 13 gives null instead of reading past the table.
const char* shellImageName(int32_t index) {
    return index >= 0 && index < kShellImageCount ? kImageNames[index] : nullptr;
}

CBitmap* shellImage(int32_t index) { return index >= 0 && index < kShellImageCount ? image(index) : nullptr; }

// The preset-name edit as the preset interface's source of the name to save under.
class CFXEditorWrapper::NameSource : public IPresetNameSource {
public:
    // The edit is borrowed, not owned. close() therefore takes this source away from the preset
    // interface before it gives up the edit.
    explicit NameSource(Velum_TextEdit* edit) : edit_(edit) {}
    const char* getPresetNameText() override { return edit_->getText(); }

private:
    Velum_TextEdit* edit_;
};

CFXEditorWrapper::CFXEditorWrapper(CKeystone_HalyardPlugin* plugin)
    : CVelumineEditor(plugin), halyardPlugin_(plugin), updateContext_(1) {}

// The body runs once under the lock; later calls only repeat the answer, which is true when there
// is an effect view. Without one the label and the update context are still made, and the answer
// stays false, because prepared_ is set either way.
bool CFXEditorWrapper::prepare() {
    std::lock_guard<std::mutex> once(prepareLock_);
    if (prepared_.load(std::memory_order_acquire)) return effectEditor_ != nullptr;
    Halyard::IEffectEditor* editor = halyardPlugin_ ? halyardPlugin_->getEffectEditor() : nullptr;
    effectEditor_ = dynamic_cast<CFXGenericEditor*>(editor);
    if (effectEditor_) {
        // One opening of the pack serves all fourteen loads, and the lock it takes also keeps
        // other threads off the shared slots meanwhile.
        openModuleResourcePack();
        for (int32_t i = 0; i < kShellImageCount; ++i) acquireSharedObject(slotOf(i), kImageNames[i]);
        closeModuleResourcePack();
        ownsImages_ = true;
        CBitmap* background = image(kShellBackground);
        setSize(int32_t(background->getWidth()), int32_t(background->getHeight()));
        // With a background of no size the effect view keeps its own rectangle and
        // effectEditorRect_ stays at its default, which the label position below then uses.
        if (background->getWidth() > 0 || background->getHeight() > 0) {
            effectEditor_->setViewSize(CRect(0, 0, background->getWidth(), background->getHeight()), true);
            effectEditorRect_ = effectEditor_->getViewSize();
        }
    }
    const double height = effectEditorRect_.getHeight();
    // Placed from the bottom edge: at a height of 400 the label spans y 368 to 389.
    readoutLabel_ = new CTextLabel(CRect(179, height - 32, 179 + 299, height - 32 + 21), "", nullptr, 0);
    readoutLabel_->setFont(getDefaultFontDesc(), 14);
    readoutLabel_->setTextTransparency(true);
    readoutLabel_->setTransparency(true);
    readoutLabel_->setTextFace(1);
    readoutLabel_->setFontColor(kHeaderTextColor);
    updateContext_.init("QOR Orbis2", "Orbis2", 0x00010009);
    updateContext_.setInterfaceName(halyardPlugin_ ? halyardPlugin_->getHostFormatName() : "");
    // Stored last, with release order: getRect() loads the flag without the lock, and a thread
    // that sees true there must also see the size set above.
    prepared_.store(true, std::memory_order_release);
    return effectEditor_ != nullptr;
}

bool CFXEditorWrapper::getRect(CRect** out) {
    // Before the first opening the size is the background's, read without decoding anything.
    if (!prepared_.load(std::memory_order_acquire) && rect_.getWidth() <= 0) {
        int32_t width = 0, height = 0;
        openModuleResourcePack();
        const bool known = readPngEntrySize(kImageNames[kShellBackground], width, height);
        closeModuleResourcePack();
        // If the entry cannot be read the size is left alone, the base answers with what it has,
        // and the next call tries again.
        if (known) setSize(width, height);
    }
    return CVelumineEditor::getRect(out);
}

CFXEditorWrapper::~CFXEditorWrapper() {
    // The flag is set only after prepare() has taken one reference per image, so a shell that
    // never loaded them gives none back and cannot empty slots other shells still use.
    if (ownsImages_) {
        // Under the lock that fills the slots, as every release of a shared image.
        ResourcePackSession session;
        for (int32_t i = 0; i < kShellImageCount; ++i) releaseSharedObject(slotOf(i));
    }
    if (readoutLabel_) readoutLabel_->forget();
    readoutLabel_ = nullptr;
}

bool CFXEditorWrapper::open(void* parentWindow) {
    // The header is built from the pictures, which only a shell with an effect view loads.
    if (!prepare()) return false;
    // A true answer from prepare() means the effect view came from halyardPlugin_, so the pointer
    // needs no check here.
    halyardPlugin_->resetMeters();
    return CVelumineEditor::open(parentWindow);
}

CFrame* CFXEditorWrapper::createFrame(const CRect& rect, void* parentWindow, CVelumineEditor* editor) {
    auto* frame = new CReadoutFrame(rect, parentWindow, editor);
    // The label is made by prepare(), which open() runs before the base opens the window.
    frame->setReadoutLabel(readoutLabel_);
    return frame;
}

// Controls on the left have fixed positions, while those on the right shift by D, the width beyond
// 700 in whole pixels. At a width of 750, D is 50 and the output meter starts at x 664.
// halyardPlugin_ is used without a check, so this must only run after a successful prepare().
void CFXEditorWrapper::frameCreated(CFrame* frame) {
    const double W = frame->getViewSize().getWidth();
    const double D = double(int32_t(W - 700));
    const double H = effectEditorRect_.getHeight();
    auto at = [](double l, double t, double w, double h) { return CRect(l, t, l + w, t + h); };
    auto param = [this](const char* id) { return halyardPlugin_->findParameterByName(id); };

    frame->setBackground(image(kShellBackground));
    if (effectEditor_) frame->addView(effectEditor_);

    auto levelMeter = [&](double x) {
        auto* meter = new CLEDVUMeter(at(x, 78, 55, 147), 2, 5, 5, 2, image(kShellVULeft), image(kShellVURight));
        meter->range = 48.0f;
        frame->addView(meter);
        return meter;
    };
    inputMeter_ = levelMeter(31);
    outputMeter_ = levelMeter(D + 614);
    gainReductionMeter_ = new CLimiterGainReductionVU(at(424, 0, 10, 46), 1, 1, 11, 10, image(kShellLimiterGR));
    gainReductionMeter_->range = 24.0f;
    gainReductionMeter_->headroom = 0.0f;
    frame->addView(gainReductionMeter_);

    CBitmap* strip = image(kShellGainDials);
    // One dial frame is a 128th of the strip: a strip 7680 high gives dials 60 high.
    const double dialHeight = strip->getHeight() / 128;
    auto gainDial = [&](double x, const char* id) {
        auto* dial = new Velum_AnimKnob(at(x, 233, strip->getWidth(), dialHeight), nullptr, 0, 128, dialHeight, strip,
                                        CPoint(0, 0), param(id));
        dial->setDetent(true);
        dial->setDetentCenter(0.5f);
        dial->setDetentWidth(0.08f);
        frame->addView(dial);
        return dial;
    };
    auto gainText = [&](double x, const char* id) {
        auto* text = new Velum_ParamDisplay(at(x, 272, 52, 13), nullptr, 0);
        text->setTransparency(true);
        text->setFont(getDefaultFontDesc(), 10);
        text->setTextFace(1);
        text->setFontColor(kHeaderTextColor);
        text->setParameter(param(id));
        frame->addView(text);
        return text;
    };
    inputDial_ = gainDial(14, kIdInputGain);
    inputText_ = gainText(31, kIdInputGain);
    outputDial_ = gainDial(D + 598, kIdOutputGain);
    outputText_ = gainText(D + 614, kIdOutputGain);

    bypassButton_ =
        new Velum_ActionButton(at(291, 0, 107, 49), this, kBypassTag, image(kShellBypassButton), 49, true, 1.0f);
    // The button starts from the plug-in's present state; showBypass() has no button to set while
    // the window is closed.
    bypassButton_->setValue(halyardPlugin_->isBypassed() ? 1.0f : 0.0f);
    bypassButton_->setParameter(param(kIdBypass));
    // The bypass and limiter pictures overlap from x 347 to 398, so each is added with a smaller
    // area of its own: 313 to 376 here and 378 to 422 for the limiter.
    frame->addViewWithArea(bypassButton_, at(313, 11, 63, 25));
    limiterButton_ = new Velum_ActionButton(at(347, 0, 107, 49), param(kIdLimiterEnable), image(kShellLimiterButton),
                                            49, true, 1.0f);
    frame->addViewWithArea(limiterButton_, at(378, 11, 44, 25));
    if (readoutLabel_) frame->addView(readoutLabel_);

    // The page runs from y 46 to H - 42, just where the gear button begins, so the gear stays
    // uncovered and can switch the page off again.
    sysPage_ = new CSysPage(at(0, 46, 700, H - 88), frame, param(kIdLimiterRelease), halyardPlugin_->getEffectName());
    sysPage_->setVisible(false);
    sysPage_->setBackground(image(kShellSysPage));
    if (effectEditor_)
        for (int32_t i = 0; i < effectEditor_->getAdditionalSysPageViewCount(); ++i)
            if (CView* view = effectEditor_->createAdditionalSysPageView(i)) sysPage_->addView(view);
    frame->addView(sysPage_);

    CBitmap* gear = image(kShellGear);
    // One button image is half the picture's height: a picture 84 high gives 42, the height of the
    // button.
    sysPageButton_ = new Velum_ActionButton(at(D + 659, H - 42, 41, 42), this, kSysPageTag, gear,
                                            int32_t(0.5 * gear->getHeight()), true, 1.0f);
    sysPageButton_->setMode(Velum_ActionButton::kToggle);
    frame->addView(sysPageButton_);

    CPresetInterface* presets = effectEditor_ ? effectEditor_->getPresetInterface() : nullptr;
    // Only this kind of preset interface offers a name buffer. With another kind, or none,
    // userData is not set, but the name edit and the browser are still built.
    auto* single = dynamic_cast<CSingleFXPresetInterface*>(presets);
    presetNameParameter_.setDisplayType(11);
    if (single) presetNameParameter_.userData = single->getPresetNameBuffer();

    Velum_TextEdit::CInfo editInfo;
    editInfo.size = at(63, 13, 195, 21);
    editInfo.parameter = &presetNameParameter_;
    editInfo.font = getDefaultFontDesc();
    editInfo.fontSize = 11;
    editInfo.horiAlign = 1;
    editInfo.fontColor = kHeaderTextColor;
    editInfo.backColor = CColor(0, 0, 0, 255);
    editInfo.maxLength = 200;
    editInfo.mouseEnabled = true;
    presetNameEdit_ = new Velum_TextEdit(editInfo);
    presetNameEdit_->setTextFace(1);
    frame->addView(presetNameEdit_);

    CPresetBrowser::CInfo browserInfo;
    // The browser starts at the same point as the name edit but is 40 wider. Its arrow offset of
    // 197 lies just beyond the edit's width of 195, which keeps the arrows off the name.
    browserInfo.size = at(63, 13, 235, 21);
    browserInfo.frame = frame;
    browserInfo.presetInterface = presets;
    browserInfo.presetNameParameter = &presetNameParameter_;
    browserInfo.previousImage = image(kShellArrowLeft);
    browserInfo.nextImage = image(kShellArrowRight);
    browserInfo.menuImage = image(kShellArrowDown);
    browserInfo.arrowOffsetX = 197;
    browserInfo.arrowOffsetY = 4.0;
    browserInfo.renameView = presetNameEdit_;
    presetBrowser_ = new CPresetBrowser(browserInfo);
    frame->addView(presetBrowser_);
    // The preset interface outlives the window, whereas the browser and the name source do not, so
    // close() has to cut both links made here.
    if (single) single->setPresetBrowser(presetBrowser_);
    if (presets) {
        nameSource_ = new NameSource(presetNameEdit_);
        presets->setNameSource(nameSource_);
    }

    // Comes after the effect view has joined the frame and the preset parts exist. The base
    // version sets the opened flag that close() clears.
    if (effectEditor_) effectEditor_->editorOpened();
    updateViews_ = Oriel::createUpdateViews(frame, CPoint(2, 2), &updateContext_);

    meters_.setPageShown(false);
    // Attached last, when all four views exist, since from here on the audio thread can reach them
    // through updateMeters().
    meters_.attach(inputMeter_, outputMeter_, gainReductionMeter_, sysPage_);
}

void CFXEditorWrapper::updateMeters(int frames, float sampleRate) {
    // The hand-over is attached only while the header exists.
    if (halyardPlugin_) meters_.update(*halyardPlugin_, frames, sampleRate);
}

// Other controls report to this listener too, so everything but the gear's tag is ignored. The
// page and the effect view are set to opposite visibility, and the hand-over is told which one
// shows.
void CFXEditorWrapper::valueChanged(CControl* control) {
    if (!control || control->getTag() != kSysPageTag) return;
    const bool page = control->getValue() > 0.5f;
    if (sysPage_) sysPage_->setVisible(page);
    if (effectEditor_) effectEditor_->setVisible(!page);
    meters_.setPageShown(page);
}

void CFXEditorWrapper::showBypass(bool on) {
    // The audio thread may be the one that opened the editor; the idle shows it.
    if (!onGuiThread() || Halyard::onAudioThread()) {
        // Only the latest request is kept: on followed by off before the next idle leaves 0, and
        // the button is set once, to off.
        pendingBypass_.store(on ? 1 : 0, std::memory_order_release);
        return;
    }
    // Without a window nothing is lost, because frameCreated() reads the bypass state afresh.
    if (!bypassButton_ || !frame_) return;
    bypassButton_->setValue(on ? 1.0f : 0.0f);
    bypassButton_->setDirty(true);
}

void CFXEditorWrapper::onIdle() {
    // Reading and resetting in one step means a request stored meanwhile is either taken now or
    // kept for the next idle, never overwritten by the reset.
    const int32_t bypass = pendingBypass_.exchange(-1, std::memory_order_acq_rel);
    if (bypass >= 0) showBypass(bypass == 1);
    notifyEffectEditor();
}

void CFXEditorWrapper::notifyEffectEditor() {
    if (effectEditor_) effectEditor_->idle();
}

void CFXEditorWrapper::close() {
    // The audio thread lets go of the views before any of them goes away.
    meters_.withdraw();
    // A request left from this window would otherwise be shown at the first idle of the next one.
    pendingBypass_.store(-1, std::memory_order_release);
    meters_.setPageShown(false);
    if (effectEditor_) {
        // The effect view is used again at the next opening; closed while the system page was up,
        // it would otherwise stay hidden there.
        effectEditor_->setVisible(true);
        effectEditor_->clearOpened();
        if (CPresetInterface* presets = effectEditor_->getPresetInterface()) {
            if (auto* single = dynamic_cast<CSingleFXPresetInterface*>(presets)) single->setPresetBrowser(nullptr);
            // Only this shell's own source is withdrawn; one set by somebody else since is left in
            // place.
            if (presets->getNameSource() == nameSource_) presets->setNameSource(nullptr);
        }
    }
    if (sysPage_) sysPage_->setVisible(false);
    Oriel::removeUpdateViews(updateViews_);
    updateViews_ = nullptr;
    // The frame is emptied before the base closes it, and with false the children are not released
    // here. The shell gives up its own references in the loop below, and the effect view and the
    // label are needed again.
    if (frame_) frame_->removeAll(false);
    CVelumineEditor::close();
    for (CView* view :
         {static_cast<CView*>(sysPage_), static_cast<CView*>(bypassButton_), static_cast<CView*>(limiterButton_),
          static_cast<CView*>(inputDial_), static_cast<CView*>(inputText_), static_cast<CView*>(outputDial_),
          static_cast<CView*>(outputText_), static_cast<CView*>(sysPageButton_), static_cast<CView*>(inputMeter_),
          static_cast<CView*>(outputMeter_), static_cast<CView*>(presetBrowser_), static_cast<CView*>(presetNameEdit_),
          static_cast<CView*>(gainReductionMeter_)})
        if (view) view->forget();
    // Cleared so that a second close() or a late showBypass() finds null rather than a released
    // view.
    sysPage_ = nullptr;
    bypassButton_ = limiterButton_ = sysPageButton_ = nullptr;
    inputDial_ = outputDial_ = nullptr;
    inputText_ = outputText_ = nullptr;
    inputMeter_ = outputMeter_ = nullptr;
    presetBrowser_ = nullptr;
    presetNameEdit_ = nullptr;
    gainReductionMeter_ = nullptr;
    delete nameSource_;
    nameSource_ = nullptr;
    // The label is kept for the next opening and must not go on pointing at the closed frame.
    if (readoutLabel_) readoutLabel_->setFrame(nullptr);
}
