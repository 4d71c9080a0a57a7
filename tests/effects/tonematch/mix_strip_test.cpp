// Fingerprint mix strip: slots and their layout, the parameter marker, adding, removing and
// reordering columns, hover with its cursors, the context menu and the drawing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "effects/tonematch/CFingerprintMixControl.h"
#include "halyard/ParameterProperty.h"
#include "tests/velum/scroll_fixture.h"
#include "win32/menu.h"

namespace {

using namespace Velum;
using velum_test::CursorFrameFixture;

// A strip 200 wide from x = 11 to 211 (the view narrowed by a pixel on either side).
struct MixStripTest : ::testing::Test {
    // The strip is given the address of mix and reads it later, so a test moves the marker just by
    // calling mix.setValue.
    MixStripTest() {
        // The maximum of 2 keeps the plain value apart from its share of the range: 0.5 is a
        // quarter of 0 to 2, so a marker placed by share would land at 61 instead of 111.
        mix.setMax(2.0f);
        mix.setValue(0.5f);
        strip = new CFingerprintMixControl(CRect(10, 10, 212, 60), &mix);
        f.frame->addView(strip);
    }
    // The body runs before the members are destroyed, so the strip leaves the frame while both f
    // and mix still exist.
    ~MixStripTest() override { f.frame->removeView(strip, true); }

    // Copies each name into a string, so a list taken earlier does not change when slots are
    // renamed or moved.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < strip->getSlotCount(); ++i) out.push_back(strip->getSlot(i).name);
        return out;
    }
    // Appends until count slots exist; the pointer is away, so nothing is targeted.
    void fill(int32_t count) {
        // The pointer has to leave first: over a column an add renames that slot, and at an
        // insertion edge it inserts there. Numbering starts at the current count, so fill(3) on a
        // fresh strip gives "", fp1, fp2.
        move(-100, -100);
        for (int32_t i = strip->getSlotCount(); i < count; ++i)
            strip->addFingerprint(("fp" + std::to_string(i)).c_str(), CPoint(-100, -100));
    }
    // Goes straight to the strip, not through the frame. Without buttons it is a hover; with
    // kLButton it continues a drag begun by press or one coming from elsewhere.
    void move(double x, double y, CMouseButtons buttons = 0) {
        CPoint p(x, y);
        strip->onMouseMoved(p, buttons);
    }
    // A right press needs no release after it: the menu and its choice are finished when
    // onMouseDown returns.
    void press(double x, double y, CMouseButtons buttons) {
        CPoint p(x, y);
        f.frame->onMouseMoved(p, 0);  // the frame keeps the last mouse position for the menu
        strip->onMouseDown(p, buttons);
    }
    void release(double x, double y) {
        CPoint p(x, y);
        strip->onMouseUp(p, kLButton);
    }

    ParameterProperty mix;
    CursorFrameFixture f;
    CFingerprintMixControl* strip;
};

TEST_F(MixStripTest, StartsWithOneFullWeightSlotAndAMarkerOnTheParameter) {
    EXPECT_EQ(strip->getStripRect(), CRect(11, 10, 211, 60));
    ASSERT_EQ(strip->getSlotCount(), 1);
    EXPECT_STREQ(strip->getSlot(0).name, "");
    EXPECT_EQ(strip->getSlot(0).weight, 1.0f);
    EXPECT_EQ(strip->getSlot(0).column, CRect(11, 10, 211, 60));
    // A full weight puts the line at the column's top. The line's y is bottom minus weight times
    // height, here 60 - 1.0 x 50 = 10.
    EXPECT_EQ(strip->getSlot(0).weightLine, 10);
    EXPECT_EQ(strip->getMarkerX(), 11 + 0.5 * 200) << "strip left + plain value x strip width";
    mix.setValue(0.25f);
    EXPECT_EQ(strip->getMarkerX(), 11 + 0.25 * 200);
}

TEST_F(MixStripTest, SlotsShareTheStripAndNamesAreCut) {
    strip->addFingerprint(std::string(80, 'n').c_str(), CPoint(-100, -100));
    strip->addFingerprint("third", CPoint(-100, -100));
    ASSERT_EQ(strip->getSlotCount(), 3);
    EXPECT_EQ(std::string(strip->getSlot(1).name), std::string(49, 'n'));
    // The float matters. EXPECT_DOUBLE_EQ allows 4 units in the last place of a double, while
    // 200/3 as a float is off by about 0.0000025, so the expected edges match only columns
    // computed with the same float rounding.
    const float w = 200.0f / 3.0f;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(strip->getSlot(i).column.left, 11 + i * w) << i;
        EXPECT_DOUBLE_EQ(strip->getSlot(i).column.right, 11 + (i + 1) * w) << i;
    }
}

TEST_F(MixStripTest, TenSlotsAtMostAndNoInsertionEdgesThen) {
    fill(9);
    // Nine columns are 22.2 wide, so this edge lies near x = 33.2. A plain hover is enough to
    // offer an insertion; no button is held.
    move(11 + 200.0 / 9, 40);  // the edge between the first two columns
    EXPECT_TRUE(strip->hasInsertionEdge());
    // fill moves the pointer off the edge before adding, so the tenth slot is appended and not
    // inserted at the edge found above.
    fill(10);
    ASSERT_EQ(strip->getSlotCount(), 10);
    move(211, 40);  // the last right edge offers no insertion now
    EXPECT_FALSE(strip->hasInsertionEdge());
    move(-100, -100);
    // With ten slots and nothing targeted the add is dropped without a sign: count and last name
    // stay as they were.
    strip->addFingerprint("eleventh", CPoint(-100, -100));
    EXPECT_EQ(strip->getSlotCount(), 10);
    EXPECT_EQ(names().back(), "fp9");
    // Ten columns are 20 wide, so steps of 1 from 11 hit each boundary exactly (31, 51 and so on)
    // as well as the pixels around it.
    for (double x = 11; x <= 211; x += 1) {
        move(x, 40);
        EXPECT_FALSE(strip->hasInsertionEdge()) << x;
    }

    // x = 15 is only 4 from the left edge at 11. With fewer slots that is within reach of an edge;
    // in a full strip the column itself is hovered.
    move(15, 40);  // inside the first column
    ASSERT_EQ(strip->getHoverSlot(), 0);
    strip->addFingerprint("replaced", CPoint(15, 40));
    EXPECT_EQ(names().front(), "replaced") << "a targeted slot takes the name even when full";
    EXPECT_EQ(strip->getSlot(0).weight, 1.0f);
}

TEST_F(MixStripTest, NewFingerprintsGoBeforeTheColumnAtTheInsertionEdge) {
    fill(3);  // "", fp1, fp2
    const double edge = strip->getSlot(1).column.left;
    // Three columns are 66.7 wide, so the edge is near 77.7 and the pointer is 2 to its right,
    // already over fp1. The insertion point still snaps to the edge, and the new slot goes before
    // fp1.
    move(edge + 2, 40, kLButton);
    ASSERT_TRUE(strip->hasInsertionEdge());
    EXPECT_EQ(strip->getInsertionX(), edge);
    strip->addFingerprint("between", CPoint(edge + 2, 40));
    EXPECT_EQ(names(), (std::vector<std::string>{"", "between", "fp1", "fp2"}));
    EXPECT_FALSE(strip->isDropAllowed()) << "the gesture ends with the add";
}

TEST_F(MixStripTest, DraggingTheFirstSlotToTheLastRightEdgeMovesItToTheEnd) {
    fill(4);  // "", fp1, fp2, fp3
    // Four columns of 50 start at 11, 61, 111 and 161. y = 40 keeps the press clear of the weight
    // lines at 10, which would otherwise be grabbed instead of the column.
    press(20, 40, kLButton);
    EXPECT_EQ(strip->getDragSlot(), 0);
    move(209, 40, kLButton);  // within 5 of the last column's right edge 211
    EXPECT_TRUE(strip->isDropAllowed());
    release(209, 40);
    EXPECT_EQ(names(), (std::vector<std::string>{"fp1", "fp2", "fp3", ""}));
    EXPECT_EQ(strip->getDragSlot(), -1);

    press(200, 40, kLButton);  // the last column ("")
    // x = 60 is still over fp1 but 1 from the edge at 61, so the slot lands between fp1 and fp2.
    // This drag runs from right to left, where taking the slot out does not shift the target as it
    // does in the drag above.
    move(strip->getSlot(1).column.left - 1, 40, kLButton);
    release(strip->getSlot(1).column.left - 1, 40);
    EXPECT_EQ(names(), (std::vector<std::string>{"fp1", "", "fp2", "fp3"}));

    press(20, 40, kLButton);
    // x = 22 is 11 from the column's left edge, beyond the reach of 5, so no edge is offered and
    // the release changes nothing.
    move(22, 40, kLButton);  // still over its own column
    EXPECT_FALSE(strip->isDropAllowed());
    release(22, 40);
    EXPECT_EQ(names(), (std::vector<std::string>{"fp1", "", "fp2", "fp3"}));
}

TEST_F(MixStripTest, HoverFindsWeightLinesEdgesAndColumnsWithTheirCursors) {
    move(100, 40);
    EXPECT_EQ(strip->getHoverSlot(), 0);
    EXPECT_EQ(f.frame->cursors.back(), 0) << "one slot: nothing to move";
    fill(2);
    // Clearing after fill leaves out the cursor changes of its own move, so the list checked below
    // belongs to the three moves that follow.
    f.frame->cursors.clear();
    move(50, 40);
    EXPECT_EQ(strip->getHoverSlot(), 0);
    move(50, 13);  // within 5 of the weight line at the top
    EXPECT_EQ(strip->getHoverLine(), 0);
    EXPECT_EQ(strip->getHoverSlot(), -1);
    move(300, 40);
    // Cursor 2 is used for both a column and a weight line once there are two slots; leaving the
    // strip brings back 0.
    EXPECT_EQ(f.frame->cursors, (std::vector<int32_t>{2, 2, 0}));

    // A weight line dragged down lowers its weight.
    press(50, 12, kLButton);
    // The column runs from y = 10 to 60, so 35 gives (60 - 35) / 50 = 0.5. The line takes the
    // pointer's own y: keeping the 2 pixels between press and line would give 33 and a weight of
    // 0.54.
    move(50, 35, kLButton);
    release(50, 35);
    EXPECT_FLOAT_EQ(strip->getSlot(0).weight, 0.5f);
    EXPECT_EQ(strip->getSlot(0).weightLine, 35);

    CPoint out(300, 40);
    strip->onMouseExited(out, 0);
    EXPECT_EQ(strip->getHoverSlot(), -1);
    EXPECT_FALSE(strip->isDropAllowed());
}

TEST_F(MixStripTest, MenuDeletesTheSlotUnderTheMouseOrResetsAll) {
    fill(3);
    qor_platform::resetMenus();
    // The choice has to be queued before the press, since the menu opens and returns inside it.
    qor_platform::scriptMenuChoice(0);  // "Delete"
    press(100, 40, kRButton);           // fp1
    EXPECT_EQ(names(), (std::vector<std::string>{"", "fp2"}));
    auto menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 2u);
    EXPECT_EQ(menus[0].items[0].text, u"Delete");
    EXPECT_EQ(menus[0].items[1].text, u"Reset");
    EXPECT_EQ(menus[0].items[0].flags & MF_GRAYED, 0u);

    qor_platform::scriptMenuChoice(0);
    // Choice 0 is queued again but the item is greyed, so both slots must survive it. The tracked
    // list keeps the first menu, so this one is at index 1.
    press(10.5, 5, kRButton);  // above the strip: no slot under the mouse
    menus = qor_platform::trackedMenus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_NE(menus[1].items[0].flags & MF_GRAYED, 0u) << "Delete is disabled";
    EXPECT_EQ(strip->getSlotCount(), 2);

    qor_platform::scriptMenuChoice(1);  // "Reset"
    press(100, 40, kRButton);
    // Reset leaves a slot named "Default", unlike the empty name a new strip starts with.
    EXPECT_EQ(names(), std::vector<std::string>{"Default"});
    EXPECT_EQ(strip->getSlot(0).weight, 1.0f);
    EXPECT_EQ(f.frame->getFocusView(), nullptr) << "the menu leaves no focus behind";

    strip->addFingerprint("only", CPoint(-100, -100));
    strip->removeSlot(1);
    // Removing the last slot does not empty the strip, so a slot 0 exists afterwards too.
    strip->removeSlot(0);
    EXPECT_EQ(names(), std::vector<std::string>{"Default"}) << "the last slot becomes Default";
    // The queued choices and tracked menus live outside the fixture, so they are cleared here for
    // the tests that follow.
    qor_platform::resetMenus();
}

TEST_F(MixStripTest, DrawsColumnsWeightsAndMarker) {
    fill(2);
    // Drops the unnamed first slot, so both columns drawn have a name: fp1 and b.
    strip->removeSlot(0);
    strip->addFingerprint("b", CPoint(-100, -100));  // two columns, 100 wide each
    // The strip blends over what is there, so a black ground makes the pixel values depend on its
    // own colours and alpha.
    f.context->setFillColor(CColor(0, 0, 0, 255));
    f.context->drawRect(CRect(0, 0, 200, 100), kDrawFilled);
    mix.setValue(0.25f);  // marker at x = 61
    strip->draw(f.context);
    // (30, 50) is in the first column below its weight line and away from the marker; (30, 5) is
    // above the strip's top at 10 and must stay black.
    const CColor weight = f.context->getPixel(30, 50);
    const CColor marker = f.context->getPixel(61, 30);
    const CColor background = f.context->getPixel(30, 5);
    EXPECT_EQ(background, CColor(0, 0, 0, 255));
    EXPECT_GT(weight.blue, 80) << "the weight part in grey-blue of alpha 120";
    EXPECT_GT(marker.blue, weight.blue) << "the marker in alpha 200";
    // Drawing also clears the dirty state set by the changes above.
    EXPECT_FALSE(strip->isDirty());
}

}  // namespace
