// The Groovewear editor view: one control over the panel for each of the 28
// parameters (knobs with value texts, small knobs, switches and two four-way
// selectors), and the auto-off time dial it adds to the system page.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CFXGenericEditor.h"
#include "velum/CFontDesc.h"
#include "velum/Velum_AnimKnob.h"

namespace Groovewear {
class CFXVinylSimulator;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gMiniDialImage;     // "MiniDial.png", 65 frames of 15 x 15
extern Velum::CBitmap* gHorizDipImage;     // "HorizDip.png", states 22 pixels high
extern Velum::CBitmap* gButtonBarImage;    // "ButtonBar1234.png", four rows of four cells
extern Velum::CBitmap* gOnOffButtonImage;  // "OnOff_Button.png", states 29 pixels high
extern Velum::CBitmap* gPrePostImage;      // "ButtonPrePost.png", states 18 pixels high
}  // namespace Groovewear

namespace Velum {

class CFXVinylSimulatorEditor : public Velum::CEffectEditor<CFXVinylSimulatorEditor> {
public:
    static constexpr const char* kClassName = "CFXVinylSimulatorEditor";
    explicit CFXVinylSimulatorEditor(Groovewear::CFXVinylSimulator* effect);
    ~CFXVinylSimulatorEditor() override;

    CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    CView* createAdditionalSysPageView(int32_t index) override;

    Groovewear::CFXVinylSimulator* getVinylSimulator() const { return effect_; }

private:
    Groovewear::CFXVinylSimulator* effect_;
};

// A four-position selector: a strip of four rows, one per position, each row four
// cells side by side; a left click picks the position by its cell.
class CTypeSwitch : public CView, public Halyard::ParameterChangeListener {
public:
    CTypeSwitch(const CRect& size, ParameterProperty* parameter, CBitmap* strip);
    CTypeSwitch(const CTypeSwitch& other);
    ~CTypeSwitch() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CTypeSwitch(*this); }
    const char* getClassName() const override { return "CTypeSwitch"; }
    // Any thread: stores the position and marks the view.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    int32_t getPosition() const { return position_; }
    int32_t getCellWidth() const { return cellWidth_; }
    ParameterProperty* getParameter() const { return parameter_; }
    CBitmap* getStrip() const { return strip_; }

private:
    ParameterProperty* parameter_;
    CBitmap* strip_;
    int32_t cellHeight_;
    int32_t cellWidth_;
    Relaxed<int32_t> position_{0};
    bool listening_ = false;
};

}  // namespace Velum

namespace Groovewear {

// The system page's auto-off time: a caption and a ring dial over a parameter of
// its own that no host sees; a press anywhere in the view drags the dial.
class CAdditionalSystemPageView : public Velum::CView {
public:
    static constexpr float kMinimumTime = 0.1f, kMaximumTime = 5.0f, kDefaultTime = 0.5f;

    // A ring with a 70-degree gap at the bottom whose arc shows the value.
    class CCircDial : public Velum::Velum_AnimKnob {
    public:
        using Velum_AnimKnob::Velum_AnimKnob;
        void draw(Velum::CDrawContext* context) override;
        template <class Context>
        void paint(Context& context);
    };

    CAdditionalSystemPageView(const Velum::CRect& size, CFXVinylSimulator* effect);
    ~CAdditionalSystemPageView() override;

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseEntered(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // The drawing, on any context with the drawing operations; the held time is
    // taken from the effect first.
    template <class Context>
    void paint(Context& context);

    float getHeldTime() const { return heldTime_; }
    bool isButtonHeld() const { return buttonHeld_; }
    CCircDial* getDial() const { return dial_; }
    const Velum::CRect& getCaptionRect() const { return caption_; }

private:
    void sendTime();
    void showReadout();
    void pullTime();

    CFXVinylSimulator* effect_;
    float heldTime_ = kDefaultTime;
    Velum::CRect caption_;
    Halyard::ParameterProperty autoOffParameter_;
    bool buttonHeld_ = false;
    CCircDial* dial_ = nullptr;
};

namespace syspage {
constexpr Velum::CColor kCaptionColor(161, 163, 193, 200);
constexpr Velum::CColor kDialColor(161, 163, 193, 120);
constexpr Velum::CColor kRingColor(161, 163, 193, 60);
constexpr Velum::CColor kArcColor(161, 163, 193, 200);
constexpr float kRingStart = 125.0f, kRingSweep = 290.0f;
}  // namespace syspage

template <class Context>
void CAdditionalSystemPageView::CCircDial::paint(Context& c) {
    Velum::CRect ring = size_;
    ring.left -= 3;
    ring.top -= 3;
    ring.right += 3;
    ring.bottom += 3;
    c.setFrameColor(syspage::kRingColor);
    c.setLineWidth(6);
    c.drawArc(ring, syspage::kRingStart, syspage::kRingSweep, Velum::kDrawStroked);
    c.setLineWidth(4);
    c.setFrameColor(syspage::kArcColor);
    c.drawArc(ring, syspage::kRingStart, syspage::kRingSweep * getValue(), Velum::kDrawStroked);
}

template <class Context>
void CAdditionalSystemPageView::paint(Context& c) {
    pullTime();
    c.setFont(Velum::getDefaultFontDesc(), 11.0, 1);
    c.setFontColor(syspage::kCaptionColor);
    c.drawString("Auto Off Time", caption_, true, 0);
    c.setFrameColor(syspage::kDialColor);
    c.setFillColor(syspage::kDialColor);
    dial_->paint(c);
}

}  // namespace Groovewear
