// The editor view with its images served from memory: the controls in their
// places, the Speed pull-down, the Offset knob's steps, the Free Run button's
// inner area, and the play position reaching the display.
#include <string>

#include "display_fixture.h"
#include "effects/chopstep/CTextEditWithPulldown.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"
#include "win32/menu.h"

namespace chopstep_test {
namespace {

using Velum::CMouseButtons;

class ChopstepEditorTest : public ChopstepDisplayTest {
protected:
    void SetUp() override {
        saved_ = Velum::getResourcePackAccess();
        Velum::ResourcePackAccess access = saved_;
        access.get = shell_test::pictureEntry;
        access.release = shell_test::keepEntry;
        Velum::setResourcePackAccess(access);
        shell_test::pictures().clear();
        qor_platform::resetMenus();
        // The two button pictures hold two states above each other: 44 rows give the Mode switch
        // 22 per state and 58 give Free Run 29, the heights checked below. They are served before
        // the base SetUp, so an editor made there finds them.
        for (const auto& [name, w, h] : {std::tuple{"NormalDial.png", 40, 40 * 65},
                                         {"BigDial.png", 60, 600},
                                         {"DialFilmstrip.png", 44, 44 * 128},
                                         {"HorizDip.png", 16, 44},
                                         {"OnOff_Button.png", 32, 58}})
            shell_test::servePicture(home_.root(), name, w, h);
        ChopstepDisplayTest::SetUp();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the base fixture goes first, while the replaced get and release
        // are still in force for pictures its views may hold.
        ChopstepDisplayTest::TearDown();
        qor_platform::resetMenus();
        Velum::setResourcePackAccess(saved_);
    }
    // A click through the frame, as the window delivers it.
    void click(CPoint p, CMouseButtons buttons = Velum::kLButton) {
        frame_->onMouseDown(p, buttons);
        frame_->onMouseUp(p, buttons);
    }
    Velum::CView* viewAt(int64_t index) { return editorView_->getView(index); }

    Velum::ResourcePackAccess saved_;
};

TEST_F(ChopstepEditorTest, ControlsInTheirPlacesAndOrder) {
    struct Expected {
        const char* type;
        CRect rect;
    };
    const Expected views[] = {
        {"Velum_AnimKnob", CRect(154, 83, 194, 123)},                                                         // Speed
        {"CTextEditWithPulldown", CRect(145, 135, 205, 149)}, {"Velum_AnimKnob", CRect(229, 83, 269, 123)},   // Length
        {"Velum_TextEdit", CRect(220, 135, 280, 149)},        {"Velum_AnimKnob", CRect(379, 83, 419, 123)},   // Shuffle
        {"Velum_TextEdit", CRect(370, 135, 430, 149)},        {"Velum_AnimKnob", CRect(304, 83, 344, 123)},   // Offset
        {"Velum_TextEdit", CRect(295, 135, 355, 149)},        {"Velum_AnimKnob", CRect(443, 131, 487, 175)},  // Mix
        {"Velum_ActionButton", CRect(519, 128, 551, 157)},    {"CChopstepDisplay", kDisplayRect},
        {"Velum_ActionButton", CRect(222, 339, 238, 361)},    {"Velum_AnimKnob", CRect(277, 330, 317, 370)},  // Width
        {"Velum_TextEdit", CRect(268, 382, 328, 396)},
    };
    // The table holds the first 14 views; the other six are only counted. The count is asserted
    // because the loop below dereferences each index.
    ASSERT_EQ(editorView_->getNbViews(), 20);
    for (size_t i = 0; i < std::size(views); ++i) {
        EXPECT_STREQ(viewAt(int64_t(i))->getClassName(), views[i].type) << i;
        EXPECT_EQ(viewAt(int64_t(i))->getViewSize(), views[i].rect) << i;
    }
    EXPECT_EQ(static_cast<Velum::CControl*>(viewAt(6))->getParameter(), parameter(*fx_, kOffset));
    EXPECT_EQ(editorView_->getOffsetKnob(), viewAt(6));
    EXPECT_EQ(static_cast<Velum::CControl*>(viewAt(8))->getParameter(), parameter(*fx_, kMix));
    EXPECT_EQ(editorView_->getModeSwitch()->getParameter(), parameter(*fx_, kMode));
    EXPECT_EQ(editorView_->getModeSwitch()->getImageHeight(), 22);
    EXPECT_EQ(editorView_->getFreeRunButton()->getImageHeight(), 29);
    EXPECT_STREQ(editorView_->getClassName(), "CFXChopstepEditor");
    EXPECT_TRUE(editorView_->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(editorView_->isTypeOf("CViewContainer"));
}

TEST_F(ChopstepEditorTest, TheSpeedPullDownListsEverySpeedInThreeColumns) {
    CTextEditWithPulldown* text = editorView_->getSpeedText();
    EXPECT_EQ(text->getArrowRect(), CRect(195, 137, 205, 147));
    EXPECT_EQ(text->getTextArea(), CRect(145, 135, 195, 149));
    // The choice is queued before the click because the menu is answered while the click is being
    // handled. Entry 11 is the fourth of the triplet column, 8 + 3, hence 1/16T.
    qor_platform::scriptMenuChoice(11);
    click(CPoint(200, 142));
    EXPECT_EQ(parameter(*fx_, kSpeed)->getValue(), float(kSpeed1_16T));
    const auto menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        const std::u16string& t = menus[0].items[i].text;
        EXPECT_EQ(std::string(t.begin(), t.end()), speedName(int32_t(i))) << i;
        // Entries 8 and 16 begin a new column, giving three columns of eight: straight, triplet
        // and dotted speeds.
        EXPECT_EQ((menus[0].items[i].flags & MF_MENUBARBREAK) != 0, i == 8 || i == 16) << i;
    }

    // Dismissed: the value stays. A click on the text itself opens no menu.
    qor_platform::scriptMenuDismiss();
    click(CPoint(200, 142));
    EXPECT_EQ(parameter(*fx_, kSpeed)->getValue(), float(kSpeed1_16T));
    click(CPoint(160, 142));
    // The tracked menus add up: one from the choice, one from the dismissed menu. The click at x
    // 160 lies in the text area, left of the arrow that begins at 195, and adds none.
    EXPECT_EQ(qor_platform::trackedMenus().size(), 2u);
    click(CPoint(200, 142), Velum::kRButton);
    EXPECT_EQ(qor_platform::trackedMenus().size(), 2u) << "only the left button opens it";

    CPoint over(200, 142), away(170, 142);
    text->onMouseMoved(over, 0);
    EXPECT_TRUE(text->isArrowHighlighted());
    text->onMouseMoved(away, 0);
    EXPECT_FALSE(text->isArrowHighlighted());
}

// Offset runs from minus to plus half the length in whole steps, so the knob needs 2 * (length /
// 2) + 1 positions. Length 6 gives 7, while 5 halves to 2 and gives 5.
TEST_F(ChopstepEditorTest, TheOffsetKnobHasAStepPerOffset) {
    Velum::Velum_AnimKnob* knob = editorView_->getOffsetKnob();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getStepCount(), 17) << "Length 16: -8..8";
    for (auto [length, steps] : {std::pair{6, 7}, {32, 33}, {2, 3}, {5, 5}}) {
        set(*fx_, kLength, float(length));
        EXPECT_EQ(knob->getStepCount(), steps) << length;
    }
}

TEST_F(ChopstepEditorTest, FreeRunTakesClicksOnlyInsideItsInnerArea) {
    // All four points lie within the button's rectangle, 519 to 551 by 128 to 157. The last two
    // share one coordinate each with the accepted point (535, 142), so they test the left and the
    // lower margin separately.
    for (CPoint outside : {CPoint(521, 130), CPoint(549, 155), CPoint(526, 142), CPoint(535, 150)}) {
        click(outside);
        EXPECT_EQ(parameter(*fx_, kFreeRun)->getValue(), 0.0f) << outside.x << " " << outside.y;
    }
    click(CPoint(535, 142));
    EXPECT_EQ(parameter(*fx_, kFreeRun)->getValue(), 1.0f);
}

TEST_F(ChopstepEditorTest, WhileOpenThePlayPositionReachesTheDisplay) {
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    StereoBuffers io{l.data(), r.data()};
    // At 1/32 a step lasts 4 / 32 = 0.125 quarter notes, so position 0.5 is the start of step 4.
    const Halyard::TransportInfo t = playingAt(0.5);  // step 4
    fx_->process(io, io, &t, 64);
    EXPECT_FALSE(display_->isPlaying()) << "closed: nothing handed over";
    editorView_->editorOpened();
    fx_->process(io, io, &t, 64);
    EXPECT_TRUE(display_->isPlaying());
    EXPECT_EQ(display_->getPlayStep(), 4);
    EditorCanvas picture;
    // Drawing clears the dirty flag; without it the check after the next block could pass on a
    // flag left from an earlier one.
    display_->draw(&picture.context);
    ASSERT_FALSE(display_->isDirty());
    fx_->process(io, io, &t, 64);
    EXPECT_TRUE(display_->isDirty()) << "a redraw after every block";
    EXPECT_EQ(fx_->createEditor(), static_cast<Halyard::IEffectEditor*>(editorView_));
}

}  // namespace
}  // namespace chopstep_test
