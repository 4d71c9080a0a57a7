// Controls of the step-sequencer page: flat sliders (stepped, or bipolar with a
// centre detent), flat push and toggle buttons and the resolution menu.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "insertfx/EditorDrawing.h"
#include "velum/COptionMenu.h"
#include "velum/CControl.h"

namespace Glaciate {
// A declaration is enough here, since the header holds only a pointer; code that touches the lanes
// needs the full type.
struct StepSequencerState;
}

namespace Velum {

// Colours, faces and rectangle snapping of the sequencer page.
namespace SequencerLook {
// One colour at four strengths: 20 fills a released button under the pointer, 60 the slider track,
// 120 the slider's value bar and a pressed button, 200 the captions.
constexpr CColor kTint20{161, 163, 193, 20};
constexpr CColor kTint60{161, 163, 193, 60};
constexpr CColor kTint120{161, 163, 193, 120};
constexpr CColor kTint200{161, 163, 193, 200};
constexpr CColor kInk{34, 37, 59, 255};
constexpr int32_t kRegularFace = 0;
constexpr int32_t kBoldFace = 1;
constexpr int32_t kCentred = 1;

inline CRect shrunkBy(const CRect& r, double d) { return grownRect(r, -d); }
// A label's own copy, freed with std::free.
inline char* copiedLabel(const char* text) { return strdup(text ? text : ""); }
}  // namespace SequencerLook

// What the sequencer's slider and button share: the set-up they were made with,
// its label copied and owned, the parameter they follow and their class name.
// A derived constructor ends with follow() (a copy's with followQuietly()).
template <class Derived, class Setup>
class CStepSequencerControl : public CControl {
public:
    ~CStepSequencerControl() override {
        // The parameter holds a pointer to this control and would otherwise go on calling it after
        // its end. The parameter must therefore outlive the control.
        if (setup_.parameter) setup_.parameter->removeListener(this);
        std::free(label_);
    }
    // A plain assignment would leave two controls owning one label and skip the listener
    // registration; the copy constructors take care of both.
    CStepSequencerControl& operator=(const CStepSequencerControl&) = delete;

    bool isTypeOf(const char* className) const override {
        return std::strcmp(className, Derived::kClassName) == 0 || CControl::isTypeOf(className);
    }
    // Copies through the derived copy constructor, so drag or press state comes along. The result
    // is made with new and belongs to the caller.
    CView* newCopy() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* getClassName() const override { return Derived::kClassName; }

    const char* getLabel() const { return label_; }
    const Setup& getSetup() const { return setup_; }

protected:
    explicit CStepSequencerControl(const Setup& setup)
        : CControl(setup.rect, nullptr, 0, nullptr), setup_(setup), label_(SequencerLook::copiedLabel(setup.label)) {
        // From here on setup_ no longer points at the caller's text, which may go away. A null
        // label has become an empty string.
        setup_.label = label_;
        parameter_ = setup.parameter;
    }
    CStepSequencerControl(const CStepSequencerControl& other)
        : CControl(other), setup_(other.setup_), label_(SequencerLook::copiedLabel(other.label_)) {
        // The copied set-up still points at the other control's label; left so, it would dangle
        // once that control is destroyed.
        setup_.label = label_;
        parameter_ = setup_.parameter;
    }

    // Takes the parameter's value now and follows it, then the tag.
    void follow() {
        // parameterChanged is virtual and writes derived fields, so this cannot run from the base
        // constructor: the derived members must exist first.
        if (setup_.parameter) {
            parameterChanged(setup_.parameter);
            setup_.parameter->addListener(this, true);
        }
        // Set with or without a parameter, since the page tells its controls apart by tag.
        setTag(setup_.tag);
    }
    void followQuietly() {
        // Registers and nothing more: value, text and tag must already have come from the copied
        // object.
        if (setup_.parameter) setup_.parameter->addListener(this, false);
    }

    // The parameter inside is borrowed, while the label inside is the same pointer as label_.
    Setup setup_;
    char* label_ = nullptr;
};

// Stands outside the slider class because the base class stores it by value and needs the complete
// type first. The page fills it with designated initialisers, so the fields must keep this order
// and the struct must remain an aggregate.
struct StepSequencerSliderSetup {
    CRect rect;
    CRect track;  // relative to the control's top-left corner
    const char* label = "";
    // The value bar grows from the middle of the track instead of from its left end.
    bool bipolar = false;
    ParameterProperty* parameter = nullptr;
    // Dragged and drawn values are cut to whole plain values.
    bool stepped = false;
    // The default matches none of the page's tags, so valueChanged ignores such a control.
    int32_t tag = -1;
    // Makes drags pass through applyDetent around 0.5.
    bool centreDetent = false;
};

class CStepSequencerSlider : public CStepSequencerControl<CStepSequencerSlider, StepSequencerSliderSetup> {
public:
    using Setup = StepSequencerSliderSetup;
    static constexpr const char* kClassName = "CStepSequencerSlider";

    explicit CStepSequencerSlider(const Setup& setup);
    CStepSequencerSlider(const CStepSequencerSlider& other);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    // Stores the value and its text, marks the slider dirty.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Any drawing context with the canvas operations used here; draw uses CDrawContext.
    template <class Context>
    void drawSlider(Context* context);
    const char* getValueText() const { return valueText_; }
    bool isDragging() const { return dragging_ != 0; }
    float getStartValue() const { return startValue_; }

private:
    // The value snapped to a whole plain value of the parameter.
    float snapped(float value) const;

    // Set by a left press and cleared on release; without it, a move just updates the read-out.
    uint8_t dragging_ = 0;
    CPoint downPoint_;
    // The value at the press, including the detent shift, so it can lie outside 0 to 1: a press at
    // 1.0 stores 1.1.
    float startValue_ = 0.0f;
    // Filled by parameterChanged, so it stays empty for a slider without a parameter.
    char valueText_[128] = {};
    // In normalised units, and used both at the press and during the move; the two uses have to
    // agree.
    float detentWidth_ = 0.1f;
};

struct StepSequencerButtonSetup {
    CRect rect;
    const char* label = "";
    int32_t tag = -1;
    Glaciate::StepSequencerState* state = nullptr;  // cleared by tag 1
    // May be null, as for the reset button; a click then skips the parameter and still calls the
    // listener, if there is one.
    ParameterProperty* parameter = nullptr;
    bool momentary = true;
};

class CStepSequencerButton : public CStepSequencerControl<CStepSequencerButton, StepSequencerButtonSetup> {
public:
    using Setup = StepSequencerButtonSetup;
    static constexpr const char* kClassName = "CStepSequencerButton";

    explicit CStepSequencerButton(const Setup& setup);
    CStepSequencerButton(const CStepSequencerButton& other);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    template <class Context>
    void drawButton(Context* context);

    bool isPressed() const { return pressed_ != 0; }
    bool isHovered() const { return hover_ != 0; }
    const CRect& getInner() const { return inner_; }

private:
    // The state that is drawn and toggled. setValue derives it from the value, while mouse clicks
    // set it directly.
    uint8_t pressed_ = 0;
    uint8_t hover_ = 0;
    // Taken once from the set-up rectangle, one unit inside it, and used for both the outline and
    // the label.
    CRect inner_;
};

// Does not share CStepSequencerControl: the parameter goes straight to COptionMenu, and this class
// adds just the look and its own label.
class CStepSequencerDropdown : public COptionMenu {
public:
    CStepSequencerDropdown(const CRect& rect, const char* label, ParameterProperty* parameter,
                           const char* const* titles, int32_t count);
    ~CStepSequencerDropdown() override;
    // The destructor frees label_, so a member-wise copy would free it twice.
    CStepSequencerDropdown(const CStepSequencerDropdown&) = delete;
    CStepSequencerDropdown& operator=(const CStepSequencerDropdown&) = delete;

    void draw(CDrawContext* context) override;

    const char* getLabel() const { return label_; }

private:
    char* label_ = nullptr;
    // The rectangle given at construction. The caption is placed by it, whatever draw does to
    // size_ in the meantime.
    CRect rect_;
};

template <class Context>
void CStepSequencerSlider::drawSlider(Context* context) {
    using namespace SequencerLook;
    // The offset is applied to a copy, so the stored track stays relative to the control.
    const CRect t = shrunkBy(CRect(setup_.track).offset(size_.left, size_.top), 1.0);
    context->setFillColor(kTint60);
    context->drawRoundRect(onPixelCentres(t), 3.0f, kDrawFilled);

    context->setFillColor(kTint120);
    const CRect v = onPixelCentres(shrunkBy(t, 1.0));
    float w = getValue();
    if (setup_.stepped) w = snapped(w);
    const double width = v.right - v.left;
    double left = v.left, right = v.left + width * w;
    // With a width of 100, a value of 0.3 fills from 30 to 50 and 0.7 from 50 to 70; fmin and fmax
    // keep the edges in order on either side.
    if (setup_.bipolar) {
        const double c = v.left + width * 0.5;
        const double e = c + width * (w - 0.5);
        left = std::fmin(c, e);
        right = std::fmax(c, e);
    }
    // Keeps a mark visible when the bar has almost no width: a centred bipolar value is drawn from
    // 49.5 to 50.5.
    if (right - left < 1.0) {
        left -= 0.5;
        right += 0.5;
    }
    context->drawRoundRect(CRect(left, v.top, right, v.bottom), 2.0f, kDrawFilled);

    context->setFont(getDefaultFontDesc(), 10.0, kBoldFace);
    context->setFontColor(kInk);
    context->drawString(valueText_, t, true, kCentred);

    context->setFont(getDefaultFontDesc(), 10.0, kRegularFace);
    context->setFontColor(kTint200);
    // The caption starts 2 above the track's lower edge: with a 16-high track in a 27-high control
    // it takes 14 to 27.
    const CRect labelRect(size_.left, size_.top + setup_.track.bottom - 2.0, size_.right, size_.bottom);
    context->drawString(label_, labelRect, true, kCentred);
}

template <class Context>
void CStepSequencerButton::drawButton(Context* context) {
    using namespace SequencerLook;
    context->setFrameColor(kTint120);
    context->setFillColor(pressed_ ? kTint120 : kTint20);
    context->setFontColor(pressed_ ? kInk : kTint120);
    context->setFont(getDefaultFontDesc(), 10.0, kRegularFace);
    context->setLineWidth(0.5);
    // An idle button is outline only, so its fill colour shows just while hovered or pressed.
    context->drawRoundRect(onPixelCentres(inner_), 2.0f, pressed_ || hover_ ? kDrawFilledAndStroked : kDrawStroked);
    context->drawString(label_, inner_, true, kCentred);
}

// Keeps other units from instantiating these for CDrawContext; any other context type is still
// instantiated from the bodies above.
extern template void CStepSequencerSlider::drawSlider<CDrawContext>(CDrawContext*);
extern template void CStepSequencerButton::drawButton<CDrawContext>(CDrawContext*);

}  // namespace Velum
