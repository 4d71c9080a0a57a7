// The editor on a headless frame: the stepped transpose dial and its rounding,
// the controls and the Steps switch's mouse area, the system page's anti-alias
// check box, the shared image and a copy outliving its original.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/tonelift/CFXTonelift.h"
#include "effects/tonelift/CFXToneliftEditor.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/recording_context.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"

namespace tonelift_test {
namespace {

using namespace Tonelift;
using Velum::CPoint;
using Velum::CRect;

// Runs an effect and its editor on a headless frame. The tests change parameters through effect_
// and read the result from the views, or click the views and read the effect.
class ToneliftEditorTest : public editor_test::EditorFixture<CFXTonelift> {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The served image is 58 high, twice the 29 pixels of the Steps switch (161 to 190), and
        // as wide as the switch.
        serve({{"OnOff_Button.png", 32, 58}}, 700, 424);
    }
    CFXToneliftEditor* open() { return EditorFixture::open<CFXToneliftEditor>(); }
    void set(int32_t row, float v) { effect_->getParameter(row)->setValue(v); }
    float value(int32_t row) { return effect_->getParameter(row)->getValue(); }
    // Relies on the transpose dial being the first view the editor adds; if the order changes, the
    // cast gives null and the expectation reports it.
    CFXToneliftTransposeDial* dial(CFXToneliftEditor* editor) {
        auto* d = dynamic_cast<CFXToneliftTransposeDial*>(editor->getView(0));
        EXPECT_NE(d, nullptr);
        return d;
    }
    // Page 0 is the one page the editor offers, so the static cast relies on that index. The view
    // is added to the frame to have an owner and a place for its readout.
    CAdditionalSystemPageView* pageView(CFXToneliftEditor* editor) {
        auto* view = static_cast<CAdditionalSystemPageView*>(editor->createAdditionalSysPageView(0));
        frame()->addView(view);  // the frame releases it
        return view;
    }
};

TEST_F(ToneliftEditorTest, ControlsAndWhatTheyAreBoundTo) {
    CFXToneliftEditor* editor = open();
    struct Row {
        const char* type;
        int32_t parameter;
        CRect rect;
    };
    // The rows stand in the order in which the editor adds its views, since the loop pairs them by
    // index.
    const Row rows[] = {
        {"Velum_AnimKnob", kTranspose, {178, 116, 221, 159}},  // the transpose dial, see dial()
        {"Velum_TextEdit", kTranspose, {216, 168, 276, 182}},
        {"Velum_AnimKnob", kFine, {168, 243, 211, 286}},
        {"Velum_TextEdit", kFine, {210, 225, 270, 239}},
        {"Velum_AnimKnob", kMix, {279, 142, 419, 282}},
        {"Velum_TextEdit", kMix, {319, 267, 379, 281}},
        {"Velum_AnimKnob", kGrainSize, {478, 116, 521, 159}},
        {"Velum_TextEdit", kGrainSize, {422, 168, 482, 182}},
        {"Velum_AnimKnob", kFeedback, {488, 243, 531, 286}},
        {"Velum_TextEdit", kFeedback, {428, 225, 488, 239}},
        {"Velum_ActionButton", kTransposeSteps, {184, 161, 216, 190}},
    };
    // An assertion, so that the loop below does not run with an index past the last view.
    ASSERT_EQ(editor->getNbViews(), int64_t(std::size(rows))) << "Pitch Modifier has no control";
    for (size_t i = 0; i < std::size(rows); ++i) {
        auto* control = dynamic_cast<Velum::CControl*>(editor->getView(int64_t(i)));
        ASSERT_NE(control, nullptr) << i;
        // The dial is a class of its own, yet it has to answer to the name of the knob it is built
        // on.
        EXPECT_TRUE(control->isTypeOf(rows[i].type)) << i << " " << control->getClassName();
        // Compares pointers: a knob and its text field share one parameter object, so a change in
        // either reaches both.
        EXPECT_EQ(control->getParameter(), effect_->getParameter(rows[i].parameter)) << i;
        EXPECT_EQ(control->getViewSize(), rows[i].rect) << i;
    }
    EXPECT_EQ(dial(editor)->getStepParameter(), effect_->getParameter(kTransposeSteps));
    // One position for each whole semitone from -24 to 24, which makes 49 positions and 48
    // intervals.
    EXPECT_EQ(dial(editor)->getStepCount(), 49);
    EXPECT_STREQ(editor->getClassName(), "CFXToneliftEditor");
    EXPECT_TRUE(editor->isTypeOf("CViewContainer"));
}

TEST_F(ToneliftEditorTest, StepsOnRoundsTransposeHalfAwayFromZero) {
    open();
    struct Case {
        float before, after;
    };
    // The negative halves tell the rounding rules apart: -2.5 has to give -3, while rounding to
    // even or adding 0.5 and taking the floor would give -2. Steps is turned off before each value
    // so that the last call is a real switch from off to on.
    for (const Case c : {Case{3.5f, 4}, Case{-3.5f, -4}, Case{2.49f, 2}, Case{-2.5f, -3}, Case{23.7f, 24}}) {
        set(kTransposeSteps, 0);
        set(kTranspose, c.before);
        set(kTransposeSteps, 1);
        EXPECT_EQ(value(kTranspose), c.after) << c.before;
    }
    set(kTransposeSteps, 0);
    set(kTranspose, 2.7f);
    set(kTransposeSteps, 0);
    // Setting Steps to off while it is off already must not touch the value either.
    EXPECT_FLOAT_EQ(value(kTranspose), 2.7f) << "off keeps the value";
}

// A state stored with Steps on and a value the host left between semitones loads
// as it was stored, whatever Steps was before.
TEST_F(ToneliftEditorTest, AChunkLoadRoundsNothing) {
    open();
    set(kTransposeSteps, 1);
    // Setting Transpose with Steps on does not round the parameter. The rounding belongs to the
    // moment Steps is switched on, which is how such a state can come to be stored.
    effect_->getParameter(kTranspose)->setValue(3.7f);  // as host automation may leave it
    const void* data = nullptr;
    uint32_t size = 0;
    effect_->getChunk(&data, &size);
    // The bytes are copied because the effect is changed and loaded again several times below,
    // while this state has to stay the same.
    const std::vector<uint8_t> stored(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    set(kTransposeSteps, 0);
    set(kTranspose, -5.0f);
    ASSERT_TRUE(effect_->setChunk(stored.data(), int32_t(stored.size())));
    // The load takes Steps from 0 to 1, the very change that rounds elsewhere; 3.7 would then have
    // come back as 4.
    EXPECT_FLOAT_EQ(value(kTranspose), 3.7f);
    EXPECT_EQ(value(kTransposeSteps), 1.0f);
    EXPECT_TRUE(dial(static_cast<CFXToneliftEditor*>(effect_->createEditor()))->isSteppedKnob());
    // After the load, switching Steps on rounds again; a load that left Steps as it was too.
    for (int round = 0; round < 2; ++round) {
        set(kTransposeSteps, 0);
        set(kTranspose, 2.6f);
        set(kTransposeSteps, 1);
        // In the second round the load before it found Steps already on and changed nothing in it.
        // Whatever holds back the rounding during a load must be over by then, or 2.6 would stay.
        EXPECT_EQ(value(kTranspose), 3.0f) << round;
        ASSERT_TRUE(effect_->setChunk(stored.data(), int32_t(stored.size())));
        set(kTransposeSteps, 1);
    }
}

TEST_F(ToneliftEditorTest, SteppedDialShowsAndWritesWholeSemitones) {
    CFXToneliftEditor* editor = open();
    CFXToneliftTransposeDial* d = dial(editor);
    ASSERT_EQ(value(kTransposeSteps), 1.0f) << "on by default";
    EXPECT_TRUE(d->isSteppedKnob());
    set(kTranspose, 3.4f);
    // The dial's position is (semitones + 24) / 48. The parameter holds 3.4, but the stepped dial
    // shows 3, and so 27 / 48 = 0.5625.
    EXPECT_FLOAT_EQ(d->getValue(), 27.0f / 48.0f) << "the position of 3";
    CPoint start(199, 137);
    d->onMouseDown(start, Velum::kLButton);
    // Sixteen moves upwards from y 136 to 91, each followed by a check, so a fraction written
    // halfway through the drag is caught as well as one at its end.
    for (int y = 136; y > 90; y -= 3) {
        CPoint at(199, y);
        d->onMouseMoved(at, Velum::kLButton);
        const float v = value(kTranspose);
        EXPECT_EQ(v, std::round(v)) << y;
        EXPECT_GE(v, -24.0f);
        EXPECT_LE(v, 24.0f);
    }
    EXPECT_GT(value(kTranspose), 3.4f);
    CPoint end(199, 90);
    d->onMouseUp(end, 0);
    // Off: the knob moves continuously.
    set(kTransposeSteps, 0);
    EXPECT_FALSE(d->isSteppedKnob());
    set(kTranspose, 3.4f);
    // With Steps off the same 3.4 is shown as it is: 27.4 / 48, about 0.571.
    EXPECT_FLOAT_EQ(d->getValue(), 27.4f / 48.0f);
}

TEST_F(ToneliftEditorTest, TheStepsSwitchReactsOnlyInItsMiddle) {
    CFXToneliftEditor* editor = open();
    // All four points lie inside the switch's rectangle (184, 161, 216, 190) but outside the part
    // that takes clicks: upper left, left, bottom and right. Steps has to stay on after each.
    for (CPoint p : {CPoint(188, 165), CPoint(191, 175), CPoint(200, 183), CPoint(209, 170)}) {
        editor->onMouseDown(p, Velum::kLButton);
        editor->onMouseUp(p, 0);
        EXPECT_EQ(value(kTransposeSteps), 1.0f) << p.x << "," << p.y;
    }
    CPoint middle(200, 175);
    // The clicks go to the editor and not to the control, so finding the view under the mouse is
    // part of what is tested.
    editor->onMouseDown(middle, Velum::kLButton);
    editor->onMouseUp(middle, 0);
    EXPECT_EQ(value(kTransposeSteps), 0.0f);
}

TEST_F(ToneliftEditorTest, TheAntiAliasBoxTogglesWithAnyButton) {
    CFXToneliftEditor* editor = open();
    // The count and the index have to agree: with one page, index 0 gives a view and index 1 gives
    // null.
    EXPECT_EQ(editor->getAdditionalSysPageViewCount(), 1);
    EXPECT_EQ(editor->createAdditionalSysPageView(1), nullptr);
    CAdditionalSystemPageView* view = pageView(editor);
    EXPECT_EQ(view->getViewSize(), CRect(175, 150, 425, 172));
    // The box is 12 by 12 pixels and starts 5 pixels to the right of the caption, on the same top
    // line.
    EXPECT_EQ(view->getBoxRect(), CRect(232, 150, 244, 162));
    EXPECT_EQ(view->getCaptionRect(), CRect(175, 150, 227, 162));
    bool on = effect_->isAntiAliasOn();
    // Three clicks are an odd number, so the option ends up opposite to where it began; on follows
    // it from click to click.
    for (int buttons : {int(Velum::kLButton), int(Velum::kRButton), int(Velum::kMButton)}) {
        CPoint at(238, 156);
        EXPECT_EQ(view->onMouseDown(at, buttons), Velum::kMouseEventHandled);
        EXPECT_NE(effect_->isAntiAliasOn(), on) << buttons;
        on = effect_->isAntiAliasOn();
        EXPECT_EQ(view->isAntiAliasShown(), on);
    }
    // The right and bottom edges do not belong to the box: x 244 and y 162 are its far bounds and
    // already miss. A miss is still reported as handled, as is a click on the caption.
    for (CPoint p : {CPoint(244, 156), CPoint(238, 162), CPoint(200, 156)}) {
        EXPECT_EQ(view->onMouseDown(p, Velum::kLButton), Velum::kMouseEventHandled);
        EXPECT_EQ(effect_->isAntiAliasOn(), on) << p.x << "," << p.y;
    }
    // The click toggles the effect's own state, not the one shown.
    effect_->setAntiAlias(!on);
    CPoint box(238, 156);
    view->onMouseDown(box, Velum::kLButton);
    // The option was switched behind the view's back to the opposite of on, so toggling the
    // effect's state returns it to on. Toggling the state shown last would have left it at the
    // opposite.
    EXPECT_EQ(effect_->isAntiAliasOn(), on);
}

TEST_F(ToneliftEditorTest, TheBoxShowsTheOptionInReadoutAndDrawing) {
    CAdditionalSystemPageView* view = pageView(open());
    CPoint box(238, 156), caption(200, 156);
    for (bool on : {true, false}) {
        // Clicks when needed to reach the wanted state, so the test does not depend on the
        // option's default.
        if (view->isAntiAliasShown() != on) view->onMouseDown(box, Velum::kLButton);
        view->onMouseMoved(box, 0);
        EXPECT_EQ(frame()->readout, on ? "Anti Alias: On" : "Anti Alias: Off");
        view->onMouseMoved(caption, 0);
        // The readout belongs to the box: moving onto the caption clears it although the mouse is
        // still inside the view, and leaving the view clears it as well.
        EXPECT_EQ(frame()->readout, "");
        view->onMouseMoved(box, 0);
        view->onMouseExited(box, 0);
        EXPECT_EQ(frame()->readout, "");
        drawing_test::RecordingContext context;
        view->paint(context);
        // Two drawing calls in a fixed order, the caption and then the box, which the indices
        // below rely on.
        ASSERT_EQ(context.drawn.size(), 2u);
        EXPECT_EQ(context.drawn[0].text, "Anti Alias");
        EXPECT_EQ(context.drawn[0].fontStyle, 1);
        // The box rectangle drawn in by half a pixel on each side: 232 becomes 232.5 and 244
        // becomes 243.5.
        EXPECT_EQ(context.drawn[1].rect, CRect(232.5, 150.5, 243.5, 161.5));
        EXPECT_EQ(context.drawn[1].style, on ? Velum::kDrawFilledAndStroked : Velum::kDrawStroked) << on;
        // The fill colour is set in both states, so the draw style alone decides whether the box
        // looks checked.
        EXPECT_EQ(context.drawn[1].fill, Velum::CColor(161, 163, 193, 120));
    }
    CPoint none(0, 0);
    EXPECT_EQ(view->onMouseUp(none, 0), Velum::kMouseEventNotImplemented);
    EXPECT_EQ(view->onMouseEntered(none, 0), Velum::kMouseEventNotImplemented);
}

TEST_F(ToneliftEditorTest, TwoInstancesShareTheImage) {
    // The helper gets a way to make further effects and the address of the global image pointer,
    // so it can read the pointer again as editors come and go.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return std::make_unique<CFXTonelift>(); },
                                                         {{&gOnOffButtonImage, "OnOff_Button.png"}});
}

TEST_F(ToneliftEditorTest, ACopyTakesItsOwnReferenceAndOutlivesItsOriginal) {
    CFXToneliftEditor* editor = open();
    // Taken with one editor open, this is the number the count has to return to once both copies
    // are gone.
    const int references = gOnOffButtonImage->getNbReference();
    auto* original = static_cast<CFXToneliftEditor*>(editor->newCopy());
    // A copy of a copy, so that the view made last comes from one that is about to be released.
    auto* copy = static_cast<CFXToneliftEditor*>(original->newCopy());
    EXPECT_GT(gOnOffButtonImage->getNbReference(), references + 1);
    EXPECT_EQ(copy->getNbViews(), editor->getNbViews());
    // Released before the parameters change, so that the rounding and the drawing below would run
    // into any tie the remaining copy still had to it.
    original->forget();
    set(kTranspose, 5.4f);
    set(kTransposeSteps, 0);
    set(kTransposeSteps, 1);
    EXPECT_EQ(value(kTranspose), 5.0f);
    draw(copy);
    copy->forget();
    // The same count as at the start means that the copies gave back as many references as they
    // took.
    EXPECT_EQ(gOnOffButtonImage->getNbReference(), references);
}

// A host thread loading chunks and switching Transpose Steps while the GUI redraws.
TEST_F(ToneliftEditorTest, ChunkLoadsOnAHostThreadDuringRedraws) {
    CFXToneliftEditor* editor = open();
    whileAHostThreadLoadsChunks(
        100,
        [&](int i) {
            // The values run from 0.5 to 6.5 and are halves throughout, so Transpose is off the
            // semitone grid each time Steps goes on. The remainder by 2 switches Steps on and off
            // in turn.
            effect_->getParameter(kTranspose)->setValue(float(i % 7) + 0.5f);
            effect_->getParameter(kTransposeSteps)->setValue(float(i % 2));
        },
        [&](int) { draw(editor); });
    frame()->idle();
    set(kTransposeSteps, 0);
    set(kTransposeSteps, 1);
    EXPECT_TRUE(dial(editor)->isSteppedKnob());
    // The value left by the other thread depends on timing. The test therefore switches Steps off
    // and on once more and asks for a whole number, not for a particular one.
    EXPECT_EQ(value(kTranspose), std::round(value(kTranspose)));
}

}  // namespace
}  // namespace tonelift_test
