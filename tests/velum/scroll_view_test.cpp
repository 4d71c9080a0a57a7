// Scroll view: layout of bars and inner container, offsets and their clamps, immediate and
// smooth scrolling, container size changes, bringing rectangles into view and the wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scroll_fixture.h"
#include "velum/CScrollView.h"

namespace velum_test {
namespace {

using namespace Velum;

// Expected geometry for one style. The bar rectangles are compared only where the matching flag
// says that the bar exists.
struct Layout {
    int32_t style;
    CRect horizontal, vertical, inner;
    bool hasHorizontal, hasVertical;
};

TEST(ScrollViewLayout, BarsAndInnerContainerFollowTheStyleBits) {
    // The table shows the bits: 2 adds the horizontal bar, 4 the vertical one, 8 lets the inner
    // container reach the edges, and 0x10 puts the vertical bar on the left. With bars of 12 the
    // horizontal one starts at 100 - 12 = 88. When both are present they overlap by one pixel at
    // the corner, 189 against 188, so no gap shows.
    const Layout cases[] = {
        {0, {}, {}, {1, 1, 198, 98}, false, false},
        {8, {}, {}, {0, 0, 199, 99}, false, false},
        {2, {0, 88, 200, 100}, {}, {1, 1, 198, 88}, true, false},
        {4, {}, {188, 0, 200, 100}, {1, 1, 187, 98}, false, true},
        {2 | 4, {0, 88, 189, 100}, {188, 0, 200, 89}, {1, 1, 187, 88}, true, true},
        {2 | 4 | 0x10, {0, 88, 189, 100}, {0, 0, 12, 89}, {13, 1, 198, 88}, true, true},
        {4 | 8 | 0x10, {}, {0, 0, 12, 100}, {13, 0, 199, 99}, false, true},
    };
    for (const Layout& c : cases) {
        CScrollView view(CRect(0, 0, 200, 100), CRect(0, 0, 400, 300), nullptr, c.style, 12.0);
        SCOPED_TRACE(c.style);
        // Bit 8 is reported even if it was not passed in, although the layout did follow the style
        // as given: 0 and 8 lead to different inner rectangles.
        EXPECT_EQ(view.getStyle(), c.style | 8);
        // Fatal checks, because the bars are dereferenced right after them.
        ASSERT_EQ(view.getHorizontalScrollbar() != nullptr, c.hasHorizontal);
        ASSERT_EQ(view.getVerticalScrollbar() != nullptr, c.hasVertical);
        std::vector<CView*> children;
        if (c.hasHorizontal) {
            EXPECT_EQ(view.getHorizontalScrollbar()->getViewSize(), c.horizontal);
            EXPECT_EQ(view.getHorizontalScrollbar()->getTag(), 0);
            children.push_back(view.getHorizontalScrollbar());
        }
        if (c.hasVertical) {
            EXPECT_EQ(view.getVerticalScrollbar()->getViewSize(), c.vertical);
            EXPECT_EQ(view.getVerticalScrollbar()->getTag(), 1);
            children.push_back(view.getVerticalScrollbar());
        }
        children.push_back(view.getScrollContainer());
        EXPECT_EQ(view.getContainerViewSize(), c.inner);
        // The visible size is the inner container's size moved to the origin, with no offset in
        // it.
        EXPECT_EQ(view.getVisibleSize(), CRect(0, 0, c.inner.getWidth(), c.inner.getHeight()));
        EXPECT_TRUE(view.getScrollContainer()->getTransparency());
        // The container's own child list, not the redirected one.
        std::vector<CView*> direct;
        // The qualified calls skip the view's own overrides, which answer for the content in the
        // scroll container.
        for (int64_t i = 0; i < view.CViewContainer::getNbViews(); ++i)
            direct.push_back(view.CViewContainer::getView(i));
        EXPECT_EQ(direct, children) << "horizontal bar, vertical bar, scroll container";
    }
}

// A copied bar that still listened to the original would scroll the wrong view, so the copy must
// have bars of its own that report to itself.
TEST(ScrollViewLayout, CopyRebuildsBarsThatListenToTheCopy) {
    CScrollView view(CRect(0, 0, 200, 100), CRect(0, 0, 400, 300), nullptr, 2 | 4, 12.0);
    view.addView(new CView(CRect(0, 0, 10, 10)));
    view.getVerticalScrollbar()->setWheelFactor(0.2f);
    auto* copy = static_cast<CScrollView*>(view.newCopy());
    EXPECT_TRUE(copy->isTypeOf("CScrollView") && copy->isTypeOf("CViewContainer") && copy->isTypeOf("CView"));
    EXPECT_STREQ(copy->getClassName(), "CScrollView");
    EXPECT_EQ(copy->CViewContainer::getNbViews(), 3);
    ASSERT_TRUE(copy->getVerticalScrollbar() && copy->getHorizontalScrollbar());
    EXPECT_NE(copy->getVerticalScrollbar(), view.getVerticalScrollbar());
    // The cast gives the address of the listener part of the view, which need not equal the
    // address of the view itself.
    EXPECT_EQ(copy->getVerticalScrollbar()->getListener(), static_cast<CControlListener*>(copy));
    EXPECT_EQ(copy->getHorizontalScrollbar()->getListener(), static_cast<CControlListener*>(copy));
    EXPECT_EQ(copy->getVerticalScrollbar()->getWheelFactor(), 1.0f) << "the wheel factor is not copied";
    EXPECT_EQ(copy->getNbViews(), 1) << "the content came along in the scroll container";
    EXPECT_STREQ(copy->getScrollContainer()->getClassName(), "CScrollContainer");
    // The copy was never added to a frame, so the test has to release it.
    copy->forget();
}

// Adding, counting, fetching and removing views on the scroll view act on the inner container. Its
// direct children stay the two bars and that container, whatever content is added.
TEST(ScrollViewLayout, ContentOperationsActOnTheScrollContainer) {
    CScrollView view(CRect(0, 0, 200, 100), CRect(0, 0, 400, 300), nullptr, 2 | 4, 12.0);
    auto* a = new CView(CRect(0, 0, 10, 10));
    auto* b = new CView(CRect(0, 20, 10, 30));
    EXPECT_TRUE(view.addView(a));
    EXPECT_TRUE(view.addViewWithArea(b, CRect(0, 20, 5, 25)));
    EXPECT_EQ(view.getNbViews(), 2);
    EXPECT_EQ(view.getView(1), b);
    EXPECT_TRUE(view.isChild(a));
    EXPECT_TRUE(view.getScrollContainer()->isChild(a));
    EXPECT_FALSE(view.CViewContainer::isChild(a));
    EXPECT_EQ(view.CViewContainer::getNbViews(), 3) << "bars and container only";

    // The extra references keep both views alive after their removal, so their counts can be read:
    // 2 each before, 1 after.
    a->remember();
    b->remember();
    EXPECT_TRUE(view.removeAll(false));
    EXPECT_EQ(view.getNbViews(), 0);
    EXPECT_EQ(a->getNbReference(), 1) << "released although asked not to";
    EXPECT_EQ(b->getNbReference(), 1);
    a->forget();
    b->forget();
}

// A 200 x 100 view of style 2 | 4 and bar width 12 in a frame: visible 186 x 87.
struct ScrollViewTest : ::testing::Test {
    // Builds the view, hands it to the frame, which releases it later, and then sets the container
    // size again now that the view is attached.
    void make(int32_t style, const CRect& content) {
        view = new CScrollView(CRect(0, 0, 200, 100), content, f.frame, style, 12.0);
        f.frame->addView(view);
        view->setContainerSize(content);
    }
    CScrollContainer* sc() const { return view->getScrollContainer(); }
    // Redraws until the container comes to rest; the vertical offsets the redraws made.
    std::vector<double> settleY() {
        std::vector<double> seen;
        double last = view->getScrollOffset().y;
        // Redraws drive the animation, so drawing is repeated until nothing is dirty. The limit of
        // 100 keeps a container that never rests from hanging the test, and redraws that leave the
        // offset as it was are not recorded.
        for (int i = 0; i < 100 && sc()->isDirty(); ++i) {
            f.draw(view);
            if (view->getScrollOffset().y != last) seen.push_back(last = view->getScrollOffset().y);
        }
        return seen;
    }

    // Declared before the frame so that it outlives it.
    TestClock clock;
    CursorFrameFixture f;
    CScrollView* view = nullptr;
};

// Three offsets are told apart: the one asked for, the current one, which is cut only at the
// container's width and height, and the applied one, which is a whole number held within both
// limits.
TEST_F(ScrollViewTest, AppliedOffsetsStayWithinTheContainer) {
    make(2 | 4, CRect(0, 0, 400, 300));
    struct Case {
        CRect content;
        // The applied offset is rounded down, not toward zero: -10.7 gives -11 and 20.6 gives 20.
        // For content from 50,40 to 350,240 the lowest x is 50 - 300 = -250 and the lowest y is
        // the top, 40. The highest values are the width of 300 and the height of 200.
        CPoint asked, current, applied;
    } cases[] = {
        {{0, 0, 400, 300}, {-1000, 0}, {-1000, 0}, {-400, 0}},
        {{0, 0, 400, 300}, {1000, 0}, {400, 0}, {400, 0}},
        {{0, 0, 400, 300}, {-10.7, 20.6}, {-10.7, 20.6}, {-11, 20}},
        {{0, 0, 400, 300}, {0, 1000}, {0, 300}, {0, 300}},
        {{0, 0, 400, 300}, {0, -50}, {0, -50}, {0, 0}},
        {{50, 40, 350, 240}, {-1000, 10}, {-1000, 10}, {-250, 40}},
        {{50, 40, 350, 240}, {500, 500}, {300, 200}, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.x << "," << c.asked.y);
        sc()->setContainerSize(c.content);
        // setScrollOffset changes its argument, so each case works on a copy.
        CPoint asked = c.asked;
        sc()->setScrollOffset(asked, true);
        EXPECT_EQ(asked, c.current) << "cut to the container size and written back";
        EXPECT_EQ(sc()->getCurrentOffset(), c.current);
        EXPECT_EQ(sc()->getAppliedOffset(), c.applied);
    }
}

TEST_F(ScrollViewTest, ChildrenMoveByTheAppliedOffsetAndNewOnesLandWithTheContent) {
    make(2 | 4, CRect(0, 0, 400, 300));
    auto* child = new CView(CRect(10, 20, 30, 40));
    view->addView(child);
    // Left becomes 10 - 50 = -40 and top 20 - 60 = -40: x is added and y is subtracted.
    view->setScrollOffset(CPoint(-50, 60));
    EXPECT_EQ(child->getViewSize(), CRect(-40, -40, -20, -20)) << "(+applied x, -applied y)";
    EXPECT_EQ(child->getMouseableArea(), CRect(-40, -40, -20, -20));
    // A view added after scrolling is given in content coordinates and shifted on arrival, so it
    // lands exactly on the first one.
    auto* late = new CView(CRect(10, 20, 30, 40));
    view->addView(late);
    EXPECT_EQ(late->getViewSize(), CRect(-40, -40, -20, -20));

    view->setScrollOffset(CPoint(5000, 0));
    EXPECT_EQ(view->getScrollOffset().x, 400) << "cut to the container width";
    // 10 + 400: the shift is measured from the original position and does not add up over several
    // scrolls.
    EXPECT_EQ(child->getViewSize().left, 410);
}

TEST_F(ScrollViewTest, TrackClicksAndTheWheelAnimateADragMovesAtOnce) {
    make(2 | 4, CRect(0, 0, 400, 300));
    CScrollViewScrollbar* bar = view->getVerticalScrollbar();
    // The distance the content can travel: its height less the visible 87 rows, 213 in all.
    const double range = 300 - 87;

    CPoint below(194, 80);  // in the track under the handle
    ASSERT_EQ(bar->onMouseDown(below, kLButton), kMouseEventHandled);
    bar->onMouseUp(below, kLButton);
    // The bar's value maps to whole pixels of that distance, with the fraction dropped.
    const double target = std::trunc(bar->getValue() * range);
    EXPECT_GT(target, 0.0);
    EXPECT_EQ(sc()->getTargetOffset().y, target);
    EXPECT_EQ(view->getScrollOffset().y, 0) << "only the target moved";
    std::vector<double> expected;
    // Repeats the container's arithmetic in the same order, so that the doubles can be compared
    // exactly. Toward a target of 100 the offsets would be 30, 51, 65.7 and so on. The motion ends
    // once less than one pixel remains, so the content can rest a fraction short of the target.
    for (double c = 0; std::trunc(std::fabs(target - c)) != 0;) expected.push_back(c += 0.3 * (target - c));
    EXPECT_EQ(settleY(), expected) << "30 % of the remaining distance per redraw";
    EXPECT_EQ(sc()->getAppliedOffset().y, std::floor(expected.back()));
    EXPECT_FALSE(sc()->isDirty()) << "at rest";

    // The wheel also only moves the target.
    const double before = view->getScrollOffset().y;
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_GT(sc()->getTargetOffset().y, before);
    EXPECT_EQ(view->getScrollOffset().y, before);
    // More than one recorded offset shows that the wheel step was animated rather than made in one
    // jump.
    EXPECT_GT(settleY().size(), 1u);

    // A handle drag places the content at once.
    const CRect handle = bar->getHandleRect();
    CPoint grab(194, handle.top + 2);
    ASSERT_EQ(bar->onMouseDown(grab, kLButton), kMouseEventHandled);
    CPoint to(194, grab.y + 10);
    bar->onMouseMoved(to, kLButton);
    bar->onMouseUp(to, kLButton);
    // No redraw is needed: offset and target already agree, so nothing is left to animate.
    EXPECT_EQ(view->getScrollOffset().y, std::trunc(bar->getValue() * range));
    EXPECT_EQ(sc()->getTargetOffset(), view->getScrollOffset());
}

TEST_F(ScrollViewTest, ImmediateStyleMovesAtOnce) {
    // Bit 0x40 turns the animation off, so the offset follows the wheel without a redraw.
    make(2 | 4 | 0x40, CRect(0, 0, 400, 300));
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_GT(view->getScrollOffset().y, 0);
    EXPECT_EQ(sc()->getTargetOffset(), view->getScrollOffset());
}

TEST_F(ScrollViewTest, ContentNotTallerThanTheViewReturnsToTheTopAtOnce) {
    // Content of 80 rows in 87 visible ones leaves no distance to scroll. An offset of 50 can
    // still be set directly, because that is cut only at the content height of 80.
    make(2 | 4, CRect(0, 0, 400, 80));
    view->setScrollOffset(CPoint(0, 50));
    ASSERT_EQ(view->getScrollOffset().y, 50);
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_EQ(view->getScrollOffset().y, 0) << "animated mode, yet at once";
    EXPECT_EQ(sc()->getAppliedOffset().y, 0);
}

TEST_F(ScrollViewTest, HorizontalBarOnNarrowContentMovesOnlyAPositiveOffset) {
    // The content is 150 wide and the view shows 186, so there is nothing to scroll sideways.
    // valueChanged is called by hand, as the bar would call it after a change.
    make(2 | 4, CRect(0, 0, 150, 300));
    view->setScrollOffset(CPoint(-20, 0));
    view->valueChanged(view->getHorizontalScrollbar());
    EXPECT_EQ(view->getScrollOffset().x, -20);
    view->setScrollOffset(CPoint(30, 0));
    view->valueChanged(view->getHorizontalScrollbar());
    // Only the target is checked, since this style animates and no redraw takes place.
    EXPECT_EQ(sc()->getTargetOffset().x, 0);
}

TEST_F(ScrollViewTest, WheelAxesReachTheirBars) {
    make(2 | 4 | 0x40, CRect(0, 0, 400, 300));
    EXPECT_FALSE(view->onWheel(CPoint(250, 50), kMouseWheelAxisY, -1.0f, 0)) << "outside the view";
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisX, 1.0f, 0));
    EXPECT_GT(view->getHorizontalScrollbar()->getValue(), 0.0f) << "axis 0 negated reaches the horizontal bar";
    // Moving the horizontal bar right shifts the content left, so x offsets from the bar are
    // negative, while those from the vertical bar are positive.
    EXPECT_LT(view->getScrollOffset().x, 0);
    EXPECT_EQ(view->getVerticalScrollbar()->getValue(), 0.0f);
    EXPECT_FALSE(view->onWheel(CPoint(100, 50), 7, 1.0f, 0)) << "an unknown axis";
}

// With a single horizontal bar both wheel axes end up there. Used directly, such a bar raises its
// value on a positive vertical step; through the view a negative one does so, so the sign is
// turned on the way.
TEST_F(ScrollViewTest, WithoutVerticalBarEveryAxisScrollsHorizontally) {
    make(2 | 0x40, CRect(0, 0, 400, 300));
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_GT(view->getHorizontalScrollbar()->getValue(), 0.0f) << "wheel down scrolls right";
    const float after = view->getHorizontalScrollbar()->getValue();
    EXPECT_TRUE(view->onWheel(CPoint(100, 50), kMouseWheelAxisX, -1.0f, 0));
    EXPECT_LT(view->getHorizontalScrollbar()->getValue(), after);
}

TEST_F(ScrollViewTest, ContainerSizeChangesKeepTheVisibleArea) {
    make(2 | 4 | 0x40, CRect(0, 0, 400, 300));
    CScrollViewScrollbar* bar = view->getVerticalScrollbar();
    bar->setValue(0.5f);
    // setValue does not notify the view, so the change is passed on by hand. Half of 213 is 106.5,
    // which gives an offset of 106.
    view->valueChanged(bar);
    ASSERT_EQ(view->getScrollOffset().y, std::trunc(0.5 * 213));

    view->setContainerSize(CRect(0, 0, 400, 600), true);
    // The pixel position is kept, not the value: 106.5 of the new distance 600 - 87 = 513 is about
    // 0.208.
    EXPECT_FLOAT_EQ(bar->getValue(), float(0.5 * 213 / 513));
    EXPECT_EQ(view->getScrollOffset().y, std::trunc(bar->getValue() * 513.0)) << "the same rows stay in view";
    EXPECT_EQ(bar->getScrollSize(), CRect(0, 0, 400, 600));

    const float kept = bar->getValue();
    view->setContainerSize(CRect(0, 0, 400, 900), false);
    EXPECT_EQ(bar->getValue(), kept) << "without the flag the value stays";

    // Content of 60 rows fits into the visible 87, so no distance remains to divide by and the
    // value has to become 0.
    view->setContainerSize(CRect(0, 0, 400, 60), true);
    EXPECT_EQ(bar->getValue(), 0.0f) << "content lower than the view";
    EXPECT_EQ(view->getScrollOffset().y, 0);
}

TEST_F(ScrollViewTest, MakeRectVisibleScrollsThroughTheBars) {
    // Visible 186 x 87: both ranges are 256 pixels.
    make(2 | 4 | 0x40, CRect(0, 0, 186 + 256, 87 + 256));
    // Lies fully within the visible 186 x 87, so neither bar may move.
    view->makeRectVisible(CRect(0, 10, 50, 20));
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0)) << "already in view";

    view->makeRectVisible(CRect(0, 150, 50, 215));  // bottom 215 beyond the visible 87
    // 215 - 87 = 128 rows are missing, and 128 / 256 is exactly 0.5. Distances of 256 keep such
    // values exact in a float, which is why plain equality can be used.
    EXPECT_EQ(view->getVerticalScrollbar()->getValue(), 0.5f);
    EXPECT_EQ(view->getScrollOffset().y, 128);

    view->makeRectVisible(CRect(250, 0, 314, 10));  // right 314 beyond the visible 186
    EXPECT_EQ(view->getHorizontalScrollbar()->getValue(), 0.5f);
    // 314 - 186 = 128 columns are missing, entered as a negative offset because the content moves
    // left.
    EXPECT_EQ(view->getScrollOffset().x, -128);

    // Rectangles are taken relative to the area as it is scrolled now: with 128 columns scrolled
    // away, a left edge of -32 lies at 128 - 32 = 96, and 96 / 256 = 0.375.
    view->makeRectVisible(CRect(-32, 0, 10, 10));
    EXPECT_EQ(view->getHorizontalScrollbar()->getValue(), 0.375f);
    EXPECT_EQ(view->getScrollOffset().x, -96);
}

TEST_F(ScrollViewTest, MakeRectVisibleOnShortContentGivesTheVerticalBarZero) {
    make(4 | 0x40, CRect(0, 0, 150, 60));
    // A starting offset other than 0 makes the return to the top visible. The rectangle lies below
    // the visible rows, yet content of 60 rows leaves nothing to scroll.
    view->setScrollOffset(CPoint(0, 40));
    view->makeRectVisible(CRect(0, 100, 10, 120));
    EXPECT_EQ(view->getVerticalScrollbar()->getValue(), 0.0f);
    EXPECT_EQ(view->getScrollOffset().y, 0);
}

// Bringing a rectangle into view and the wheel both work by way of the bars, so without them the
// first does nothing and the second reports the event as not handled.
TEST_F(ScrollViewTest, WithoutBarsOnlySetScrollOffsetMovesTheContent) {
    make(0, CRect(0, 0, 400, 300));
    view->makeRectVisible(CRect(0, 200, 10, 220));
    EXPECT_EQ(view->getScrollOffset(), CPoint(0, 0));
    EXPECT_FALSE(view->onWheel(CPoint(100, 50), kMouseWheelAxisY, -1.0f, 0));
    view->setScrollOffset(CPoint(-30, 40));
    EXPECT_EQ(view->getScrollOffset(), CPoint(-30, 40));
}

TEST_F(ScrollViewTest, DirtyChildrenOutsideTheVisibleAreaAreIgnored) {
    make(2 | 4, CRect(0, 0, 400, 300));
    auto* far = new CView(CRect(0, 200, 20, 220));
    view->addView(far);
    // The redraw clears the flags left from adding the view, so that what follows depends on
    // setDirty alone.
    f.draw(view);
    far->setDirty(true);
    EXPECT_FALSE(sc()->isDirty());
    // The child keeps its flag, but as its top at 200 is below the 87 visible rows the container
    // is not asked to redraw.
    EXPECT_TRUE(far->isDirty()) << "left dirty";
    auto* near = new CView(CRect(0, 10, 20, 30));
    view->addView(near);
    near->setDirty(true);
    EXPECT_TRUE(sc()->isDirty());
}

TEST_F(ScrollViewTest, ViewSizeChangeStretchesTheVerticalBarAndContainer) {
    make(4, CRect(0, 0, 400, 300));
    view->setViewSize(CRect(0, 0, 200, 150));
    EXPECT_EQ(view->getVerticalScrollbar()->getViewSize(), CRect(188, 0, 200, 150));
    // 150 * 150 / 300 = 75. A bar that is merely resized keeps its old handle length, so the view
    // has to bring about the recalculation.
    EXPECT_DOUBLE_EQ(view->getVerticalScrollbar()->getHandleLength(), 150.0 * 150.0 / 300.0);
    EXPECT_EQ(view->getContainerViewSize(), CRect(1, 1, 201, 151));
}

// Keeps the rectangles it is asked to fill, in order, and paints nothing.
class BackgroundLog : public IScrollContainerDrawer {
public:
    void drawBackground(CDrawContext*, const CRect& rect) override { rects.push_back(rect); }
    std::vector<CRect> rects;
};

TEST_F(ScrollViewTest, ABackgroundDrawerPaintsTheContentUnderTheOffset) {
    BackgroundLog drawer;
    // Built here rather than with make, because the background drawer is passed to the
    // constructor.
    view = new CScrollView(CRect(0, 0, 200, 100), CRect(0, 0, 400, 300), f.frame, 0, 12.0, nullptr, &drawer);
    f.frame->addView(view);
    view->setScrollOffset(CPoint(-30, 40));
    // Drops whatever earlier steps may have drawn, so that exactly the one update below is
    // counted.
    drawer.rects.clear();
    view->drawRect(f.context, CRect(10, 20, 60, 50));
    ASSERT_EQ(drawer.rects.size(), 1u);
    // The container starts at 1,1, so the update first becomes 9,19 to 59,49. The offset then
    // moves it to -21,59 to 29,89, the part of the content that shows there.
    EXPECT_EQ(drawer.rects[0], CRect(9 - 30, 19 + 40, 59 - 30, 49 + 40)) << "local update moved by the offset";
}

}  // namespace
}  // namespace velum_test
