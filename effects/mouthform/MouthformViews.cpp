/*
 * Draws the Mouthform editor's controls and turns mouse input and parameter changes into what they
 * show. Free functions near the top work out arcs, the follower's time grid and the snapping of
 * envelope points, so the views' draw methods mostly place ready values. Mouse and parameter
 * callbacks update a view's stored state and mark it dirty; draw reads that state and clears the
 * mark. A click on a tab goes through the switch to the editor, which is asked to change the page.
 * The envelope view and the round dials add their own rules to base classes that do the general
 * editing.
 */
#include "effects/mouthform/MouthformViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/mouthform/CFXMouthformEditor.h"
#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Mouthform {

using Velum::CColor;
using Velum::CDrawContext;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

// Angles run clockwise from the right, so 270 is the top. The arc goes from 125 to 415 degrees,
// which leaves a 70 degree gap centred on the bottom.
constexpr float kArcStart = 125.0f;
constexpr float kArcSweep = 290.0f;

void regularFont(CDrawContext* context, double size, const CColor& colour) {
    context->setFont(Velum::getDefaultFontDesc(), size, 0);
    context->setFontColor(colour);
}

// Cuts text that is too long and still terminates it; a null source becomes an empty string.
void copyText(char* to, size_t capacity, const char* from) { std::snprintf(to, capacity, "%s", from ? from : ""); }

CRect inset(const CRect& r, double d) { return CRect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

// The faint full track goes down first so that the value arc lies over it. A one-sided dial at 0
// has no sweep and shows the track alone.
void drawValueArc(CDrawContext* context, const CRect& rect, float value, bool bipolar, double trackWidth,
                  double valueWidth) {
    context->setLineWidth(trackWidth);
    context->setFrameColor(colours::kA);
    context->drawArc(rect, kArcStart, kArcSweep);
    const Arc arc = valueArc(value, bipolar);
    context->setLineWidth(valueWidth);
    context->setFrameColor(colours::kB);
    if (arc.sweep != 0.0f) context->drawArc(rect, arc.start, arc.sweep);
}

}  // namespace

// Expects a value from 0 to 1. A bipolar arc grows from the top to either side: 0.75 gives (1.5 -
// 1) * 145 = 72.5 degrees clockwise, 0.25 gives -72.5. Within half a degree of the centre a
// one-degree mark around 270 is returned instead, so the middle position stays visible.
Arc valueArc(float value, bool bipolar) {
    if (!bipolar) return {kArcStart, kArcSweep * value};
    const float sweep = (2.0f * value - 1.0f) * 145.0f;
    if (std::fabs(sweep) < 0.5f) return {269.5f, 1.0f};
    return {270.0f, sweep};
}

// Picks the smallest step whose lines are at least 25 pixels apart. At a width of 300 and a window
// of 2690 ms, 125 ms gives 13 pixels and 250 ms gives 27, so the step is 250.
FollowerGrid followerGrid(double width, double windowMs) {
    static constexpr int32_t kSteps[] = {1, 3, 6, 12, 25, 50, 125, 250, 500};
    auto spacingOf = [&](double r) { return windowMs > 0.0 ? int32_t(std::trunc(r / windowMs * width)) : 0; };
    int32_t step = 0;
    for (int32_t r : kSteps)
        if (spacingOf(r) >= 25) {
            step = r;
            break;
        }
    // Reached when even 500 ms is too narrow. With 100 pixels for 7500 ms, 500 gives 6 pixels,
    // 1000 gives 13 and 2000 gives 26, so 2000 is taken.
    if (step == 0) {
        step = 500;
        // A window far wider than the graph still ends with some step.
        for (int32_t n = 0; n < 40 && spacingOf(step) < 25; ++n) step *= 2;
    }
    const int32_t spacing = spacingOf(step);
    // Odd lines are invisible at 25 pixels and full at 50; the 27 pixels above give 0.08. Where
    // the next step is exactly double, as from 25 to 50 ms, the odd lines have faded out by the
    // time the step changes, so the grid does not jump.
    return {step, spacing, std::min(1.0f, float(spacing - 25) / 25.0f)};
}

// Linear in zoom: 0.65 gives 0.35 * 7400 + 100 = 2690 ms, the window the follower view starts
// with.
float followerWindowMs(float zoom) { return (1.0f - zoom) * 7400.0f + 100.0f; }

// For t = 230 and a tolerance of 10, n is 2 and the grid time 234.375 is returned. For t = 20, n
// is 0 and t comes back unchanged, so times near the start are not pulled onto it.
double snapToSixteenth(double t, double tolerance) {
    const double n = std::ceil(t / kSixteenthAt128Ms - 0.5);
    const double grid = n * kSixteenthAt128Ms;
    return n != 0.0 && std::fabs(grid - t) <= tolerance ? grid : t;
}

// Button.

CMouthformButton::CMouthformButton(const CRect& size, Velum::CControlListener* listener, int32_t tag, const char* text,
                                   Halyard::ParameterProperty* parameter)
    : CControl(size, listener, tag), bound_(parameter) {
    copyText(text_, sizeof text_, text);
    if (bound_) {
        parameter_ = bound_;
        // Paired with removeListener in the destructor; without that the parameter would keep a
        // pointer to a dead button.
        bound_->addListener(this, true);
    }
}

// The copy registers itself with the parameter, because the registration belongs to the object and
// not to its data. The hover state is not taken over and starts as false.
CMouthformButton::CMouthformButton(const CMouthformButton& other)
    : CControl(other), bound_(other.bound_), on_(other.on_) {
    std::memcpy(text_, other.text_, sizeof text_);
    std::memcpy(readout_, other.readout_, sizeof readout_);
    if (bound_) bound_->addListener(this, false);
}

CMouthformButton::~CMouthformButton() {
    if (bound_) bound_->removeListener(this);
}

// Shown on hover just for a button without a parameter; a bound one shows its formatted value
// instead.
void CMouthformButton::setReadout(const char* text) { copyText(readout_, sizeof readout_, text); }

void CMouthformButton::draw(CDrawContext* context) {
    const CRect r = drawingRect();
    context->setLineWidth(0.5);
    context->setFrameColor(colours::kC);
    // The fill colour matters for a button that is on or hovered; otherwise the outline alone is
    // drawn.
    context->setFillColor(on_ ? colours::kC : colours::kD);
    context->drawRoundRect(r, 2.0f, on_ || hover_ ? Velum::kDrawFilledAndStroked : Velum::kDrawStroked);
    regularFont(context, 10.0, on_ ? colours::kE : colours::kC);
    context->drawString(text_, r, true, 1);
    setDirty(false);
}

CMouseEventResult CMouthformButton::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & Velum::kLButton) || !getMouseEnabled() || !drawingRect().pointInside(where))
        return Velum::kMouseEventNotHandled;
    // The new state is stored before the parameter and the listener are told, so whatever they run
    // in response already reads it from the button.
    on_ = !on_;
    value_ = on_ ? 1.0 : 0.0;
    if (bound_) bound_->setValue(on_ ? 1.0f : 0.0f);
    if (listener_) listener_->valueChanged(this);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

void CMouthformButton::showReadout() {
    if (!hover_ || !frame_) return;
    char text[sizeof readout_] = {};
    if (bound_)
        bound_->formatValue(bound_->getValue(), text, Halyard::kFormatUnit, int32_t(sizeof text));
    else
        copyText(text, sizeof text, readout_);
    frame_->setReadoutText(text);
}

// Entering with a mouse button held does not count as hovering, so a drag that passes over the
// button neither highlights it nor changes the read-out.
CMouseEventResult CMouthformButton::onMouseEntered(CPoint&, const CMouseButtons& buttons) {
    hover_ = (buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton)) == 0;
    showReadout();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CMouthformButton::onMouseMoved(CPoint&, const CMouseButtons& buttons) {
    const bool hover = (buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton)) == 0;
    // Redraws on a change of hover alone, while the read-out is refreshed on every move so that it
    // follows a value changed in the meantime.
    if (hover != hover_) setDirty(true);
    hover_ = hover;
    showReadout();
    return Velum::kMouseEventHandled;
}

CMouseEventResult CMouthformButton::onMouseExited(CPoint&, const CMouseButtons&) {
    hover_ = false;
    if (frame_) frame_->setReadoutText("");
    setDirty(true);
    return Velum::kMouseEventHandled;
}

void CMouthformButton::setValue(float value) {
    CControl::setValue(value);
    // Exactly 0.5 is off here, whereas parameterChanged takes it as on.
    on_ = value > 0.5f;
    setDirty(true);
}

void CMouthformButton::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The bound parameter is compared through its interface type, since that is what the callback
    // delivers. Other parameters go on to the base class.
    if (bound_ && parameter == static_cast<Halyard::IPluginParameter*>(bound_)) {
        on_ = bound_->getValue() >= 0.5f;
        value_ = on_ ? 1.0 : 0.0;
        setDirty(true);
        return;
    }
    CControl::parameterChanged(parameter);
}

bool CMouthformButton::isTypeOf(const char* className) const {
    return std::strcmp(className, "CMouthformButton") == 0 || CControl::isTypeOf(className);
}

// Tabs.

CMouthformDisplaySwitch::CMouthformDisplaySwitch(const CRect& size, CFXMouthformEditor* editor)
    : CViewContainer(size, nullptr), editor_(editor) {
    setTransparency(true);
    static constexpr const char* kTitles[kTabCount] = {"Envelope 1", "Envelope 2", "Envelope Follower"};
    // Three tabs and two gaps of 2 pixels: a width of 310 gives tabs of 102 at x 0, 104 and 208.
    // Positions are relative to the container, which is why onMouseDown converts the point first.
    const double width = std::trunc((size.getWidth() - 4.0) / 3.0), height = size.getHeight();
    for (int32_t i = 0; i < kTabCount; ++i) {
        const double x = i * (width + 2.0);
        // The tabs get no listener and no parameter; the switch handles their clicks itself.
        tabs_[i] = new CMouthformButton(CRect(x, 0.0, x + width, height), nullptr, i, kTitles[i]);
        addView(tabs_[i]);
    }
    showActive(0);
}

// Built through the constructor so that the copy owns a separate set of tabs instead of pointing
// at this one's. The constructor selects page 0, so the active page is set again afterwards.
Velum::CView* CMouthformDisplaySwitch::newCopy() const {
    auto* copy = new CMouthformDisplaySwitch(size_, editor_);
    copy->showActive(active_);
    return copy;
}

// A page outside 0 to 2 leaves all tabs off.
void CMouthformDisplaySwitch::showActive(int32_t page) {
    active_ = page;
    for (int32_t i = 0; i < kTabCount; ++i)
        if (tabs_[i]) tabs_[i]->setValue(i == page ? 1.0f : 0.0f);
    setDirty(true);
}

CMouseEventResult CMouthformDisplaySwitch::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    const CPoint local = toLocal(where);
    for (int32_t i = 0; i < kTabCount; ++i) {
        // Each tab gets a fresh copy, because onMouseDown takes the point by reference and could
        // change it.
        CPoint p(local);
        if (!tabs_[i] || tabs_[i]->onMouseDown(p, buttons) == Velum::kMouseEventNotHandled) continue;
        if (editor_)
            editor_->setActivePage(i);
        else
            showActive(i);
        return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return Velum::kMouseEventNotHandled;
}

// Answers to these two names and does not ask the base class.
bool CMouthformDisplaySwitch::isTypeOf(const char* className) const {
    return std::strcmp(className, "CMouthformDisplaySwitch") == 0 || std::strcmp(className, "CView") == 0;
}

// Envelope view.

CMouthformEnvelopeDisplay::CMouthformEnvelopeDisplay(const CRect& size, DSP::CNPointEnvelope* model)
    : Velum_NPointEnvelopeDisplay(size, model, nullptr, false) {}

// Uses 120 BPM until a tempo above 0 is known. Four quarters at 140 BPM are 1714.28 ms, returned
// as 1714.
float CMouthformEnvelopeDisplay::lengthMs() const {
    const double tempo = tempo_ > 0.0f ? tempo_ : 120.0f;
    return float(std::trunc(60000.0 / tempo * double(quarters_)));
}

// The time range and zoom are set before the points are placed, since the placement depends on
// them. setLengthQuarters merely stores its number, so this has to be called after it for the view
// to follow.
void CMouthformEnvelopeDisplay::setZoomFactor(float) {
    setVisibleTime(lengthMs());
    zoom_ = 1.0f;
    updatePointPositions(1);
    setDirty(true);
}

// The time is relative to the segment's start and the grid is fixed at 128 BPM, so the time is
// scaled there, snapped and scaled back. At 120 BPM with start 0, 123 ms becomes 115.3125, snaps
// to 117.1875 and returns as 125, a sixteenth at 120. The tolerance is five pixels expressed as
// time.
void CMouthformEnvelopeDisplay::clampPointTime(Velum::CEnvelopePoint* point, float& time) {
    if (point && beatMode_ && tempo_ > 0.0f) {
        const double scale = double(tempo_) / 128.0;
        const double start = point->segmentStart;
        const double at = double(time) * scale + start;
        const double w = curveArea_.getWidth();
        const double tolerance = w > 0.0 ? 5.0 / w * double(visibleTime_) * double(zoom_) : 0.0;
        time = float((snapToSixteenth(at, tolerance) - start) / scale);
    }
    // Runs last so that the base class's limits also apply to a snapped time.
    Velum_NPointEnvelopeDisplay::clampPointTime(point, time);
}

CMouseEventResult CMouthformEnvelopeDisplay::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    int32_t part = 0;
    Velum::CEnvelopePoint* hit = hitTestPoint(where, part);
    // A click that hits no point is reported as handled and ends here, so the base class does not
    // see it.
    if (!hit || part == 0) return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Right clicks reach the base class just for envelopes of at least three points, and not for a
    // level-only point.
    if ((buttons & Velum::kRButton) && (points_.size() < 3 || hit->kind == Velum::kPointLevelOnly))
        return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return Velum_NPointEnvelopeDisplay::onMouseDown(where, buttons);
}

// Follower view.

CMouthformEnvelopeFollowerDisplay::CMouthformEnvelopeFollowerDisplay(const CRect& size) : CView(size) {
    // The base constructor cannot reach this class's override, so it is called here to set graph_.
    setViewSize(size, false);
    renderer_.setTimeWindow(windowMs_);
}

void CMouthformEnvelopeFollowerDisplay::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
    // Leaves 13 pixels at the bottom for the time labels.
    graph_ = CRect(rect.left, rect.top, rect.right, rect.bottom - 13.0);
}

void CMouthformEnvelopeFollowerDisplay::setTimeWindow(float ms) {
    // The negated comparison also refuses NaN. Keeping the window above 0 and finite protects the
    // divisions by windowMs_ in the grid and in draw.
    if (!(ms > 0.0f) || !std::isfinite(ms)) return;
    windowMs_ = ms;
    renderer_.setTimeWindow(ms);
    setDirty(true);
}

void CMouthformEnvelopeFollowerDisplay::draw(CDrawContext* context) {
    if (!context) return;
    context->setLineWidth(0.3);
    context->setFrameColor(colours::kB);
    context->drawRect(Velum::onPixelCentres(graph_));

    CRect saved;
    context->getClipRect(saved);
    // Allows 12 pixels below the view but never more than the clip already in force, which is
    // restored before the history is drawn.
    CRect clip(size_.left, size_.top, size_.right, size_.bottom + 12.0);
    clip.bound(saved);
    context->setClipRect(clip);
    const double w = graph_.getWidth();
    const FollowerGrid grid = followerGrid(w, windowMs_);
    context->setLineWidth(0.5);
    regularFont(context, 9.0, colours::kF);
    for (int32_t k = 1; grid.spacing > 0; ++k) {
        const double offset = std::trunc(w * k * grid.stepMs / windowMs_);
        if (!(offset < w)) break;
        const double x = std::floor(graph_.left + offset) + 0.5;
        if (!(x > graph_.left && x < graph_.right)) continue;
        const float alpha = (k & 1) ? std::max(0.0f, grid.oddAlpha) : 1.0f;
        CColor line = colours::kC, label = colours::kF;
        line.alpha = uint8_t(float(line.alpha) * alpha);
        label.alpha = uint8_t(float(label.alpha) * alpha);
        context->setFrameColor(line);
        context->drawLine(x, graph_.top + 1.0, x, graph_.bottom);
        char text[16];
        std::snprintf(text, sizeof text, "%i", int32_t(std::trunc(double(k) * grid.stepMs)));
        context->setFontColor(label);
        context->drawString(text, CRect(x - 20.0, graph_.bottom, x + 20.0, graph_.bottom + 12.0), true, 1);
    }
    context->setClipRect(saved);
    renderer_.draw(context, graph_);
    setDirty(false);
}

// Round dials.

namespace {

// No bitmap is set, because both dial classes draw their arcs themselves. The zone is the detent's
// half-width around 0.5: 0.05 spans 0.45 to 0.55.
Velum::Velum_AnimKnob::CInfo dialInfo(const CRect& size, Halyard::ParameterProperty* parameter, bool detent,
                                      float zone) {
    Velum::Velum_AnimKnob::CInfo info;
    info.size = size;
    info.parameter = parameter;
    info.subPixmaps = 1;
    info.heightOfOneImage = size.getHeight();
    info.bitmap = nullptr;
    info.detentOn = detent;
    info.detentCenter = 0.5f;
    info.detentHalfWidth = zone;
    info.animate = false;
    return info;
}

}  // namespace

CCircDial::CCircDial(const CRect& size, Halyard::ParameterProperty* parameter, const char* title, bool bipolar,
                     bool detent)
    : Velum_AnimKnob(dialInfo(size, parameter, detent, 0.05f)), bipolar_(bipolar) {
    copyText(title_, sizeof title_, title);
    formatValueText();
}

// The dial takes a square as wide as the view is high, and the texts share the rest. A view of 100
// by 30 has its dial at x 0 to 30 and its texts from 35.
CRect CCircDial::dialSquare() const {
    return CRect(size_.left, size_.top, size_.left + size_.getHeight(), size_.bottom);
}
CRect CCircDial::arcRect() const { return inset(dialSquare(), 3.0); }
CRect CCircDial::titleRect() const {
    return CRect(size_.left + size_.getHeight() + 5.0, size_.top, size_.right, (size_.top + size_.bottom) * 0.5);
}
CRect CCircDial::valueRect() const {
    return CRect(size_.left + size_.getHeight() + 5.0, (size_.top + size_.bottom) * 0.5, size_.right, size_.bottom);
}

// Refills the text that draw shows, so it must run after every change of value. Clearing first
// leaves an empty text when there is no parameter.
void CCircDial::formatValueText() {
    valueText_[0] = 0;
    if (parameter_)
        parameter_->formatValue(parameter_->getValue(), valueText_, Halyard::kFormatUnit, sizeof valueText_);
}

void CCircDial::draw(CDrawContext* context) {
    drawValueArc(context, arcRect(), getValue(), bipolar_, 6.0, 4.0);
    regularFont(context, 10.0, colours::kB);
    context->drawString(title_, titleRect(), true, 1);
    context->drawString(valueText_, valueRect(), true, 1);
    setDirty(false);
}

// Only the square reacts to the mouse, not the title or the value beside it.
bool CCircDial::hitTest(const CPoint& where, const CMouseButtons&) { return dialSquare().pointInside(where); }

CMouseEventResult CCircDial::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // The base class goes first because the click may change the value that is then formatted.
    const CMouseEventResult result = Velum_AnimKnob::onMouseDown(where, buttons);
    formatValueText();
    setDirty(true);
    return result;
}

void CCircDial::parameterChanged(Halyard::IPluginParameter* parameter) {
    Velum_AnimKnob::parameterChanged(parameter);
    formatValueText();
}

// The detent is always on here, with a narrower zone than CCircDial's.
CFXMouthformDial::CFXMouthformDial(const CRect& size, Halyard::ParameterProperty* parameter, bool bipolar)
    : Velum_AnimKnob(dialInfo(size, parameter, true, 0.03f)), bipolar_(bipolar) {}

void CFXMouthformDial::draw(CDrawContext* context) {
    drawValueArc(context, inset(size_, 4.0), getValue(), bipolar_, 4.0, 3.0);
    setDirty(false);
}

// Label and menu.

CFXMouthformLabel::CFXMouthformLabel(const CRect& size, const char* text) : CView(size) {
    copyText(text_, sizeof text_, text);
}

void CFXMouthformLabel::draw(CDrawContext* context) {
    regularFont(context, 10.0, colours::kB);
    context->drawString(text_, size_, true, 1);
    setDirty(false);
}

CDisplayOptionMenu::CDisplayOptionMenu(const CRect& size, Velum::CControlListener* listener, int32_t tag,
                                       const char* title)
    : COptionMenu(size, listener, tag) {
    copyText(title_, sizeof title_, title);
}

CRect CDisplayOptionMenu::titleRect() const {
    return CRect(size_.left, size_.top, size_.right, (size_.top + size_.bottom) * 0.5);
}
CRect CDisplayOptionMenu::valueRect() const {
    // One pixel in on both sides, so the rounded outline stays inside the view.
    return CRect(size_.left + 1.0, (size_.top + size_.bottom) * 0.5, size_.right - 1.0, size_.bottom);
}

void CDisplayOptionMenu::draw(CDrawContext* context) {
    context->setLineWidth(0.5);
    context->setFrameColor(colours::kB);
    context->drawRoundRect(Velum::onPixelCentres(valueRect()), 3.0f, Velum::kDrawStroked);
    regularFont(context, 10.0, colours::kB);
    context->drawString(title_, titleRect(), true, 1);
    // Without a current entry the box is drawn empty.
    const Velum::CMenuItem* item = getEntry(getCurrentIndex());
    context->drawString(item ? item->getTitle() : "", valueRect(), true, 1);
    setDirty(false);
}

}  // namespace Mouthform
