// The Tonematch editor view: the magnitude view with its display switches, the
// target and current fingerprints as bars, the fingerprint browser and label,
// the mix knob, the range dial, the band menu and the record, save, restore
// and automatic gain buttons; and the lock option it lends the system page.
//
// Threads: the effect calls setCurve and clearCurve on the audio thread too,
// and its chunk loads send messages on host threads. Those only store values
// and raise flags; the GUI thread makes them dirty rectangles at idle and
// before it draws.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CSysPageCheckBox.h"
#include "velum/CControl.h"

namespace Velum {
class CEnvelopePresetBrowser;
}

namespace Tonematch {

class CActionButtonWithReadoutText;
class CDialDrawn;
class CDisplayTopMenu;
class CFFTBandView;
class CFFTBandViewWithLock;
class CFXTonematch;
class CFXTonematchEditor;
class CMagnitudeView;
class COptionmenuDrawn;
class CScrollingLabel;
struct FingerprintRecord;

// Process-wide images of the Tonematch editors; empty while no editor holds them.
extern Velum::CBitmap* gArrowDownBigImage;   // "ArrowDownBig.png", two states stacked
extern Velum::CBitmap* gArrowLeftBigImage;   // "ArrowLeftBig.png"
extern Velum::CBitmap* gArrowRightBigImage;  // "ArrowRightBig.png"
extern Velum::CBitmap* gButtonRecordImage;   // "ButtonRecord.png"
extern Velum::CBitmap* gButtonSaveImage;     // "ButtonSave.png"
extern Velum::CBitmap* gButtonClearImage;    // "ButtonClear.png"
extern Velum::CBitmap* gOnOffButtonImage;    // "OnOff_Button.png"
extern Velum::CBitmap* gLockImage;           // "lock.png"

extern const char kFingerprintFileType[];  // "Tonematch Fingerprint"
extern const char kSaveCaption[];          // "Save Fingerprint"
extern const char kNothingToSave[];

// The system page's "Lock destination during Preset change" check box.
class CAdditionalSystemPageView : public Velum::CSysPageCheckBox {
public:
    CAdditionalSystemPageView(const Velum::CRect& rect, CFXTonematch* effect, CFXTonematchEditor* editor);

    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    const Velum::CRect& getLabelRect() const { return captionRect(); }
    const Velum::CRect& getCheckRect() const { return boxRect(); }

protected:
    bool isShownOn() const override;
    bool toggle() override;

private:
    CFXTonematch* effect_;
    CFXTonematchEditor* editor_;
};

class CFXTonematchEditor : public Velum::CEffectEditor<CFXTonematchEditor>, public Velum::CControlListener {
public:
    static constexpr const char* kClassName = "CFXTonematchEditor";
    enum ButtonTag : int32_t { kRecordTag = 0, kSaveTag = 1, kRestoreTag = 2, kAutoGainTag = 3 };

    explicit CFXTonematchEditor(CFXTonematch* effect);
    ~CFXTonematchEditor() override;
    CFXTonematchEditor(const CFXTonematchEditor&) = delete;
    CFXTonematchEditor& operator=(const CFXTonematchEditor&) = delete;

    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    void drawRect(Velum::CDrawContext* context, const Velum::CRect& updateRect) override;
    Velum::CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    Velum::CView* createAdditionalSysPageView(int32_t index) override;
    // GUI thread: passes on what the effect left for the editor.
    void idle() override;

    void valueChanged(Velum::CControl* control) override;
    int32_t controlModifierClicked(Velum::CControl*, Velum::CMouseButtons) override { return 0; }

    // Any thread: a curve of 16384 readable floats for a slot (see CurveSlot).
    void setCurve(const float* curve, int32_t slot);
    void clearCurve(int32_t slot);
    // -1: the display buttons do not exist.
    int32_t getDisplayButtonStates() const;
    void setDisplayButtonStates(int32_t bits);

    // GUI thread.
    void saveFingerprintAs();
    void loadFingerprint(const char* path);
    void previewFingerprint(const char* path);
    // The views take up what other threads left for them and mark themselves dirty.
    void applyPending();

    CFXTonematch* getTonematch() const { return effect_; }
    CMagnitudeView* getMagnitudeView() const { return magnitudeView_; }
    CDisplayTopMenu* getDisplayButtons() const { return displayButtons_; }
    CFFTBandView* getTargetBandView() const { return targetBandView_; }
    CFFTBandViewWithLock* getCurrentBandView() const { return currentBandView_; }
    CScrollingLabel* getFingerprintLabel() const { return fingerprintLabel_; }
    Velum::CEnvelopePresetBrowser* getFingerprintBrowser() const { return browser_; }
    CActionButtonWithReadoutText* getButton(int32_t tag) const;
    CDialDrawn* getRangeDial() const { return rangeDial_; }
    COptionmenuDrawn* getBandMenu() const { return bandMenu_; }

private:
    enum Pending : uint32_t { kPendingAutoGain = 1, kPendingLabel = 2, kPendingRecordOff = 4 };

    void acquireImages();
    void buildViews();
    CActionButtonWithReadoutText* addButton(const Velum::CRect& rect, int32_t tag, Velum::CBitmap* image,
                                            int32_t imageHeight, bool toggle, const char* readout, double insetX,
                                            double insetY);

    CFXTonematch* effect_;
    Velum::CEnvelopePresetBrowser* browser_ = nullptr;
    CDisplayTopMenu* displayButtons_ = nullptr;
    CMagnitudeView* magnitudeView_ = nullptr;
    CFFTBandView* targetBandView_ = nullptr;
    CFFTBandViewWithLock* currentBandView_ = nullptr;
    CScrollingLabel* fingerprintLabel_ = nullptr;
    CActionButtonWithReadoutText* recordButton_ = nullptr;
    CActionButtonWithReadoutText* saveButton_ = nullptr;
    CActionButtonWithReadoutText* restoreButton_ = nullptr;
    CActionButtonWithReadoutText* autoGainButton_ = nullptr;
    CDialDrawn* rangeDial_ = nullptr;
    COptionmenuDrawn* bandMenu_ = nullptr;
    std::atomic<uint32_t> pending_{0};
    std::unique_ptr<FingerprintRecord> preview_;
};

}  // namespace Tonematch
