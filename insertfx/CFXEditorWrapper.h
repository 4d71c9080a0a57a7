// The editor shell: every module's editor window. It hosts the effect's own editor
// view under a header of meters, gain dials, bypass and limiter buttons, the preset
// name and browser, a read-out line and a gear that swaps in the system page.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "halyard/ParameterProperty.h"
#include "insertfx/CMeterHandOver.h"
#include "oriel/COrielSession.h"
#include "velum/CControl.h"
#include "velum/CVelumineEditor.h"

class CKeystone_HalyardPlugin;
class CReadoutFrame;

namespace Oriel {
class CUpdateNotification;
}

namespace Velum {
class CBitmap;
class CFXGenericEditor;
class CPresetBrowser;
class CSysPage;
class CTextLabel;
class Velum_ActionButton;
class Velum_AnimKnob;
class Velum_ParamDisplay;
class Velum_TextEdit;
}  // namespace Velum

// The fourteen images every shell of the process shares, in loading order.
enum EShellImage : int32_t {
    kShellBackground,
    kShellVULeft,
    kShellVURight,
    kShellGainDials,
    kShellBypassButton,
    kShellGear,
    kShellLimiterButton,
    kShellSysPage,
    kShellArrowDown,
    kShellArrowLeft,
    kShellArrowRight,
    kShellLimiterGR,
    kShellUpdateCheck,
    kShellSupport,
    kShellImageCount
};
const char* shellImageName(int32_t index);
// The process-wide slot of an image; null while no shell holds it.
Velum::CBitmap* shellImage(int32_t index);

class CFXEditorWrapper : public Velum::CVelumineEditor, public Velum::CControlListener {
public:
    static constexpr int32_t kBypassTag = 0x42595053;   // 'BYPS'
    static constexpr int32_t kSysPageTag = 0x53595350;  // 'SYSP'

    explicit CFXEditorWrapper(CKeystone_HalyardPlugin* plugin);
    ~CFXEditorWrapper() override;

    // The effect's editor view, the shell's images and its texts are made on the
    // GUI thread when the editor first opens; a size asked for before that is
    // the background's.
    bool prepare();
    bool getRect(Velum::CRect** out) override;
    bool open(void* parentWindow) override;
    void close() override;
    void onIdle() override;
    void notifyEffectEditor();
    // Audio thread.
    void updateMeters(int frames, float sampleRate) override;
    // Any thread; from others than the GUI thread the button follows at the next idle.
    void showBypass(bool on) override;
    void frameCreated(Velum::CFrame* frame) override;
    Velum::CFrame* createFrame(const Velum::CRect& rect, void* parentWindow, Velum::CVelumineEditor* editor) override;
    void valueChanged(Velum::CControl* control) override;

    // Read by tests and tools.
    Velum::CFXGenericEditor* getEffectEditor() const { return effectEditor_; }
    Velum::CTextLabel* getReadoutLabel() const { return readoutLabel_; }
    const Velum::CRect& getEffectEditorRect() const { return effectEditorRect_; }
    CLEDVUMeter* getInputMeter() const { return inputMeter_; }
    CLEDVUMeter* getOutputMeter() const { return outputMeter_; }
    CLimiterGainReductionVU* getGainReductionMeter() const { return gainReductionMeter_; }
    Velum::CSysPage* getSysPage() const { return sysPage_; }
    Velum::Velum_ActionButton* getBypassButton() const { return bypassButton_; }
    Velum::Velum_ActionButton* getLimiterButton() const { return limiterButton_; }
    Velum::Velum_ActionButton* getSysPageButton() const { return sysPageButton_; }
    Velum::Velum_AnimKnob* getInputDial() const { return inputDial_; }
    Velum::Velum_AnimKnob* getOutputDial() const { return outputDial_; }
    Velum::Velum_ParamDisplay* getInputText() const { return inputText_; }
    Velum::Velum_ParamDisplay* getOutputText() const { return outputText_; }
    Velum::CPresetBrowser* getPresetBrowser() const { return presetBrowser_; }
    Velum::Velum_TextEdit* getPresetNameEdit() const { return presetNameEdit_; }
    Oriel::COrielSession& getUpdateContext() { return updateContext_; }
    Oriel::CUpdateNotification* getUpdateNotification() const { return updateViews_; }

private:
    class NameSource;

    Velum::Velum_ActionButton* bypassButton_ = nullptr;
    CKeystone_HalyardPlugin* halyardPlugin_;
    Velum::CTextLabel* readoutLabel_ = nullptr;
    Velum::CFXGenericEditor* effectEditor_ = nullptr;
    CLEDVUMeter* inputMeter_ = nullptr;
    CLEDVUMeter* outputMeter_ = nullptr;
    CLimiterGainReductionVU* gainReductionMeter_ = nullptr;
    Velum::CSysPage* sysPage_ = nullptr;
    Velum::CRect effectEditorRect_;
    Velum::Velum_ActionButton* limiterButton_ = nullptr;
    Velum::Velum_ActionButton* sysPageButton_ = nullptr;
    Velum::Velum_AnimKnob* inputDial_ = nullptr;
    Velum::Velum_AnimKnob* outputDial_ = nullptr;
    Velum::Velum_ParamDisplay* inputText_ = nullptr;
    Velum::Velum_ParamDisplay* outputText_ = nullptr;
    Velum::CPresetBrowser* presetBrowser_ = nullptr;
    Velum::Velum_TextEdit* presetNameEdit_ = nullptr;
    NameSource* nameSource_ = nullptr;
    Oriel::CUpdateNotification* updateViews_ = nullptr;  // the update views, in the frame while open
    Halyard::ParameterProperty presetNameParameter_;
    Oriel::COrielSession updateContext_;
    CMeterHandOver meters_;                   // holds the meter sample count
    std::atomic<int32_t> pendingBypass_{-1};  // 0 or 1 to show, -1 none
    bool ownsImages_ = false;
    std::mutex prepareLock_;
    std::atomic<bool> prepared_{false};
};
