// The Prismatic editor view: the curve editor with the active curve's knobs, the
// morph section, the main bar that switches curves, envelope page and LFO panel,
// and the FFT-size row it lends the system page. It takes the effect's messages
// on any thread and hands them to its views at the next idle.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/prismatic/CMorphLFORecorder.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "insertfx/CFXGenericEditor.h"
#include "velum/CControl.h"

namespace Velum {
class COptionMenu;
class Velum_ActionButton;
}  // namespace Velum

namespace Prismatic {

class CFXPrismatic1;
class CEnvelopeDisplayContainer;
class CFFTEditor;
class CLFODisplay;
class CMorphController;
class CPrismaticMainBar;
class CPrismaticRecordButton;
class CSimpleButton;

extern const char kNotifyEnvelopeChanged[];
extern const char kNotifyMorphEnvelopeChanged[];
extern const char kNotifyPresetChanged[];
extern const char kNotifyBPMChanged[];

constexpr int32_t kMorphMixTag = 0x6D6F726D;    // 'morm'
constexpr int32_t kMainBarTag = 0x4D425554;     // 'MBUT'
constexpr int32_t kRecordTag = 0x4D524543;      // 'MREC'
constexpr int32_t kFFTSizeTag = 0x46465453;     // 'FFTS'
constexpr int32_t kWindowTypeTag = 0x57494E44;  // 'WIND'

// The system page's FFT-size row: caption, value box and its menu.
class CPrismatic_FFTSize_Syspage : public Velum::CView {
public:
    CPrismatic_FFTSize_Syspage(CFXPrismatic1* effect, Velum::CControlListener* listener);
    ~CPrismatic_FFTSize_Syspage() override;
    CPrismatic_FFTSize_Syspage(const CPrismatic_FFTSize_Syspage&) = delete;
    CPrismatic_FFTSize_Syspage& operator=(const CPrismatic_FFTSize_Syspage&) = delete;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;

    // Takes the effect's FFT size into index, text and menu check.
    void readSize();
    int32_t getCurrent() const { return current_; }
    const char* getCurrentText() const { return currentText_; }
    Velum::COptionMenu* getMenu() const { return menu_; }
    const Velum::CRect& getLabelRect() const { return labelRect_; }
    const Velum::CRect& getValueBox() const { return valueBox_; }
    bool isBoxFilled() const;

private:
    Velum::CRect labelRect_;
    Velum::CRect valueBox_;
    int32_t current_ = 0;
    char currentText_[64] = {};
    Velum::CPoint mouse_;
    CFXPrismatic1* effect_;
    Velum::COptionMenu* menu_ = nullptr;
};

class CFXPrismatic1Editor : public Velum::CEffectEditor<CFXPrismatic1Editor>, public Velum::CControlListener {
public:
    static constexpr const char* kClassName = "CFXPrismatic1Editor";
    // Messages the effect leaves for the next idle.
    enum Message : uint32_t {
        kEditModeChanged = 1u << 0,
        kEnvelopeChanged = 1u << 1,
        kMorphEnvelopeChanged = 1u << 2,
        kPresetChanged = 1u << 3,
        kBPMChanged = 1u << 4,
        kRedraw = 1u << 5,
        kFFTSizeChanged = 1u << 6,
    };

    // One curve's views; only the active curve's are shown.
    struct CurveViews {
        Velum::CView* hpKnob;
        Velum::CView* hpText;
        Velum::CView* lpKnob;
        Velum::CView* lpText;
        Velum::CView* sweepKnob;
        Velum::CView* sweepText;
        Velum::CView* slopeDial;
    };

    explicit CFXPrismatic1Editor(CFXPrismatic1* effect);
    ~CFXPrismatic1Editor() override;

    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;
    void setVisible(bool visible) override;
    // A new editor of the same effect with this one's size, preset name, opened
    // flag and main bar; its views are its own.
    Velum::CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    Velum::CView* createAdditionalSysPageView(int32_t index) override;
    // Audio thread: counts frames, a refresh due every millisecond of host samples.
    void audioProcessed(int32_t frames) override;
    void idle() override;
    void editorOpened() override;

    void valueChanged(Velum::CControl* control) override;

    // Any thread.
    void post(uint32_t messages) { m_pending.fetch_or(messages, std::memory_order_acq_rel); }
    // Any thread; the curve editor takes the size at the next idle.
    void fftSizeChanged() { post(kFFTSizeChanged); }

    // A 128-frame "DialFilmstrip.png" knob at (x, y), added; null without a parameter.
    Velum::CView* addDialKnob(int32_t x, int32_t y, Halyard::ParameterProperty* parameter);

    CFFTEditor* getFFTEditor() const { return m_fftEditor; }
    CPrismaticMainBar* getMainBar() const { return m_mainBar; }
    CSimpleButton* getMorphMixButton() const { return m_morphMixButton; }
    CPrismaticRecordButton* getRecordButton() const { return m_recordButton; }
    Velum::Velum_ActionButton* getMorphLFOButton() const { return m_morphLFOButton; }
    CMorphController* getMorphPad() const { return m_morphPad; }
    Velum::COptionMenu* getMorphSpeedMenu() const { return m_speedMenu; }
    CEnvelopeDisplayContainer* getEnvelopePage() const { return m_envelopePage; }
    CLFODisplay* getLFOPanel() const { return m_lfoPanel; }
    const CurveViews& getCurveViews(int32_t curve) const { return m_curveViews[curve]; }
    CMorphLFORecorder& getRecorder() { return m_recorder; }
    CCriticalSection& getEditorLock() { return m_editorLock; }
    bool isRefreshDue() const { return m_refreshDue.load(std::memory_order_relaxed); }
    int32_t getSampleCount() const { return m_sampleCount; }

private:
    void applyMainBar();
    void deliverMessages();
    void refresh();

    CurveViews m_curveViews[4] = {};
    CFXPrismatic1* m_effect;
    Relaxed<int32_t> m_sampleCount{0};
    std::atomic<bool> m_refreshDue{false};
    CCriticalSection m_editorLock;
    CFFTEditor* m_fftEditor = nullptr;
    CMorphLFORecorder m_recorder;
    CEnvelopeDisplayContainer* m_envelopePage = nullptr;
    CLFODisplay* m_lfoPanel = nullptr;
    CPrismaticMainBar* m_mainBar = nullptr;
    CSimpleButton* m_morphMixButton = nullptr;
    CPrismaticRecordButton* m_recordButton = nullptr;
    Velum::Velum_ActionButton* m_morphLFOButton = nullptr;
    CMorphController* m_morphPad = nullptr;
    Velum::COptionMenu* m_speedMenu = nullptr;
    std::atomic<uint32_t> m_pending{0};
};

}  // namespace Prismatic
