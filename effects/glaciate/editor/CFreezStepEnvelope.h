// The Glaciate step editor of one envelope page: the step view over the engine's
// step table, following the envelope's Step Count, highlighting the playing step,
// with the envelope menu on the module's clipboard and, on the Pitch page, a strip
// of semitone labels below the bars that is dragged in semitone steps.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/glaciate/editor/StepEnvelopeEditor.h"
#include "halyard/IPluginParameter.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CFreezStepEnvelope : public libFX::GUI::StepEnvelopeEditor, public Halyard::ParameterChangeListener {
public:
    static constexpr int32_t kLabelStrip = 16;
    static constexpr float kSemitones = 36.0f;
    static constexpr float kLabelDragPixels = 250.0f;

    // envelope: 0 Time, 1 Pitch, 2..5 Misc 1..Misc 4. The owner then calls setModel
    // with the engine's step table of the envelope.
    CFreezStepEnvelope(const CRect& rect, int32_t envelope, Halyard::ParameterProperty* stepCount, bool pitch);
    ~CFreezStepEnvelope() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void updateLayout() override;
    const char* getClassName() const override { return "CFreezStepEnvelope"; }

    // Any thread: marks the view dirty through the idle flag.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Any thread (the main display calls it on the audio thread after every block):
    // playing step = the step position converted to float, -1 without a model.
    void setPlayingStep(double position);
    // GUI thread, at idle: turns a mark left from another thread into a dirty
    // rectangle. True when there was one.
    bool applyPendingDirty();

    // The envelope menu's actions on the model.
    void copySteps();
    bool pasteSteps();
    void flipSteps();
    void reverseSteps();
    void resetSteps();

    // "-" or the whole number of semitones of a level, as the label strip shows it.
    static void formatPitchLabel(float level, char* text, int32_t size);
    // The read-out of a Pitch column: "Pitch: +%i" or "Pitch: %i".
    static void formatPitchReadout(float level, char* text, int32_t size);

    const CRect& getLabelRect() const { return labelRect_; }
    int32_t getDraggedLabel() const { return dragged_; }
    bool isPitch() const { return isPitch_ != 0; }

private:
    void markDirtyFromAnyThread() { pendingDirty_.store(true, std::memory_order_release); }
    void showColumnReadout(int32_t column);
    void showEnvelopeMenu();

    Halyard::ParameterProperty* stepCountParameter_;
    int32_t envelope_;
    int32_t dragged_ = -1;
    float dragStartY_ = 0.0f;
    float dragStartLevel_ = 0.0f;
    CRect labelRect_;
    CPoint lastMouse_;
    uint8_t isPitch_ = 0;
    std::atomic<bool> pendingDirty_{false};
};

}  // namespace Velum
