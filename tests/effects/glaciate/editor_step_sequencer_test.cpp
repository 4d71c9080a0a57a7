// The step-sequencer page: grid layouts, labels, marker and weights of the matrix,
// lane editing with the mouse, the delayed playing step, and the page's sliders,
// buttons and resolution menu working on a real effect.
#include <win32/menu.h>

#include <string>
#include <thread>

#include "tests/effects/glaciate/step_sequencer_fixture.h"

namespace glaciate_test {
namespace {

using drawing_test::Primitive;
using Velum::CColor;
using Velum::CStepSequencerMatrix;

// The top of the slider row in page coordinates. Mouse positions and label rectangles below are
// derived from it, so it must move together with the page layout.
constexpr int kSlidersTop = 107;
constexpr double kTrackWidth = 54.0;  // (3, 0, 60 - 3, 16)

TEST_F(StepSequencerPageTest, PageHoldsItsViewsInOrderOverTheColumns) {
    // The positions checked next depend on this count, so a wrong number of children stops the
    // test before any of them is fetched.
    ASSERT_EQ(page->getNbViews(), 6);
    EXPECT_EQ(page->getView(0), matrix);
    EXPECT_EQ(page->getView(1), page->getLengthSlider());
    EXPECT_EQ(page->getView(2), page->getOffsetSlider());
    EXPECT_EQ(page->getView(3), page->getDropdown());
    EXPECT_EQ(page->getView(4), page->getResetButton());
    EXPECT_EQ(page->getView(5), page->getOnButton());
    // The matrix reaches down to 110 while the row of controls starts at 107, so their rectangles
    // share three pixels of height.
    EXPECT_EQ(matrix->getViewSize(), CRect(10, 3, 430, 110));
    EXPECT_EQ(page->getOffsetSlider()->getViewSize(), CRect(60, 107, 120, 134));
    EXPECT_EQ(page->getDropdown()->getViewSize(), CRect(120, 107, 180, 134));
    EXPECT_EQ(page->getResetButton()->getViewSize(), CRect(303, 107, 357, 123));
    EXPECT_EQ(page->getOnButton()->getViewSize(), CRect(363, 107, 417, 123));
    EXPECT_EQ(matrix->getDisplayedStep(), -1) << "matches no cell before the first audio block";
    EXPECT_TRUE(page->getTransparency());
    EXPECT_STREQ(page->getClassName(), "CViewContainer");
}

TEST_F(StepSequencerPageTest, GridLayoutsPlaceGroupsAndRows) {
    struct Case {
        int resolution;
        int cells, columns;
        double groupStarts[4];  // x of each group's first cell, from the grid origin
        int perGroup;
        double rowSpan;
    };
    // Resolutions 0 to 7 use groups of four and 8 to 15 groups of three; both kinds have four
    // groups and four rows. In the straight layout the last group starts at 300 and is 93 wide,
    // which gives 393; in the triplet layout it is 312 + 87 = 399.
    const Case cases[] = {
        {0, 64, 16, {0, 100, 200, 300}, 4, 393},
        {5, 64, 16, {0, 100, 200, 300}, 4, 393},
        {8, 48, 12, {0, 104, 208, 312}, 3, 399},
        {15, 48, 12, {0, 104, 208, 312}, 3, 399},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        set(*fx, Glaciate::kSeqResolution, float(c.resolution));
        ASSERT_EQ(state().resolutionIndex, c.resolution);
        // Drawing is what places the cells, so it has to happen after a change of resolution and
        // before getCellRect() is read.
        const auto drawn = drawMatrix();
        EXPECT_EQ(outlines(drawn).size(), size_t(c.cells));
        const CRect& first = matrix->getCellRect(0);
        // The grid starts 2 pixels inside the matrix, whose corner is at (10, 3), and the cells
        // are 21 pixels square.
        EXPECT_EQ(first, CRect(12, 5, 33, 26));
        for (int group = 0; group < 4; ++group)
            EXPECT_EQ(matrix->getCellRect(group * c.perGroup).left - first.left, c.groupStarts[group]);
        EXPECT_EQ(matrix->getCellRect(c.columns - 1).right - first.left, c.rowSpan);
        for (int row = 1; row < c.cells / c.columns; ++row) {
            const CRect& start = matrix->getCellRect(row * c.columns);
            EXPECT_EQ(start.left, first.left);
            // The row pitch is the 21 pixels of a cell plus a gap of 3.
            EXPECT_EQ(start.top - first.top, 24.0 * row);
        }
    }
}

TEST_F(StepSequencerPageTest, TripletLayoutLeavesTheLastSixteenStepsAlone) {
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    drawMatrix();
    // Taken while the straight layout is in place, so that the same point can be tried again once
    // the triplet layout has been drawn.
    const CPoint oldCentre = cellCentre(50);
    const CRect oldRect = matrix->getCellRect(50);

    set(*fx, Glaciate::kSeqResolution, 9.0f);
    // The step is set beforehand, so a press that still reached it would toggle it to 0.
    state().laneA[50] = 1;
    drawMatrix();
    EXPECT_EQ(matrix->getCellRect(50), oldRect) << "not drawn in a triplet layout";
    // The old point may fall on a drawn cell or on none. The bound of 48 allows for both and rules
    // out the stale rectangle of step 50, which is still stored.
    const int hit = matrix->cellAt(oldCentre);
    EXPECT_LT(hit, 48) << "hit tests look at the drawn cells only";
    press(matrix, oldCentre, Velum::kLButton);
    EXPECT_EQ(state().laneA[50], 1);
}

TEST_F(StepSequencerPageTest, LabelsCountBarsOfTheChosenNoteValue) {
    set(*fx, Glaciate::kSeqResolution, 5.0f);  // 1/4: four steps a bar
    // Each label covers four cells, so cell g shows g / 4 + 1: cell 8 gives 3 and cell 60 gives
    // 16. The cells between are drawn without text.
    auto texts = textsByCell(drawMatrix());
    EXPECT_EQ(texts[0].text, "1");
    EXPECT_EQ(texts[4].text, "2");
    EXPECT_EQ(texts[8].text, "3");
    EXPECT_EQ(texts[60].text, "16");
    EXPECT_EQ(texts[1].text, "");
    EXPECT_EQ(texts[4].fontSize, 10.0);
    EXPECT_EQ(texts[4].fontStyle, 0);
    EXPECT_STREQ(matrix->getCellText(0), "Bar 1, Step 1/4");
    EXPECT_STREQ(matrix->getCellText(4), "Bar 1, Step 2/4");
    EXPECT_STREQ(matrix->getCellText(12), "Bar 1, Step 4/4");
    // The longer text counts bars of 16 cells here: cell 16 is 16 / 16 + 1 = bar 2 and its first
    // quarter, while cell 12 is still the fourth quarter of bar 1.
    EXPECT_STREQ(matrix->getCellText(16), "Bar 2, Step 1/4");
    EXPECT_STREQ(matrix->getCellText(1), "") << "cells without a label keep their text";

    set(*fx, Glaciate::kSeqResolution, 7.0f);  // one bar a step: every cell labelled
    texts = textsByCell(drawMatrix());
    for (int g = 0; g < 64; ++g) EXPECT_EQ(texts[size_t(g)].text, std::to_string(g + 1)) << g;

    set(*fx, Glaciate::kSeqResolution, 14.0f);  // L = 1 also for the two longest triplets
    texts = textsByCell(drawMatrix());
    // Triplet layouts have 48 cells, so index 47 is the last one and carries the highest number.
    EXPECT_EQ(texts[47].text, "48");
}

TEST_F(StepSequencerPageTest, OffsetMarksOneCellBySign) {
    struct Case {
        float seqOffset;
        int marked;  // -1 for none
        CColor colour;
    };
    // The offset is a fraction of the length of 16 steps. -0.25 is -4 steps, counted back from the
    // end to cell 12 and marked red; 0.25 is cell 4, marked green. An offset of 0 marks nothing.
    const Case cases[] = {
        {-0.25f, 12, CColor(237, 28, 36, 127)},
        {0.25f, 4, CColor(181, 230, 29, 127)},
        {0.0f, -1, CColor()},
    };
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    set(*fx, Glaciate::kSeqLength, 3.0f);
    // The marked cells in the table are worked out from this length, so it has to hold before the
    // loop starts.
    ASSERT_EQ(state().lengthInSteps, 16);
    const CColor plain(161, 163, 193, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seqOffset);
        set(*fx, Glaciate::kSeqOffset, c.seqOffset);
        const auto cells = outlines(drawMatrix());
        ASSERT_EQ(cells.size(), 64u);
        // The loop ends at the sequence length because cells beyond it are drawn fainter and would
        // not match the plain colour.
        for (int g = 0; g < 16; ++g) EXPECT_EQ(cells[size_t(g)].frame, g == c.marked ? c.colour : plain) << g;
    }
}

TEST_F(StepSequencerPageTest, WeightsFollowLengthAndThePlayingStep) {
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    set(*fx, Glaciate::kSeqLength, 1.0f);  // 8 steps
    set(*fx, Glaciate::kSeqOnOff, 1.0f);
    // Two neighbouring steps are set and just the first of them is playing, so that the two fill
    // sizes can be compared in one drawing.
    state().laneA[5] = 1;
    state().laneA[6] = 1;
    state().currentStep = 5;
    // A block of 0 frames shows the current step at once, which spares the test from running
    // through the latency ring.
    page->updatePlayingStep(0);
    ASSERT_EQ(matrix->getDisplayedStep(), 5);

    auto drawn = drawMatrix();
    auto cells = outlines(drawn);
    EXPECT_EQ(cells[4].frame, CColor(161, 163, 193, 100));
    EXPECT_EQ(cells[4].lineWidth, 1.0);
    // Cells past the 8 steps keep their colour, but their alpha falls from 100 to 30.
    EXPECT_EQ(cells[8].frame, CColor(161, 163, 193, 30)) << "beyond the length";
    EXPECT_EQ(cells[5].frame, CColor(161, 163, 193, 200)) << "the playing cell";
    EXPECT_EQ(cells[5].lineWidth, 2.0);

    std::vector<Primitive> fills;
    for (const auto& p : drawn.drawn)
        if (p.op == "roundRect" && p.style == Velum::kDrawFilled) fills.push_back(p);
    // The fills come in cell order, so index 0 belongs to step 5 and index 1 to step 6. The
    // playing cell has the wider outline and its fill is drawn in by one pixel more.
    ASSERT_EQ(fills.size(), 2u);
    const CRect c5 = matrix->getCellRect(5), c6 = matrix->getCellRect(6);
    EXPECT_EQ(fills[0].rect, CRect(c5.left + 3, c5.top + 3, c5.right - 3, c5.bottom - 3)) << "snapped, then 2.5 px";
    EXPECT_EQ(fills[1].rect, CRect(c6.left + 2, c6.top + 2, c6.right - 2, c6.bottom - 2)) << "snapped, then 1.5 px";

    set(*fx, Glaciate::kSeqOnOff, 0.0f);
    // The step is still 5, so the missing highlight can only be due to the switch.
    state().currentStep = 5;
    page->updatePlayingStep(0);
    cells = outlines(drawMatrix());
    EXPECT_EQ(cells[5].frame, CColor(161, 163, 193, 100)) << "no highlight while the sequencer is off";
}

TEST_F(StepSequencerPageTest, RetriggerStepsShowR) {
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    set(*fx, Glaciate::kSeqLength, 3.0f);
    set(*fx, Glaciate::kSeqOffset, -0.25f);   // marks 12
    state().laneB[2] = 1;                     // B alone
    state().laneA[3] = state().laneB[3] = 1;  // both
    state().laneA[12] = state().laneB[12] = 1;
    // 2 stands for any non-zero word: the drawing must treat it as set, and the click further down
    // must clear it and not toggle a single bit.
    state().laneB[20] = 2;  // a word read from a chunk
    const auto texts = textsByCell(drawMatrix());
    EXPECT_EQ(texts[2].text, "R");
    EXPECT_EQ(texts[2].font, CColor(237, 28, 36, 127));
    EXPECT_EQ(texts[2].fontSize, 14.0);
    EXPECT_EQ(texts[2].fontStyle, 1);
    // With both lanes set, the red, green and blue of the letter are halved so that it stands out
    // on the filled cell: 237 / 2 = 118, 28 / 2 = 14, 36 / 2 = 18. The alpha stays at 127.
    EXPECT_EQ(texts[3].font, CColor(118, 14, 18, 127));
    EXPECT_EQ(texts[12].font, CColor(34, 37, 59, 255)) << "on the marker";
    EXPECT_EQ(texts[20].text, "R");
    // Step 20 lies beyond the length of 16. Its alpha is 127 x 0.3 = 38, the same ratio as the 30
    // to 100 of the outlines.
    EXPECT_EQ(texts[20].font, CColor(237, 28, 36, 38)) << "beyond the length";

    press(matrix, cellCentre(20), Velum::kRButton);
    EXPECT_EQ(state().laneB[20], 0) << "any set word clears";
}

TEST_F(StepSequencerPageTest, ClicksToggleLanesAndDragsPaint) {
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    // Hit tests use the cells of the last drawing, so a mouse test has to draw once before its
    // first press.
    drawMatrix();
    // Left: lane A; a drag from an empty cell sets every cell it passes.
    EXPECT_EQ(press(matrix, cellCentre(0), Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(state().laneA[0], 1);
    EXPECT_EQ(state().laneB[0], 0);
    // The press fixes the value for the whole drag, here 1, because cell 0 was empty. The moves
    // that follow write that value and do not toggle.
    EXPECT_TRUE(matrix->isPainting());
    EXPECT_EQ(drag(matrix, cellCentre(1), Velum::kLButton), Velum::kMouseEventHandled);
    // x = 34 is in the gap between cell 0, which ends at 33, and the next one. The move is still
    // handled, as painting goes on even where there is nothing to paint.
    EXPECT_EQ(drag(matrix, CPoint(34, 15), Velum::kLButton), Velum::kMouseEventHandled) << "between cells";
    EXPECT_EQ(drag(matrix, cellCentre(17), Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(state().laneA[1], 1);
    EXPECT_EQ(state().laneA[17], 1);
    // The pointer went from the first row straight to cell 17. Just the cells under reported
    // points are written, so nothing is filled in along the way.
    EXPECT_EQ(state().laneA[16], 0);
    // The release ends the painting although it answers that it was not handled, so callers cannot
    // tell from the result whether a drag was finished.
    EXPECT_EQ(release(matrix, cellCentre(17)), Velum::kMouseEventNotHandled);
    EXPECT_FALSE(matrix->isPainting());
    EXPECT_EQ(drag(matrix, cellCentre(2), Velum::kLButton), Velum::kMouseEventNotHandled) << "no drag after up";
    EXPECT_EQ(state().laneA[2], 0);

    // A drag from a set cell clears.
    press(matrix, cellCentre(1), Velum::kLButton);
    EXPECT_EQ(state().laneA[1], 0);
    drag(matrix, cellCentre(17), Velum::kLButton);
    drag(matrix, cellCentre(2), Velum::kLButton);
    EXPECT_EQ(state().laneA[17], 0);
    // Cell 2 was already empty and stays so: a clearing drag writes 0 and would not switch an
    // empty cell on.
    EXPECT_EQ(state().laneA[2], 0);
    EXPECT_EQ(state().laneA[0], 1);
    release(matrix, cellCentre(2));

    // Right: lane B the same way, lane A untouched.
    EXPECT_EQ(press(matrix, cellCentre(0), Velum::kRButton), Velum::kMouseEventHandled);
    drag(matrix, cellCentre(5), Velum::kRButton);
    EXPECT_EQ(state().laneB[0], 1);
    EXPECT_EQ(state().laneB[5], 1);
    // Lane A keeps its 1 in cell 0 and its 0 in cell 5, which shows that a right drag writes to
    // lane B alone.
    EXPECT_EQ(state().laneA[0], 1);
    EXPECT_EQ(state().laneA[5], 0);
    release(matrix, cellCentre(5));

    // Outside every cell, or another button: not handled, nothing changes.
    EXPECT_EQ(press(matrix, CPoint(34, 15), Velum::kLButton), Velum::kMouseEventNotHandled);
    // The middle button has no function on the matrix. It must also leave the painting flag down,
    // or the next move would begin to write.
    EXPECT_EQ(press(matrix, cellCentre(3), Velum::kMButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(state().laneA[3], 0);
    EXPECT_FALSE(matrix->isPainting());
}

TEST_F(StepSequencerPageTest, HoverShowsTheCellsText) {
    set(*fx, Glaciate::kSeqResolution, 5.0f);
    // The texts and the cell positions are both settled while drawing, so the hover needs this
    // call after the resolution was changed.
    drawMatrix();
    drag(matrix, cellCentre(4), 0);
    EXPECT_EQ(frame->readout, "Bar 1, Step 2/4");
    drag(matrix, cellCentre(5), 0);
    // Moving from a labelled cell to one without a label has to empty the read-out, or the text of
    // cell 4 would stay on display.
    EXPECT_EQ(frame->readout, "") << "a cell without a label";
    drag(matrix, CPoint(34, 15), 0);
    EXPECT_EQ(frame->readout, "");
}

TEST(StepSequencerMatrix, WithoutAStateNothingIsHandled) {
    CStepSequencerMatrix* matrix = new CStepSequencerMatrix(CRect(0, 0, 400, 100), nullptr);
    CPoint p(15, 15);
    EXPECT_EQ(matrix->onMouseDown(p, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(matrix->onMouseMoved(p, Velum::kLButton), Velum::kMouseEventNotHandled);
    // A null context is passed on purpose: with no state, draw() has to leave before it touches
    // the context.
    matrix->draw(nullptr);
    matrix->updatePlayingStep(10);
    // With no state to read from, the displayed step becomes 0 and no longer the initial -1, even
    // after a block of 10 frames.
    EXPECT_EQ(matrix->getDisplayedStep(), 0);
    EXPECT_EQ(matrix->notify(nullptr, Velum::kNotifyOffsetChanged), 1);
    // A literal with the same characters is a different object. The message is recognised by the
    // address of the constant, so it has to be passed on unchanged.
    EXPECT_EQ(matrix->notify(nullptr, "kNotifyOffsetChanged"), 0) << "messages compare by address";
    // The matrix was never added to a container, so the test gives up the reference itself.
    matrix->forget();
}

// A ring of 7708 entries delays the step: a frame reads the old entry and then stores the current
// step in its place. The ring count is the write position, the total of frames modulo 7708.
TEST_F(StepSequencerPageTest, PlayingStepLagsByTheLatency) {
    state().currentStep = 5;
    // Exactly one turn of the ring: the frames read the initial zeros and leave 5 in all entries,
    // and the position is back at 0.
    page->updatePlayingStep(7708);
    EXPECT_EQ(matrix->getDisplayedStep(), 0) << "the first 7708 frames read the initial ring";
    EXPECT_EQ(matrix->getRingCount(), 0);
    page->updatePlayingStep(1);
    EXPECT_EQ(matrix->getDisplayedStep(), 5);
    EXPECT_EQ(matrix->getRingCount(), 1);

    state().currentStep = 9;
    // With no frames the ring is neither read nor written, so the position stays at 1 and the 9 is
    // shown directly.
    page->updatePlayingStep(0);
    EXPECT_EQ(matrix->getDisplayedStep(), 9) << "0 frames show the step at once";
    EXPECT_EQ(matrix->getRingCount(), 1);
    // These frames read entries 1 to 7707, which still hold 5, and replace them with 9. The
    // position wraps from 7708 to 0.
    page->updatePlayingStep(7707);
    EXPECT_EQ(matrix->getDisplayedStep(), 5);
    EXPECT_EQ(matrix->getRingCount(), 0);
    // The first frame still reads the 5 left in entry 0; from then on the ring holds 9. After
    // three full turns two frames remain, so the position ends at 2.
    page->updatePlayingStep(3 * 7708 + 2);  // wraps several times within one call
    EXPECT_EQ(matrix->getDisplayedStep(), 9);
    EXPECT_EQ(matrix->getRingCount(), 2);
}

TEST_F(StepSequencerPageTest, AudioThreadMarksReachTheFrameAtIdle) {
    envelope_test::PixelCanvas canvas(420, 155);
    // Drawing uses up the marks made while the page was built. The count of 0 below depends on it.
    frame->draw(&canvas.context);  // takes the page's own marks
    EXPECT_FALSE(canvas.blank()) << "the page draws on a real context";
    const int32_t before = frame->getPendingRects().getCount();
    ASSERT_EQ(before, 0);
    // Stands in for the audio thread with a hundred blocks of 64 frames. The page may note that it
    // needs drawing but must not touch the frame's list, which belongs to the thread that draws.
    std::thread audio([this] {
        for (int i = 0; i < 100; ++i) page->updatePlayingStep(64);
    });
    // Joining first means that the counts and marks below are read with no other thread running.
    audio.join();
    EXPECT_EQ(frame->getPendingRects().getCount(), before) << "the audio thread leaves the frame alone";
    // This is the step from mark to rectangle. The first call finds the mark, passes it to the
    // frame and clears it, so the second call a few lines down has nothing to do, however many
    // blocks came before.
    EXPECT_TRUE(page->applyPendingDirty());
    EXPECT_GT(frame->getPendingRects().getCount(), before);
    EXPECT_FALSE(page->applyPendingDirty()) << "one mark, one rectangle";
}

// Sliders.

class StepSequencerSliderTest : public StepSequencerPageTest {
protected:
    // Press at a point on the slider's track, move by dx, release; answers the parameter's
    // normalized value.
    float dragBy(Velum::CStepSequencerSlider* slider, double dx, int buttons = Velum::kLButton) {
        // 30 pixels from the left and 8 down is the middle of the 54 by 16 pixel track, which
        // starts 3 pixels inside the view.
        const CPoint start(slider->getViewSize().left + 30, kSlidersTop + 8);
        // The press uses the left button in any case; the buttons argument applies to the move
        // alone, where modifiers take effect.
        press(slider, start, Velum::kLButton);
        drag(slider, CPoint(start.x + dx, start.y), buttons);
        release(slider, CPoint(start.x + dx, start.y));
        return slider->getParameter()->getNormalizedValue();
    }
};

TEST_F(StepSequencerSliderTest, OffsetDragHoldsAtTheCentreDetent) {
    struct Case {
        float start;
        // The distance in track widths. One width changes the inner value v by 0.2, or by 0.02
        // with Shift held.
        double widths;
        int buttons;
        float startValue, result;
    };
    // From 0.4 to 0.6 the inner value v gives the centre, 0.5. Outside that range the result is v
    // - 0.1 above and v + 0.1 below, so 0.7 becomes 0.6 and 0.3 becomes 0.4. With Shift, 0.9 +
    // 0.02 = 0.92 becomes 0.82.
    const Case cases[] = {
        {0.5f, 0.5, Velum::kLButton, 0.5f, 0.5f},   // v = 0.6: on the detent's edge
        {0.5f, -0.5, Velum::kLButton, 0.5f, 0.5f},  // v = 0.4
        {0.5f, 1.0, Velum::kLButton, 0.5f, 0.6f},   // v = 0.7
        {0.5f, -1.0, Velum::kLButton, 0.5f, 0.4f},  // v = 0.3
        {0.3f, 1.0, Velum::kLButton, 0.2f, 0.5f},   // starts from 0.2, v = 0.4
        {0.8f, 1.0, Velum::kLButton | Velum::kShift, 0.9f, 0.82f},
        {0.1f, -3.0, Velum::kLButton, 0.0f, 0.0f},  // held at the range
    };
    Velum::CStepSequencerSlider* offset = page->getOffsetSlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.widths);
        parameter(Glaciate::kSeqOffset)->setNormalized(c.start);
        const CPoint start(90, kSlidersTop + 8);
        press(offset, start, Velum::kLButton);
        // The press turns the value back into the inner one, 0.3 into 0.2 and 0.8 into 0.9.
        // Without this the value would jump by the width of the detent on the first move.
        EXPECT_NEAR(offset->getStartValue(), c.startValue, 1e-6);
        EXPECT_EQ(frame->cursor, 2);
        drag(offset, CPoint(start.x + c.widths * kTrackWidth, start.y), c.buttons);
        EXPECT_NEAR(parameter(Glaciate::kSeqOffset)->getNormalizedValue(), c.result, 1e-6);
        // The parameter and the slider have to agree after the move; a value written to one side
        // alone would fail one of these two checks.
        EXPECT_NEAR(offset->getValue(), c.result, 1e-6);
        release(offset, start);
        EXPECT_EQ(frame->cursor, 0);
        EXPECT_FALSE(offset->isDragging());
    }
}

TEST_F(StepSequencerSliderTest, LengthLandsOnWholeStepsAndTellsThePage) {
    Velum::CStepSequencerSlider* length = page->getLengthSlider();
    set(*fx, Glaciate::kSeqResolution, 0.0f);
    set(*fx, Glaciate::kSeqLength, 3.0f);
    set(*fx, Glaciate::kSeqOffset, -0.25f);
    // At a length of 16 steps, -0.25 is shown as -4. The same fraction is read again after the
    // length has changed.
    EXPECT_STREQ(page->getOffsetSlider()->getValueText(), "-4");
    // Cleared here so that a dirty matrix at the end can only come from the length drag.
    matrix->setDirty(false);

    // The length has 15 intervals and starts at 3 / 15 = 0.2. Adding 0.7 x 0.2 = 0.14 gives 0.34,
    // or 5.1 intervals, which lands on 5. That stands for (5 + 1) x 4 = 24 steps, and -0.25 of 24
    // is -6.
    dragBy(length, 0.7 * kTrackWidth);  // 0.2 + 0.14 -> 5.1 steps of the range
    EXPECT_FLOAT_EQ(parameter(Glaciate::kSeqLength)->getValue(), 5.0f);
    EXPECT_STREQ(length->getValueText(), "24");
    EXPECT_EQ(state().lengthInSteps, 24);
    EXPECT_STREQ(page->getOffsetSlider()->getValueText(), "-6") << "the offset counts steps of the new length";
    EXPECT_TRUE(matrix->isDirty()) << "the matrix took the length message";

    // The bar shows the snapped value even when the control's value lies between steps.
    length->setValue(0.34f);
    drawing_test::RecordingContext context;
    length->drawSlider(&context);
    ASSERT_GE(context.drawn.size(), 2u);
    const CRect& bar = context.drawn[1].rect;
    const CRect& track = context.drawn[0].rect;  // the track, snapped
    // The bar fills 5 / 15 of the track less its border of one pixel on each side. The unsnapped
    // 0.34 would make it 5.1 / 15.
    EXPECT_NEAR(bar.right - bar.left, (track.right - track.left - 2.0) * 5.0 / 15.0, 1e-4);
}

TEST_F(StepSequencerSliderTest, EmptyBarsStayOnePixelWide) {
    struct Case {
        // A pointer to the page's getter, because the table is set up before a slider is fetched
        // and both sliders run through the same loop.
        Velum::CStepSequencerSlider* (Velum::CStepSequencer::*slider)() const;
        int index;
        float normalized;
    };
    // Each slider is put where its bar has no length: the length slider at its left end, and the
    // two-sided offset slider at the centre.
    const Case cases[] = {
        {&Velum::CStepSequencer::getLengthSlider, Glaciate::kSeqLength, 0.0f},
        {&Velum::CStepSequencer::getOffsetSlider, Glaciate::kSeqOffset, 0.5f},
    };
    for (const Case& c : cases) {
        parameter(c.index)->setNormalized(c.normalized);
        drawing_test::RecordingContext context;
        (page->*c.slider)()->drawSlider(&context);
        // The primitives are read by position: 0 is the track, 1 the bar and 3 the label, so four
        // of them must exist before the lines below index into the list.
        ASSERT_GE(context.drawn.size(), 4u);
        EXPECT_DOUBLE_EQ(context.drawn[1].rect.getWidth(), 1.0) << c.index;
        EXPECT_EQ(context.drawn[3].text, c.index == Glaciate::kSeqLength ? "Length" : "Offset");
        EXPECT_EQ(context.drawn[3].rect.top, kSlidersTop + 14.0) << "label under the track";
    }
}

TEST_F(StepSequencerSliderTest, MiddleClickResetsAndHoverShowsTheParameter) {
    Velum::CStepSequencerSlider* offset = page->getOffsetSlider();
    parameter(Glaciate::kSeqOffset)->setValue(0.3f);
    EXPECT_EQ(press(offset, CPoint(90, 110), Velum::kMButton), Velum::kMouseEventHandled);
    EXPECT_FLOAT_EQ(parameter(Glaciate::kSeqOffset)->getValue(), 0.0f);
    EXPECT_FALSE(offset->isDragging());
    // An offset of 0 is the middle of the range from -0.5 to 0.5, hence 0.5 in the slider's
    // normalised terms.
    EXPECT_FLOAT_EQ(offset->getValue(), 0.5f);

    // A marker text, so that an untouched read-out cannot be mistaken for one written by the
    // hover.
    frame->readout = "untouched";
    drag(offset, CPoint(90, 110), 0);
    EXPECT_NE(frame->readout.find("Sequencer Offset"), std::string::npos) << frame->readout;
    CPoint away(90, 110);
    offset->onMouseExited(away, 0);
    EXPECT_EQ(frame->cursor, 0);
    EXPECT_NE(frame->readout, "") << "leaving a slider keeps the read-out";
}

TEST_F(StepSequencerSliderTest, WorksWithoutAFrameOrAParameter) {
    // Dragging a slider that is in no frame: no cursor, no read-out, still a value.
    Velum::CStepSequencerSlider* loose = new Velum::CStepSequencerSlider({.rect = CRect(0, 0, 60, 27),
                                                                          .track = CRect(3, 0, 57, 16),
                                                                          .label = "Loose",
                                                                          .bipolar = true,
                                                                          .centreDetent = true});
    // The slider starts on the centre detent. A move of 54 pixels is one track width, so the inner
    // value goes from 0.5 to 0.7 and the result is 0.6, the same rule as on the page.
    loose->setValue(0.5f);
    CPoint p(10, 8);
    EXPECT_EQ(loose->onMouseDown(p, Velum::kLButton), Velum::kMouseEventHandled);
    CPoint q(10 + 54, 8);
    EXPECT_EQ(loose->onMouseMoved(q, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_NEAR(loose->getValue(), 0.6f, 1e-6);
    EXPECT_EQ(loose->onMouseUp(q, 0), Velum::kMouseEventHandled);

    // A copy carries the setup, texts and value, and follows the parameter on its own.
    auto* copy = static_cast<Velum::CStepSequencerSlider*>(page->getOffsetSlider()->newCopy());
    EXPECT_STREQ(copy->getLabel(), "Offset");
    EXPECT_TRUE(copy->isTypeOf("CStepSequencerSlider"));
    EXPECT_TRUE(copy->isTypeOf("CControl"));
    set(*fx, Glaciate::kSeqOffset, -0.5f);
    // The copy was not written to directly. It reads 0 because it listens to the parameter on its
    // own, where -0.5 is the lower end.
    EXPECT_FLOAT_EQ(copy->getValue(), 0.0f);
    // The copy has to be released before the next parameter change: that change then shows that a
    // destroyed slider is no longer called, while the original still follows to 1.
    copy->forget();
    loose->forget();
    set(*fx, Glaciate::kSeqOffset, 0.5f);  // the released copy no longer listens
    EXPECT_FLOAT_EQ(page->getOffsetSlider()->getValue(), 1.0f);
}

// Buttons.

TEST_F(StepSequencerPageTest, ResetClearsEveryStepOfBothLanes) {
    // Both lanes get a mix of 1 and 2, so the reset is also tested on words that are set but not
    // equal to 1. Step 0 holds 2, which the right click below must leave in place.
    for (int g = 0; g < 64; ++g) state().laneA[g] = state().laneB[g] = g % 3 ? 1 : 2;
    Velum::CStepSequencerButton* reset = page->getResetButton();
    CPoint p(330, 115);
    // Entering sets the hover and the read-out but answers that it was not handled; the same holds
    // for leaving, further down.
    EXPECT_EQ(reset->onMouseEntered(p, 0), Velum::kMouseEventNotHandled);
    EXPECT_EQ(frame->readout, "Clear Pattern");
    EXPECT_TRUE(reset->isHovered());
    // The right button is reported as handled and still does nothing to the pattern.
    EXPECT_EQ(press(reset, p, Velum::kRButton), Velum::kMouseEventHandled);
    EXPECT_EQ(state().laneA[0], 2) << "only the left button acts";
    EXPECT_EQ(press(reset, p, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_TRUE(reset->isPressed());
    // All 64 steps are checked while the button is still down, so the clearing belongs to the
    // press and not to the release.
    for (int g = 0; g < 64; ++g) {
        EXPECT_EQ(state().laneA[g], 0) << g;
        EXPECT_EQ(state().laneB[g], 0) << g;
    }
    release(reset, p);
    EXPECT_FALSE(reset->isPressed());
    EXPECT_EQ(reset->onMouseExited(p, 0), Velum::kMouseEventNotHandled);
    EXPECT_EQ(frame->readout, "");
    EXPECT_FALSE(reset->isHovered());
}

TEST_F(StepSequencerPageTest, OnButtonTogglesAndFollowsTheParameter) {
    Velum::CStepSequencerButton* on = page->getOnButton();
    // The sequence of presses assumes that the sequencer starts switched off.
    ASSERT_FALSE(on->isPressed());
    CPoint p(390, 115);
    press(on, p, Velum::kLButton);
    release(on, p);
    EXPECT_TRUE(on->isPressed()) << "a toggle stays down";
    EXPECT_EQ(parameter(Glaciate::kSeqOnOff)->getValue(), 1.0f);
    // The press has to travel from the button through the parameter into the engine's state; the
    // three checks cover one stage each.
    EXPECT_EQ(state().enabled, 1);
    // The second press switches off immediately, without waiting for a release.
    press(on, p, Velum::kLButton);
    EXPECT_FALSE(on->isPressed());
    EXPECT_EQ(parameter(Glaciate::kSeqOnOff)->getValue(), 0.0f);

    set(*fx, Glaciate::kSeqOnOff, 1.0f);  // the host or the display's switch
    // The change comes from outside this time. The button must take it over without a click, or
    // its picture and the sequencer would drift apart.
    EXPECT_TRUE(on->isPressed());

    drawing_test::RecordingContext context;
    on->drawButton(&context);
    // The switched-on button is a filled shape followed by its text, which is dark here to be
    // readable on the fill.
    ASSERT_EQ(context.drawn.size(), 2u);
    EXPECT_EQ(context.drawn[0].style, Velum::kDrawFilledAndStroked);
    EXPECT_EQ(context.drawn[0].fill, CColor(161, 163, 193, 120));
    EXPECT_EQ(context.drawn[1].text, "On");
    EXPECT_EQ(context.drawn[1].font, CColor(34, 37, 59, 255));

    on->onMouseEntered(p, 0);
    EXPECT_NE(frame->readout.find("Sequencer On/Off"), std::string::npos) << frame->readout;
}

TEST_F(StepSequencerPageTest, ShowingThePageRereadsTheSwitch) {
    Velum::CStepSequencerButton* on = page->getOnButton();
    on->setValue(0.0f);
    // Changes the parameter but leaves the button out of the notification. This creates the stale
    // state that showing the page has to repair.
    parameter(Glaciate::kSeqOnOff)->setValueExcept(on, 1.0f);
    ASSERT_FALSE(on->isPressed());
    // Cleared so that the dirty flag after setVisible() proves that showing the page marks the
    // matrix again.
    matrix->setDirty(false);
    page->setVisible(true);
    EXPECT_TRUE(on->isPressed());
    EXPECT_TRUE(matrix->isDirty());
    page->setVisible(false);
    EXPECT_FALSE(matrix->isVisible()) << "children follow";
}

// Resolution menu.

TEST_F(StepSequencerPageTest, ResolutionMenuListsNoteValuesInColumnsOfEight) {
    // The record of opened menus is shared between tests, so it is emptied before and after. The
    // check for exactly one menu relies on that.
    qor_platform::resetMenus();
    set(*fx, Glaciate::kSeqResolution, 5.0f);
    set(*fx, Glaciate::kSeqLength, 1.0f);
    Velum::CStepSequencerDropdown* menu = page->getDropdown();
    ASSERT_EQ(menu->getEntryCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_STREQ(menu->getEntry(i)->getTitle(), Glaciate::kSequencerResolutionValues[size_t(i)].text);

    // The answer is queued before the press, since the menu runs to its end inside the mouse-down
    // call.
    qor_platform::scriptMenuChoice(8);
    matrix->setDirty(false);
    // The return value tells the caller not to send moves or a release for this click, as the menu
    // has already dealt with the whole gesture.
    EXPECT_EQ(press(menu, CPoint(150, 110), Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    const auto tracked = qor_platform::trackedMenus();
    ASSERT_EQ(tracked.size(), 1u);
    ASSERT_EQ(tracked[0].items.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // Entry 8 begins the second column, so the eight straight values stand beside the eight
        // triplets.
        EXPECT_EQ((tracked[0].items[size_t(i)].flags & MF_MENUBARBREAK) != 0, i == 8) << i;
        // The flags were recorded when the menu opened, so the check mark is still on the old
        // value, 5. The entry checks after the choice find it on 8.
        EXPECT_EQ((tracked[0].items[size_t(i)].flags & MF_CHECKED) != 0, i == 5) << i;
    }
    EXPECT_EQ(parameter(Glaciate::kSeqResolution)->getValue(), 8.0f);
    EXPECT_EQ(state().resolutionIndex, 8);
    // A length value of 1 means two groups: 2 x 4 = 8 steps in a straight resolution and 2 x 3 = 6
    // in a triplet one. The parameter did not change, but its text had to be renewed.
    EXPECT_STREQ(page->getLengthSlider()->getValueText(), "6") << "three steps a group now";
    EXPECT_TRUE(matrix->isDirty());
    EXPECT_TRUE(menu->isEntryChecked(8));
    EXPECT_FALSE(menu->isEntryChecked(5));
    qor_platform::resetMenus();
}

}  // namespace
}  // namespace glaciate_test
