/*
 * Draws the buttons, dials, label and switch of the Curvebend display and turns mouse presses on
 * the buttons and the switch into parameter values. A press changes the widget's own on state
 * first, then writes 1 or 0 to the parameter; a change made elsewhere comes in through
 * parameterChanged, which reads the value again and marks the widget dirty. The anim methods store
 * positions, sizes, alphas and texts for the next draw to use. Buttons and dials keep an inner
 * rectangle derived from the view's size, so whatever resizes them has to recompute it before they
 * draw.
 */
#include "effects/curvebend/CurvebendWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

using namespace CurvebendColors;

namespace {
// The comparison is written so that NaN fails it and gives 0, as a negative alpha does; 1.7 gives
// 1.
float clampedAlpha(float alpha) { return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; }

// The view's rectangle moved so that its top-left corner is p.
CRect movedTo(const CRect& r, const CPoint& p) { return CRect(p.x, p.y, p.x + r.getWidth(), p.y + r.getHeight()); }

// All four edges count as inside, so a press exactly on the right or bottom edge still hits.
bool insideWithEdges(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

// Button.

CFXCurvebendButton::CFXCurvebendButton(const CFXCurvebendButtonInfo& info, void* user)
    : CControl(info.rect, info.listener, info.tag), info_(info) {
    userPointer_ = user;
    // Caps the caption at 63 characters, the same limit animSetText keeps.
    if (info_.caption.size() > 63) info_.caption.resize(63);
    if (info_.readout.size() > CFXCurvebendButtonInfo::kReadoutCapacity)
        info_.readout.resize(CFXCurvebendButtonInfo::kReadoutCapacity);
    computeInner();
    if (info_.parameter) {
        parameter_ = info_.parameter;
        parameter_->addListener(this, true);
        on_ = parameter_->getValue() >= 0.5f;
    }
}

// The copy adds itself as a listener, since its destructor removes it under its own address. On,
// hover and alpha state carry over, while the animation base starts fresh instead of being copied.
CFXCurvebendButton::CFXCurvebendButton(const CFXCurvebendButton& other)
    : CControl(other),
      CAnimationObject(),
      info_(other.info_),
      on_(other.on_),
      hover_(other.hover_),
      inner_(other.inner_),
      alpha_(other.alpha_) {
    if (parameter_) parameter_->addListener(this, false);
}

CFXCurvebendButton::~CFXCurvebendButton() {
    if (parameter_) parameter_->removeListener(this);
}

// Moves each edge in by one, rounds down to a whole unit, then goes half a unit further in, so the
// edges end in .5: left 10 gives 11.5 and right 50 gives 48.5. It reads size_, so it has to run
// after the size is set.
void CFXCurvebendButton::computeInner() {
    inner_ = CRect(std::floor(size_.left + 1.0) + 0.5, std::floor(size_.top + 1.0) + 0.5,
                   std::floor(size_.right - 1.0) - 0.5, std::floor(size_.bottom - 1.0) - 0.5);
}

// Off is an outline with light text, hovering adds a faint fill, and on uses a stronger fill with
// dark text so the caption stays readable. The button and its mini variant differ only in the font
// size they pass.
void CFXCurvebendButton::drawCaption(CDrawContext* context, double fontSize) {
    if (alpha_ <= 0.0f) return;
    context->setFrameColor(faded(kB120, alpha_));
    context->setFillColor(faded(on_ ? kB120 : kB20, alpha_));
    context->setFontColor(faded(on_ ? kDark : kB120, alpha_));
    context->setFont(getDefaultFontDesc(), fontSize, 0);
    context->setLineWidth(0.5);
    context->drawRoundRect(inner_, 2.0f, (on_ || hover_) ? kDrawFilledAndStroked : kDrawStroked);
    context->drawString(info_.caption.c_str(), inner_, true, 1);
}

void CFXCurvebendButton::draw(CDrawContext* context) {
    if (context) drawCaption(context, 10.0);
    setDirty(false);
}

// A disabled button leaves the event to others. An enabled one takes it even when another mouse
// button is pressed or the point misses the inner rectangle, but then changes nothing.
CMouseEventResult CFXCurvebendButton::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!enabled_) return kMouseEventNotHandled;
    if (!(buttons & kLButton) || !insideWithEdges(inner_, where)) return kMouseEventHandled;
    // Set before the parameter and the listener are told, so a listener that asks isOn() sees the
    // new state.
    on_ = info_.momentary ? true : !on_;
    if (parameter_) parameter_->setValue(on_ ? 1.0f : 0.0f);
    if (listener_) listener_->valueChanged(this);
    if (frame_) frame_->invalid();
    return kMouseEventHandled;
}

CMouseEventResult CFXCurvebendButton::onMouseUp(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    if (info_.momentary) on_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

// A parameter's formatted value wins over the fixed readout text, which is shown only where there
// is no parameter. Without a frame there is nowhere to show either.
void CFXCurvebendButton::sendReadout() {
    if (!frame_) return;
    if (parameter_) {
        char text[Halyard::kDisplayTextSize] = {};
        parameter_->formatValue(parameter_->getValue(), text, 3, int32_t(sizeof text));
        frame_->setReadoutText(text);
    } else {
        frame_->setReadoutText(info_.readout.c_str());
    }
}

CMouseEventResult CFXCurvebendButton::onMouseEntered(CPoint&, const CMouseButtons& buttons) {
    if (!enabled_) return kMouseEventNotHandled;
    // Entering with a mouse button held, as in a drag begun elsewhere, does not count as hovering.
    hover_ = !(buttons & (kLButton | kMButton | kRButton));
    if (hover_) sendReadout();
    setDirty(true);
    return kMouseEventNotHandled;
}

CMouseEventResult CFXCurvebendButton::onMouseMoved(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    // Sent again on each move, so a value that changed under the pointer shows up in the readout.
    if (hover_) sendReadout();
    return kMouseEventHandled;
}

CMouseEventResult CFXCurvebendButton::onMouseExited(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    // Cleared only if this button was hovered, so text it did not put there stays. This has to
    // come before hover_ is reset.
    if (hover_ && frame_) frame_->setReadoutText("");
    hover_ = false;
    setDirty(true);
    return kMouseEventNotHandled;
}

void CFXCurvebendButton::setViewSize(const CRect& rect, bool invalidate) {
    const CRect old = size_;
    CView::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    computeInner();
    // The base call deals with the new rectangle; the place the button left is the parent's to
    // repaint, and is invalidated only on the view's own thread.
    if (parent_ && onOwnThread()) parent_->invalidRect(old);
}

void CFXCurvebendButton::setValue(float value) {
    CControl::setValue(value);
    on_ = value > 0.5f;
    setDirty(true);
}

void CFXCurvebendButton::parameterChanged(Halyard::IPluginParameter* p) {
    // The test for null p matters: without a parameter, a null p would compare equal and the next
    // line would read through a null pointer. The cast makes both sides the same interface type.
    if (p && p == static_cast<Halyard::IPluginParameter*>(parameter_)) {
        on_ = parameter_->getValue() >= 0.5f;
        setDirty(true);
    }
    CControl::parameterChanged(p);
}

bool CFXCurvebendButton::isTypeOf(const char* className) const {
    return std::strcmp(className, "CFXCurvebendButton") == 0 || CControl::isTypeOf(className);
}

// Size first, then the mouse area and inner rectangle that follow from it. Nothing is invalidated
// here; animUpdate marks the button dirty.
void CFXCurvebendButton::placeAt(const CRect& rect) {
    CView::setViewSize(rect, false);
    setMouseableArea(size_);
    computeInner();
}

void CFXCurvebendButton::animSetPosition(const CPoint& p) { placeAt(movedTo(size_, p)); }

void CFXCurvebendButton::animSetWidth(float width) {
    placeAt(CRect(size_.left, size_.top, size_.left + width, size_.bottom));
}

// The top edge stays put and the bottom moves, as animSetWidth keeps the left edge and moves the
// right.
void CFXCurvebendButton::animSetHeight(float height) {
    placeAt(CRect(size_.left, size_.top, size_.right, size_.top + height));
}

void CFXCurvebendButton::animSetAlpha(float alpha) { alpha_ = clampedAlpha(alpha); }

void CFXCurvebendButton::animSetText(const char* text) {
    info_.caption = text ? text : "";
    if (info_.caption.size() > 63) info_.caption.resize(63);
}

void CFXCurvebendMiniButton::draw(CDrawContext* context) {
    if (context) drawCaption(context, 8.0);
    setDirty(false);
}

// Dial.

CFXCurvebendDial::CFXCurvebendDial(const CRect& rect, ParameterProperty* parameter)
    : Velum_AnimKnob(rect, nullptr, 0, 0, 0.0, nullptr, CPoint(), parameter) {
    inner_ = CRect(rect.left + 7.0, rect.top + 7.0, rect.right - 7.0, rect.bottom - 7.0);
}

void CFXCurvebendDial::setViewSize(const CRect& rect, bool invalidate) {
    const CRect old = size_;
    Velum_AnimKnob::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    inner_ = CRect(rect.left + 7.0, rect.top + 7.0, rect.right - 7.0, rect.bottom - 7.0);
    if (parent_ && onOwnThread()) parent_->invalidRect(old);
}

void CFXCurvebendDial::draw(CDrawContext* context) {
    // Cleared before the early return, so a fully faded dial does not stay dirty.
    setDirty(false);
    if (!context || alpha_ <= 0.0f) return;
    // Three units outside the inner rectangle, which itself lies 7 inside the view, so the arc
    // runs 4 units in from the view's edge.
    const CRect arc(inner_.left - 3.0, inner_.top - 3.0, inner_.right + 3.0, inner_.bottom + 3.0);
    context->setLineWidth(4.0);
    context->setFrameColor(faded(kB60, alpha_));
    context->drawArc(arc, 125.0f, 290.0f, kDrawStroked);
    const float v = std::clamp(getValue(), 0.0f, 1.0f);
    // The track covers 290 degrees from 125. A plain dial fills it from the start: a value of 0.25
    // sweeps 72.5 degrees.
    float start = 125.0f, sweep = 290.0f * v;
    if (bipolar_) {
        // 270 is the middle of the track, 125 + 145. A value of 0.75 sweeps 72.5 degrees forward
        // from there, 0.25 the same distance backward.
        start = 270.0f;
        sweep = (2.0f * v - 1.0f) * 145.0f;
        // Close to the centre the sweep would be too short to see, so a one degree mark centred on
        // 270 stands in for it.
        if (std::fabs(sweep) < 0.5f) {
            start = 269.5f;
            sweep = 1.0f;
        }
    }
    // Reached with 0 only by a plain dial at its lowest value, where the track alone is shown.
    if (sweep == 0.0f) return;
    context->setLineWidth(3.0);
    context->setFrameColor(faded(kB200, alpha_));
    context->drawArc(arc, start, sweep, kDrawStroked);
}

void CFXCurvebendDial::animSetPosition(const CPoint& p) { setViewSize(movedTo(size_, p), true); }

void CFXCurvebendDial::animSetAlpha(float alpha) { alpha_ = clampedAlpha(alpha); }

// Label.

CFXCurvebendLabel::CFXCurvebendLabel(const CRect& rect, const char* caption) : CView(rect) {
    copyTextBounded(caption_, int32_t(sizeof caption_), caption ? caption : "");
    setMouseEnabled(false);
}

void CFXCurvebendLabel::draw(CDrawContext* context) {
    setDirty(false);
    if (!context || alpha_ <= 0.0f) return;
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(faded(kB200, alpha_));
    context->drawString(caption_, size_, true, 1);
}

// Writes the rectangles directly instead of going through setViewSize, so nothing is invalidated
// until animUpdate.
void CFXCurvebendLabel::animSetPosition(const CPoint& p) {
    size_ = movedTo(size_, p);
    mouseableArea_ = size_;
}

void CFXCurvebendLabel::animSetAlpha(float alpha) { alpha_ = clampedAlpha(alpha); }

// Mini dial.

void CFXCurvebendMiniDial::setViewSize(const CRect& rect, bool invalidate) {
    const CRect old = size_;
    Velum_MiniDial::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    if (parent_ && onOwnThread()) parent_->invalidRect(old);
}

void CFXCurvebendMiniDial::animSetPosition(const CPoint& p) { setViewSize(movedTo(size_, p), true); }

// Switch.

CFXCurvebendSwitch::CFXCurvebendSwitch(const CRect& rect, const char* leftCaption, const char* rightCaption,
                                       ParameterProperty* parameter)
    : CView(rect), parameter_(parameter) {
    copyTextBounded(left_, int32_t(sizeof left_), leftCaption ? leftCaption : "");
    copyTextBounded(right_, int32_t(sizeof right_), rightCaption ? rightCaption : "");
    // The track is about 18 wide and centred in the view, with edges on .5. For a view from 0 to
    // 100 it runs from 41.5 to 58.5; the off knob then spans 42.5 to 49 and the on knob 51 to
    // 57.5.
    const double cx = rect.left + rect.getWidth() * 0.5;
    track_ = CRect(std::floor(cx - 9.0) + 0.5, std::floor(rect.top + 1.0) + 0.5, std::floor(cx + 9.0) - 0.5,
                   std::floor(rect.bottom - 1.0) - 0.5);
    const double half = track_.getWidth() * 0.5;
    knobOff_ = CRect(track_.left + 1.0, track_.top + 1.0, track_.left + half - 1.0, track_.bottom - 1.0);
    knobOn_ = CRect(track_.left + half + 1.0, track_.top + 1.0, track_.right - 1.0, track_.bottom - 1.0);
    // Done before the listener is added, since changes can arrive from then on.
    deliverChangesOnOwnThread(this);
    if (parameter_) parameter_->addListener(this, true);
}

CFXCurvebendSwitch::~CFXCurvebendSwitch() {
    if (parameter_) parameter_->removeListener(this);
}

void CFXCurvebendSwitch::draw(CDrawContext* context) {
    setDirty(false);
    if (!context) return;
    // Clamped here because animSetAlpha stores what it is given, and faded needs 0..1.
    const CColor c = faded(kB120, std::clamp(alpha_, 0.0f, 1.0f));
    context->setFrameColor(c);
    context->setFillColor(c);
    context->setFontColor(c);
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setLineWidth(0.5);
    context->drawString(left_, CRect(size_.left, size_.top, track_.left - 2.0, size_.bottom), true, 2);
    context->drawString(right_, CRect(track_.right + 2.0, size_.top, size_.right, size_.bottom), true, 0);
    context->drawRect(track_, kDrawStroked);
    context->drawRect(on_ ? knobOn_ : knobOff_, kDrawFilledAndStroked);
}

// The press is reported as handled even when the switch is disabled or the point misses the track.
// Without a parameter the switch still flips its own state.
CMouseEventResult CFXCurvebendSwitch::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (switchEnabled_ && (buttons & kLButton) && insideWithEdges(track_, where)) {
        on_ = !on_;
        if (parameter_) parameter_->setValue(on_ ? 1.0f : 0.0f);
        setDirty(true);
    }
    return kMouseEventHandled;
}

// Other parameters are ignored, and a value of exactly 0.5 reads as off.
void CFXCurvebendSwitch::parameterChanged(Halyard::IPluginParameter* p) {
    if (!parameter_ || p != static_cast<Halyard::IPluginParameter*>(parameter_)) return;
    on_ = parameter_->getValue() > 0.5f;
    setDirty(true);
}

}  // namespace Velum
