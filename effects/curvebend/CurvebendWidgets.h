// The Curvebend display's small widgets, drawn with canvas primitives in one
// grey-blue tone; each can be moved, resized, faded, disabled and relabelled
// by the display's animator. A widget's alpha scales every alpha it draws.
#pragma once
#include <cstdint>
#include <string>

#include "effects/curvebend/CAnimator.h"
#include "halyard/ParameterProperty.h"
#include "velum/CControl.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_MiniDial.h"

namespace Velum {

namespace CurvebendColors {
// One tone at four strengths: 20 for a hover fill, 60 for the dial's track, 120 for outlines and
// lit fills, 200 for label text and the dial's value.
constexpr CColor kB20(161, 163, 193, 20);
constexpr CColor kB60(161, 163, 193, 60);
constexpr CColor kB120(161, 163, 193, 120);
constexpr CColor kB200(161, 163, 193, 200);
// Opaque, for captions on a lit button.
constexpr CColor kDark(34, 37, 59, 255);
// The colour with its alpha multiplied by a widget's alpha, truncated.
inline CColor faded(CColor c, float alpha) {
    // The alpha passed in has to lie in 0..1, or the product may not fit the byte; the widgets
    // clamp theirs before this. 120 at 0.99 gives 118.8 and is stored as 118.
    c.alpha = uint8_t(float(c.alpha) * alpha);
    return c;
}
}  // namespace CurvebendColors

// What a button is built from. The button keeps its own copy, so the struct may go afterwards, but
// parameter and listener are plain pointers that are not owned.
struct CFXCurvebendButtonInfo {
    static constexpr size_t kReadoutCapacity = 250;
    CRect rect;
    std::string caption;
    int32_t tag = -1;
    // May be null; the button then keeps its state alone and tells only the listener.
    ParameterProperty* parameter = nullptr;
    // True: on while pressed, cleared by the release. False: each press flips the state.
    bool momentary = true;
    CControlListener* listener = nullptr;
    std::string readout;  // shown while hovered when there is no parameter
};

// A button that is momentary or a toggle, with or without a parameter. It listens to its parameter
// from construction to destruction, so copies have to register too.
class CFXCurvebendButton : public CControl, public CAnimationObject {
public:
    CFXCurvebendButton(const CFXCurvebendButtonInfo& info, void* user = nullptr);
    CFXCurvebendButton(const CFXCurvebendButton& other);
    ~CFXCurvebendButton() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void setValue(float value) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    bool isTypeOf(const char* className) const override;
    // Not overridden by the mini button, which therefore reports this name as well.
    const char* getClassName() const override { return "CFXCurvebendButton"; }
    CView* newCopy() const override { return new CFXCurvebendButton(*this); }

    // The anim setters store geometry, alpha and text without asking for a redraw; animUpdate does
    // that once for all of them.
    void animSetPosition(const CPoint& p) override;
    void animSetWidth(float width) override;
    void animSetHeight(float height) override;
    void animSetAlpha(float alpha) override;
    void animSetEnabled(bool enabled) override { setEnabled(enabled); }
    void animSetText(const char* text) override;
    void animUpdate() override { setDirty(true); }

    bool isOn() const { return on_; }
    bool isHovered() const { return hover_; }
    float getAlpha() const { return alpha_; }
    const CRect& getInnerRect() const { return inner_; }
    const char* getCaption() const { return info_.caption.c_str(); }

protected:
    void drawCaption(CDrawContext* context, double fontSize);
    // Has to follow every change of size_, since both drawing and hit testing use inner_.
    void computeInner();
    // Size change of the animations: no invalidation.
    void placeAt(const CRect& rect);
    void sendReadout();

    CFXCurvebendButtonInfo info_;
    // The button's own copy of the state, which draw reads instead of asking the parameter.
    bool on_ = false;
    bool hover_ = false;
    // The outline drawn and the area that reacts to a press, slightly inside the view.
    CRect inner_;
    // Kept in 0..1 by animSetAlpha; at 0 nothing is drawn, though the mouse handlers do not look
    // at it.
    float alpha_ = 1.0f;
};

// The same button with its caption at size 8 instead of 10.
class CFXCurvebendMiniButton : public CFXCurvebendButton {
public:
    using CFXCurvebendButton::CFXCurvebendButton;
    void draw(CDrawContext* context) override;
    // Needed so that a copy stays a mini button; the inherited version would make a plain one.
    CView* newCopy() const override { return new CFXCurvebendMiniButton(*this); }
};

// A knob drawn as an arc: a dim track with the value laid over it in a brighter tone.
class CFXCurvebendDial : public Velum_AnimKnob, public CAnimationObject {
public:
    CFXCurvebendDial(const CRect& rect, ParameterProperty* parameter);

    void draw(CDrawContext* context) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    const char* getClassName() const override { return "CFXCurvebendDial"; }
    CView* newCopy() const override { return new CFXCurvebendDial(*this); }

    void animSetPosition(const CPoint& p) override;
    void animSetAlpha(float alpha) override;
    void animSetEnabled(bool enabled) override { setEnabled(enabled); }
    void animUpdate() override { setDirty(true); }

    // Chooses whether the value arc grows from the middle of the track or from its start. It does
    // not mark the dial dirty, so the change shows at the next draw.
    void setBipolar(bool on) { bipolar_ = on; }
    float getAlpha() const { return alpha_; }
    const CRect& getInnerRect() const { return inner_; }

private:
    bool bipolar_ = false;
    float alpha_ = 1.0f;
    // The view less 7 on each side, renewed by setViewSize; the arc is placed from it.
    CRect inner_;
};

// Plain text that takes no mouse input. It can be moved and faded by the animator.
class CFXCurvebendLabel : public CView, public CAnimationObject {
public:
    CFXCurvebendLabel(const CRect& rect, const char* caption);

    void draw(CDrawContext* context) override;
    const char* getClassName() const override { return "CFXCurvebendLabel"; }
    CView* newCopy() const override { return new CFXCurvebendLabel(*this); }

    void animSetPosition(const CPoint& p) override;
    void animSetAlpha(float alpha) override;
    void animUpdate() override { setDirty(true); }

    const char* getCaption() const { return caption_; }
    float getAlpha() const { return alpha_; }

private:
    // A fixed buffer inside the object, so a copied label has its own text.
    char caption_[64] = {};
    float alpha_ = 1.0f;
};

// Adds animated moves to the base dial and leaves its drawing as it is.
class CFXCurvebendMiniDial : public Velum_MiniDial, public CAnimationObject {
public:
    explicit CFXCurvebendMiniDial(const Velum_MiniDial::CInfo& info) : Velum_MiniDial(info) {}

    void setViewSize(const CRect& rect, bool invalidate = true) override;
    const char* getClassName() const override { return "CFXCurvebendMiniDial"; }
    CView* newCopy() const override { return new CFXCurvebendMiniDial(*this); }

    void animSetPosition(const CPoint& p) override;
    void animUpdate() override { setDirty(true); }
};

// Two captions with a sliding knob between them. The left caption belongs to off and the right one
// to on.
class CFXCurvebendSwitch : public CView, public Halyard::ParameterChangeListener, public CAnimationObject {
public:
    CFXCurvebendSwitch(const CRect& rect, const char* leftCaption, const char* rightCaption,
                       ParameterProperty* parameter);
    ~CFXCurvebendSwitch() override;
    // A memberwise copy would hold the parameter without having been added as its listener, yet
    // its destructor would still remove it.
    CFXCurvebendSwitch(const CFXCurvebendSwitch&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getClassName() const override { return "CFXCurvebendSwitch"; }

    // Stored as given; draw limits it to 0..1.
    void animSetAlpha(float alpha) override { alpha_ = alpha; }
    // A flag of its own that only onMouseDown checks, so a disabled switch looks the same and
    // still follows its parameter.
    void animSetEnabled(bool enabled) override { switchEnabled_ = enabled; }
    void animUpdate() override { setDirty(true); }

    bool isOn() const { return on_; }

private:
    // Room for 32 characters and the terminator.
    char left_[33] = {};
    char right_[33] = {};
    // Not owned and may be null; it has to outlive the switch, whose destructor still calls it.
    ParameterProperty* parameter_;
    bool on_ = false;
    bool switchEnabled_ = true;
    float alpha_ = 1.0f;
    CRect track_;
    CRect knobOff_;
    CRect knobOn_;
};

}  // namespace Velum
