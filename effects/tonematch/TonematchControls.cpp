/*
 * Draws the editor's smaller controls and handles their mouse input: display switches, an arc
 * dial, a boxed option menu, a button with hover text and a scrolling label. Mouse handlers change
 * state and mark the view dirty, and draw then paints from that state and clears the mark. Changes
 * that may come from outside the drawing code are stored in atomics, or under a mutex for the
 * label's text, with a flag raised afterwards. The flag is consumed by an exchange in takeChanges
 * or getDisplayText, so each raised change is picked up once.
 */
#include "effects/tonematch/TonematchControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CORE/CorePath.h"
#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchColors.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Tonematch {

using namespace Velum;

namespace {

// Both tables are indexed like buttons_ and on_, so their order must match the button constants.
const char* const kButtonLabels[CDisplayTopMenu::kButtonCount] = {"Input", "Output", "Difference"};
const char* const kButtonReadouts[CDisplayTopMenu::kButtonCount] = {"Show Input Signal", "Show Output Signal",
                                                                    "Show Input/Output Difference"};

}  // namespace

// Display switches.

CDisplayTopMenu::CDisplayTopMenu(const CRect& rect, CMagnitudeView* view) : CView(rect), view_(view) {
    const double w = rect.getWidth(), h = rect.getHeight();
    // For a 300 by 20 area the buttons are 14 high and start 3 below the top. The first spans 3 to
    // 101 and the second 103 to 201, leaving a gap of 2.
    const int32_t bh = int32_t(0.7 * h), bw = int32_t(w / 3.0);
    const double top = rect.top + (h - bh) / 2.0;
    for (int32_t k = 0; k < kButtonCount; ++k) {
        buttons_[k] = onPixelCentres(CRect(rect.left + 3 + k * bw, top, rect.left + 1 + (k + 1) * bw, top + bh));
        // All three switches start on, and the call brings the view into the same state.
        showState(k, true);
        if (view_) view_->setDirty(true);
    }
}

// Stores the switch and passes it to the view. It requests no redraw, so callers have to do that
// themselves.
void CDisplayTopMenu::showState(int32_t index, bool on) {
    on_[index].store(on, std::memory_order_relaxed);
    if (!view_) return;
    switch (index) {
    case kInput: view_->setShowInput(on); break;
    case kOutput: view_->setShowOutput(on); break;
    default: view_->setShowDifference(on); break;
    }
}

int32_t CDisplayTopMenu::getStates() const {
    // One bit per switch: input and difference on with output off gives 5. setStates must decode
    // the same bits, and saved states hold this number.
    return (isOn(kInput) ? 4 : 0) + (isOn(kOutput) ? 2 : 0) + (isOn(kDifference) ? 1 : 0);
}

void CDisplayTopMenu::setStates(int32_t bits) {
    // Without a view the call is ignored altogether, stored switches included.
    if (!view_) return;
    showState(kDifference, (bits & 1) != 0);
    showState(kOutput, (bits & 2) != 0);
    showState(kInput, (bits & 4) != 0);
    // Raised last, so whoever takes the flag also sees the new switch values. The redraw itself is
    // left to takeChanges.
    changed_.store(true, std::memory_order_release);
}

bool CDisplayTopMenu::takeChanges() {
    if (!changed_.exchange(false, std::memory_order_acq_rel)) return false;
    if (view_) view_->setDirty(true);
    setDirty(true);
    return true;
}

int32_t CDisplayTopMenu::buttonAt(const CPoint& where) const {
    for (int32_t k = 0; k < kButtonCount; ++k)
        if (buttons_[k].pointInside(where)) return k;
    // -1 means no button, as when the pointer is in a gap; hovered_ uses the same value.
    return -1;
}

void CDisplayTopMenu::updateReadout() {
    // The test comes before the lookup because hovered_ may be -1.
    if (frame_) frame_->setReadoutText(hovered_ >= 0 ? kButtonReadouts[hovered_] : "");
}

void CDisplayTopMenu::draw(CDrawContext* context) {
    if (!context) return;
    // Picks up a pending setStates before painting. The dirty mark this may set on the menu is
    // cleared again below, while the view keeps its own.
    takeChanges();
    for (int32_t k = 0; k < kButtonCount; ++k)
        drawTabButton(context, buttons_[k], kButtonLabels[k], isOn(k), hovered_ == k, 1);
    setDirty(false);
}

// Switches on the press, not the release. A press beside the buttons changes no switch but still
// counts as handled.
CMouseEventResult CDisplayTopMenu::onMouseDown(CPoint& where, const CMouseButtons&) {
    const int32_t k = buttonAt(where);
    if (k >= 0) {
        showState(k, !isOn(k));
        if (view_) view_->setDirty(true);
    }
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseUp(CPoint&, const CMouseButtons&) {
    updateReadout();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseMoved(CPoint& where, const CMouseButtons&) {
    const int32_t k = buttonAt(where);
    // Moves within one button cost no repaint.
    if (k != hovered_) {
        hovered_ = k;
        updateReadout();
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseExited(CPoint&, const CMouseButtons&) {
    hovered_ = -1;
    if (frame_) frame_->setReadoutText("");
    setDirty(true);
    return kMouseEventHandled;
}

// Drawn dial.

CDialDrawn::CDialDrawn(const CRect& rect, const char* label, CControlListener* listener, int32_t tag,
                       Halyard::ParameterProperty* parameter, bool bipolar, bool detent)
    : Velum_AnimKnob(rect, listener, tag, 0, 0.0, nullptr, CPoint(), parameter), label_(label), bipolar_(bipolar) {
    setDetent(detent);
    setDetentCenter(0.5f);
    setDetentWidth(0.05f);
    // The label takes the left 60 percent and the dial is a square of 80 percent of the height. At
    // 100 by 40 the label is 60 wide, and the dial spans 60 to 92 across and 3 to 35 down.
    const double s = double(float(0.6 * rect.getWidth()));
    const double d = 0.8 * rect.getHeight();
    labelRect_ = CRect(rect.left, rect.top, rect.left + s, rect.bottom);
    dialRect_ = CRect(rect.left + s, rect.top + 3, rect.left + s + d, rect.top + d + 3);
    getDisplayText();
}

void CDialDrawn::parameterChanged(Halyard::IPluginParameter* parameter) {
    Velum_AnimKnob::parameterChanged(parameter);
    // Only marks the text as outdated; the formatting waits until getDisplayText is called.
    textStale_.store(true, std::memory_order_release);
}

const char* CDialDrawn::getDisplayText() {
    // The flag is cleared before formatting, so a change arriving in between raises it again and
    // the next call formats anew.
    if (textStale_.exchange(false, std::memory_order_acq_rel) && parameter_)
        parameter_->formatValue(parameter_->getValue(), displayText_, Halyard::kFormatUnit);
    return displayText_;
}

// Only the dial's circle takes the mouse; the label beside it does not react.
bool CDialDrawn::hitTest(const CPoint& where, const CMouseButtons&) { return isPointInCircle(where, dialRect_); }

CMouseEventResult CDialDrawn::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    const CMouseEventResult result = Velum_AnimKnob::onMouseDown(where, buttons);
    // Called by hand so that a press refreshes the text even when the value has not moved.
    if (parameter_) parameterChanged(parameter_);
    setDirty(true);
    return result;
}

void CDialDrawn::draw(CDrawContext* context) {
    if (!context) return;
    const float v = getValue();
    // The inset of 2 is half the widest stroke, which keeps the ring inside dialRect_.
    const CRect arc(dialRect_.left + 2, dialRect_.top + 2, dialRect_.right - 2, dialRect_.bottom - 2);
    context->setFrameColor(kShade60);
    context->setLineWidth(4.0);
    // The full track runs 290 degrees from 125, so its middle lies at 270 and a 70-degree gap
    // stays open.
    context->drawArc(arc, 125.0f, 290.0f, kDrawStroked);
    context->setFrameColor(kShade120);
    context->setLineWidth(3.0);
    if (!bipolar_) {
        context->drawArc(arc, 125.0f, 290.0f * v, kDrawStroked);
    } else {
        // Measured from the middle of the track: 0.75 gives +72.5 degrees, 0.25 gives -72.5, and
        // the ends give 145 either way.
        const float sweep = (2.0f * v - 1.0f) * 145.0f;
        // Near the centre the arc would vanish, so a one-degree tick around 270 marks the position
        // instead.
        if (std::fabs(sweep) < 0.5f)
            context->drawArc(arc, 269.5f, 1.0f, kDrawStroked);
        else
            context->drawArc(arc, 270.0f, sweep, kDrawStroked);
    }
    context->setFont(getDefaultFontDesc(), 10.0, 0);
    context->setFontColor(kShade120);
    context->drawString(label_ ? label_ : "", labelRect_, true, 1);
    setDirty(false);
}

// Drawn option menu.

COptionmenuDrawn::COptionmenuDrawn(const CRect& rect, Halyard::ParameterProperty* parameter, const char* label,
                                   const char* const* titles, int32_t count)
    : COptionMenu(rect, parameter, titles, count) {
    label_.assign(label ? label : "");
    setStyle(kCheckOnlyCurrentStyle);
    if (parameter) setValue(parameter->getValue());
    const double s = double(float(0.6 * rect.getWidth()));
    const double h = rect.getHeight();
    labelRect_ = onPixelCentres(CRect(rect.left, rect.top, rect.left + s, rect.bottom));
    // The box fills the right 40 percent and the middle 70 percent of the height, and it is also
    // the clickable area.
    boxRect_ = onPixelCentres(CRect(rect.left + s, rect.top + 0.15 * h, rect.right, rect.top + 0.85 * h));
}

void COptionmenuDrawn::draw(CDrawContext* context) {
    if (!context) return;
    context->drawString(label_.getBuffer(), labelRect_, true, 1);
    CMenuItem* current = getCurrent();
    // With no current item, or one without a title, the box is drawn empty.
    const char* title = current && current->getTitle() ? current->getTitle() : "";
    drawTabButton(context, boxRect_, title, false, false, 1);
    setDirty(false);
}

CMouseEventResult COptionmenuDrawn::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // A click on the label is passed on as not handled, so the menu opens only from its box.
    if (!boxRect_.pointInside(where)) return kMouseEventNotHandled;
    return COptionMenu::onMouseDown(where, buttons);
}

// Button with a read-out.

CActionButtonWithReadoutText::CActionButtonWithReadoutText(const CRect& rect, CControlListener* listener, int32_t tag,
                                                           CBitmap* image, int32_t imageHeight, bool fade,
                                                           float fadeSpeed)
    : Velum_ActionButton(rect, listener, tag, image, imageHeight, fade, fadeSpeed) {}

// The base class handler runs first, as the argument, so the text set here replaces any read-out
// it may have set.
CMouseEventResult CActionButtonWithReadoutText::showReadout(CMouseEventResult result, const char* text) {
    if (frame_) frame_->setReadoutText(text);
    return result;
}

CMouseEventResult CActionButtonWithReadoutText::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    return showReadout(Velum_ActionButton::onMouseDown(where, buttons), readout_.getBuffer());
}

CMouseEventResult CActionButtonWithReadoutText::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    return showReadout(Velum_ActionButton::onMouseUp(where, buttons), readout_.getBuffer());
}

CMouseEventResult CActionButtonWithReadoutText::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    return showReadout(Velum_ActionButton::onMouseMoved(where, buttons), readout_.getBuffer());
}

CMouseEventResult CActionButtonWithReadoutText::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    return showReadout(CControl::onMouseExited(where, buttons), "");
}

// Marquee label.

CScrollingLabel::CScrollingLabel(const CRect& rect, const char* text, CBitmap* background, int32_t style,
                                 Halyard::ParameterProperty* extras)
    : Velum_Label(rect, text, background, style, extras) {
    // Taken as it stands, unlike in setText, which reduces its argument to a file title.
    text_.assign(text ? text : "");
}

// The mutex and the timer registration cannot be shared, so the copy has its own mutex and starts
// from a fresh CTimerObject. The source's lock is held only while its text is read.
CScrollingLabel::CScrollingLabel(const CScrollingLabel& other)
    : Velum_Label(other), CTimerObject(), offset_(other.offset_) {
    {
        std::lock_guard<std::mutex> hold(other.textLock_);
        text_.assign(other.text_.getBuffer());
    }
    elapsed_.store(other.elapsed_.load());
    width_.store(other.width_.load());
    setScrollInterval(other.interval_);
}

// Without this the timer could still call a destroyed label.
CScrollingLabel::~CScrollingLabel() { unregisterTimerClient(this); }

bool CScrollingLabel::isTypeOf(const char* className) const {
    return std::strcmp(className, "CScrollingLabel") == 0 || Velum_Label::isTypeOf(className);
}

CView* CScrollingLabel::newCopy() const { return new CScrollingLabel(*this); }

// Null keeps the present text. The title is worked out before the lock is taken, which keeps the
// locked stretch short.
void CScrollingLabel::setText(const char* text) {
    if (!text) return;
    char title[kPathPartLength + 1] = {};
    getFileTitleInto(text, title);
    {
        std::lock_guard<std::mutex> hold(textLock_);
        text_.assign(title);
    }
    elapsed_.store(0, std::memory_order_relaxed);
    // A negative width means not measured yet. Measuring needs a drawing context, so draw does it.
    width_.store(-1.0f, std::memory_order_relaxed);
    // Comes last, so whoever takes the flag also sees the restarted scroll and the cleared width.
    changed_.store(true, std::memory_order_release);
}

bool CScrollingLabel::takeChanges() {
    if (!changed_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CScrollingLabel::setScrollInterval(int32_t ms) {
    // Zero, negative or unchanged intervals are ignored. Others are limited to between 16 and 1000
    // ms, so 5 becomes 16.
    if (ms <= 0 || ms == interval_) return;
    interval_ = std::clamp(ms, 16, 1000);
    registerTimerClient(this, interval_, false);
}

void CScrollingLabel::timerFired(int32_t elapsedMs) {
    const int32_t elapsed = elapsed_.load(std::memory_order_relaxed);
    offset_ = float(elapsed + elapsedMs) * kPixelsPerMs;
    // After one full period, the text width plus the gap, the clock restarts. This has to match
    // the distance between the two copies in draw, or the text would jump.
    elapsed_.store(offset_ > width_.load(std::memory_order_relaxed) + kGap ? 0 : elapsed + elapsedMs,
                   std::memory_order_relaxed);
    setDirty(true);
}

void CScrollingLabel::draw(CDrawContext* context) {
    if (!context) return;
    char text[256];
    {
        std::lock_guard<std::mutex> hold(textLock_);
        // Copied under the lock so that setText can replace the text while the copy is drawn. The
        // buffer must hold at least 256 bytes.
        std::memcpy(text, text_.getBuffer(), sizeof text);
    }
    context->setFontColor(fontColor_);
    context->setFont(font_ ? font_ : getDefaultFontDesc(), double(fontSize_), 0);
    float width = width_.load(std::memory_order_relaxed);
    if (width < 0.0f) {
        width = float(context->getStringWidth(text));
        width_.store(width, std::memory_order_relaxed);
    }
    // Text that fits is drawn once and does not scroll.
    if (double(width) <= size_.getWidth()) {
        context->drawString(text, onPixelCentres(size_), true, 1);
    } else {
        const double g = double(width) + kGap;
        // Two copies lie g apart and move left together. When the offset reaches g, the second
        // lies where the first began, so restarting at 0 does not show.
        const CRect first(size_.right - g - offset_, size_.top, size_.right - offset_, size_.bottom);
        CRect second(first);
        second.offset(g, 0);
        context->drawString(text, onPixelCentres(first), true, 2);
        context->drawString(text, onPixelCentres(second), true, 2);
    }
    setDirty(false);
}

}  // namespace Tonematch
