// The Blurwarp editor view: the split knob and mode button, per band a transpose knob
// with its value text, a fine and a volume knob and a solo button, the EQ display over
// the split-coloured analyser, and a row of five knobs. A band whose range is empty
// (split at 0 Hz or at 22050 Hz) has its views disabled.
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/FXBase.h"
#include "halyard/IPluginParameter.h"
#include "insertfx/CFXGenericEditor.h"

namespace Velum {
class CEQDisplay;
}

namespace Blurwarp {

class CFXBlurwarp;

// Module-wide images shared by the editors of every instance.
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames stacked vertically
extern Velum::CBitmap* gButtonPrePostImage;  // "ButtonPrePost.png", states 18 pixels high
extern Velum::CBitmap* gButtonSoloImage;     // "ButtonSolo.png", states 18 pixels high

class CFXBlurwarpEditor : public Velum::CEffectEditor<CFXBlurwarpEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXBlurwarpEditor";
    using CView = Velum::CView;
    // Slots of a band's views.
    enum BandView : int32_t {
        kTransposeKnob = 0,
        kTransposeText = 1,
        kFineKnob = 2,
        kVolumeKnob = 3,
        kSoloButton = 4,
        kBandViewSlots = 10,
    };

    explicit CFXBlurwarpEditor(CFXBlurwarp* effect);
    ~CFXBlurwarpEditor() override;

    // Any thread: the split frequency enables and disables the bands' views.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    // Also hands the effect's rate to the analyser.
    void editorOpened() override;
    // GUI thread, every idle tick: the analyser's pending mark becomes a dirty display.
    void idle() override;

    // Audio thread, while open: feeds the analyser, allocates nothing, waits for nothing.
    void pushAnalyserSamples(const StereoBuffers& out, int32_t frames);
    void setAnalyserSampleRate(float hz);

    // A knob over "DialFilmstrip.png" (filmstrip) or the shell's "NormalDial.png", and with
    // valueText its text under it; the views are returned where asked. Nothing without a parameter.
    void addKnob(CView** knob, CView** text, int32_t knobX, int32_t knobY, int32_t textX, int32_t textY,
                 Halyard::ParameterProperty* parameter, bool detent, bool beatTime, bool filmstrip, bool valueText);

    CView* getLowerBandView(int32_t slot) const { return lowerViews_[slot]; }
    CView* getUpperBandView(int32_t slot) const { return upperViews_[slot]; }
    Velum::CEQDisplay* getEQDisplay() const { return eqDisplay_; }

private:
    void addDisplay();

    CFXBlurwarp* blurwarp_;
    CView* lowerViews_[kBandViewSlots] = {};
    CView* upperViews_[kBandViewSlots] = {};
    Halyard::ParameterProperty* splitParameter_ = nullptr;
    Velum::CEQDisplay* eqDisplay_ = nullptr;
    std::atomic<bool> analyserPending_{false};
};

}  // namespace Blurwarp
