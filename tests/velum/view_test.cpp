/*
 * Exercises the basic view: defaults, hit testing, attributes, wheel input and reference counts on
 * views that stand alone, then attachment and redraw requests inside a frame that has no window
 * and no editor. A request starts at a view, is moved and clipped by each container above it, and
 * ends in the frame's list of pending rectangles. Nothing is drawn here, so that list only grows,
 * and the tests compare it before and after a step.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recording_views.h"
#include "velum/CFrame.h"
#include "velum/CViewContainer.h"

using namespace Velum;
using velum_test::EventLog;
using velum_test::RecordingView;

namespace {

// Returns a copy, so a list taken before a step stays as it was while the frame goes on adding.
std::vector<CRect> pendingRects(const CFrame& frame) {
    std::vector<CRect> out;
    for (int32_t i = 0; i < frame.getPendingRects().getCount(); ++i) out.push_back(frame.getPendingRects().getRect(i));
    return out;
}

// Attribute keys. kNone is never set, so looking it up must fail.
constexpr uint32_t kAttr = 0x61747472, kZero = 0x7a65726f, kNone = 0x6e6f6e65;

struct FrameFixture : ::testing::Test {
    CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
    ~FrameFixture() override {
        frame->removeAll(true);  // children hold references on the frame
        // Gives up the reference held since construction. The children have to go first, or their
        // references would keep the frame alive.
        frame->forget();
    }
};

}  // namespace

TEST(View, NewViewDefaults) {
    CView view(CRect(1, 2, 3, 4));
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.getEnabled());
    EXPECT_TRUE(view.getMouseEnabled());
    EXPECT_TRUE(view.isWheelEnabled());
    EXPECT_FALSE(view.isDirty());
    EXPECT_FALSE(view.isAttached());
    EXPECT_FALSE(view.wantsFocus());
    EXPECT_EQ(view.getMouseableArea(), CRect(1, 2, 3, 4));
    EXPECT_EQ(view.getNbReference(), 1);
    EXPECT_EQ(view.getSampleRate(), 44100.0f);
    EXPECT_EQ(view.getEditor(), nullptr);
    // Starts out non-empty, so an empty result shows that a view without a frame has no visible
    // area and does not just hand the input back.
    CRect visible(9, 9, 9, 9);
    EXPECT_EQ(view.getVisibleSize(visible), CRect());
}

TEST(View, HitTestIncludesAllEdgesOfTheMouseableArea) {
    CView view(CRect(0, 0, 10, 10));
    struct Case {
        CPoint p;
        bool hit;
    };
    // Right and bottom edges count as inside, so (10, 10) hits. Coordinates are compared as
    // fractions: cut to whole numbers, -0.1 would become 0 and hit.
    const Case cases[] = {{{10, 10}, true}, {{0, 0}, true}, {{10.5, 5}, false}, {{5, -0.1}, false}};
    for (const Case& c : cases) EXPECT_EQ(view.hitTest(c.p, 0), c.hit) << c.p.x << "," << c.p.y;
    view.setMouseableArea(CRect(20, 20, 30, 30));
    // The point is still inside the view's size, but only the mouseable area decides.
    EXPECT_FALSE(view.hitTest(CPoint(5, 5), 0));
    EXPECT_TRUE(view.hitTest(CPoint(30, 20), 0));
}

TEST(View, AttributesReplaceResizeAndCopy) {
    CView view(CRect(0, 0, 1, 1));
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t four[4] = {9, 10, 11, 12};
    EXPECT_TRUE(view.setAttribute(kAttr, 8, eight));
    // The same key again replaces the eight bytes, and the stored size shrinks to 4.
    EXPECT_TRUE(view.setAttribute(kAttr, 4, four));
    // An empty attribute is allowed and is stored. Reading it below succeeds with size 0, whereas
    // an unknown key fails.
    EXPECT_TRUE(view.setAttribute(kZero, 0, nullptr));

    uint8_t buffer[8] = {};
    int32_t size = -1;
    EXPECT_TRUE(view.getAttribute(kAttr, sizeof buffer, buffer, size));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(buffer, four, 4), 0);
    // A buffer of 2 bytes cannot take the 4 stored ones, so the call fails rather than copying a
    // part.
    EXPECT_FALSE(view.getAttribute(kAttr, 2, buffer, size));
    EXPECT_FALSE(view.getAttribute(kNone, 8, buffer, size));
    EXPECT_TRUE(view.getAttribute(kZero, 0, nullptr, size));
    EXPECT_EQ(size, 0);

    CView copy(view);
    view.setAttribute(kAttr, 8, eight);  // the copy holds bytes of its own
    EXPECT_TRUE(copy.getAttributeSize(kAttr, size));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(copy.getAttribute(kAttr, sizeof buffer, buffer, size));
    EXPECT_EQ(std::memcmp(buffer, four, 4), 0);
    EXPECT_FALSE(copy.getAttributeSize(kNone, size));
}

TEST(View, WheelOnTheHorizontalAxisArrivesNegated) {
    EventLog log;
    RecordingView view(&log, "v", CRect(0, 0, 10, 10));
    const float distance = 1.5f;
    EXPECT_TRUE(view.onWheel(CPoint(1, 1), kMouseWheelAxisX, distance, 0));
    EXPECT_TRUE(view.onWheel(CPoint(1, 1), kMouseWheelAxisY, distance, 0));
    ASSERT_EQ(log.events.size(), 2u);
    // Both axes get the same 1.5, so the sign can only come from the axis.
    EXPECT_EQ(log.events[0].distance, -1.5f);
    EXPECT_EQ(log.events[1].distance, 1.5f);
}

TEST(View, ReferenceCountDecidesDestruction) {
    // A local struct cannot use the function's automatic variables, so the counter has to be
    // static.
    static int destroyed = 0;
    struct Counted : CView {
        using CView::CView;
        ~Counted() override { ++destroyed; }
    };
    auto* view = new Counted(CRect());
    view->remember();
    EXPECT_EQ(view->getNbReference(), 2);
    view->forget();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(view->getNbReference(), 1);
    // The count goes from 1 to 0 and the view destroys itself. The pointer must not be used after
    // this.
    view->forget();
    EXPECT_EQ(destroyed, 1);
}

TEST(View, DirtyWithoutFrameOnlySetsTheFlag) {
    CView view(CRect(0, 0, 5, 5));
    view.setDirty(true);
    EXPECT_TRUE(view.isDirty());
    view.setDirty(false);
    view.setVisible(true);  // same value still marks it dirty
    EXPECT_TRUE(view.isDirty());
}

TEST_F(FrameFixture, AttachAndRemoveHoldAndReleaseTheFrame) {
    CView* view = new CView(CRect(0, 0, 5, 5));
    const int32_t before = frame->getNbReference();
    EXPECT_TRUE(view->attached(frame));
    // A second attach is refused and must not take another reference, or the count below would be
    // before + 2.
    EXPECT_FALSE(view->attached(frame));
    EXPECT_EQ(view->getFrame(), frame);
    EXPECT_EQ(view->getParentView(), frame);
    EXPECT_EQ(frame->getNbReference(), before + 1);
    // The frame now refers to the view outside its list of children. Removal has to clear this
    // slot too, or it would point to a view that may soon be gone.
    frame->setFocusView(view);
    EXPECT_TRUE(view->removed(frame));
    EXPECT_FALSE(view->removed(frame));
    EXPECT_EQ(frame->getFocusView(), nullptr);  // the frame dropped it from its focus slot
    EXPECT_EQ(view->getFrame(), nullptr);
    EXPECT_EQ(frame->getNbReference(), before);
    // The view was never added as a child, so the frame will not release it and the test must.
    view->forget();
}

TEST_F(FrameFixture, SetDirtyReportsTheVisibleAreaInFrameCoordinates) {
    auto* outer = new CViewContainer(CRect(100, 10, 200, 60), nullptr);
    auto* inner = new CViewContainer(CRect(5, 5, 50, 50), nullptr);
    auto* view = new CView(CRect(40, 30, 60, 45));  // sticks out of the inner container
    inner->addView(view);
    outer->addView(inner);
    frame->addViewBefore(outer, nullptr);  // inserts without marking anything dirty
    // addViewBefore is followed by an explicit attach, which connects the containers and the view
    // in them to the frame so that a mark can climb up to it.
    outer->attached(frame);
    frame->setDirty(false);  // the frame starts dirty
    const int32_t listed = frame->getPendingRects().getCount();

    view->setDirty(true);
    const std::vector<CRect> rects = pendingRects(*frame);
    ASSERT_EQ(rects.size(), static_cast<size_t>(listed + 1));
    // The inner container is 45 by 45, so the view's (40, 30, 60, 45) is cut to (40, 30, 45, 45).
    // Adding the inner origin (5, 5) gives (45, 35, 50, 50), and the outer origin (100, 10) gives
    // (145, 45, 150, 60).
    EXPECT_EQ(rects.back(), CRect(145, 45, 150, 60));  // clipped by the inner container
    EXPECT_FALSE(frame->isDirty());
}

TEST_F(FrameFixture, SetViewSizeOffersOldThenNewArea) {
    auto* view = new CView(CRect(10, 10, 50, 50));
    frame->addView(view);
    const size_t listed = pendingRects(*frame).size();

    view->setViewSize(CRect(20, 20, 30, 30), true);  // new area inside the old one: skipped
    std::vector<CRect> rects = pendingRects(*frame);
    EXPECT_EQ(rects.size(), listed);  // the old area was already listed by addView
    // The old area (20, 20, 30, 30) lies inside one already listed, so only the new area adds an
    // entry.
    view->setViewSize(CRect(60, 10, 90, 40), true);
    rects = pendingRects(*frame);
    ASSERT_EQ(rects.size(), listed + 1);
    EXPECT_EQ(rects.back(), CRect(60, 10, 90, 40));
    // With false the view moves without asking for a redraw. The mouseable area stays where it was
    // through all three calls.
    view->setViewSize(CRect(100, 10, 120, 40), false);
    EXPECT_EQ(pendingRects(*frame).size(), listed + 1);
    EXPECT_EQ(view->getMouseableArea(), CRect(10, 10, 50, 50));
}

TEST_F(FrameFixture, PendingListSkipsCoveredRectanglesAndOverflowsToAWholeRedraw) {
    frame->setDirty(false);
    frame->addDirtyRect(CRect(0, 0, 10, 10));
    frame->addDirtyRect(CRect(0, 0, 10, 10));
    frame->addDirtyRect(CRect(2, 2, 8, 8));
    frame->addDirtyRect(CRect(0, 0, 20, 20));  // contains a listed one: listed too
    // The repeat and the smaller rectangle lie inside the first and are skipped. The 20 by 20 one
    // is added, but the rectangle it covers is not taken out, so two remain.
    EXPECT_EQ(pendingRects(*frame).size(), 2u);
    // These strips are one unit wide, side by side and clear of the first two, so none covers
    // another: 2 + 62 = 64 entries, and the list is full.
    for (int i = 0; i < 62; ++i) frame->addDirtyRect(CRect(30 + i, 0, 31 + i, 1));
    EXPECT_EQ(frame->getPendingRects().getCount(), 64);
    EXPECT_FALSE(frame->isDirty());
    frame->addDirtyRect(CRect(150, 50, 160, 60));
    EXPECT_EQ(frame->getPendingRects().getCount(), 64);
    // The 65th rectangle is not stored. The frame's own flag is raised instead, so its area is not
    // lost.
    EXPECT_TRUE(frame->isDirty());
}
