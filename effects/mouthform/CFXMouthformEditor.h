// The Mouthform editor: five knobs, the Sync button, the time-offset dial, the
// Play button and three pages (two envelopes, the follower) behind tabs.
// What the audio thread hands it is stored and turned into redraws at idle.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CFXGenericEditor.h"
#include "velum/CControl.h"

namespace Velum {
class Velum_AnimKnob;
class Velum_MiniDial;
class Velum_TextEdit;
}  // namespace Velum

namespace Mouthform {

class CFXMouthform;
class CMouthformButton;
class CMouthformDisplaySwitch;
class CMouthformEnvelopeDisplay;
class CMouthformEnvelopeFollowerDisplay;
class CDisplayOptionMenu;
class CFXMouthformDial;

// "OnOff_Button.png", two states 29 pixels high, shared by every editor of the module.
extern Velum::CBitmap* gOnOffButtonImage;

constexpr int32_t kZoomTag = 0x5A4F4F4D;          // 'ZOOM'
constexpr int32_t kPlayTag = 0x504C4159;          // 'PLAY'
constexpr int32_t kEnvelopeMenuTag = 0x454E5630;  // 'ENV0'; 'ENV1' for the second
constexpr int32_t kSpeedSteps = 25;
constexpr float kSyncedDragPixels = 800.0f;
constexpr float kFreeDragPixels = 200.0f;

class CFXMouthformEditor : public Velum::CEffectEditor<CFXMouthformEditor>,
                           public Velum::CControlListener,
                           public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXMouthformEditor";
    enum Page : int32_t { kEnvelope1Page = 0, kEnvelope2Page, kFollowerPage, kPageCount };

    explicit CFXMouthformEditor(CFXMouthform* effect);
    ~CFXMouthformEditor() override;

    void setVisible(bool visible) override;
    void idle() override;
    void editorOpened() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void valueChanged(Velum::CControl* control) override;

    void setActivePage(int32_t page);
    int32_t getActivePage() const { return m_activePage; }
    // GUI thread: every envelope view from its model, with the current length.
    void refreshEnvelopeViews();
    // Any thread: the next idle refreshes the envelope views and the page.
    void requestRefresh() { m_refreshPending.store(true, std::memory_order_release); }

    // Audio thread, per block: only stores and raises flags.
    void updateEnvelopeViews();
    void feedFollower(const float* left, const float* right, const float* level, int32_t frames);

    Velum::Velum_AnimKnob* getSpeedKnob() const { return m_speedKnob; }
    Velum::Velum_TextEdit* getSpeedText() const { return m_speedText; }
    CMouthformDisplaySwitch* getDisplaySwitch() const { return m_switch; }
    CMouthformButton* getPlayButton() const { return m_playButton; }
    CFXMouthformDial* getTimeOffsetDial() const { return m_timeOffsetDial; }
    Velum::CViewContainer* getPage(int32_t i) const { return m_pages[i]; }
    CMouthformEnvelopeDisplay* getEnvelopeView(int32_t i) const { return m_envelopeViews[i]; }
    CDisplayOptionMenu* getLengthMenu(int32_t i) const { return m_lengthMenus[i]; }
    CMouthformEnvelopeFollowerDisplay* getFollowerView() const { return m_followerView; }
    Velum::Velum_MiniDial* getZoomDial() const { return m_zoomDial; }
    Halyard::ParameterProperty* getZoomParameter() { return &m_zoom; }
    Halyard::ParameterProperty* getPlayParameter() { return &m_play; }

private:
    void addRoutingDials(Velum::CViewContainer* page, int32_t firstRow);
    Velum::CViewContainer* makeEnvelopePage(int32_t n);
    Velum::CViewContainer* makeFollowerPage();
    void showPages();

    CFXMouthform* m_effect;
    Velum::CViewContainer* m_pages[kPageCount] = {};
    CMouthformEnvelopeDisplay* m_envelopeViews[2] = {};
    CDisplayOptionMenu* m_lengthMenus[2] = {};
    CMouthformDisplaySwitch* m_switch = nullptr;
    CMouthformEnvelopeFollowerDisplay* m_followerView = nullptr;
    CMouthformButton* m_playButton = nullptr;
    CFXMouthformDial* m_timeOffsetDial = nullptr;
    Velum::Velum_MiniDial* m_zoomDial = nullptr;
    Velum::Velum_AnimKnob* m_speedKnob = nullptr;
    Velum::Velum_TextEdit* m_speedText = nullptr;
    Halyard::ParameterProperty* m_sync = nullptr;
    Halyard::ParameterProperty m_zoom;
    Halyard::ParameterProperty m_play;
    int32_t m_activePage = 0;

    // Handed over by the audio thread.
    std::atomic<bool> m_refreshPending{true};
    Relaxed<float> m_pendingTempo{0.0f};
    // The tempo each envelope view shows, for the audio thread to compare.
    Relaxed<float> m_shownTempo[2] = {0.0f, 0.0f};
    Relaxed<int32_t> m_playSegment[2] = {-1, -1};
    Relaxed<float> m_playFraction[2] = {0.0f, 0.0f};
    std::atomic<bool> m_envelopesMoved{false};
    std::atomic<bool> m_followerFed{false};
};

}  // namespace Mouthform
