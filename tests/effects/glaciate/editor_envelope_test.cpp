// The Glaciate curve editor over the engine's envelope models: envelope menu and
// clipboard, point snapping, beat grid, and the play-position delay.
#include <atomic>
#include <cmath>
#include <thread>

#include "effects/glaciate/editor/CEnvelopeDisplay.h"
#include "tests/effects/glaciate/envelope_editor_fixture.h"

namespace glaciate_editor_test {
namespace {

using Velum::CEnvelopeDisplay;

// The time counts from the previous point, not from the start of the envelope: 250, 250, 500 puts
// points at 250, 500 and 1000 ms.
struct Point {
    double time;
    float value;
    float curve;
    int32_t flags = 0;
};

// Curve area of a 331 x 120 view: (5.5, 5.5, 325.5, 109.5), 320 x 104 pixels;
// 937.5 display units (1000 ms of point time) span the width, 40 pixels a 1/16 note.
constexpr double kLeft = 5.5, kTop = 5.5, kHeight = 104.0;

// The tests work on two sides at once: the engine's envelope, reached through model(), and the
// view's own list of points, which is a copy that has to be rebuilt. Mouse and menu input goes
// through the view, and the results are read from the engine.
class CurveEditorTest : public EditorTest {
protected:
    CEnvelopeDisplay* makeView(int envelope, double width = 331, double height = 120) {
        return mount(new CEnvelopeDisplay(CRect(0, 0, width, height), fx.get(), envelope));
    }
    DSP::CNPointEnvelope& model(int envelope) { return *fx->engine()->getEnvelope(envelope); }
    // Writes straight to the model, which the view does not notice, so the rebuild has to come
    // last. Without it, clicks would be tested against the old points. Index -1 appends, so the
    // order of the list is kept.
    void setModel(CEnvelopeDisplay* view, float start, const std::vector<Point>& points) {
        DSP::CNPointEnvelope& m = *view->getModel();
        m.setStartValue(start, true);
        m.removeAllPoints();
        for (const Point& p : points) m.insertPoint(-1, EnvelopePoint(p.time, p.value, p.curve, p.flags));
        view->rebuildFromModel();
    }
    // Returns copies, so the result stays valid when the model is edited afterwards.
    static std::vector<Point> points(DSP::CNPointEnvelope& m) {
        std::vector<Point> out;
        for (int i = 0; i < m.getNumPoints(); ++i) {
            const EnvelopePoint* p = m.getPoint(i);
            out.push_back({p->timeMs, p->value, p->curve, p->flags});
        }
        return out;
    }
    // Flags are not compared. The size check ends this helper alone, so a mismatch does not stop
    // the calling test.
    static void expectPoints(DSP::CNPointEnvelope& m, float start, const std::vector<Point>& expected) {
        EXPECT_NEAR(m.getStartValue(), start, 1e-6f);
        const std::vector<Point> got = points(m);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].time, expected[i].time, 1e-6) << "point " << i;
            EXPECT_NEAR(got[i].value, expected[i].value, 1e-6f) << "point " << i;
            EXPECT_NEAR(got[i].curve, expected[i].curve, 1e-6f) << "point " << i;
        }
    }
    // Right click on empty space below the first segment.
    void emptySpaceMenu(CEnvelopeDisplay* view, int entry) {
        // Starts at -1 so that the expected 0 must have been written by the hit test. At 20 pixels
        // from the left, y 100 of 104 stands for a value of about 0.04, well below shape_, which
        // starts at 0.2 and rises.
        int32_t part = -1;
        view->hitTestPoint(CPoint(kLeft + 20, kTop + 100), part);
        ASSERT_EQ(part, 0) << "the click must miss every point and segment";
        menuClick(view, kLeft + 20, kTop + 100, entry);
    }

    const float start_ = 0.2f;
    // The times add up to 1000 ms, the full width. Values and curves are all different or of
    // different sign, so a wrong order or a missed negation is visible.
    const std::vector<Point> shape_{{250, 0.8f, 2.0f}, {250, 0.2f, -3.0f}, {500, 0.6f, 0.5f}};
};

TEST_F(CurveEditorTest, MenuActionsRewriteTheModel) {
    struct Case {
        int entry;
        const char* name;
        float start;
        std::vector<Point> points;
    };
    // Flip turns each value v into 1 - v, start included, and leaves times and curves alone.
    // Reverse makes the last value the start, so 0.6 leads and the old start of 0.2 ends the
    // envelope; the times run backwards and each curve changes sign, 0.5 becoming -0.5.
    const Case cases[] = {
        {kMenuReset, "Reset", 1.0f, {{1000, 0.0f, 0.0f}}},
        {kMenuFlip, "Flip", 0.8f, {{250, 0.2f, 2.0f}, {250, 0.8f, -3.0f}, {500, 0.4f, 0.5f}}},
        {kMenuReverse, "Reverse", 0.6f, {{500, 0.2f, -0.5f}, {250, 0.8f, 3.0f}, {250, 0.2f, -2.0f}}},
    };
    CEnvelopeDisplay* view = makeView(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setModel(view, start_, shape_);
        emptySpaceMenu(view, c.entry);
        expectPoints(model(0), c.start, c.points);
        // The view's list holds the start as a point of its own, hence one more than the model.
        EXPECT_EQ(view->getPoints().size(), c.points.size() + 1) << "the view is rebuilt";
        EXPECT_EQ(lastMenu(),
                  (std::vector<std::string>{"Copy", "Paste (disabled)", "-", "Flip", "Reverse", "-", "Reset"}));
    }
    EXPECT_TRUE(view->getEnvelopeModel()->enabled) << "table rendering is on again after Reverse";
}

// Both actions are their own inverse. Reverse is the harder one, because the start value has to
// travel to the last point and back.
TEST_F(CurveEditorTest, FlipTwiceAndReverseTwiceRestoreTheEnvelope) {
    CEnvelopeDisplay* view = makeView(2);
    for (int entry : {kMenuFlip, kMenuReverse}) {
        setModel(view, start_, shape_);
        emptySpaceMenu(view, entry);
        emptySpaceMenu(view, entry);
        expectPoints(model(2), start_, shape_);
    }
}

TEST_F(CurveEditorTest, CopyOnTimePastesOnMiscTwoButNotFromAStepCopy) {
    CEnvelopeDisplay* time = makeView(0);
    CEnvelopeDisplay* misc2 = makeView(3);
    setModel(time, start_, shape_);
    setModel(misc2, 0.5f, {{100, 0.1f, 0.0f}});
    emptySpaceMenu(time, kMenuCopy);
    EXPECT_EQ(Glaciate::envelopeClipboard().kind, Glaciate::EnvelopeClipboard::kCurve);

    // Closes the next menu without a choice, so its entries can be checked while the model must
    // stay as it was.
    qor_platform::scriptMenuDismiss();
    press(misc2, kLeft + 20, kTop + 100, Velum::kRButton);
    // The Paste entry names the envelope the copy came from, not the one clicked on.
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Copy", "Paste (Time)", "-", "Flip", "Reverse", "-", "Reset"}));
    expectPoints(model(3), 0.5f, {{100, 0.1f, 0.0f}});

    setModel(time, 0.9f, {{100, 0.3f, 1.0f}});  // the clipboard holds copies, not the points
    menuClick(misc2, kLeft + 20, kTop + 100, kMenuPaste);
    expectPoints(model(3), start_, shape_);
    EXPECT_EQ(misc2->getPoints().size(), shape_.size() + 1);

    // A step copy replaces the curve on the shared clipboard. The curve view must then disable
    // Paste, and choosing it anyway must leave the model alone.
    Glaciate::copyStepsToClipboard(*fx->engine()->getStepTable(1), 1);
    setModel(misc2, 0.5f, {{100, 0.1f, 0.0f}});
    menuClick(misc2, kLeft + 20, kTop + 100, kMenuPaste);
    EXPECT_EQ(lastMenu()[1], "Paste (disabled)");
    expectPoints(model(3), 0.5f, {{100, 0.1f, 0.0f}});
}

TEST_F(CurveEditorTest, RightClicksOnPointsAndLeftClicksOnEmptySpace) {
    CEnvelopeDisplay* view = makeView(0);
    // Point 1 of each envelope lies at 500 ms: (165.5, 57.5) in the view.
    setModel(view, 0.0f, {{500, 0.5f, 0.0f}, {500, 0.0f, 0.0f}});
    // 500 ms is 160 of the 320 pixels and a value of 0.5 is 52 of 104, so this click hits the
    // first point.
    menuClick(view, kLeft + 160, kTop + 52, 0);
    EXPECT_TRUE(qor_platform::trackedMenus().empty()) << "a two-point envelope offers no menu on its points";
    EXPECT_EQ(model(0).getNumPoints(), 2);

    // The same position, but with flag 1 on the point; a third point rules out that the count of
    // two is what prevents the menu.
    setModel(view, 0.0f, {{500, 0.5f, 0.0f, 1}, {250, 0.0f, 0.0f}, {250, 1.0f, 0.0f}});
    menuClick(view, kLeft + 160, kTop + 52, 0);
    EXPECT_TRUE(qor_platform::trackedMenus().empty()) << "a fixed point offers no menu";
    EXPECT_EQ(model(0).getNumPoints(), 3);

    setModel(view, 0.0f, {{500, 0.5f, 0.0f}, {250, 0.0f, 0.0f}, {250, 1.0f, 0.0f}});
    // Entry 0 is the single entry, Delete Point, and choosing it takes the model from three points
    // to two.
    menuClick(view, kLeft + 160, kTop + 52, 0);
    EXPECT_EQ(lastMenu(), std::vector<std::string>{"Delete Point"});
    EXPECT_EQ(model(0).getNumPoints(), 2);

    // Forgets the menu tracked for the deletion, which would otherwise fail the check for an empty
    // list below.
    qor_platform::resetMenus();
    setModel(view, start_, shape_);
    EXPECT_EQ(press(view, kLeft + 20, kTop + 100, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
    expectPoints(model(0), start_, shape_);
}

TEST_F(CurveEditorTest, DraggedPointTimesSnapToSixteenthsExceptAtZero) {
    struct Case {
        double x;           // pixels from the curve area's left
        double expectedMs;  // the dragged point's time afterwards
    };
    // One pixel is 937.5 / 320 = 2.93 units, and the position is cut to whole units: 180 pixels
    // give 527.3, so 527, and times 1000 / 937.5 (the 128 / 120 below) that is 562.1 ms. The 5/16
    // line at 585.9375 units is 625 ms, reached from 577 on one side and 594 on the other.
    const Case cases[] = {
        {197, 625.0},              // 577 units, 8.9 from 5/16 (585.9375): snapped
        {203, 625.0},              // from the right
        {180, 527.0 * 128 / 120},  // 58 units from the grid: kept
        {3, 8.0 * 128 / 120},      // near 0: never snapped there
    };
    CEnvelopeDisplay* view = makeView(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Set again for each case, because the drag before it has moved the point.
        setModel(view, 0.0f, {{500, 0.5f, 0.0f}, {500, 0.0f, 0.0f}});
        press(view, kLeft + 160, kTop + 52, Velum::kLButton);
        move(view, kLeft + c.x, kTop + 52, Velum::kLButton);
        release(view, kLeft + c.x, kTop + 52);
        EXPECT_NEAR(model(0).getPoint(0)->timeMs, c.expectedMs, 1e-3);
        // Since times are relative, moving the first point must take the same amount off the
        // second: at 625 ms, 375 ms remain.
        EXPECT_NEAR(model(0).getPoint(0)->timeMs + model(0).getPoint(1)->timeMs, 1000.0, 1e-3)
            << "the next point keeps its absolute time";
    }
}

TEST_F(CurveEditorTest, PitchLevelsSnapToTheCentre) {
    struct Case {
        int envelope;
        double y;  // pixels from the curve area's top
        float expected;
    };
    // The level is 1 - y / 104, so y 50 gives 0.519. Envelope 1 snaps to 0.5 from there, while
    // envelopes 0 and 3 keep the same level unchanged.
    const Case cases[] = {
        {1, 50, 0.5f},                         // 0.519
        {1, 53, 0.5f},                         // 0.490
        {1, 46, float(1.0 - 46.0 / kHeight)},  // 0.558: too far
        {0, 50, float(1.0 - 50.0 / kHeight)},  // Time: no snap
        {3, 50, float(1.0 - 50.0 / kHeight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "envelope " << c.envelope << " y " << c.y);
        CEnvelopeDisplay* view = makeView(c.envelope);
        setModel(view, 0.0f, {{500, 0.8f, 0.0f}, {500, 0.0f, 0.0f}});
        // A value of 0.8 is drawn 20.8 pixels from the top, so the press lands on the point.
        const double y0 = kHeight * 0.2;
        press(view, kLeft + 160, kTop + y0, Velum::kLButton);
        move(view, kLeft + 160, kTop + c.y, Velum::kLButton);
        release(view, kLeft + 160, kTop + c.y);
        EXPECT_NEAR(model(c.envelope).getPoint(0)->value, c.expected, 1e-5f);
        // Every case mounts its view on the same rectangle, so the old one leaves before the next
        // is added.
        frame->removeView(view, true);
    }
}

// The Length parameters hold an index into this list, not a number of bars. The exact comparison
// works because the lengths asked for, 0.5, 1 and 2, have exact binary values. Triplet or dotted
// entries are passed over, and -1 means no match.
int lengthIndexOf(double bars) {
    const NoteValueList& list = Glaciate::kEnvelopeLengthValues;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].lengthInBars == bars && list[i].kind == kNoteStraight) return int(i);
    return -1;
}

TEST_F(CurveEditorTest, BeatGridLabelsFollowTheLength) {
    struct Case {
        double bars;
        float gridBeats;
        std::vector<std::string> labels;  // lines 1..4
    };
    const Case cases[] = {
        {1.0, 4.0f, {"1/8", "1", "1/8", "2"}},
        {2.0, 8.0f, {"1", "2", "3", "4"}},
        {0.5, 2.0f, {"1/16", "1/8", "3/16", "1"}},
    };
    // One view serves all cases, so the grid has to follow the parameter without being rebuilt by
    // the test.
    CEnvelopeDisplay* view = makeView(0, 1000, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        const int index = lengthIndexOf(c.bars);
        // Checked before the index is used, since -1 would otherwise be set as a parameter value.
        ASSERT_GE(index, 0);
        set(*fx, Glaciate::kTimeEnvLength, float(index));
        EXPECT_FLOAT_EQ(view->getGridBeats(), c.gridBeats);
        Velum::EnvelopeGridLine lines[64];
        ASSERT_GE(view->beatGridLines(view->getCurveArea(), lines, 64), 4);
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(lines[i].label, c.labels[size_t(i)].c_str()) << "line " << i + 1;
    }
    set(*fx, Glaciate::kPitchEnvLength, float(lengthIndexOf(2.0)));
    // Still the 2 beats of the last case. Two bars on the Pitch envelope would have given 8, had
    // this view listened to it.
    EXPECT_FLOAT_EQ(view->getGridBeats(), 2.0f) << "another envelope's Length";
}

TEST_F(CurveEditorTest, LengthChangeFromAnotherThreadRebuildsAtIdle) {
    CEnvelopeDisplay* view = makeView(0);
    setModel(view, start_, shape_);
    // Makes a rebuild observable: the model now has four points while the view still lists the
    // start and three.
    model(0).insertPoint(-1, EnvelopePoint(100, 0.5f, 0.0f));  // behind the view's back
    std::thread host([&] { set(*fx, Glaciate::kTimeEnvLength, float(lengthIndexOf(2.0))); });
    host.join();
    // The beat count changes on the notifying thread itself, whereas the list of points waits
    // until applyPendingDirty runs.
    EXPECT_FLOAT_EQ(view->getGridBeats(), 8.0f);
    EXPECT_EQ(view->getPoints().size(), shape_.size() + 1) << "no rebuild on the notifying thread";
    EXPECT_TRUE(view->applyPendingDirty());
    EXPECT_EQ(view->getPoints().size(), shape_.size() + 2);
}

TEST_F(CurveEditorTest, BeatGridSpacingDoublesOnNarrowViews) {
    struct Case {
        double width;
        int32_t lines;     // up to the right edge of the curve area
        double firstX;     // view coordinates
        float firstAlpha;  // fade of odd lines
        const char* secondLabel;
    };
    // The curve area is 11 pixels narrower than the view. In the wide case 989 / 16 is 61.8 and
    // the first line sits at the whole pixel 61, while the last one still meets the right edge, so
    // positions are not multiples of a rounded step.
    const Case cases[] = {
        // 989 px: a 1/32 note is 61 px, one line each; faded by (61 - 60) / 60.
        {1000, 16, 5.5 + 61, 1.0f / 60.0f, "1"},
        // 320 px: 20 px a 1/32 note, so lines every 1/16 (40 px); labels still count lines.
        {331, 8, 5.5 + 40, 1.0f, "1"},
    };
    set(*fx, Glaciate::kTimeEnvLength, float(lengthIndexOf(1.0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CEnvelopeDisplay* view = makeView(0, c.width, 120);
        Velum::EnvelopeGridLine lines[64];
        const int32_t count = view->beatGridLines(view->getCurveArea(), lines, 64);
        ASSERT_EQ(count, c.lines);
        EXPECT_DOUBLE_EQ(lines[0].x, c.firstX);
        EXPECT_FLOAT_EQ(lines[0].alpha, c.firstAlpha);
        // Only odd lines fade; the second line is opaque even where the first is almost invisible.
        EXPECT_FLOAT_EQ(lines[1].alpha, 1.0f);
        // Index 3 is the fourth line, which is drawn thicker than the one before it.
        EXPECT_EQ(lines[3].width, 1.5);
        EXPECT_EQ(lines[2].width, 0.5);
        EXPECT_STREQ(lines[0].label, "1/8");
        EXPECT_STREQ(lines[1].label, c.secondLabel);
        EXPECT_DOUBLE_EQ(lines[count - 1].x, view->getCurveArea().right);

        envelope_test::PixelCanvas canvas(int(c.width), 140);
        view->draw(&canvas.context);
        EXPECT_FALSE(canvas.blank());
        frame->removeView(view, true);
    }
}

TEST_F(CurveEditorTest, PositionDelayHoldsTheLatency) {
    CEnvelopeDisplay* view = makeView(0);
    constexpr int32_t n = CEnvelopeDisplay::kPositionDelayLength;
    // The ring is as long as the effect's latency, so a position comes out again when the sound
    // that belongs to it is heard.
    EXPECT_EQ(n, fx->getLatency());
    // With 0 frames the position passes straight through and the ring is not touched.
    const CEnvelopeDisplay::PlayPosition now = view->delayPosition(3, 0.25f, 0);
    EXPECT_EQ(now.segment, 3);
    EXPECT_FLOAT_EQ(now.fraction, 0.25f);
    EXPECT_EQ(view->getWriteIndex(), 0) << "no frames, no push";

    // The first lap returns the empty entries while it stores i as segment and i / n as fraction.
    // After n pushes the index has wrapped to 0.
    for (int32_t i = 0; i < n; ++i) {
        const CEnvelopeDisplay::PlayPosition out = view->pushPosition(i, float(i) / n);
        ASSERT_EQ(out.segment, 0);
        ASSERT_EQ(out.fraction, 0.0f);
    }
    EXPECT_EQ(view->getWriteIndex(), 0);
    // Three frames overwrite entries 0, 1 and 2. The result is what entry 2 held, so segment 2
    // with fraction 2 / n.
    const CEnvelopeDisplay::PlayPosition first = view->delayPosition(9, 0.5f, 3);
    EXPECT_EQ(first.segment, 2) << "the entry the last of three pushes replaced";
    EXPECT_FLOAT_EQ(first.fraction, 2.0f / n);
    EXPECT_EQ(view->getWriteIndex(), 3);

    // Showing and hiding both clear the ring. The push of n frames then returns a cleared entry
    // and fills the whole ring with segment 1, which the single push after it reads back.
    for (bool shown : {false, true}) {
        view->setVisible(shown);
        EXPECT_EQ(view->getWriteIndex(), 0);
        EXPECT_EQ(view->delayPosition(1, 0.5f, n).segment, 0) << "cleared";
        EXPECT_EQ(view->delayPosition(1, 0.5f, 1).segment, 1);
    }
}

TEST_F(CurveEditorTest, ABlockOfFramesActsAsThatManySinglePushes) {
    constexpr int32_t n = CEnvelopeDisplay::kPositionDelayLength;
    CEnvelopeDisplay* block = makeView(0);
    CEnvelopeDisplay* single = makeView(1);
    int32_t segment = 1;
    // The sizes cover a part of the ring, exactly one lap, one frame either side of it, several
    // laps and no frames at all. Beyond one lap the result comes from the block itself.
    for (int32_t frames : {44, 1, 7000, n - 1, n, n + 1, 3 * n + 5, 0, 45}) {
        SCOPED_TRACE(frames);
        const float fraction = 1.0f / float(segment + 1);
        const CEnvelopeDisplay::PlayPosition got = block->delayPosition(segment, fraction, frames);
        // Starts as the input because a block of 0 frames returns its input unchanged.
        CEnvelopeDisplay::PlayPosition want{segment, fraction};
        for (int32_t i = 0; i < frames; ++i) want = single->pushPosition(segment, fraction);
        EXPECT_EQ(got.segment, want.segment);
        EXPECT_EQ(got.fraction, want.fraction);
        EXPECT_EQ(block->getWriteIndex(), single->getWriteIndex());
        // A new segment and fraction for each block, so entries left by different blocks can be
        // told apart.
        ++segment;
    }
    // The whole ring matches: one more lap of single pushes reads the same entries.
    for (int32_t i = 0; i < n; ++i) {
        // Pushing the same value into both rings returns what each held at that place, which
        // exposes entries the block version wrote wrongly but did not return.
        const CEnvelopeDisplay::PlayPosition a = block->pushPosition(0, 0.0f);
        const CEnvelopeDisplay::PlayPosition b = single->pushPosition(0, 0.0f);
        ASSERT_EQ(a.segment, b.segment) << i;
        ASSERT_EQ(a.fraction, b.fraction) << i;
    }
}

TEST_F(CurveEditorTest, PositionDelayIndexStaysInRangeAgainstClears) {
    CEnvelopeDisplay* view = makeView(0);
    std::atomic<bool> stop{false};
    // Plays the audio thread: it pushes blocks of 333 frames until told to stop, while the loop
    // below clears the ring 200 times. What is checked is that no index read in between lies
    // outside the ring.
    std::thread audio([&] {
        for (int block = 0; !stop.load(); ++block) view->delayPosition(block & 7, 0.5f, 333);
    });
    bool inRange = true;
    for (int i = 0; i < 2000; ++i) {
        if (i % 10 == 0) view->clearPositionDelay();
        // Read once into a local, so both bounds are tested on the same value while the other
        // thread goes on writing.
        const int32_t index = view->getWriteIndex();
        inRange = inRange && index >= 0 && index < CEnvelopeDisplay::kPositionDelayLength;
    }
    // Set before the join, which would otherwise wait for a loop that does not end. The result is
    // collected in a flag until then, because leaving the test with the thread unjoined would
    // terminate the program.
    stop = true;
    audio.join();
    EXPECT_TRUE(inRange);
    EXPECT_LT(view->getWriteIndex(), CEnvelopeDisplay::kPositionDelayLength);
}

TEST_F(CurveEditorTest, PlayPositionReachesTheFrameAtIdleOnly) {
    CEnvelopeDisplay* view = makeView(0);
    setModel(view, start_, shape_);
    // Uses up the marks left by setModel, so the rectangle counted at the end comes from the play
    // position alone.
    view->applyPendingDirty();
    frame->idle();  // draws and empties the pending list
    ASSERT_EQ(frame->getPendingRects().getCount(), 0);
    std::thread audio([&] { view->setPlayPosition(2, 0.5f); });
    // After the join, the checks see everything the thread did, and whatever is still unchanged
    // was deferred on purpose to the idle step.
    audio.join();
    EXPECT_EQ(frame->getPendingRects().getCount(), 0) << "no dirty rectangle from the audio thread";
    EXPECT_NE(view->getPlaySegment(), 2);

    EXPECT_TRUE(view->applyPendingDirty());
    EXPECT_EQ(view->getPlaySegment(), 2);
    EXPECT_FLOAT_EQ(view->getPlayFraction(), 0.5f);
    EXPECT_EQ(frame->getPendingRects().getCount(), 1);
    // The first call consumed the mark, so without a new position there is nothing left to redraw.
    EXPECT_FALSE(view->applyPendingDirty()) << "one mark, one rectangle";
}

}  // namespace
}  // namespace glaciate_editor_test
