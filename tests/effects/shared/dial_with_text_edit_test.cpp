// The dial with its value text: both added and handed back, the text's class by
// the maker or the beat-time flag, stepping by display type, nothing without a
// parameter.
#include <gtest/gtest.h>

#include "effects/shared/DialWithTextEdit.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace {

using Velum::CRect;

// Differs from the base only in its reported class name, which lets the test tell from
// getClassName() that the maker supplied the text.
class OwnText : public Velum::Velum_TextEdit {
public:
    using Velum_TextEdit::Velum_TextEdit;
    const char* getClassName() const override { return "OwnText"; }
};

// Has the shape of a ValueTextMaker, so the cases can pass its address. It forwards the rectangle
// and the parameter it is given, and both are checked on the finished text.
Velum::Velum_TextEdit* makeOwnText(const CRect& size, Halyard::ParameterProperty* p) {
    return new OwnText(size, 0, "", nullptr, 0, p);
}

class DialWithTextEditTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        qor_test::HomeTest::SetUp();
        // The picture is 43 pixels wide and 65 times as high, and the test expects a 43 by 43 dial
        // from it. It is registered before any dial is made.
        shell_test::pictures()["NormalDial.png"] = shell_test::pngBytes(home_.root() / "n.png", 43, 43 * 65);
        editor_ = new Velum::CFXGenericEditor(nullptr);
        parameter_.setId("Level");
        // The range 0 to 4 holds five whole values, which is the step count expected from the
        // stepped dial.
        parameter_.setMin(0.0f);
        parameter_.setMax(4.0f);
    }
    // The editor goes first, while parameter_ is still alive, because the dials and texts added to
    // it point to that parameter.
    void TearDown() override {
        editor_->forget();
        qor_test::HomeTest::TearDown();
    }
    shell_test::ServedPictures served_;
    Velum::CFXGenericEditor* editor_ = nullptr;
    Halyard::ParameterProperty parameter_;
};

TEST_F(DialWithTextEditTest, BothAreAddedAndHandedBack) {
    struct Case {
        bool beatTime;
        Velum::ValueTextMaker maker;
        int32_t displayType;
        const char* textClass;
        bool stepped;
    };
    // A null maker gives the stock text. The last case passes both the flag and a maker, and the
    // flag wins. Only display type 13 makes the dial stepped.
    for (const Case c :
         {Case{false, nullptr, 1, "Velum_TextEdit", false}, Case{false, &makeOwnText, 13, "OwnText", true},
          Case{true, &makeOwnText, 1, "Velum_BeatTimeEdit", false}}) {
        parameter_.setDisplayType(c.displayType);
        // The same editor collects the views of every pass, so the count is taken afresh and also
        // serves as the index of the new dial.
        const int64_t before = editor_->getNbViews();
        const auto made = Velum::addDialWithTextEdit(*editor_, 10, 20, 30, 70, &parameter_, true, c.beatTime, c.maker);
        ASSERT_NE(made.dial, nullptr);
        ASSERT_NE(made.text, nullptr);
        EXPECT_EQ(editor_->getNbViews(), before + 2);
        EXPECT_EQ(editor_->getView(before), made.dial) << "the dial first";
        EXPECT_EQ(made.dial->getViewSize(), CRect(10, 20, 53, 63));
        EXPECT_EQ(made.text->getViewSize(), CRect(30, 70, 90, 84));
        EXPECT_STREQ(made.text->getClassName(), c.textClass);
        EXPECT_EQ(made.text->getParameter(), &parameter_);
        EXPECT_EQ(made.dial->getParameter(), &parameter_);
        EXPECT_EQ(made.dial->isSteppedKnob(), c.stepped) << c.displayType;
        if (c.stepped) {
            EXPECT_EQ(made.dial->getStepCount(), 5);
        }
    }
    const int64_t before = editor_->getNbViews();
    // A maker is passed here too, so the missing parameter alone must stop both controls from
    // being made.
    const auto none = Velum::addDialWithTextEdit(*editor_, 0, 0, 0, 0, nullptr, false, false, &makeOwnText);
    EXPECT_EQ(none.dial, nullptr);
    EXPECT_EQ(none.text, nullptr);
    EXPECT_EQ(editor_->getNbViews(), before);
}

}  // namespace
