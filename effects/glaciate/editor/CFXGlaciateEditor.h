// The Glaciate editor view: main display, stop and reset buttons, dials, knobs and the
// time read-out; the record-time page it lends the system page; the stop button.
#pragma once
#include <atomic>
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"
#include "velum/Velum_ActionButton.h"

class CSettingStore;

namespace Velum {
class CGlaciateResetButton;
class CMainDisplay;
class COptionMenu;
class CTimeDisplay;
}  // namespace Velum

namespace Glaciate {

class CFXGlaciate;

// Process-wide images of the Glaciate editors; empty while no editor holds them.
extern Velum::CBitmap* gStopButtonImage;     // "StopButton.png", two images
extern Velum::CBitmap* gSegmentFontImage;    // "SegmentFont.png"
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames
extern Velum::CBitmap* gButtonResetImage;    // "ButtonReset.png", images 49 high

// The system page's record-time row: caption, choice box with its menu, "Set Default".
class CGlaciatebufferSize_Syspage : public Velum::CView {
public:
    static constexpr int32_t kChoiceCount = 6;
    static const char* const kChoiceTexts[kChoiceCount];

    CGlaciatebufferSize_Syspage(const Velum::CRect& rect, CFXGlaciate* effect);
    ~CGlaciatebufferSize_Syspage() override;
    CGlaciatebufferSize_Syspage(const CGlaciatebufferSize_Syspage&) = delete;
    CGlaciatebufferSize_Syspage& operator=(const CGlaciatebufferSize_Syspage&) = delete;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // Shows the choice of that index (0..5) and marks the page dirty.
    void showChoice(int32_t index);

    int32_t getCurrent() const { return current_; }
    const char* getCurrentText() const { return currentText_; }
    bool isPressed() const { return pressed_; }
    Velum::COptionMenu* getMenu() const { return menu_; }
    const Velum::CRect& getLabelRect() const { return labelRect_; }
    const Velum::CRect& getChoiceRect() const { return choiceRect_; }
    const Velum::CRect& getButtonRect() const { return buttonRect_; }

private:
    Velum::CRect labelRect_;
    Velum::CRect choiceRect_;
    Velum::CRect buttonRect_;
    bool pressed_ = false;
    int32_t current_ = 0;
    char currentText_[128] = {};
    Velum::CPoint hoverPoint_;
    CFXGlaciate* effect_;
    Velum::COptionMenu* menu_ = nullptr;
};

// Freeze button: a left click holds Freeze while pressed, any other click toggles it.
class CStopButton : public Velum::Velum_ActionButton {
public:
    using Velum_ActionButton::Velum_ActionButton;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
};

class CFXGlaciateEditor : public Velum::CEffectEditor<CFXGlaciateEditor> {
public:
    static constexpr const char* kClassName = "CFXGlaciateEditor";
    explicit CFXGlaciateEditor(CFXGlaciate* effect);
    ~CFXGlaciateEditor() override;

    Velum::CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    Velum::CView* createAdditionalSysPageView(int32_t index) override;
    // Audio thread: the block's frame count at 44.1 kHz.
    void audioProcessed(int32_t frames) override;
    // GUI thread: turns what other threads marked into dirty rectangles.
    void idle() override;

    // From the effect; on a thread other than the GUI thread the page follows at the next idle.
    void updateRecordTimePage();
    void flashResetButton();  // audio thread
    // The tab the main display shows; any thread.
    int32_t getSelectedTab() const;
    // On a thread other than the GUI thread the tab is shown at the next idle.
    void showTab(int32_t page);
    // Any thread: the view redraws at the next idle.
    void markDirtyLater() { dirtyLater_.store(true, std::memory_order_release); }

    Velum::CMainDisplay* getMainDisplay() const { return mainDisplay_; }
    Velum::CTimeDisplay* getTimeDisplay() const { return timeDisplay_; }
    Velum::CGlaciateResetButton* getResetButton() const { return resetButton_; }
    CStopButton* getStopButton() const { return stopButton_; }
    CGlaciatebufferSize_Syspage* getRecordTimePage() const { return recordTimePage_; }

private:
    struct CopyTag {};
    CFXGlaciateEditor(const CFXGlaciateEditor& other, CopyTag);
    void acquireImages();
    void addDialKnob(int32_t x, int32_t y, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                     bool detent, bool beatTime, bool withText);

    CFXGlaciate* effect_;
    Velum::CMainDisplay* mainDisplay_ = nullptr;
    Velum::CTimeDisplay* timeDisplay_ = nullptr;
    Velum::CGlaciateResetButton* resetButton_ = nullptr;
    CGlaciatebufferSize_Syspage* recordTimePage_ = nullptr;
    CStopButton* stopButton_ = nullptr;
    std::atomic<bool> dirtyLater_{false};
    std::atomic<bool> recordTimePending_{false};
    std::atomic<int32_t> pendingTab_{-1};
};

}  // namespace Glaciate
