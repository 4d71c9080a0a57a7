// The small drawn controls of the Tonematch editor: the three display switches
// over the magnitude view, the drawn dial, the drawn option menu, the image
// button with a read-out text and the marquee label.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreString.h"
#include "halyard/ParameterProperty.h"
#include "velum/COptionMenu.h"
#include "velum/CTimerObject.h"
#include "velum/CView.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_Label.h"

namespace Tonematch {

class CFXTonematch;
class CMagnitudeView;

// Input, Output and Difference: switch the traces of the magnitude view.
class CDisplayTopMenu : public Velum::CView {
public:
    enum : int32_t { kInput = 0, kOutput = 1, kDifference = 2, kButtonCount = 3 };

    CDisplayTopMenu(const Velum::CRect& rect, CMagnitudeView* view);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    // Bit 2 input, bit 1 output, bit 0 difference. Any thread.
    int32_t getStates() const;
    void setStates(int32_t bits);
    // GUI thread: marks this view and the magnitude view dirty after setStates.
    bool takeChanges();

    const Velum::CRect& getButtonRect(int32_t index) const { return buttons_[index]; }
    bool isOn(int32_t index) const { return on_[index].load(std::memory_order_relaxed); }
    int32_t getHovered() const { return hovered_; }

private:
    void showState(int32_t index, bool on);
    void updateReadout();
    int32_t buttonAt(const Velum::CPoint& where) const;

    CMagnitudeView* view_;
    Velum::CRect buttons_[kButtonCount];
    std::atomic<bool> on_[kButtonCount] = {true, true, true};
    std::atomic<bool> changed_{false};
    int32_t hovered_ = -1;
};

// A dial drawn as an arc over its track, with a label left of it.
class CDialDrawn : public Velum::Velum_AnimKnob {
public:
    CDialDrawn(const Velum::CRect& rect, const char* label, Velum::CControlListener* listener, int32_t tag,
               Halyard::ParameterProperty* parameter, bool bipolar, bool detent);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool hitTest(const Velum::CPoint& where, const Velum::CMouseButtons& buttons = -1) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The bound parameter's value text (GUI thread).
    const char* getDisplayText();
    const Velum::CRect& getLabelRect() const { return labelRect_; }
    const Velum::CRect& getDialRect() const { return dialRect_; }

private:
    const char* label_;
    char displayText_[Halyard::kDisplayTextSize] = {};
    std::atomic<bool> textStale_{true};
    bool bipolar_;
    Velum::CRect labelRect_;
    Velum::CRect dialRect_;
};

// An option menu drawn as a label and a box with the current entry; only the
// box opens the menu.
class COptionmenuDrawn : public Velum::COptionMenu {
public:
    COptionmenuDrawn(const Velum::CRect& rect, Halyard::ParameterProperty* parameter, const char* label,
                     const char* const* titles, int32_t count);

    void draw(Velum::CDrawContext* context) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    const Velum::CRect& getLabelRect() const { return labelRect_; }
    const Velum::CRect& getBoxRect() const { return boxRect_; }
    const char* getLabel() const { return label_.getBuffer(); }

private:
    Velum::CRect boxRect_;
    Velum::CRect labelRect_;
    Core::CStringBufferd<64> label_;
};

// An image button that shows a text of its own in the frame's read-out.
class CActionButtonWithReadoutText : public Velum::Velum_ActionButton {
public:
    CActionButtonWithReadoutText(const Velum::CRect& rect, Velum::CControlListener* listener, int32_t tag,
                                 Velum::CBitmap* image, int32_t imageHeight, bool fade, float fadeSpeed);

    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;

    void setReadoutText(const char* text) { readout_.assign(text ? text : ""); }
    const char* getReadoutText() const { return readout_.getBuffer(); }

private:
    // The frame's readout shows text; the mouse result passes through.
    Velum::CMouseEventResult showReadout(Velum::CMouseEventResult result, const char* text);

    Core::CStringBufferd<64> readout_;
};

// A label that shows the file title of its text, and scrolls it when it is
// wider than the view.
class CScrollingLabel : public Velum::Velum_Label, public Velum::CTimerObject {
public:
    static constexpr float kGap = 15.0f;
    static constexpr float kPixelsPerMs = 0.025f;

    CScrollingLabel(const Velum::CRect& rect, const char* text, Velum::CBitmap* background, int32_t style,
                    Halyard::ParameterProperty* extras);
    CScrollingLabel(const CScrollingLabel& other);
    ~CScrollingLabel() override;

    void draw(Velum::CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override;
    const char* getClassName() const override { return "CScrollingLabel"; }
    // Any thread: the title part of a path; the label redraws at the next idle.
    void setText(const char* text) override;
    const char* getText() const override { return text_.getBuffer(); }
    void timerFired(int32_t elapsedMs) override;

    // Held within 16 .. 1000 ms; 0 or less, or the current interval, changes nothing.
    void setScrollInterval(int32_t ms);
    int32_t getScrollInterval() const { return interval_; }
    float getScrollOffset() const { return offset_; }
    float getTextWidth() const { return width_.load(std::memory_order_relaxed); }
    // GUI thread: marks the label dirty after setText.
    bool takeChanges();

private:
    Core::CStringBufferd<256> text_;
    int32_t interval_ = 0;
    std::atomic<int32_t> elapsed_{0};
    float offset_ = 0.0f;
    std::atomic<float> width_{-1.0f};
    std::atomic<bool> changed_{false};
};

}  // namespace Tonematch
