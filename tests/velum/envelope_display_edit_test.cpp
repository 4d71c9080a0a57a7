// Envelope view: insertion, point and bend edits, the point menu, read-out and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>

#include "envelope_display_fixture.h"

namespace {

using envelope_test::EnvelopeView;
using envelope_test::PixelCanvas;
using Velum::CPoint;
using Velum::CRect;

TEST(EnvelopeDisplayAdd, DoubleClickOnABendSplitsTheSegmentAndRightOfTheLastPointAppends) {
    EnvelopeView f;
    // 40 % along the 200 ms segment from (10, 110) to (110, 60).
    EXPECT_EQ(f.down(50, 90, Velum::kLButton | Velum::kDoubleClick), Velum::kMouseEventHandled);
    ASSERT_EQ(f.model.getNumPoints(), 4);
    // Times count from the previous point. The click is 40 px into the segment at 2 ms a pixel, so
    // the new point gets 80 ms and the old one keeps 120; their sum of 200 leaves the later points
    // in place.
    EXPECT_DOUBLE_EQ(f.point(0).timeMs, 80.0);
    // The level is the height above the bottom edge: (110 - 90) / 100 = 0.2.
    EXPECT_FLOAT_EQ(f.point(0).value, 0.2f);
    EXPECT_DOUBLE_EQ(f.point(1).timeMs, 120.0);
    // The view holds the start point as well, so it has one point more than the model.
    EXPECT_EQ(f.view->getPoints().size(), 5u);
    EXPECT_EQ(f.log.calls, std::vector<std::string>{"added"});

    EnvelopeView g;
    g.down(500, 60, Velum::kLButton | Velum::kDoubleClick);  // 980 ms, the last point ends at 950
    ASSERT_EQ(g.model.getNumPoints(), 4);
    // 980 ms less the 950 ms where the last point lies.
    EXPECT_DOUBLE_EQ(g.point(3).timeMs, 30.0);
    EXPECT_FLOAT_EQ(g.point(3).value, 0.5f);
    // Appending splits no segment, so the former last point keeps its 650 ms.
    EXPECT_DOUBLE_EQ(g.point(2).timeMs, 650.0);

    EnvelopeView h;
    // At x 60 the straight segment runs at y 85, so a click at y 40 is 45 px away from it.
    h.down(60, 40, Velum::kLButton | Velum::kDoubleClick);  // left of a handle, off the bend
    EXPECT_EQ(h.model.getNumPoints(), 3);
}

TEST(EnvelopeDisplayAdd, BeatModeInsertsTheAxisTimeInMilliseconds) {
    EnvelopeView f(std::vector<envelope_test::ModelPoint>{});
    f.view->setBeatMode(true);
    f.view->setTempo(120.0f);  // span max(50, 0 + 50) x 120 / 128 = 46.875 axis units
    EXPECT_FLOAT_EQ(f.view->getVisibleTime(), 46.875f);
    f.down(410, 60, Velum::kLButton | Velum::kDoubleClick);  // floor(400 / 500 x 46.875) = 37
    ASSERT_EQ(f.model.getNumPoints(), 1);
    // The axis value is floored before it is turned back into milliseconds: 37 x 128 / 120 is
    // about 39.47 ms, where the unfloored 37.5 would give 40.
    EXPECT_FLOAT_EQ(float(f.point(0).timeMs), 37.0f * 128.0f / 120.0f);
}

TEST(EnvelopeDisplayEdit, MiddleClickStraightensABendAndReports) {
    EnvelopeView f({{200, 0.5f, 0, 0}, {100, 0.25f, 5.0f, 0}, {650, 0.75f, 0, 0}});
    // Halfway along the segment from (110, 60) to (160, 85). A bend of 5 gives 1 / 7 there, so the
    // curve lies at about y 63.57 and not at 72.5.
    const float y = 60.0f + 25.0f * Velum::shapeRational(0.5f, 5.0f);
    // The return value says that no move or release is wanted, so the whole gesture from began to
    // ended has to be reported within this press.
    EXPECT_EQ(f.down(135, y, Velum::kMButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(f.point(1).curve, 0.0f);
    // Index 2 in the view is index 1 in the model, because the view's list begins with the start
    // point.
    EXPECT_EQ(f.view->getPoints()[2].bend, 0.0f);
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"began", "changed", "ended"}));
    EXPECT_EQ(f.view->getDragPoint(), nullptr);
}

TEST(EnvelopeDisplayEdit, BendDragOfAHundredPixelsThroughMagnetAndResponse) {
    // Straight segment from the first point (110, 60) down to the second (160, 85): direction +1.
    EnvelopeView f;
    ASSERT_EQ(f.view->getPoints()[2].direction, 1.0f);
    // 72.5 is the middle between 60 and 85, where a straight segment passes at x 135.
    f.down(135, 72.5, Velum::kLButton);
    EXPECT_FLOAT_EQ(f.view->getBendBase(), 0.5f);
    EXPECT_FLOAT_EQ(f.point(1).curve, 0.0f);  // the grab gives the same bend back
    f.move(135, -27.5, Velum::kLButton);
    // 0.5 + 100 x 0.005 = 1, magnet 0.98, response (1 + 0.96 / 1.04) / 2.
    const float v = (1.0f + Velum::shapeRational(0.96f, 1.0f)) / 2.0f;
    EXPECT_NEAR(v, 0.9615f, 1e-4f);
    // 9.23 is 10 x (2 x 0.9615 - 1); by the same sum the middle position 0.5 gives a bend of 0.
    EXPECT_NEAR(f.point(1).curve, 9.23f, 0.01f);
    // A change of modifiers changes the step without a jump.
    const float before = f.point(1).curve;
    // The height is unchanged while Shift goes down. If the whole distance since the grab were
    // measured again with the new step, the bend would jump here.
    f.move(136, -27.5, Velum::kLButton | Velum::kShift);
    EXPECT_EQ(f.point(1).curve, before);
    f.up(135, -27.5);
    // The first and last entries are checked and not the full list, since each move in between may
    // add a "changed".
    EXPECT_EQ(f.log.calls.front(), "began");
    EXPECT_EQ(f.log.calls.back(), "ended");

    // Grabbing a bent segment gives its bend back through the inverse mapping and the magnet.
    for (float curve : {5.0f, -2.5f, 0.1f}) {
        EnvelopeView g({{200, 0.5f, 0, 0}, {100, 0.25f, curve, 0}, {650, 0.75f, 0, 0}});
        // The press has to land on the bent curve, so y is computed with the same shape function
        // at the halfway point.
        g.down(135, 60.0f + 25.0f * Velum::shapeRational(0.5f, curve), Velum::kLButton);
        // The press alone sends the bend through the mapping and back, so a small rounding error
        // is allowed.
        EXPECT_NEAR(g.point(1).curve, curve, 1e-3f) << curve;
    }
}

TEST(EnvelopeDisplayEdit, ModifiersAndKindsLockTimeOrLevel) {
    struct Case {
        int32_t flags;
        int32_t buttons;
        bool timeChanges, levelChanges;
    };
    // Shift holds the time and Alt the level. On the point itself bit 1 holds the level and bit 0
    // the time; with both set, flags 3 behaves like flags 1.
    const Case cases[] = {
        {0, 0, true, true},
        {0, Velum::kShift, false, true},
        {0, Velum::kAlt, true, false},
        {2, 0, true, false},
        {1, 0, false, true},
        {3, 0, false, true},
    };
    for (const Case& c : cases) {
        EnvelopeView f({{200, 0.5f, 0, 0}, {100, 0.25f, 0, 0}, {650, 0.75f, 0, c.flags}});
        f.down(485, 35, Velum::kLButton | c.buttons);
        f.move(445, 55, Velum::kLButton | c.buttons);  // 40 px left and 20 px down
        // 40 px at 2 ms a pixel takes 80 ms off 650, and 20 px of the 100 px height take 0.2 off
        // 0.75.
        EXPECT_DOUBLE_EQ(f.point(2).timeMs, c.timeChanges ? 570.0 : 650.0) << c.flags << " " << c.buttons;
        EXPECT_FLOAT_EQ(f.point(2).value, c.levelChanges ? 0.55f : 0.75f) << c.flags << " " << c.buttons;
        // The moved point is the last one, so no following segment has to make up for the change
        // and the one before stays as it was.
        EXPECT_DOUBLE_EQ(f.point(1).timeMs, 100.0);
    }
    // Shift on a point with a neighbour leaves both segments alone.
    EnvelopeView g;
    g.down(110, 60, Velum::kLButton | Velum::kShift);
    g.move(150, 70, Velum::kLButton | Velum::kShift);
    EXPECT_DOUBLE_EQ(g.point(0).timeMs, 200.0);
    EXPECT_DOUBLE_EQ(g.point(1).timeMs, 100.0);
    // The 10 px down still count, 0.5 - 0.1 = 0.4, although the 40 px to the right were dropped.
    EXPECT_FLOAT_EQ(g.point(0).value, 0.4f);
}

TEST(EnvelopeDisplayMenu, DeletePointOnTheStartPointKeepsTheFirstLevel) {
    qor_platform::resetMenus();
    EnvelopeView f;
    // The choice is scripted before the press, because the menu is opened and answered inside
    // onMouseDown.
    qor_platform::scriptMenuChoice(0);
    EXPECT_EQ(f.down(10, 110, Velum::kRButton), Velum::kMouseEventHandled);
    ASSERT_EQ(f.model.getNumPoints(), 2);
    // The start point itself cannot go: it takes over the first point's level of 0.5 and that
    // point is removed, so point 0 is now the old second one at 0.25.
    EXPECT_FLOAT_EQ(f.model.getStartValue(), 0.5f);
    EXPECT_FLOAT_EQ(f.point(0).value, 0.25f);
    EXPECT_EQ(f.view->getPoints().size(), 3u);
    EXPECT_EQ(f.log.calls, std::vector<std::string>{"removed"});

    // The deletion has moved the handles, so the position is read back from the view. It is a copy
    // and stays usable when the points are rebuilt.
    const CPoint last = f.view->getPoints().back().handleRect.getCenter();
    qor_platform::scriptMenuDismiss();
    f.down(last.x, last.y, Velum::kRButton);
    EXPECT_EQ(f.model.getNumPoints(), 2);
    qor_platform::scriptMenuChoice(0);
    f.down(last.x, last.y, Velum::kRButton);
    EXPECT_EQ(f.model.getNumPoints(), 1);
    // Leaves no scripted menu answers behind for later tests.
    qor_platform::resetMenus();
}

TEST(EnvelopeDisplayReadout, HoverTextsCursorsAndExit) {
    EnvelopeView f({{250, 0.75f, 0, 0}, {200, 0.25f, 4.0f, 0}, {500, 0.5f, 0, 0}});
    // The first point at 250 ms lies at (135, 35).
    EXPECT_EQ(f.move(135, 35, 0), Velum::kMouseEventHandled);
    EXPECT_EQ(f.frame->readout, "Time: 250.00 ms / Level: 75.00%");
    // The recording frame starts with cursor -1, so a 0 here shows that the view did set the
    // cursor.
    EXPECT_EQ(f.frame->cursor, 0);
    // The bend of the segment from (135, 35) to (235, 85), halfway.
    const float y = 35.0f + 50.0f * Velum::shapeRational(0.5f, 4.0f);
    f.move(185, y, 0);
    // The bend is shown as a share of 10: a curve of 4 reads 40 %.
    EXPECT_EQ(f.frame->readout, "Curve: 40.00%");
    EXPECT_EQ(f.frame->cursor, 3);
    f.move(10, 110, 0);
    // The start point has no time of its own, so its read-out has the level alone.
    EXPECT_EQ(f.frame->readout, "Level: 0.00%");
    CPoint out(600, 600);
    f.view->onMouseExited(out, 0);
    EXPECT_EQ(f.frame->readout, "");
    EXPECT_EQ(f.frame->cursor, 0);
    EXPECT_EQ(f.view->getHoverPoint(), nullptr);
}

TEST(EnvelopeDisplayDraw, BusyLockDrawsNothingAndStaysDirty) {
    EnvelopeView f;
    PixelCanvas canvas(520, 130);
    f.view->setDirty(false);
    // The stages order the two threads: 1 means the lock is held, and 2, set after the draw, lets
    // the holder leave it.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        f.view->getLock().enter();
        stage = 1;
        while (stage != 2) std::this_thread::yield();
        f.view->getLock().leave();
    });
    while (stage != 1) std::this_thread::yield();
    // draw must give up at once when the lock is taken. If it waited, stage would never become 2
    // and the test would hang.
    f.view->draw(&canvas.context);
    stage = 2;
    holder.join();
    EXPECT_TRUE(canvas.blank());
    // The flag was cleared above, so draw itself keeps the view marked for another try.
    EXPECT_TRUE(f.view->isDirty());
}

TEST(EnvelopeDisplayDraw, DrawingPaintsTheCurveAndCleans) {
    EnvelopeView f;
    PixelCanvas canvas(520, 130);
    f.view->setDirty(true);
    f.view->draw(&canvas.context);
    EXPECT_FALSE(canvas.blank());
    EXPECT_FALSE(f.view->isDirty());
}

TEST(EnvelopeDisplayDraw, BeatGridLabelsAndWidths) {
    EnvelopeView f(std::vector<envelope_test::ModelPoint>{});
    f.view->setBeatMode(true);
    f.view->setDisplayRect(CRect(0, 0, 640, 100));
    f.view->setVisibleTime(1875.0f * 128.0f);  // 1/32 note = 20 px at tempo 1
    Velum::EnvelopeGridLine lines[64];
    const int32_t n = f.view->timeGridLines(f.view->getCurveArea(), lines, 64);
    const char* want[] = {"1/16", "1/8", "3/16", "1", "1/16", "1/8", "3/16", "2"};
    // An ASSERT, because the loop below reads eight entries that a smaller count would leave
    // unfilled.
    ASSERT_GE(n, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(lines[i].label, want[i]) << i;
        // Each fourth sixteenth is a whole beat and gets the thicker line.
        EXPECT_EQ(lines[i].width, (i % 4 == 3) ? 1.5 : 0.5) << i;
        EXPECT_EQ(lines[i].x, 40.0 * (i + 1)) << i;
    }
    EXPECT_EQ(n, 16);  // up to and including the right edge
}

TEST(EnvelopeDisplayDraw, MillisecondGridStepAndFade) {
    EnvelopeView f(std::vector<envelope_test::ModelPoint>{});
    f.view->setDisplayRect(CRect(0, 0, 800, 100));
    f.view->setVisibleTime(1000.0f);
    Velum::EnvelopeGridLine lines[64];
    const int32_t n = f.view->timeGridLines(f.view->getCurveArea(), lines, 64);
    ASSERT_EQ(n, 19);  // 50 .. 950; 1000 falls on the right edge
    EXPECT_STREQ(lines[0].label, "50");
    EXPECT_STREQ(lines[1].label, "100");
    // 50 of 1000 ms over 800 px is 40, and half a pixel is added, unlike in the beat grid.
    EXPECT_EQ(lines[0].x, 40.5);
    // The 50 ms lines between the hundreds are faded, while the hundreds are drawn in full.
    EXPECT_FLOAT_EQ(lines[0].alpha, 0.6f);
    EXPECT_FLOAT_EQ(lines[1].alpha, 1.0f);
}

TEST(EnvelopeDisplayDraw, InfoBoxNearTheRightEdgeMovesInsideWithItsText) {
    EnvelopeView f;
    PixelCanvas canvas(520, 130);
    f.move(485, 35, 0);
    Velum::CEnvelopePoint* hover = f.view->getHoverPoint();
    ASSERT_NE(hover, nullptr);
    CRect box, text;
    char t1[64], t2[64];
    ASSERT_TRUE(f.view->pointInfoLayout(&canvas.context, hover, box, text, t1, t2));
    EXPECT_STREQ(t1, "650.00 ms");
    EXPECT_STREQ(t2, "75.00%");
    EXPECT_EQ(box.right, 520.0);
    // The box would not fit to the right of the handle, so it ends at the view's edge, 520, and
    // reaches back over the handle.
    EXPECT_LT(box.left, hover->handleRect.right);
    EXPECT_EQ(box.getHeight(), 24.0);
    EXPECT_EQ(text.left, box.left + 2.0);
    EXPECT_EQ(text.right, box.right - 2.0);
    f.view->draw(&canvas.context);
    EXPECT_FALSE(canvas.blank());
}

}  // namespace

namespace {

// The right and bottom limits are exclusive, so (300, 35, 301, 36) tests one pixel. Nothing checks
// the bounds: the rectangle must lie inside the canvas.
bool anyInk(const PixelCanvas& c, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 4; ++k)
                if (c.pixels[(size_t(y) * c.width + x) * 4 + k]) return true;
    return false;
}

TEST(EnvelopeDisplayDraw, LevelGridHasLinesAtThreeQuartersHalfAndQuarterOnly) {
    EnvelopeView f;
    PixelCanvas canvas(520, 130);
    // The grid is drawn alone, so ink from the curve or its handles cannot be taken for a line.
    f.view->drawGrid(&canvas.context, f.view->getCurveArea());
    for (int row : {35, 60, 85}) EXPECT_TRUE(anyInk(canvas, 300, row, 301, row + 1)) << row;
    // The scan begins at x 60 because the label boxes reach to x 53 and their ink would count.
    EXPECT_FALSE(anyInk(canvas, 60, 86, 500, 110));  // no line at 0
    EXPECT_FALSE(anyInk(canvas, 60, 10, 500, 35));   // nor at 100 %
    // Labels sit in 40 x 8 boxes at left + 3 ending on their line: 75 %, 50 %, 25 % and 0 %.
    for (int bottom : {35, 60, 85, 110}) EXPECT_TRUE(anyInk(canvas, 13, bottom - 8, 53, bottom)) << bottom;
}

}  // namespace

namespace {

TEST(EnvelopeDisplayDraw, PlayDotOnAFreePointFlashesItForThreeRedraws) {
    EnvelopeView f;
    PixelCanvas canvas(520, 130);
    f.view->setPlayPosition(0, 1.0f);  // the end of the first segment: the first point's handle
    f.view->draw(&canvas.context);
    // A flash starts at 3 and the draw that finds the dot on the handle already uses one up.
    EXPECT_EQ(f.view->getFlashCounter(0), 2);
    EXPECT_EQ(f.view->getFlashCounter(1), 0);
    f.view->setPlayPosition(0, 0.0f);  // back on the start point, which never flashes
    f.view->draw(&canvas.context);
    EXPECT_EQ(f.view->getFlashCounter(0), 1);
    f.view->draw(&canvas.context);
    // One draw more than the flash needs, to show that the counter stops at 0 and does not go
    // below it.
    f.view->draw(&canvas.context);
    EXPECT_EQ(f.view->getFlashCounter(0), 0);
}

}  // namespace
