// The LFO panel on a headless frame around a real effect: Sync and the Speed
// conversions, the Speed dial's steps, the T and D pair, the Shape menu, the
// dials' hit areas, the link strips, and automation from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "effects/prismatic/CEnvelopeFFTLinkView.h"
#include "effects/prismatic/CLFODisplay.h"
#include "effects/prismatic/CLFOShapeDisplay.h"
#include "effects/prismatic/CMorphController.h"
#include "effects/prismatic/CMorphLFORecorder.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "prismatic_fixture.h"
#include "tests/insertfx/recording_context.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "widget_fixture.h"
#include "win32/menu.h"

namespace prismatic_test {
namespace {

using Prismatic::CLFODisplay;
using Velum::CPoint;
using Velum::CRect;

// Top left corner of the panel within the frame. It has to match the origin of the rect given to
// CLFODisplay in the fixture, because click() adds it to every point.
const CPoint kPanel(140, 66);

// Item texts of the menu tracked last, in menu order, or an empty list when no menu has been
// tracked since the reset.
std::vector<std::string> lastMenu() {
    std::vector<std::string> out;
    const auto menus = qor_platform::trackedMenus();
    if (!menus.empty())
        for (const auto& item : menus.back().items) out.emplace_back(item.text.begin(), item.text.end());
    return out;
}

// Menus are reset before and after each test so that a scripted choice or a tracked menu cannot
// leak into the next one. The log is cleared once the panel is in the frame, so the tests find
// only lines they caused themselves.
class PanelTest : public WidgetTest {
protected:
    PanelTest() {
        qor_platform::resetMenus();
        panel = new CLFODisplay(CRect(140, 66, 560, 295), &fx);
        frame->addView(panel);
        log.clear();
    }
    ~PanelTest() override { qor_platform::resetMenus(); }
    const CLFODisplay::LFOControls& lfo(int l) { return panel->getControls(l); }
    // A click at a point of the panel, through the frame.
    void click(CPoint at, Velum::CMouseButtons buttons = Velum::kLButton) {
        // Child views lie in panel coordinates while the frame expects its own, so a centre of
        // (10, 20) is clicked at (150, 86).
        CPoint p(at.x + kPanel.x, at.y + kPanel.y);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    }
    CPoint centre(Velum::CView* v) { return v->getViewSize().getCenter(); }
    // Drags a dial's knob upwards by dy pixels from its centre.
    void drag(Prismatic::CLFODisplayDial* dial, double dy) {
        // The mouse calls go straight to the dial, past the frame, so these points stay in panel
        // coordinates. Y grows downwards, hence the subtraction for an upward drag.
        CPoint from = dial->getKnobRect().getCenter();
        CPoint to(from.x, from.y - dy);
        dial->onMouseDown(from, Velum::kLButton);
        dial->onMouseMoved(to, Velum::kLButton);
        dial->onMouseUp(to, Velum::kLButton);
    }
    // Reads in the parameter's own units: the sixth shape is 5.0 here, whereas a dial's getValue()
    // runs from 0 to 1.
    float value(int32_t row) { return param(row)->getValue(); }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    CLFODisplay* panel;
};

// Free speed maps to 0.01 + 19.99 * speed² Hz. Synced 0.7 is a quarter note, 2 Hz at 120 BPM, so
// switching Sync off must store sqrt(1.99 / 19.99) = 0.31552 to keep the rate, and switching it on
// again must find 0.7.
TEST_F(PanelTest, SyncConvertsSpeedBothWays) {
    set(fx, Prismatic::kLFO1Speed, 0.7f);
    // The click toggles, so the test depends on Sync being on at the start.
    ASSERT_EQ(value(Prismatic::kLFO1Sync), 1.0f);
    click(centre(lfo(0).sync));
    EXPECT_EQ(value(Prismatic::kLFO1Sync), 0.0f);
    EXPECT_NEAR(value(Prismatic::kLFO1Speed), std::sqrt(1.99 / 19.99), 1e-6);
    EXPECT_NEAR(value(Prismatic::kLFO1Speed), 0.31552, 1e-5);
    EXPECT_NEAR(fx.getLFOFrequency(0), 2.0, 1e-4);
    // At least one line must stand between begin and end, so the changes made by the click fall
    // inside the Sync gesture.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "host begin LFO 1 Sync");
    EXPECT_EQ(log.back(), "host end LFO 1 Sync");
    click(centre(lfo(0).sync));
    EXPECT_EQ(value(Prismatic::kLFO1Sync), 1.0f);
    EXPECT_FLOAT_EQ(value(Prismatic::kLFO1Speed), 0.7f);
    EXPECT_EQ(value(Prismatic::kLFO2Sync), 1.0f);
}

// 2.2 Hz lies 0.05 from the triplet quarter's 2.25 Hz. A straight quarter would sit at the same
// speed of 0.7 but play 1.5 Hz, which is why the modifier and the frequency are checked as well as
// the speed.
TEST_F(PanelTest, SyncOnKeepsTheModifierAndPicksItsNearestNote) {
    // The frame and the effect each hold a tempo, and both are set so that they agree.
    frame->tempo = 90.0f;
    fx.setTempo(90.0f);
    fx.setSyncModifier(1, 1);  // triplets
    set(fx, Prismatic::kLFO2Sync, 0.0f);
    set(fx, Prismatic::kLFO2Speed, std::sqrt((2.2f - 0.01f) / 19.99f));  // 2.2 Hz
    click(centre(lfo(1).sync));
    // Triplets at 90 BPM: 1/4T plays 2.25 Hz, position 3 of the block.
    EXPECT_FLOAT_EQ(value(Prismatic::kLFO2Speed), 0.7f);
    EXPECT_EQ(fx.getSyncModifier(1), 1);
    EXPECT_NEAR(fx.getLFOFrequency(1), 2.25, 1e-4);
}

TEST_F(PanelTest, TripletAndDottedFollowSync) {
    for (int l = 0; l < 2; ++l) {
        EXPECT_TRUE(lfo(l).triplet->getEnabled()) << l;
        EXPECT_TRUE(lfo(l).dotted->getEnabled()) << l;
    }
    click(centre(lfo(0).sync));
    EXPECT_FALSE(lfo(0).triplet->getEnabled());
    EXPECT_FALSE(lfo(0).dotted->getEnabled());
    EXPECT_TRUE(lfo(1).triplet->getEnabled());
    // A disabled button takes no click.
    click(centre(lfo(0).triplet));
    // Modifier 0 means neither triplet nor dotted, so the click on the disabled button changed
    // nothing.
    EXPECT_EQ(fx.getSyncModifier(0), 0);
    // Automation and presets count as well.
    set(fx, Prismatic::kLFO2Sync, 0.0f);
    // set() goes through the parameter and not the Sync button, so the enabled state has to follow
    // the parameter's value whoever changes it.
    EXPECT_FALSE(lfo(1).dotted->getEnabled());
    set(fx, Prismatic::kLFO1Sync, 1.0f);
    EXPECT_TRUE(lfo(0).dotted->getEnabled());
}

// Each LFO has a single modifier: 0 for none, 1 for triplet, 2 for dotted. Choosing one therefore
// replaces the other, and clicking the active one goes back to 0.
TEST_F(PanelTest, TripletAndDottedActAsAPairThatCanBothBeOff) {
    auto* t = lfo(0).triplet;
    auto* d = lfo(0).dotted;
    auto* target = new Velum::CBitmap();
    target->setSize(700, 466);
    // The buttons take their lit state from the modifier while drawing, so getState() is current
    // only after a redraw.
    auto redraw = [&] {
        t->draw(target->getDrawContext());
        d->draw(target->getDrawContext());
    };
    set(fx, Prismatic::kLFO1Speed, 0.7f);
    click(centre(d));
    EXPECT_EQ(fx.getSyncModifier(0), 2);
    // A dotted quarter lasts 0.25 * 1.5 bars, and a bar lasts 240 / 120 seconds, which gives 120 /
    // 90 = 1.33 Hz.
    EXPECT_NEAR(fx.getLFOFrequency(0), 120.0 / (240.0 * 0.25 * 1.5), 1e-4);
    redraw();
    EXPECT_TRUE(d->getState());
    click(centre(t));
    EXPECT_EQ(fx.getSyncModifier(0), 1);
    EXPECT_TRUE(d->getState());  // until the next redraw
    EXPECT_TRUE(d->isDirty());   // the message reached it
    redraw();
    EXPECT_FALSE(d->getState());
    EXPECT_TRUE(t->getState());
    click(centre(t));
    EXPECT_EQ(fx.getSyncModifier(0), 0);
    EXPECT_NEAR(fx.getLFOFrequency(0), 2.0, 1e-4);
    EXPECT_EQ(fx.getSyncModifier(1), 0);
    // A result of 0 means the message was not taken, here when the button itself is the sender.
    EXPECT_EQ(t->notify(t, Prismatic::kOnLFOSpeedChanged), 0);
    target->forget();
}

TEST_F(PanelTest, SpeedDialStepsWithSyncAndRunsFreeWithout) {
    struct Case {
        float sync;
        double pixels;
        float speed;
    };
    // Synced, the full range takes 400 pixels and the result drops to the tenth below: 130 pixels
    // give 0.325 and store 0.3, and 39 give 0.0975 and store 0. Free, 200 pixels cover the range
    // without steps, so 130 give 0.65.
    const Case cases[] = {{1, 200, 0.5f}, {1, 400, 1.0f}, {1, 130, 0.3f}, {1, 39, 0.0f},
                          {0, 100, 0.5f}, {0, 200, 1.0f}, {0, 130, 0.65f}};
    for (const Case& c : cases) {
        set(fx, Prismatic::kLFO1Sync, c.sync);
        set(fx, Prismatic::kLFO1Speed, 0.0f);
        // Speed was just put back to 0, so the result depends on the drag distance alone.
        drag(lfo(0).speed, c.pixels);
        EXPECT_NEAR(value(Prismatic::kLFO1Speed), c.speed, 1e-6) << c.sync << " " << c.pixels;
        EXPECT_EQ(lfo(0).speed->isSynced(), c.sync > 0.5f);
    }
}

TEST_F(PanelTest, ShapeMenuListsTheShapesAndOtherDialsGoToTheKnob) {
    // The answer is scripted before the click because the menu is opened and answered while the
    // click is handled. Choice 5 must arrive as shape 5.
    qor_platform::scriptMenuChoice(5);
    click(centre(lfo(0).shape), Velum::kRButton);
    const auto names = lastMenu();
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names.front(), "Sine");
    EXPECT_EQ(names[4], "Rmp Up");
    EXPECT_EQ(names.back(), "Rnd Tri");
    EXPECT_EQ(value(Prismatic::kLFO1Shape), 5.0f);
    EXPECT_EQ(frame->getFocusView(), nullptr);

    log.clear();
    // Menus tracked so far. The count must stay the same when another dial is right-clicked.
    const size_t menus = qor_platform::trackedMenus().size();
    CPoint at = centre(lfo(0).phase);
    CPoint p(at.x + kPanel.x, at.y + kPanel.y);
    // Press and release are sent separately here, so that the begin line is checked while the
    // button is still held.
    frame->onMouseDown(p, Velum::kRButton);
    EXPECT_EQ(qor_platform::trackedMenus().size(), menus);
    EXPECT_TRUE(logged("host begin LFO 1 Phase Offset"));
    frame->onMouseUp(p, Velum::kRButton);
}

TEST_F(PanelTest, LeftClicksTakeOnlyTheKnob) {
    auto* dial = lfo(1).offset;
    // The knob is 26 pixels square. Label and value start 3 pixels to its right and are stacked,
    // 10 pixels high each.
    EXPECT_EQ(dial->getKnobRect(), CRect(245, 154.5, 271, 180.5));
    EXPECT_EQ(dial->getLabelRect(), CRect(274, 159.5, 325, 169.5));
    EXPECT_EQ(dial->getValueRect(), CRect(274, 169.5, 325, 179.5));
    const CPoint label = dial->getLabelRect().getCenter();
    click(label);
    // The streamed log.front() is evaluated only when the check fails, and then the log has at
    // least one line.
    EXPECT_TRUE(log.empty()) << log.front();
    click(dial->getKnobRect().getCenter());
    EXPECT_TRUE(logged("host begin LFO 2 Offset"));
}

TEST_F(PanelTest, DialsDrawTheirRingsLabelsAndValues) {
    set(fx, Prismatic::kLFO1Shape, 16.0f);
    struct Case {
        Prismatic::CLFODisplayDial* dial;
        float start;
        const char* label;
        const char* value;
    };
    // start is the angle at which the value arc must begin, and it differs between the two kinds
    // of dial. A null value leaves the value text unchecked.
    const Case cases[] = {{lfo(0).shape, 125.0f, "Shape", "Rnd Tri"}, {lfo(0).targets[6], -90.5f, "M.Spd.", nullptr}};
    for (const Case& c : cases) {
        drawing_test::RecordingContext context;
        c.dial->drawDial(&context);
        // The drawing order is fixed: the arc comes second, then the label, then the value. The
        // indices below depend on it.
        ASSERT_EQ(context.drawn.size(), 4u);
        EXPECT_EQ(context.drawn[1].op, "arc");
        EXPECT_FLOAT_EQ(context.drawn[1].a, c.start);
        const CRect& k = c.dial->getKnobRect();
        // The ring is inset by 3 pixels on each side, so a knob 26 wide gets an arc 20 wide.
        EXPECT_EQ(context.drawn[1].rect, CRect(k.left + 3, k.top + 3, k.right - 3, k.bottom - 3));
        EXPECT_EQ(context.drawn[2].text, c.label);
        EXPECT_EQ(context.drawn[2].fontStyle, 1);
        EXPECT_EQ(context.drawn[2].fontSize, 9.0);
        EXPECT_EQ(context.drawn[3].fontStyle, 0);
        if (c.value) {
            EXPECT_EQ(context.drawn[3].text, c.value);
        }
    }
    // Shape 16 divided by the 16 intervals between 17 shapes gives 1.0.
    EXPECT_FLOAT_EQ(lfo(0).shape->getValue(), 1.0f);  // the last of 17 steps
}

TEST_F(PanelTest, LinkRowsToggleTheirCurve) {
    auto* links = lfo(1).links;
    EXPECT_EQ(links->getButtonRect(0), CRect(205.5, 117.5, 234.5, 133.5));
    EXPECT_STREQ(links->getButtonText(0), "FFT1");
    EXPECT_STREQ(links->getButtonText(3), "FFT4");
    // The strip's clicks are checked in the modulator's own link flags. They start out linked, so
    // the first click on a button clears its flag.
    auto* modulator = fx.getLFOModulator(1);
    click(links->getButtonRect(1).getCenter());
    EXPECT_FALSE(bool(modulator->links[1]));
    EXPECT_TRUE(bool(modulator->links[0]));
    EXPECT_TRUE(bool(fx.getLFOModulator(0)->links[1]));
    click(links->getButtonRect(1).getCenter());
    EXPECT_TRUE(bool(modulator->links[1]));

    // Drawing: selected as linked, highlighted under the pointer, always style 1.
    modulator->links[2] = false;
    CPoint over = links->getButtonRect(3).getCenter();
    links->onMouseMoved(over, 0);
    drawing_test::RecordingContext context;
    links->drawButtons(&context);
    // Each of the four buttons records its box and then its text, so button j has its box at 2 * j
    // and its text at 2 * j + 1.
    ASSERT_EQ(context.drawn.size(), 8u);
    EXPECT_EQ(context.drawn[0].style, Velum::kDrawFilledAndStroked);
    EXPECT_EQ(context.drawn[3].text, "FFT2");
    EXPECT_EQ(context.drawn[4].frame, Velum::kBrightButtonColor);
    EXPECT_EQ(context.drawn[4].fill, Velum::kDimButtonColor);  // curve 3 unlinked
    EXPECT_EQ(context.drawn[4].style, Velum::kDrawStroked);
    CPoint away(0, 0);
    // Button 3 still has the pointer over it. With its link off, hovering is the one remaining
    // reason for the filled style, and leaving the strip must take that away.
    modulator->links[3] = false;
    drawing_test::RecordingContext hovered;
    links->drawButtons(&hovered);
    EXPECT_EQ(hovered.drawn[6].style, Velum::kDrawFilledAndStroked);  // hover lights it
    links->onMouseExited(away, 0);
    drawing_test::RecordingContext left;
    links->drawButtons(&left);
    EXPECT_EQ(left.drawn[6].style, Velum::kDrawStroked);
    EXPECT_EQ(links->notify(nullptr, "any"), 0);
}

TEST_F(PanelTest, EnvelopeStripOfItsCreator) {
    Prismatic::CEnvelopeFFTLinkView strip(CRect(10, 153, 200, 169), 2, fx.getEnvelopeModulator(2)->links);
    // Each button gets a quarter of the 190 pixels, 47.5, less a gap of 2. The first covers 10 to
    // 55.5 and the second starts at 57.5.
    const double q = (200 - 10) * 0.25;
    for (int j = 0; j < 4; ++j) {
        char text[16];
        // This buffer lasts for one pass of the loop, yet the text is read back at the end of the
        // test, so setButton() has to keep the characters and not the pointer.
        std::snprintf(text, sizeof text, "FFT %i", j + 1);
        strip.setButton(j, CRect(10 + j * q, 153, 10 + j * q + (q - 2), 169), text);
    }
    CPoint second(10 + q + 5, 160);
    strip.onMouseDown(second, Velum::kLButton);
    EXPECT_FALSE(bool(fx.getEnvelopeModulator(2)->links[1]));
    CPoint gap(10 + q - 1, 160);  // between the buttons
    // x is 56.5, inside the gap. The strip still reports the click as handled, but no link may
    // change.
    EXPECT_EQ(strip.onMouseDown(gap, Velum::kLButton), Velum::kMouseEventHandled);
    for (int j : {0, 2, 3}) EXPECT_TRUE(bool(fx.getEnvelopeModulator(2)->links[j])) << j;
    EXPECT_STREQ(strip.getButtonText(3), "FFT 4");
}

// Automation on another thread while the GUI thread draws and runs the timers.
TEST_F(PanelTest, AutomationFromAnotherThreadReachesTheNextIdle) {
    Prismatic::CMorphLFORecorder recorder(&fx);
    auto* pad = new Prismatic::CMorphController(CRect(475, 307, 560, 392), &fx, &recorder);
    frame->addView(pad);
    pad->notify(nullptr, Prismatic::kOnMorphMixEnabled);
    // Recording is started so that the MorphEnable changes from the host thread have something to
    // end.
    recorder.startRecording(nullptr);
    auto* target = new Velum::CBitmap();
    target->setSize(700, 466);
    std::atomic<bool> done{false};
    // Each pass sweeps the position and speed through 0 to 1, steps through the 17 shapes and
    // flips MorphEnable. The values set after the loop are the ones checked at the end.
    std::thread host([&] {
        for (int i = 0; i <= 400; ++i) {
            const float u = float(i % 100) / 99.0f;
            set(fx, Prismatic::kMorphPosX, u);
            set(fx, Prismatic::kMorphPosY, 1.0f - u);
            set(fx, Prismatic::kLFO1Shape, float(i % 17));
            set(fx, Prismatic::kLFO1Speed, u);
            set(fx, Prismatic::kMorphEnable, float(i % 2));
        }
        set(fx, Prismatic::kMorphPosX, 0.25f);
        set(fx, Prismatic::kMorphPosY, 0.75f);
        set(fx, Prismatic::kLFO1Shape, 9.0f);
        set(fx, Prismatic::kLFO1Speed, 0.0f);
        set(fx, Prismatic::kMorphEnable, 1.0f);
        // Stored last: once the GUI loop reads true, all the final values have been written.
        done = true;
    });
    // This thread plays the GUI: it draws and runs the timers by hand while the parameters change
    // underneath.
    while (!done) {
        frame->draw(target->getDrawContext());
        Velum::timerProc(nullptr, 0, 0, 0);
    }
    host.join();
    // The last changes may have come after the loop's final timer pass, so the pad's timer is run
    // once more after the join. The draw that follows lets the dials pick up their values.
    pad->timerFired(25);
    EXPECT_FALSE(recorder.isRecording());  // "MorphEnable" ended it on this thread
    frame->draw(target->getDrawContext());
    EXPECT_EQ(pad->getX(), 0.25f);
    EXPECT_EQ(pad->getY(), 0.75f);
    EXPECT_TRUE(pad->isMorphLFOOn());
    EXPECT_FLOAT_EQ(lfo(0).shape->getValue(), 9.0f / 16.0f);
    EXPECT_STREQ(lfo(0).shape->formatValueText(), "Rmp Dwn-");
    EXPECT_EQ(lfo(0).speed->getValue(), 0.0f);
    EXPECT_FALSE(lfo(0).preview->isDirty());
    target->forget();
}

}  // namespace
}  // namespace prismatic_test
