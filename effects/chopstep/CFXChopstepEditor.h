// The Chopstep editor view: the pattern display with the knobs, switches and
// read-outs around it, and the pattern presets for the shell's browser.
#pragma once
#include <cstdint>

#include "effects/chopstep/ChopstepPresetFile.h"
#include "insertfx/CFXGenericEditor.h"

namespace Velum {
class Velum_ActionButton;
class Velum_AnimKnob;
}  // namespace Velum

namespace Chopstep {

class CChopstepDisplay;
class CFXChopstep;
class CTextEditWithPulldown;

// Process-wide images of the Chopstep editors; empty while no editor holds them.
extern Velum::CBitmap* gDialFilmstripImage;  // "DialFilmstrip.png", 128 frames
extern Velum::CBitmap* gHorizDipImage;       // "HorizDip.png", images 22 high
extern Velum::CBitmap* gOnOffButtonImage;    // "OnOff_Button.png", images 29 high

class CFXChopstepEditor : public Velum::CEffectEditor<CFXChopstepEditor>, public Halyard::ParameterChangeListener {
public:
    static constexpr const char* kClassName = "CFXChopstepEditor";
    static constexpr int32_t kDialFrames = 128;
    static constexpr int32_t kNormalDialFrames = 65;

    explicit CFXChopstepEditor(CFXChopstep* effect);
    ~CFXChopstepEditor() override;

    // A new editor of the same effect and size.
    Velum::CView* newCopy() const override;
    Velum::CPresetInterface* getPresetInterface() override { return &presetInterface_; }
    // Audio thread: the display takes the play position.
    void audioProcessed(int32_t frames) override;
    void editorOpened() override;
    // GUI thread: what other threads handed the display is applied.
    void idle() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // After a chunk or the default pattern: the display reads the engine again.
    void reloadPattern();
    // The Offset knob takes one step per whole number of the Offset range.
    void updateOffsetKnob();

    CChopstepDisplay* getDisplay() const { return display_; }
    Velum::Velum_AnimKnob* getOffsetKnob() const { return offsetKnob_; }
    CTextEditWithPulldown* getSpeedText() const { return speedText_; }
    Velum::Velum_ActionButton* getFreeRunButton() const { return freeRunButton_; }
    Velum::Velum_ActionButton* getModeSwitch() const { return modeSwitch_; }
    CFXChopstepPresetInterface& getPatternPresets() { return presetInterface_; }

private:
    void acquireImages();
    // A knob over a strip, without text; the knob made, or null without strip or parameter.
    Velum::Velum_AnimKnob* addStripKnob(int32_t x, int32_t y, int32_t row, Velum::CBitmap* strip, int32_t frames,
                                        bool detent);
    void styleValueText(Velum::CView* text);

    CFXChopstep* effect_;
    CChopstepDisplay* display_ = nullptr;
    Velum::Velum_AnimKnob* offsetKnob_ = nullptr;
    CTextEditWithPulldown* speedText_ = nullptr;
    Velum::Velum_ActionButton* freeRunButton_ = nullptr;
    Velum::Velum_ActionButton* modeSwitch_ = nullptr;
    Halyard::ParameterProperty* offsetParameter_ = nullptr;
    CFXChopstepPresetInterface presetInterface_;
};

}  // namespace Chopstep
