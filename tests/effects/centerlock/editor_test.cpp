// The editor on a headless frame: its controls in order, the slope menu both
// ways, the Listen Mono button and the shared button image.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "centerlock_fixture.h"
#include "effects/centerlock/CFXCenterlockEditor.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"

namespace centerlock_test {
namespace {

using Velum::CPoint;
using Velum::CRect;

using EditorWindow = editor_test::EditorWindow<control_test::ReadoutFrame>;

// Holds what a test needs in optionals and a pointer, so that SetUp can fill them after the base
// class is ready and TearDown can empty them in a fixed order.
class EditorTest : public CenterlockTest {
protected:
    void SetUp() override {
        CenterlockTest::SetUp();
        served_.emplace();
        // The button's picture is 32 by 58, two images of the 32 by 29 control. The dials' strips
        // are stacks of squares: 65 of 40 by 40 and 128 of 140 by 140.
        add("OnOff_Button.png", 32, 58);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 140, 140 * 128);
    }
    // The window goes before the effect whose editor stands in it, and the pictures go after both.
    // The base class comes last, since the pictures are served under its home folder.
    void TearDown() override {
        window_.reset();
        effect_.reset();
        served_.reset();
        CenterlockTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    // Call it once per test: a second call would replace effect_ while the first window still
    // shows the old effect's editor.
    CFXCenterlockEditor* open() {
        effect_ = makeEffect();
        auto* editor = static_cast<CFXCenterlockEditor*>(effect_->createEditor());
        window_.emplace(CRect(0, 0, 700, 360));
        shell_test::openEditorIn(window_->frame, editor, CRect(0, 0, 700, 360));
        return editor;
    }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXCenterlock> effect_;
    std::optional<EditorWindow> window_;
};

TEST_F(EditorTest, ControlsInOrder) {
    CFXCenterlockEditor* editor = open();
    struct Case {
        CRect size;
        int32_t parameter;
        const char* className;
    };
    // The row number is the view's index, so this table fixes the order as well as the places.
    // Each dial shares its parameter with the text field after it.
    const Case cases[] = {
        {CRect(280, 112, 420, 252), kMix, "Velum_AnimKnob"},
        {CRect(320, 237, 380, 251), kMix, "Velum_TextEdit"},
        {CRect(166, 233, 206, 273), kSplitFreq, "Velum_AnimKnob"},
        {CRect(218, 227, 278, 241), kSplitFreq, "Velum_TextEdit"},
        {CRect(492, 243, 532, 283), kStereoLevel, "Velum_AnimKnob"},
        {CRect(422, 227, 482, 241), kStereoLevel, "Velum_TextEdit"},
        {CRect(320, 278, 380, 292), kSlope, "COptionMenu"},
        {CRect(171, 279, 203, 308), kListenMono, "Velum_ActionButton"},
    };
    // Asserted rather than expected, so that the loop does not ask for views that are not there.
    ASSERT_EQ(editor->getNbViews(), int64_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* control = dynamic_cast<Velum::CControl*>(editor->getView(int64_t(i)));
        ASSERT_NE(control, nullptr) << i;
        EXPECT_EQ(control->getViewSize(), cases[i].size) << i;
        // Compares pointers: the control must be bound to this effect's own parameter, not to one
        // with equal values.
        EXPECT_EQ(control->getParameter(), effect_->getParameter(cases[i].parameter)) << i;
        EXPECT_TRUE(control->isTypeOf(cases[i].className)) << i << " " << control->getClassName();
    }
    EXPECT_EQ(editor->getView(0)->getBackground(), Velum::gBigDialImage);
    EXPECT_EQ(editor->getView(2)->getBackground(), Velum::gNormalDialImage);
    EXPECT_EQ(editor->getListenButton()->getBackground(), gOnOffButtonImage);
    EXPECT_TRUE(editor->getSlopeMenu()->getTransparency());
    for (const char* name : {"CFXCenterlockEditor", "CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(name)) << name;
    EXPECT_STREQ(editor->getClassName(), "CFXCenterlockEditor");
    // The copy is a second editor for the same effect. The test holds its reference and must give
    // it back with forget() before TearDown deletes the effect.
    Velum::CView* copy = editor->newCopy();
    EXPECT_EQ(static_cast<CFXCenterlockEditor*>(copy)->getEffect(), effect_.get());
    EXPECT_EQ(copy->getViewSize(), editor->getViewSize());
    copy->forget();
}

TEST_F(EditorTest, TheSlopeMenuSetsAndShowsTheSlope) {
    Velum::COptionMenu* menu = open()->getSlopeMenu();
    std::vector<std::string> titles;
    for (auto* item : menu->getItems()) titles.push_back(item->getTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"12", "24", "48", "96"}));
    // The choice has to be scripted before the click, because the menu asks for it inside
    // onMouseDown. Index 3 becomes the value 3.0 and the title "96".
    qor_platform::scriptMenuChoice(3);
    CPoint where(330, 284);
    menu->onMouseDown(where, Velum::kLButton);
    EXPECT_EQ(value(*effect_, kSlope), 3.0f);
    EXPECT_STREQ(menu->getCurrent()->getTitle(), "96");
    set(*effect_, kSlope, 1.0f);
    // The other way round: the value is set on the parameter, and the menu must follow without a
    // click.
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_STREQ(menu->getCurrent()->getTitle(), "24");
}

TEST_F(EditorTest, TheListenButtonToggles) {
    Velum::Velum_ActionButton* button = open()->getListenButton();
    CPoint where(187, 293);
    // Three clicks show the button switching on, off and on again. Each needs both the press and
    // the release, at a point inside its rectangle.
    for (float expected : {1.0f, 0.0f, 1.0f}) {
        button->onMouseDown(where, Velum::kLButton);
        button->onMouseUp(where, Velum::kLButton);
        EXPECT_EQ(value(*effect_, kListenMono), expected);
    }
}

// Needs the fixture for its served pictures though it does not call open(): the helper makes its
// own effects through the lambda.
TEST_F(EditorTest, TwoInstancesShareTheButtonImage) {
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gOnOffButtonImage, "OnOff_Button.png"}});
}

}  // namespace
}  // namespace centerlock_test
