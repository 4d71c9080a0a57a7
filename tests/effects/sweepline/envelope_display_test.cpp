// The envelope display on a headless frame at 120 BPM: the fixed scale under
// length changes, sixteenth-note snapping of drags, the envelope menu and what
// right and double clicks leave alone, and the play position handed over from
// another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "effects/sweepline/CEnvelopeDisplay.h"
#include "sweepline_fixture.h"
#include "tests/insertfx/editor_window.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "win32/menu.h"

namespace sweepline_test {
namespace {

using Velum::CPoint;
using Velum::CRect;

// An envelope whose lock a test can hold.
struct HeldEnvelope : libFX::libFXPingPongEnvelope {
    using libFX::libFXPingPongEnvelope::lock;
};

// Positions in the menu count the separator, which takes 2, so Reset is 3.
constexpr UINT kInvertItem = 0, kReverseItem = 1, kResetItem = 3;

// Shares one effect, a headless window and a display on the effect's first envelope. The tests
// change the model or send mouse events to the display, then compare the two. The display keeps
// its own list of points, whose entry 0 is the start value, so model point i is entry i + 1.
class EnvelopeDisplayTest : public ::testing::Test {
protected:
    EnvelopeDisplayTest() : fx(makeEffect()), window(CRect(0, 0, 416, 320)), model(fx->getEnvelope(0)) {
        display = new CEnvelopeDisplay(CRect(0, 0, 416, 162), fx.get(), model, 0);
        // As the editor sets it up.
        display->setBeatMode(true);
        display->setTempo(120.0f);
        display->setCurveStyle(display->getCurveColour(), 3.0f);
        display->setLength(4.0f);  // "1 Bar"
        window.frame->addView(display);
    }
    // The bitmap is counted by reference and has to be released by hand; the display was handed to
    // the frame.
    ~EnvelopeDisplayTest() override { target->forget(); }

    // Start value, a free point at 500 ms and the fixed end point.
    void threePoints() {
        // Times are segment lengths, so two of 500 ms put the free point in the middle of a 1000
        // ms cycle.
        model->removeAllPoints();
        model->setStartValue(0.0f, true);
        model->insertPoint(-1, EnvelopePoint(500.0, 0.5f, 0.0f));
        model->insertPoint(-1, EnvelopePoint(500.0, 1.0f, 0.0f, 1));
        model->updateAllPoints();
        // Edits made directly on the model do not reach the display's own list until it is
        // rebuilt.
        display->rebuildFromModel();
    }
    CPoint handle(size_t entry) {
        const Velum::CEnvelopePoint& p = display->getPoints()[entry];
        // Point coordinates are relative to the curve area, while mouse events are in frame
        // coordinates.
        return CPoint(display->getCurveArea().left + p.x, display->getCurveArea().top + p.y);
    }
    // A drag of the free point to the pixel of `ms` model milliseconds.
    double dragTo(double ms) {
        CPoint from = handle(1);
        const CRect& area = display->getCurveArea();
        // Model times are shown scaled by 120/128, so the 1000 ms cycle is 937.5 ms of visible
        // time and fills the width. For 500 ms this gives 468.75 / 937.5, the middle of the area.
        CPoint to(area.left + ms * (120.0 / 128.0) / display->getVisibleTime() * area.getWidth(), from.y);
        display->onMouseDown(from, Velum::kLButton);
        display->onMouseMoved(to, Velum::kLButton);
        display->onMouseUp(to, 0);
        return model->getPoint(0)->timeMs;
    }
    // The list of menus may already hold some, so tests compare with a count taken beforehand and
    // not with 0.
    size_t menusShown() const { return qor_platform::trackedMenus().size(); }
    std::vector<std::string> lastMenu() const {
        std::vector<std::string> titles;
        // The last menu is read without checking that there is one, so call this only after a menu
        // has been shown.
        const std::vector<qor_platform::TrackedMenu> menus = qor_platform::trackedMenus();
        for (const auto& item : menus.back().items)
            titles.push_back(item.flags & MF_SEPARATOR ? "-" : std::string(item.text.begin(), item.text.end()));
        return titles;
    }
    // The start value comes first, which gives the same order as the display's entries.
    std::vector<float> levels() const {
        std::vector<float> v{model->getStartValue()};
        for (int i = 0; i < model->getNumPoints(); ++i) v.push_back(model->getPoint(i)->value);
        return v;
    }
    void draw() {
        // The bitmap gets its size here, large enough for a second display below the first. A test
        // that draws into it directly has to call this first.
        target->setSize(416, 320);
        display->draw(target->getDrawContext());
    }

    // Declared before the window and so destroyed after it, because the display inside was given
    // pointers to the effect and its envelope.
    std::unique_ptr<CFXSweepline> fx;
    editor_test::EditorWindow<> window;
    libFX::libFXPingPongEnvelope* model;
    CEnvelopeDisplay* display;
    Velum::CBitmap* target = new Velum::CBitmap();
};

TEST_F(EnvelopeDisplayTest, LengthChangesTheLabelsNotTheScale) {
    EXPECT_FLOAT_EQ(display->getVisibleTime(), 1000.0f * 120.0f / 128.0f);
    threePoints();
    const double x = display->getPoints()[1].x;
    Velum::EnvelopeGridLine bar[64], bars[64];
    // Grid lines at one bar, kept for comparison with those at eight bars.
    const int32_t n = display->timeGridLines(display->getCurveArea(), bar, 64);
    display->setLength(32.0f);  // "8 Bars"
    EXPECT_FLOAT_EQ(display->getLength(), 32.0f);
    EXPECT_FLOAT_EQ(display->getVisibleTime(), 1000.0f * 120.0f / 128.0f);
    EXPECT_EQ(display->getPoints()[1].x, x);
    ASSERT_EQ(display->timeGridLines(display->getCurveArea(), bars, 64), n);
    ASSERT_GT(n, 2);
    int differing = 0;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(bars[i].x, bar[i].x) << i;
        // Positions must agree line by line, but only the labels as a whole have to change: more
        // than half of them is enough.
        differing += std::string(bars[i].label) != bar[i].label;
    }
    EXPECT_GT(differing, n / 2);
}

TEST_F(EnvelopeDisplayTest, DragsSnapToSixteenthsButNeverToZero) {
    struct Case {
        double targetMs;
        // Snapped drops have equal limits and are checked exactly. A drop that should stay where
        // it was put gets some room.
        double lowest, highest;
    };
    const Case cases[] = {
        {121.0, 125.0, 125.0},                                                // 125 ms apart at 120 BPM
        {131.0, 125.0, 125.0}, {246.0, 250.0, 250.0}, {190.0, 180.0, 200.0},  // far from both: left where it was put
        {3.0, 0.5, 6.0},                                                      // next to 0: no snap
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, so that every drag starts from 500 ms and not from the previous
        // result.
        threePoints();
        const double t = dragTo(c.targetMs);
        // For the target of 3 ms the lower limit of 0.5 shows that the point was not pulled onto
        // the start.
        EXPECT_GE(t, c.lowest) << c.targetMs;
        EXPECT_LE(t, c.highest) << c.targetMs;
        EXPECT_DOUBLE_EQ(model->getPoint(1)->timeMs, 1000.0 - t) << c.targetMs;  // the end stays put
    }
}

TEST_F(EnvelopeDisplayTest, RightClickOnEmptySpaceRunsTheEnvelopeMenu) {
    const std::vector<float> rising = levels();
    CPoint empty(40, 30);  // above the rising line
    // The choice has to be scripted before the click, because onMouseDown shows the menu and
    // carries out the chosen item before it returns.
    qor_platform::scriptMenuChoice(kInvertItem);
    EXPECT_EQ(display->onMouseDown(empty, Velum::kRButton), Velum::kMouseEventHandled);
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Invert", "Reverse", "-", "Reset"}));
    const std::vector<float> inverted = levels();
    ASSERT_EQ(inverted.size(), rising.size());
    // The line rises from 0 to 1, so after inverting it falls from 1 to 0.
    for (size_t i = 0; i < rising.size(); ++i) EXPECT_FLOAT_EQ(inverted[i], 1.0f - rising[i]) << i;
    EXPECT_FLOAT_EQ(display->getPoints()[0].level, inverted[0]);  // the view follows

    qor_platform::scriptMenuChoice(kInvertItem);
    display->onMouseDown(empty, Velum::kRButton);
    // Inverting 0 and 1 involves no rounding, so the second pass must restore them exactly.
    EXPECT_EQ(levels(), rising);

    threePoints();
    qor_platform::scriptMenuChoice(kResetItem);
    display->onMouseDown(empty, Velum::kRButton);
    // Reset removes the free point; only the end point is left, which the display shows together
    // with the start value.
    EXPECT_EQ(model->getNumPoints(), 1);
    EXPECT_EQ(display->getPoints().size(), 2u);

    threePoints();
    qor_platform::scriptMenuChoice(kReverseItem);
    display->onMouseDown(empty, Velum::kRButton);
    // The levels 0, 0.5, 1 are now 1, 0.5, 0.
    EXPECT_FLOAT_EQ(model->getStartValue(), 1.0f);
    EXPECT_FLOAT_EQ(model->getPoint(model->getNumPoints() - 1)->value, 0.0f);

    const std::vector<float> before = levels();
    // Closing the menu without a choice must not be taken for its first item.
    qor_platform::scriptMenuDismiss();
    display->onMouseDown(empty, Velum::kRButton);
    EXPECT_EQ(levels(), before);
}

TEST_F(EnvelopeDisplayTest, RightClicksOnPointsDeleteOnlyWhatMayGo) {
    ASSERT_EQ(display->getPoints().size(), 2u);  // start value and the end point
    size_t shown = menusShown();
    CPoint end = handle(1);
    // The click is still reported as handled, although no menu opens over a point that cannot be
    // deleted.
    EXPECT_EQ(display->onMouseDown(end, Velum::kRButton), Velum::kMouseEventHandled);
    EXPECT_EQ(menusShown(), shown);

    threePoints();
    // Entries 0 and 2 are the start value and the end point; the free point lies between them.
    for (size_t fixed : {size_t(0), size_t(2)}) {
        CPoint p = handle(fixed);
        display->onMouseDown(p, Velum::kRButton);
        EXPECT_EQ(menusShown(), shown) << fixed;
    }
    CPoint free = handle(1);
    // Scripted only now: the clicks before this one must not open a menu that could use up the
    // choice.
    qor_platform::scriptMenuChoice(0);
    display->onMouseDown(free, Velum::kRButton);
    ASSERT_EQ(menusShown(), shown + 1);
    EXPECT_EQ(lastMenu(), std::vector<std::string>{"Delete Point"});
    // The free point is gone and the end point remains.
    EXPECT_EQ(model->getNumPoints(), 1);
}

TEST_F(EnvelopeDisplayTest, ClicksOnEmptySpaceAddNothing) {
    threePoints();
    const size_t shown = menusShown();
    CPoint empty(40, 30);
    // The casts give all three entries one type, which the braced list needs.
    for (int32_t buttons :
         {Velum::kLButton | Velum::kDoubleClick, int32_t(Velum::kLButton), int32_t(Velum::kMButton)}) {
        EXPECT_EQ(display->onMouseDown(empty, buttons), Velum::kMouseEventHandled) << buttons;
        display->onMouseUp(empty, 0);
    }
    EXPECT_EQ(model->getNumPoints(), 2);
    EXPECT_EQ(display->getPoints().size(), 3u);
    EXPECT_EQ(menusShown(), shown);
    // Without an effect a right click opens nothing either.
    auto* bare = new CEnvelopeDisplay(CRect(0, 170, 416, 300), nullptr, model, 0);
    window.frame->addView(bare);
    CPoint inside(40, 190);
    EXPECT_EQ(bare->onMouseDown(inside, Velum::kRButton), Velum::kMouseEventHandled);
    EXPECT_EQ(menusShown(), shown);
}

TEST_F(EnvelopeDisplayTest, PlayPositionReachesTheViewAtTheNextDraw) {
    threePoints();
    // readPos counts entries of the envelope's table, so a quarter of the table is a quarter of
    // the 1000 ms cycle.
    model->readPos = 0.25f * libFX::libFXPingPongEnvelope::kTableSize;  // 250 ms into the cycle
    const int32_t before = display->getPlaySegment();
    std::thread audio([&] { display->updatePlayPosition(); });
    // Joining first makes sure the update has finished before the view is looked at.
    audio.join();
    EXPECT_EQ(display->getPlaySegment(), before);  // only stored
    window.frame->idle();
    draw();
    EXPECT_EQ(display->getPlaySegment(), 0);
    // 250 ms lie halfway through the first segment of 500 ms.
    EXPECT_NEAR(display->getPlayFraction(), 0.5f, 1e-3f);

    // While the GUI side holds the envelope the audio thread skips the update.
    HeldEnvelope held;
    held.readPos = 0.75f * libFX::libFXPingPongEnvelope::kTableSize;
    auto* other = new CEnvelopeDisplay(CRect(0, 170, 416, 300), fx.get(), &held, 1);
    window.frame->addView(other);
    const int32_t initial = other->getPlaySegment();
    // The lock is held by this thread and the update is tried from another one, as in real use. If
    // the update waited for the lock, the join below would never return.
    held.lock.enter();
    std::thread blocked([&] { other->updatePlayPosition(); });
    blocked.join();
    held.lock.leave();
    other->draw(target->getDrawContext());
    // Drawing finds no new position, because the skipped update stored nothing.
    EXPECT_EQ(other->getPlaySegment(), initial);
    // With the lock free the same call goes through. This envelope has a single segment, so three
    // quarters of the table is also 0.75 of segment 0.
    other->updatePlayPosition();
    other->draw(target->getDrawContext());
    EXPECT_EQ(other->getPlaySegment(), 0);
    EXPECT_NEAR(other->getPlayFraction(), 0.75f, 1e-3f);
    // The view points to the local envelope, which ends with this test while the window lives on
    // in the fixture, so the view has to go first.
    window.frame->removeView(other, true);
}

}  // namespace
}  // namespace sweepline_test
