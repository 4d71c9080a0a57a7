// The editor's own flat widgets: outlined buttons and page tabs, arc dials (one
// of them swapping its parameter with a switch), a titled option menu and a
// bipolar bar slider with a text field for typed values.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "halyard/ParameterProperty.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CControl.h"
#include "velum/COptionMenu.h"
#include "velum/CViewContainer.h"
#include "velum/Velum_AnimKnob.h"

namespace Velum {
// A pointer is all this header needs, so the full class is left to the code that uses it.
class Velum_TextEdit;
}

namespace Sweepline {

class CFXSweeplineEditor;

using Halyard::ParameterProperty;
using Velum::CColor;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

// Aliases into the shared palette: a colour changed there changes these widgets with it.
constexpr CColor kWidgetFrameColor = Velum::kBrightButtonColor;
constexpr CColor kWidgetFaintFill = Velum::kDimButtonColor;
constexpr CColor kWidgetTrackColor = Velum::kRingBackgroundColor;
constexpr CColor kWidgetTextColor = Velum::kRingValueColor;
constexpr CColor kWidgetPressedTextColor = Velum::kSelectedButtonTextColor;
// Keep this a whole number, because the slider's text field takes it converted to an integer.
constexpr double kWidgetFontSize = 10.0;

// Edges moved inward onto pixel centres: floor(l + 1) + 0.5 ... floor(b - 1) - 0.5.
inline CRect snapInward(const CRect& r) {
    // An edge pair of 0 and 80 becomes 1.5 and 78.5. From 0, a width of 3 shrinks to nothing and a
    // smaller one turns inside out, so the rectangles must be larger than that.
    return CRect(std::floor(r.left + 1.0) + 0.5, std::floor(r.top + 1.0) + 0.5, std::floor(r.right - 1.0) - 0.5,
                 std::floor(r.bottom - 1.0) - 0.5);
}
// The normalised position of the whole part of the plain value at x.
float wholeValuePosition(ParameterProperty* parameter, float x);

// What a button is built from. The widget keeps its own copy, texts included, but the parameter
// and listener are plain pointers that must outlive it.
struct ControlInfo {
    CRect rect;
    std::string label;
    int32_t tag = -1;
    // Null makes a button that only keeps its own state, as the page tabs do.
    ParameterProperty* parameter = nullptr;
    bool momentary = false;
    Velum::CControlListener* listener = nullptr;
    // Shown in the readout when there is no parameter, up to kDescriptionLength characters.
    std::string description;
};

// What a slider is built from; the bar takes what the label leaves of the rectangle.
struct SliderInfo {
    ParameterProperty* parameter = nullptr;
    CRect rect;
    std::string name;
    // Pixels for the name. The bar begins 2 further on and is then snapped inward: a label of 60
    // at x = 0 puts its left edge at 63.5.
    float labelWidth = 0.0f;
    // The fill grows from the centre instead of the left edge.
    bool bipolar = false;
    bool detent = false;
    // Affects the drawn fill only; the drag still writes fractions.
    bool wholeValues = false;
    // Receives the text field for typed values; null makes a slider without one.
    Velum::CViewContainer* container = nullptr;
};

// An on/off button whose drawn state is kept apart from the control value, so that it works with
// or without a parameter.
class CSweeplineButton : public Velum::CControl {
public:
    static constexpr int32_t kDescriptionLength = 250;

    explicit CSweeplineButton(const ControlInfo& info);
    CSweeplineButton(const CSweeplineButton& other);
    ~CSweeplineButton() override;

    void draw(Velum::CDrawContext* context) override;
    // The context type is a template argument, so the same painting can run on another class that
    // offers the calls drawTabButton() makes.
    template <class Context>
    void drawWith(Context* context) {
        Velum::drawTabButton(context, inner_, info_.label.c_str(), on_, hover_, 1);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CSweeplineButton"; }
    Velum::CView* newCopy() const override { return new CSweeplineButton(*this); }

    bool isOn() const { return on_; }
    bool isHovered() const { return hover_; }
    const CRect& getInnerRect() const { return inner_; }
    const ControlInfo& getInfo() const { return info_; }

private:
    void bind();
    void showReadout();

    ControlInfo info_;
    // Written by a press, by setValue() and by reports from the parameter.
    bool on_ = false;
    bool hover_ = false;
    // Serves both as the drawn outline and as the area that takes clicks.
    CRect inner_;
};

// A row of buttons of which one is lit. It handles presses itself and passes the choice to the
// editor, or keeps it when there is none.
class CSweeplineDisplaySwitch : public Velum::CViewContainer {
public:
    // Size of tabs_; larger counts are cut to it.
    static constexpr int32_t kMaxTabs = 8;

    CSweeplineDisplaySwitch(const CRect& rect, CFXSweeplineEditor* editor, Velum::CFrame* frame, int32_t count,
                            const char* const* names);

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void select(int32_t index);

    // Can be lower than the count asked for, when the names end early.
    int32_t getTabCount() const { return count_; }
    int32_t getSelected() const { return selected_; }
    CSweeplineButton* getTab(int32_t i) const { return i >= 0 && i < count_ ? tabs_[i] : nullptr; }

private:
    CFXSweeplineEditor* editor_;
    int32_t count_ = 0;
    int32_t selected_ = 0;
    CSweeplineButton* tabs_[kMaxTabs] = {};
};

// A knob with its name and value as text on the right. It holds the value text ready and can draw
// whole steps while the control moves smoothly.
class CSweeplineDial : public Velum::Velum_AnimKnob {
public:
    static constexpr int32_t kNameLength = 32;
    static constexpr int32_t kValueLength = 64;

    CSweeplineDial(const CRect& rect, const char* name, Velum::CControlListener* listener, int32_t tag,
                   ParameterProperty* parameter, bool bipolar, bool detent);

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawWith(Context* context);
    bool hitTest(const CPoint& where, const CMouseButtons& buttons = -1) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    void setBipolar(bool on) { bipolar_ = on; }
    void setWholeValues(bool on) { wholeValues_ = on; }
    // Lets the right button open a list of the whole values.
    void setValueMenu(bool on) { valueMenu_ = on; }
    bool isBipolar() const { return bipolar_; }
    bool isWholeValues() const { return wholeValues_; }
    bool isDetentOn() const { return detent_; }
    // Keeps a copy of the flag beside the base class's setting, for isDetentOn().
    void setDetent(bool on) override {
        detent_ = on;
        Velum_AnimKnob::setDetent(on);
    }
    const char* getValueText() const { return valueText_; }
    const CRect& getKnobRect() const { return knob_; }
    // The position drawn: the control value, or that of its whole plain value.
    float drawnPosition();

protected:
    // Open to derived classes because a dial that swaps its parameter has to renew the text
    // itself.
    void readValueText();

private:
    void popupValueMenu();

    // A square as wide as the rectangle is high: 100 x 40 gives a knob of 40, with the texts
    // starting at 43 and sharing the height, 20 each.
    CRect knob_;
    CRect nameRect_;
    CRect valueRect_;
    char name_[kNameLength] = {};
    char valueText_[kValueLength] = {};
    bool bipolar_ = false;
    bool wholeValues_ = false;
    bool valueMenu_ = false;
    bool detent_ = false;
};

// A dial that turns one of two parameters, chosen by the value of a third.
class CSweeplinePPChangingDial : public CSweeplineDial {
public:
    // One parameter with the way the dial shows it; the flags change along with the parameter.
    struct Entry {
        ParameterProperty* parameter = nullptr;
        bool bipolar = false;
        bool wholeValues = false;
        bool detent = false;
    };

    CSweeplinePPChangingDial(const CRect& rect, const char* name, Velum::CControlListener* listener, int32_t tag,
                             const Entry& free, const Entry& synced, const Entry& sw);
    ~CSweeplinePPChangingDial() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

private:
    // Only the parameter of switch_ is read; its flags have no effect.
    Entry free_, synced_, switch_;
};

class CSweeplineOptionMenu : public Velum::COptionMenu {
public:
    CSweeplineOptionMenu(const CRect& rect, ParameterProperty* parameter, const char* title, const char* const* entries,
                         int32_t count);

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawWith(Context* context) {
        // With no current entry the box is drawn with empty text.
        const Velum::CMenuItem* current = getCurrent();
        const char* text = current && current->getTitle() ? current->getTitle() : "";
        Velum::drawTabButton(context, box_, text, pressed_, hover_, 1);
        context->setFontColor(kWidgetTextColor);
        context->drawString(title_ ? title_ : "", titleRect_, true, 1);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;

    const CRect& getBoxRect() const { return box_; }
    bool isPressed() const { return pressed_; }
    bool isHovered() const { return hover_; }

private:
    // Kept as a pointer without copying, so the text must live as long as the menu.
    const char* title_;
    CRect titleRect_;
    CRect box_;
    bool pressed_ = false;
    bool hover_ = false;
};

class CSweeplineSlider : public Velum::CControl {
public:
    // Half the width of the sticky zone round 0.5, in normalised units.
    static constexpr float kDetentHalfWidth = 0.1f;

    explicit CSweeplineSlider(const SliderInfo& info);
    CSweeplineSlider(const CSweeplineSlider& other);
    ~CSweeplineSlider() override;

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawWith(Context* context);
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    const char* getClassName() const override { return "CSweeplineSlider"; }
    Velum::CView* newCopy() const override { return new CSweeplineSlider(*this); }

    const CRect& getBarRect() const { return bar_; }
    // Null for a slider built without a container, and for a copy.
    Velum::Velum_TextEdit* getTextField() const { return textField_; }
    const SliderInfo& getInfo() const { return info_; }
    // The filled part of the bar as drawn.
    CRect filledRect();

private:
    void bind();

    SliderInfo info_;
    CRect bar_;
    CRect nameRect_;
    bool hover_ = false;
    bool dragging_ = false;
    bool editing_ = false;
    // Value at the press, already moved outwards when the detent is on, so it can differ from what
    // the slider showed.
    float dragStartValue_ = 0.0f;
    CPoint dragStart_;
    // The destructor leaves the field alone.
    Velum::Velum_TextEdit* textField_ = nullptr;
};

template <class Context>
void CSweeplineDial::drawWith(Context* context) {
    const float p = drawnPosition();
    // The inset of 3 is half the track's line width, so the stroke stays within the knob's square.
    const CRect arc(knob_.left + 3.0, knob_.top + 3.0, knob_.right - 3.0, knob_.bottom - 3.0);
    context->setLineWidth(6.0);
    context->setFrameColor(kWidgetTrackColor);
    // The track starts at 125 degrees and sweeps 290, leaving a gap of 70; its middle is at 125 +
    // 145 = 270.
    context->drawArc(arc, 125.0f, 290.0f, Velum::kDrawStroked);
    context->setLineWidth(4.0);
    context->setFrameColor(kWidgetTextColor);
    if (bipolar_) {
        // Half the track on either side of the middle: p = 0.75 gives 72.5 degrees, p = 0.25 gives
        // -72.5.
        const float sweep = (2.0f * p - 1.0f) * 145.0f;
        // Close to the centre the sweep would be too short to see, so a mark of one degree,
        // centred on 270, takes its place.
        if (std::fabs(sweep) < 0.5f)
            context->drawArc(arc, 269.5f, 1.0f, Velum::kDrawStroked);
        else
            context->drawArc(arc, 270.0f, sweep, Velum::kDrawStroked);
    } else {
        context->drawArc(arc, 125.0f, 290.0f * p, Velum::kDrawStroked);
    }
    context->setFontColor(kWidgetTextColor);
    context->setFont(Velum::getDefaultFontDesc(), kWidgetFontSize, 0);
    context->drawString(name_, nameRect_, true, 1);
    context->drawString(valueText_, valueRect_, true, 1);
}

// Draws outline, fill and name, but no value: that text comes from the field lying under the
// slider.
template <class Context>
void CSweeplineSlider::drawWith(Context* context) {
    context->setFrameColor(kWidgetFrameColor);
    context->setLineWidth(0.5);
    context->drawRoundRect(Velum::onPixelCentres(bar_), 2.0f, Velum::kDrawStroked);
    context->setFillColor(kWidgetTrackColor);
    context->drawRoundRect(Velum::onPixelCentres(filledRect()), 2.0f, Velum::kDrawFilled);
    context->setFontColor(kWidgetTextColor);
    context->setFont(Velum::getDefaultFontDesc(), kWidgetFontSize, 0);
    context->drawString(info_.name.c_str(), nameRect_, true, 2);
}

}  // namespace Sweepline
