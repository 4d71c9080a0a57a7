// The editor's flat widgets on a headless frame over a real effect's
// parameters: buttons and tabs, arc dials and their value menu, the dial that
// follows Sync, the titled menu and the detent slider with its text field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/sweepline/SweeplineWidgets.h"
#include "sweepline_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/recording_context.h"
#include "velum/CTextEdit.h"
#include "win32/menu.h"

namespace sweepline_test {
namespace {

using drawing_test::RecordingContext;
using Velum::kLButton;
using Velum::kMButton;
using Velum::kRButton;

// The frame spans 600 by 400 from the origin, which holds the rectangles of the widgets below, so
// their coordinates can be used as frame coordinates. Its log collects the host calls that the
// tests count.
struct Window : editor_test::EditorWindow<> {
    Window() : editor_test::EditorWindow<>(CRect(0, 0, 600, 400)) {}
};

class WidgetsTest : public ::testing::Test {
protected:
    ParameterProperty* param(int32_t row) { return fx->getParameter(row); }
    template <class View>
    View* add(View* view) {
        window.frame->addView(view);
        return view;
    }
    bool logged(const std::string& line) const {
        return std::find(window.log.begin(), window.log.end(), line) != window.log.end();
    }
    // Matches at the start of a line only, so the value after a parameter's name may be left out.
    // A name that begins with another name would be counted along with it.
    int count(const std::string& prefix) const {
        return int(std::count_if(window.log.begin(), window.log.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    // Declared before the window and so destroyed after it: the widgets keep pointers to these
    // parameters and listen to them, and reversing the two members would free the parameters
    // first.
    std::unique_ptr<CFXSweepline> fx = makeEffect();
    Window window;
};

// Keeps the tag of each report in order, so a test can check both who reported and how often.
class ClickCounter : public Velum::CControlListener {
public:
    void valueChanged(Velum::CControl* c) override { seen.push_back(c->getTag()); }
    std::vector<int32_t> seen;
};

TEST_F(WidgetsTest, MomentaryButtonReportsOnceOnPressAndIsOnWhileHeld) {
    ClickCounter counter;
    ControlInfo info;
    info.rect = CRect(1, 193, 51, 209);
    info.label = "Reset";
    info.description = "Reset EQ";
    info.tag = 7;
    info.momentary = true;
    info.listener = &counter;
    auto* button = add(new CSweeplineButton(info));
    // The inner rectangle is the view's rectangle drawn in by 1.5 on each side. The three points
    // that follow are inside the view but outside this, so a refusal can only come from the inner
    // test.
    EXPECT_EQ(button->getInnerRect(), CRect(2.5, 194.5, 49.5, 207.5));

    // The 1-pixel margin outside the inner rectangle does not take the press.
    for (const CPoint& outside : {CPoint(1.5, 200), CPoint(50, 200), CPoint(20, 193.9)}) {
        // The handler takes its point by non-const reference, so the constant from the list is
        // copied first.
        CPoint p = outside;
        EXPECT_EQ(button->onMouseDown(p, kLButton), Velum::kMouseEventNotHandled) << p.x << "," << p.y;
    }
    // The exact corner counts as inside, so the refusal of the right button below is due to the
    // button and not to the place.
    CPoint edge(2.5, 194.5);
    EXPECT_EQ(button->onMouseDown(edge, kRButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(button->onMouseDown(edge, kLButton), Velum::kMouseEventHandled);
    EXPECT_TRUE(button->isOn());
    EXPECT_EQ(counter.seen, std::vector<int32_t>{7});
    button->onMouseUp(edge, kLButton);
    // The release switches the button off without a second report: the list still has the single
    // entry from the press.
    EXPECT_FALSE(button->isOn());
    EXPECT_EQ(counter.seen.size(), 1u);

    // Hover shows the description; leaving clears it.
    button->onMouseEntered(edge, 0);
    EXPECT_EQ(window.frame->readout, "Reset EQ");
    button->onMouseExited(edge, 0);
    EXPECT_EQ(window.frame->readout, "");
    EXPECT_FALSE(button->isHovered());
}

TEST_F(WidgetsTest, BoundToggleWritesItsParameterWithPerformEditOnly) {
    ControlInfo info;
    info.rect = CRect(365, 168, 415, 184);
    info.label = "On";
    info.parameter = param(kEnv1State);
    auto* button = add(new CSweeplineButton(info));
    // Read instead of assumed, so the test holds whichever state the parameter starts in.
    const bool initially = param(kEnv1State)->getBoolValue();
    EXPECT_EQ(button->isOn(), initially);
    CPoint p = button->getInnerRect().getCenter();
    button->onMouseDown(p, kLButton);
    button->onMouseUp(p, kLButton);
    EXPECT_EQ(param(kEnv1State)->getBoolValue(), !initially);
    // A click is one finished change, so the host gets a single perform with no begin or end
    // around it, unlike a slider drag.
    EXPECT_EQ(count("host perform Env1State"), 1);
    EXPECT_EQ(count("host begin"), 0);
    EXPECT_EQ(count("host end"), 0);
    EXPECT_EQ(button->isOn(), !initially);  // a toggle stays after the release

    // Hover reads name and value of the parameter instead of the description.
    button->onMouseEntered(p, 0);
    char expected[Halyard::kDisplayTextSize];
    // The last argument picks the text form: 3 gives the name with the value, as the readout shows
    // it, while the value text of a dial is compared with form 1.
    param(kEnv1State)->formatValue(param(kEnv1State)->getValue(), expected, 3);
    EXPECT_EQ(window.frame->readout, expected);
    // A held button does not start hovering.
    button->onMouseExited(p, 0);
    button->onMouseEntered(p, kLButton);
    EXPECT_FALSE(button->isHovered());

    // The change comes from outside the button, which has to follow it by listening to the
    // parameter.
    param(kEnv1State)->setValue(initially ? 1.0f : 0.0f);
    EXPECT_EQ(button->isOn(), initially);

    RecordingContext drawn;
    button->drawWith(&drawn);
    ASSERT_EQ(drawn.drawn.size(), 2u);
    EXPECT_EQ(drawn.drawn[0].op, "roundRect");
    EXPECT_EQ(drawn.drawn[0].rect, button->getInnerRect());
    EXPECT_EQ(drawn.drawn[0].lineWidth, 0.5);
    EXPECT_EQ(drawn.drawn[1].text, "On");
    EXPECT_EQ(drawn.drawn[1].fontSize, 10.0);

    // The copy is reference counted and never joins the frame, so the test has to give up its own
    // reference with forget() instead of deleting it.
    std::unique_ptr<Velum::CView, void (*)(Velum::CView*)> copy(button->newCopy(),
                                                                [](Velum::CView* v) { v->forget(); });
    EXPECT_TRUE(copy->isTypeOf("CSweeplineButton") && copy->isTypeOf("CControl") && copy->isTypeOf("CView"));
    // The parameter was back at its initial state when the copy was made, so this flip reaches the
    // copy only if it registered itself as a listener.
    param(kEnv1State)->setValue(initially ? 0.0f : 1.0f);
    EXPECT_EQ(static_cast<CSweeplineButton*>(copy.get())->isOn(), !initially);  // the copy listens too
}

TEST_F(WidgetsTest, SwitchKeepsEightTabsAndAClickSelectsOne) {
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    // Nine names go in and the ninth is ignored, as the switch holds at most eight tabs.
    auto* tabs = add(new CSweeplineDisplaySwitch(CRect(140, 94, 410, 112), nullptr, window.frame, 9, names));
    ASSERT_EQ(tabs->getTabCount(), 8);
    EXPECT_EQ(tabs->getNbViews(), 8);
    EXPECT_TRUE(tabs->getTransparency());
    // 270 / 8 = 33.75. Tab rectangles are relative to the switch: tab 1 starts at 33.75, not at
    // 173.75.
    const double width = double(float(270.0 / 8.0));
    EXPECT_EQ(tabs->getTab(1)->getViewSize(), CRect(width, 0, 2 * width, 18));

    // The press is given in frame coordinates: 140 + 84.375 is the middle of the third tab, index
    // 2.
    CPoint third(140 + 2.5 * width, 100);
    EXPECT_EQ(tabs->onMouseDown(third, kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(tabs->getSelected(), 2);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(tabs->getTab(i)->isOn(), i == 2) << i;
    // The selected tab stays on when clicked again.
    EXPECT_EQ(tabs->onMouseDown(third, kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(tabs->getTab(2)->isOn());

    // 8 is one past the last tab and -1 one before the first; both are ignored and the selection
    // stays.
    tabs->select(8);
    tabs->select(-1);
    EXPECT_EQ(tabs->getSelected(), 2);
    // The point is over tab 0, 17.9 down a tab 18 high. The switch takes the press, but had the
    // tab accepted it, the selection would have moved from 2 to 0.
    CPoint below(145, 111.9);  // in the tab's margin
    EXPECT_EQ(tabs->onMouseDown(below, kLButton), Velum::kMouseEventHandled);
    EXPECT_EQ(tabs->getSelected(), 2);
}

TEST_F(WidgetsTest, DialArcsFollowTheValue) {
    auto* dial =
        add(new CSweeplineDial(CRect(481, 94, 559, 114), "Time Offset", nullptr, 0, param(kLFO1Offset), true, true));
    // The knob is a square as wide as the view is high, 20 here. The text starts 3 to the right of
    // it, with the name in the upper half and the value in the lower.
    EXPECT_EQ(dial->getKnobRect(), CRect(481, 94, 501, 114));
    struct Case {
        float value;
        float start, sweep;
    };
    // A bipolar dial starts at the middle of its track, 125 + 145 = 270 degrees, and sweeps (value
    // - 0.5) * 290: 0.75 gives 72.5. At 0.5 the sweep would be zero and nothing would show, so a
    // mark one degree wide is drawn around the middle.
    for (const Case c : {Case{0.5f, 269.5f, 1.0f}, Case{0.0f, 270.0f, -145.0f}, Case{1.0f, 270.0f, 145.0f},
                         Case{0.75f, 270.0f, 72.5f}}) {
        param(kLFO1Offset)->setNormalized(c.value);
        RecordingContext drawn;
        dial->drawWith(&drawn);
        ASSERT_EQ(drawn.drawn.size(), 4u);
        EXPECT_EQ(drawn.drawn[0].rect, CRect(484, 97, 498, 111));
        EXPECT_EQ(drawn.drawn[0].a, 125.0f);
        EXPECT_EQ(drawn.drawn[0].b, 290.0f);
        EXPECT_EQ(drawn.drawn[0].lineWidth, 6.0);
        EXPECT_EQ(drawn.drawn[1].lineWidth, 4.0);
        EXPECT_FLOAT_EQ(drawn.drawn[1].a, c.start) << c.value;
        EXPECT_FLOAT_EQ(drawn.drawn[1].b, c.sweep) << c.value;
        EXPECT_EQ(drawn.drawn[2].text, "Time Offset");
        EXPECT_EQ(drawn.drawn[2].rect, CRect(504, 94, 559, 104));
        EXPECT_EQ(drawn.drawn[3].text, dial->getValueText());
        EXPECT_EQ(drawn.drawn[3].rect, CRect(504, 104, 559, 114));
    }
    // Only the circle in the knob square takes the mouse.
    EXPECT_TRUE(dial->hitTest(CPoint(491, 104)));
    EXPECT_TRUE(dial->hitTest(CPoint(491, 95)));
    // The centre is (491, 104) and the radius 10. This point is 9 away on both axes, about 12.7 in
    // all, so it is in the square but outside the circle.
    EXPECT_FALSE(dial->hitTest(CPoint(482, 95)));
    EXPECT_FALSE(dial->hitTest(CPoint(520, 104)));

    // A unipolar dial sweeps from 125 degrees; whole values draw the integer part.
    auto* shape = add(new CSweeplineDial(CRect(0, 0, 84, 22), "Shape", nullptr, 0, param(kLFO1Shape), false, true));
    shape->setWholeValues(true);
    shape->setStepped(false);
    // Of 16 steps, 4.7 counts as 4 and gives 72.5 degrees; rounding to 5 would give 90.625.
    param(kLFO1Shape)->setValue(4.7f);
    RecordingContext drawn;
    shape->drawWith(&drawn);
    EXPECT_FLOAT_EQ(drawn.drawn[1].a, 125.0f);
    EXPECT_FLOAT_EQ(drawn.drawn[1].b, 290.0f * 4.0f / 16.0f);
}

TEST_F(WidgetsTest, ShapeValueMenuListsEveryShapeAndSetsTheChoice) {
    auto* shape =
        add(new CSweeplineDial(CRect(261.92, 10, 345.72, 32), "Shape", nullptr, 0, param(kLFO1Shape), false, true));
    shape->setValueMenu(true);
    // The choice must be set before the press, since the menu runs inside onMouseDown, which
    // returns only once an entry is chosen. That is also why no move or release is wanted
    // afterwards.
    qor_platform::scriptMenuChoice(9);
    CPoint at(272, 21);
    EXPECT_EQ(shape->onMouseDown(at, kRButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    const auto menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 17u);
    for (int32_t v = 0; v <= 16; ++v) {
        char name[Halyard::kDisplayTextSize];
        param(kLFO1Shape)->formatValue(float(v), name, 0);
        EXPECT_EQ(std::string(menus[0].items[size_t(v)].text.begin(), menus[0].items[size_t(v)].text.end()), name);
    }
    // The entry's index is the plain value itself, with no map between them.
    EXPECT_EQ(param(kLFO1Shape)->getValue(), 9.0f);
    EXPECT_EQ(window.frame->getFocusView(), nullptr);
    char name[Halyard::kDisplayTextSize];
    param(kLFO1Shape)->formatValue(9.0f, name, 1);
    EXPECT_STREQ(shape->getValueText(), name);

    // Without the menu a right press drags like the knob does.
    shape->setValueMenu(false);
    EXPECT_EQ(shape->onMouseDown(at, kRButton), Velum::kMouseEventHandled);
    shape->onMouseUp(at, kRButton);
    // The list of menus keeps growing over the test, so a size still at 1 means that the second
    // press opened none.
    EXPECT_EQ(qor_platform::trackedMenus().size(), 1u);
}

TEST_F(WidgetsTest, SpeedDialFollowsSync) {
    using Entry = CSweeplinePPChangingDial::Entry;
    // Sync is set before the dial is built, so that the dial is known to start on the free rate.
    param(kLFO1Sync)->setValue(0.0f);
    auto* speed = add(new CSweeplinePPChangingDial(
        CRect(350.72, 37, 415.18, 59), "Speed", nullptr, 0, Entry{param(kLFO1Rate), false, false, false},
        Entry{param(kLFO1RateSynced), false, true, false}, Entry{param(kLFO1Sync)}));
    EXPECT_EQ(speed->getParameter(), param(kLFO1Rate));
    EXPECT_FALSE(speed->isWholeValues());
    EXPECT_FALSE(speed->isDetentOn());
    // Nothing is called on the dial itself: it listens to the Sync parameter and swaps its
    // parameter, flags and text in response.
    param(kLFO1Sync)->setValue(1.0f);
    EXPECT_EQ(speed->getParameter(), param(kLFO1RateSynced));
    EXPECT_TRUE(speed->isWholeValues());
    char text[Halyard::kDisplayTextSize];
    param(kLFO1RateSynced)->formatValue(param(kLFO1RateSynced)->getValue(), text, 1);
    EXPECT_STREQ(speed->getValueText(), text);
    // The synced rate draws at its whole values.
    param(kLFO1RateSynced)->setValue(6.6f);
    RecordingContext drawn;
    speed->drawWith(&drawn);
    EXPECT_FLOAT_EQ(drawn.drawn[1].b, 290.0f * float(param(kLFO1RateSynced)->plainToNormalized(6.0)));
    // A change of the free rate no longer moves it; switching back does.
    param(kLFO1Rate)->setNormalized(0.9f);
    EXPECT_NE(speed->getValue(), 0.9f);
    param(kLFO1Sync)->setValue(0.0f);
    EXPECT_EQ(speed->getParameter(), param(kLFO1Rate));
    // The free rate was changed while detached, so the dial has to read the parameter afresh on
    // the swap and not restore the value it last showed.
    EXPECT_FLOAT_EQ(speed->getValue(), param(kLFO1Rate)->getNormalizedValue());
}

TEST_F(WidgetsTest, OptionMenuShowsItsEntryInTheRightHalf) {
    const char* entries[] = {"1/16", "1/8", "-", "1/4"};
    auto* menu = add(new CSweeplineOptionMenu(CRect(312, 190, 416, 212), param(kEnv1Length), "Env. Size", entries, 4));
    // The view is split at its middle, 364. The title takes the left half, and the box is the
    // right half drawn in by 2.5 at the sides and 4.5 at top and bottom.
    EXPECT_EQ(menu->getBoxRect(), CRect(366.5, 194.5, 413.5, 207.5));
    // The "-" entry counts in the numbering: it is index 2, which makes "1/4" index 3.
    menu->setCurrent(3);
    RecordingContext drawn;
    menu->drawWith(&drawn);
    ASSERT_EQ(drawn.drawn.size(), 3u);
    EXPECT_EQ(drawn.drawn[0].rect, menu->getBoxRect());
    EXPECT_EQ(drawn.drawn[0].style, Velum::kDrawStroked);
    EXPECT_EQ(drawn.drawn[1].text, "1/4");
    EXPECT_EQ(drawn.drawn[2].text, "Env. Size");
    EXPECT_EQ(drawn.drawn[2].rect, CRect(312, 190, 364, 212));
    EXPECT_EQ(drawn.drawn[2].font, kWidgetTextColor);

    CPoint inBox(380, 200);
    menu->onMouseMoved(inBox, 0);
    EXPECT_TRUE(menu->isHovered());
    qor_platform::scriptMenuChoice(1);
    menu->onMouseDown(inBox, kLButton);
    // The menu has already closed and stored its choice here, yet the pressed look stays until the
    // release. That release clears it even though it answers as not implemented.
    EXPECT_TRUE(menu->isPressed());
    EXPECT_EQ(param(kEnv1Length)->getValue(), 1.0f);
    EXPECT_EQ(menu->onMouseUp(inBox, kLButton), Velum::kMouseEventNotImplemented);
    EXPECT_FALSE(menu->isPressed());
    menu->onMouseExited(inBox, 0);
    EXPECT_FALSE(menu->isHovered());
}

class SliderTest : public WidgetsTest {
protected:
    void SetUp() override {
        // The page starts at the origin, so page and frame coordinates are the same and the
        // slider's rectangles can be used for the mouse as they are.
        page = add(new Velum::CViewContainer(CRect(0, 0, 416, 212), window.frame));
        SliderInfo info;
        info.parameter = param(kLFO1ToLPCut);
        info.rect = CRect(5, 5, 5 + 124.92, 5 + 17.114);
        info.name = "LPF Cut";
        info.labelWidth = 45;
        info.bipolar = info.detent = true;
        // Set before the slider is constructed, because the constructor itself puts the text field
        // into this container. The field therefore comes before the slider in the list of views.
        info.container = page;
        slider = new CSweeplineSlider(info);
        page->addView(slider);
        bar = slider->getBarRect();
        y = bar.getCenter().y;
    }
    // Presses at x0 and drags to each x in turn, answering the values seen.
    std::vector<float> drag(double x0, std::initializer_list<double> xs, int32_t buttons = kLButton) {
        CPoint p(x0, y);
        slider->onMouseDown(p, buttons);
        std::vector<float> seen;
        for (double x : xs) {
            CPoint q(x, y);
            slider->onMouseMoved(q, buttons);
            seen.push_back(param(kLFO1ToLPCut)->getNormalizedValue());
        }
        slider->onMouseUp(p, buttons);
        return seen;
    }
    // Turns a change of value into pixels. A drag over the whole bar moves the value by 0.75, so
    // with a bar 74 wide the full range takes about 98.7 pixels and 0.1 takes about 9.9.
    double dx(double value) const { return value * bar.getWidth() / 0.75; }

    Velum::CViewContainer* page = nullptr;
    CSweeplineSlider* slider = nullptr;
    CRect bar;
    double y = 0;
};

TEST_F(SliderTest, TextFieldLiesUnderTheSliderOnTheBar) {
    EXPECT_EQ(bar, CRect(53.5, 6.5, 127.5, 20.5));
    Velum::Velum_TextEdit* text = slider->getTextField();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(page->getNbViews(), 2);
    EXPECT_EQ(page->getView(0), text);
    EXPECT_EQ(text->getViewSize(), bar);
    EXPECT_EQ(text->getTag(), Velum::viewTag("TEXT"));
    EXPECT_EQ(text->getParameter(), param(kLFO1ToLPCut));
    EXPECT_TRUE(slider->isTypeOf("CSweeplineSlider") && slider->isTypeOf("CControl"));
    EXPECT_STREQ(slider->getClassName(), "CSweeplineSlider");
}

TEST_F(SliderTest, DetentHoldsTheCentreAndAClickKeepsTheValue) {
    param(kLFO1ToLPCut)->setNormalized(0.3f);
    const double x0 = bar.getCenter().x;
    CPoint p(x0, y);
    slider->onMouseDown(p, kLButton);
    slider->onMouseMoved(p, kLButton);
    slider->onMouseUp(p, kLButton);
    // The press was at the middle of the bar, where a jump to the pointer would have given 0.5.
    // Dragging is relative to the point of the press, so a click alone changes nothing.
    EXPECT_FLOAT_EQ(param(kLFO1ToLPCut)->getNormalizedValue(), 0.3f);

    // From 0.3 to the right: 0.4, then 0.5 held until the raw value passes 0.6.
    const auto seen = drag(x0, {x0 + dx(0.1), x0 + dx(0.25), x0 + dx(0.35), x0 + dx(0.45), x0 + dx(0.5)});
    // The raw values are 0.4, 0.55, 0.65, 0.75 and 0.8. The second and third are held at 0.5;
    // after that the value runs 0.2 behind the pointer, 0.75 giving 0.55, so it leaves the centre
    // without a jump.
    EXPECT_NEAR(seen[0], 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(seen[1], 0.5f);
    EXPECT_FLOAT_EQ(seen[2], 0.5f);
    EXPECT_NEAR(seen[3], 0.55f, 1e-5);
    EXPECT_NEAR(seen[4], 0.6f, 1e-5);
    // One gesture for the click and one for the drag: a press opens a gesture even when no change
    // follows, and its release must close it.
    EXPECT_EQ(count("host begin LFO1ToLPCut"), 2);
    EXPECT_EQ(count("host end LFO1ToLPCut"), 2);
}

TEST_F(SliderTest, ShiftDragsTenTimesFinerAndTheMiddleButtonResets) {
    param(kLFO1ToLPCut)->setNormalized(0.8f);
    const double x0 = bar.getCenter().x;
    const float coarse = drag(x0, {x0 - dx(0.1)})[0];
    param(kLFO1ToLPCut)->setNormalized(0.8f);
    // Ten times the distance with Shift has to give the same step of 0.1. The pointer ends left of
    // the window, at about -8, and the drag goes on there.
    const float fine = drag(x0, {x0 - dx(1.0)}, kLButton | Velum::kShift)[0];
    EXPECT_NEAR(coarse, 0.7f, 1e-5);
    EXPECT_NEAR(fine, 0.7f, 1e-5);

    // The two drags have logged gestures of their own, which would spoil the exact comparison
    // below.
    window.log.clear();
    CPoint p(x0, y);
    slider->onMouseDown(p, kMButton);
    slider->onMouseUp(p, kMButton);
    EXPECT_FLOAT_EQ(param(kLFO1ToLPCut)->getValue(), param(kLFO1ToLPCut)->getDefault());
    const std::vector<std::string> gesture = {"host begin LFO1ToLPCut", "host perform LFO1ToLPCut 0.500000",
                                              "host end LFO1ToLPCut"};
    std::vector<std::string> host;
    for (const std::string& line : window.log)
        if (line.rfind("host ", 0) == 0) host.push_back(line);
    EXPECT_EQ(host, gesture);

    // A right press outside any gesture ends none; a press off the bar does nothing.
    window.log.clear();
    slider->onMouseDown(p, kRButton);
    slider->onMouseUp(p, kRButton);
    CPoint name(20, y);
    // x = 20 is over the name, left of the bar at 53.5. The press is still reported as handled,
    // though it changes nothing and logs nothing.
    EXPECT_EQ(slider->onMouseDown(name, kLButton), Velum::kMouseEventHandled);
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SliderTest, CursorAndReadoutFollowThePointer) {
    CPoint on(bar.getCenter().x, y), off(20, y);
    slider->onMouseMoved(on, 0);
    EXPECT_EQ(window.frame->cursor, 2);
    char text[Halyard::kDisplayTextSize];
    param(kLFO1ToLPCut)->formatValue(param(kLFO1ToLPCut)->getValue(), text, 3);
    EXPECT_EQ(window.frame->readout, text);
    // The pointer leaves the bar but not the slider's view, so no exit event comes; the move
    // itself has to reset the cursor and clear the readout.
    slider->onMouseMoved(off, 0);
    EXPECT_EQ(window.frame->cursor, 0);
    EXPECT_EQ(window.frame->readout, "");
}

TEST_F(SliderTest, FilledPartGrowsFromTheCentreAndIsNeverThinnerThanAPixel) {
    struct Case {
        float value;
        double left, right;
    };
    const double c = bar.left + bar.getWidth() * 0.5;
    // The centre c is 90.5. At 0.5 the filled span would be empty, so it is widened by 1 to each
    // side; 0.25 fills from 72 to c, and 1.0 from c to the right end of the bar.
    for (const Case k :
         {Case{0.5f, c - 1, c + 1}, Case{0.25f, c - bar.getWidth() * 0.25, c}, Case{1.0f, c, bar.right}}) {
        param(kLFO1ToLPCut)->setNormalized(k.value);
        const CRect filled = slider->filledRect();
        EXPECT_NEAR(filled.left, k.left, 1e-9) << k.value;
        EXPECT_NEAR(filled.right, k.right, 1e-4) << k.value;
    }
    RecordingContext drawn;
    slider->drawWith(&drawn);
    ASSERT_EQ(drawn.drawn.size(), 3u);
    // The outline is one pixel short of the bar at the right and the bottom.
    EXPECT_EQ(drawn.drawn[0].rect, CRect(53.5, 6.5, 126.5, 19.5));
    EXPECT_EQ(drawn.drawn[1].style, Velum::kDrawFilled);
    EXPECT_EQ(drawn.drawn[1].fill, kWidgetTrackColor);
    EXPECT_EQ(drawn.drawn[2].text, "LPF Cut");
    EXPECT_EQ(drawn.drawn[2].align, 2);
}

}  // namespace
}  // namespace sweepline_test
