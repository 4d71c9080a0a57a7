// Data browser with a model that logs every call: layout with header room, cell bounds and
// lookup, selection, drawing limited to the update rectangle, lines, per-cell mouse and the
// cell capture, header resizing and scrolling, and the in-place edit.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scroll_fixture.h"
#include "velum/CDataBrowser.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_TextEditWin32.h"

namespace velum_test {
namespace {

using namespace Velum;

// Log entries put the row before the column, so "drawCell 2,1" means row 2, column 1.
std::string cell(const char* what, int32_t row, int32_t column) {
    return std::string(what) + " " + std::to_string(row) + "," + std::to_string(column);
}

// Columns of the given widths and optional resize limits; rows of height 20.
class LoggingModel : public IDataBrowser, public CBaseObject {
public:
    // The queries are logged as well as the events. A test can therefore prove that the browser
    // did not ask for something, as the drawing test does for the line colour.
    int32_t getNumRows(CDataBrowser*) override {
        log.push_back("getNumRows");
        return rows;
    }
    int32_t getNumColumns(CDataBrowser*) override {
        log.push_back("getNumColumns");
        return int32_t(widths.size());
    }
    bool getColumnDescription(int32_t column, double& minWidth, double& maxWidth, CDataBrowser*) override {
        log.push_back("getColumnDescription " + std::to_string(column));
        // A column without an entry in limits reports no description. The list is empty by
        // default, so a test that resizes columns must fill it first.
        if (column < 0 || size_t(column) >= limits.size()) return false;
        minWidth = limits[size_t(column)].first;
        maxWidth = limits[size_t(column)].second;
        return true;
    }
    double getCurrentColumnWidth(int32_t column, CDataBrowser*) override {
        log.push_back("getCurrentColumnWidth " + std::to_string(column));
        // The checked access throws on a column outside the widths, so a wrong index from the
        // browser fails the test instead of reading stray memory.
        return widths.at(size_t(column));
    }
    void setCurrentColumnWidth(int32_t column, const double& width, CDataBrowser*) override {
        // The logged width is cut to a whole number, while the stored one keeps its fraction.
        log.push_back("setCurrentColumnWidth " + std::to_string(column) + " " + std::to_string(int(width)));
        widths.at(size_t(column)) = width;
    }
    double getRowHeight(CDataBrowser*) override {
        log.push_back("getRowHeight");
        return 20.0;
    }
    bool getLineWidthAndColor(double& width, CColor& color, CDataBrowser*) override {
        log.push_back("getLineWidthAndColor");
        width = lineWidth;
        color = CColor(255, 0, 0, 255);
        return true;
    }
    void drawHeader(CDrawContext*, const CRect& rect, int32_t column, int32_t flags, CDataBrowser*) override {
        log.push_back("drawHeader " + std::to_string(column) + " " + std::to_string(flags));
        // Rectangles are kept apart from the text log, so clearing the log does not clear them.
        headerRects.push_back(rect);
    }
    void drawCell(CDrawContext*, const CRect&, int32_t row, int32_t column, int32_t flags, CDataBrowser*) override {
        log.push_back(cell("drawCell", row, column) + " " + std::to_string(flags));
    }
    CMouseEventResult onMouseDown(const CPoint& where, const CMouseButtons&, int32_t row, int32_t column,
                                  CDataBrowser*) override {
        log.push_back(cell("onMouseDown", row, column));
        points.push_back(where);
        return downAnswer;
    }
    CMouseEventResult onMouseMoved(const CPoint&, const CMouseButtons&, int32_t row, int32_t column,
                                   CDataBrowser*) override {
        log.push_back(cell("onMouseMoved", row, column));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(const CPoint&, const CMouseButtons&, int32_t row, int32_t column,
                                CDataBrowser*) override {
        log.push_back(cell("onMouseUp", row, column));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(const CPoint&, const CMouseButtons&, CDataBrowser*) override {
        log.push_back("onMouseExited");
        return kMouseEventHandled;
    }
    void selectionChanged(CDataBrowser* browser) override {
        log.push_back("selectionChanged " + std::to_string(browser->getSelectedRow()));
    }
    void cellTextEdited(int32_t row, int32_t column, const char* text, CDataBrowser*) override {
        log.push_back(cell("cellTextEdited", row, column) + " " + text);
    }
    void cellSetupTextEdit(int32_t row, int32_t column, Velum_TextEdit* edit, CDataBrowser*) override {
        log.push_back(cell("cellSetupTextEdit", row, column));
        edit->setBackColor(CColor(1, 2, 3, 255));
    }
    bool handlesHeaderMouse(int32_t column) override {
        log.push_back("handlesHeaderMouse " + std::to_string(column));
        return headerMouse;
    }
    CMouseEventResult onHeaderMouseDown(const CPoint&, const CMouseButtons&, int32_t column, CDataBrowser*) override {
        log.push_back("onHeaderMouseDown " + std::to_string(column));
        // Declines the press, so the header goes on to its own column resize even when headerMouse
        // is true.
        return kMouseEventNotHandled;
    }

    // The calls whose text starts with one of the prefixes, in order.
    std::vector<std::string> calls(std::initializer_list<const char*> prefixes) const {
        // The prefixes in one call must not overlap, since an entry that matches two of them is
        // listed twice.
        std::vector<std::string> out;
        for (const std::string& s : log)
            for (const char* p : prefixes)
                if (s.rfind(p, 0) == 0) out.push_back(s);
        return out;
    }

    // The members below are the model's answers and records. Tests change rows, widths or limits
    // directly, and the browser's layout follows only when it is built or recalculated.
    std::vector<std::string> log;
    std::vector<CPoint> points;
    std::vector<CRect> headerRects;
    int32_t rows = 10;
    std::vector<double> widths{50, 70};
    std::vector<std::pair<double, double>> limits;
    double lineWidth = 1.0;
    bool headerMouse = false;
    CMouseEventResult downAnswer = kMouseEventHandled;
};

struct DataBrowserTest : ::testing::Test {
    ~DataBrowserTest() override {
        // The browser goes first, while the test still holds its own reference to the model. Tests
        // that remove the browser themselves set the pointer to null, so it is not removed twice.
        if (browser) f.frame->removeView(browser, true);
        model->forget();
    }
    // A 200 x 100 browser at the frame's origin, bar width 12.
    CDataBrowser* make(int32_t style) {
        browser = new CDataBrowser(CRect(0, 0, 200, 100), f.frame, model, style, 12.0);
        f.frame->addView(browser);
        // Building and adding the browser already queries the model, so the log is cleared to
        // leave only calls that the test causes.
        model->log.clear();
        return browser;
    }
    CMouseEventResult down(double x, double y, CMouseButtons buttons = kLButton) {
        CPoint p(x, y);
        // Events enter through the frame, as real ones would, so the points are in frame
        // coordinates and the frame decides which view gets the later moves.
        return f.frame->onMouseDown(p, buttons);
    }
    void moved(double x, double y, CMouseButtons buttons = kLButton) {
        CPoint p(x, y);
        f.frame->onMouseMoved(p, buttons);
    }
    void up(double x, double y) {
        CPoint p(x, y);
        f.frame->onMouseUp(p, kLButton);
    }

    TestClock clock;
    CursorFrameFixture f;
    LoggingModel* model = new LoggingModel;
    CDataBrowser* browser = nullptr;
};

TEST_F(DataBrowserTest, LayoutMakesRoomForTheHeader) {
    make(CDataBrowser::kDrawHeader | CScrollView::kVerticalScrollbar);
    const double h = 21;  // line width + row height
    EXPECT_EQ(browser->getVerticalScrollbar()->getViewSize(), CRect(188, h, 200, 99));
    // The content sits 1 px inside the browser's edge and starts below the 21 px header, so its
    // top is 22.
    EXPECT_EQ(browser->getContainerViewSize(), CRect(1, 1 + h, 187, 98));
    ASSERT_TRUE(browser->getHeader() && browser->getHeaderContainer());
    EXPECT_EQ(browser->getHeaderContainer()->getViewSize(), CRect(0, 0, 300, h));
    EXPECT_EQ(browser->getHeader()->getViewSize(), CRect(0, 0, 120, h));
    EXPECT_EQ(browser->CViewContainer::getView(2), browser->getHeaderContainer()) << "a direct child, last";
    // 50 + 70 wide and 10 * 20 high. Without row or column lines, the line width adds nothing to
    // the pitches.
    EXPECT_EQ(browser->getContainerSize(), CRect(0, 0, 120, 200));
    EXPECT_EQ(browser->getListView()->getViewSize(), CRect(0, 0, 120, 200));

    // A second layout must not add the header's height again to views that have already been moved
    // down.
    browser->recalculateLayout(true);
    EXPECT_EQ(browser->getVerticalScrollbar()->getViewSize(), CRect(188, h, 200, 99)) << "moved once only";
    EXPECT_EQ(browser->getContainerViewSize(), CRect(1, 1 + h, 187, 98));
    EXPECT_EQ(browser->getVerticalScrollbar()->getMouseableArea(), CRect(188, h, 200, 99));
}

TEST_F(DataBrowserTest, CellBoundsAddThePitchesAndTheListOrigin) {
    model->rows = 29;  // 609 high: a range of 512 under the visible 97
    make(CDataBrowser::kDrawRowLines | CDataBrowser::kDrawColumnLines | CScrollView::kVerticalScrollbar |
         CScrollView::kImmediateScroll);
    EXPECT_DOUBLE_EQ(browser->getRowPitch(), 21);
    // The column pitch is 50 + 1, so column 1 starts at 51, and row 2 starts at 2 * 21 = 42. The
    // height covers the whole pitch with its line, while the width of 70 leaves the line out.
    EXPECT_EQ(browser->getCellBounds(2, 1), CRect(51, 42, 121, 63));
    EXPECT_EQ(browser->getContainerSize(), CRect(0, 0, 122, 609));
    browser->setScrollOffset(CPoint(0, 30));
    EXPECT_EQ(browser->getCellBounds(2, 1), CRect(51, 12, 121, 33)) << "the list moved up with the content";

    int32_t row = -1, column = -1;
    // The list has moved up by 30, so y 13 is list y 43, which falls in row 2 (42 to 63). x 60 is
    // past 51 and so in column 1.
    EXPECT_TRUE(browser->getListView()->cellAt(CPoint(60, 12 + 1), row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    // The columns with their lines take 122 px, so x 122 is the first position outside them.
    EXPECT_FALSE(browser->getListView()->cellAt(CPoint(122, 20), row, column));

    browser->makeRowVisible(20);
    // Row 20 ends at 21 rows * 21 px = 441. Less the visible height of 97, the offset is 344.
    EXPECT_EQ(browser->getScrollOffset().y, 21 * 21 - 97) << "row 20's bottom at the visible bottom";
}

TEST_F(DataBrowserTest, ClicksSelectClampedRowsAndPassTheRawCell) {
    model->rows = 3;  // the list is 60 high
    make(CScrollView::kVerticalScrollbar);
    // Frame y 61 is list y 60, since the list starts at 1. That is row 60 / 20 = 3, one past the
    // last. The selection is clamped to row 2, while the model is given the raw row 3.
    EXPECT_EQ(down(10, 61), kMouseEventHandled);  // the list's bottom edge: row 3
    up(10, 61);
    EXPECT_EQ(browser->getSelectedRow(), 2);
    // The order matters: the selection has already changed when the model receives the press.
    EXPECT_EQ(model->calls({"selectionChanged", "onMouseDown"}),
              (std::vector<std::string>{"selectionChanged 2", "onMouseDown 3,0"}));
    ASSERT_EQ(model->points.size(), 1u);
    EXPECT_EQ(model->points[0], CPoint(9, 60)) << "relative to the list's top-left";

    model->log.clear();
    // Frame x 121 is list x 120, just past both columns. The press is taken, but neither the
    // selection nor the model hears of it.
    EXPECT_EQ(down(121, 30), kMouseEventHandled) << "right of the last column";
    EXPECT_EQ(browser->getSelectedRow(), 2);
    EXPECT_TRUE(model->calls({"selectionChanged", "onMouseDown"}).empty());

    down(10, 15);
    up(10, 15);
    down(10, 15);
    EXPECT_EQ(model->calls({"selectionChanged"}), std::vector<std::string>{"selectionChanged 0"})
        << "the selected row clicked again changes nothing";
}

TEST_F(DataBrowserTest, SelectionIsClampedAndALayoutPastItClearsItSilently) {
    make(CScrollView::kVerticalScrollbar);
    browser->setSelectedRow(5);
    browser->setSelectedRow(50);
    // Row 50 is clamped to the last row, 9, and the model is told the clamped number.
    EXPECT_EQ(browser->getSelectedRow(), 9);
    EXPECT_EQ(model->calls({"selectionChanged"}),
              (std::vector<std::string>{"selectionChanged 5", "selectionChanged 9"}));

    model->rows = 12;
    browser->recalculateLayout(true);
    EXPECT_EQ(browser->getSelectedRow(), 9) << "kept while the row exists";
    // The argument says whether to keep the selection: true keeps it if the row still exists,
    // false drops it regardless.
    browser->recalculateLayout(false);
    EXPECT_EQ(browser->getSelectedRow(), -1);
    browser->setSelectedRow(9);
    model->log.clear();
    model->rows = 4;
    browser->recalculateLayout(true);
    EXPECT_EQ(browser->getSelectedRow(), -1);
    EXPECT_TRUE(model->calls({"selectionChanged"}).empty()) << "the model is not told";

    model->rows = 0;
    // No layout runs after the row count changes, so the -1 shows that the selection asks the
    // model for its current count. An empty list has no row to clamp to.
    browser->setSelectedRow(3);
    EXPECT_EQ(browser->getSelectedRow(), -1);
}

TEST_F(DataBrowserTest, CellCaptureKeepsReportingToThePressedCell) {
    struct Case {
        int32_t style;
        std::vector<std::string> expected;
    } cases[] = {
        {CDataBrowser::kMouseCaptureCell, {"onMouseDown 0,0", "onMouseMoved 0,0", "onMouseUp 0,0"}},
        {0, {"onMouseDown 0,0", "onMouseMoved 2,1", "onMouseUp 2,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        make(c.style | CScrollView::kVerticalScrollbar);
        down(10, 10);
        // Frame (100, 50) is list (99, 49), in row 2 and column 1. With the cell capture, the move
        // and release still name the pressed cell 0,0.
        moved(100, 50);
        up(100, 50);
        EXPECT_EQ(model->calls({"onMouseDown", "onMouseMoved", "onMouseUp"}), c.expected);
        f.frame->removeView(browser, true);
        browser = nullptr;
    }
}

TEST_F(DataBrowserTest, DrawsOnlyCellsThatMeetTheUpdateRectangle) {
    model->rows = 100;
    make(CScrollView::kVerticalScrollbar);
    browser->setSelectedRow(2);
    model->log.clear();
    browser->drawRect(f.context, CRect(0, 30, 200, 60));  // list rows 29 .. 59
    // Rows 1 (20 to 40) and 2 (40 to 60) meet the range. Cells are drawn column by column, and the
    // flag 2 marks the selected row.
    EXPECT_EQ(model->calls({"drawCell"}),
              (std::vector<std::string>{"drawCell 1,0 0", "drawCell 2,0 2", "drawCell 1,1 0", "drawCell 2,1 2"}));
    model->log.clear();
    // Frame x 60 is list x 59, beyond the first column's 50 px.
    browser->drawRect(f.context, CRect(60, 30, 200, 60));
    EXPECT_EQ(model->calls({"drawCell"}), (std::vector<std::string>{"drawCell 1,1 0", "drawCell 2,1 2"}))
        << "the first column's strip misses";
    EXPECT_TRUE(model->calls({"getLineWidthAndColor"}).empty()) << "no lines, no question";
}

TEST_F(DataBrowserTest, RowAndColumnLinesSitAfterEachPitch) {
    // Two pixels of line make the row pitch 22. A line centred on frame y 23 covers pixel rows 22
    // and 23, and the next one is centred a pitch lower, at 45.
    model->lineWidth = 2.0;
    make(CDataBrowser::kDrawRowLines | CDataBrowser::kDrawColumnLines | CScrollView::kVerticalScrollbar);
    browser->drawRect(f.context, browser->getViewSize());
    const CColor red(255, 0, 0, 255);
    // The list sits at (1, 1): the first row line at list y 22, the first column line at list x 51.
    for (double y : {22.0, 23.0, 45.0}) EXPECT_EQ(f.context->getPixel(20, y), red) << y;
    for (double x : {51.0, 52.0}) EXPECT_EQ(f.context->getPixel(x, 10), red) << x;
    // These two points lie inside the first and second rows, away from the lines, and must not
    // take the line colour.
    EXPECT_NE(f.context->getPixel(20, 10), red);
    EXPECT_NE(f.context->getPixel(20, 30), red);
}

TEST_F(DataBrowserTest, HeaderColumnsResizeWithinTheirLimits) {
    // Column 0 may be 30 to 90 px wide. Equal limits make column 1 fixed, so it shows the plain
    // cursor and refuses a drag.
    model->limits = {{30, 90}, {70, 70}};
    make(CDataBrowser::kDrawHeader | CDataBrowser::kHeaderFullWidth | CScrollView::kVerticalScrollbar);
    // The full-width style stretches the header to the browser's 200 px, although the columns take
    // only 120.
    EXPECT_EQ(browser->getHeader()->getViewSize(), CRect(0, 0, 200, 21));
    f.frame->cursors.clear();

    EXPECT_EQ(down(100, 10), kMouseDownEventHandledButDontNeedMovedOrUpEvents) << "column 1 is fixed";
    moved(100, 10, 0);
    EXPECT_EQ(f.frame->cursors, std::vector<int32_t>{0});
    EXPECT_TRUE(model->calls({"setCurrentColumnWidth"}).empty());
    EXPECT_EQ(model->widths[1], 70);

    f.frame->cursors.clear();
    moved(20, 10, 0);
    EXPECT_EQ(f.frame->cursors, std::vector<int32_t>{2}) << "over a resizable column";
    EXPECT_EQ(down(20, 10), kMouseEventHandled);
    // 20 px to the right of the press turns 50 into 70. The move to 200 would give 230 and is held
    // at the limit of 90.
    moved(40, 10);
    moved(200, 10);
    up(200, 10);
    EXPECT_EQ(model->calls({"setCurrentColumnWidth"}),
              (std::vector<std::string>{"setCurrentColumnWidth 0 70", "setCurrentColumnWidth 0 90"}));
    // The new list width is 90 + 70.
    EXPECT_EQ(browser->getListView()->getViewSize().right, 160) << "laid out anew";
    EXPECT_EQ(f.frame->cursors.back(), 0);
    EXPECT_EQ(browser->getHeader()->getActiveColumn(), -1);

    model->log.clear();
    // The columns now end at 160, so this press lands on the stretched part of the header.
    EXPECT_EQ(down(190, 10), kMouseDownEventHandledButDontNeedMovedOrUpEvents) << "no column there";
    EXPECT_TRUE(model->calls({"setCurrentColumnWidth", "onHeaderMouseDown"}).empty());
}

TEST_F(DataBrowserTest, AModelThatTakesTheHeaderMouseHearsFirst) {
    model->limits = {{30, 90}, {70, 70}};
    model->headerMouse = true;
    make(CDataBrowser::kDrawHeader | CScrollView::kVerticalScrollbar);
    down(20, 10);
    moved(30, 10);
    // The model is asked before the header starts its resize, and the 10 px move then widens the
    // column from 50 to 60.
    EXPECT_EQ(model->calls({"onHeaderMouseDown", "setCurrentColumnWidth"}),
              (std::vector<std::string>{"onHeaderMouseDown 0", "setCurrentColumnWidth 0 60"}))
        << "a model answer of 2 leaves the resize to the header";
    up(30, 10);
}

TEST_F(DataBrowserTest, HeaderDrawsEachColumnAndFollowsHorizontalScrolling) {
    model->widths = {150, 150};
    make(CDataBrowser::kDrawHeader | CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar |
         CScrollView::kImmediateScroll);
    browser->getHeader()->draw(f.context);
    ASSERT_EQ(model->headerRects.size(), 2u);
    // The cells are 20 px high in a 21 px header, which leaves the last pixel for the line.
    EXPECT_EQ(model->headerRects[0], CRect(0, 0, 150, 20));
    EXPECT_EQ(model->headerRects[1], CRect(150, 0, 300, 20));
    EXPECT_EQ(model->calls({"drawHeader"}), (std::vector<std::string>{"drawHeader 0 0", "drawHeader 1 0"}));

    CScrollViewScrollbar* bar = browser->getHorizontalScrollbar();
    bar->setValue(1.0f);
    // The test sets the bar's value and then passes on the change itself, as the browser's
    // listener call would.
    browser->valueChanged(bar);
    const double x = browser->getScrollOffset().x;
    // The offset is negative here: 300 px of columns less the 186 visible. The header's container
    // and the list must both take this x, or titles and cells would drift apart.
    EXPECT_EQ(x, -(300 - 186));
    EXPECT_EQ(browser->getHeaderContainer()->getViewSize(), CRect(x, 0, x + 300, 21));
    EXPECT_EQ(browser->getListView()->getViewSize().left, x);
}

TEST_F(DataBrowserTest, InPlaceEditReportsChangedTextForTheCellItBeganOn) {
    make(CDataBrowser::kDrawHeader | CScrollView::kVerticalScrollbar | CScrollView::kImmediateScroll);
    // An empty typed string means that nothing is typed, so "name" stays as it was and is not
    // reported. In the last case the text changes, but losing the focus instead of pressing Return
    // drops it.
    struct Case {
        std::u16string typed;
        bool accept;
        std::vector<std::string> expected;
    } cases[] = {
        {u"renamed", true, {"cellTextEdited 2,1 renamed"}},
        {u"", true, {}},
        {u"dropped", false, {}},
    };
    for (const Case& c : cases) {
        model->log.clear();
        browser->beginTextEdit(2, 1, "name");
        EXPECT_TRUE(browser->isEditing());
        EXPECT_EQ(model->calls({"cellSetupTextEdit"}), std::vector<std::string>{"cellSetupTextEdit 2,1"});
        // Row 2 starts 40 px down the list, whose top is at 22 under the header. Column 1 starts
        // at 1 + 50.
        EXPECT_EQ(browser->getTextEdit()->getViewSize(), CRect(51, 22 + 40, 121, 22 + 60))
            << "the cell in frame coordinates, below the header";
        EXPECT_EQ(f.frame->getFocusView(), browser);
        auto* field = static_cast<Velum_TextEditWin32*>(browser->getPlatformTextEdit());
        ASSERT_TRUE(field);
        // The handle is read now because the field is gone from the browser after the edit ends,
        // and IsWindow needs it then.
        HWND window = field->getWindow();
        if (!c.typed.empty()) {
            // Selecting the whole text makes the typed characters replace "name" instead of adding
            // to it.
            SendMessageW(window, EM_SETSEL, 0, -1);
            qor_platform::typeText(window, c.typed);
        }
        if (c.accept)
            SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        else
            f.frame->setFocusView(nullptr);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(browser->isEditing());
        EXPECT_EQ(browser->getPlatformTextEdit(), nullptr);
        EXPECT_EQ(model->calls({"cellTextEdited"}), c.expected);
    }

    // While the field is open the wheel does nothing.
    model->rows = 40;
    browser->recalculateLayout(true);
    browser->beginTextEdit(0, 0, "x");
    // The wheel event is still reported as handled during an edit, though the offset stays at 0.
    // Once the edit has ended, the same event scrolls.
    EXPECT_TRUE(browser->onWheel(CPoint(100, 50), kMouseWheelAxisY, -3.0f, 0));
    EXPECT_EQ(browser->getScrollOffset().y, 0);
    f.frame->setFocusView(nullptr);
    EXPECT_TRUE(browser->onWheel(CPoint(100, 50), kMouseWheelAxisY, -3.0f, 0));
    EXPECT_GT(browser->getScrollOffset().y, 0);
}

TEST_F(DataBrowserTest, TheBrowserHoldsItsModel) {
    EXPECT_EQ(model->getNbReference(), 1);
    make(CScrollView::kVerticalScrollbar);
    // The second reference belongs to the browser, so the model outlives either holder alone.
    EXPECT_EQ(model->getNbReference(), 2);
    browser->setSelectedRow(3);

    auto* other = new LoggingModel;
    other->rows = 2;
    browser->setModel(other);
    EXPECT_EQ(model->getNbReference(), 1);
    EXPECT_EQ(other->getNbReference(), 2);
    EXPECT_EQ(browser->getSelectedRow(), -1);
    // The switch clears the selection of row 3, and the new model is told so with -1.
    EXPECT_EQ(other->calls({"selectionChanged"}), std::vector<std::string>{"selectionChanged -1"});
    // Two rows of 20 px: setting the model also lays the list out anew.
    EXPECT_EQ(browser->getContainerSize(), CRect(0, 0, 120, 40));

    f.frame->removeView(browser, true);
    browser = nullptr;
    EXPECT_EQ(other->getNbReference(), 1);
    // Gives up the last reference, the one the test has held since creating the model.
    other->forget();
}

}  // namespace
}  // namespace velum_test
