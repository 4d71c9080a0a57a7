// The pattern display's model and drawing: columns, lanes and link arrows,
// runs, shuffle and gate length, the gate curve, the display without effect,
// the switch to stereo, and what other threads hand it.
#include <algorithm>
#include <cmath>
#include <thread>

#include "display_fixture.h"

namespace chopstep_test {
namespace {

// Checks the geometry, runs, curve and drawing that the display derives from the effect's
// parameters and the engine's steps, mostly against worked pixel positions. A parameter set on the
// view's own thread is applied at once, while steps written into the engine wait for
// reloadPattern, which also works out runs and arrows. The curve is looked at after a draw. Calls
// from other threads leave a mark instead: the view's thread takes it, applies length and mode,
// and reloads the pattern at the next idle.
TEST_F(ChopstepDisplayTest, ColumnsShareTheInnerArea) {
    EXPECT_EQ(display_->getInnerRect(), CRect(145, 180, 556, 311));
    struct Case {
        float length, column;
    };
    // One pixel separates neighbouring columns, so n columns share 411 - (n - 1) pixels: 380 / 32
    // = 11.875 and 410 / 2 = 205. The pitch adds the gap back.
    for (const Case c : {Case{32, 11.875f}, Case{2, 205.0f}, Case{16, (411.0f - 15.0f) / 16.0f}}) {
        set(*fx_, kLength, c.length);
        EXPECT_EQ(display_->getStepCount(), int32_t(c.length));
        EXPECT_FLOAT_EQ(display_->getColumnWidth(), c.column) << c.length;
        EXPECT_FLOAT_EQ(display_->getPitch(), c.column + 1.0f) << c.length;
    }
    EXPECT_FLOAT_EQ(display_->getRowHeight(), 131.0f);
    set(*fx_, kMode, 1.0f);
    // That is 63.5, a little less than the 65 pixels of a stereo lane. Code that turns a drag into
    // a level has to use the row height, not the height of the lane.
    EXPECT_FLOAT_EQ(display_->getRowHeight(), 0.5f * 131.0f - 2.0f);
}

TEST_F(ChopstepDisplayTest, MonoShowsOneLaneStereoTwoWithTheirArrows) {
    set(*fx_, kLength, 8.0f);
    // A default GateStep sounds. Between steps 0 and 2 it gives step 0 a sounding neighbour, which
    // an arrow needs.
    engine().setStep(kLane1, 1, GateStep{});  // steps 0, 1 and 2 sound
    display_->reloadPattern();
    const StepCell& first = cell(kLane1, 0);
    EXPECT_TRUE(first.startsRun);
    EXPECT_TRUE(first.hasLinkArrow) << "the next step sounds";
    EXPECT_EQ(first.barRect.top, 180.0);
    EXPECT_EQ(first.barRect.bottom, 311.0);
    // The arrow is 10 pixels wide and 8 high, ends one pixel short of the column's right edge and
    // starts two below the inner area. With a column of 50.5 pixels that is 184.5 to 194.5.
    EXPECT_EQ(first.arrowRect,
              CRect(145 + display_->getColumnWidth() - 11, 313, 145 + display_->getColumnWidth() - 1, 321));
    EXPECT_FALSE(cell(kLane1, 2).hasLinkArrow) << "step 3 is silent";
    // An empty rectangle leaves a silent step nothing that the pointer could hit.
    EXPECT_TRUE(cell(kLane1, 3).arrowRect.isEmpty());

    set(*fx_, kMode, 1.0f);
    const StepCell& upper = cell(kLane1, 0);
    const StepCell& lower = cell(kLane2, 0);
    // The lanes share 131 - 1 pixels, 65 each: 180 to 245 and 246 to 311.
    EXPECT_EQ(upper.barRect.top, 180.0);
    EXPECT_EQ(upper.barRect.bottom, 245.0);
    EXPECT_EQ(lower.barRect.top, 246.0) << "one pixel apart";
    EXPECT_EQ(lower.barRect.bottom, 311.0);
    // In stereo the arrows of lane 1 move to the strip above the area, and lane 2 takes the strip
    // below that lane 1 uses in mono.
    EXPECT_EQ(upper.arrowRect.top, 170.0);
    EXPECT_EQ(upper.arrowRect.bottom, 178.0);
    EXPECT_EQ(lower.arrowRect.top, 313.0);
    EXPECT_EQ(lower.arrowRect.bottom, 321.0);
}

TEST_F(ChopstepDisplayTest, ALinkedRunIsOneBarAtItsFirstLevel) {
    set(*fx_, kGate, 0.0f);  // the bar loses a quarter column
    setAllSteps(engine(), 0);
    engine().setStep(kLane1, 4, GateStep{1, 0.5f, 1.0f, 1, 0.1f});
    // Steps 5 and 6 have levels of their own, 0.9 and 0.3, so the chain level of 0.5 expected
    // below can only come from the head of the run.
    engine().setStep(kLane1, 5, GateStep{1, 0.9f, 1.0f, 1, 0.2f});
    engine().setStep(kLane1, 6, GateStep{1, 0.3f, 1.0f, 0, 0.3f});
    display_->reloadPattern();
    const float w = display_->getColumnWidth(), pitch = display_->getPitch();
    const StepCell& head = cell(kLane1, 4);
    EXPECT_TRUE(head.startsRun);
    EXPECT_DOUBLE_EQ(head.barRect.left, 145 + 4 * double(pitch));
    // The run ends with column 6, less the gate's cut: 145 + 154.5 + 24.75 - 6.1875 = 318.0625.
    // The gate shortens the run once, at its end, and not at each step inside it.
    EXPECT_NEAR(head.barRect.right, 145 + 6 * double(pitch) + w - (1 - 0.5) * w * 0.5, 1e-4);
    // Levels span 129 of the 131 pixels, so two are left at the bottom for a bar at level 0. At
    // 0.5 the top is 180 + 64.5 = 244.5.
    EXPECT_DOUBLE_EQ(head.barRect.top, 180 + (311 - 2 - 180) * 0.5);
    // The run's own rectangle keeps the full height of the lane, whatever the level of the bar.
    EXPECT_EQ(head.runRect.top, 180.0);
    for (int32_t k : {5, 6}) {
        EXPECT_FALSE(cell(kLane1, k).startsRun) << k;
        EXPECT_EQ(cell(kLane1, k).runHead, &head) << k;
        EXPECT_EQ(cell(kLane1, k).chainLevel, 0.5f) << k;
    }
    EXPECT_TRUE(cell(kLane1, 4).hasLinkArrow);
    EXPECT_TRUE(cell(kLane1, 5).hasLinkArrow);
    EXPECT_FALSE(cell(kLane1, 6).hasLinkArrow);

    // Drawn: the run's columns repeat the background of its first column.
    set(*fx_, kDecay, 0.0f);
    // At level 0 the bar lies at the bottom of the lane, which leaves only background at row 190.
    engine().setStep(kLane1, 4, GateStep{1, 0.0f, 1.0f, 1, 0.0f});
    display_->reloadPattern();
    EditorCanvas picture;
    display_->draw(&picture.context);
    const int y = 190;
    // Samples the middle of a column, away from the one-pixel gaps.
    auto column = [&](int k) { return picture.pixel(int(145 + (k + 0.5) * pitch), y); };
    // Within a unit: the same fills in another order round apart.
    auto alike = [&](int a, int b) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(int(column(a)[i]) - int(column(b)[i])) > 1) return false;
        return true;
    };
    EXPECT_TRUE(alike(5, 4));
    EXPECT_TRUE(alike(6, 4));
    // Column 9 lies outside the run and has to differ. On a background of one colour the two
    // checks above would pass without proving anything.
    EXPECT_FALSE(alike(9, 4));
}

TEST_F(ChopstepDisplayTest, ShuffledStepsStartLaterUnlessTiedInto) {
    set(*fx_, kShuffle, 1.0f);
    set(*fx_, kLength, 16.0f);
    setAllSteps(engine(), 1);
    // At 1/16 step 5 would be shuffled as an odd step, but the link from step 4 makes it part of a
    // bar that has already begun.
    engine().setStep(kLane1, 4, GateStep{1, 1.0f, 1.0f, 1, 1.0f});
    struct Case {
        int32_t speed, step;
        double shift;  // of a column
    };
    // Shuffle delays the steps that begin an odd sixteenth: 1 and 3 at 1/16, 2 and 6 at 1/32, none
    // at 1/8. The delay is the same in time, so it takes up twice the share of a column at 1/32 as
    // at 1/16.
    const Case cases[] = {
        {kSpeed1_16, 1, 0.1875}, {kSpeed1_16, 3, 0.1875}, {kSpeed1_16, 2, 0.0}, {kSpeed1_16, 5, 0.0},
        {kSpeed1_32, 2, 0.375},  {kSpeed1_32, 6, 0.375},  {kSpeed1_32, 3, 0.0}, {kSpeed1_8, 1, 0.0},
    };
    for (const Case& c : cases) {
        set(*fx_, kSpeed, float(c.speed));
        display_->reloadPattern();
        const double left = 145 + c.step * double(display_->getPitch());
        const StepCell& s = cell(kLane1, c.step);
        // Step 5 is tied into from step 4 and belongs to its run.
        const CRect bar = s.startsRun ? s.barRect : s.runHead->barRect;
        // A step that starts a run is measured from its own column, a tied one from the column of
        // step 4, where no shift is expected. With columns of 24.75 pixels, 0.1875 is about 4.64
        // pixels.
        EXPECT_NEAR(bar.left - (s.startsRun ? left : 145 + 4 * double(display_->getPitch())),
                    s.startsRun ? c.shift * display_->getColumnWidth() : 0.0, 1e-4)
            << c.speed << " " << c.step;
    }
}

TEST_F(ChopstepDisplayTest, TheGateCurveFadesInWithDecayOrContour) {
    struct Case {
        float decay, contour;
        int32_t alpha;
    };
    // The cases fit 1000 x decay plus 500 x (1 - contour), held at 100: decay 0.05 and contour 0.9
    // give 50 + 50, and contour 0 alone would give 500.
    for (const Case c : {Case{0.0f, 1.0f, 0}, Case{0.1f, 1.0f, 100}, Case{0.05f, 1.0f, 50}, Case{0.0f, 0.9f, 50},
                         Case{0.05f, 0.9f, 100}, Case{0.0f, 0.0f, 100}}) {
        set(*fx_, kDecay, c.decay);
        set(*fx_, kContour, c.contour);
        EditorCanvas picture;
        display_->draw(&picture.context);
        EXPECT_EQ(display_->getCurveAlpha(), c.alpha) << c.decay << " " << c.contour;
        // An invisible curve has no points, so getCurve must not be read beyond the count.
        EXPECT_EQ(display_->getCurvePointCount() > 0, c.alpha > 0) << c.decay << " " << c.contour;
    }
    // One cycle of the pattern in about 500 points across the area.
    const int32_t n = display_->getCurvePointCount();
    // These are the points of the loop's last case, decay 0 and contour 0. About 500 over 411
    // pixels puts them less than a pixel apart.
    EXPECT_GE(n, 495);
    EXPECT_LE(n, 505);
    const CPoint* curve = display_->getCurve(kLane1);
    EXPECT_NEAR(curve[0].x, 145.0, 1.0);
    EXPECT_NEAR(curve[n - 1].x, 556.0, 2.0);
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_GE(curve[i].y, 180.0 - 1e-9) << i;
        ASSERT_LE(curve[i].y, 311.0 + 1e-9) << i;
    }
}

TEST_F(ChopstepDisplayTest, WithoutAnEffectTheModuleEngineIsShownDimmed) {
    // The frame takes over this view and releases it with its other children, so the test does
    // not.
    auto* alone = new CChopstepDisplay(kDisplayRect, nullptr);
    frame_->addView(alone);
    alone->reloadPattern();
    EXPECT_EQ(alone->getSourceEngine(), &staticGateEngine());
    EXPECT_FALSE(alone->isActive());
    for (int32_t k = 0; k < alone->getStepCount(); ++k) ASSERT_TRUE(alone->cell(k).on) << k;
    alone->updatePlayPosition();
    EXPECT_FALSE(alone->isPlaying()) << "an engine that cannot run has no play position";

    // The same pattern of full bars, drawn at 0.3 of the effect's display's alpha.
    set(*fx_, kLength, 32.0f);
    set(*fx_, kMode, 1.0f);
    setAllSteps(engine(), 1);
    display_->reloadPattern();
    // Both views cover the same rectangle, so each needs a canvas of its own.
    EditorCanvas bright, dim;
    display_->draw(&bright.context);
    alone->draw(&dim.context);
    // The pixel lies in the first column of lane 1, inside a full bar in both pictures.
    const uint8_t* a = bright.pixel(150, 200);
    const uint8_t* b = dim.pixel(150, 200);
    // The tolerance is 5% of this alpha. Above 100 it is at least five units, enough for rounding.
    ASSERT_GT(a[3], 100);
    EXPECT_NEAR(double(b[3]), 0.3 * a[3], 0.05 * a[3]);
}

TEST_F(ChopstepDisplayTest, ALinkIntoASilentStepIsDroppedAndReachesTheEngineWithTheNextEdit) {
    engine().setStep(kLane1, 4, GateStep{1, 1.0f, 1.0f, 1, 1.0f});
    engine().setStep(kLane1, 5, GateStep{0, 1.0f, 1.0f, 0, 1.0f});
    display_->reloadPattern();
    EXPECT_EQ(cell(kLane1, 4).link, 0u);
    // The reload corrects the cells alone and leaves the engine as it was.
    EXPECT_EQ(engine().getStep(kLane1, 4).link, 1u);
    // The edit is at step 9, yet it also carries the dropped link of step 4 to the engine.
    down(at(9, 0.5), Velum::kRButton);
    up(at(9, 0.5));
    EXPECT_EQ(engine().getStep(kLane1, 4).link, 0u);
    EXPECT_EQ(engine().getStep(kLane2, 4).link, 0u) << "mono mirrors";
}

TEST_F(ChopstepDisplayTest, SwitchingToStereoStartsLaneTwoFromLaneOne) {
    set(*fx_, kMode, 1.0f);
    // Gives lane 2 a silent step at 0.2, which must not return after the detour through mono.
    engine().setStep(kLane2, 3, GateStep{0, 0.2f, 1.0f, 0, 0.2f});
    set(*fx_, kMode, 0.0f);
    engine().setStep(kLane1, 3, GateStep{1, 0.7f, 1.0f, 0, 0.7f});
    display_->reloadPattern();
    set(*fx_, kMode, 1.0f);
    EXPECT_EQ(cell(kLane2, 3).step(), cell(kLane1, 3).step());
    EXPECT_EQ(engine().getStep(kLane2, 3), (GateStep{1, 0.7f, 1.0f, 0, 0.7f})) << "what played on the right goes on";
}

TEST_F(ChopstepDisplayTest, OtherThreadsOnlyMarkTheViewForItsOwnThread) {
    std::thread host([&] {
        set(*fx_, kLength, 4.0f);
        set(*fx_, kMode, 1.0f);
        engine().setStep(kLane1, 2, GateStep{0, 1.0f, 1.0f, 0, 1.0f});
        display_->reloadPattern();
    });
    // Joining first makes the checks below run strictly after the other thread's writes.
    host.join();
    EXPECT_EQ(display_->getStepCount(), 16) << "nothing applied off the view's thread";
    EXPECT_EQ(display_->getMode(), kModeMono);
    EXPECT_EQ(int32_t(engine().stepCount), 4) << "the effect took its share at once";
    // What the frame's next draw does, then the next idle.
    ASSERT_TRUE(display_->takeForeignMark());
    // Applies the length and mode, but not the pattern, which has its own check after the idle.
    display_->applyForeignMark();
    EXPECT_EQ(display_->getStepCount(), 4);
    EXPECT_EQ(display_->getMode(), kModeStereo);
    EXPECT_EQ(cell(kLane1, 2).on, 1) << "the reload waits for the idle";
    display_->idle();
    EXPECT_EQ(cell(kLane1, 2).on, 0);

    // The play position: stored on the audio thread with a mark, the frame untouched.
    const Halyard::TransportInfo t = playingAt(0.375 + 2.0 * 0.5);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    StereoBuffers io{l.data(), r.data()};
    // The block gives the engine its position. Four 1/32 steps last half a beat, so 0.375 beats
    // after two full cycles is step 3.
    fx_->process(io, io, &t, 64);
    EditorCanvas picture;
    // Both draws use up what is still waiting, so that a rectangle added later could only come
    // from the audio thread.
    display_->draw(&picture.context);
    frame_->draw(&picture.context);
    ASSERT_FALSE(display_->isDirty());
    const int32_t pending = frame_->getPendingRects().getCount();
    std::thread audio([&] { display_->updatePlayPosition(); });
    audio.join();
    EXPECT_TRUE(display_->isPlaying());
    EXPECT_EQ(display_->getPlayStep(), 3);
    EXPECT_EQ(frame_->getPendingRects().getCount(), pending);
    EXPECT_TRUE(display_->takeForeignMark());
}

TEST_F(ChopstepDisplayTest, ACopyHasItsOwnCellsAndCurves) {
    set(*fx_, kDecay, 0.3f);
    auto* copy = static_cast<CChopstepDisplay*>(display_->newCopy());
    ASSERT_TRUE(copy->isTypeOf("CChopstepDisplay"));
    EXPECT_TRUE(copy->isTypeOf("CView"));
    EXPECT_STREQ(copy->getClassName(), "CChopstepDisplay");
    // A shared buffer would let one display draw over the other's curve.
    EXPECT_NE(copy->getCurve(kLane1), display_->getCurve(kLane1));
    for (int32_t i = 0; i < CChopstepDisplay::kCellCount; ++i) {
        ASSERT_EQ(copy->cell(i).step(), display_->cell(i).step()) << i;
        ASSERT_EQ(copy->cell(i).runHead->index / kMaxSteps, i / kMaxSteps) << i;
        // runHead points into the display's own cells. Copied as it stands it would still point
        // into the original, so the copy has to set it anew.
        ASSERT_TRUE(copy->cell(i).runHead >= &copy->cell(0) && copy->cell(i).runHead <= &copy->cell(255)) << i;
    }
    EditorCanvas picture;
    copy->draw(&picture.context);
    EXPECT_GT(copy->getCurvePointCount(), 0);
    // The copy was never given to the frame, so the test releases it. The parameter change that
    // follows would reach a dead view if the effect still knew it.
    copy->forget();
    set(*fx_, kDecay, 0.0f);  // the copy listens to nothing
}

}  // namespace
}  // namespace chopstep_test
