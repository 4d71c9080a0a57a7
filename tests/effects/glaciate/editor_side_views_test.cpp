// The modulation strip and the envelope side panel of the Glaciate envelope pages:
// dial layout, drags and resets, the panel's switches, step-count dial, note-value
// menu, read-outs and what each draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/glaciate/editor/CEnvelopeDisplay.h"
#include "effects/glaciate/editor/CFreezStepEnvelope.h"
#include "effects/glaciate/GlaciateParameters.h"
#include "tests/effects/glaciate/editor_views_fixture.h"
#include "tests/insertfx/recording_context.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace glaciate_h3_test {
namespace {

using Velum::CModView;
using Velum::CSideView;

// The parameter's read-out text: name, value and unit.
std::string readoutOf(Halyard::ParameterProperty* p) {
    // The expected text comes from the parameter itself, so a changed unit or number format needs
    // no edits here. What the tests check is that the view shows this exact text at the right
    // moments.
    char text[Halyard::kDisplayTextSize];
    p->formatValue(p->getValue(), text, Halyard::kFormatUnit | Halyard::kFormatName);
    return text;
}

// Keeps the drawn texts in drawing order and drops arcs and rectangles. The tests compare the
// whole list, so a reordered label fails as surely as a missing one.
std::vector<std::string> strings(const drawing_test::RecordingContext& c) {
    std::vector<std::string> out;
    for (const auto& p : c.drawn)
        if (p.op == "string") out.push_back(p.text);
    return out;
}

class SideViewsTest : public EditorViewsTest {
protected:
    // The base set-up has to run before open(), since the test bodies reach the strip and panel
    // views straight away.
    void SetUp() override {
        EditorViewsTest::SetUp();
        open();
    }
};

// Strip of 420 x 30 at (0, 125) of the display: dial pitch 84, rings 30 high.
TEST_F(SideViewsTest, StripDialsSitInTheRightmostFifthOrFromTheLeft) {
    // The parameter codes are listed from left to right as the dials appear, which is not numeric
    // order: in the freeze pages Volume has the code 32 but stands before 31 and 30.
    const struct {
        int envelope;
        std::vector<int> parameters;
        std::vector<std::string> labels;
    } cases[] = {
        {0, {16}, {"Speed"}},
        {1, {23}, {"Pitch"}},
        {2, {32, 31, 30, 33, 34}, {"Volume", "Overlap", "Grain Size", "Spec. Mix", "Spec. Hld"}},
        {3, {43, 42, 41, 44, 45}, {"Volume", "Overlap", "Grain Size", "Spec. Mix", "Spec. Hld"}},
        {4, {55, 53, 54, 52, 56}, {"Volume", "Highpass", "Lowpass", "Spec. Mix", "Robotize"}},
        {5, {66, 64, 65, 63, 67}, {"Volume", "Highpass", "Lowpass", "Spec. Mix", "Robotize"}},
    };
    for (const auto& c : cases) {
        CModView* view = strip(c.envelope);
        ASSERT_EQ(view->getDialCount(), int(c.parameters.size())) << c.envelope;
        // A single dial takes the last of five places, 4 x 84 = 336, and ends at the strip's right
        // edge, 420. Five dials start at 0 and fill the whole width.
        const double first = c.parameters.size() == 1 ? 336 : 0;
        for (int i = 0; i < view->getDialCount(); ++i) {
            const double x = first + 84 * i;
            // The ring is a 30 pixel square drawn in by half a pixel on each side. The text
            // rectangle begins where the ring ends, at x + 29.5, and uses up the rest of the 84
            // pixel pitch.
            EXPECT_EQ(view->getDialRect(i), CRect(x + 0.5, 125.5, x + 29.5, 154.5)) << c.envelope << " " << i;
            EXPECT_EQ(view->getTextRect(i), CRect(x + 29.5, 125, x + 84, 155)) << c.envelope << " " << i;
            ASSERT_NE(view->getDialParameter(i), nullptr);
            EXPECT_EQ(view->getDialParameter(i)->parameterCode, c.parameters[i]) << c.envelope << " " << i;
            EXPECT_EQ(CModView::kLabels[view->getLabelIndex(i)], c.labels[i]) << c.envelope << " " << i;
        }
        // The rings: unipolar for the single dials, bipolar (from the top) for the Misc targets.
        drawing_test::RecordingContext context;
        view->drawDials(&context);
        // A dial records four primitives, so index 1 is the first dial's value arc and index 2 its
        // label. Drawing one more primitive per dial would shift these indices.
        ASSERT_EQ(context.drawn.size(), 4u * c.parameters.size()) << c.envelope;
        const auto& value = context.drawn[1];
        EXPECT_EQ(value.op, "arc");
        // The value arc lies 5 pixels inside the ring on all sides: 0.5 + 5 = 5.5 on the left and
        // 29.5 - 5 = 24.5 on the right.
        EXPECT_EQ(value.rect, CRect(first + 5.5, 130.5, first + 24.5, 149.5)) << c.envelope;
        EXPECT_FLOAT_EQ(value.a, c.parameters.size() == 1 ? 125.0f : -90.5f) << c.envelope;
        EXPECT_EQ(context.drawn[2].text, c.labels[0]);
    }
}

// One pixel is worth 0.0075 of the normalised range. So 133 pixels give 0.9975, 134 give 1.005,
// which is held at 1, and 20 give 0.15. A downward drag from 0 stays at 0.
TEST_F(SideViewsTest, StripDragCoversTheRangeIn134PixelsAndMiddleClicksReset) {
    const struct {
        int envelope, dial;
        float dy, normalised;
    } cases[] = {
        {0, 0, -133, 0.9975f}, {0, 0, -134, 1.0f}, {0, 0, -400, 1.0f},
        {2, 0, -134, 1.0f},    {2, 3, -20, 0.15f}, {5, 4, 50, 0.0f},
    };
    for (const auto& c : cases) {
        CModView* view = strip(c.envelope);
        Halyard::ParameterProperty* p = view->getDialParameter(c.dial);
        // Starting from 0 makes the result equal to the distance times 0.0075, whatever an earlier
        // case left in the parameter.
        p->setNormalized(0.0f);
        const CPoint start = view->getDialRect(c.dial).getCenter();
        down(view, start);
        EXPECT_EQ(view->getDragged(), c.dial);
        // The 30 pixels sideways must not count: the expected values come from dy alone. The
        // pointer also leaves the ring here, and the drag goes on.
        move(view, CPoint(start.x + 30, start.y + c.dy), Velum::kLButton);
        EXPECT_NEAR(p->getNormalizedValue(), c.normalised, 1e-5f) << c.envelope << " " << c.dy;
        EXPECT_EQ(readout(), readoutOf(p));
        up(view, start);
        EXPECT_EQ(view->getDragged(), CModView::kNone);
        EXPECT_EQ(readout(), "");
    }

    // A middle click puts the Misc amount back to 0, the centre of its ring, and starts no drag.
    CModView* misc = strip(3);
    Halyard::ParameterProperty* volume = misc->getDialParameter(0);
    // 0.7 is away from the reset value, so the following check for 0 can only pass if the middle
    // click wrote it.
    volume->setValue(0.7f);
    const CPoint at = misc->getDialRect(0).getCenter();
    down(misc, at, Velum::kMButton);
    EXPECT_EQ(volume->getValue(), 0.0f);
    EXPECT_EQ(misc->getHovered(), 0);
    EXPECT_EQ(misc->getDragged(), CModView::kNone);
    // A move with the middle button still held would change the value if the reset had also
    // started a drag.
    move(misc, CPoint(at.x, at.y - 60), Velum::kMButton);
    EXPECT_EQ(volume->getValue(), 0.0f);
    up(misc, at, Velum::kMButton);
}

TEST_F(SideViewsTest, StripHoverOutsideTheRingsShowsNothing) {
    CModView* view = strip(2);
    const CRect ring = view->getDialRect(1);
    move(view, ring.getCenter());
    EXPECT_EQ(view->getHovered(), 1);
    EXPECT_EQ(readout(), readoutOf(view->getDialParameter(1)));
    // One pixel past the ring's right edge is already the text rectangle of the same dial, so this
    // fixes the hit area to the ring and leaves the label out.
    move(view, CPoint(ring.right + 1, ring.top));  // over the text, not the ring
    EXPECT_EQ(view->getHovered(), CModView::kNone);
    EXPECT_EQ(readout(), "");
    // A press between rings drags nothing.
    const float before = view->getDialParameter(1)->getValue();
    down(view, CPoint(ring.right + 5, ring.top + 5));
    move(view, CPoint(ring.right + 5, ring.top - 50), Velum::kLButton);
    EXPECT_EQ(view->getDialParameter(1)->getValue(), before);
    up(view, CPoint());
}

TEST_F(SideViewsTest, PanelControlsArePlacedBesideTheEditors) {
    CSideView* view = panel(0);  // at (336, 19) of the display
    // The rectangles are in display coordinates and in the order of the control indices. The rows
    // are 13 pixels high and 19 apart (22.5, 41.5, 60.5, 79.5); the 25 pixel step-count dial
    // follows at 97.5.
    const CRect expected[] = {{347.5, 22.5, 360.5, 35.5}, {362.5, 22.5, 407.5, 35.5}, {347.5, 41.5, 407.5, 54.5},
                              {347.5, 60.5, 407.5, 73.5}, {347.5, 79.5, 407.5, 92.5}, {339.5, 97.5, 364.5, 122.5}};
    for (int i = 0; i < CSideView::kControlCount; ++i) EXPECT_EQ(view->getControlRect(i), expected[i]) << i;
    const int parameters[] = {Glaciate::kMisc4Enable, Glaciate::kMisc4Mode,     Glaciate::kMisc4Length,
                              Glaciate::kMisc4Loop,   Glaciate::kMisc4PingPong, Glaciate::kMisc4NumSteps};
    // The same control index must lead to the parameters of whichever envelope the panel was made
    // for, so the last envelope is checked against its own six codes.
    CSideView* last = panel(5);
    for (int i = 0; i < CSideView::kControlCount; ++i)
        EXPECT_EQ(last->getControlParameter(i)->parameterCode, parameters[i]) << i;
}

TEST_F(SideViewsTest, SwitchesToggleOnPressAndModeOnRelease) {
    CSideView* view = panel(2);
    const struct {
        int control, parameter;
        bool (CSideView::*flag)() const;
    } switches[] = {{CSideView::kEnable, Glaciate::kMisc1Enable, &CSideView::isEnableOn},
                    {CSideView::kLoop, Glaciate::kMisc1Loop, &CSideView::isLoopOn},
                    {CSideView::kPingPong, Glaciate::kMisc1PingPong, &CSideView::isPingPongOn}};
    for (const auto& s : switches) {
        Halyard::ParameterProperty* p = parameter(s.parameter);
        const CPoint at = view->getControlRect(s.control).getCenter();
        // Both expected values are computed before the first pass. A switch that starts at 0 is
        // therefore expected at 1 after the first press and back at 0 after the second.
        for (float expected : {1.0f - p->getValue(), p->getValue()}) {
            down(view, at);
            // Checked before the button comes up, which proves that the press alone does the
            // switching.
            EXPECT_EQ(p->getValue(), expected) << s.parameter;
            EXPECT_EQ((view->*s.flag)(), expected > 0.5f) << s.parameter;
            EXPECT_EQ(readout(), readoutOf(p));
            up(view, at);
        }
    }

    // Mode: nothing on the press, the other editor when the button is released.
    Halyard::ParameterProperty* mode = parameter(Glaciate::kMisc1Mode);
    // The rest depends on starting in step mode, so a different default stops the test here.
    ASSERT_EQ(mode->getValue(), 1.0f);
    EXPECT_STREQ(view->getModeText(), "Step");
    const CPoint at = view->getControlRect(CSideView::kMode).getCenter();
    // Between press and release the control is merely marked as pressed. The parameter and the
    // visible editor must stay as they are until up() below.
    down(view, at);
    EXPECT_EQ(mode->getValue(), 1.0f);
    EXPECT_EQ(view->getPressed(), CSideView::kMode);
    EXPECT_TRUE(display()->getStepEditor(2)->isVisible());
    up(view, at);
    EXPECT_EQ(mode->getValue(), 0.0f);
    EXPECT_STREQ(view->getModeText(), "Normal");
    EXPECT_FALSE(view->isStepMode());
    EXPECT_TRUE(display()->getCurveEditor(2)->isVisible());
    EXPECT_FALSE(display()->getStepEditor(2)->isVisible());
    EXPECT_EQ(view->getPressed(), CSideView::kNone);
}

TEST_F(SideViewsTest, StepCountDialOnlyInStepModeAndMiddleClickReturnsTo16) {
    CSideView* view = panel(1);
    Halyard::ParameterProperty* steps = parameter(Glaciate::kPitchEnvNumSteps);
    const CPoint at = view->getControlRect(CSideView::kStepCount).getCenter();
    const std::string length = Glaciate::kEnvelopeLengthValues[7].text;

    drawing_test::RecordingContext stepMode;
    view->drawControls(&stepMode);
    EXPECT_EQ(strings(stepMode),
              (std::vector<std::string>{"I", "Step", "Loop", "Ping Pong", length, "Step Cnt.", "16"}));
    // The last two primitives are stacked in two lines of 9 pixels to the right of the dial: the
    // caption at 105.5 to 114.5 and the number directly below it.
    EXPECT_EQ(stepMode.drawn.back().rect, CRect(369.5, 114.5, 414.5, 123.5));
    EXPECT_EQ(stepMode.drawn[stepMode.drawn.size() - 2].rect, CRect(369.5, 105.5, 414.5, 114.5));

    // Dragged up 40 pixels from 16: int((40 x 0.0075 + 14 / 30) x 32 + 1) = 25; far up 32, far down 2.
    const struct { float dy, count; } drags[] = {{-40, 25}, {-300, 32}, {300, 2}};
    for (const auto& d : drags) {
        // A drag adds to the value found at the press, so the count goes back to 16 before each
        // distance. In normalised terms 16 is (16 - 2) / 30, the 14 / 30 of the formula above.
        steps->setValue(16);
        down(view, at);
        move(view, CPoint(at.x, at.y + d.dy), Velum::kLButton);
        EXPECT_EQ(steps->getValue(), d.count) << d.dy;
        up(view, at);
    }

    // The last drag left the count at 2, so reading 16 afterwards shows that the reset took place.
    down(view, at, Velum::kMButton);
    EXPECT_EQ(steps->getValue(), 16.0f);
    EXPECT_EQ(view->getPressed(), CSideView::kNone);
    move(view, CPoint(at.x, at.y - 80), Velum::kMButton);
    EXPECT_EQ(steps->getValue(), 16.0f) << "no drag after a reset";
    up(view, at, Velum::kMButton);

    // In curve mode the area is empty and clicks on it change nothing.
    parameter(Glaciate::kPitchEnvMode)->setValue(0.0f);
    drawing_test::RecordingContext curveMode;
    view->drawControls(&curveMode);
    EXPECT_EQ(strings(curveMode), (std::vector<std::string>{"I", "Normal", "Loop", "Ping Pong", length}));
    // With no control found at this point, neither a press nor a drag has anything to act on,
    // though the dial's rectangle itself still exists.
    EXPECT_EQ(view->findControl(at), CSideView::kNone);
    // 9 differs from the reset value 16, so both a reset by the middle click and a drag by the
    // move after it would be noticed.
    steps->setValue(9);
    down(view, at, Velum::kMButton);
    move(view, CPoint(at.x, at.y - 80), Velum::kLButton);
    EXPECT_EQ(steps->getValue(), 9.0f);
    up(view, at);
}

TEST_F(SideViewsTest, LengthMenuChoiceSetsTheLengthAndItsText) {
    CSideView* view = panel(3);
    Halyard::ParameterProperty* length = parameter(Glaciate::kMisc2Length);
    const CRect rect = view->getControlRect(CSideView::kLength);
    const auto& values = Glaciate::kEnvelopeLengthValues;
    // The column breaks checked below rest on this count: 33 entries in three columns of 11 start
    // new columns at 11 and 22.
    ASSERT_EQ(values.size(), 33u);
    EXPECT_EQ(view->getMenu()->getParentView(), display()) << "the menu is the display's child";

    // The choice has to be scripted before the press, because the menu opens and closes inside
    // down(). The parameter already holds 20 when that call returns.
    qor_platform::scriptMenuChoice(20);
    down(view, rect.getCenter());
    EXPECT_EQ(length->getValue(), 20.0f);
    EXPECT_STREQ(view->getLengthText(), values[20].text);
    EXPECT_EQ(view->getPressed(), CSideView::kNone) << "drawn released after the menu";
    up(view, rect.getCenter());

    // The menu: every note value by its long name, three columns, at the length control.
    const auto menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The menu text is UTF-16 and is narrowed unit by unit, which compares correctly as long
        // as the note names are plain ASCII.
        const std::u16string& t = menus[0].items[i].text;
        EXPECT_EQ(std::string(t.begin(), t.end()), values[i].text) << i;
        EXPECT_EQ((menus[0].items[i].flags & MF_MENUBARBREAK) != 0, i == 11 || i == 22) << i;
    }
    double fx = 0, fy = 0;  // the window's place on the screen
    frameOf()->getPosition(fx, fy);
    // 140 and 71 carry display coordinates over to the window. With the window at (0, 0) the menu
    // opens at x = int(487.5) = 487 and y = int(112.5) + 13 = 125, just under the control.
    EXPECT_EQ(menus[0].x, int(fx + 140 + rect.left));
    EXPECT_EQ(menus[0].y, int(fy + 71 + rect.top) + int(rect.getHeight()));

    // Dismissed: nothing changes; the drawn length follows the parameter.
    qor_platform::scriptMenuDismiss();
    down(view, rect.getCenter());
    up(view, rect.getCenter());
    EXPECT_EQ(length->getValue(), 20.0f);
    drawing_test::RecordingContext context;
    view->drawControls(&context);
    // Index 4 is the length text: it follows the enable, mode, loop and ping-pong texts in the
    // drawing order checked in the step-count test.
    EXPECT_EQ(strings(context)[4], values[20].text);
    EXPECT_EQ(view->getMenu()->getViewSize().getWidth(), 0) << "the menu draws nothing of its own";
}

TEST_F(SideViewsTest, PanelReadoutFollowsHoverUntilTheMouseLeaves) {
    CSideView* view = panel(4);
    move(view, view->getControlRect(CSideView::kPingPong).getCenter());
    EXPECT_EQ(view->getHovered(), CSideView::kPingPong);
    EXPECT_EQ(readout(), readoutOf(parameter(Glaciate::kMisc3PingPong)));
    CPoint outside(0, 0);
    // The first exit carries a held left button and the second none. The call is handled both
    // times, but just the second one may drop the hover and empty the read-out.
    EXPECT_EQ(view->onMouseExited(outside, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(view->getHovered(), CSideView::kPingPong) << "a held button keeps the hover";
    EXPECT_EQ(view->onMouseExited(outside, 0), Velum::kMouseEventHandled);
    EXPECT_EQ(view->getHovered(), CSideView::kNone);
    EXPECT_EQ(readout(), "");
}

}  // namespace
}  // namespace glaciate_h3_test
