// Controls of the step-sequencer page: flat sliders (stepped, or bipolar with a
// centre detent), flat push and toggle buttons and the resolution menu.
#pragma once
#include <cstdint>

#include "velum/COptionMenu.h"
#include "velum/CControl.h"

namespace Glaciate {
// The button's Setup holds only a pointer to this type, so the header does without its full
// definition.
struct StepSequencerState;
}

namespace Velum {

// A slider can be duplicated through its copy constructor or newCopy(), while assignment is
// deleted, so an existing slider never takes over another one's settings.
class CStepSequencerSlider : public CControl {
public:
    // What a caller fills in before construction. Fields left alone give a continuous, one-sided
    // slider with an empty label, no parameter and tag -1.
    struct Setup {
        CRect rect;
        CRect track;  // relative to the control's top-left corner
        const char* label = "";
        bool bipolar = false;
        ParameterProperty* parameter = nullptr;
        bool stepped = false;
        int32_t tag = -1;
        bool centreDetent = false;
    };

    explicit CStepSequencerSlider(const Setup& setup);
    CStepSequencerSlider(const CStepSequencerSlider& other);
    ~CStepSequencerSlider() override;
    CStepSequencerSlider& operator=(const CStepSequencerSlider&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CStepSequencerSlider"; }
    // Stores the value and its text, marks the slider dirty.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The bar's ends for the current value, before the 1-pixel minimum.
    void barSpan(double& left, double& right) const;
    // Points into the slider's own buffer: valid only while the slider lives, and its content
    // changes with the stored text. Copy it to keep it.
    const char* getValueText() const { return valueText_; }
    const char* getLabel() const { return label_; }
    const Setup& getSetup() const { return setup_; }
    bool isDragging() const { return dragging_ != 0; }
    float getStartValue() const { return startValue_; }

private:
    // The value snapped to a whole plain value of the parameter.
    float snapped(float value) const;

    // Setup keeps its label as a bare pointer, so copying a Setup shares the text and doesn't
    // duplicate it. getLabel() reads label_ and not the pointer in here.
    Setup setup_;
    char* label_ = nullptr;
    uint8_t dragging_ = 0;
    CPoint downPoint_;
    float startValue_ = 0.0f;
    // Room for 127 characters and the terminator. It starts out empty, so getValueText() returns a
    // valid string before any value has arrived.
    char valueText_[128] = {};
    // Not part of Setup: a caller can only switch the detent on or off through centreDetent, not
    // choose its width.
    float detentWidth_ = 0.1f;
};

class CStepSequencerButton : public CControl {
public:
    struct Setup {
        CRect rect;
        const char* label = "";
        int32_t tag = -1;
        Glaciate::StepSequencerState* state = nullptr;  // cleared by tag 1
        ParameterProperty* parameter = nullptr;
        // True unless the caller says otherwise, so a toggle button has to clear it explicitly.
        bool momentary = true;
    };

    explicit CStepSequencerButton(const Setup& setup);
    CStepSequencerButton(const CStepSequencerButton& other);
    ~CStepSequencerButton() override;
    CStepSequencerButton& operator=(const CStepSequencerButton&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CStepSequencerButton"; }
    // Overridden here but not in the slider, so a value set through a CControl pointer also lands
    // in the button's own code.
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    bool isPressed() const { return pressed_ != 0; }
    bool isHovered() const { return hover_ != 0; }
    const char* getLabel() const { return label_; }
    // A reference to the member, not a copy: it follows later changes and must not be used after
    // the button is gone.
    const CRect& getInner() const { return inner_; }

private:
    Setup setup_;
    char* label_ = nullptr;
    uint8_t pressed_ = 0;
    uint8_t hover_ = 0;
    CRect inner_;
};

// Unlike the slider and the button, this control cannot be copied: its copy constructor is deleted
// and it declares no newCopy().
class CStepSequencerDropdown : public COptionMenu {
public:
    // titles is a bare array of strings that carries no length of its own, so count has to match
    // it.
    CStepSequencerDropdown(const CRect& rect, const char* label, ParameterProperty* parameter,
                           const char* const* titles, int32_t count);
    ~CStepSequencerDropdown() override;
    CStepSequencerDropdown(const CStepSequencerDropdown&) = delete;
    CStepSequencerDropdown& operator=(const CStepSequencerDropdown&) = delete;

    void draw(CDrawContext* context) override;

    const char* getLabel() const { return label_; }

private:
    char* label_ = nullptr;
    CRect rect_;
};

}  // namespace Velum
