// The Sibilcut editor view: detection gain and band knobs over the detection
// display, the processing display with its two zoom dials, the bottom row of
// four knobs and the two solo buttons. "Sidechain" has no control.
#pragma once
#include <cstdint>

#include "dsp/FXBase.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CFXGenericEditor.h"

namespace Sibilcut {

class CFXSibilcut;
class CDetectionDisplay;
class CProcessingDisplay;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gOnOffButtonImage;    // "OnOff_Button.png", states 29 pixels high
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames stacked vertically
extern Velum::CBitmap* gMiniDialImage;       // "MiniDial.png", 65 frames of 15 pixels

class CFXSibilcutEditor : public Velum::CEffectEditor<CFXSibilcutEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXSibilcutEditor";
    using CView = Velum::CView;
    static constexpr int32_t kZoomXCode = 0x5A4D5F58;  // 'ZM_X'
    static constexpr int32_t kZoomYCode = 0x5A4D5F59;  // 'ZM_Y'

    explicit CFXSibilcutEditor(CFXSibilcut* effect);
    ~CFXSibilcutEditor() override;

    // The zoom properties steer the processing display.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Audio thread, while open: the detection signal, the input (the output
    // under detection solo) and the gain trace to the displays. Allocates nothing.
    void pushDisplaySamples(const StereoBuffers& in, const StereoBuffers& out, float* const* detection,
                            const float* gainTrace, int32_t frames);
    // Any thread: the processing display is drawn again at its next tick.
    void requestRedraw();

    // A knob over "DialFilmstrip.png" with its value text; nothing without a parameter.
    void addFrequencyKnob(int32_t knobX, int32_t knobY, int32_t textX, int32_t textY,
                          Halyard::ParameterProperty* parameter, int32_t tag, bool beatTime, CView** knob = nullptr);

    CDetectionDisplay* getDetectionDisplay() const { return detection_; }
    CProcessingDisplay* getProcessingDisplay() const { return processing_; }
    Halyard::ParameterProperty& zoomX() { return zoomX_; }
    Halyard::ParameterProperty& zoomY() { return zoomY_; }

private:
    void addSoloButton(double x, double y, Halyard::ParameterProperty* parameter);
    void addZoomDial(double x, double y, Halyard::ParameterProperty& property, const char* caption);

    CFXSibilcut* sibilcut_;
    CDetectionDisplay* detection_ = nullptr;
    CProcessingDisplay* processing_ = nullptr;
    Halyard::ParameterProperty zoomX_;
    Halyard::ParameterProperty zoomY_;
};

}  // namespace Sibilcut
