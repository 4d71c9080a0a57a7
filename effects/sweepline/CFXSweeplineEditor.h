// The Sweepline editor view: five pages (two envelopes, the EQ, two LFOs)
// behind a row of tabs, the Play switch, the time-offset dial, the filter knobs
// and slope switches; it keeps the envelope sizes, the dial's steps and the
// independent-play flag in step with the effect.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CSysPage.h"
#include "velum/CControl.h"

namespace Velum {
class CBitmap;
}

namespace Sweepline {

class CSweeplineEQDisplay;
class CEnvelopeDisplay;
class CFXSweepline;
class CSweeplineDial;
class CSweeplineDisplaySwitch;
class CSweeplineOptionMenu;

// "HorizDip.png", shared by the slope switches of every editor of the module.
extern Velum::CBitmap* gHorizDipImage;

class CFXSweeplineEditor : public Velum::CEffectEditor<CFXSweeplineEditor>,
                           public Velum::CControlListener,
                           public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXSweeplineEditor";
    enum Page : int32_t { kPageEnvelope1 = 0, kPageEnvelope2, kPageEQ, kPageLFO1, kPageLFO2, kPageCount };
    static constexpr int32_t kPlayCode = Velum::viewTag("PLAY");
    static constexpr int32_t kResetTag = Velum::viewTag("EQRT");
    static constexpr int32_t kFlipTag = Velum::viewTag("EQFP");
    static constexpr int32_t kLengthTags[2] = {Velum::viewTag("ELn1"), Velum::viewTag("ELn2")};

    explicit CFXSweeplineEditor(CFXSweepline* effect);
    ~CFXSweeplineEditor() override;

    void setVisible(bool visible) override;
    // A fresh editor of the same effect: its views are its own.
    Velum::CView* newCopy() const override;

    void valueChanged(Velum::CControl* control) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Audio thread: the processed block for the displays of the page on screen.
    void feedDisplays(const StereoBuffers& out, int32_t frames);
    // GUI thread.
    void refreshFromEffect();
    // Any thread: the views re-read the effect, show the page (0..4; any other
    // keeps the page) and redraw; on the editor's own thread at once, on another
    // at its next idle. The page answers getActivePage at once.
    void requestRefresh(int32_t page = -1);
    // GUI thread: applies what other threads requested.
    void idle() override;
    // The shell, at open: what was requested while closed shows in the first picture.
    void editorOpened() override;
    void setSampleRate(float rate);
    // Pages 0..4; any other index is ignored.
    void setActivePage(int32_t page);
    int32_t getActivePage() const { return m_page; }

    Halyard::ParameterProperty* getPlayParameter() { return &m_play; }
    CSweeplineDisplaySwitch* getPageSwitch() const { return m_pageSwitch; }
    Velum::CViewContainer* getPage(int32_t i) const { return i >= 0 && i < kPageCount ? m_pages[i] : nullptr; }
    CEnvelopeDisplay* getEnvelopeDisplay(int32_t e) const { return e == 0 || e == 1 ? m_envelopeDisplays[e] : nullptr; }
    CSweeplineOptionMenu* getSizeMenu(int32_t e) const { return e == 0 || e == 1 ? m_sizeMenus[e] : nullptr; }
    CSweeplineEQDisplay* getEQDisplay() const { return m_eqDisplay; }
    CSweeplineDial* getTimeOffsetDial() const { return m_timeOffsetDial; }
    // The page whose displays the feed serves, -1 while the editor is hidden.
    int32_t getShownPage() const { return m_shownPage; }

private:
    void createViews();
    void createEnvelopePage(int32_t e);
    void createEQPage();
    void createLFOPage(int32_t k);
    void applySizeMenu(int32_t e);
    void updateTimeOffsetSteps();

    CFXSweepline* m_effect;
    CSweeplineDisplaySwitch* m_pageSwitch = nullptr;
    Relaxed<int32_t> m_page{0};
    Relaxed<int32_t> m_shownPage{0};
    std::atomic<bool> m_refreshPending{false};
    Velum::CViewContainer* m_pages[kPageCount] = {};
    CEnvelopeDisplay* m_envelopeDisplays[2] = {};
    CSweeplineOptionMenu* m_sizeMenus[2] = {};
    CSweeplineEQDisplay* m_eqDisplay = nullptr;
    CSweeplineDial* m_timeOffsetDial = nullptr;
    Halyard::ParameterProperty m_play;
    Halyard::ParameterProperty* m_timeOffset = nullptr;
    Halyard::ParameterProperty* m_envLength[2] = {};
};

}  // namespace Sweepline
