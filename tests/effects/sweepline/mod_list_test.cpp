// The modulation list on the effect's first handler, at the editor's rectangle on a
// headless frame, driven through the frame's mouse dispatch: rows and power switches,
// amount drags and typing, the source and target menus, grouped menus, cursors,
// hover and the header switch.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/sweepline/CModHandler.h"
#include "effects/sweepline/CModPageListView.h"
#include "sweepline_fixture.h"
#include "tests/velum/scroll_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/COptionMenu.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_TextEditWin32.h"
#include "win32/edit.h"
#include "win32/menu.h"

namespace {

using namespace sweepline_test;
using Sweepline::CModMatrixDB;
using Sweepline::CModPageListView;
using Velum::CPoint;
using Velum::CRect;

// Keeps the low byte of each character, which is enough for the plain ASCII labels used here.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Each test calls open() with a handler and then works through frame coordinates, so its presses
// pass through the frame's dispatch to the list and its matrix. Menus do not wait for a person:
// the choice is scripted before the click that opens one.
class ModListTest : public ::testing::Test {
protected:
    ModListTest() {
        // The scripted choices and the list of shown menus are shared by all tests in the process,
        // so they are reset before and after each one.
        qor_platform::resetMenus();
        target->setSize(420, 320);
    }
    ~ModListTest() override {
        // The frame goes first and takes the list with it, while the effect and its handler, which
        // are members, still exist.
        velum_test::releaseFrame(frame);
        target->forget();
        qor_platform::resetMenus();
    }

    // Kept apart from the constructor so that a test can bring a handler of its own. That handler
    // has to outlive the list.
    void open(Sweepline::CModHandler* h) {
        handler = h;
        list = new CModPageListView(CRect(136.92, 95, 413, 210), frame, handler);
        frame->addView(list);
        matrix = list->getMatrix();
    }
    // The centre of a cell in frame coordinates, or a point dx from it.
    CPoint cell(int32_t row, int32_t column, double dx = 0) {
        CRect r = list->getCellBounds(row, column);
        // The cell's bounds are relative to the list view, whereas the mouse calls below expect
        // frame coordinates.
        Velum::CFrame::offsetRectToAncestor(frame, list->getListView(), r);
        CPoint c = r.getCenter();
        c.x += dx;
        return c;
    }
    CPoint header(int32_t column) {
        CPoint c = cell(0, column);
        // The header lies one row height above row 0. This holds as long as the list is not
        // scrolled.
        c.y -= CModMatrixDB::kRowHeight;
        return c;
    }
    void down(CPoint p, Velum::CMouseButtons b = Velum::kLButton) { frame->onMouseDown(p, b); }
    void move(CPoint p, Velum::CMouseButtons b = Velum::kLButton) { frame->onMouseMoved(p, b); }
    void up(CPoint p) { frame->onMouseUp(p, 0); }
    void click(CPoint p, Velum::CMouseButtons b = Velum::kLButton) {
        // A real pointer arrives before it presses, so the hover is updated first.
        move(p, 0);
        down(p, b);
        up(p);
    }
    // A press on the amount, a move dx to the right, the release.
    void dragAmount(int32_t row, double dx, Velum::CMouseButtons b = Velum::kLButton) {
        const CPoint from = cell(row, CModMatrixDB::kAmountColumn);
        down(from, b);
        // The 3 pixels downwards must not count: the expected amounts come from dx alone. The
        // release back at the press point must not change the amount either.
        move(CPoint(from.x + dx, from.y + 3), b);
        up(from);
    }
    int alphaAt(CPoint p) {
        target->setSize(420, 320);
        list->draw(target->getDrawContext());
        const auto& image = target->getImage();
        // Pixels have four bytes with alpha last, and fractions of the point are cut off: (100.7,
        // 20.2) reads byte 20 * stride + 403.
        return image.firstRow[int64_t(p.y) * image.stride + 4 * int64_t(p.x) + 3];
    }
    // A pixel on the power symbol's ring of a cell (12 x 12, centred one pixel left).
    CPoint ringPixel(CPoint centre) { return CPoint(std::floor(centre.x - 1 - 5), std::floor(centre.y)); }
    // Gives the top level of the menu shown last, or nothing if none was shown. Ticks are
    // appended, so a caller that reuses its vector clears it first.
    std::vector<std::string> lastMenu(std::vector<bool>* ticks = nullptr) {
        std::vector<std::string> out;
        const auto menus = qor_platform::trackedMenus();
        if (menus.empty()) return out;
        for (const auto& item : menus.back().items) {
            out.push_back(narrow(item.text));
            if (ticks) ticks->push_back((item.flags & MF_CHECKED) != 0);
        }
        return out;
    }

    std::unique_ptr<CFXSweepline> fx = makeEffect();
    velum_test::HostWindow host;
    velum_test::LoggingEditor editor;
    // Its initialiser uses the window's handle and the editor's address, so both have to be
    // declared above it.
    velum_test::CursorFrame* frame = new velum_test::CursorFrame(CRect(0, 0, 420, 320), host.handle, &editor);
    Velum::CBitmap* target = new Velum::CBitmap();
    Sweepline::CModHandler* handler = nullptr;
    CModPageListView* list = nullptr;
    CModMatrixDB* matrix = nullptr;
};

TEST_F(ModListTest, AFreshHandlerShowsFiveSlotsAndTheSpareRowSwitchedOn) {
    open(fx->getModHandler(0));
    EXPECT_EQ(matrix->getNumRows(list), 6);
    EXPECT_EQ(list->getVerticalScrollbar()->getDrawer(), list);
    double minimum = 0, maximum = 0;
    // The last column takes what is left: the list is 413 - 136.92 = 276.08 wide, and the first
    // three columns use 16 + 75 + 85 = 176 of it.
    const double widths[] = {16, 75, 85, 276.08 - 176};
    for (int32_t c = 0; c < 4; ++c) {
        ASSERT_TRUE(matrix->getColumnDescription(c, minimum, maximum, list));
        EXPECT_NEAR(minimum, widths[c], 1e-9);
        // Equal limits mean that a column has a fixed width.
        EXPECT_EQ(minimum, maximum);
    }
    EXPECT_FALSE(matrix->getColumnDescription(4, minimum, maximum, list));
    for (int32_t row = 0; row < 6; ++row) {
        EXPECT_STREQ(handler->getSlotSourceLabel(row), "---");
        EXPECT_STREQ(handler->getSlotDestinationLabel(row), "---");
        EXPECT_EQ(handler->getSlotAmount(row), 0.0f);
    }
    const CPoint power = cell(2, CModMatrixDB::kPowerColumn);
    // The brightness before the click serves as the measure for the dimmed symbol, so no exact
    // alpha has to be known.
    const int bright = alphaAt(ringPixel(power));
    EXPECT_GT(bright, 120);
    // A left click on the symbol switches the slot, another switches it back.
    click(power);
    EXPECT_FALSE(handler->isSlotEnabled(2));
    const int dim = alphaAt(ringPixel(power));
    EXPECT_LT(dim, bright / 2);
    click(power, Velum::kRButton);  // only the left button switches
    EXPECT_FALSE(handler->isSlotEnabled(2));
    click(power);
    EXPECT_TRUE(handler->isSlotEnabled(2));
    // The neighbouring slot must not have been touched by these clicks.
    EXPECT_TRUE(handler->isSlotEnabled(1));
}

TEST_F(ModListTest, TheHeaderSymbolSwitchesTheHandler) {
    open(fx->getModHandler(0));
    const CPoint symbol = header(CModMatrixDB::kPowerColumn);
    // The header's symbol is centred on its cell, without the one pixel to the left that ringPixel
    // allows for in the rows.
    const CPoint ring(std::floor(symbol.x - 5), std::floor(symbol.y));
    const int on = alphaAt(ring);
    click(symbol);
    EXPECT_TRUE(handler->isOff());
    EXPECT_LT(alphaAt(ring), on / 2);
    // Unlike the symbols in the rows, the header's also answers to the right button.
    click(symbol, Velum::kRButton);
    EXPECT_FALSE(handler->isOff());
    click(header(CModMatrixDB::kSourceColumn));
    EXPECT_FALSE(handler->isOff());
}

TEST_F(ModListTest, AmountDragsFromThePressPointAtTheirRates) {
    open(fx->getModHandler(0));
    struct Case {
        Velum::CMouseButtons buttons;
        double dx;
        float expected;
    };
    // From the press the plain rate is 0.02 per pixel: 25 pixels give 0.5, while 80 would give 1.6
    // and are held at 1. Shift or the right button gives 2 / 850 per pixel, so 50 pixels make
    // about 0.118.
    const Case cases[] = {
        {Velum::kLButton, 50, 1.0f},
        {Velum::kLButton, 25, 0.5f},
        {Velum::kLButton, 80, 1.0f},  // held at the end
        {Velum::kLButton, -120, -1.0f},
        {Velum::kLButton | Velum::kShift, 50, 2.0f * 50 / 850},
        {Velum::kRButton, 50, 2.0f * 50 / 850},
    };
    for (const Case& c : cases) {
        // Each drag adds to the amount found at the press, so each case has to start from 0.
        handler->setSlotAmount(0, 0.0f);
        dragAmount(0, c.dx, c.buttons);
        EXPECT_NEAR(handler->getSlotAmount(0), c.expected, 1e-5) << c.buttons << " " << c.dx;
        EXPECT_FALSE(matrix->isDragging());
    }
    // Shift pressed halfway changes the rate without a jump.
    handler->setSlotAmount(1, 0.0f);
    const CPoint from = cell(1, CModMatrixDB::kAmountColumn);
    down(from);
    move(CPoint(from.x + 20, from.y));
    EXPECT_NEAR(handler->getSlotAmount(1), 0.4f, 1e-5);
    // Shift counts from the move that first carries it: the value there continues the old
    // rate, then it grows at the fine one.
    move(CPoint(from.x + 30, from.y), Velum::kLButton | Velum::kShift);
    EXPECT_NEAR(handler->getSlotAmount(1), 0.6f, 1e-5);
    move(CPoint(from.x + 40, from.y), Velum::kLButton | Velum::kShift);
    EXPECT_NEAR(handler->getSlotAmount(1), 0.6f + 2.0f * 10 / 850, 1e-5);
    // Back to the plain button: 1/85 of the range per pixel from there on.
    move(CPoint(from.x + 50, from.y));
    // The move that first comes without Shift still counts at the fine rate, so the 20 pixels from
    // +30 to +50 add about 0.047, which makes 0.647.
    const float back = 0.6f + 2.0f * 20 / 850;
    EXPECT_NEAR(handler->getSlotAmount(1), back, 1e-5);
    move(CPoint(from.x + 60, from.y));
    // Another 10 pixels at 2 / 85 add about 0.235, which makes 0.882. This is a little faster than
    // the 0.02 per pixel of the stretch right after the press.
    EXPECT_NEAR(handler->getSlotAmount(1), back + 2.0f * 10 / 85, 1e-5);
    up(from);
    // A middle click puts it back to 0; slot 0 keeps its amount.
    click(cell(1, CModMatrixDB::kAmountColumn), Velum::kMButton);
    EXPECT_EQ(handler->getSlotAmount(1), 0.0f);
    // This is the amount the last case of the table left in slot 0.
    EXPECT_NEAR(handler->getSlotAmount(0), 2.0f * 50 / 850, 1e-5);
}

TEST_F(ModListTest, TypedAmountsAreReadInPercentAndHeldToTheRange) {
    open(fx->getModHandler(0));
    struct Case {
        const char* text;
        float expected;
    };
    // The text is divided by 100 and then held to -1..1, so "-150" becomes -1. Text that is no
    // number, "nan" included, reads as 0.
    for (const Case& c : {Case{"50", 0.5f}, Case{"-150", -1.0f}, Case{"abc", 0.0f}, Case{"12.5", 0.125f},
                          Case{"nan", 0.0f}, Case{"1e9", 1.0f}}) {
        // Starting at 0.7 shows that "abc" really writes a 0 and does not just leave the old
        // amount.
        handler->setSlotAmount(3, 0.7f);
        matrix->cellTextEdited(3, CModMatrixDB::kAmountColumn, c.text, list);
        EXPECT_FLOAT_EQ(handler->getSlotAmount(3), c.expected) << c.text;
    }
    // Other columns take no text.
    matrix->cellTextEdited(3, CModMatrixDB::kSourceColumn, "20", list);
    // The 1.0 is left from "1e9". Had the source column taken the text, the amount would be 0.2.
    EXPECT_FLOAT_EQ(handler->getSlotAmount(3), 1.0f);

    // A double click opens the field on the amount; what is typed there is taken.
    handler->setSlotAmount(2, 0.0f);
    // The double click is a flag on the press itself, so no earlier click is sent.
    down(cell(2, CModMatrixDB::kAmountColumn), Velum::kLButton | Velum::kDoubleClick);
    ASSERT_TRUE(list->isEditing());
    EXPECT_STREQ(list->getTextEdit()->getText(), "0.00");
    auto* field = static_cast<Velum::Velum_TextEditWin32*>(list->getPlatformTextEdit());
    ASSERT_TRUE(field);
    HWND window = field->getWindow();
    // Selects the whole "0.00", so the typed text replaces it and is not added to it.
    SendMessageW(window, EM_SETSEL, 0, -1);
    qor_platform::typeText(window, u"-25");
    // Return closes the field and hands its text to the amount: -25 percent is -0.25.
    SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(list->isEditing());
    EXPECT_FLOAT_EQ(handler->getSlotAmount(2), -0.25f);
}

TEST_F(ModListTest, SourceAndTargetMenusListTheHandlersEntries) {
    open(fx->getModHandler(0));
    // The menu runs inside the click, so what happens to it has to be scripted beforehand.
    qor_platform::scriptMenuDismiss();
    click(cell(0, CModMatrixDB::kSourceColumn));
    std::vector<bool> ticks;
    EXPECT_EQ(lastMenu(&ticks),
              (std::vector<std::string>{"---", "LFO 2", "Envelope 1", "Envelope 2", "Aut 1", "Aut 2"}));
    EXPECT_EQ(ticks, (std::vector<bool>{true, false, false, false, false, false}));
    // A dismissed menu leaves the slot as it was.
    EXPECT_STREQ(handler->getSlotSourceLabel(0), "---");
    // The row under the pointer stays hovered after the menu has closed.
    EXPECT_EQ(matrix->getHoveredRow(), 0);

    // Choices count from 0, so 2 is "Envelope 1" behind "---" and "LFO 2". The right button opens
    // the menu just as the left one does.
    qor_platform::scriptMenuChoice(2);
    click(cell(0, CModMatrixDB::kSourceColumn), Velum::kRButton);
    EXPECT_STREQ(handler->getSlotSourceLabel(0), "Envelope 1");
    qor_platform::scriptMenuDismiss();
    click(cell(0, CModMatrixDB::kSourceColumn));
    // lastMenu appends its ticks, so those of the first menu have to go before the comparison.
    ticks.clear();
    lastMenu(&ticks);
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, true, false, false, false}));

    qor_platform::scriptMenuChoice(1);
    click(cell(0, CModMatrixDB::kTargetColumn));
    const std::vector<std::string> targets = lastMenu();
    ASSERT_EQ(targets.size(), 15u);
    EXPECT_EQ(targets[0], "---");
    EXPECT_EQ(targets[1], "LFO Speed");
    EXPECT_EQ(targets[2], "LFO Offset");
    EXPECT_EQ(targets[3].rfind("LFO To ", 0), 0u) << targets[3];
    EXPECT_STREQ(handler->getSlotDestinationLabel(0), "LFO Speed");

    // A Shift-click opens nothing and changes nothing.
    const size_t shown = qor_platform::trackedMenus().size();
    // This choice is left waiting on purpose: if the Shift-click did open a menu, it would set the
    // source to "Envelope 2" and fail the last check.
    qor_platform::scriptMenuChoice(3);
    click(cell(0, CModMatrixDB::kSourceColumn), Velum::kLButton | Velum::kShift);
    EXPECT_EQ(qor_platform::trackedMenus().size(), shown);
    EXPECT_STREQ(handler->getSlotSourceLabel(0), "Envelope 1");
}

TEST_F(ModListTest, ASourceInTheSpareRowAddsARowAndScrollsItIntoView) {
    open(fx->getModHandler(0));
    ASSERT_EQ(matrix->getNumRows(list), 6);
    EXPECT_EQ(list->getScrollOffset().y, 0);
    qor_platform::scriptMenuChoice(1);
    // Row 5 is the spare row here, so the choice makes it a slot and row 6 becomes the new spare.
    click(cell(5, CModMatrixDB::kSourceColumn));
    EXPECT_STREQ(handler->getSlotSourceLabel(5), "LFO 2");
    EXPECT_EQ(matrix->getNumRows(list), 7);
    for (int i = 0; i < 60; ++i) list->draw(target->getDrawContext());  // the scroll glides there
    // The height of the visible part, taken from the view that encloses the rows. Added to the
    // scroll offset it gives the lowest point in view.
    const double shown = list->getListView()->getParentView()->getViewSize().getHeight();
    EXPECT_GT(list->getScrollOffset().y, 0);
    // Row 6 is brought into view (the browser's scroll leaves its last 1.5 pixels under the edge).
    EXPECT_GT(list->getScrollOffset().y + shown, 6.9 * CModMatrixDB::kRowHeight) << shown;
    // A press the browser reports below the last row reaches no slot and opens no menu.
    const size_t shownMenus = qor_platform::trackedMenus().size();
    // With seven rows the last is row 6, so row 7 is just past the end. The waiting choice would
    // take effect if any column opened a menu.
    qor_platform::scriptMenuChoice(1);
    for (int32_t column = 0; column < CModMatrixDB::kColumnCount; ++column)
        EXPECT_EQ(matrix->onMouseDown(CPoint(), Velum::kLButton, 7, column, list),
                  Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    matrix->cellTextEdited(7, CModMatrixDB::kAmountColumn, "50", list);
    EXPECT_EQ(matrix->getNumRows(list), 7);
    EXPECT_EQ(qor_platform::trackedMenus().size(), shownMenus);
    // The press on the amount column must not have begun a drag, since the matrix asks for no move
    // or release afterwards.
    EXPECT_FALSE(matrix->isDragging());
}

TEST_F(ModListTest, GroupsBecomeSubMenusInColumnsOf24) {
    // This handler lives in the test body and is gone before the fixture's destructor runs, which
    // is why the list is removed at the end of the test.
    Sweepline::CModHandler own(5);
    static float value = 0.0f;
    // Thirty members exceed one column of 24, so the sub-menu has to break once.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "Step" + std::to_string(i);
        own.addSource(
            Sweepline::newModSource(name.c_str(), ("Step " + std::to_string(i)).c_str(), &value, nullptr, -1, nullptr),
            "Steps");
    }
    own.addSource(Sweepline::newModSource("Free", "Free", &value, nullptr, -1, nullptr), nullptr);
    open(&own);

    // The sub-menu's members follow the main menu's entries: the sub-menu, "---" and "Free".
    qor_platform::scriptMenuChoice(3 + 25);
    click(cell(0, CModMatrixDB::kSourceColumn));
    // Main menu items 0 to 2 come first, so choice 28 is member 25 of the sub-menu.
    EXPECT_STREQ(own.getSlotSourceName(0), "Step25");
    EXPECT_EQ(matrix->getGroupCount(), 2);
    ASSERT_EQ(matrix->getSubMenus().size(), 1u);
    // The tag carries the group's index: "Steps" is group 1, after the group without a name of its
    // own.
    EXPECT_EQ(matrix->getSubMenus()[0]->getTag(), 1);

    qor_platform::scriptMenuDismiss();
    click(cell(0, CModMatrixDB::kSourceColumn));
    const auto menu = qor_platform::trackedMenus().back().items;
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(narrow(menu[0].text), "Steps");
    // The tick is on both levels: on the sub-menu's entry here and on the member itself in the
    // loop below.
    EXPECT_TRUE(menu[0].flags & MF_CHECKED) << "it holds the current source";
    EXPECT_EQ(narrow(menu[1].text), "---");
    EXPECT_FALSE(menu[1].flags & MF_CHECKED);
    ASSERT_EQ(menu[0].items.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        // The break is set on the item that starts the second column, number 24, and the last six
        // items follow there.
        EXPECT_EQ((menu[0].items[i].flags & MF_MENUBARBREAK) != 0, i == 24) << i;
        EXPECT_EQ((menu[0].items[i].flags & MF_CHECKED) != 0, i == 25) << i;
    }
    // A plain entry of the main menu counts after the sub-menu.
    qor_platform::scriptMenuChoice(2);
    click(cell(0, CModMatrixDB::kSourceColumn));
    // In the main menu "Steps" is 0, "---" is 1 and "Free" is 2.
    EXPECT_STREQ(own.getSlotSourceName(0), "Free");
    // The list still refers to the local handler, so it has to leave the frame before that handler
    // is destroyed.
    frame->removeView(list, true);
    list = nullptr;
}

TEST_F(ModListTest, CursorAndHoverFollowThePointer) {
    open(fx->getModHandler(0));
    frame->cursors.clear();
    move(cell(1, CModMatrixDB::kAmountColumn), 0);
    move(cell(1, CModMatrixDB::kSourceColumn), 0);
    // Cursor 2 belongs to the amount, which can be dragged, and 0 is the cursor over the source
    // column.
    EXPECT_EQ(frame->cursors, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(matrix->getHoveredRow(), 1);
    const CPoint source = cell(1, CModMatrixDB::kSourceColumn, -20);
    const CPoint inside(std::floor(source.x), std::floor(source.y));
    // The same pixel is read twice, with its row hovered and then with row 3 hovered, so the drop
    // in alpha can only come from the highlight.
    const int hovered = alphaAt(inside);
    move(cell(3, CModMatrixDB::kSourceColumn), 0);
    EXPECT_EQ(matrix->getHoveredRow(), 3);
    EXPECT_LT(alphaAt(inside), hovered);
    move(CPoint(20, 20), 0);  // off the list
    // Leaving the list clears the hover, and -1 stands for no row.
    EXPECT_EQ(matrix->getHoveredRow(), -1);
}

}  // namespace
