/*
 * Shows the modulation slots as a table and turns mouse and text input into handler edits, while
 * the handler keeps the slot data. CModPageListView creates the CModMatrixDB, gives it the
 * handler, installs it as the browser's model and paints the scroll bar. The browser passes cells
 * to draw and events to the model by row and column; edits go to the handler and mark the browser
 * dirty, so the next draw reads the new values. An amount drag lives in members set by
 * onMouseDown, used by onMouseMoved and ended by onMouseUp.
 */
#include "effects/sweepline/CModPageListView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/sweepline/CModHandler.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"
#include "velum/CTextEdit.h"

namespace Sweepline {

using Velum::CColor;
using Velum::CDrawContext;
using Velum::COptionMenu;

namespace {
// The five tints down to kBright are one colour at rising opacity, from 20 to 200 out of 255, so
// they blend with whatever lies beneath.
constexpr CColor kHoverFill{161, 163, 193, 20};
constexpr CColor kDim{161, 163, 193, 60};  // bar fill, "off" power symbol
constexpr CColor kBarFrame{161, 163, 193, 120};
constexpr CColor kHeaderFill{161, 163, 193, 130};  // header fill and frame, scroller
constexpr CColor kBright{161, 163, 193, 200};      // cell text, "on" power symbol
constexpr CColor kHeaderText{34, 37, 59, 255};
constexpr int32_t kTickedStyle = 1024;
// Both steps are per pixel on a 0..1 scale that stands for amounts -1..1: kDragStep needs 85
// pixels for the whole range, kFineStep 850.
constexpr float kFineStep = 1.0f / float(CModMatrixDB::kAmountWidth * 10);
constexpr float kDragStep = 1.0f / float(CModMatrixDB::kAmountWidth);

// Indexed by Column. The power column has no text, so drawHeader must return before it reaches the
// null entry.
const char* const kHeaderTitles[CModMatrixDB::kColumnCount] = {nullptr, "Source", "Amount", "Target"};

CRect inset(const CRect& r, double d) { return CRect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

CRect squareAround(const CPoint& c, double side) {
    return CRect(c.x - side / 2, c.y - side / 2, c.x + side / 2, c.y + side / 2);
}

// Font and colour stay set in the context, so this is called just before each drawString rather
// than once per draw.
void useText(CDrawContext* context, const CColor& color) {
    context->setFont(Velum::getDefaultFontDesc(), 10, 0);
    context->setFontColor(color);
}

// A ring open at the top with a stroke down from its centre.
void drawPowerSymbol(CDrawContext* context, const CRect& rect, const CColor& color) {
    context->setFrameColor(color);
    context->setLineWidth(1.5);
    context->drawArc(inset(rect, 1), 300.0f, 300.0f, Velum::kDrawStroked);
    const CPoint c = rect.getCenter();
    context->drawLine(c.x, c.y, c.x, rect.top);
}

// Equality, not a bit test: a modifier or the double-click flag added to the button makes this
// false.
bool exactly(CMouseButtons buttons, int32_t button) { return buttons == button; }
bool leftOrRight(CMouseButtons buttons) { return (buttons & (Velum::kLButton | Velum::kRButton)) != 0; }
// The right button alone is enough, so a right-button drag is fine from its first pixel, while a
// left-button drag needs Shift.
bool fine(CMouseButtons buttons) { return (buttons & (Velum::kRButton | Velum::kShift)) != 0; }
}  // namespace

// The model.

CModMatrixDB::CModMatrixDB() : m_menu(new COptionMenu(CRect(), nullptr, -1, nullptr, nullptr, kTickedStyle)) {}

// Gives back the references this object got by creating the menus. The handler is a plain pointer
// that is not released here, so it has to outlive its use by the model.
CModMatrixDB::~CModMatrixDB() {
    releaseSubMenus();
    m_menu->forget();
}

// Also stands in for the null check on m_handler: code behind a true result may use the handler
// directly. The row count ignores its browser argument, hence the nullptr.
bool CModMatrixDB::validRow(int32_t row) { return m_handler && row >= 0 && row < getNumRows(nullptr); }

int32_t CModMatrixDB::getNumRows(CDataBrowser*) { return m_handler ? m_handler->getNumRows() : 0; }

int32_t CModMatrixDB::getNumColumns(CDataBrowser*) { return kColumnCount; }

bool CModMatrixDB::getColumnDescription(int32_t column, double& minWidth, double& maxWidth, CDataBrowser* browser) {
    if (column < 0 || column >= kColumnCount) return false;
    // Equal minimum and maximum leave no range to resize in, which is why setCurrentColumnWidth
    // has nothing to do.
    minWidth = maxWidth = getCurrentColumnWidth(column, browser);
    return true;
}

double CModMatrixDB::getCurrentColumnWidth(int32_t column, CDataBrowser* browser) {
    switch (column) {
    case kPowerColumn: return kPowerWidth;
    case kSourceColumn: return kSourceWidth;
    case kAmountColumn: return kAmountWidth;
    // The target column fills what the 16 + 75 + 85 = 176 fixed units leave: a view 400 wide gives
    // it 224.
    case kTargetColumn: return browser ? browser->getViewSize().getWidth() - kFixedWidth : 0.0;
    default: return 0.0;
    }
}

void CModMatrixDB::setCurrentColumnWidth(int32_t, const double&, CDataBrowser*) {}

double CModMatrixDB::getRowHeight(CDataBrowser*) { return kRowHeight; }

bool CModMatrixDB::getLineWidthAndColor(double& width, CColor& color, CDataBrowser*) {
    width = 0.5;
    color = CColor(255, 255, 255, 255);
    return true;
}

void CModMatrixDB::drawHeader(CDrawContext* context, const CRect& rect, int32_t column, int32_t, CDataBrowser*) {
    if (column == kPowerColumn) {
        // A missing handler is drawn like a switched-off matrix.
        const bool on = m_handler && !m_handler->isOff();
        drawPowerSymbol(context, squareAround(rect.getCenter(), 12), on ? kBright : kDim);
        return;
    }
    if (column < kSourceColumn || column > kTargetColumn) return;
    context->setFillColor(kHeaderFill);
    context->setFrameColor(kHeaderFill);
    context->setLineWidth(0.5);
    context->drawRoundRect(Velum::onPixelCentres(inset(rect, 1)), 2.0f, Velum::kDrawFilledAndStroked);
    useText(context, kHeaderText);
    context->drawString(kHeaderTitles[column], rect, true, 1);
}

void CModMatrixDB::drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column, int32_t,
                            CDataBrowser*) {
    // The handler's row count can shrink between layout and drawing, so a stale row draws nothing.
    if (!validRow(row)) return;
    if (row == m_hoveredRow) {
        context->setFillColor(kHoverFill);
        context->drawRect(rect, Velum::kDrawFilled);
    }
    switch (column) {
    case kPowerColumn: {
        CPoint c = rect.getCenter();
        c.x -= 1;
        drawPowerSymbol(context, squareAround(c, 12), m_handler->isSlotEnabled(row) ? kBright : kDim);
        break;
    }
    case kSourceColumn:
        useText(context, kBright);
        context->drawString(m_handler->getSlotSourceLabel(row), Velum::onPixelCentres(rect), true, 1);
        break;
    case kTargetColumn: {
        CRect r = rect;
        r.right -= 10;  // the scroll bar runs along it
        useText(context, kBright);
        context->drawString(m_handler->getSlotDestinationLabel(row), Velum::onPixelCentres(r), true, 1);
        break;
    }
    case kAmountColumn: {
        const float a = m_handler->getSlotAmount(row);
        // Whole coordinates plus a half put the thin frame on pixel centres; the extra 1 at the
        // top leaves a gap to the row above.
        const CRect r(std::floor(rect.left) + 0.5, std::floor(rect.top) + 1.5, std::floor(rect.right) - 0.5,
                      std::floor(rect.bottom) - 0.5);
        context->setFrameColor(kBarFrame);
        context->setLineWidth(0.5);
        context->drawRoundRect(r, 2.0f, Velum::kDrawStroked);
        // The bar grows from the centre c towards u, to the right for positive amounts and to the
        // left for negative ones. With r from 91.5 to 175.5, c is 133.5, and an amount of 0.5
        // gives u = 154.5.
        const double c = (r.left + r.right) / 2, u = c + a * (r.right - r.left) / 2;
        double from = std::min(c, u), to = std::max(c, u);
        // Near zero the bar would be too thin to see, so it is widened around the centre: at
        // amount 0, u equals c and the bar runs from c - 1 to c + 1.
        if (to - from < 1) {
            from = std::min(c - 1, u + 1);
            to = std::max(c - 1, u + 1);
        }
        context->setFillColor(kDim);
        context->drawRoundRect(CRect(from, r.top, to, r.bottom), 2.0f, Velum::kDrawFilled);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f%%", double(a) * 100.0);
        useText(context, kBright);
        context->drawString(text, r, true, 1);
        break;
    }
    default: break;
    }
}

CMouseEventResult CModMatrixDB::onMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t row,
                                             int32_t column, CDataBrowser* browser) {
    if (Velum::CFrame* frame = browser ? browser->getFrame() : nullptr)
        frame->setCursor(column == kAmountColumn ? Velum::kCursorWestEast : Velum::kCursorDefault);
    // Without a drag in progress a move only tracks the hovered row, and redraws only when that
    // row changes. During a drag the highlight stays put, even when the pointer crosses other
    // rows.
    if (!leftOrRight(buttons) || !m_dragging) {
        if (row != m_hoveredRow) {
            m_hoveredRow = row;
            if (browser) browser->setDirty(true);
        }
        return Velum::kMouseEventNotHandled;
    }
    if (where == m_last) return Velum::kMouseEventHandled;
    m_last = where;
    // Measured from the press point, not from the last move, so rounding errors do not add up over
    // a long drag.
    const float dx = float(where.x - m_anchor.x);
    // A change of buttons or modifiers in mid-drag changes the step. The start value is shifted so
    // that start + dx * step stays the same and the amount does not jump. With start 0.5, dx 20
    // and step 0.01 the value is 0.7; going to 1/850 moves the start to about 0.6765, and 20 / 850
    // brings it back to 0.7.
    if (buttons != m_stepButtons) {
        const float step = fine(buttons) ? kFineStep : kDragStep;
        m_startValue += (m_step - step) * dx;
        m_step = step;
        m_stepButtons = buttons;
    }
    // Only the result is clamped, not the start value, so a pointer dragged beyond an end must
    // come back to that point before the amount moves again.
    const float t = std::clamp(m_startValue + dx * m_step, 0.0f, 1.0f);
    // Uses the row stored at the press, since the row argument follows the pointer and may be
    // another one by now.
    if (m_handler) m_handler->setSlotAmount(m_dragRow, 2.0f * t - 1.0f);
    if (browser) browser->setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CModMatrixDB::onMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t row,
                                            int32_t column, CDataBrowser* browser) {
    if (validRow(row)) {
        if (column == kPowerColumn && exactly(buttons, Velum::kLButton)) {
            m_handler->setSlotEnabled(row, !m_handler->isSlotEnabled(row));
            if (browser) browser->setDirty(true);
            return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (column == kAmountColumn && leftOrRight(buttons)) {
            const float amount = m_handler->getSlotAmount(row);
            // Tested before the drag is set up, so a double click opens the text field and leaves
            // the drag state alone. The text is in per cent without the sign: 0.253 becomes
            // "25.30".
            if (buttons & Velum::kDoubleClick) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", double(amount) * 100.0);
                if (browser) browser->beginTextEdit(row, kAmountColumn, text);
                return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
            }
            m_step = fine(buttons) ? kFineStep : 0.01f;
            m_dragRow = row;
            // Maps the amount from -1..1 to the 0..1 scale of the drag, so 0.5 starts at 0.75;
            // onMouseMoved maps it back with 2t - 1.
            m_startValue = (1.0f + amount) * 0.5f;
            m_anchor = m_last = where;
            m_stepButtons = buttons;
            m_dragging = true;
            // The same point as a move: nothing changes, and the browser sends the moves here.
            return onMouseMoved(where, buttons, row, column, browser);
        }
        if (column == kAmountColumn && exactly(buttons, Velum::kMButton)) {
            m_handler->setSlotAmount(row, 0.0f);
            if (browser) browser->setDirty(true);
            return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if ((column == kSourceColumn || column == kTargetColumn) &&
            (exactly(buttons, Velum::kLButton) || exactly(buttons, Velum::kRButton)))
            popupMenu(row, column, browser);
    }
    if (browser) browser->setDirty(true);
    return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Builds the menu, shows it over the cell and stores the choice in the slot. The caller must have
// checked the row, because the handler is used without a null check. The redraw after a choice
// comes from onMouseDown, which marks the browser dirty once this returns.
void CModMatrixDB::popupMenu(int32_t row, int32_t column, CDataBrowser* browser) {
    // Taken before the choice is applied, to tell afterwards whether the edit changed the number
    // of rows.
    const int32_t rows = m_handler->getNumRows();
    if (!buildMenu(CPoint(), row, column) || !browser) return;
    // The cell lies in the list body's parent; its ancestors up to the frame place it.
    CRect r = browser->getCellBounds(row, column);
    Velum::CFrame* frame = browser->getFrame();
    Velum::CFrame::offsetRectToAncestor(frame, browser->getListView(), r);
    m_menu->setViewSize(r, false);
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        browser->setDirty(true);
    }
    Velum::IOSOptionMenu* platform = frame ? frame->createOptionMenu() : nullptr;
    if (!platform) return;
    Velum::OptionMenuResult result;
    platform->popup(result, m_menu);
    if (result.menu) {
        // In the main menu the sub-menus of groups 1 and up come first, so group 0 starts at entry
        // m_groupCount - 1: with 3 groups, entry 2 is member 0. In a sub-menu the index is the
        // member itself, and the tag holds the group number.
        int32_t group = 0, member = result.index;
        if (result.menu == m_menu)
            member = result.index - m_groupCount + 1;
        else
            group = result.menu->getTag();
        if (column == kSourceColumn) {
            const int32_t index = m_handler->getSourceIndex(group, member);
            m_handler->setSlotSource(row, index);
        } else {
            const int32_t index = m_handler->getDestinationIndex(group, member);
            m_handler->setSlotDestination(row, index);
        }
    }
    platform->forget();
    // Filling the spare row can add a new one below it. The browser must lay out again before it
    // can scroll to that row.
    if (m_handler->getNumRows() != rows) {
        browser->recalculateLayout(false);
        browser->makeRowVisible(row + 1);
    }
}

bool CModMatrixDB::addGroupEntries(COptionMenu* menu, int32_t group, int32_t column, const char* currentName) {
    const bool sources = column == kSourceColumn;
    const int32_t count =
        sources ? m_handler->getNumSourcesInGroup(group) : m_handler->getNumDestinationsInGroup(group);
    bool found = false;
    for (int32_t m = 0; m < count; ++m) {
        const char* label = sources ? m_handler->getSourceLabel(group, m) : m_handler->getDestinationLabel(group, m);
        const char* name = sources ? m_handler->getSourceName(group, m) : m_handler->getDestinationName(group, m);
        Velum::CMenuItem* item = menu->addEntry(label ? label : "");
        // Matches by name, not by label or index, over the same 64 characters as the handler's
        // name fields.
        if (item && name && currentName && std::strncmp(name, currentName, kModNameSize) == 0) {
            item->setChecked(true);
            found = true;
        }
    }
    return found;
}

COptionMenu* CModMatrixDB::buildGroupMenu(int32_t group, int32_t column, const char* currentName, bool& found) {
    found = false;
    if (!m_handler) return nullptr;
    // The group number goes in as the tag, which popupMenu reads back to know the group of a
    // choice.
    auto* menu = new COptionMenu(CRect(), nullptr, group, nullptr, nullptr, kTickedStyle);
    menu->setItemsPerColumn(kEntriesPerColumn);
    found = addGroupEntries(menu, group, column, currentName);
    return menu;
}

// m_subMenus holds the reference from each sub-menu's creation. Clearing the list along with the
// forget calls keeps a second call from releasing them twice.
void CModMatrixDB::releaseSubMenus() {
    for (COptionMenu* menu : m_subMenus) menu->forget();
    m_subMenus.clear();
}

bool CModMatrixDB::buildMenu(const CPoint&, int32_t row, int32_t column) {
    if (!m_menu || !m_handler) return false;
    // The single main menu is reused, so the entries and sub-menus of the previous opening go
    // first; otherwise they would pile up and break the index arithmetic in popupMenu.
    m_menu->removeAllEntries();
    releaseSubMenus();
    const bool sources = column == kSourceColumn;
    const char* current = sources ? m_handler->getSlotSourceName(row) : m_handler->getSlotDestinationName(row);
    m_groupCount = sources ? m_handler->getNumSourceGroups() : m_handler->getNumDestinationGroups();
    for (int32_t g = 1; g < m_groupCount; ++g) {
        bool found = false;
        COptionMenu* sub = buildGroupMenu(g, column, current, found);
        const ModGroup* group = sources ? m_handler->getSourceGroup(g) : m_handler->getDestinationGroup(g);
        Velum::CMenuItem* item = m_menu->addSubMenu(sub, group ? group->name : "");
        // Ticks the group's entry too, so the path to the current choice shows without opening the
        // sub-menu.
        if (item && found) item->setChecked(true);
        m_subMenus.push_back(sub);
    }
    if (m_groupCount > 0) addGroupEntries(m_menu, 0, column, current);
    return true;
}

CMouseEventResult CModMatrixDB::onMouseUp(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    m_dragging = false;
    return Velum::kMouseEventNotHandled;
}

CMouseEventResult CModMatrixDB::onMouseExited(const CPoint&, const CMouseButtons&, CDataBrowser* browser) {
    m_hoveredRow = -1;
    if (browser) browser->setDirty(true);
    return Velum::kMouseEventNotHandled;
}

void CModMatrixDB::selectionChanged(CDataBrowser*) {}

void CModMatrixDB::cellTextEdited(int32_t row, int32_t column, const char* newText, CDataBrowser* browser) {
    // The row is checked again because the slots may have changed while the text field was open.
    if (column != kAmountColumn || !validRow(row)) return;
    // strtod stops at the first character that does not fit, so "25%" reads as 25 and gives 0.25,
    // and "250" is clamped to 1.
    const double typed = newText ? std::strtod(newText, nullptr) : 0.0;
    // NaN is caught first because std::clamp would pass it through: its comparisons with the
    // limits are both false.
    const float x = std::isnan(typed) ? 0.0f : float(std::clamp(typed / 100.0, -1.0, 1.0));
    m_handler->setSlotAmount(row, x);
    if (browser) browser->setDirty(true);
}

void CModMatrixDB::cellSetupTextEdit(int32_t, int32_t, Velum::Velum_TextEdit* textEdit, CDataBrowser*) {
    if (!textEdit) return;
    textEdit->setFont(Velum::getDefaultFontDesc(), 10);
    textEdit->setFontColor(CColor(255, 255, 255, 255));
}

bool CModMatrixDB::handlesHeaderMouse(int32_t) { return true; }

CMouseEventResult CModMatrixDB::onHeaderMouseDown(const CPoint&, const CMouseButtons&, int32_t column,
                                                  CDataBrowser* browser) {
    if (column != kPowerColumn || !m_handler) return Velum::kMouseEventNotHandled;
    // Switches the whole matrix; the enabled flags of the slots keep their values and apply again
    // when it is turned back on.
    m_handler->setOff(!m_handler->isOff());
    if (browser) browser->setDirty(true);
    return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CModMatrixDB::onHeaderMouseMoved(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return Velum::kMouseEventNotHandled;
}

CMouseEventResult CModMatrixDB::onHeaderMouseUp(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return Velum::kMouseEventNotHandled;
}

// The view.

CModPageListView::CModPageListView(const CRect& size, Velum::CFrame* frame, CModHandler* handler)
    : CDataBrowser(size, frame, nullptr, kStyle, kScrollbarWidth, nullptr), m_matrix(new CModMatrixDB()) {
    m_matrix->setHandler(handler);
    setModel(m_matrix);  // the browser takes its own reference
    // Makes the bar call this object's drawBarBackground and drawBarHandle.
    if (Velum::CScrollViewScrollbar* bar = getVerticalScrollbar()) bar->setDrawer(this);
}

CModPageListView::~CModPageListView() {
    // The bar belongs to the base class and can outlive this part of the object, so its pointer to
    // this drawer is removed first.
    if (Velum::CScrollViewScrollbar* bar = getVerticalScrollbar()) bar->setDrawer(nullptr);
    // Gives up only the reference from the constructor's new; the browser's own reference is
    // separate.
    m_matrix->forget();
}

// The qualified call goes straight to CScrollView and bypasses any draw in CDataBrowser.
void CModPageListView::draw(CDrawContext* context) { CScrollView::draw(context); }

// Deliberately empty: no track is painted, so what lies behind the scroll bar stays visible.
void CModPageListView::drawBarBackground(CDrawContext*, const CRect&, int32_t, Velum::CScrollViewScrollbar*) {}

void CModPageListView::drawBarHandle(CDrawContext* context, const CRect& rect, int32_t, Velum::CScrollViewScrollbar*) {
    context->setFillColor(kHeaderFill);
    context->drawRoundRect(
        CRect(std::floor(rect.left), std::floor(rect.top), std::floor(rect.right) - 1.0, std::floor(rect.bottom) - 1.0),
        2.0f, Velum::kDrawFilled);
}

}  // namespace Sweepline
