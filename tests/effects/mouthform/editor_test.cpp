// The editor on a headless frame: its layout, the speed knob following Sync,
// zoom and Play, the tabs and pages, the length menus, the envelope view's
// snapping and clicks, and what the audio thread hands it; the views' arcs
// and the follower grid.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "effects/mouthform/CFXMouthformEditor.h"
#include "effects/mouthform/MouthformViews.h"
#include "mouthform_fixture.h"
#include "platform/win32/include/win32/menu.h"
#include "tests/insertfx/editor_window.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_MiniDial.h"

namespace mouthform_test {
namespace {

using Velum::CPoint;
using Velum::CRect;

using EditorWindow = editor_test::EditorWindow<control_test::ReadoutFrame>;

// Fixture that puts a real editor on a headless frame. A test calls open() first, which makes the
// effect, hangs its editor in a 700 by 438 window and reports it opened; mouse calls, set() and
// idle() then act on that editor, and draw() renders a view into the shared bitmap. The effect,
// the window and the picture server live in optional or owning members so that TearDown can end
// them in a chosen order.
class EditorTest : public MouthformTest {
protected:
    // The base SetUp has to come first because add() writes under home_.root(), and served_ has to
    // exist before the pictures are added.
    void SetUp() override {
        MouthformTest::SetUp();
        served_.emplace();
        add("OnOff_Button.png", 32, 58);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 120, 120 * 128);
        target_->setSize(700, 438);
    }
    // The window goes before the effect, since the views in its frame are attached to the effect's
    // parameters. The bitmap and the pictures follow once no view is left to draw with them.
    void TearDown() override {
        window_.reset();
        effect_.reset();
        target_->forget();
        served_.reset();
        MouthformTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    CFXMouthformEditor* open() {
        effect_ = makeEffect();
        // The cast is unchecked; the layout test confirms the type through isTypeOf().
        auto* editor = static_cast<CFXMouthformEditor*>(effect_->createEditor());
        window_.emplace(CRect(0, 0, 700, 438));
        editor->setViewSize(CRect(0, 0, 700, 438), false);
        window_->frame->addView(editor);
        // Takes a reference of the fixture's own besides handing the view to the frame. The tests
        // use the returned pointer without releasing it.
        editor->remember();
        editor->editorOpened();
        return editor;
    }
    void draw(Velum::CView* view) {
        Velum::CDrawContext* context = target_->getDrawContext();
        // The bitmap is shared by the draws of a test, so it is cleared to keep an earlier picture
        // from showing through.
        context->clear();
        view->draw(context);
    }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXMouthform> effect_;
    std::optional<EditorWindow> window_;
    // Reference counted: TearDown gives it back with forget(), so it must not be deleted or put in
    // a smart pointer that deletes.
    Velum::CBitmap* target_ = new Velum::CBitmap();
};

TEST_F(EditorTest, LayoutOfTheControlsTabsAndPages) {
    CFXMouthformEditor* editor = open();
    EXPECT_EQ(editor, effect_->editor());
    EXPECT_EQ(editor->getSpeedKnob()->getViewSize(), CRect(240, 326, 280, 366));
    EXPECT_EQ(editor->getSpeedText()->getViewSize(), CRect(245, 378, 305, 392));
    EXPECT_EQ(editor->getDisplaySwitch()->getViewSize(), CRect(141, 95, 434, 111));
    const char* titles[] = {"Envelope 1", "Envelope 2", "Envelope Follower"};
    for (int i = 0; i < 3; ++i) {
        CMouthformButton* tab = editor->getDisplaySwitch()->tab(i);
        // Tab rectangles are relative to the switch, not to the editor. Tabs are 96 wide every 98
        // pixels, so two pixels between neighbours belong to no tab; the third spans 196 to 292.
        EXPECT_EQ(tab->getViewSize(), CRect(98 * i, 0, 98 * i + 96, 16)) << i;
        EXPECT_STREQ(tab->getText(), titles[i]);
        EXPECT_EQ(tab->getParameter(), nullptr);
        EXPECT_EQ(editor->getPage(i)->getViewSize(), CRect(141, 110, 558, 315));
        EXPECT_EQ(editor->getPage(i)->isVisible(), i == 0);
    }
    EXPECT_EQ(editor->getPlayButton()->getViewSize(), CRect(518, 95, 558, 111));
    EXPECT_EQ(editor->getPlayButton()->getTag(), kPlayTag);
    // The drawn button is the view inset by 1.5 pixels on each side, 518 becoming 519.5. Clicks
    // are tested against this smaller rectangle.
    EXPECT_EQ(editor->getPlayButton()->drawingRect(), CRect(519.5, 96.5, 556.5, 109.5));
    EXPECT_EQ(editor->getTimeOffsetDial()->getViewSize(), CRect(493, 93, 513, 113));
    EXPECT_TRUE(editor->getTimeOffsetDial()->isBipolar());
    EXPECT_EQ(editor->getEnvelopeView(1)->getViewSize(), CRect(0, 0, 417, 180));
    EXPECT_EQ(editor->getLengthMenu(0)->getViewSize(), CRect(345, 181, 409, 205));
    EXPECT_EQ(editor->getLengthMenu(1)->getTag(), kEnvelopeMenuTag + 1);
    EXPECT_EQ(editor->getLengthMenu(0)->getEntryCount(), 6);
    EXPECT_EQ(editor->getLengthMenu(0)->getCurrentIndex(), 1);
    EXPECT_EQ(editor->getLengthMenu(0)->valueRect(), CRect(346, 193, 408, 205));
    EXPECT_EQ(editor->getFollowerView()->getViewSize(), CRect(69, 5, 415, 180));
    EXPECT_EQ(editor->getFollowerView()->getGraphRect().getWidth(), 346.0);
    EXPECT_EQ(editor->getZoomDial()->getViewSize(), CRect(370, 184, 470, 204));
    // The routing dials: 64 wide every 69 pixels; the vowel amount is the unipolar one.
    Velum::CViewContainer* page = editor->getPage(0);
    // Counts the dials alone, not the other children of the page, so position, polarity and
    // parameter row all depend on the order in which the dials were added.
    int dials = 0;
    for (int64_t i = 0; i < page->getNbViews(); ++i)
        if (auto* dial = dynamic_cast<CCircDial*>(page->getView(i))) {
            EXPECT_EQ(dial->getViewSize(), CRect(69 * dials, 181, 69 * dials + 64, 205));
            EXPECT_EQ(dial->isBipolar(), dials != 1);
            EXPECT_EQ(dial->dialSquare(), CRect(69 * dials, 181, 69 * dials + 24, 205));
            // The five amounts of a source must sit in consecutive rows of the parameter table, in
            // the order of the dials.
            EXPECT_EQ(dial->getParameter(), effect_->getParameter(kEnv1ToMix + dials));
            ++dials;
        }
    // Without this count the loop would also pass on a page where no dial was found.
    EXPECT_EQ(dials, 5);
    EXPECT_TRUE(editor->isTypeOf("CFXMouthformEditor"));
    EXPECT_TRUE(editor->isTypeOf("CFXGenericEditor"));
    EXPECT_TRUE(editor->getDisplaySwitch()->isTypeOf("CMouthformDisplaySwitch"));
    EXPECT_FALSE(editor->getDisplaySwitch()->isTypeOf("CViewContainer"));
    EXPECT_TRUE(editor->getPlayButton()->isTypeOf("CControl"));
    draw(editor);
}

TEST_F(EditorTest, SpeedKnobFollowsSync) {
    CFXMouthformEditor* editor = open();
    Velum::Velum_AnimKnob* knob = editor->getSpeedKnob();
    struct Case {
        float sync;
        int32_t row;
        float drag;
        float value;
        const char* text;
    };
    // Sync goes on, off and on again, so the knob is seen moving to the other row and back.
    for (const Case c : {Case{1.0f, kSpeedSynced, 800.0f, 9.0f, "1/4D"}, Case{0.0f, kSpeed, 200.0f, 2.5f, "2.50Hz"},
                         Case{1.0f, kSpeedSynced, 800.0f, 0.0f, "off"}}) {
        set(*effect_, kSpeedSync, c.sync);
        // There is no idle() in between: the knob and its text must already be on the new row when
        // set() returns.
        EXPECT_EQ(knob->getParameter(), effect_->getParameter(c.row));
        EXPECT_EQ(editor->getSpeedText()->getParameter(), effect_->getParameter(c.row));
        EXPECT_EQ(knob->isSteppedKnob(), c.sync > 0.5f);
        // The count stays 25 in both modes, one for each Speed Synced position from 0 (off) to 24
        // (32/1T); what Sync changes is whether the knob uses the steps.
        EXPECT_EQ(knob->getStepCount(), 25);
        EXPECT_EQ(knob->getDragRange(), c.drag);
        set(*effect_, c.row, c.value);
        char text[Halyard::kDisplayTextSize] = {};
        effect_->getParameter(c.row)->formatValue(effect_->getParameter(c.row)->getValue(), text, 0);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(EditorTest, ZoomAndPlayAreTheEditorsOwn) {
    CFXMouthformEditor* editor = open();
    EXPECT_EQ(editor->getZoomParameter()->getValue(), 0.65f);
    EXPECT_EQ(std::lround(editor->getFollowerView()->getTimeWindow()), 2690);
    EXPECT_EQ(editor->getPlayParameter()->getValue(), 1.0f);
    struct Case {
        float zoom;
        long ms;
    };
    // The window shrinks linearly with zoom: 7500 - 7400 * 0.65 = 2690 ms. The view and its
    // renderer each report the window, so both are checked.
    for (const Case c : {Case{0.0f, 7500}, Case{1.0f, 100}, Case{0.65f, 2690}}) {
        editor->getZoomParameter()->setValue(c.zoom);
        EXPECT_EQ(std::lround(editor->getFollowerView()->getTimeWindow()), c.ms) << c.zoom;
        EXPECT_EQ(std::lround(editor->getFollowerView()->renderer().getTimeWindow()), c.ms) << c.zoom;
    }
    // Play off rewinds both envelopes; the module's parameters do not include either.
    run(*effect_, noise(5000));
    int32_t point = -1;
    float fraction = 0.0f;
    effect_->envelope(0).getPosition(&point, &fraction);
    // Makes sure there is something to rewind: 5000 samples are about 113 ms of the default 1000
    // ms ramp.
    EXPECT_GT(fraction, 0.0f);
    CPoint where(530, 100);
    EXPECT_EQ(editor->getPlayButton()->onMouseDown(where, Velum::kLButton), Velum::kMouseEventHandled);
    EXPECT_FALSE(effect_->isPlayOn());
    EXPECT_EQ(editor->getPlayParameter()->getValue(), 0.0f);
    for (int32_t n = 0; n < 2; ++n) {
        effect_->envelope(n).getPosition(&point, &fraction);
        EXPECT_EQ(fraction, 0.0f) << n;
    }
    // Zoom and Play have parameter objects in the editor but no row in the effect's table, which
    // stays at 29.
    EXPECT_EQ(effect_->getParameterCount(), 29);
    // A right click or one outside the drawing rectangle does nothing.
    CPoint edge(518.2, 95.2);
    EXPECT_EQ(editor->getPlayButton()->onMouseDown(edge, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(editor->getPlayButton()->onMouseDown(where, Velum::kRButton), Velum::kMouseEventNotHandled);
    EXPECT_FALSE(effect_->isPlayOn());
}

TEST_F(EditorTest, TabsChooseThePageAndTheChunkRemembersIt) {
    CFXMouthformEditor* editor = open();
    CMouthformDisplaySwitch* tabs = editor->getDisplaySwitch();
    // Mouse points are in editor coordinates: 141 is the switch's left edge, 196 the third tab's
    // offset in it, and 10 lands inside the tab.
    CPoint third(141 + 196 + 10, 100);
    EXPECT_EQ(tabs->onMouseDown(third, Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(editor->getActivePage(), 2);
    EXPECT_TRUE(editor->getPage(2)->isVisible());
    EXPECT_FALSE(editor->getPage(0)->isVisible());
    EXPECT_TRUE(tabs->tab(2)->isOn());
    EXPECT_FALSE(tabs->tab(0)->isOn());
    // Offset 97 falls between the first tab's end at 96 and the second's start at 98, so the click
    // must leave the page alone.
    CPoint gap(141 + 97, 100);
    EXPECT_EQ(tabs->onMouseDown(gap, Velum::kLButton), Velum::kMouseEventNotHandled);
    EXPECT_EQ(editor->getActivePage(), 2);

    const void* data = nullptr;
    uint32_t size = 0;
    effect_->getChunk(&data, &size);
    // Copied, so that the load further down does not depend on what the calls in between do to the
    // memory getChunk() pointed at.
    const std::vector<uint8_t> saved(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Leaves the saved page first; otherwise the load would have nothing to change and the check
    // after it would prove nothing.
    CPoint first(150, 100);
    tabs->onMouseDown(first, Velum::kLButton);
    EXPECT_EQ(editor->getActivePage(), 0);
    // A load reaches the views at the next idle.
    EXPECT_TRUE(effect_->setChunk(saved.data(), int32_t(saved.size())));
    editor->idle();
    EXPECT_EQ(editor->getActivePage(), 2);
    EXPECT_TRUE(editor->getPage(2)->isVisible());
}

TEST_F(EditorTest, LengthMenuStretchesTheEnvelopeAndItsView) {
    CFXMouthformEditor* editor = open();
    CDisplayOptionMenu* menu = editor->getLengthMenu(0);
    // Setting the entry and then calling valueChanged() by hand stands in for a pick from the
    // menu. Entry 2 is four quarters, entry 5 is 32, hence the factor 8 below.
    menu->setCurrent(2);
    editor->valueChanged(menu);
    const double bar = effect_->envelope(0).getPoint(0)->timeMs;
    menu->setCurrent(5);
    editor->valueChanged(menu);
    EXPECT_DOUBLE_EQ(effect_->envelope(0).getPoint(0)->timeMs, 8.0 * bar);
    // The range is half the longest envelope in sixteenths: 32 quarters are 128 sixteenths, so 64.
    EXPECT_EQ(effect_->getParameter(kTimeOffset)->getMax(), 64.0f);
    EXPECT_EQ(editor->getEnvelopeView(0)->getLengthQuarters(), 32);
    // The view counts time at 128 BPM while the effect runs at 120: 16000 ms there are 15000 ms
    // here.
    EXPECT_FLOAT_EQ(editor->getEnvelopeView(0)->getVisibleTime(), 16000.0f * 120.0f / 128.0f);
    EXPECT_EQ(editor->getEnvelopeView(1)->getLengthQuarters(), 2);
    draw(editor->getEnvelopeView(0));
}

TEST_F(EditorTest, EnvelopeViewSnapsToSixteenthsAndIgnoresSomeClicks) {
    CFXMouthformEditor* editor = open();
    CMouthformEnvelopeDisplay* view = editor->getEnvelopeView(0);
    // The default ramp: a start and one end point, which a right click leaves alone.
    ASSERT_EQ(view->getPoints().size(), 2u);
    // The view puts the start in front, so its point 1 is the effect's point 0. The reference is
    // used before the idle() below, which changes the number of points.
    Velum::CEnvelopePoint& end = view->getPoints()[1];
    CPoint handle = end.handleRect.getCenter();
    EXPECT_EQ(view->onMouseDown(handle, Velum::kRButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
    CPoint nowhere(8, 8);
    EXPECT_EQ(view->onMouseDown(nowhere, Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(effect_->envelope(0).getNumPoints(), 1);

    const EnvelopePoint points[] = {EnvelopePoint(400.0, 0.5f, 0.0f), EnvelopePoint(600.0, 1.0f, 0.0f, 1)};
    ASSERT_TRUE(effect_->setEnvelope(0, 0.0f, points, 2, 1));
    // The view takes over the new envelope at idle, not inside setEnvelope().
    editor->idle();
    ASSERT_EQ(view->getPoints().size(), 3u);
    // 5 pixels of the 1000 ms (at 128 BPM: 937.5) visible over the view's width.
    const double tolerance = 5.0 / view->getCurveArea().getWidth() * view->getVisibleTime();
    struct Case {
        float time, snapped;
    };
    // Turns milliseconds at 128 BPM into milliseconds at 120 BPM: a sixteenth of 117.1875 becomes
    // 125.
    const float scale = 128.0f / 120.0f;
    // 126 ms is within reach of the sixteenth at 125 and snaps to it. 3 ms stays, as the start is
    // no snapping target. The last time lies just past the tolerance around the second sixteenth
    // at 250 and stays too.
    for (const Case c :
         {Case{float(117.1875 * scale) + 1.0f, float(117.1875 * scale)}, Case{3.0f, 3.0f},
          Case{float((234.375 + tolerance + 2.0) * scale), float((234.375 + tolerance + 2.0) * scale)}}) {
        // clampPointTime() rewrites its argument, so it gets a copy and the case keeps the input
        // for the message.
        float t = c.time;
        view->clampPointTime(&view->getPoints()[1], t);
        EXPECT_NEAR(t, c.snapped, 1e-3f) << c.time;
    }
}

TEST_F(EditorTest, AudioThreadHandsOverAndIdleRedraws) {
    CFXMouthformEditor* editor = open();
    EXPECT_TRUE(editor->isOpened());
    // Drawing clears the dirty flag, so the flag seen after idle() must come from the block that
    // ran in between.
    draw(editor->getFollowerView());
    EXPECT_FALSE(editor->getFollowerView()->isDirty());
    Halyard::TransportInfo t = playingAt(1000.0, 60.0f);
    effect_->setTempo(60.0f);
    run(*effect_, noise(4400), 44, &t);
    // Nothing drawn yet: the block only stored.
    EXPECT_EQ(editor->getEnvelopeView(0)->getTempo(), 120.0f);
    editor->idle();
    EXPECT_EQ(editor->getEnvelopeView(0)->getTempo(), 60.0f);
    EXPECT_GE(editor->getEnvelopeView(0)->getPlaySegment(), 0);
    EXPECT_TRUE(editor->getFollowerView()->isDirty());
    draw(editor);
}

TEST(MouthformViews, ArcsGridAndSnapping) {
    struct ArcCase {
        float value;
        bool bipolar;
        Arc arc;
    };
    // A bipolar arc grows from 270 degrees by 290 * (value - 0.5), up to 145 either way. At 0.501
    // that would be 0.29 degrees, so near the centre a one degree mark around 270 is given
    // instead. A unipolar arc starts at 125 and sweeps 290 * value.
    for (const ArcCase c : {ArcCase{0.5f, true, {269.5f, 1.0f}}, ArcCase{0.501f, true, {269.5f, 1.0f}},
                            ArcCase{1.0f, true, {270.0f, 145.0f}}, ArcCase{0.0f, true, {270.0f, -145.0f}},
                            ArcCase{0.5f, false, {125.0f, 145.0f}}, ArcCase{1.0f, false, {125.0f, 290.0f}}}) {
        const Arc a = valueArc(c.value, c.bipolar);
        EXPECT_FLOAT_EQ(a.start, c.arc.start) << c.value << c.bipolar;
        EXPECT_FLOAT_EQ(a.sweep, c.arc.sweep) << c.value << c.bipolar;
    }
    struct GridCase {
        double window;
        int32_t step, spacing;
        float alpha;
    };
    // Spacing is the step in pixels, cut to a whole number: 346 / 100 * 12 = 41.52 gives 41. The
    // odd lines fade in by 0.04 for each pixel above 25, so 41 gives 0.64.
    for (const GridCase c : {GridCase{100.0, 12, 41, 0.64f}, GridCase{7500.0, 1000, 46, 0.84f},
                             GridCase{2690.0, 250, 32, 0.28f}, GridCase{10.0, 1, 34, 0.36f}}) {
        const FollowerGrid g = followerGrid(346.0, c.window);
        EXPECT_EQ(g.stepMs, c.step) << c.window;
        EXPECT_EQ(g.spacing, c.spacing) << c.window;
        EXPECT_FLOAT_EQ(g.oddAlpha, c.alpha) << c.window;
    }
    EXPECT_EQ(std::lround(followerWindowMs(0.0f)), 7500);
    EXPECT_EQ(std::lround(followerWindowMs(0.65f)), 2690);
    EXPECT_EQ(std::lround(followerWindowMs(1.0f)), 100);
    struct SnapCase {
        double t, tolerance, result;
    };
    // A sixteenth at 128 BPM is 117.1875 ms, which binary holds exactly, so the results compare
    // with EXPECT_EQ. 175.78125 is midway between the first two sixteenths and within 60 of both;
    // the lower one wins.
    for (const SnapCase c : {SnapCase{120.0, 5.0, 117.1875}, SnapCase{3.0, 5.0, 3.0}, SnapCase{200.0, 5.0, 200.0},
                             SnapCase{175.78125, 60.0, 117.1875}, SnapCase{232.0, 5.0, 234.375}}) {
        EXPECT_EQ(snapToSixteenth(c.t, c.tolerance), c.result) << c.t;
    }
}

TEST(MouthformViews, RendererTakesItsSecondLockToResizeButNotToFeed) {
    // A wrong lock in pushSamples() would block this thread before it sets release, and the test
    // would hang; the watchdog bounds that.
    qor_test::Watchdog watchdog(20);
    CScrollingWaveRenderer renderer;
    renderer.setTimeWindow(100.0f);
    auto* target = new Velum::CBitmap();
    target->setSize(200, 50);
    std::atomic<bool> held{false}, release{false}, drawn{false};
    std::thread holder([&] {
        renderer.getResizeLock().enter();
        // Set after enter() has returned, so the main thread goes on when the lock is really
        // taken.
        held = true;
        while (!release) std::this_thread::yield();
        renderer.getResizeLock().leave();
    });
    while (!held) std::this_thread::yield();
    // Feeding goes on while the second lock is taken.
    const std::vector<float> block(441, 0.5f);
    const float* pair[2] = {block.data(), block.data()};
    renderer.pushSamples(pair, block.data(), 441, -1);
    // The first drawing makes the arrays and waits for the second lock.
    std::thread painter([&] {
        renderer.draw(target->getDrawContext(), CRect(0, 0, 100, 40));
        drawn = true;
    });
    // Gives the painter time to reach the lock. A slow machine cannot make the next check fail
    // wrongly, since a painter that has not got there has not drawn either.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(drawn);
    // Must come before both joins: the painter waits for the lock and the holder for this flag.
    release = true;
    painter.join();
    holder.join();
    EXPECT_TRUE(drawn);
    // The width comes from the rectangle drawn into, 100, and not from the bitmap's 200.
    EXPECT_EQ(renderer.getWidth(), 100);
    // Released after the painter has been joined, as that thread draws into it.
    target->forget();
}

}  // namespace
}  // namespace mouthform_test
