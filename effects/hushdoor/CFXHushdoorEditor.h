// The Hushdoor editor view: the gate's knobs around the scope, the side-chain
// switch and the scope's zoom dial; its system page gains the De-Click switch.
#pragma once
#include <atomic>
#include <cstdint>

#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CSysPageCheckBox.h"

namespace Hushdoor {

class CFXHushdoor;
class CHushdoorDisplay;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gOnOffButtonImage;    // "OnOff_Button.png", states 29 pixels high
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames stacked vertically

class CFXHushdoorEditor : public Velum::CEffectEditor<CFXHushdoorEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXHushdoorEditor";
    using CView = Velum::CView;
    static constexpr int32_t kZoomCode = 0x5A4F4F4D;  // 'ZOOM'
    static constexpr float kDefaultZoom = 0.65f;

    explicit CFXHushdoorEditor(CFXHushdoor* effect);
    ~CFXHushdoorEditor() override;

    CView* newCopy() const override;
    // The zoom sets the scope's time window.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    CView* createAdditionalSysPageView(int32_t index) override;

    // Audio thread, while open: the detector pair and the gains to the scope.
    void pushDisplaySamples(const float* const* pair, const float* gains, int32_t frames);
    // Any thread: the scope is drawn again at the next idle.
    void markScope();

    // The scope's time window in ms for a zoom value.
    static float timeWindowOf(float zoom) { return (1.0f - zoom) * 7400.0f + 100.0f; }

    CHushdoorDisplay* getDisplay() const { return display_; }
    CFXHushdoor* getHushdoor() const { return hushdoor_; }
    Halyard::ParameterProperty& zoom() { return zoom_; }

private:
    CFXHushdoor* hushdoor_;
    CHushdoorDisplay* display_ = nullptr;
    Halyard::ParameterProperty zoom_;
};

// The system page's "De-Click" switch: its box toggles the gate's 0.1 ms of
// extra attack.
class CAdditionalSystemPageView : public Velum::CSysPageCheckBox {
public:
    CAdditionalSystemPageView(const Velum::CPoint& where, CFXHushdoor* effect);

    Velum::CMouseEventResult onMouseEntered(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    const char* getClassName() const override { return "CAdditionalSystemPageView"; }

    bool isOn() const { return on_; }
    const Velum::CRect& getLabel() const { return captionRect(); }
    const Velum::CRect& getBox() const { return boxRect(); }

protected:
    bool isShownOn() const override { return on_; }
    bool toggle() override;

private:
    CFXHushdoor* effect_;
    bool on_;
};

}  // namespace Hushdoor
