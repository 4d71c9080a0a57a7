// The large panel of the Glaciate editor: a tab strip over the step-sequencer page
// and six envelope pages (curve editor, step editor, side panel, modulation strip),
// and the play positions handed over from the audio thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/glaciate/engine/GlaciateParameterIndex.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "velum/CViewContainer.h"

namespace libFX {
class libFXPingPongEnvelope;
}

namespace Glaciate {
class CFXGlaciate;
}

namespace Velum {

class CEnvelopeDisplay;
class CFreezStepEnvelope;
class CModView;
class CSideView;
class CStepSequencer;
class CMainDisplay;

// The tab strip: seven tabs, the sequencer's on/off switch inside the first.
class CDisplayTopMenu : public Velum::CView, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kTabCount = 7;
    static constexpr int32_t kNothing = -2;
    static constexpr int32_t kSwitch = -1;
    static const char* const kCaptions[kTabCount];
    static const char* const kReadouts[kTabCount];

    CDisplayTopMenu(const Velum::CRect& rect, Glaciate::CFXGlaciate* effect, CMainDisplay* owner);
    ~CDisplayTopMenu() override;
    CDisplayTopMenu(const CDisplayTopMenu&) = delete;
    CDisplayTopMenu& operator=(const CDisplayTopMenu&) = delete;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // kSwitch, a tab 0..6 or kNothing; edges count as inside, the switch first.
    int32_t findItem(const Velum::CPoint& where) const;
    void setSelected(int32_t tab) { selected_ = tab; }

    int32_t getSelected() const { return selected_; }
    int32_t getHover() const { return hover_; }
    bool isSequencerOn() const { return sequencerOn_ != 0; }
    const Velum::CRect& getTabRect(int32_t tab) const { return tabRects_[tab]; }
    const Velum::CRect& getSwitchRect() const { return switchRect_; }

private:
    void showReadout();

    Glaciate::CFXGlaciate* effect_;
    CMainDisplay* owner_;
    Velum::CRect tabRects_[kTabCount];
    Velum::CRect switchRect_;
    int32_t hover_ = kSwitch;
    int32_t selected_ = 1;
    uint8_t sequencerOn_ = 0;
    Halyard::ParameterProperty* switchParameter_ = nullptr;
};

class CMainDisplay : public Velum::CViewContainer, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kPageCount = 7;
    static constexpr int32_t kEnvelopeCount = Glaciate::kEnvelopeCount;

    CMainDisplay(const Velum::CRect& rect, Glaciate::CFXGlaciate* effect, Velum::CFrame* frame);
    ~CMainDisplay() override;
    CMainDisplay(const CMainDisplay&) = delete;
    CMainDisplay& operator=(const CMainDisplay&) = delete;

    // 0 sequencer, 1 Time, 2 Pitch, 3..6 Misc 1..4; other values are ignored.
    void selectTab(int32_t page);
    // Audio thread: the frames of the block just processed. Writes positions and a
    // flag only, and never waits for an envelope's lock; the next idle turns the flag
    // into a redraw.
    void updatePositions(int32_t frames);
    // GUI thread, at idle: true when positions arrived since the last call.
    bool applyPendingDirty();

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void setVisible(bool visible) override;
    void drawBackgroundRect(Velum::CDrawContext* context, const Velum::CRect& rect) override;

    // For the tab strip: the page, then the visibility rule.
    void setSelectedPage(int32_t page);
    void applyVisibility();

    int32_t getSelectedPage() const { return selectedPage_; }
    CDisplayTopMenu* getTopMenu() const { return topMenu_; }
    Velum::CStepSequencer* getSequencer() const { return sequencer_; }
    Velum::CEnvelopeDisplay* getCurveEditor(int32_t envelope) const { return pages_[envelope].curve; }
    Velum::CFreezStepEnvelope* getStepEditor(int32_t envelope) const { return pages_[envelope].steps; }
    Velum::CSideView* getSidePanel(int32_t envelope) const { return pages_[envelope].side; }
    Velum::CModView* getModulationStrip(int32_t envelope) const { return pages_[envelope].modulation; }
    const Velum::CRect& getFrameRect() const { return frameRect_; }

private:
    struct EnvelopePage {
        Velum::CEnvelopeDisplay* curve = nullptr;
        Velum::CFreezStepEnvelope* steps = nullptr;
        Velum::CSideView* side = nullptr;
        Velum::CModView* modulation = nullptr;
        libFX::libFXPingPongEnvelope* model = nullptr;
        // The model's position as last read (audio thread only).
        int segment = -1;
        float fraction = -1.0f;
        // What the audio thread may read of the editors' visibility.
        std::atomic<bool> curveShown{false};
        std::atomic<bool> stepsShown{false};
    };
    void showCurve(int32_t envelope, bool shown);
    void showSteps(int32_t envelope, bool shown);
    static void show(Velum::CView* view, bool shown);

    Velum::CRect frameRect_;
    CDisplayTopMenu* topMenu_ = nullptr;
    Velum::CStepSequencer* sequencer_ = nullptr;
    EnvelopePage pages_[kEnvelopeCount];
    // Chosen on the GUI thread, read by a state save on the host's.
    Relaxed<int32_t> selectedPage_{1};
    Halyard::ParameterProperty* modeParameters_[kEnvelopeCount] = {};
    Glaciate::CFXGlaciate* effect_;
    std::atomic<bool> pendingDirty_{false};
};

}  // namespace Velum
