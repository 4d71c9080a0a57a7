// The curve editor's top strip on a headless frame with scripted menus, over the
// fake effect, acting on curve 3; the panel logs what the strip asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_host_fake.h"
#include "effects/prismatic/CDisplayTopMenu.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/COptionMenu.h"
#include "win32/menu.h"

using Prismatic::CDisplayTopMenu;
using Velum::CPoint;
using Velum::CRect;

namespace {

// Not the first curve, so an action that falls back to index 0 shows up in the log or in
// `editMode`.
constexpr int kCurve = 3;

// Writes into the same log as the fake effect, so a test can check the order of panel calls and
// effect calls in one list.
struct Panel : Prismatic::ICurveEditorPanel {
    explicit Panel(std::vector<std::string>& log) : log(log) {}
    void applyEditorVisibility() override { log.push_back("visibility"); }
    void refreshActiveCurve() override { log.push_back("refresh"); }
    std::vector<std::string>& log;
};

class TopMenuTest : public ::testing::Test {
protected:
    // Menus are reset here and in the destructor, so a scripted choice that one test leaves unused
    // cannot answer a menu in the next.
    TopMenuTest() : window(CRect(0, 0, 420, 40)), panel(fx.log) {
        qor_platform::resetMenus();
        strip = new CDisplayTopMenu(CRect(0, 0, 420, 20), &fx, &panel);
        // The style menu has an empty rectangle and is hidden. The strip opens it when its style
        // button is pressed.
        menu = new Velum::COptionMenu(CRect(), nullptr, nullptr, 0);
        menu->setVisible(false);
        window.frame->addView(menu);
        strip->setStyleMenu(menu);
        strip->setActiveCurve(kCurve);
        window.frame->addView(strip);
        target->setSize(420, 20);
    }
    ~TopMenuTest() override {
        qor_platform::resetMenus();
        // The bitmap is reference counted and given up with `forget`. The strip and the menu were
        // added to the frame and are not released here.
        target->forget();
    }
    CPoint centre(CDisplayTopMenu::Button b) { return strip->getButtonRect(b).getCenter(); }
    // Press and release take separate points, so a test can let go over another button or outside
    // the strip.
    void click(CPoint down, CPoint up) {
        strip->onMouseDown(down, Velum::kLButton);
        strip->onMouseUp(up, Velum::kLButton);
    }
    // Draws before reading, so the text belongs to the current state and not to an earlier draw.
    std::string drawnAmount() {
        strip->draw(target->getDrawContext());
        return strip->getAmountText();
    }

    // Has to stay above `panel`: members are built in order of declaration, and the panel binds to
    // `fx.log`.
    prismatic_test::FakeCurveHost fx;
    control_test::ReadoutWindow window;
    Panel panel;
    CDisplayTopMenu* strip;
    Velum::COptionMenu* menu;
    Velum::CBitmap* target = new Velum::CBitmap();
};

}  // namespace

TEST_F(TopMenuTest, HitTestTakesTheButtonsInOrderWithTheirEdges) {
    struct Case {
        CPoint at;
        int32_t tag;
    };
    const int32_t* t = CDisplayTopMenu::kTags;
    // The style button is probed just inside two opposite corners. The last three points miss: a
    // gap at x 44.5, a point below the buttons at y 17, and one right of the 420-wide strip.
    const Case cases[] = {
        {CPoint(344.5, 2.5), t[CDisplayTopMenu::kStyle]},    {CPoint(417.5, 16.5), t[CDisplayTopMenu::kStyle]},
        {CPoint(300, 9), t[CDisplayTopMenu::kReset]},        {CPoint(80, 9), t[CDisplayTopMenu::kCombine]},
        {CPoint(0.5, 9), t[CDisplayTopMenu::kSecondAmount]}, {CPoint(200, 9), t[CDisplayTopMenu::kRandom]},
        {CPoint(150, 9), t[CDisplayTopMenu::kRandomAmount]}, {CPoint(44.5, 9), CDisplayTopMenu::kNoButton},
        {CPoint(150, 17), CDisplayTopMenu::kNoButton},       {CPoint(430, 9), CDisplayTopMenu::kNoButton}};
    for (const Case& c : cases) EXPECT_EQ(strip->tagAt(c.at), c.tag) << c.at.x << ", " << c.at.y;
}

TEST_F(TopMenuTest, DraggingTheAmountUpRaisesItOverThreeHundredPixels) {
    fx.state.randomAmount = 0.2f;
    CPoint at = centre(CDisplayTopMenu::kRandomAmount);
    strip->onMouseDown(at, Velum::kLButton);
    // 150 of 300 pixels is half the range, so 0.2 becomes 0.7.
    CPoint up(at.x, at.y - 150);
    strip->onMouseMoved(up, Velum::kLButton);
    EXPECT_FLOAT_EQ(fx.state.randomAmount, 0.7f);
    EXPECT_EQ(drawnAmount(), "70%");
    // 400 pixels up would give 0.2 + 1.33, which is held at 1.
    CPoint further(at.x, at.y - 400);
    strip->onMouseMoved(further, Velum::kLButton);
    EXPECT_EQ(fx.state.randomAmount, 1.0f);
    EXPECT_EQ(drawnAmount(), "100%");
    strip->onMouseUp(further, Velum::kLButton);
    // Dragging down stops at 0 (1 %); the second amount drags the same way, undrawn.
    click(at, at);
    strip->onMouseDown(at, Velum::kLButton);
    // 900 pixels down is three times the range, so the value stops at 0 from wherever it started.
    CPoint down(at.x, at.y + 900);
    strip->onMouseMoved(down, Velum::kLButton);
    EXPECT_EQ(fx.state.randomAmount, 0.0f);
    EXPECT_EQ(drawnAmount(), "1%");
    strip->onMouseUp(down, Velum::kLButton);
    CPoint second = centre(CDisplayTopMenu::kSecondAmount);
    fx.state.secondAmount = 0.5f;
    strip->onMouseDown(second, Velum::kLButton);
    // 30 pixels are a tenth of the range: 0.5 becomes 0.6, and the random amount must keep its 0.
    CPoint higher(second.x, second.y - 30);
    strip->onMouseMoved(higher, Velum::kLButton);
    EXPECT_FLOAT_EQ(fx.state.secondAmount, 0.6f);
    EXPECT_EQ(fx.state.randomAmount, 0.0f);
    // Amount drags write the value straight into the state, with no logged call to the effect or
    // the panel.
    EXPECT_TRUE(fx.log.empty());
}

TEST_F(TopMenuTest, InNodeModeTheAmountIsNotDrawnButStillDrags) {
    fx.state.editMode[kCurve] = Prismatic::kEditNodes;
    fx.state.randomAmount = 0.5f;
    EXPECT_EQ(drawnAmount(), "");
    CPoint at = centre(CDisplayTopMenu::kRandomAmount);
    strip->onMouseDown(at, Velum::kLButton);
    // 60 pixels add 0.2, as in the other mode: the button stays active though its text is empty.
    CPoint up(at.x, at.y - 60);
    strip->onMouseMoved(up, Velum::kLButton);
    EXPECT_FLOAT_EQ(fx.state.randomAmount, 0.7f);
}

TEST_F(TopMenuTest, StyleMenuSwitchesTheCurveToNodesAndRendersThem) {
    qor_platform::scriptMenuChoice(1);  // "EQ-Like"
    CPoint at = centre(CDisplayTopMenu::kStyle);
    // The menu opens and is answered within the press, so the mode has changed before the button
    // is released.
    strip->onMouseDown(at, Velum::kLButton);
    EXPECT_EQ(fx.state.editMode[kCurve], Prismatic::kEditNodes);
    // The panel switches its views first, then the nodes are rendered into the curve.
    EXPECT_EQ(fx.log, (std::vector<std::string>{"visibility", "renderNodeCurve 3"}));
    // A choice clears the pressed button, which is why the release further down adds nothing to
    // the log.
    EXPECT_EQ(strip->getPressedTag(), 0);
    auto tracked = qor_platform::trackedMenus();
    ASSERT_EQ(tracked.size(), 1u);
    ASSERT_EQ(tracked[0].items.size(), 2u);
    EXPECT_EQ(tracked[0].items[0].text, u"Free");
    EXPECT_EQ(tracked[0].items[1].text, u"EQ-Like");
    strip->onMouseUp(at, Velum::kLButton);
    EXPECT_EQ(fx.log.size(), 2u);
    // A dismissed menu leaves the mode; the entries are built afresh each time.
    fx.log.clear();
    qor_platform::scriptMenuDismiss();
    strip->onMouseDown(at, Velum::kLButton);
    EXPECT_EQ(fx.state.editMode[kCurve], Prismatic::kEditNodes);
    // After a dismissal the button still counts as pressed, unlike after a choice.
    EXPECT_EQ(strip->getPressedTag(), CDisplayTopMenu::kTags[CDisplayTopMenu::kStyle]);
    EXPECT_TRUE(fx.log.empty());
    // Two entries after the second opening, not four, so the old ones are removed before the menu
    // is filled.
    EXPECT_EQ(menu->getEntryCount(), 2);
}

TEST_F(TopMenuTest, ResetAndRandomActOnReleaseWhereverThePointerIs) {
    // The button that was pressed decides, so letting go over Reset still randomizes.
    click(centre(CDisplayTopMenu::kRandom), centre(CDisplayTopMenu::kReset));
    EXPECT_EQ(fx.log, (std::vector<std::string>{"randomizeCurve 3", "refresh"}));
    fx.log.clear();
    click(centre(CDisplayTopMenu::kReset), CPoint(900, 900));
    EXPECT_EQ(fx.log, (std::vector<std::string>{"resetCurve 3", "resetCurveArrays 3", "refresh"}));
    fx.log.clear();
    // A press in the gap selects no button, and a release over one does not make up for it.
    click(CPoint(44.5, 9), centre(CDisplayTopMenu::kRandom));
    EXPECT_TRUE(fx.log.empty());
}

TEST_F(TopMenuTest, TheUndrawnAreaLeftOfTheAmountTogglesCombine) {
    click(CPoint(80, 9), CPoint(80, 9));
    EXPECT_EQ(fx.state.combine, 1);
    // Switching on resets the curve's arrays before the curves are marked dirty; switching off,
    // below, just marks them.
    EXPECT_EQ(fx.log, (std::vector<std::string>{"resetCurveArrays 3", "markCurvesDirty"}));
    fx.log.clear();
    click(CPoint(80, 9), CPoint(80, 9));
    EXPECT_EQ(fx.state.combine, 0);
    EXPECT_EQ(fx.log, std::vector<std::string>{"markCurvesDirty"});
}
