// The drawn controls of the Tonematch editor: the display switches, the drawn
// option menu and dial, the button read-outs and the marquee label.
#include <algorithm>
#include <string>
#include <vector>

#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchControls.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "velum/CFontDesc.h"
#include "win32/menu.h"

namespace tonematch_view_test {
namespace {

using namespace Tonematch;
using Velum::CPoint;
using Velum::CRect;

// Controls sit in a real frame here, because the read-outs, hovering and clicks all pass through
// it.
class ControlsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fx_ = &newEffect();
        window_ = std::make_unique<EditorWindow>();
        qor_platform::resetMenus();
    }
    void TearDown() override {
        // The window and the controls in it point to fx_, so they go before the base teardown.
        window_.reset();
        EditorTest::TearDown();
    }
    template <class View>
    View* place(View* view) {
        window_->frame->addView(view);
        return view;
    }
    // Sends a press and its release through the frame, so the frame's hit test decides which
    // control gets them. The result is that of the press alone.
    Velum::CMouseEventResult click(double x, double y, Velum::CMouseButtons buttons = Velum::kLButton) {
        CPoint p(x, y);
        const Velum::CMouseEventResult result = window_->frame->onMouseDown(p, buttons);
        window_->frame->onMouseUp(p, buttons);
        return result;
    }
    void move(double x, double y) {
        CPoint p(x, y);
        window_->frame->onMouseMoved(p, 0);
    }

    CFXTonematch* fx_ = nullptr;
    std::unique_ptr<EditorWindow> window_;
};

TEST_F(ControlsTest, DisplaySwitchesLayOutThreeButtonsAndDriveTheTraces) {
    auto* view = place(new CMagnitudeView(CRect(138, 108, 562, 244), fx_));
    auto* menu = place(new CDisplayTopMenu(CRect(137, 88, 439, 108), view));
    // Each button is 97 wide and the next starts 100 further right: 140.5, 240.5, 340.5. That
    // leaves gaps of three pixels, one of which is probed at x 239 below.
    EXPECT_EQ(menu->getButtonRect(0), CRect(140.5, 91.5, 237.5, 104.5));
    EXPECT_EQ(menu->getButtonRect(1), CRect(240.5, 91.5, 337.5, 104.5));
    EXPECT_EQ(menu->getButtonRect(2), CRect(340.5, 91.5, 437.5, 104.5));
    EXPECT_EQ(menu->getStates(), 7) << "all on when built";
    EXPECT_TRUE(view->showsInput() && view->showsOutput() && view->showsDifference());

    // Bit 4 is the input trace, 2 the output and 1 the difference, so button 0 has the highest
    // bit. Other bits are dropped: -1 becomes 7.
    struct Case {
        int32_t bits;
        int32_t states;
        bool input, output, difference;
    } cases[] = {{0, 0, false, false, false},
                 {-1, 7, true, true, true},
                 {4, 4, true, false, false},
                 {3, 3, false, true, true},
                 {1, 1, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        menu->setStates(c.bits);
        EXPECT_EQ(menu->getStates(), c.states);
        EXPECT_EQ(view->showsInput(), c.input);
        EXPECT_EQ(view->showsOutput(), c.output);
        EXPECT_EQ(view->showsDifference(), c.difference);
        EXPECT_TRUE(menu->takeChanges());
        EXPECT_TRUE(menu->isDirty());
    }

    // A click flips one switch; the read-out names the hovered one.
    menu->setStates(7);
    move(200, 98);
    EXPECT_EQ(menu->getHovered(), 0);
    EXPECT_EQ(window_->frame->readout, "Show Input Signal");
    click(200, 98);
    // 7 without the input bit 4 is 3; the next click takes away the difference bit 1 and leaves 2,
    // the output alone.
    EXPECT_EQ(menu->getStates(), 3);
    EXPECT_FALSE(view->showsInput());
    move(400, 98);
    click(400, 98);
    EXPECT_EQ(menu->getStates(), 2);
    EXPECT_EQ(window_->frame->readout, "Show Input/Output Difference");
    move(239, 98);  // between two buttons
    EXPECT_EQ(menu->getHovered(), -1);
    EXPECT_EQ(window_->frame->readout, "");
}

TEST_F(ControlsTest, OptionMenuOpensFromItsBoxOnly) {
    const char* const titles[] = {"4", "8", "16", "24", "32", "64"};
    auto* menu =
        place(new COptionmenuDrawn(CRect(502, 88, 562, 108), fx_->getParameter(kNumBands), "Bands", titles, 6));
    EXPECT_EQ(menu->getLabelRect(), CRect(502.5, 88.5, 537.5, 107.5));
    EXPECT_EQ(menu->getBoxRect(), CRect(538.5, 91.5, 561.5, 104.5));
    EXPECT_STREQ(menu->getLabel(), "Bands");
    // The index counts into titles, so 2 is the entry "16".
    EXPECT_EQ(menu->getCurrentIndex(), 2) << "NumBands starts at 16 bands";

    click(510, 98);
    EXPECT_TRUE(qor_platform::trackedMenus().empty()) << "a label click opens no menu";

    // Scripted before the click, which returns only after the menu has closed. Entry 4 is the
    // title "32", hence the band count checked below.
    qor_platform::scriptMenuChoice(4);
    click(550, 98);
    ASSERT_EQ(qor_platform::trackedMenus().size(), 1u);
    EXPECT_EQ(qor_platform::trackedMenus()[0].items.size(), 6u);
    EXPECT_EQ(fx_->getBandCount(), 32);
    EXPECT_EQ(menu->getCurrentIndex(), 4);

    qor_platform::scriptMenuDismiss();
    click(550, 98);
    EXPECT_EQ(fx_->getBandCount(), 32) << "a dismissed menu changes nothing";
}

TEST_F(ControlsTest, DialTakesClicksInsideItsCircleOnly) {
    Halyard::ParameterProperty* range = fx_->getParameter(kBoostRange);
    auto* dial = place(new CDialDrawn(CRect(444, 88, 504, 108), "Range", nullptr, 0, range, false, false));
    EXPECT_EQ(dial->getLabelRect(), CRect(444, 88, 480, 108));
    // The dial is a 16 x 16 square around (488, 99), so its radius is 8. The corner (481, 92) is 7
    // away on both axes, about 9.9 in all, and therefore outside.
    EXPECT_EQ(dial->getDialRect(), CRect(480, 91, 496, 107));
    EXPECT_TRUE(dial->hitTest(CPoint(488, 99)));
    EXPECT_FALSE(dial->hitTest(CPoint(481, 92))) << "a corner outside the circle";
    EXPECT_FALSE(dial->hitTest(CPoint(460, 98))) << "the label";
    EXPECT_STREQ(dial->getDisplayText(), "24.0dB");

    // Building the control may have logged something; after clearing, an empty log means the two
    // missed clicks started no edit.
    window_->log.clear();
    click(460, 98);
    click(481, 92);
    EXPECT_TRUE(window_->log.empty()) << "neither press reached the dial";
    click(488, 99);
    EXPECT_NE(std::find(window_->log.begin(), window_->log.end(), "host begin BoostRange"), window_->log.end());
    // Changes the parameter itself, not the dial, to check that the text follows it.
    range->setValue(48.0f);
    EXPECT_STREQ(dial->getDisplayText(), "48.0dB");
}

TEST_F(ControlsTest, DialArcsShowTheValueFromTheirStart) {
    Halyard::ParameterProperty* range = fx_->getParameter(kBoostRange);
    // Probes on the ring (radius 6 around (488, 99)): straight up, and to the left.
    auto valueAt = [&](CDialDrawn* dial, float value, double x, double y) {
        dial->setValue(value);
        Canvas canvas;
        dial->draw(canvas.context);
        return int(canvas.at(x, y).alpha);
    };
    auto* unipolar = place(new CDialDrawn(CRect(444, 88, 504, 108), "Range", nullptr, 0, range, false, false));
    // At 0 a dial that starts from its lower end has no value arc, so this alpha is the bare track
    // and serves as the base for the comparisons below.
    const int trackOnly = valueAt(unipolar, 0.0f, 488, 93);
    EXPECT_GT(trackOnly, 0);
    EXPECT_GT(valueAt(unipolar, 1.0f, 488, 93), trackOnly) << "the value arc over the track";

    auto* bipolar = place(new CDialDrawn(CRect(444, 88, 504, 108), "Pan", nullptr, 0, range, true, false));
    EXPECT_GT(valueAt(bipolar, 0.5f, 488, 93), trackOnly) << "a mark at the top for the centre";
    // At the centre value only the mark at the top is drawn. The left point, six pixels from the
    // middle, must show the bare track until the value moves down to 0.
    EXPECT_EQ(valueAt(bipolar, 0.5f, 482, 99), trackOnly);
    EXPECT_GT(valueAt(bipolar, 0.0f, 482, 99), trackOnly) << "the whole left half at 0";
}

TEST_F(ControlsTest, ButtonsShowTheirReadoutWhileTheMouseIsOverThem) {
    // The image is 46 x 52 and holds two states of 26 pixels each, which is the size of the
    // button.
    Velum::CBitmap* image = control_test::makeBitmap(home_, 46, 52);
    control_test::ListenerLogger listener(window_->log);
    auto* button = new CActionButtonWithReadoutText(CRect(10, 10, 56, 36), &listener, 1, image, 26, true, 1.0f);
    // The button keeps its own reference to the image, so the one from makeBitmap can be dropped
    // at once.
    image->forget();
    button->setReadoutText("Save fingerprint");
    // The read-out goes to the frame, so the button has to be placed before any mouse call.
    place(button);
    CPoint p(30, 20);
    button->onMouseMoved(p, 0);
    EXPECT_EQ(window_->frame->readout, "Save fingerprint");
    button->onMouseExited(p, 0);
    EXPECT_EQ(window_->frame->readout, "");
    button->onMouseDown(p, Velum::kLButton);
    EXPECT_EQ(window_->frame->readout, "Save fingerprint");
    EXPECT_EQ(window_->log.back(), "valueChanged 1.000000");
    const std::string longText(100, 'r');
    button->setReadoutText(longText.c_str());
    // Text longer than 63 characters is cut, not refused.
    EXPECT_EQ(std::string(button->getReadoutText()), longText.substr(0, 63));
}

TEST_F(ControlsTest, LabelShowsTheFileTitleAndScrollsOnlyWhenTooWide) {
    auto* label = place(new CScrollingLabel(CRect(146, 257, 274, 271), "no fingerprint", nullptr, 0, nullptr));
    label->setFont(Velum::getDefaultFontDesc(), 10);
    EXPECT_STREQ(label->getText(), "no fingerprint");
    EXPECT_TRUE(label->isTypeOf("CScrollingLabel"));
    EXPECT_TRUE(label->isTypeOf("CTextLabel"));
    EXPECT_TRUE(label->isTypeOf("CControl"));
    EXPECT_STREQ(label->getClassName(), "CScrollingLabel");

    struct Interval {
        // Positive values are held between 16 and 1000. Zero and negative values do not go to the
        // lower limit but give 1000, the slowest rate.
        int32_t asked, kept;
    } intervals[] = {{5, 16}, {5000, 1000}, {0, 1000}, {-3, 1000}, {40, 40}};
    for (const Interval& i : intervals) {
        label->setScrollInterval(i.asked);
        EXPECT_EQ(label->getScrollInterval(), i.kept) << i.asked;
    }

    // Folder and extension are cut, and both kinds of separator count, as the path with slashes
    // further down shows.
    label->setText("C:\\Fingerprints\\Old\\Trance.Fingerprint");
    EXPECT_STREQ(label->getText(), "Trance");
    EXPECT_TRUE(label->takeChanges());
    EXPECT_FALSE(label->takeChanges());
    // The width is -1 until the next draw, because the text can be measured only with a drawing
    // context.
    EXPECT_EQ(label->getTextWidth(), -1.0f);
    {
        Canvas canvas;
        label->draw(canvas.context);
        EXPECT_GT(label->getTextWidth(), 0.0f);
        EXPECT_LT(label->getTextWidth(), 128.0f);
    }
    label->timerFired(400);
    // 400 ms at 0.025 pixels per ms is 10. The offset runs on although this title fits in the
    // label.
    EXPECT_FLOAT_EQ(label->getScrollOffset(), 10.0f) << "25 pixels a second";

    // A title wider than the label scrolls: its left end leaves the view.
    label->setText("/a/A Very Long Fingerprint Name That Cannot Fit.Fingerprint");
    Canvas still, moved;
    label->draw(still.context);
    const float width = label->getTextWidth();
    EXPECT_GT(width, 128.0f);
    // Two seconds move the text by 50 pixels, enough to change the picture.
    label->timerFired(2000);
    label->draw(moved.context);
    bool differs = false;
    // Looks only for a difference in inked pixels and stops at the first one, so the test does not
    // depend on the shapes of the letters.
    for (int x = 146; x < 274 && !differs; ++x)
        for (int y = 257; y < 271 && !differs; ++y) differs = still.inked(x, y) != moved.inked(x, y);
    EXPECT_TRUE(differs);
    // Past the text and its gap the scroll starts again.
    label->timerFired(int32_t((width + 16.0f) / 0.025f));
    // A tick of no length adds no movement of its own, so the offset of 0 below is the restart and
    // not a partly scrolled position.
    label->timerFired(0);
    EXPECT_FLOAT_EQ(label->getScrollOffset(), 0.0f);
}

}  // namespace
}  // namespace tonematch_view_test
