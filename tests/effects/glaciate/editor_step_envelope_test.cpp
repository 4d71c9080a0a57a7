// The Glaciate step editors over the engine's step tables: levels by polarity,
// layout, the Pitch label strip, mouse edits, the step clipboard and the menu.
#include <thread>

#include "effects/glaciate/editor/CFreezStepEnvelope.h"
#include "tests/effects/glaciate/envelope_editor_fixture.h"

namespace glaciate_editor_test {
namespace {

using libFX::GUI::StepEnvelopeEditor;
using Velum::CFreezStepEnvelope;

// A 330 x 100 editor: 16 columns of 18.75 pixels, 20.75 apart; on the Pitch page the
// bars end at 84 and the labels lie in 85..99.
class StepEditorTest : public EditorTest {
protected:
    // The view gets the step-count parameter of its own envelope, and the last argument turns on
    // the label strip for envelope 1. The model is the engine's table, so an edit made through the
    // view shows up in level() at once.
    CFreezStepEnvelope* makeView(int envelope) {
        auto* view = new CFreezStepEnvelope(CRect(0, 0, 330, 100), envelope,
                                            fx->getParameter(Glaciate::envelopeRow(envelope, Glaciate::kEnvNumSteps)),
                                            envelope == 1);
        mount(view);
        view->setModel(table(envelope));
        return view;
    }
    BlockTable* table(int envelope) { return fx->engine()->getStepTable(envelope); }
    float level(int envelope, unsigned step) { return table(envelope)->entry(step)->level; }
    void setLevel(int envelope, unsigned step, float v) { table(envelope)->entry(step)->level = v; }
    // 5 pixels into a column stays inside the bar for 16 steps: column 3 starts at 62.25 and ends
    // at 81, and this gives 67.25.
    static double columnX(int column) { return column * 20.75 + 5.0; }
};

// Over a height of 100, polarity 0 runs from 1 at the top to 0, polarity 1 from 0 to 1, and
// polarity 2 from 1 to -1, so an offset of 25 gives 0.75, 0.25 and 0.5. Offsets above or below the
// area are held at its edges.
TEST_F(StepEditorTest, LevelAtByPolarity) {
    struct Row {
        double offset;
        float levels[3];  // polarity 0, 1, 2
    };
    const Row rows[] = {
        {-10, {1.0f, 0.0f, 1.0f}}, {0, {1.0f, 0.0f, 1.0f}},    {25, {0.75f, 0.25f, 0.5f}},
        {50, {0.5f, 0.5f, 0.0f}},  {100, {0.0f, 1.0f, -1.0f}}, {120, {0.0f, 1.0f, -1.0f}},
    };
    for (int polarity = 0; polarity < 3; ++polarity) {
        BlockTable model;
        model.init(256);
        model.mode = polarity;
        StepEnvelopeEditor view(CRect(0, 0, 330, 100), nullptr);
        view.setModel(&model);
        for (const Row& r : rows)
            EXPECT_FLOAT_EQ(view.levelAt(r.offset), r.levels[polarity])
                << "polarity " << polarity << " offset " << r.offset;
        // The table is a plain local that needs init() before use and free() once per pass, after
        // the last call that reads it through the view.
        model.free();
    }
}

TEST_F(StepEditorTest, BarsGrowFromTheirPolaritysBase) {
    struct Case {
        int polarity;
        float level;
        double inside, outside;  // y inside and outside the bar of column 0 (area 0..100)
    };
    // At level 0.5, polarity 0 fills 50 to 100 from the bottom and polarity 1 fills 0 to 50 from
    // the top. Polarity 2 fills from the middle: 25 to 50 for 0.5, and 50 to 75 for -0.5. The
    // points 80, 20, 37 and 63 lie well within these ranges.
    const Case cases[] = {
        {0, 0.5f, 80, 20}, {1, 0.5f, 20, 80}, {2, 0.5f, 37, 63}, {2, 0.5f, 37, 12}, {2, -0.5f, 63, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "polarity " << c.polarity << " level " << c.level << " y " << c.outside);
        BlockTable model;
        model.init(256);
        model.mode = c.polarity;
        model.entry(0)->level = c.level;
        StepEnvelopeEditor view(CRect(0, 0, 330, 100), nullptr);
        view.setModel(&model);
        envelope_test::PixelCanvas canvas(330, 100);
        view.draw(&canvas.context);
        // Reads the alpha byte, the fourth of the pixel at x = 9, about the middle of column 0,
        // whose width is 18.75.
        auto alpha = [&](double y) { return int(canvas.pixels[(size_t(y) * 330 + 9) * 4 + 3]); };
        EXPECT_GT(alpha(c.outside), 0) << "the column background";
        // The bar lies over the column background, so its alpha must be clearly higher; the margin
        // of 10 keeps rounding or edge blending from passing as a bar.
        EXPECT_GT(alpha(c.inside), alpha(c.outside) + 10);
        model.free();
    }
}

TEST_F(StepEditorTest, ColumnsFollowTheStepCount) {
    struct Case {
        float steps;
        double width;  // of a column
    };
    // The widths follow from 330 pixels less 2 for each gap between columns: (330 - 2) / 2 = 164,
    // (330 - 30) / 16 = 18.75 and (330 - 62) / 32 = 8.375.
    const Case cases[] = {{2, 164.0}, {16, 18.75}, {32, 8.375}};
    CFreezStepEnvelope* view = makeView(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        set(*fx, Glaciate::kPitchEnvNumSteps, c.steps);
        EXPECT_EQ(table(1)->stepsPerCycle(), uint32_t(c.steps)) << "the engine applies the count";
        EXPECT_TRUE(view->applyPendingDirty()) << "the count change marks the view";
        envelope_test::PixelCanvas canvas(330, 100);
        view->draw(&canvas.context);
        EXPECT_DOUBLE_EQ(view->getFirstColumn().getWidth(), c.width);
        EXPECT_DOUBLE_EQ(view->getFirstColumn().bottom, 84.0);
        EXPECT_FLOAT_EQ(view->getColumnPitch(), float(c.width + 2.0));
        EXPECT_DOUBLE_EQ(view->getLabelRect().top, 85.0);
        EXPECT_DOUBLE_EQ(view->getLabelRect().bottom, 99.0);
        EXPECT_DOUBLE_EQ(view->getLabelRect().getWidth(), c.width);
        // Pitch times count is 332 in all three cases, because the last column owns a gap too.
        // Offset 331 therefore still finds the last step, while 332 finds none.
        EXPECT_EQ(view->entryAt((c.width + 2.0) * c.steps - 1.0), table(1)->entry(unsigned(c.steps) - 1))
            << "the gap after a column belongs to it";
        EXPECT_EQ(view->entryAt((c.width + 2.0) * c.steps), nullptr) << "past the last column";
    }
}

TEST_F(StepEditorTest, PitchLabelDragsInSemitones) {
    struct Case {
        double dy;  // upwards
        float level;
        const char* readout;
        const char* label;
    };
    // 250 pixels span the 36 semitones from the centre line, and the level lands on whole
    // semitones. 100 pixels are 14.4 semitones and give 14, -7 are -1.008 and give -1, and 3 are
    // 0.43 and give 0. 400 is held at 36.
    const Case cases[] = {
        {250, 1.0f, "Pitch: +36", "36"},       {-250, -1.0f, "Pitch: -36", "-36"},  {400, 1.0f, "Pitch: +36", "36"},
        {100, 14.0f / 36, "Pitch: +14", "14"}, {-7, -1.0f / 36, "Pitch: -1", "-1"}, {3, 0.0f, "Pitch: +0", "-"},
    };
    CFreezStepEnvelope* view = makeView(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        // The drag is relative to the level at the press, so the step goes back to the centre line
        // for each case.
        setLevel(1, 3, 0.0f);
        EXPECT_EQ(press(view, columnX(3), 92, Velum::kLButton), Velum::kMouseEventHandled);
        EXPECT_EQ(view->getDraggedLabel(), 3);
        // Screen y grows downwards, hence the minus sign. Most of these targets lie far outside
        // the label strip, yet the drag stays with label 3 and does not turn into an edit of the
        // bars.
        move(view, columnX(3), 92 - c.dy, Velum::kLButton);
        EXPECT_FLOAT_EQ(level(1, 3), c.level);
        EXPECT_EQ(frame->readout, c.readout);
        release(view, columnX(3), 92 - c.dy);
        EXPECT_EQ(view->getDraggedLabel(), -1);
        char text[16];
        CFreezStepEnvelope::formatPitchLabel(level(1, 3), text, 16);
        EXPECT_STREQ(text, c.label);
    }
    // The neighbours are still at 0, so none of the drags spilled into another column.
    EXPECT_EQ(level(1, 2), 0.0f);
    EXPECT_EQ(level(1, 4), 0.0f);
}

TEST_F(StepEditorTest, PitchLabelTexts) {
    struct Case {
        float level;
        const char* text;
    };
    // The text is the level times 36 when that is a whole number: 0.25 gives 9. A level between
    // semitones, such as 0.3 with 10.8, shows a dash, and so does 0.
    const Case cases[] = {{0.0f, "-"},  {1.0f / 36, "1"}, {0.5f / 36, "-"}, {-12.0f / 36, "-12"},
                          {1.0f, "36"}, {0.25f, "9"},     {0.3f, "-"},      {-1.0f, "-36"}};
    for (const Case& c : cases) {
        char text[16];
        CFreezStepEnvelope::formatPitchLabel(c.level, text, 16);
        EXPECT_STREQ(text, c.text) << c.level;
    }
}

TEST_F(StepEditorTest, MouseEditsAndReadouts) {
    CFreezStepEnvelope* time = makeView(0);
    // A left drag in the bars follows the pointer column by column.
    press(time, columnX(1), 25, Velum::kLButton);
    // The bars of this editor use the full height of 100, so y = 25 means 1 - 25 / 100 = 0.75.
    EXPECT_FLOAT_EQ(level(0, 1), 0.75f);
    EXPECT_EQ(frame->readout, "Level: 75.00%");
    move(time, columnX(2), 50, Velum::kLButton);
    EXPECT_FLOAT_EQ(level(0, 2), 0.5f);
    release(time, columnX(2), 50);
    // The entry being edited is held from the press to the release and must be let go here, or
    // later moves would still have a step to write to.
    EXPECT_EQ(time->getCurrentEntry(), nullptr);

    // A hover shows the level without changing it.
    setLevel(0, 5, 0.5f);
    // At y = 10 an edit would write 0.9. The read-out shows the stored 0.5, so a move without a
    // button reads the level and leaves it alone.
    move(time, columnX(5), 10, 0);
    EXPECT_EQ(frame->readout, "Level: 50.00%");
    EXPECT_FLOAT_EQ(level(0, 5), 0.5f);

    // A middle click zeroes a level.
    press(time, columnX(5), 10, Velum::kMButton);
    EXPECT_EQ(level(0, 5), 0.0f);
    EXPECT_EQ(frame->readout, "Level: 0.00%");

    CFreezStepEnvelope* pitch = makeView(1);
    // Emptied so that the next read-out can only come from the pitch editor.
    frame->readout.clear();
    // 0.5 x 36 = 18 semitones; the sign is written out in the read-out for positive values too.
    setLevel(1, 6, 0.5f);
    move(pitch, columnX(6), 92, 0);
    EXPECT_EQ(frame->readout, "Pitch: +18");
    setLevel(1, 6, -0.5f);
    move(pitch, columnX(6), 92, 0);
    EXPECT_EQ(frame->readout, "Pitch: -18");
    press(pitch, columnX(6), 92, Velum::kMButton);
    EXPECT_EQ(level(1, 6), 0.0f) << "a middle click on a label sets the centre line";
    // In the bars of the Pitch editor the level runs from 1 at the top to -1 at the bottom.
    press(pitch, columnX(7), 21, Velum::kLButton);
    // The bars end at 84, so the centre line is at 42 and y = 21 lies halfway up: 1 - 21 / 42 =
    // 0.5.
    EXPECT_FLOAT_EQ(level(1, 7), 0.5f);
}

TEST_F(StepEditorTest, MenuActionsByPolarity) {
    struct Case {
        int envelope;
        int entry;
        float first, last, beyond;  // steps 0, 15 and 200 afterwards
    };
    // Before: step k holds 0.1 k / 16 for k < 16, step 200 holds 0.3.
    const Case cases[] = {
        {0, kMenuFlip, 1.0f, 1.0f - 0.1f * 15 / 16, 0.7f},
        {1, kMenuFlip, 0.0f, -0.1f * 15 / 16, -0.3f},
        {0, kMenuReverse, 0.1f * 15 / 16, 0.0f, 0.3f},
        {1, kMenuReset, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "envelope " << c.envelope << " entry " << c.entry);
        CFreezStepEnvelope* view = makeView(c.envelope);
        // The engine's table outlives the views, so the ramp is written again for each case.
        for (unsigned k = 0; k < 16; ++k) setLevel(c.envelope, k, 0.1f * float(k) / 16);
        setLevel(c.envelope, 200, 0.3f);
        menuClick(view, columnX(4), 10, c.entry);
        EXPECT_FLOAT_EQ(level(c.envelope, 0), c.first);
        EXPECT_FLOAT_EQ(level(c.envelope, 15), c.last);
        EXPECT_FLOAT_EQ(level(c.envelope, 200), c.beyond);
        frame->removeView(view, true);
    }
    BlockTable* t = table(2);
    t->mode = 1;
    CFreezStepEnvelope* view = makeView(2);
    setLevel(2, 9, -0.25f);
    menuClick(view, columnX(4), 10, kMenuFlip);
    // The mirror image of -0.25 about -0.5 is -1 + 0.25 = -0.75.
    EXPECT_FLOAT_EQ(level(2, 9), -0.75f) << "polarity 1 flips about -0.5";
}

TEST_F(StepEditorTest, ResetZeroesAllLevels) {
    CFreezStepEnvelope* view = makeView(0);
    for (unsigned k = 0; k < table(0)->count(); ++k) setLevel(0, k, 0.5f);
    menuClick(view, columnX(0), 10, kMenuReset);
    // The fill above runs to count(), so this makes sure that all 256 steps, and not a shorter
    // table, were filled and then checked.
    ASSERT_EQ(table(0)->count(), 256u);
    for (unsigned k = 0; k < 256; ++k) ASSERT_EQ(level(0, k), 0.0f) << k;
}

TEST_F(StepEditorTest, PastedLevelsTakeTheTargetsPolarity) {
    CFreezStepEnvelope* pitch = makeView(1);
    CFreezStepEnvelope* time = makeView(0);
    // The pattern mixes signs and includes both ends of the range, so a paste that drops, forces
    // or keeps the sign gives a different result each time.
    const float pattern[] = {-0.5f, 0.25f, -1.0f, 1.0f};
    set(*fx, Glaciate::kPitchEnvNumSteps, 4);
    for (unsigned k = 0; k < 4; ++k) setLevel(1, k, pattern[k]);
    menuClick(pitch, columnX(0), 10, kMenuCopy);
    EXPECT_EQ(Glaciate::envelopeClipboard().kind, Glaciate::EnvelopeClipboard::kSteps);
    // The clipboard takes the source's cycle of four steps and not its full table.
    EXPECT_EQ(Glaciate::envelopeClipboard().stepCount, 4u);

    // Step 4 is the first one after the copied four, so a paste that writes one step too many is
    // caught here.
    setLevel(0, 4, 0.125f);
    menuClick(time, columnX(0), 10, kMenuPaste);
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Copy", "Paste (Pitch)", "-", "Flip", "Reverse", "-", "Reset"}));
    for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(level(0, k), std::fabs(pattern[k])) << k;
    EXPECT_FLOAT_EQ(level(0, 4), 0.125f) << "only the copied steps";
    EXPECT_EQ(table(0)->stepsPerCycle(), 16u) << "the Step Count parameter keeps ruling the count";

    table(3)->mode = 1;
    CFreezStepEnvelope* misc = makeView(3);
    menuClick(misc, columnX(0), 10, kMenuPaste);
    // Polarity 1 stores its levels as negative numbers on paste: -0.5, 0.25, -1, 1 become -0.5,
    // -0.25, -1, -1.
    for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(level(3, k), -std::fabs(pattern[k])) << k;

    // The source is zeroed first, so the pattern can only come back if the clipboard holds its own
    // copy of the levels.
    for (unsigned k = 0; k < 4; ++k) setLevel(1, k, 0.0f);
    menuClick(pitch, columnX(0), 10, kMenuPaste);
    for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(level(1, k), pattern[k]) << "a bipolar target keeps the sign";

    // A curve on the clipboard cannot be pasted as steps.
    Glaciate::copyCurveToClipboard(*fx->engine()->getEnvelope(0), 0);
    menuClick(time, columnX(0), 10, kMenuPaste);
    EXPECT_EQ(lastMenu()[1], "Paste (disabled)");
    // The 0.5 is left from the first paste, the absolute value of -0.5, and shows that choosing
    // the disabled entry changed nothing.
    EXPECT_FLOAT_EQ(level(0, 0), 0.5f);
}

TEST_F(StepEditorTest, PlayingStepReachesTheFrameAtIdleOnly) {
    CFreezStepEnvelope* view = makeView(0);
    // Marks left over from mounting and setting the model have to be cleared, or they would be
    // counted as the work of setPlayingStep().
    view->applyPendingDirty();
    frame->idle();  // draws and empties the pending list
    ASSERT_EQ(frame->getPendingRects().getCount(), 0);
    // The step is set on another thread and joined before anything is read. The view may just
    // record a mark there; the rectangle appears when applyPendingDirty() runs on this thread.
    std::thread audio([&] { view->setPlayingStep(3.7); });
    audio.join();
    EXPECT_FLOAT_EQ(view->getPlayingStep(), 3.7f);
    EXPECT_EQ(frame->getPendingRects().getCount(), 0) << "no dirty rectangle from the audio thread";
    EXPECT_TRUE(view->applyPendingDirty());
    EXPECT_EQ(frame->getPendingRects().getCount(), 1);
    // 3.7 and 3.9 both fall in column 3, so there is nothing to redraw and no new mark.
    view->setPlayingStep(3.9);
    EXPECT_FALSE(view->applyPendingDirty()) << "the same column stays lit";

    CFreezStepEnvelope unset(CRect(0, 0, 100, 50), 2, nullptr, false);
    unset.setPlayingStep(5.0);
    EXPECT_EQ(unset.getPlayingStep(), -1.0f) << "no model";
}

TEST_F(StepEditorTest, PatternMessageRelaysOut) {
    CFreezStepEnvelope* view = makeView(0);
    set(*fx, Glaciate::kTimeEnvNumSteps, 4);
    EXPECT_EQ(view->notify(nullptr, libFX::GUI::NotifyStepEnvelopePatternChanged), 1);
    // Four columns leave three gaps of 2 pixels, hence the 6: 324 / 4 = 81.
    EXPECT_DOUBLE_EQ(view->getFirstColumn().getWidth(), (330.0 - 6.0) / 4);
    // The copy has the same characters at another address. A sender must therefore pass the
    // constant itself, as an equal string is not recognised.
    const std::string copy = libFX::GUI::NotifyStepEnvelopePatternChanged;
    EXPECT_EQ(view->notify(nullptr, copy.c_str()), 0) << "compared by identity";
}

}  // namespace
}  // namespace glaciate_editor_test
