// The display's widgets on their own: momentary and toggle buttons, the rim,
// fading, the dial's arcs and the hover read-out.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace curvebend_view_test {
namespace {

using namespace Velum;

// Tests the display's buttons, dial and switch on a small frame without an effect or an editor. A
// test binds a widget to the one shared parameter, sends it mouse events directly, and reads its
// state, the parameter, the listener's log and the frame's read-out. Drawing is checked by looking
// for ink on a canvas. The member order matters: the parameter and the listener have to outlive
// the window whose views refer to them.
class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() : window(CRect(0, 0, 300, 200)) {}
    // Each button gets the same rectangle, (10, 10) to (60, 25), so a test that wants a second one
    // removes the first beforehand.
    CFXCurvebendButton* addButton(bool momentary, ParameterProperty* p, const char* readout = "") {
        CFXCurvebendButtonInfo info;
        info.rect = CRect(10, 10, 60, 25);
        info.caption = "Reset";
        info.tag = 7;
        info.parameter = p;
        info.momentary = momentary;
        info.listener = &listener;
        info.readout = readout;
        auto* b = new CFXCurvebendButton(info);
        window.frame->addView(b);
        return b;
    }
    // Resets the single member parameter and returns it. A widget still bound from an earlier call
    // would follow the new value too.
    ParameterProperty& param(const char* id, float value) {
        p.setId(id);
        p.setName(id);
        p.setDisplayType(1);
        p.setValue(value);
        return p;
    }
    // Declared before the window, whose views listen to them.
    ParameterProperty p;
    control_test::Log log;
    // Holds a reference to the log, so the log has to be declared first.
    control_test::ListenerLogger listener{log};
    control_test::ReadoutWindow window;
};

TEST_F(WidgetTest, AMomentaryButtonIsOnWhileHeldAndAToggleFlips) {
    struct Case {
        bool momentary;
        bool onWhileHeld, onAfter;
    };
    // Both kinds are on while held; they differ after the release, where the momentary one drops
    // back and the toggle stays on.
    for (const Case c : {Case{true, true, false}, Case{false, true, true}}) {
        ParameterProperty& bound = param("Bound", 0.0f);
        CFXCurvebendButton* b = addButton(c.momentary, &bound);
        CPoint at(30, 17);
        b->onMouseDown(at, kLButton);
        EXPECT_EQ(b->isOn(), c.onWhileHeld) << c.momentary;
        EXPECT_EQ(bound.getValue(), 1.0f) << "the press sends 1.0";
        // Checked before the release, which shows that the report does not wait for the button to
        // come up.
        EXPECT_EQ(log.size(), 1u) << "reported on press";
        b->onMouseUp(at, kLButton);
        EXPECT_EQ(b->isOn(), c.onAfter) << c.momentary;
        // Taken off before the next case resets the parameter, so the old button does not react to
        // it.
        window.frame->removeView(b, true);
        log.clear();
    }
}

TEST_F(WidgetTest, ABoundToggleFollowsItsParameterAndTheRimIsDead) {
    ParameterProperty& bound = param("Bound", 0.0f);
    CFXCurvebendButton* b = addButton(false, &bound);
    // The inner rectangle is drawn in by 1.5 on each side: 10 + 1.5 = 11.5 and 25 - 1.5 = 23.5.
    EXPECT_EQ(b->getInnerRect(), CRect(11.5, 11.5, 58.5, 23.5));
    bound.setValue(1.0f);
    EXPECT_TRUE(b->isOn());
    bound.setValue(0.0f);
    EXPECT_FALSE(b->isOn());
    // Both points are inside the view but outside the inner rectangle: 10.5 is left of 11.5, and
    // 24 is below 23.5. The press is taken, yet nothing changes.
    for (CPoint rim : {CPoint(10.5, 17), CPoint(30, 24)}) {
        EXPECT_EQ(b->onMouseDown(rim, kLButton), kMouseEventHandled);
        EXPECT_FALSE(b->isOn());
        EXPECT_TRUE(log.empty());
    }
    CPoint edge(11.5, 17);
    b->onMouseDown(edge, kLButton);
    EXPECT_TRUE(b->isOn()) << "the inner rectangle's edges count";
    // The toggle is on at this point, so a right click that flipped it would turn it off.
    CPoint right(30, 17);
    EXPECT_EQ(b->onMouseDown(right, kRButton), kMouseEventHandled);
    EXPECT_TRUE(b->isOn()) << "only the left button";
}

TEST_F(WidgetTest, AFadedDisabledButtonDrawsNothingAndIgnoresTheMouse) {
    CFXCurvebendButton* b = addButton(true, nullptr);
    {
        Canvas canvas;
        b->draw(canvas.context);
        EXPECT_TRUE(canvas.anyInk(CRect(10, 10, 60, 25)));
    }
    // Alpha is held between 0 and 1: -0.5 becomes 0 here and 2 becomes 1 at the end.
    b->animSetAlpha(-0.5f);
    EXPECT_EQ(b->getAlpha(), 0.0f);
    b->animSetEnabled(false);
    Canvas canvas;
    b->draw(canvas.context);
    // The area looked at is larger than the button, so ink outside its rectangle would be caught
    // too.
    EXPECT_FALSE(canvas.anyInk(CRect(0, 0, 80, 40)));
    CPoint at(30, 17);
    // A disabled button leaves the press unhandled, unlike the switch below, which takes it and
    // does nothing.
    EXPECT_EQ(b->onMouseDown(at, kLButton), kMouseEventNotHandled);
    EXPECT_FALSE(b->isOn());
    EXPECT_TRUE(log.empty());
    b->animSetAlpha(2.0f);
    EXPECT_EQ(b->getAlpha(), 1.0f);
}

TEST_F(WidgetTest, ADialDrawsTheTrackAloneAtZeroAndTheValueArcOverItAtOne) {
    ParameterProperty& bound = param("Dial", 0.0f);
    auto* dial = new CFXCurvebendDial(CRect(0, 0, 20, 20), &bound);
    window.frame->addView(dial);
    EXPECT_EQ(dial->getInnerRect(), CRect(7, 7, 13, 13));
    struct Case {
        float value;
        int minAlpha, maxAlpha;
    };
    // The top of the arc, on the track; the bottom lies in the arc's gap.
    for (const Case c : {Case{0.0f, 20, 100}, Case{1.0f, 150, 255}}) {
        bound.setValue(c.value);
        EXPECT_EQ(dial->getValue(), c.value);
        Canvas canvas;
        dial->draw(canvas.context);
        const int alpha = canvas.at(10, 3).alpha;
        EXPECT_GE(alpha, c.minAlpha) << c.value;
        EXPECT_LE(alpha, c.maxAlpha) << c.value;
        EXPECT_FALSE(canvas.inked(10, 16)) << c.value;
    }
    // The value is still 1 from the last case, so the full arc would show if fading did not also
    // cover it.
    dial->animSetAlpha(0.0f);
    Canvas canvas;
    dial->draw(canvas.context);
    EXPECT_FALSE(canvas.anyInk(CRect(0, 0, 20, 20)));
}

TEST_F(WidgetTest, HoveringShowsTheParametersTextOrTheButtonsOwn) {
    ParameterProperty& bound = param("Link Curves", 1.0f);
    bound.setDisplayType(Halyard::kDisplaySwitch);
    CFXCurvebendButton* withParameter = addButton(false, &bound);
    CPoint at(30, 17);
    withParameter->onMouseEntered(at, 0);
    EXPECT_TRUE(withParameter->isHovered());
    char expected[256];
    // Formatted with the options expected of the hover text, which include the name; the check on
    // "Link Curves" keeps both sides from agreeing on a text without it.
    bound.formatValue(bound.getValue(), expected, 3);
    EXPECT_EQ(window.frame->readout, expected);
    EXPECT_NE(window.frame->readout.find("Link Curves"), std::string::npos) << window.frame->readout;
    withParameter->onMouseExited(at, 0);
    EXPECT_EQ(window.frame->readout, "");
    EXPECT_FALSE(withParameter->isHovered());
    window.frame->removeView(withParameter, true);

    CFXCurvebendButton* plain = addButton(true, nullptr, "Reset Positive Shape");
    // Entering with a mouse button down, as in a drag, starts no hover, so the same call is
    // repeated with none held.
    plain->onMouseEntered(at, kLButton);
    EXPECT_FALSE(plain->isHovered()) << "not while a button is held";
    plain->onMouseEntered(at, 0);
    EXPECT_EQ(window.frame->readout, "Reset Positive Shape");
    // Emptied by hand so that only the move can bring the text back.
    window.frame->readout.clear();
    plain->onMouseMoved(at, 0);
    EXPECT_EQ(window.frame->readout, "Reset Positive Shape");
}

TEST_F(WidgetTest, ASwitchFlipsOnlyInItsTrackAndWhileEnabled) {
    ParameterProperty& bound = param("Switch", 0.0f);
    auto* sw = new CFXCurvebendSwitch(CRect(0, 0, 100, 12), "Off", "On", &bound);
    window.frame->addView(sw);
    // The captions lie beside the track: x 50 falls on the track, x 10 on the caption at the left.
    CPoint track(50, 6), caption(10, 6);
    EXPECT_EQ(sw->onMouseDown(caption, kLButton), kMouseEventHandled);
    EXPECT_FALSE(sw->isOn());
    sw->onMouseDown(track, kLButton);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(bound.getValue(), 1.0f);
    bound.setValue(0.0f);
    EXPECT_FALSE(sw->isOn()) << "follows its parameter";
    sw->animSetEnabled(false);
    // Disabled, the switch still takes a press on its track, but neither its state nor the
    // parameter moves.
    EXPECT_EQ(sw->onMouseDown(track, kLButton), kMouseEventHandled);
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(bound.getValue(), 0.0f);
}

}  // namespace
}  // namespace curvebend_view_test
