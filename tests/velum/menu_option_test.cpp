// Option menus: entries, values, check styles and the native pop-up over the scripted menus.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "control_fixture.h"
#include "velum/COptionMenu.h"

namespace {

using control_test::ControlFrame;
using control_test::Log;
using qor_platform::MenuItemRecord;
using Velum::COptionMenu;
using Velum::CRect;

// The caller holds the one reference to the result. It either calls forget itself or hands the
// menu to a frame, which drops it through removeView with true.
COptionMenu* makeMenu(int entries, int32_t style = 0, Velum::CControlListener* listener = nullptr) {
    auto* menu = new COptionMenu(CRect(10, 20, 60, 36), listener, 7, nullptr, nullptr, style);
    for (int i = 0; i < entries; ++i) menu->addEntry(("E" + std::to_string(i)).c_str());
    return menu;
}

// Do not pass a menu that has an entry with a null title: a std::string cannot be built from a
// null pointer.
std::vector<std::string> titles(const COptionMenu& menu) {
    std::vector<std::string> out;
    for (auto* item : menu.getItems()) out.push_back(item->isSeparator() ? "-" : item->getTitle());
    return out;
}

class OptionMenuTest : public ::testing::Test {
protected:
    void SetUp() override { qor_platform::resetMenus(); }
    void TearDown() override { qor_platform::resetMenus(); }

    // Pops the menu up in the frame with one scripted outcome; answers the tracked menu.
    qor_platform::TrackedMenu popUp(COptionMenu* menu, int id) {
        // A negative id stands for a dismissal. The outcome must be scripted before popup runs,
        // because the call returns only once the menu has been answered.
        if (id < 0)
            qor_platform::scriptMenuDismiss();
        else
            qor_platform::scriptMenuChoice(UINT(id));
        // The number of live native menus is compared across the call, so a pop-up or sub-menu
        // left undestroyed fails whichever test opened it.
        const size_t live = qor_platform::liveMenuCount();
        chosen = menu->popup();
        EXPECT_EQ(qor_platform::liveMenuCount(), live) << "the native menu is destroyed";
        auto tracked = qor_platform::trackedMenus();
        EXPECT_FALSE(tracked.empty());
        // The expectation above does not stop the function, so an empty list has to be caught here
        // before back() is used. The newest menu is last in the list.
        return tracked.empty() ? qor_platform::TrackedMenu() : tracked.back();
    }

    ControlFrame f;
    bool chosen = false;
};

TEST(OptionMenuValues, SetValueTakesTheFloorWithATwoHundredthsMargin) {
    struct Case {
        float value;
        int32_t index;  // 1 when nothing changes
        bool changed;
    };
    // The index is the floor of the value plus 0.02: 2.98 reaches 3.00 and gives 3, while 2.97
    // reaches 2.99 and gives 2. -0.01 becomes 0.01 and gives 0; -0.03 stays below zero and is
    // refused, as is 5.0, one past the last index of five entries.
    const Case cases[] = {{2.98f, 3, true},   {2.97f, 2, true}, {-0.01f, 0, true},
                          {-0.03f, 1, false}, {5.0f, 1, false}, {3.99f, 4, true}};
    for (const Case& c : cases) {
        COptionMenu* menu = makeMenu(5);
        // Starting at 1 makes a refusal visible, since no accepted case ends on that index.
        menu->setValue(1.0f);
        menu->setValue(c.value);
        EXPECT_EQ(menu->getCurrentIndex(true), c.index) << c.value;
        // An accepted value is kept as given, so 2.98 stays 2.98 although the index is 3.
        EXPECT_FLOAT_EQ(menu->getValue(), c.changed ? c.value : 1.0f) << c.value;
        menu->forget();
    }
}

TEST(OptionMenuValues, TitlesWithSeparatorsAndCountedIndices) {
    // The title "-" becomes a separator, while a null pointer becomes an ordinary entry without a
    // title and does not end the list. That is why the count of 4 is passed.
    const char* const names[] = {"A", "-", "B", nullptr};
    COptionMenu menu(CRect(0, 0, 40, 16), nullptr, names, 4);
    ASSERT_EQ(menu.getEntryCount(), 4);
    EXPECT_TRUE(menu.getEntry(1)->isSeparator());
    EXPECT_EQ(menu.getEntry(3)->getTitle(), nullptr);

    // With false the index skips separators: A is 0 and B is 1, which is position 2 when they are
    // counted.
    EXPECT_TRUE(menu.setCurrent(1, false));
    EXPECT_EQ(menu.getCurrentIndex(true), 2);
    EXPECT_EQ(menu.getCurrentIndex(false), 1);
    EXPECT_STREQ(menu.getCurrent()->getTitle(), "B");
    EXPECT_FALSE(menu.setCurrent(1, true)) << "a separator cannot be current";
    EXPECT_FALSE(menu.setCurrent(4, true));
    // Without the separator there are three entries, 0 to 2, so 3 is out of range here although it
    // is a valid counted position.
    EXPECT_FALSE(menu.setCurrent(3, false));
    EXPECT_EQ(menu.getCurrentIndex(true), 2);

    // Looking up a negative index falls back to the first entry, whereas checkEntry below refuses
    // one.
    EXPECT_EQ(menu.getEntry(-5), menu.getEntry(0));
    EXPECT_EQ(menu.getEntry(4), nullptr);
    EXPECT_FALSE(menu.removeEntry(4));
    EXPECT_FALSE(menu.checkEntry(-1, true));
}

TEST(OptionMenuValues, InsertPositions) {
    struct Case {
        int32_t index;
        std::vector<std::string> order;
    };
    // Only -1 among the negatives means append; -7 is treated as the front. An index equal to the
    // count or beyond it, 3 or 9 with three entries, also appends.
    const Case cases[] = {
        {-1, {"a", "b", "c", "X"}}, {0, {"X", "a", "b", "c"}}, {-7, {"X", "a", "b", "c"}},
        {2, {"a", "b", "X", "c"}},  {3, {"a", "b", "c", "X"}}, {9, {"a", "b", "c", "X"}},
    };
    for (const Case& c : cases) {
        COptionMenu menu(CRect(0, 0, 40, 16), nullptr, 0);
        for (const char* t : {"a", "b", "c"}) menu.addEntry(t);
        menu.addEntry("X", c.index);
        EXPECT_EQ(titles(menu), c.order) << c.index;
    }
}

TEST(OptionMenuValues, CheckStyles) {
    COptionMenu* only = makeMenu(4, Velum::kCheckOnlyCurrentStyle);
    // Two other entries are checked first, so the test shows that choosing a current entry clears
    // existing checks as well as setting its own.
    only->checkEntry(0, true);
    only->checkEntry(3, true);
    only->setValue(1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(only->isEntryChecked(i), i == 1) << i;
    only->forget();

    // In this style choosing the same entry again flips its check, so selection alone does not
    // imply a check.
    COptionMenu* toggling = makeMenu(3, Velum::kCheckStyle);
    toggling->setCurrent(2);
    EXPECT_TRUE(toggling->isEntryChecked(2));
    toggling->setCurrent(2);
    EXPECT_FALSE(toggling->isEntryChecked(2));
    toggling->forget();
}

TEST(OptionMenuValues, BoundParameterSelectsItsPlainValue) {
    Velum::ParameterProperty p;
    p.setMin(0.0f);
    p.setMax(2.0f);
    p.setValue(2.0f);
    const char* const names[] = {"x", "y", "z"};
    {
        // The menu takes the parameter's value when it is built and follows later changes as a
        // listener. The parameter must outlive it, and the inner scope ends the menu before the
        // listeners are counted.
        COptionMenu menu(CRect(0, 0, 40, 16), &p, names, 3);
        EXPECT_EQ(menu.getCurrentIndex(true), 2);
        p.setValue(1.0f);
        EXPECT_EQ(menu.getCurrentIndex(true), 1);
    }
    EXPECT_EQ(p.getListenerCount(), 0) << "a destroyed menu stops listening";
}

TEST(OptionMenuValues, CopySharesTheEntries) {
    COptionMenu* menu = makeMenu(2);
    menu->setItemsPerColumn(5);
    menu->setNumbering(3);
    menu->setValue(1.0f);
    auto* copy = static_cast<COptionMenu*>(menu->newCopy());
    // The copy refers to the same entry objects, hence two references on each. The column setting
    // comes along, but numbering returns to 0 and nothing is selected.
    EXPECT_EQ(copy->getItems(), menu->getItems());
    EXPECT_EQ(copy->getItems()[0]->getNbReference(), 2);
    EXPECT_EQ(copy->getItemsPerColumn(), 5);
    EXPECT_EQ(copy->getNumbering(), 0);
    EXPECT_EQ(copy->getCurrentIndex(true), -1);
    // The original goes first to prove that the copy's own references keep the shared entries
    // alive.
    menu->forget();
    EXPECT_STREQ(copy->getItems()[1]->getTitle(), "E1");
    copy->forget();
}

TEST_F(OptionMenuTest, NumberingCountsSeparators) {
    struct Case {
        int32_t numbering;
        std::u16string first, last;
    };
    const Case cases[] = {{0, u"A", u"B"}, {2, u"1 A", u"3 B"}, {3, u"01 A", u"03 B"}, {4, u"001 A", u"003 B"}};
    for (const Case& c : cases) {
        COptionMenu* menu = makeMenu(0);
        for (const char* t : {"A", "-", "B"}) menu->addEntry(t);
        menu->setNumbering(c.numbering);
        // A numbering of 5 is out of range and must leave the value set just before it untouched.
        menu->setNumbering(5);
        f.frame->addView(menu);
        auto tracked = popUp(menu, -1);
        ASSERT_EQ(tracked.items.size(), 3u);
        EXPECT_EQ(tracked.items[0].text, c.first);
        EXPECT_EQ(tracked.items[1].flags, MF_SEPARATOR);
        // The separator takes up number 2 without showing it, so B is 3. The settings 2, 3 and 4
        // pad the number to one, two and three digits.
        EXPECT_EQ(tracked.items[2].text, c.last);
        EXPECT_EQ(tracked.items[2].id, 2u);
        f.frame->removeView(menu, true);
    }
}

TEST_F(OptionMenuTest, ColumnsBreakEveryNEntriesBelow255) {
    // With 8 entries to a column, 20 entries break before positions 8 and 16. At 255 the breaks
    // are dropped altogether.
    for (int count : {20, 255}) {
        COptionMenu* menu = makeMenu(count);
        menu->setItemsPerColumn(8);
        f.frame->addView(menu);
        auto tracked = popUp(menu, -1);
        ASSERT_EQ(tracked.items.size(), size_t(count));
        std::vector<int> breaks;
        for (int i = 0; i < count; ++i)
            if (tracked.items[size_t(i)].flags & MF_MENUBARBREAK) breaks.push_back(i);
        const std::vector<int> expected = count < 255 ? std::vector<int>{8, 16} : std::vector<int>();
        EXPECT_EQ(breaks, expected) << count;
        f.frame->removeView(menu, true);
    }
}

TEST_F(OptionMenuTest, SubMenuChoiceReachesTheSubMenusParameter) {
    Log subLog;
    control_test::ListenerLogger subListener(subLog);
    auto& top = f.param("top");
    auto& sub = f.param("sub");
    sub.setMax(2.0f);
    COptionMenu* menu = makeMenu(4, 0, &f.listener);
    menu->setParameter(&top);
    const char* const names[] = {"s0", "s1", "s2"};
    auto* subMenu = new COptionMenu(CRect(0, 0, 10, 10), &sub, names, 3);
    subMenu->setListener(&subListener);
    menu->getEntry(1)->setSubmenu(subMenu);
    // The entry holds its own reference after setSubmenu, so the test gives up its one. The
    // pointer stays usable below for as long as the top menu lives.
    subMenu->forget();
    menu->getEntry(2)->setEnabled(false);
    f.frame->addView(menu);
    // Clears whatever the setup logged, so the expected list covers the pop-up alone.
    f.log.clear();

    // Ids run on from the top menu into the sub-menu: the four top entries are 0 to 3 and the
    // sub-menu's three are 4 to 6, so 5 is "s1".
    auto tracked = popUp(menu, 5);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(tracked.items.size(), 4u);
    EXPECT_EQ(tracked.items[1].flags & MF_POPUP, UINT(MF_POPUP));
    ASSERT_EQ(tracked.items[1].items.size(), 3u);
    EXPECT_EQ(tracked.items[1].items[1].id, 5u);
    EXPECT_EQ(tracked.items[2].flags & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(tracked.items[3].id, 3u);

    EXPECT_FLOAT_EQ(sub.getValue(), 1.0f);
    EXPECT_EQ(subMenu->getCurrentIndex(true), 1);
    EXPECT_EQ(menu->getCurrentIndex(true), -1) << "the top menu keeps its own value";
    // The edit is opened and closed on the top menu's parameter, while the write goes to the
    // sub-menu's, normalized: index 1 in a range of 0 to 2 is 0.5. The sub-menu's listener gets
    // the plain value 1.
    const Log expected = {"listener begin",     "frame focus",  "host begin top",
                          "write sub 0.500000", "host end top", "listener end"};
    EXPECT_EQ(f.log, expected);
    EXPECT_EQ(subLog, Log({"valueChanged 1.000000"}));
    int32_t index = 0;
    EXPECT_EQ(menu->getLastItemMenu(index), subMenu);
    EXPECT_EQ(index, 1);

    // A grayed entry cannot be chosen, and a dismissal sends nothing.
    for (int outcome : {2, -1}) {
        f.log.clear();
        subLog.clear();
        popUp(menu, outcome);
        EXPECT_FALSE(chosen) << outcome;
        EXPECT_TRUE(f.log.empty()) << outcome;
        EXPECT_TRUE(subLog.empty()) << outcome;
        // A pop-up without a choice also clears the last chosen item, so the earlier sub-menu
        // choice is not reported again.
        EXPECT_EQ(menu->getLastItemMenu(index), nullptr);
        EXPECT_EQ(index, -1);
    }
}

TEST_F(OptionMenuTest, PlainChoiceAndPosition) {
    struct Case {
        int32_t style;
        int yOffset;
    };
    // The menu's rectangle runs from y 20 to 36. By default the pop-up opens below it, 16 further
    // down; with the top style it opens at y 20 itself.
    for (const Case c : {Case{0, 16}, Case{Velum::kPopupAtTopStyle, 0}}) {
        auto& p = f.param("choice");
        p.setMax(3.0f);
        COptionMenu* menu = makeMenu(4, c.style | Velum::kCheckOnlyCurrentStyle);
        menu->setParameter(&p);
        f.frame->addView(menu);
        RECT window = {};
        GetWindowRect(f.frame->getPlatformFrame()->getWindowHandle(), &window);
        auto tracked = popUp(menu, 3);
        EXPECT_TRUE(chosen);
        // Native pop-ups are placed in screen coordinates, so the window origin is added to the
        // menu's position in the frame.
        EXPECT_EQ(tracked.x, window.left + 10);
        EXPECT_EQ(tracked.y, window.top + 20 + c.yOffset);
        EXPECT_EQ(tracked.owner, f.frame->getPlatformFrame()->getWindowHandle());
        EXPECT_EQ(menu->getCurrentIndex(true), 3);
        EXPECT_FLOAT_EQ(p.getValue(), 3.0f);
        // The check marks are read from a second pop-up because the first native menu was built
        // before the choice was made.
        tracked = popUp(menu, -1);
        EXPECT_EQ(tracked.items[3].flags & MF_CHECKED, UINT(MF_CHECKED));
        EXPECT_EQ(tracked.items[0].flags & MF_CHECKED, 0u);
        f.frame->removeView(menu, true);
    }
}

TEST_F(OptionMenuTest, MouseDownAnswers) {
    COptionMenu* loose = makeMenu(2);
    Velum::CPoint where(12, 22);
    EXPECT_EQ(loose->onMouseDown(where, Velum::kShift), Velum::kMouseEventNotHandled);
    EXPECT_EQ(loose->onMouseDown(where, Velum::kLButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents)
        << "also without a frame";
    // Without a frame there is no window to own a native menu, so popup answers false and nothing
    // is tracked, although the press itself was reported as handled.
    EXPECT_FALSE(loose->popup());
    EXPECT_TRUE(qor_platform::trackedMenus().empty());
    loose->forget();

    COptionMenu* menu = makeMenu(2);
    f.frame->addView(menu);
    qor_platform::scriptMenuChoice(1);
    EXPECT_EQ(menu->onMouseDown(where, Velum::kRButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu->getLastButtons(), Velum::kRButton);
    EXPECT_EQ(menu->getCurrentIndex(true), 1);
}

}  // namespace
