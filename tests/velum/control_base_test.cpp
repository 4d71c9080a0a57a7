/*
 * Checks what CControl supplies on its own: the default-value click, the dirty state, visibility
 * and enable parameters, the hover read-out, type names and clamping. The tests run on a subclass
 * whose drawing does nothing but mark the control clean. Where a parameter or a frame is needed, a
 * ControlFrame joins host gestures, parameter writes and listener reports into one log, so their
 * order can be compared as a single list. Controls added to the frame are left for it to release,
 * while the others are released with forget().
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"

using namespace Velum;
using control_test::ControlFrame;
using control_test::Log;

namespace {

class BareControl : public CControl {
public:
    using CControl::CControl;
    // Stands in for a finished paint: the control counts as drawn although no pixel is touched.
    void draw(CDrawContext*) override { setDirty(false); }
    CView* newCopy() const override { return new BareControl(*this); }
};

}  // namespace

TEST(ControlDefaultClick, OnlyMiddleOrControlLeftQualify) {
    // The button mask has to match exactly. Shift added to the middle button, or a second button
    // held with it, turns the click back into an ordinary one.
    struct Case {
        CMouseButtons buttons;
        bool qualifies;
    } cases[] = {{kMButton, true},           {kControl | kLButton, true},
                 {kMButton | kShift, false}, {kControl | kRButton, false},
                 {kLButton, false},          {kMButton | kLButton, false}};
    for (const Case& c : cases) {
        auto* control = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
        // The default and the current value differ, so a reset (0.25) can be told from a refused
        // click (0.9).
        control->setDefaultValue(0.25f);
        control->setValue(0.9f);
        EXPECT_EQ(control->checkDefaultValue(c.buttons), c.qualifies) << c.buttons;
        EXPECT_FLOAT_EQ(control->getValue(), c.qualifies ? 0.25f : 0.9f) << c.buttons;
        control->forget();
    }
}

TEST(ControlDefaultClick, BoundControlRunsOneOrderedGesture) {
    ControlFrame f;
    ParameterProperty& p = f.param("gain", 0.75f);
    // Moves the value away from the 0.75 default, so that the reset has something to change.
    p.setNormalized(0.1f);
    auto* control = new BareControl(CRect(10, 10, 30, 30), &f.listener, 7);
    f.frame->addView(control);
    control->setParameter(&p);
    // Drops the entries made during set-up, leaving the gesture alone in the log.
    f.log.clear();
    ASSERT_TRUE(control->checkDefaultValue(kMButton));
    EXPECT_EQ(f.frame->getFocusView(), control);
    // The gestures are nested: the listener's begin and end enclose the host's. "frame focus" is
    // logged inside the host's beginEdit when the frame has a focus view, so its place here shows
    // that focus is taken before the host is told. The write comes before "host perform", which
    // therefore reads 0.75 and not 0.1.
    const Log expected = {"listener begin",
                          "frame focus",
                          "host begin gain",
                          "write gain 0.750000",
                          "host perform gain 0.750000",
                          "valueChanged 0.750000",
                          "host end gain",
                          "listener end"};
    EXPECT_EQ(f.log, expected);
    EXPECT_FLOAT_EQ(control->getValue(), 0.75f);
}

TEST(ControlDirtyRule, OldValueTracksDrawing) {
    auto* c = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
    BareControl& control = *c;
    EXPECT_TRUE(control.isDirty());  // a new control is due for drawing
    // The old value of a control not yet drawn is -1, which differs from its starting value and so
    // makes it dirty.
    EXPECT_FLOAT_EQ(control.getOldValue(), -1.0f);
    control.setDirty(false);
    EXPECT_FALSE(control.isDirty());
    // Setting the value it already has must not cause a redraw.
    control.setValue(control.getValue());
    EXPECT_FALSE(control.isDirty());
    control.setValue(0.3f);
    EXPECT_TRUE(control.isDirty());
    // With the value itself at -1, the usual marker would compare equal and look clean.
    // setDirty(true) then stores 0 as the old value, and the control stays dirty.
    control.setValue(-1.0f);
    control.setDirty(true);
    EXPECT_FLOAT_EQ(control.getOldValue(), 0.0f);
    EXPECT_TRUE(control.isDirty());
    c->forget();
}

TEST(ControlParameters, VisibilityAndEnableFollowTheirParameters) {
    ControlFrame f;
    ParameterProperty& show = f.param("show", 0.0f, Halyard::kDisplaySwitch);
    ParameterProperty& on = f.param("on", 0.0f, Halyard::kDisplaySwitch);
    auto* control = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
    f.frame->addView(control);
    control->setVisibilityParameter(&show);
    EXPECT_FALSE(control->isVisible());  // applied at once
    show.setNormalized(1.0f);
    EXPECT_TRUE(control->isVisible());
    control->setEnableParameter(&on);
    EXPECT_FALSE(control->getEnabled());
    on.setNormalized(1.0f);
    EXPECT_TRUE(control->getEnabled());

    // One parameter for both roles: only visibility follows it.
    control->setEnableParameter(&show);
    // Enabled by hand, so the write of 0 below would show up as a disabled control if the enable
    // role followed it too.
    control->setEnabled(true);
    show.setNormalized(0.0f);
    EXPECT_FALSE(control->isVisible());
    EXPECT_TRUE(control->getEnabled());

    // A replaced visibility parameter no longer reaches the control.
    control->setVisibilityParameter(&on);
    // The visibility role has moved to the other parameter, but show still has the enable role.
    // Clearing that role with null must remove exactly one registration.
    const int before = show.getListenerCount();
    control->setEnableParameter(nullptr);
    EXPECT_EQ(show.getListenerCount(), before - 1);
}

TEST(ControlParameters, DestroyedControlLeavesTheListenerLists) {
    ControlFrame f;
    ParameterProperty& show = f.param("show", 0.0f, Halyard::kDisplaySwitch);
    ParameterProperty& on = f.param("on", 0.0f, Halyard::kDisplaySwitch);
    auto* control = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
    control->setVisibilityParameter(&show);
    control->setEnableParameter(&on);
    // The control was not added to the frame, so this drops its last reference and runs its
    // destructor.
    control->forget();
    EXPECT_EQ(show.getListenerCount(), 1);  // the write logger only
    EXPECT_EQ(on.getListenerCount(), 1);
    show.setNormalized(1.0f);  // would reach a destroyed control
}

TEST(ControlReadout, HoverShowsNameValueUnitAndLeaveClears) {
    ControlFrame f;
    ParameterProperty& p = f.param("Mix", 0.0f, Halyard::kDisplayFraction);
    p.setNormalized(0.5f);
    auto* control = new BareControl(CRect(0, 0, 50, 50), nullptr, 0);
    f.frame->addView(control);
    control->setParameter(&p);
    CPoint where(5, 5);
    EXPECT_EQ(control->onMouseEntered(where, 0), kMouseEventHandled);
    // The fraction 0.5 is shown as a percentage with two decimals, after the name and a colon.
    EXPECT_EQ(f.frame->readout, "Mix: 50.00%");
    EXPECT_EQ(control->onMouseExited(where, kLButton), kMouseEventHandled);
    EXPECT_EQ(f.frame->readout, "Mix: 50.00%");  // a held button keeps it
    control->onMouseExited(where, 0);
    EXPECT_EQ(f.frame->readout, "");

    control->setEnabled(false);
    // Counts calls instead of comparing text, because the read-out is already empty and another
    // clearing would go unnoticed.
    const int calls = f.frame->readoutCalls;
    control->onMouseEntered(where, 0);
    control->onMouseMoved(where, 0);
    EXPECT_EQ(f.frame->readoutCalls, calls);

    control->setEnabled(true);
    // Lies beyond the 50 x 50 control, so the move is reported as not handled even though the
    // control is enabled.
    CPoint outside(80, 80);
    EXPECT_EQ(control->onMouseMoved(outside, 0), kMouseEventNotImplemented);
}

TEST(ControlReadout, TextParameterAndLongTextsAreCut) {
    ControlFrame f;
    ParameterProperty& p = f.param("t", 0.0f, Halyard::kDisplayText);
    std::string text(1000, 'x');
    text += "tail";
    p.userData = text.data();
    auto* control = new BareControl(CRect(0, 0, 50, 50), nullptr, 0);
    f.frame->addView(control);
    control->setParameter(&p);
    control->updateReadout();
    // The read-out keeps the first 127 characters of the 1004, so nothing of "tail" appears.
    EXPECT_EQ(std::string(control->getReadoutText()), std::string(127, 'x'));

    // Bytes outside printable ASCII must come through unchanged.
    char shortText[] = "Preset \xff\x01 name";
    p.userData = shortText;
    control->updateReadout();
    EXPECT_STREQ(control->getReadoutText(), shortText);

    ParameterProperty& named = f.param("n", 0.0f, Halyard::kDisplayGain);
    // The name alone uses up the 127 characters, so the value is cut off and the total length does
    // not grow.
    named.setName(std::string(127, 'n').c_str());
    control->setParameter(&named);
    control->updateReadout();
    EXPECT_EQ(std::strlen(control->getReadoutText()), 127u);
    EXPECT_EQ(std::string(control->getReadoutText(), 10), std::string(10, 'n'));
}

TEST(ControlBase, TypeNamesAndBounce) {
    auto* c = new BareControl(CRect(0, 0, 10, 10), nullptr, 0);
    BareControl& control = *c;
    EXPECT_TRUE(control.isTypeOf("CControl"));
    EXPECT_TRUE(control.isTypeOf("CView"));
    EXPECT_FALSE(control.isTypeOf("CKnob"));
    // The class name does not identify a control here; isTypeOf() does, as it also answers for the
    // base classes.
    EXPECT_STREQ(control.getClassName(), "CView");
    control.setMin(0.2f);
    control.setMax(0.8f);
    control.setValue(2.0f);
    // Pulls the value to the nearer limit: 2.0 becomes 0.8, and -3.0 below becomes 0.2.
    control.bounceValue();
    EXPECT_FLOAT_EQ(control.getValue(), 0.8f);
    control.setValue(-3.0f);
    control.bounceValue();
    EXPECT_FLOAT_EQ(control.getValue(), 0.2f);
    c->forget();
}
