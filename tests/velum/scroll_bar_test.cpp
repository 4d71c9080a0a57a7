// Scroll bar: handle length, drawing with and without a drawer, handle drags, page steps on
// the shared timer and the accelerated wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroll_fixture.h"
#include "velum/CScrollViewScrollbar.h"
#include "velum/CTimerObject.h"

namespace velum_test {
namespace {

using namespace Velum;

// One report from the bar, stamped with the test clock so that the timing of steps can be checked.
struct Change {
    DWORD time;
    float value;
    int32_t source;
};

// Records value changes as they arrive. It may only be attached to scroll bars, because the
// control is cast without a check.
class ChangeLog : public CControlListener {
public:
    void valueChanged(CControl* control) override {
        auto* bar = static_cast<CScrollViewScrollbar*>(control);
        // The change source has to be read inside the callback; once the change has been reported
        // the bar answers kChangeNone again.
        changes.push_back({TestClock::now(), bar->getValue(), bar->getChangeSource()});
    }
    std::vector<Change> changes;
};

TEST(ScrollbarHandle, LengthIsTheVisibleShareAtLeastSevenPixels) {
    struct Case {
        // The length is control * control / content: 100 * 100 / 400 = 25. For 30 over 300 that
        // would be 3, raised to 7. Content that is no longer than the control, or empty, gives 0,
        // meaning no handle.
        double control, content, length;
    } cases[] = {
        {100, 400, 25}, {100, 100, 0}, {100, 50, 0}, {30, 300, 7}, {100, 2000, 7}, {100, 0, 0}, {100, 800, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " of " << c.content);
        // A vertical bar compares heights and a horizontal one widths; both must give the same
        // length for the same numbers.
        CScrollViewScrollbar vertical(CRect(0, 0, 12, c.control), nullptr, 1, CScrollViewScrollbar::kVertical,
                                      CRect(0, 0, 12, c.content));
        EXPECT_DOUBLE_EQ(vertical.getHandleLength(), c.length);
        CScrollViewScrollbar horizontal(CRect(0, 0, c.control, 12), nullptr, 0, CScrollViewScrollbar::kHorizontal,
                                        CRect(0, 0, c.content, 12));
        EXPECT_DOUBLE_EQ(horizontal.getHandleLength(), c.length);
    }
    CScrollViewScrollbar bar(CRect(0, 0, 12, 100), nullptr, 1, CScrollViewScrollbar::kVertical, CRect(5, 5, 17, 405));
    EXPECT_EQ(bar.getScrollSize(), CRect(5, 5, 17, 405)) << "the constructor keeps the rectangle";
    // Only the size counts for the handle: 405 - 5 was 400 before, 205 - 5 is 200 now, so the
    // length becomes 100 * 100 / 200 = 50.
    bar.setScrollSize(CRect(5, 5, 17, 205));
    EXPECT_EQ(bar.getScrollSize(), CRect(0, 0, 12, 200)) << "moved to the origin";
    EXPECT_DOUBLE_EQ(bar.getHandleLength(), 50);
    bar.setValue(1.0f);
    // The handle area is the bar inset by 2 pixels, so it runs from 2 to 98. A handle of 50 at
    // value 1 starts at 98 - 50 = 48.
    EXPECT_EQ(bar.getHandleRect(), CRect(2, 48, 10, 98)) << "the handle ends at the handle area's end";
    // Content of 200 would now fit the bar, and a recalculation would give 0.
    bar.setViewSize(CRect(0, 0, 12, 200));
    EXPECT_EQ(bar.getHandleArea(), CRect(2, 2, 10, 198));
    EXPECT_EQ(bar.getMouseableArea(), CRect(0, 0, 12, 200));
    EXPECT_DOUBLE_EQ(bar.getHandleLength(), 50) << "a size change alone keeps the handle length";
}

// A vertical bar of 12 x 100 over content 400 high: handle 25 long in an area of 96.
struct ScrollbarTest : ::testing::Test {
    // The frame takes over the bar, which is released together with the frame when the fixture
    // goes.
    ScrollbarTest() {
        bar = new CScrollViewScrollbar(CRect(0, 0, 12, 100), &log, 1, CScrollViewScrollbar::kVertical,
                                       CRect(0, 0, 12, 400));
        f.frame->addView(bar);
    }
    // Declared before the frame so that the test clock is in place while the frame is built and is
    // still there when it is released.
    TestClock clock;
    CursorFrameFixture f;
    ChangeLog log;
    CScrollViewScrollbar* bar;
};

TEST_F(ScrollbarTest, ContentThatFitsGivesNoHandleAndSwallowsPresses) {
    bar->setScrollSize(CRect(0, 0, 12, 100));
    EXPECT_EQ(bar->getHandleLength(), 0.0);
    // The answer consumes the press but asks for no further events, so the bar does not wait for
    // moves or a release.
    for (CMouseButtons buttons : {kLButton, kRButton}) {
        CPoint p(6, 80);
        EXPECT_EQ(bar->onMouseDown(p, buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    }
    // Longer than the 250 ms before the first repeated step, so a wrongly started timer would have
    // reported a change.
    TestClock::advance(600);
    EXPECT_TRUE(log.changes.empty());
    EXPECT_EQ(bar->getValue(), 0.0f);

    bar->setScrollSize(CRect(0, 0, 12, 400));
    // The bar has a handle again, at 2 to 27, yet these four presses do nothing: the right button,
    // the left button with shift, a point above the handle area, which starts at y = 2, and a
    // point left of it, where it starts at x = 2.
    struct Press {
        CPoint at;
        CMouseButtons buttons;
    } swallowed[] = {{{6, 80}, kRButton}, {{6, 80}, kLButton | kShift}, {{6, 1}, kLButton}, {{0.5, 80}, kLButton}};
    for (Press p : swallowed) {
        EXPECT_EQ(bar->onMouseDown(p.at, p.buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            << p.at.x << "," << p.at.y;
    }
    EXPECT_TRUE(log.changes.empty());
}

TEST_F(ScrollbarTest, HeldTrackPressStepsOnTheTimerUntilTheHandleReachesThePointer) {
    const DWORD start = TestClock::now();
    // The handle spans 2 to 27, so y = 90 lies in the track below it.
    CPoint press(6, 90);
    ASSERT_EQ(bar->onMouseDown(press, kLButton), kMouseEventHandled);
    EXPECT_TRUE(bar->isStepping());
    // One second passes in steps of 10 ms, fine enough for every timer step to fall on its exact
    // time. The moves report y = 5, above the handle, and neither stop the stepping nor turn it
    // round.
    for (int i = 0; i < 100; ++i) {
        TestClock::advance(10);
        CPoint moved(6, 5);
        EXPECT_EQ(bar->onMouseMoved(moved, kLButton), kMouseEventHandled);
    }
    // A page step is the handle length over the handle area. The first comes with the press, the
    // second after 250 ms, the others 100 ms apart. A fourth step would reach 1.04 and is held at
    // 1; the handle then covers 73 to 98 and so the press at 90, which ends the stepping.
    const float step = 25.0f / 96.0f;
    const std::vector<DWORD> times = {0, 250, 350, 450};
    const std::vector<float> values = {step, 2 * step, 3 * step, 1.0f};
    ASSERT_EQ(log.changes.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(log.changes[i].time - start, times[i]) << i;
        EXPECT_FLOAT_EQ(log.changes[i].value, values[i]) << i;
        EXPECT_EQ(log.changes[i].source, CScrollViewScrollbar::kChangePageStep);
    }
    EXPECT_EQ(bar->getChangeSource(), CScrollViewScrollbar::kChangeNone);

    bar->onMouseUp(press, kLButton);
    EXPECT_FALSE(bar->isStepping());
    EXPECT_EQ(timerBasePeriod(), 0) << "the timer client left on mouse-up";
}

// At value 1 the handle starts at 73, so a press at 10 goes backwards. Releasing before the clock
// moves leaves just the step made by the press itself, and setValue reports nothing to the
// listener.
TEST_F(ScrollbarTest, PressAboveTheHandleStepsBack) {
    bar->setValue(1.0f);
    CPoint press(6, 10);
    ASSERT_EQ(bar->onMouseDown(press, kLButton), kMouseEventHandled);
    bar->onMouseUp(press, kLButton);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_FLOAT_EQ(log.changes[0].value, 1.0f - 25.0f / 96.0f);
}

TEST_F(ScrollbarTest, DestroyingTheBarWhileSteppingStopsTheTimer) {
    CPoint press(6, 90);
    ASSERT_EQ(bar->onMouseDown(press, kLButton), kMouseEventHandled);
    // The bar is destroyed here and must not be touched afterwards. A timer still running would
    // call into it during the next second; the only change in the log is the one from the press.
    f.frame->removeView(bar, true);
    EXPECT_EQ(timerBasePeriod(), 0);
    TestClock::advance(1000);
    EXPECT_EQ(log.changes.size(), 1u);
}

TEST_F(ScrollbarTest, HandleDragFollowsThePointer) {
    CPoint grab(6, 10);  // the handle spans 2 .. 27
    ASSERT_EQ(bar->onMouseDown(grab, kLButton), kMouseEventHandled);
    EXPECT_TRUE(bar->isDragging());
    // The move is still answered as handled, although without the button it changes nothing.
    CPoint free(6, 45.5);
    EXPECT_EQ(bar->onMouseMoved(free, 0), kMouseEventHandled);
    EXPECT_TRUE(log.changes.empty()) << "no button, no drag";
    CPoint half(6, 45.5);  // (45.5 - (10 - 2) - 2) / (96 - 25)
    bar->onMouseMoved(half, kLButton);
    CPoint beyond(6, 500);
    bar->onMouseMoved(beyond, kLButton);
    bar->onMouseMoved(beyond, kLButton);
    ASSERT_EQ(log.changes.size(), 2u) << "an unchanged value is not reported";
    // The grab point lies 8 below the handle's top and is kept there: 45.5 - 8 - 2 = 35.5 of the
    // 71 pixels the handle can travel, exactly one half.
    EXPECT_EQ(log.changes[0].value, 0.5f);
    EXPECT_EQ(log.changes[0].source, CScrollViewScrollbar::kChangeDrag);
    // The pointer is far below the bar, so the value is held at 1.
    EXPECT_EQ(log.changes[1].value, 1.0f);
    bar->onMouseUp(beyond, kLButton);
    EXPECT_FALSE(bar->isDragging());
    bar->onMouseMoved(grab, kLButton);
    EXPECT_EQ(bar->getValue(), 1.0f) << "moves after the release do nothing";
}

TEST_F(ScrollbarTest, WheelAcceleratesWithQuickEvents) {
    bar->setValue(0.5f);
    bar->setWheelFactor(0.2f);
    EXPECT_TRUE(bar->onWheel(CPoint(6, 50), kMouseWheelAxisY, 1.0f, 0));
    // The slow increment is 14 / 400 * 0.2 = 0.007. A positive vertical distance lowers the value.
    EXPECT_FLOAT_EQ(bar->getWheelInc(), 14.0f / 400.0f * 0.2f) << "events 100 ms or more apart";
    EXPECT_FLOAT_EQ(bar->getValue(), 0.5f - bar->getWheelInc());
    TestClock::advance(10);
    EXPECT_TRUE(bar->onWheel(CPoint(6, 50), kMouseWheelAxisY, 1.0f, 0));
    // With 10 ms between events the increment grows to 206.86 / 400 * 0.2, about 0.103, nearly
    // fifteen times the slow one.
    const float quick = float((2.7 / 2.8 * 200.0 + 14.0) / 400.0 * 0.2);
    EXPECT_FLOAT_EQ(bar->getWheelInc(), quick);
    TestClock::advance(10);
    // Another 10 ms have passed, so the increment stays the quick one and only the factor for
    // shift makes a difference.
    const float before = bar->getValue();
    bar->onWheel(CPoint(6, 50), kMouseWheelAxisY, -1.0f, kShift);
    EXPECT_FLOAT_EQ(bar->getValue(), before + 0.1f * quick) << "shift scrolls a tenth";
    ASSERT_EQ(log.changes.size(), 3u);
    EXPECT_EQ(log.changes[2].source, CScrollViewScrollbar::kChangeWheel);

    bar->onWheel(CPoint(6, 50), kMouseWheelAxisY, -1000.0f, 0);
    EXPECT_EQ(bar->getValue(), 1.0f) << "held within the range";

    auto* copy = static_cast<CScrollViewScrollbar*>(bar->newCopy());
    // The copy starts with a factor of 1 instead of the 0.2 set on the original. Its second event
    // follows after 10 ms, so its increment is 206.86 / 400, about 0.517.
    EXPECT_EQ(copy->getWheelFactor(), 1.0f);
    copy->onWheel(CPoint(6, 50), kMouseWheelAxisY, 1.0f, 0);
    TestClock::advance(10);
    copy->onWheel(CPoint(6, 50), kMouseWheelAxisY, 1.0f, 0);
    EXPECT_FLOAT_EQ(copy->getWheelInc(), float((2.7 / 2.8 * 200.0 + 14.0) / 400.0));
    copy->forget();

    // A bar with the mouse disabled refuses the wheel and returns false, which leaves the event to
    // others.
    bar->setMouseEnabled(false);
    EXPECT_FALSE(bar->onWheel(CPoint(6, 50), kMouseWheelAxisY, 1.0f, 0));
}

// On a horizontal bar a positive step of the vertical axis raises the value, the opposite of a
// vertical bar, while a positive step of the horizontal axis lowers it.
TEST_F(ScrollbarTest, HorizontalBarTurnsVerticalWheelEvents) {
    auto* h = new CScrollViewScrollbar(CRect(0, 88, 100, 100), &log, 0, CScrollViewScrollbar::kHorizontal,
                                       CRect(0, 0, 400, 12));
    f.frame->addView(h);
    h->setValue(0.5f);
    h->onWheel(CPoint(50, 94), kMouseWheelAxisY, 1.0f, 0);
    EXPECT_GT(h->getValue(), 0.5f);
    h->setValue(0.5f);
    h->onWheel(CPoint(50, 94), kMouseWheelAxisX, 1.0f, 0);
    EXPECT_LT(h->getValue(), 0.5f);
}

// Stands in for the built-in painting and only records what it was asked to draw, in order.
class LoggingDrawer : public IScrollViewScrollbarDrawer {
public:
    void drawBarBackground(CDrawContext*, const CRect& rect, int32_t direction, CScrollViewScrollbar* bar) override {
        calls.push_back({"background", rect, direction, bar});
    }
    void drawBarHandle(CDrawContext*, const CRect& rect, int32_t direction, CScrollViewScrollbar* bar) override {
        calls.push_back({"handle", rect, direction, bar});
    }
    struct Call {
        std::string what;
        CRect rect;
        int32_t direction;
        CScrollViewScrollbar* bar;
    };
    std::vector<Call> calls;
};

TEST_F(ScrollbarTest, DrawsTrackAndHandleOrLetsTheDrawerPaint) {
    // Three distinct colours let a single pixel tell which part was painted there.
    bar->setTrackColor(CColor(255, 0, 0, 255));
    bar->setHandleColor(CColor(0, 255, 0, 255));
    bar->setOutlineColor(CColor(0, 0, 255, 255));
    bar->setValue(0.5f);
    bar->draw(f.context);
    const CRect handle = bar->getHandleRect();
    // Twelve rows below its top is close to the middle of the 25 long handle; row 10 is track,
    // because at value 0.5 the handle starts near row 37.
    EXPECT_EQ(f.context->getPixel(6, handle.top + 12), CColor(0, 255, 0, 255));
    EXPECT_EQ(f.context->getPixel(6, 10), CColor(255, 0, 0, 255));
    // Drawing clears the dirty flag.
    EXPECT_FALSE(bar->isDirty());

    LoggingDrawer drawer;
    bar->setDrawer(&drawer);
    bar->draw(f.context);
    // The background must come first, or it would cover the handle. It receives the full bar
    // rectangle, not the inset handle area.
    ASSERT_EQ(drawer.calls.size(), 2u);
    EXPECT_EQ(drawer.calls[0].what, "background");
    EXPECT_EQ(drawer.calls[0].rect, CRect(0, 0, 12, 100));
    EXPECT_EQ(drawer.calls[1].what, "handle");
    EXPECT_EQ(drawer.calls[1].rect, handle);
    EXPECT_EQ(drawer.calls[1].direction, CScrollViewScrollbar::kVertical);
    EXPECT_EQ(drawer.calls[1].bar, bar);

    drawer.calls.clear();
    bar->setScrollSize(CRect(0, 0, 12, 50));
    bar->draw(f.context);
    ASSERT_EQ(drawer.calls.size(), 1u) << "no handle, no handle drawing";
    EXPECT_EQ(drawer.calls[0].what, "background");
}

}  // namespace
}  // namespace velum_test
