/*
 * Carries the mouse handling, parameter traffic and geometry of the editor's widgets. A press or
 * drag changes the widget, writes its parameter and reports the edit; a change from elsewhere
 * comes in through parameterChanged(), which refreshes the cached state that drawing uses. Widgets
 * that add themselves to a parameter's listeners must take themselves off again in the destructor,
 * and copies need a registration of their own. Painting is left to the drawWith() templates, and
 * each draw() then clears the dirty flag that the handlers set.
 */
#include "effects/sweepline/SweeplineWidgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "effects/sweepline/CFXSweeplineEditor.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "insertfx/CSysPage.h"
#include "velum/CTextEdit.h"

namespace Sweepline {

using Velum::kLButton;
using Velum::kMButton;
using Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
using Velum::kMouseEventHandled;
using Velum::kMouseEventNotHandled;
using Velum::kMouseEventNotImplemented;
using Velum::kRButton;

namespace {

// Tells a free pointer from one that is dragging something across a button.
constexpr int32_t kHeldButtons = kLButton | kMButton | kRButton;
constexpr int32_t kReadoutFlags = Halyard::kFormatUnit | Halyard::kFormatName;

// Counts all four edges as inside. Neighbouring tabs still cannot both be hit, because
// snapInward() leaves a gap: a shared edge at 100 becomes 98.5 for the left tab and 101.5 for the
// right one.
bool insideWithEdges(const CRect& r, const CPoint& p) {
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// Does nothing without a frame or a parameter, so callers need not check either.
void showParameterReadout(Velum::CFrame* frame, ParameterProperty* parameter) {
    if (!frame || !parameter) return;
    char text[Halyard::kDisplayTextSize];
    parameter->formatValue(parameter->getValue(), text, kReadoutFlags, int32_t(sizeof text));
    frame->setReadoutText(text);
}

}  // namespace

// Goes to the plain value, cuts it towards zero and comes back. On an even row from 0 to 10, x =
// 0.37 gives 3.7, then 3, then 0.3. Without a parameter x is returned unchanged.
float wholeValuePosition(ParameterProperty* parameter, float x) {
    if (!parameter) return x;
    const double plain = std::trunc(parameter->normalizedToPlain(x));
    return float(parameter->plainToNormalized(plain));
}

// Buttons.

CSweeplineButton::CSweeplineButton(const ControlInfo& info)
    : CControl(info.rect, info.listener, info.tag, nullptr), info_(info), inner_(snapInward(info.rect)) {
    // The base class was given no parameter; bind() sets it and registers this object.
    bind();
}

// The parameter's listener list knows the other button, not this one, so the copy registers
// itself. That also matches the removal in its own destructor.
CSweeplineButton::CSweeplineButton(const CSweeplineButton& other)
    : CControl(other), info_(other.info_), on_(other.on_), hover_(other.hover_), inner_(other.inner_) {
    bind();
}

// Without this the parameter would go on calling a destroyed button.
CSweeplineButton::~CSweeplineButton() {
    if (parameter_) parameter_->removeListener(this);
}

void CSweeplineButton::bind() {
    tag_ = info_.tag;
    if (!info_.parameter) return;
    parameter_ = info_.parameter;
    parameter_->addListener(this, true);
}

void CSweeplineButton::draw(Velum::CDrawContext* context) {
    if (context) drawWith(context);
    setDirty(false);
}

// Flips the state first and derives the parameter value from it. The left button is tested as a
// bit, so modifier keys do not block the press. A button without a parameter, such as a page tab,
// still flips and reports the press as handled, which CSweeplineDisplaySwitch::onMouseDown()
// relies on to find the tab that was hit.
CMouseEventResult CSweeplineButton::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!enabled_ || !(buttons & kLButton) || !insideWithEdges(inner_, where)) return kMouseEventNotHandled;
    on_ = !on_;
    if (parameter_) {
        parameter_->setValue(on_ ? 1.0f : 0.0f);
        performEdit();
    }
    if (listener_) listener_->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineButton::onMouseUp(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    // Only the button's own state goes back, so that the next press switches on again instead of
    // off; the parameter is not written here.
    if (info_.momentary) on_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

// A parameter's name and value take precedence; the description serves buttons that have none.
void CSweeplineButton::showReadout() {
    if (!frame_) return;
    if (parameter_) {
        showParameterReadout(frame_, parameter_);
        return;
    }
    // One more than the limit leaves room for the terminating zero.
    char text[kDescriptionLength + 1];
    Velum::copyTextBounded(text, int32_t(sizeof text), info_.description.c_str());
    frame_->setReadoutText(text);
}

CMouseEventResult CSweeplineButton::onMouseEntered(CPoint&, const CMouseButtons& buttons) {
    if (!enabled_) return kMouseEventNotHandled;
    // A pointer that arrives with a button held is dragging another control, so it does not light
    // this one.
    if (!(buttons & kHeldButtons)) hover_ = true;
    if (hover_) showReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineButton::onMouseMoved(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    // Formats anew at each move, so the readout follows a value that a click has just changed.
    if (hover_) showReadout();
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineButton::onMouseExited(CPoint&, const CMouseButtons&) {
    if (!enabled_) return kMouseEventNotHandled;
    // Only a button that was hovered clears the line; a drag passing over would otherwise wipe the
    // readout of the control being dragged.
    if (hover_ && frame_) frame_->setReadoutText("");
    hover_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

void CSweeplineButton::setValue(float value) {
    CControl::setValue(value);
    // Exactly 0.5 counts as off.
    on_ = value > 0.5f;
    setDirty(true);
}

// The comparison is made on the interface type, since the report arrives as that base pointer. A
// report about another parameter leaves on_ alone and just repaints.
void CSweeplineButton::parameterChanged(Halyard::IPluginParameter* parameter) {
    CControl::parameterChanged(parameter);
    if (parameter_ && parameter == static_cast<Halyard::IPluginParameter*>(parameter_))
        on_ = parameter_->getBoolValue();
    setDirty(true);
}

bool CSweeplineButton::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CSweeplineButton") == 0) || CControl::isTypeOf(className);
}

// Page tabs.

CSweeplineDisplaySwitch::CSweeplineDisplaySwitch(const CRect& rect, CFXSweeplineEditor* editor, Velum::CFrame* frame,
                                                 int32_t count, const char* const* names)
    : CViewContainer(rect, frame, nullptr), editor_(editor) {
    setTransparency(true);
    // Keeps the loop below within tabs_, and the next line guards the division against a count of
    // 0.
    count = std::clamp(count, int32_t(0), kMaxTabs);
    const float width = float(rect.getWidth()) / float(count > 0 ? count : 1);
    // Stops early at a null name, but the width still follows from the requested count. Tab
    // positions are relative to the container: 400 pixels and five names give 80 each, so tab 2
    // runs from 160 to 240.
    for (int32_t i = 0; names && i < count && names[i]; ++i) {
        ControlInfo info;
        info.rect = CRect(double(i) * width, 0.0, double(i + 1) * width, rect.getHeight());
        info.label = info.description = names[i];
        tabs_[i] = new CSweeplineButton(info);
        addView(tabs_[i]);
        // Counts tabs that exist, so indexes below count_ always lead to a button.
        count_ = i + 1;
    }
    if (editor_) {
        select(editor_->getActivePage());
        setDirty(true);
    }
}

// Lights one tab and darkens the others; an index outside the tabs changes nothing. It does not
// call the editor, so the editor can use it to follow a page change.
void CSweeplineDisplaySwitch::select(int32_t index) {
    if (index < 0 || index >= count_) return;
    selected_ = index;
    for (int32_t i = 0; i < count_; ++i) tabs_[i]->setValue(i == index ? 1.0f : 0.0f);
    setDirty(true);
}

CMouseEventResult CSweeplineDisplaySwitch::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (count_ == 0) return kMouseEventHandled;
    // The tabs lie in the container's own coordinates, so the point has to be shifted before it is
    // offered to them.
    CPoint local(where.x - size_.left, where.y - size_.top);
    for (int32_t i = 0; i < count_; ++i) {
        if (tabs_[i]->onMouseDown(local, buttons) != kMouseEventHandled) continue;
        // The press has flipped the tab's own state, which turns the lit tab off when it is
        // pressed again. Without an editor, select() sets all tabs right afterwards.
        if (editor_)
            editor_->setActivePage(i);
        else
            select(i);
        selected_ = i;
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A press in the gap between two tabs is swallowed too and does not reach the views behind.
    return kMouseEventHandled;
}

// Dials.

CSweeplineDial::CSweeplineDial(const CRect& rect, const char* name, Velum::CControlListener* listener, int32_t tag,
                               ParameterProperty* parameter, bool bipolar, bool detent)
    : Velum_AnimKnob(rect, listener, tag, 0, 0.0, nullptr, CPoint(), nullptr),
      knob_(rect.left, rect.top, rect.left + rect.getHeight(), rect.bottom),
      nameRect_(knob_.right + 3.0, rect.top, rect.right, rect.top + rect.getHeight() * 0.5),
      valueRect_(knob_.right + 3.0, rect.top + rect.getHeight() * 0.5, rect.right, rect.bottom),
      bipolar_(bipolar) {
    // A name longer than 31 characters is cut; a null name becomes empty.
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    setDetentCenter(0.5f);
    setDetentWidth(0.05f);
    // Within a constructor this call reaches the version of CSweeplineDial, which also records the
    // flag for isDetentOn().
    setDetent(detent);
    if (parameter) setParameter(parameter);
    readValueText();
}

// Formats once per change and keeps the result, so that painting only has to copy text to the
// screen. Without a parameter the text is empty.
void CSweeplineDial::readValueText() {
    valueText_[0] = 0;
    if (ParameterProperty* p = getParameter())
        p->formatValue(p->getValue(), valueText_, Halyard::kFormatUnit, kValueLength);
}

// Only the picture snaps to whole values. The control value keeps its fraction, so slow drags
// still add up to the next step.
float CSweeplineDial::drawnPosition() {
    const float p = getValue();
    return wholeValues_ && getParameter() ? wholeValuePosition(getParameter(), p) : p;
}

void CSweeplineDial::draw(Velum::CDrawContext* context) {
    if (context) drawWith(context);
    setDirty(false);
}

// The name and value texts to the right of the knob do not take the mouse.
bool CSweeplineDial::hitTest(const CPoint& where, const CMouseButtons&) { return Velum::isPointInCircle(where, knob_); }

CMouseEventResult CSweeplineDial::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    CMouseEventResult result = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Compares for equality, so a right click with a modifier key goes to the base class and not
    // to the menu. The menu branch keeps the preset result, which asks for no move or release.
    if (valueMenu_ && buttons == kRButton)
        popupValueMenu();
    else
        result = Velum_AnimKnob::onMouseDown(where, buttons);
    // Refreshes the value text by hand after both branches, whether or not the parameter has
    // reported a change.
    if (ParameterProperty* p = getParameter()) parameterChanged(p);
    setDirty(true);
    return result;
}

void CSweeplineDial::popupValueMenu() {
    ParameterProperty* p = getParameter();
    if (!p || !frame_) return;
    // The rectangle is relative to the parent view, while the menu opens in frame coordinates.
    CRect at = size_;
    Velum::CFrame::offsetRectToAncestor(frame_, this, at);
    auto* menu = new Velum::COptionMenu(at, p, nullptr, 0);
    // Running to below maximum + 1 includes the maximum itself: a row up to 10 gives the eleven
    // entries 0 to 10. The entries start at 0, so the menu suits rows that do too.
    for (int32_t v = 0; float(v) < p->getMax() + 1.0f; ++v) {
        char title[Halyard::kDisplayTextSize];
        p->formatValue(float(v), title, 0);
        if (Velum::CMenuItem* item = menu->addEntry(title)) item->setTag(v);
    }
    // The menu is not added to a container, so it has to be given its frame directly.
    menu->setFrame(frame_);
    menu->popup();  // a choice writes the parameter and reports the edit
    frame_->setFocusView(nullptr);
    menu->forget();
}

void CSweeplineDial::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The base class goes first, so that the control has taken the new value before the text is
    // made.
    Velum_AnimKnob::parameterChanged(parameter);
    if (getParameter()) readValueText();
}

// Starts without a parameter of its own and listens to the switch; parameterChanged() decides
// which of the two is attached.
CSweeplinePPChangingDial::CSweeplinePPChangingDial(const CRect& rect, const char* name,
                                                   Velum::CControlListener* listener, int32_t tag, const Entry& free,
                                                   const Entry& synced, const Entry& sw)
    : CSweeplineDial(rect, name, listener, tag, nullptr, false, true), free_(free), synced_(synced), switch_(sw) {
    if (switch_.parameter) switch_.parameter->addListener(this, true);
}

// The dial may be attached to either of the two parameters when it goes, and it listens to the
// switch besides, so all three are released.
CSweeplinePPChangingDial::~CSweeplinePPChangingDial() {
    for (const Entry* e : {&free_, &synced_, &switch_})
        if (e->parameter) e->parameter->removeListener(this);
}

// Reports from the attached parameter take the ordinary path. A report from the switch swaps the
// parameter under the dial together with the flags that say how to draw and turn it.
void CSweeplinePPChangingDial::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (!switch_.parameter || parameter != static_cast<Halyard::IPluginParameter*>(switch_.parameter)) {
        CSweeplineDial::parameterChanged(parameter);
        return;
    }
    const Entry& chosen = switch_.parameter->getValue() > 0.5f ? synced_ : free_;
    setBipolar(chosen.bipolar);
    setWholeValues(chosen.wholeValues);
    setDetent(chosen.detent);
    // A missing entry leaves the former parameter attached, and one already attached is not set
    // again.
    if (chosen.parameter && chosen.parameter != getParameter()) setParameter(chosen.parameter);
    readValueText();
    setDirty(true);
}

// Option menu.

CSweeplineOptionMenu::CSweeplineOptionMenu(const CRect& rect, ParameterProperty* parameter, const char* title,
                                           const char* const* entries, int32_t count)
    : COptionMenu(rect, parameter, entries, count),
      title_(title),
      titleRect_(rect.left, rect.top, rect.left + rect.getWidth() * 0.5, rect.bottom) {
    // The title takes the left half and the box the right. In a rectangle of 100 x 20 at the
    // origin the box runs from 52.5 to 97.5 and from 4.5 to 15.5, on pixel centres.
    const double middle = rect.left + rect.getWidth() * 0.5;
    box_ = CRect(std::floor(middle + 2.0) + 0.5, std::floor(rect.top + 4.0) + 0.5, std::floor(rect.right - 2.0) - 0.5,
                 std::floor(rect.bottom - 4.0) - 0.5);
}

void CSweeplineOptionMenu::draw(Velum::CDrawContext* context) {
    if (context) drawWith(context);
    setDirty(false);
}

CMouseEventResult CSweeplineOptionMenu::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // Set before the base class gets the press, so a repaint during that call already shows the
    // pressed look.
    pressed_ = true;
    setDirty(true);
    return COptionMenu::onMouseDown(where, buttons);
}

CMouseEventResult CSweeplineOptionMenu::onMouseUp(CPoint&, const CMouseButtons&) {
    pressed_ = false;
    setDirty(true);
    return kMouseEventNotImplemented;
}

CMouseEventResult CSweeplineOptionMenu::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // Only the box lights up, not the title beside it.
    hover_ = box_.pointInside(where);
    setDirty(true);
    return CControl::onMouseMoved(where, buttons);
}

CMouseEventResult CSweeplineOptionMenu::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    // Clears the pressed look as well, since the release may happen elsewhere.
    hover_ = pressed_ = false;
    setDirty(true);
    return CControl::onMouseExited(where, buttons);
}

// Slider.

CSweeplineSlider::CSweeplineSlider(const SliderInfo& info)
    : CControl(info.rect, nullptr, 0, nullptr),
      info_(info),
      bar_(snapInward(CRect(info.rect.left + info.labelWidth + 2.0, info.rect.top, info.rect.right, info.rect.bottom))),
      nameRect_(info.rect.left, info.rect.top, info.rect.left + info.labelWidth, info.rect.bottom) {
    bind();
    // The field lies under the slider in the container, so it shows through the
    // bar and gets the mouse only through the slider.
    if (!info_.container) return;
    // Field and slider share one parameter, so a typed value comes back to the slider through
    // parameterChanged().
    textField_ = new Velum::Velum_TextEdit(bar_, Velum::viewTag("TEXT"), "", nullptr, 0, info_.parameter);
    textField_->setFont(Velum::getDefaultFontDesc(), int32_t(kWidgetFontSize));
    textField_->setFontColor(kWidgetTextColor);
    textField_->setShowDecimals(true);
    textField_->setTransparency(true);
    textField_->setTextTransparency(true);
    textField_->setEditFontSize(10);
    info_.container->addView(textField_);
}

// A copy made outside the container has no text field of its own to point at.
CSweeplineSlider::CSweeplineSlider(const CSweeplineSlider& other)
    : CControl(other), info_(other.info_), bar_(other.bar_), nameRect_(other.nameRect_) {
    // Hover, drag and edit flags are not copied either; the copy starts at rest.
    bind();
}

CSweeplineSlider::~CSweeplineSlider() {
    if (parameter_) parameter_->removeListener(this);
}

void CSweeplineSlider::bind() {
    if (!info_.parameter) return;
    parameter_ = info_.parameter;
    parameter_->addListener(this, true);
}

// Takes a bar from 10 with width 200 and a position of 0.25: the plain form fills 10 to 60, the
// bipolar one 60 to 110, from the centre outwards.
CRect CSweeplineSlider::filledRect() {
    const float p = info_.wholeValues && parameter_ ? wholeValuePosition(parameter_, getValue()) : getValue();
    const double width = bar_.getWidth();
    double from = bar_.left, to = bar_.left + width * p;
    if (info_.bipolar) {
        const double centre = bar_.left + width * 0.5;
        from = std::min(centre, centre + width * (p - 0.5));
        to = std::max(centre, centre + width * (p - 0.5));
    }
    // Widens a fill under one pixel by one on each side, so that zero or the centre stays visible:
    // a bipolar 0.5 gives 109 to 111 on that bar.
    if (to - from < 1.0) {
        from -= 1.0;
        to += 1.0;
    }
    return CRect(from, bar_.top, to, bar_.bottom);
}

void CSweeplineSlider::draw(Velum::CDrawContext* context) {
    if (context) drawWith(context);
    setDirty(false);
}

// A press on the label is taken but starts nothing. On the bar, the left button drags, a double
// click goes to the text field if there is one, and the middle button resets.
CMouseEventResult CSweeplineSlider::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!bar_.pointInside(where)) return kMouseEventHandled;
    if (frame_) frame_->setCursor(Velum::kCursorWestEast);
    if (buttons & kLButton) {
        if ((buttons & Velum::kDoubleClick) && textField_) {
            textField_->onMouseDown(where, buttons);
        } else {
            dragging_ = true;
            dragStart_ = where;
            const float v = getValue();
            dragStartValue_ = v;
            // Every move puts start value plus travel through applyDetent(), so the start is moved
            // outwards by the half width to make up for the zone round the centre: 0.6 starts at
            // 0.7, 0.4 at 0.3. Within 0.001 of the centre it stays.
            if (info_.detent && v > 0.5f + 0.001f) dragStartValue_ = v + kDetentHalfWidth;
            if (info_.detent && v < 0.5f - 0.001f) dragStartValue_ = v - kDetentHalfWidth;
        }
        beginEdit();
        // Remembers the open edit for onMouseUp().
        editing_ = true;
    } else if ((buttons & kMButton) && parameter_) {
        beginEdit();
        editing_ = true;
        parameter_->resetToDefault();
        // The notification brings the slider's own value up to date through parameterChanged(), so
        // it has to come before the edit is reported.
        if (parameter_->notifyFlag.load(std::memory_order_relaxed)) parameter_->notifyListeners();
        performEdit();
        if (listener_) listener_->valueChanged(this);
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineSlider::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    hover_ = bar_.pointInside(where);
    if (dragging_ && (buttons & kLButton)) {
        // Measures from the point of the press, not from the last move, so rounding does not pile
        // up. On a 200 pixel bar 40 pixels give 0.2 and thus a change of 0.15, or 0.015 with
        // Shift.
        double d = (where.x - dragStart_.x) / bar_.getWidth();
        if (buttons & Velum::kShift) d *= 0.1;
        float r = float(0.75 * d) + dragStartValue_;
        if (info_.detent) r = Velum::applyDetent(r, 0.5f, kDetentHalfWidth);
        // The clamp comes after the detent, because start value and travel together can leave
        // 0..1.
        CControl::setValue(std::clamp(r, 0.0f, 1.0f));
        if (parameter_) {
            parameter_->setNormalized(getValue());
            performEdit();
        }
        if (listener_) listener_->valueChanged(this);
    }
    if (frame_) {
        // A drag keeps its readout and cursor even when the pointer has left the bar.
        if (hover_ || dragging_) {
            if (parameter_) showParameterReadout(frame_, parameter_);
            frame_->setCursor(Velum::kCursorWestEast);
        } else {
            frame_->setReadoutText("");
            frame_->setCursor(Velum::kCursorDefault);
        }
    }
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineSlider::onMouseUp(CPoint&, const CMouseButtons&) {
    // Ends only an edit that was begun; a press on the label reaches this point without one.
    if (editing_) endEdit();
    editing_ = dragging_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CSweeplineSlider::onMouseExited(CPoint&, const CMouseButtons&) {
    // The drag flag stays set, so a drag survives leaving the view.
    hover_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

void CSweeplineSlider::parameterChanged(Halyard::IPluginParameter* parameter) {
    CControl::parameterChanged(parameter);
    if (!parameter_ || parameter != static_cast<Halyard::IPluginParameter*>(parameter_)) return;
    // The value is taken over even while the slider is hidden, so it is right when its page is
    // shown; only the repaint depends on visibility.
    CControl::setValue(parameter_->getNormalizedValue());
    if (isVisibleInParent()) setDirty(true);
}

bool CSweeplineSlider::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CSweeplineSlider") == 0) || CControl::isTypeOf(className);
}

}  // namespace Sweepline
