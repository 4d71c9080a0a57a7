// The Hallspace editor view: the room display, the pre-delay dial and note
// text that follow the Sync switch, the big Mix dial with its Send Mode notice,
// seven further dials with value texts, three switches, two on/off buttons and
// the low/high cut slider.
#pragma once
#include <cstdint>

#include "halyard/IPluginParameter.h"
#include "insertfx/CFXGenericEditor.h"

namespace Velum {
class Velum_AnimKnob;
}

namespace Hallspace {

class CFXHallspace;
class CFXHallspace_BeatTimeEdit;
class CFXHallspaceDisplay;
class CHallspaceTextEdit;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames
extern Velum::CBitmap* gLEDSliderImage;      // "LEDSlider.png"
extern Velum::CBitmap* gSliderImage;         // "Slider.png"
extern Velum::CBitmap* gHorizDipImage;       // "HorizDip.png", images 22 pixels high
extern Velum::CBitmap* gOnOffButtonImage;    // "OnOff_Button.png", states 29 pixels high

class CFXHallspaceEditor : public Velum::CEffectEditor<CFXHallspaceEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXHallspaceEditor";
    using CView = Velum::CView;

    explicit CFXHallspaceEditor(CFXHallspace* effect);
    ~CFXHallspaceEditor() override;

    // Any thread: Sync rebinds the pre-delay dial and text, Send Mode greys the Mix text.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // A dial on "DialFilmstrip.png" with a value text 60 (wide: 80) pixels wide
    // under it; nothing without a parameter.
    void addDialKnob(int32_t knobX, int32_t knobY, int32_t textX, int32_t textY, Halyard::ParameterProperty* parameter,
                     bool detent, bool beatTime, Velum::Velum_AnimKnob** knob = nullptr, bool wide = false);

    Velum::Velum_AnimKnob* getPreDelayDial() const { return m_preDelayDial; }
    CFXHallspace_BeatTimeEdit* getPreDelayText() const { return m_preDelayText; }
    CHallspaceTextEdit* getMixText() const { return m_mixText; }
    CFXHallspaceDisplay* getDisplay() const { return m_display; }

private:
    CFXHallspace* m_hallspace;
    Velum::Velum_AnimKnob* m_preDelayDial = nullptr;
    CFXHallspace_BeatTimeEdit* m_preDelayText = nullptr;
    Halyard::ParameterProperty* m_sync = nullptr;
    CHallspaceTextEdit* m_mixText = nullptr;
    Halyard::ParameterProperty* m_sendMode = nullptr;
    CFXHallspaceDisplay* m_display = nullptr;
};

}  // namespace Hallspace
