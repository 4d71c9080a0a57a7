// The pattern display's gestures: toggling, painting, the line of levels, the
// level handle and the links; the hover read-out and cursor; presses that hit
// nothing; and pointers far outside the area.
#include <algorithm>
#include <cstring>

#include "display_fixture.h"

namespace chopstep_test {
namespace {

using Velum::kAlt;
using Velum::kLButton;
using Velum::kMouseEventHandled;
using Velum::kMouseEventNotHandled;
using Velum::kRButton;

// Plays mouse gestures on the pattern display and checks what they leave in the display's cells,
// the engine's steps and the frame's read-out and cursor. Length and mode are set through the
// effect. Steps written straight into the engine show up after reloadPattern, because the cells
// are a copy of the engine's pattern. A gesture is a down, its moves and an up; the buttons and
// the part under the press choose between painting, toggling, the line, the handle and the links,
// and the moves repeat the buttons of the press.
class ChopstepEditTest : public ChopstepDisplayTest {
protected:
    // Goes through the effect's parameters so that engine and display change together. Call it
    // before writing steps: a switch to stereo starts lane 2 from lane 1 and would overwrite what
    // a test had put there.
    void useSteps(int32_t steps, int32_t mode = kModeMono) {
        set(*fx_, kLength, float(steps));
        set(*fx_, kMode, float(mode));
    }
    // Copies the whole lane, beyond the length in use as well, so comparing two of these also
    // catches an edit that strays into columns not shown.
    std::vector<GateStep> lane(int32_t l) {
        std::vector<GateStep> steps;
        for (int32_t k = 0; k < kMaxSteps; ++k) steps.push_back(cell(l, k).step());
        return steps;
    }
};

TEST_F(ChopstepEditTest, RightClicksToggleAndARightDragPaintsTheNewState) {
    useSteps(16);
    // The silent step keeps a level of 0.4. The toggle further down must bring that back, although
    // the click at height 0.9 would mean 0.1 when painting.
    engine().setStep(kLane1, 3, GateStep{0, 0.4f, 1.0f, 0, 0.4f});
    display_->reloadPattern();
    EXPECT_EQ(down(at(2, 0.5), kRButton), kMouseEventHandled);
    up(at(2, 0.5));
    EXPECT_EQ(cell(kLane1, 2).on, 0) << "a sounding step falls silent";
    down(at(3, 0.9), kRButton);
    up(at(3, 0.9));
    EXPECT_EQ(cell(kLane1, 3).step(), (GateStep{1, 0.4f, 1.0f, 0, 0.4f})) << "with its previous level";
    EXPECT_EQ(engine().getStep(kLane1, 3).on, 1) << "written into the engine";
    EXPECT_EQ(engine().getStep(kLane2, 3).on, 1) << "and mirrored in mono";

    // Pressed on a silent step, dragged on: every step between sounds.
    down(at(5, 0.5), kRButton);
    // This move jumps from column 5 to 7 and the next from 7 to 11, so steps 6, 8, 9 and 10 depend
    // on the display filling the columns between two events. They take the state that the press
    // gave step 5.
    move(at(7, 0.4), kRButton);
    move(at(11, 0.6), kRButton);
    move(at(9, 0.6), kRButton);  // back: the steps further out stay
    up(at(9, 0.6));
    for (int32_t k = 5; k <= 11; ++k) EXPECT_EQ(cell(kLane1, k).on, 1) << k;
    EXPECT_EQ(cell(kLane1, 12).on, 1) << "untouched (on before)";
    EXPECT_EQ(cell(kLane1, 13).on, 0) << "untouched";
}

TEST_F(ChopstepEditTest, ALeftClickTurnsAStepOnAtTheHeightOfTheClick) {
    useSteps(8, kModeStereo);
    setAllSteps(engine(), 0);
    display_->reloadPattern();
    down(at(3, 0.25, kLane1));
    up(at(3, 0.25, kLane1));
    EXPECT_EQ(cell(kLane1, 3).on, 1);
    EXPECT_NEAR(cell(kLane1, 3).level, 0.75f, 0.01f);
    // Just below the middle of the area: lane 2.
    const CRect& inner = display_->getInnerRect();
    // Half of the 131 pixels is 65.5, and 0.5 more gives y = 246, the first row of lane 2. Lane 1
    // ends at 245, with one pixel between the lanes.
    const CPoint lower(at(5, 0).x, inner.top + 0.5 * inner.getHeight() + 0.5);
    down(lower);
    up(lower);
    EXPECT_EQ(cell(kLane2, 5).on, 1);
    EXPECT_EQ(cell(kLane1, 5).on, 0);
    EXPECT_EQ(engine().getStep(kLane2, 5).on, 1);
}

TEST_F(ChopstepEditTest, AFastPaintFillsTheSkippedColumnsWithARamp) {
    useSteps(16);
    setAllSteps(engine(), 0);
    display_->reloadPattern();
    down(at(2, 0.8));  // level 0.2
    // One event covers four columns and the level rises by 0.8, so each column adds 0.2: steps 2
    // to 6 get 0.2, 0.4, 0.6, 0.8 and 1.0.
    move(at(6, 0.0));  // level 1, four columns on
    up(at(6, 0.0));
    for (int32_t k = 2; k <= 6; ++k) {
        EXPECT_EQ(cell(kLane1, k).on, 1) << k;
        EXPECT_NEAR(cell(kLane1, k).level, 0.2f + 0.2f * float(k - 2), 0.01f) << k;
    }
    EXPECT_EQ(cell(kLane1, 7).on, 0);
    EXPECT_STREQ(frame_->readout.c_str(), "Level: 100.00%");
    EXPECT_NEAR(engine().getStep(kLane1, 4).level, 0.6f, 0.01f);
}

TEST_F(ChopstepEditTest, AnAltDragDrawsAStraightLineOfLevels) {
    useSteps(16);
    engine().setStep(kLane1, 6, GateStep{1, 1.0f, 1.0f, 1, 1.0f});
    display_->reloadPattern();
    const CPoint start(at(0, 0).x, 180);
    ASSERT_EQ(down(start, kLButton | kAlt), kMouseEventHandled);
    EXPECT_EQ(display_->getDragMode(), kHitLine);
    // This draws a line from level 1 at step 0 down to 0 at step 9. The next move has to redraw it
    // from the press point, not continue it: step 9 then rises to about 0.4, and without that the
    // levels would not fall strictly up to step 15.
    move(CPoint(at(9, 0).x, 311), kLButton | kAlt);
    move(CPoint(at(15, 0).x, 311), kLButton | kAlt);
    for (int32_t k = 0; k <= 15; ++k) {
        EXPECT_EQ(cell(kLane1, k).on, 1) << k;
        // Step 6 was given a link. Had it stayed, steps 6 and 7 would be shown as one bar at a
        // single level and break the line.
        EXPECT_EQ(cell(kLane1, k).link, 0u) << k;
        if (k > 0) {
            EXPECT_LT(cell(kLane1, k).level, cell(kLane1, k - 1).level) << k;
        }
    }
    EXPECT_FLOAT_EQ(cell(kLane1, 0).level, 1.0f);
    EXPECT_LT(cell(kLane1, 15).level, 0.01f);
    const std::vector<GateStep> drawn = lane(kLane1);
    // A line within its first column has no slope. Height 250 would mean a level of about 0.47,
    // but the line drawn last has to stay.
    move(CPoint(at(0, 0).x, 250), kLButton | kAlt);  // back over the first step
    EXPECT_EQ(lane(kLane1), drawn);
    up(start);
    EXPECT_EQ(display_->getDragMode(), kHitNone);
}

TEST_F(ChopstepEditTest, AHandleDragMovesOneLevelPerRowHeight) {
    useSteps(16);
    engine().setStep(kLane1, 4, GateStep{1, 0.0f, 1.0f, 0, 0.0f});
    display_->reloadPattern();
    const CRect handle = cell(kLane1, 4).handleRect;
    const CPoint grab(at(4, 0).x, handle.top + 1);
    hover(grab);
    EXPECT_EQ(display_->getHoverPart(), kHitHandle);
    // The frame's cursor starts at -1, so both the 3 here and the 0 after the release prove that
    // the display set it.
    EXPECT_EQ(frame_->cursor, 3);
    down(grab);
    EXPECT_EQ(display_->getDragMode(), kHitHandle);
    // The level changes by the distance from the press divided by the row height, 131 pixels in
    // mono: 131 up adds 1, and 65.5 up adds 0.5.
    move(CPoint(grab.x, grab.y - display_->getRowHeight()));
    EXPECT_FLOAT_EQ(cell(kLane1, 4).level, 1.0f);
    move(CPoint(grab.x, grab.y - 2 * display_->getRowHeight()));
    EXPECT_FLOAT_EQ(cell(kLane1, 4).level, 1.0f) << "held at 1";
    // Coming back from two row heights gives 0.5 at once. The level is taken from the press point,
    // so the overshoot held at 1 does not have to be dragged back first.
    move(CPoint(grab.x, grab.y - 0.5 * display_->getRowHeight()));
    EXPECT_FLOAT_EQ(cell(kLane1, 4).level, 0.5f);
    EXPECT_EQ(frame_->cursor, 3);
    up(grab);
    EXPECT_EQ(frame_->cursor, 0);
    EXPECT_FLOAT_EQ(engine().getStep(kLane1, 4).level, 0.5f);
}

TEST_F(ChopstepEditTest, LinkArrowsToggleAndADragAlongThemSetsEachOne) {
    useSteps(16);
    setAllSteps(engine(), 1);
    display_->reloadPattern();
    // The left button turns the link on and the right button turns it off again, so both read-outs
    // are seen and step 2 ends without a link.
    for (int32_t buttons : {int32_t(kLButton), int32_t(kRButton)}) {
        const CPoint arrow = cell(kLane1, 2).arrowRect.getCenter();
        const uint32_t before = cell(kLane1, 2).link;
        hover(arrow);
        EXPECT_STREQ(frame_->readout.c_str(), before ? "Link: Enabled" : "Link: Disabled");
        ASSERT_EQ(down(arrow, buttons), kMouseEventHandled);
        up(arrow);
        EXPECT_NE(cell(kLane1, 2).link, before) << buttons;
    }
    EXPECT_EQ(cell(kLane1, 2).link, 0u);

    down(cell(kLane1, 5).arrowRect.getCenter());
    // The press toggles link 5 on, and each arrow passed takes that same state. A link ties a step
    // to the next one, so links 5 to 9 join the six steps 5 to 10, and step 10 belongs to the run
    // without a link of its own.
    for (int32_t k = 6; k <= 9; ++k) move(cell(kLane1, k).arrowRect.getCenter());
    up(cell(kLane1, 9).arrowRect.getCenter());
    for (int32_t k = 5; k <= 9; ++k) EXPECT_EQ(cell(kLane1, k).link, 1u) << k;
    EXPECT_EQ(cell(kLane1, 4).link, 0u);
    EXPECT_EQ(cell(kLane1, 10).link, 0u);
    EXPECT_TRUE(cell(kLane1, 5).startsRun);
    EXPECT_EQ(cell(kLane1, 10).runHead, &cell(kLane1, 5)) << "one run from step 5 to 10";
    EXPECT_EQ(engine().getStep(kLane1, 7).chainLevel, cell(kLane1, 5).level);
}

TEST_F(ChopstepEditTest, AMoveToThePressPointChangesNothing) {
    useSteps(16);
    display_->reloadPattern();
    const CPoint p = at(4, 0.3);
    down(p);  // paint: step 4 at 0.7
    const std::vector<GateStep> painted = lane(kLane1);
    move(p);
    EXPECT_EQ(lane(kLane1), painted);
    up(p);
    down(p, kRButton);  // toggle
    const std::vector<GateStep> toggled = lane(kLane1);
    // A move that toggled again would flip the step back to what it was before the press.
    move(p, kRButton);
    EXPECT_EQ(lane(kLane1), toggled);
    up(p);
}

TEST_F(ChopstepEditTest, HoverShowsTheLevelOrClearsTheReadout) {
    useSteps(16);
    display_->reloadPattern();
    hover(at(0, 0.5));
    EXPECT_EQ(display_->getHoverPart(), kHitPaint);
    // The read-out gives the step's own level, not the 50% at the pointer's height.
    EXPECT_STREQ(frame_->readout.c_str(), "Level: 100.00%");
    EXPECT_EQ(display_->getHoverCell(), &cell(kLane1, 0));
    EXPECT_EQ(frame_->cursor, 0);
    hover(at(1, 0.5));  // silent
    EXPECT_STREQ(frame_->readout.c_str(), "");
    EXPECT_EQ(display_->getHoverCell(), nullptr);
    const int calls = frame_->readoutCalls;
    hover(CPoint(50, 50));  // over nothing: no change
    EXPECT_EQ(frame_->readoutCalls, calls);
    CPoint out(50, 50);
    display_->onMouseExited(out, 0);
    EXPECT_EQ(display_->getHoverPart(), kHitNone);
}

TEST_F(ChopstepEditTest, PressesThatHitNothingAreNotHandled) {
    useSteps(8);
    display_->reloadPattern();
    const std::vector<GateStep> before = lane(kLane1);
    // With 8 steps in mono these are the left margin, the strip above the lane where arrows appear
    // in stereo, two points far outside, and the lower corner to the right of the last column.
    for (CPoint p : {CPoint(142, 200), CPoint(300, 172), CPoint(-5000, 250), CPoint(1e9, 1e9), CPoint(560, 320)})
        for (int32_t buttons : {int32_t(kLButton), int32_t(kRButton), int32_t(kLButton | kAlt)})
            EXPECT_EQ(down(p, buttons), kMouseEventNotHandled) << p.x << " " << p.y << " " << buttons;
    EXPECT_EQ(lane(kLane1), before);
}

TEST_F(ChopstepEditTest, PointersFarOutsideTouchOnlyTheTargetLaneInUse) {
    useSteps(8, kModeStereo);
    setAllSteps(engine(), 0);
    display_->reloadPattern();
    const std::vector<GateStep> lowerBefore = lane(kLane2);
    struct Gesture {
        int32_t buttons;
        CPoint start;
    };
    for (const Gesture g :
         {Gesture{kLButton, at(3, 0.5)}, Gesture{kLButton | kAlt, at(3, 0.5)}, Gesture{kRButton, at(3, 0.5)}}) {
        down(g.start, g.buttons);
        // The points leave on each side, and (600, 300) lies at the height of lane 2. The drag has
        // to stay in lane 1, where it was pressed.
        for (CPoint p : {CPoint(-1e6, 200), CPoint(-30, 400), CPoint(1e6, 10000), CPoint(600, 300), CPoint(-1, -1e7)})
            move(p, g.buttons);
        up(g.start);
        EXPECT_EQ(lane(kLane2), lowerBefore) << g.buttons;
        for (int32_t k = 8; k < kMaxSteps; ++k) ASSERT_EQ(cell(kLane1, k).on, 0) << g.buttons << " " << k;
        // Painting comes first, on a cleared pattern, so steps 0 and 7 can have been turned on by
        // nothing else.
        if (g.buttons != kLButton) continue;
        EXPECT_EQ(cell(kLane1, 0).on, 1) << "painting is held to the first column";
        EXPECT_EQ(cell(kLane1, 7).on, 1) << "and to the last column in use";
    }
}

}  // namespace
}  // namespace chopstep_test
