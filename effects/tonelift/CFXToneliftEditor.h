// The Tonelift editor view: the transpose dial that moves in semitones while
// Transpose Steps is on, knobs for fine tune, mix, grain size and feedback, the
// Steps switch, and the anti-alias check box it adds to the system page.
#pragma once
#include <cmath>
#include <cstdint>

#include "insertfx/CFXGenericEditor.h"
#include "insertfx/CSysPageCheckBox.h"
#include "velum/Velum_AnimKnob.h"

namespace Tonelift {

class CFXTonelift;

// Module-wide image shared by the editors of every instance.
extern Velum::CBitmap* gOnOffButtonImage;  // "OnOff_Button.png", states 29 pixels high

class CFXToneliftEditor : public Velum::CEffectEditor<CFXToneliftEditor> {
public:
    static constexpr const char* kClassName = "CFXToneliftEditor";
    explicit CFXToneliftEditor(CFXTonelift* effect);
    ~CFXToneliftEditor() override;

    Velum::CView* newCopy() const override;
    int32_t getAdditionalSysPageViewCount() override { return 1; }
    Velum::CView* createAdditionalSysPageView(int32_t index) override;

private:
    CFXTonelift* effect_;
};

// The transpose knob: stepped with its step count while the step parameter is on;
// switching it from off to on rounds the bound value to a whole number. The first
// notice and one that a chunk load of the effect brought (also when it reaches
// the GUI thread after the load) round nothing, so a loaded state stays as stored.
class CFXToneliftTransposeDial : public Velum::Velum_AnimKnob {
public:
    using Velum_AnimKnob::Velum_AnimKnob;
    ~CFXToneliftTransposeDial() override;

    void setStepParameter(Halyard::ParameterProperty* steps, int32_t stepCount);
    // The effect whose chunk loads leave the value alone; none: every switch rounds.
    void setEffect(const CFXTonelift* effect) { effect_ = effect; }
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    Velum::CView* newCopy() const override { return new CFXToneliftTransposeDial(*this); }

    Halyard::ParameterProperty* getStepParameter() const { return stepParameter_; }

private:
    Halyard::ParameterProperty* stepParameter_ = nullptr;
    bool listening_ = false;
    const CFXTonelift* effect_ = nullptr;
    uint32_t loadsSeen_ = 0;
    bool stepsOn_ = false;
    bool noticed_ = false;
};

// The system page's anti-alias option: a caption and a check box.
class CAdditionalSystemPageView : public Velum::CSysPageCheckBox {
public:
    CAdditionalSystemPageView(const Velum::CRect& size, CFXTonelift* effect);

    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    const Velum::CRect& getBoxRect() const { return boxRect(); }
    const Velum::CRect& getCaptionRect() const { return captionRect(); }
    bool isAntiAliasShown() const { return antiAliasOn_; }

protected:
    bool isShownOn() const override { return antiAliasOn_; }
    bool toggle() override;

private:
    CFXTonelift* effect_;
    bool antiAliasOn_ = false;
};

}  // namespace Tonelift
