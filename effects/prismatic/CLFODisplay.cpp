/*
 * Builds and runs the LFO page as two stacked halves with the same set of controls, one half per
 * LFO. The dials and switches are bound to the effect's parameters, while the triplet and dotted
 * buttons read and set a sync modifier kept in the effect. Pressing Sync changes the meaning of
 * the speed value, so the button converts that value in the same press. The panel listens to its
 * controls and uses the Sync button's tag to enable or grey the two modifier buttons. Views and
 * parameters must exist before the panel passes on the first Sync state, which it does at the end
 * of its constructor.
 */
#include "effects/prismatic/CLFODisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/NoteValues.h"
#include "effects/prismatic/CEnvelopeFFTLinkView.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/prismatic/CLFOShapeDisplay.h"
#include "effects/prismatic/PrismaticDSPHelpers.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Prismatic {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

constexpr float kDefaultTempo = 120.0f;
// The note list holds three blocks of equal length, and the sync modifier (0 plain, 1 "T", 2 "D")
// picks the block, so a block starts at modifier * kNotesPerBlock.
constexpr int32_t kNotesPerBlock = kNoteValueCount / 3;

CRect box(double left, double top, double width, double height) { return CRect(left, top, left + width, top + height); }

}  // namespace

// Dials.

CLFODisplayDial::CLFODisplayDial(const CRect& size, const CPoint& knobSize, Halyard::ParameterProperty* parameter,
                                 const char* label)
    : Velum_AnimKnob(size, nullptr, parameter ? parameter->parameterCode : 0, 0, 0.0, nullptr, CPoint(), nullptr),
      m_knob(box(size.left, size.top, knobSize.x, knobSize.y)),
      m_labelRect(size.left + knobSize.x + 3.0, size.top + 5.0, size.right, size.bottom - size.getHeight() / 2.0),
      m_valueRect(size.left + knobSize.x + 3.0, size.top + size.getHeight() / 2.0, size.right, size.bottom - 5.0) {
    std::snprintf(m_label, sizeof m_label, "%s", label ? label : "");
    setParameter(parameter);
}

// Returns the dial's own buffer, which the next call overwrites. Without a parameter the text is
// empty, because the first byte is cleared beforehand.
const char* CLFODisplayDial::formatValueText() {
    m_value[0] = 0;
    if (Halyard::ParameterProperty* p = getParameter()) p->formatValue(p->getValue(), m_value, 5, kTextSize);
    return m_value;
}

void CLFODisplayDial::draw(Velum::CDrawContext* context) {
    if (context) drawDial(context);
    setDirty(false);
}

// The declared default of -1 has all bits set, so a test made without naming a button is held to
// the knob rectangle too.
bool CLFODisplayDial::hitTest(const CPoint& where, const CMouseButtons& buttons) {
    if (buttons & Velum::kLButton) return m_knob.pointInside(where);
    return Velum_AnimKnob::hitTest(where, buttons);
}

CMouseEventResult CLFODisplayDial::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    CMouseEventResult result = Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The comparison is exact: a right press combined with another flag goes to the knob as usual.
    // After the menu the initial result stands, so no drag follows the press.
    if (m_popupMenu && buttons == Velum::kRButton)
        popupValueMenu();
    else
        result = Velum_AnimKnob::onMouseDown(where, buttons);
    setDirty(true);
    return result;
}

// Entry i stands for value i, so this suits parameters that count in whole steps from 0. With a
// maximum of 4 the loop runs from 0 to 4 and lists five entries. The dial's rectangle is first
// moved into frame coordinates, because the menu opens on the frame and not inside the panel.
void CLFODisplayDial::popupValueMenu() {
    Halyard::ParameterProperty* p = getParameter();
    if (!p || !frame_) return;
    CRect at = size_;
    Velum::CFrame::offsetRectToAncestor(frame_, this, at);
    auto* menu = new Velum::COptionMenu(at, p, nullptr, 0);
    for (int32_t i = 0; float(i) < p->getMax() + 1.0f; ++i) {
        char title[Halyard::kDisplayTextSize];
        p->formatValue(float(i), title, 0);
        menu->addEntry(title);
    }
    // The menu is never added to a view, so it gets its frame by hand before it opens, and the
    // reference from new is given up at the end.
    menu->setFrame(frame_);
    menu->popup();  // a choice sets the parameter
    frame_->setFocusView(nullptr);
    menu->forget();
}

// The Sync parameter is found through the speed parameter's user data, which must therefore be
// null or a ParameterProperty. With null the dial stays in free mode.
CLFODisplaySpeedDial::CLFODisplaySpeedDial(const CRect& size, const CPoint& knobSize, Halyard::ParameterProperty* speed,
                                           const char* label)
    : CLFODisplayDial(size, knobSize, speed, label),
      m_sync(speed ? static_cast<Halyard::ParameterProperty*>(speed->getUserData()) : nullptr) {
    if (m_sync) m_sync->addListener(this, true);
}

CLFODisplaySpeedDial::~CLFODisplaySpeedDial() {
    // The parameter can outlive the dial, so the dial must leave its listener list before it is
    // destroyed.
    if (m_sync) m_sync->removeListener(this);
}

// Listens to two parameters. A change of Sync sets the mode and drag range, then falls through so
// that the dial takes the speed again under the new mode; a change of speed goes straight to that
// last step. The pointers are compared as IPluginParameter because that is the type the callback
// delivers.
void CLFODisplaySpeedDial::parameterChanged(Halyard::IPluginParameter* parameter) {
    Halyard::ParameterProperty* speed = getParameter();
    if (!parameter || !speed) return;
    if (parameter == static_cast<Halyard::IPluginParameter*>(m_sync)) {
        m_synced = m_sync->getBoolValue();
        setDragRange(m_synced ? kSyncedRange : kFreeRange);
    } else if (parameter != static_cast<Halyard::IPluginParameter*>(speed)) {
        return;
    }
    CLFODisplayDial::parameterChanged(speed);
}

void CLFODisplaySpeedDial::bounceValue() {
    CLFODisplayDial::bounceValue();
    // Cuts down to the step below instead of rounding: with N steps, 2.7/N becomes 2/N. It runs
    // after the base class has limited the value.
    if (m_synced) setValue(float(int32_t(float(kSyncSteps) * getValue())) / float(kSyncSteps));
}

// Buttons.

CLFODisplayButton::CLFODisplayButton(const CRect& size, Halyard::ParameterProperty* parameter, const char* text)
    : Velum_ActionButton(size, parameter, nullptr, 0, false, 0.0f) {
    // Holds 15 characters and the terminator; longer text is cut, and null gives an empty button.
    std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
}

CLFODisplayButton::CLFODisplayButton(const CRect& size, Velum::CControlListener* listener, int32_t tag,
                                     const char* text)
    : Velum_ActionButton(size, listener, tag, nullptr, 0, false, 0.0f) {
    std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
}

void CLFODisplayButton::draw(Velum::CDrawContext* context) {
    if (context) drawButton(context);
    setDirty(false);
}

CLFODisplaySyncButton::CLFODisplaySyncButton(const CRect& size, CFXPrismatic1* effect, int32_t lfo,
                                             Velum::CControlListener* listener, int32_t tag)
    : CLFODisplayButton(size, effect->getParameter(lfoRow(lfo, kLFOSyncOffset)), "Sync"),
      m_effect(effect),
      m_lfo(lfo),
      m_speed(effect->getParameter(lfoRow(lfo, kLFOSpeedOffset))) {
    // The base was built from a parameter, so the panel's listener and tag are set afterwards; the
    // tag carries the LFO index back to CLFODisplay::valueChanged.
    setListener(listener);
    setTag(tag);
    CControl::setValue(getState() ? 1.0f : 0.0f);
}

// The order matters: the base takes the new state, the control value copies it, and then the
// listener is called, because CLFODisplay reads getValue() and not the state.
void CLFODisplaySyncButton::parameterChanged(Halyard::IPluginParameter* parameter) {
    CLFODisplayButton::parameterChanged(parameter);
    CControl::setValue(getState() ? 1.0f : 0.0f);
    if (listener_) listener_->valueChanged(this);
}

CMouseEventResult CLFODisplaySyncButton::onMouseDown(CPoint&, const CMouseButtons& buttons) {
    if (!(buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton))) return Velum::kMouseEventHandled;
    Halyard::ParameterProperty* sync = getParameter();
    // Taken before setValue changes the state; the steps below all use this one target.
    const bool on = !getState();
    beginEdit();
    setValue(on ? 1.0f : 0.0f);
    if (sync) sync->setValue(on ? 1.0f : 0.0f);
    convertSpeed(on);
    if (listener_) listener_->valueChanged(this);
    if (sync) performEdit(sync);
    endEdit();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

// Rewrites the speed value for the new mode, as the same number means a free rate in one mode and
// a position in the note list in the other.
void CLFODisplaySyncButton::convertSpeed(bool synced) {
    float tempo = frame_ ? frame_->getTempo() : 0.0f;
    // Written as a negated test so that NaN falls back to the default tempo as well as zero and
    // negative values; infinity needs the second check.
    if (!(tempo > 0.0f) || !std::isfinite(tempo)) tempo = kDefaultTempo;
    const NoteValueList& notes = prismaticNoteValues();
    const float speed = m_speed->getValue();
    if (!synced) {
        // The free rate that plays the straight note the dial showed.
        const double rate = noteValueToRate(notes, lfoSyncNoteIndex(speed), tempo);
        // Solves rate = 0.01 + 19.99 * v * v for v. A rate of 5.0075 leaves 0.25 under the root
        // and gives 0.5; rates under 0.01 end at 0 and those over 20 at 1.
        m_speed->setValue(std::min(1.0f, std::sqrt(std::max(0.0f, float((rate - 0.01) / 19.99)))));
        return;
    }
    // The note of the current triplet or dotted block nearest the free rate; the block stays.
    const int32_t first = std::clamp(m_effect->getSyncModifier(m_lfo), 0, 2) * kNotesPerBlock;
    // The search covers one block and returns an index into the whole list, so taking off first
    // leaves the place k within the block. Speed runs against the list: k = 0 gives 1.0, and later
    // notes give lower values.
    const int32_t k = findNearestNoteValue(notes, lfoFreeRate(speed), tempo, first, kNotesPerBlock) - first;
    m_speed->setValue(1.0f - float(k) / float(kSyncSteps));
}

// Tag 0 lies below kSyncTag, so CLFODisplay::valueChanged ignores this button even though the
// panel is its listener.
CLFODisplayButtonWithNotify::CLFODisplayButtonWithNotify(const CRect& size, CFXPrismatic1* effect, int32_t lfo,
                                                         int32_t modifier, const char* text,
                                                         Velum::CControlListener* listener)
    : CLFODisplayButton(size, listener, 0, text), m_effect(effect), m_lfo(lfo), m_modifier(modifier) {
    followEffect();
}

bool CLFODisplayButtonWithNotify::isLit() const { return m_effect->getSyncModifier(m_lfo) == m_modifier; }

// The effect owns the modifier and the button state is a copy, renewed here on construction,
// before drawing and before a press.
void CLFODisplayButtonWithNotify::followEffect() {
    if (isLit() != getState()) Velum_ActionButton::setValue(isLit() ? 1.0f : 0.0f);
}

void CLFODisplayButtonWithNotify::draw(Velum::CDrawContext* context) {
    followEffect();
    CLFODisplayButton::draw(context);
}

CMouseEventResult CLFODisplayButtonWithNotify::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    followEffect();  // the other button may have changed the modifier since the last draw
    const bool before = getState();
    Velum_ActionButton::onMouseDown(where, buttons);
    // The state is compared because a press may leave it unchanged. With modifier 1, pressing "D"
    // stores 2 and "T" goes dark when it next draws; pressing "D" again stores 0 and both are
    // dark.
    if (getState() != before) m_effect->setSyncModifier(m_lfo, getState() ? m_modifier : 0);
    if (frame_) frame_->notify(this, kOnLFOSpeedChanged);
    m_effect->updateLFOSpeeds();
    setDirty(true);
    return Velum::kMouseEventHandled;
}

// Messages are compared by address, not by text, so a sender must pass these very constants. A
// redraw is enough, since draw() fetches the modifier.
int32_t CLFODisplayButtonWithNotify::notify(Velum::IMessageResponder* sender, const char* message) {
    if (sender != this && (message == kOnLFOSpeedChanged || message == kNotifyPresetChanged)) setDirty(true);
    return 0;
}

// The panel.

CLFODisplay::CLFODisplay(const CRect& size, CFXPrismatic1* effect) : CViewContainer(size, nullptr), m_effect(effect) {
    setTransparency(true);
    for (int32_t lfo = 0; lfo < 2; ++lfo) build(lfo);
    // Sync is created before "T" and "D" in build(), so its first state is handed on here, once
    // m_modifierButtons is filled.
    for (int32_t lfo = 0; lfo < 2; ++lfo) valueChanged(m_controls[lfo].sync);
}

// Coordinates are relative to the panel. In a panel 240 high, h is 120: the second LFO starts at y
// 120, its preview is 80 high and its target dials start at y 210.
void CLFODisplay::build(int32_t lfo) {
    LFOControls& c = m_controls[lfo];
    const double h = size_.getHeight() / 2.0;
    const double y0 = lfo * h;
    const CPoint knob(26, 26);
    auto param = [&](int32_t offset) { return m_effect->getParameter(lfoRow(lfo, offset)); };
    auto dial = [&](CLFODisplayDial* d, bool bipolar) {
        d->setListener(this);
        d->setBipolar(bipolar);
        if (bipolar) {
            d->setDetent(true);
            d->setDetentCenter(0.5f);
            d->setDetentWidth(0.03f);
        }
        return d;
    };

    c.preview = new CLFOShapeDisplay(box(17, y0 + 3, 186, h - 40), m_effect, lfo);
    c.shape = dial(new CLFODisplayDial(box(245, y0 + 10, 80, 30), knob, param(kLFOShapeOffset), "Shape"), false);
    Halyard::ParameterProperty* shape = param(kLFOShapeOffset);
    // The constructor bound the parameter while the dial was still continuous, so the value is
    // taken again below once stepping is set. A maximum of 4 gives 5 steps.
    c.shape->setStepped(true);
    c.shape->setStepCount(int32_t(1.0f + shape->getMax()));
    c.shape->setDragRange(400.0f);
    c.shape->setPopupMenu(true);
    c.shape->parameterChanged(shape);  // the value as a step
    c.phase = dial(new CLFODisplayDial(box(325, y0 + 10, 80, 30), knob, param(kLFOPhaseOffsetOffset), "Phase"), true);
    c.offset = dial(new CLFODisplayDial(box(245, y0 + 40, 80, 30), knob, param(kLFOOffsetOffset), "Offset"), true);
    c.speed = static_cast<CLFODisplaySpeedDial*>(
        dial(new CLFODisplaySpeedDial(box(325, y0 + 40, 80, 30), knob, param(kLFOSpeedOffset), "Speed"), false));
    c.sync = new CLFODisplaySyncButton(box(315, y0 + 67, 45, 12), m_effect, lfo, this, kSyncTag + lfo);
    c.triplet = new CLFODisplayButtonWithNotify(box(366, y0 + 67, 12, 12), m_effect, lfo, 1, "T", this);
    c.dotted = new CLFODisplayButtonWithNotify(box(380, y0 + 67, 12, 12), m_effect, lfo, 2, "D", this);
    m_modifierButtons[lfo] = c.triplet;
    m_modifierButtons[2 + lfo] = c.dotted;
    c.enable = new CLFODisplayButton(box(4, y0 + 3, 12, h - 40), param(kLFOEnableOffset), "I");
    c.enable->setListener(this);
    // The order must match the consecutive parameter offsets that start at kTargetLPF, because
    // label and parameter share the index k.
    static constexpr const char* kTargetLabels[kTargetDials] = {"LPF",   "HPF",   "Sweep", "Mph.X",
                                                                "Mph.Y", "M.Rot", "M.Spd."};
    for (int32_t k = 0; k < kTargetDials; ++k)
        c.targets[k] = dial(
            new CLFODisplayDial(box(60 * k, y0 + h - 30, 60, 30), knob, param(kTargetLPF + k), kTargetLabels[k]), true);
    const CRect strip = box(205, y0 + 3, 30, h - 38);
    c.links = new CEnvelopeFFTLinkView(strip, lfo, m_effect->getLFOModulator(lfo)->links);
    // A quarter of the strip per button, so more than four buttons would run out of it. With h at
    // 120 the strip is 82 high, q is 20.5 and a button is 18.5.
    const double q = strip.getHeight() / 4.0;
    for (int32_t i = 0; i < CEnvelopeFFTLinkView::kButtons; ++i) {
        char label[CEnvelopeFFTLinkView::kTextSize];
        std::snprintf(label, sizeof label, "FFT%i", i + 1);
        c.links->setButton(i, Velum::onPixelCentres(box(strip.left, strip.top + i * q, strip.getWidth(), q - 2)),
                           label);
    }

    // A control added to LFOControls must also be added here to become part of the panel. The list
    // type is spelled out because the pointers have different types.
    for (Velum::CView* v : std::initializer_list<Velum::CView*>{c.preview, c.shape, c.phase, c.offset, c.speed, c.sync,
                                                                c.triplet, c.dotted, c.enable})
        addView(v);
    for (CLFODisplayDial* d : c.targets) addView(d);
    addView(c.links);
}

// The dials report here too, so the tag decides: kSyncTag + 1 gives LFO index 1 and switches
// entries 1 and 3, and tags outside the two Sync values are dropped.
void CLFODisplay::valueChanged(Velum::CControl* control) {
    if (!control) return;
    const int32_t lfo = control->getTag() - kSyncTag;
    if (lfo < 0 || lfo > 1) return;
    const bool on = control->getValue() > 0.5f;
    m_modifierButtons[lfo]->setEnabled(on);
    m_modifierButtons[2 + lfo]->setEnabled(on);
}

}  // namespace Prismatic
