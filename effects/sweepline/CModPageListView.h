// The modulation list of an LFO page: one row per slot of a modulation handler plus
// the spare row, with the power switch, source, amount bar and target of each slot.
// Every edit goes straight to the handler; nothing of the slots is kept here.
#pragma once
#include <cstdint>
#include <vector>

#include "velum/CBaseObject.h"
#include "velum/CDataBrowser.h"
#include "velum/CScrollViewScrollbar.h"

namespace Velum {
class COptionMenu;
}

namespace Sweepline {

class CModHandler;

using Velum::CDataBrowser;
using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

class CModMatrixDB : public Velum::IDataBrowser, public Velum::CBaseObject {
public:
    enum Column : int32_t { kPowerColumn = 0, kSourceColumn = 1, kAmountColumn = 2, kTargetColumn = 3 };
    static constexpr int32_t kColumnCount = 4;
    static constexpr double kRowHeight = 16.0;
    static constexpr double kPowerWidth = 16.0;
    static constexpr double kSourceWidth = 75.0;
    static constexpr double kAmountWidth = 85.0;
    static constexpr double kFixedWidth = kPowerWidth + kSourceWidth + kAmountWidth;  // the target takes the rest
    static constexpr int32_t kEntriesPerColumn = 24;

    CModMatrixDB();
    ~CModMatrixDB() override;

    void setHandler(CModHandler* handler) { m_handler = handler; }
    CModHandler* getHandler() const { return m_handler; }

    int32_t getNumRows(CDataBrowser* browser) override;
    int32_t getNumColumns(CDataBrowser* browser) override;
    bool getColumnDescription(int32_t column, double& minWidth, double& maxWidth, CDataBrowser* browser) override;
    double getCurrentColumnWidth(int32_t column, CDataBrowser* browser) override;
    void setCurrentColumnWidth(int32_t column, const double& width, CDataBrowser* browser) override;
    double getRowHeight(CDataBrowser* browser) override;
    bool getLineWidthAndColor(double& width, Velum::CColor& color, CDataBrowser* browser) override;
    void drawHeader(Velum::CDrawContext* context, const CRect& rect, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    void drawCell(Velum::CDrawContext* context, const CRect& rect, int32_t row, int32_t column, int32_t flags,
                  CDataBrowser* browser) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                  CDataBrowser* browser) override;
    CMouseEventResult onMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                   CDataBrowser* browser) override;
    CMouseEventResult onMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                CDataBrowser* browser) override;
    CMouseEventResult onMouseExited(const CPoint& where, const CMouseButtons& buttons, CDataBrowser* browser) override;
    void selectionChanged(CDataBrowser* browser) override;
    // The amount typed in per cent, held within -100..100; text that is no number gives 0.
    void cellTextEdited(int32_t row, int32_t column, const char* newText, CDataBrowser* browser) override;
    void cellSetupTextEdit(int32_t row, int32_t column, Velum::Velum_TextEdit* textEdit,
                           CDataBrowser* browser) override;
    bool handlesHeaderMouse(int32_t column) override;
    CMouseEventResult onHeaderMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                        CDataBrowser* browser) override;
    CMouseEventResult onHeaderMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                         CDataBrowser* browser) override;
    CMouseEventResult onHeaderMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                      CDataBrowser* browser) override;

    // The source (column 1) or destination (column 3) menu of a row, groups from 1 as
    // sub-menus first, then the members of group 0; the current one ticked.
    bool buildMenu(const CPoint& where, int32_t row, int32_t column);
    // One group's sub-menu; found tells whether currentName is among its members.
    Velum::COptionMenu* buildGroupMenu(int32_t group, int32_t column, const char* currentName, bool& found);
    void releaseSubMenus();

    Velum::COptionMenu* getMenu() const { return m_menu; }
    const std::vector<Velum::COptionMenu*>& getSubMenus() const { return m_subMenus; }
    int32_t getGroupCount() const { return m_groupCount; }
    int32_t getHoveredRow() const { return m_hoveredRow; }
    bool isDragging() const { return m_dragging; }

private:
    bool validRow(int32_t row);
    // The members of a group as entries of menu, the one named currentName ticked; true when it is there.
    bool addGroupEntries(Velum::COptionMenu* menu, int32_t group, int32_t column, const char* currentName);
    void popupMenu(int32_t row, int32_t column, CDataBrowser* browser);

    CModHandler* m_handler = nullptr;
    Velum::COptionMenu* m_menu;
    std::vector<Velum::COptionMenu*> m_subMenus;
    float m_startValue = 0.0f;
    CPoint m_anchor;
    CPoint m_last;
    bool m_dragging = false;
    float m_step = 0.01f;
    CMouseButtons m_stepButtons = 0;
    int32_t m_dragRow = -1;
    int32_t m_groupCount = 0;
    int32_t m_hoveredRow = -1;
};

class CModPageListView : public Velum::CDataBrowser, public Velum::IScrollViewScrollbarDrawer {
public:
    static constexpr int32_t kStyle = kDrawHeader | kVerticalScrollbar;  // 516
    static constexpr double kScrollbarWidth = 10.0;

    CModPageListView(const CRect& size, Velum::CFrame* frame, CModHandler* handler);
    ~CModPageListView() override;

    void draw(Velum::CDrawContext* context) override;
    void drawBarBackground(Velum::CDrawContext* context, const CRect& rect, int32_t direction,
                           Velum::CScrollViewScrollbar* bar) override;
    // The scroller.
    void drawBarHandle(Velum::CDrawContext* context, const CRect& rect, int32_t direction,
                       Velum::CScrollViewScrollbar* bar) override;

    CModMatrixDB* getMatrix() const { return m_matrix; }

private:
    CModMatrixDB* m_matrix;
};

}  // namespace Sweepline
