// The editor on a headless frame: one control per parameter at its place, the
// type selectors, the auto-off switch's mouse area, the system page's auto-off
// dial, the shared images and a copy outliving its original.
#include <gtest/gtest.h>

#include <set>

#include "effects/groovewear/CFXVinylSimulatorEditor.h"
#include "groovewear_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/recording_context.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"

namespace groovewear_test {
namespace {

using namespace Groovewear;
using Velum::CFXVinylSimulatorEditor;
using Velum::CPoint;
using Velum::CRect;
using Velum::CTypeSwitch;

class GroovewearEditorTest : public editor_test::EditorFixture<CFXVinylSimulator> {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Each strip is as wide as its control and as high as all its states stacked: the dial has
        // 65 frames of 15 pixels, the dip switch two of 22, the on/off button two of 29, the
        // pre/post button two of 18 and the button bar four rows of 18.
        serve({{"MiniDial.png", 15, 15 * 65},
               {"HorizDip.png", 16, 44},
               {"OnOff_Button.png", 32, 58},
               {"ButtonPrePost.png", 29, 36},
               {"ButtonBar1234.png", 66, 72}},
              700, 500);
    }
    CFXVinylSimulatorEditor* open() { return EditorFixture::open<CFXVinylSimulatorEditor>(); }
    float value(int row) { return effect_->getParameter(row)->getValue(); }
    // The system page view, attached to (and released by) the window's frame.
    CAdditionalSystemPageView* pageView(CFXVinylSimulatorEditor* editor) {
        auto* view = static_cast<CAdditionalSystemPageView*>(editor->createAdditionalSysPageView(0));
        frame()->addView(view);
        return view;
    }
    // Paints the view and returns the sweep of the ring in degrees. The paint records three items
    // in order: the caption, the full ring and, last, the part that shows the time, whose b is the
    // sweep.
    static float sweep(CAdditionalSystemPageView* view) {
        drawing_test::RecordingContext context;
        view->paint(context);
        EXPECT_EQ(context.drawn.size(), 3u);
        return context.drawn.back().b;
    }
};

TEST_F(GroovewearEditorTest, OneControlPerParameterAtItsPlace) {
    CFXVinylSimulatorEditor* editor = open();
    enum Kind { kSwitch, kBig, kKnob, kSmall, kSelector };
    struct Row {
        int parameter;
        Kind kind;
        // The address of the shared image pointer, so the bitmap is looked up only at the
        // comparison.
        Velum::CBitmap** image;
        CRect rect;
    };
    Velum::CBitmap** normal = &Velum::gNormalDialImage;
    // The rows stand in the order in which the editor holds its controls, because row i is
    // compared with the i-th view that is not a value text. Rectangles are left, top, right,
    // bottom.
    const Row layout[] = {
        {kAutoOff, kSwitch, &gOnOffButtonImage, {646, 48, 678, 77}},
        {kMix, kBig, &Velum::gBigDialImage, {278, 188, 418, 328}},
        {kTone, kKnob, normal, {197, 111, 240, 154}},
        {kHorn, kSmall, &gMiniDialImage, {246, 136, 261, 151}},
        {kDistortion, kKnob, normal, {457, 111, 500, 154}},
        {kVintage, kSmall, &gMiniDialImage, {436, 136, 451, 151}},
        {kInput, kSwitch, &gHorizDipImage, {340, 383, 356, 405}},
        {kHumAmount, kKnob, normal, {197, 353, 240, 396}},
        {kHumType, kSwitch, &gHorizDipImage, {273, 355, 289, 377}},
        {kHumPre, kSwitch, &gPrePostImage, {204, 399, 233, 417}},
        {kRumble, kKnob, normal, {457, 353, 500, 396}},
        {kRumbleType, kSwitch, &gHorizDipImage, {413, 355, 429, 377}},
        {kRumblePre, kSwitch, &gPrePostImage, {464, 399, 493, 417}},
        {kEngine, kKnob, normal, {500, 277, 543, 320}},
        {kEngineSpeed, kSwitch, &gHorizDipImage, {443, 291, 459, 313}},
        {kNoiseAmount, kKnob, normal, {500, 187, 543, 230}},
        {kNoiseType, kSmall, &gMiniDialImage, {478, 205, 493, 220}},
        {kNoisePre, kSwitch, &gPrePostImage, {545, 201, 574, 219}},
        {kAge, kKnob, normal, {327, 80, 370, 123}},
        {kAgeOffset, kSmall, &gMiniDialImage, {379, 102, 394, 117}},
        {kCrackleAmount, kKnob, normal, {155, 187, 198, 230}},
        {kCrackleLowCut, kSmall, &gMiniDialImage, {186, 234, 201, 249}},
        {kCrackleType, kSelector, &gButtonBarImage, {202, 205, 268, 223}},
        {kCracklePre, kSwitch, &gPrePostImage, {124, 201, 153, 219}},
        {kScratchAmount, kKnob, normal, {155, 277, 198, 320}},
        {kScratchLowCut, kSmall, &gMiniDialImage, {186, 262, 201, 277}},
        {kScratchType, kSelector, &gButtonBarImage, {202, 286, 268, 304}},
        {kScratchPre, kSwitch, &gPrePostImage, {124, 291, 153, 309}},
    };
    std::vector<Velum::CView*> controls;
    int texts = 0;
    for (int64_t i = 0; i < editor->getNbViews(); ++i) {
        Velum::CView* v = editor->getView(i);
        // Value texts are only counted and left out of the list, so wherever they stand among the
        // views they do not shift the row index.
        if (v->isTypeOf("Velum_TextEdit"))
            ++texts;
        else
            controls.push_back(v);
    }
    // This has to stop the test on a mismatch, since the loop below indexes the layout by control
    // and would run past its end.
    ASSERT_EQ(controls.size(), 28u);
    // Ten texts are one for the big mix knob and nine for the normal knobs; small dials have none.
    EXPECT_EQ(texts, 10) << "a value text under each big and normal knob";
    std::set<int> seen;
    for (size_t i = 0; i < controls.size(); ++i) {
        const Row& row = layout[i];
        Velum::CView* v = controls[i];
        Halyard::ParameterProperty* p = nullptr;
        Velum::CBitmap* image = v->getBackground();
        if (row.kind == kSelector) {
            auto* selector = dynamic_cast<CTypeSwitch*>(v);
            ASSERT_NE(selector, nullptr) << i;
            p = selector->getParameter();
            // A selector keeps its image as a strip of its own, so the view's background is not
            // the one to compare.
            image = selector->getStrip();
        } else {
            auto* control = dynamic_cast<Velum::CControl*>(v);
            ASSERT_NE(control, nullptr) << i;
            p = control->getParameter();
            EXPECT_EQ(v->isTypeOf("Velum_ActionButton"), row.kind == kSwitch) << i;
            EXPECT_EQ(v->isTypeOf("Velum_AnimKnob"), row.kind != kSwitch) << i;
        }
        EXPECT_EQ(p, effect_->getParameter(row.parameter)) << i;
        seen.insert(row.parameter);
        EXPECT_EQ(image, *row.image) << i;
        EXPECT_EQ(v->getViewSize(), row.rect) << i;
    }
    // The set drops duplicates, so this count shows that the 28 rows cover every parameter once.
    EXPECT_EQ(seen.size(), size_t(kParameterCount));
    EXPECT_STREQ(editor->getClassName(), "CFXVinylSimulatorEditor");
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_FALSE(editor->isTypeOf("CControl"));
}

TEST_F(GroovewearEditorTest, SelectorPicksTheCellUnderALeftClick) {
    // Opening an editor loads the shared images, which the selector built below needs.
    open();
    CTypeSwitch selector(CRect(202, 286, 268, 304), effect_->getParameter(kScratchType), gButtonBarImage);
    EXPECT_EQ(selector.getCellWidth(), 16);
    struct Case {
        int offset, position;
    };
    // The strip is 66 pixels wide and has four cells, and 66 / 4 is cut to 16. Offset 31 falls in
    // cell 31 / 16 = 1. Offsets 64 and 65 would give cell 4 and are held at 3.
    for (const Case c : {Case{16, 1}, Case{32, 2}, Case{48, 3}, Case{0, 0}, Case{64, 3}, Case{31, 1}, Case{65, 3}}) {
        CPoint at(202 + c.offset, 295);
        EXPECT_EQ(selector.onMouseDown(at, Velum::kLButton), Velum::kMouseEventHandled);
        EXPECT_EQ(selector.getPosition(), c.position) << c.offset;
        EXPECT_EQ(value(kScratchType), float(c.position)) << c.offset;
    }
    // The other buttons are reported as handled but pick nothing: the click lies on cell 0, while
    // the position stays at 3 from the last left click.
    for (int buttons : {int(Velum::kRButton), int(Velum::kMButton)}) {
        CPoint at(202, 295);
        EXPECT_EQ(selector.onMouseDown(at, buttons), Velum::kMouseEventHandled);
        EXPECT_EQ(selector.getPosition(), 3) << buttons;
        EXPECT_EQ(value(kScratchType), 3.0f) << buttons;
    }
    struct Host {
        float value;
        int row;
    };
    // Values set by the host need not be whole. The rows agree with adding 0.05 and cutting off:
    // 2.95 reaches 3, 2.94 gives 2.99 and so 2, and 0.96 gives 1.
    for (const Host h : {Host{2.95f, 3}, Host{2.94f, 2}, Host{0.96f, 1}}) {
        effect_->getParameter(kScratchType)->setValue(h.value);
        EXPECT_EQ(selector.getPosition(), h.row) << h.value;
    }
}

TEST_F(GroovewearEditorTest, ASelectorOverANarrowStripTakesClicksWithoutFault) {
    open();
    // A strip 3 pixels wide gives a cell width of 3 / 4 = 0, as does no strip at all. Dividing a
    // click's offset by that width would fail, so the click is taken without changing the value.
    for (Velum::CBitmap* strip : {control_test::makeBitmap(home_, 3, 72), static_cast<Velum::CBitmap*>(nullptr)}) {
        effect_->getParameter(kCrackleType)->setValue(2);
        {
            // The selector lives in an inner scope so that it is gone before the test gives up its
            // own reference to the strip.
            CTypeSwitch selector(CRect(0, 0, 66, 18), effect_->getParameter(kCrackleType), strip);
            EXPECT_EQ(selector.getCellWidth(), 0);
            for (double x : {0.0, 1.0, 40.0}) {
                CPoint at(x, 5);
                EXPECT_EQ(selector.onMouseDown(at, Velum::kLButton), Velum::kMouseEventHandled);
            }
            EXPECT_EQ(value(kCrackleType), 2.0f);
            draw(&selector);
        }
        if (strip) strip->forget();
    }
}

TEST_F(GroovewearEditorTest, TheAutoOffSwitchReactsOnlyInItsMiddle) {
    CFXVinylSimulatorEditor* editor = open();
    const float before = value(kAutoOff);
    // All four points lie within the drawn switch, 646 to 678 by 48 to 77, but outside the smaller
    // area that takes clicks. The last two are close to its corners.
    for (CPoint p : {CPoint(650, 60), CPoint(674, 72), CPoint(654, 55), CPoint(671, 69)}) {
        editor->onMouseDown(p, Velum::kLButton);
        editor->onMouseUp(p, 0);
        EXPECT_EQ(value(kAutoOff), before) << p.x << "," << p.y;
    }
    CPoint middle(662, 62);
    editor->onMouseDown(middle, Velum::kLButton);
    editor->onMouseUp(middle, 0);
    EXPECT_NE(value(kAutoOff), before);
}

TEST_F(GroovewearEditorTest, SystemPageViewShowsAndSetsTheAutoOffTime) {
    CFXVinylSimulatorEditor* editor = open();
    EXPECT_EQ(editor->getAdditionalSysPageViewCount(), 1);
    // There is one page view, so index 0 is the only one that yields a view.
    EXPECT_EQ(editor->createAdditionalSysPageView(1), nullptr);
    CAdditionalSystemPageView* view = pageView(editor);
    EXPECT_EQ(view->getViewSize(), CRect(175, 146, 325, 196));
    EXPECT_EQ(view->getCaptionRect(), CRect(175, 161, 250, 171));
    EXPECT_EQ(view->getDial()->getViewSize(), CRect(265, 156, 281, 172));
    CPoint over(200, 170);
    view->onMouseEntered(over, 0);
    EXPECT_EQ(frame()->readout, "Auto Off Time: 0.50s");
    view->onMouseExited(over, 0);
    EXPECT_EQ(frame()->readout, "");

    // A drag anywhere in the view sends the time on every move.
    view->onMouseDown(over, Velum::kLButton);
    EXPECT_TRUE(view->isButtonHeld());
    float last = effect_->getAutoOffTime();
    // Upward movement raises the time. The last point, y = 140, is already above the view's top
    // edge at 146, so the drag has to go on outside the view.
    for (double y : {160.0, 150.0, 140.0}) {
        CPoint at(200, y);
        view->onMouseMoved(at, Velum::kLButton);
        EXPECT_GT(effect_->getAutoOffTime(), last) << y;
        last = effect_->getAutoOffTime();
        EXPECT_EQ(view->getHeldTime(), last);
    }
    CPoint outside(400, 140);
    // Leaving with the button held must not clear the read-out, unlike the exit without a button
    // above.
    view->onMouseExited(outside, Velum::kLButton);
    EXPECT_NE(frame()->readout, "") << "kept while dragging";
    view->onMouseUp(outside, 0);
    EXPECT_FALSE(view->isButtonHeld());

    // A default-value click resets the effect's time to 0.5.
    view->onMouseDown(over, Velum::kMButton);
    EXPECT_FLOAT_EQ(effect_->getAutoOffTime(), 0.5f);
    EXPECT_EQ(frame()->readout, "Auto Off Time: 0.50s");
}

TEST_F(GroovewearEditorTest, TheRingSweepsWithTheTimeTheEffectHolds) {
    CAdditionalSystemPageView* view = pageView(open());
    struct Case {
        float seconds, sweep;
    };
    // The sweep is 290 * (t - 0.1) / 4.9 degrees for times from 0.1 to 5 seconds: 0.5 s gives 290
    // * 0.4 / 4.9 = 23.7, and 2.55 s, the middle of the range, gives 145.
    for (const Case c : {Case{0.1f, 0.0f}, Case{0.5f, 290.0f * 0.4f / 4.9f}, Case{5.0f, 290.0f}, Case{2.55f, 145.0f}}) {
        // The time is set on the effect, past the view, so the ring has to take it from the effect
        // when it is painted.
        effect_->setAutoOffTime(c.seconds);  // as a chunk load does
        EXPECT_NEAR(sweep(view), c.sweep, 0.01f) << c.seconds;
    }
    EXPECT_NEAR(290.0f * 0.4f / 4.9f, 23.7f, 0.05f);
    drawing_test::RecordingContext context;
    view->paint(context);
    ASSERT_EQ(context.drawn.size(), 3u);
    EXPECT_EQ(context.drawn[0].text, "Auto Off Time");
    EXPECT_EQ(context.drawn[0].align, 0);
    // The ring is the dial's rectangle, 265, 156, 281, 172, widened by 3 pixels on each side.
    EXPECT_EQ(context.drawn[1].rect, CRect(262, 153, 284, 175));
    EXPECT_EQ(context.drawn[1].a, 125.0f);
    EXPECT_EQ(context.drawn[1].b, 290.0f);
    EXPECT_EQ(context.drawn[1].lineWidth, 6.0);
    EXPECT_EQ(context.drawn[2].lineWidth, 4.0);
    // A time out of range shows clamped on the dial, as it is in the read-out.
    effect_->setAutoOffTime(0.0f);
    EXPECT_EQ(sweep(view), 0.0f);
    CPoint over(200, 170);
    // Entering the view only reads: the text shows the 0 that the effect holds, while the ring
    // stops at its lower end. The move that follows writes 0.1 back, even with no button held.
    view->onMouseEntered(over, 0);
    EXPECT_EQ(frame()->readout, "Auto Off Time: 0.00s");
    view->onMouseMoved(over, 0);
    EXPECT_FLOAT_EQ(effect_->getAutoOffTime(), 0.1f) << "the first move sends the clamped time";
}

TEST_F(GroovewearEditorTest, TwoInstancesShareTheImages) {
    // The factory lets the helper build as many effects as it needs. Each pair ties a shared image
    // pointer to the file it is loaded from.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return std::make_unique<CFXVinylSimulator>(); },
                                                         {{&gMiniDialImage, "MiniDial.png"},
                                                          {&gHorizDipImage, "HorizDip.png"},
                                                          {&gButtonBarImage, "ButtonBar1234.png"},
                                                          {&gOnOffButtonImage, "OnOff_Button.png"},
                                                          {&gPrePostImage, "ButtonPrePost.png"}});
}

TEST_F(GroovewearEditorTest, ACopyTakesItsOwnReferencesAndOutlivesItsOriginal) {
    CFXVinylSimulatorEditor* editor = open();
    // The counts are taken with the editor open, so they already hold its own references, and
    // later differences belong to the copies alone.
    const int references = gButtonBarImage->getNbReference();
    const int dials = Velum::gNormalDialImage->getNbReference();
    auto* original = static_cast<CFXVinylSimulatorEditor*>(editor->newCopy());
    // This is a copy of a copy, so the references have to pass on through a second generation as
    // well.
    auto* copy = static_cast<CFXVinylSimulatorEditor*>(original->newCopy());
    EXPECT_EQ(gButtonBarImage->getNbReference(), references + 2) << "one for each copy's slot";
    EXPECT_GE(Velum::gNormalDialImage->getNbReference(), dials + 2);
    EXPECT_EQ(copy->getNbViews(), editor->getNbViews());
    EXPECT_EQ(copy->getViewSize(), editor->getViewSize());
    // The original goes before the copy is drawn and read, so a copy that leaned on its original's
    // images or views would fail below.
    original->forget();
    effect_->getParameter(kScratchType)->setValue(2);
    draw(copy);
    // The type selector of the scratch is the last view but one; only its pre/post switch comes
    // after it.
    auto* selector = dynamic_cast<CTypeSwitch*>(copy->getView(copy->getNbViews() - 2));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getPosition(), 2);
    copy->forget();
    // Back at the first counts, both copies have released what they took, no more and no less.
    EXPECT_EQ(gButtonBarImage->getNbReference(), references);
    EXPECT_EQ(Velum::gNormalDialImage->getNbReference(), dials);
}

// A host thread loading chunks and moving ScratchType while the GUI redraws.
TEST_F(GroovewearEditorTest, ChunkLoadsOnAHostThreadDuringRedraws) {
    CFXVinylSimulatorEditor* editor = open();
    CAdditionalSystemPageView* view = pageView(editor);
    // The first function moves the parameter through all four types on the host's side, while the
    // second draws the editor and the page view on the GUI's side.
    whileAHostThreadLoadsChunks(
        100, [&](int i) { effect_->getParameter(kScratchType)->setValue(float(i % 4)); },
        [&](int) {
            draw(editor);
            draw(view);
        });
    frame()->idle();
    // The final value is set here, after the two sides have finished, so the position checked
    // below does not depend on how their steps interleaved.
    effect_->getParameter(kScratchType)->setValue(2);
    auto* selector = dynamic_cast<CTypeSwitch*>(editor->getView(editor->getNbViews() - 2));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getPosition(), 2);
}

}  // namespace
}  // namespace groovewear_test
