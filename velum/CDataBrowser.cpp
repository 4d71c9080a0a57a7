/*
 * Shows a model's rows and columns as a scrolling table, with an optional header for resizing
 * columns and text editing of one cell at a time. The browser keeps layout and selection; the list
 * view and the header ask the model to draw cells and turn mouse positions into rows and columns
 * for it. They share the browser's row and column pitch, so drawing and hit testing follow the
 * same grid. The layout is computed from the model's counts and sizes, so recalculateLayout must
 * run after these change. An edit runs from beginTextEdit to textEditFinished, or ends in
 * loseFocus.
 */
#include "velum/CDataBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CTextEdit.h"

namespace Velum {

namespace {

constexpr int32_t kDisplayTextParameter = 11;

// Touching edges count as meeting: a right edge at 10 meets a left edge at 10, so a cell on the
// border of an update is still drawn.
bool meets(const CRect& a, const CRect& b) {
    return !(a.left > b.right || b.left > a.right || a.top > b.bottom || a.bottom < b.top);
}

// Moves the mouse area together with the view, so clicks land where the view is drawn.
void setViewAndMouseable(CView* view, const CRect& rect) {
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
}

}  // namespace

// Model base answers.

bool IDataBrowser::getColumnDescription(int32_t, double&, double&, CDataBrowser*) { return false; }
void IDataBrowser::setCurrentColumnWidth(int32_t, const double&, CDataBrowser*) {}
bool IDataBrowser::getLineWidthAndColor(double&, CColor&, CDataBrowser*) { return false; }
// The base answer asks for no move or up events, so a model that follows drags has to override
// this as well.
CMouseEventResult IDataBrowser::onMouseDown(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
CMouseEventResult IDataBrowser::onMouseMoved(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}
CMouseEventResult IDataBrowser::onMouseUp(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}
CMouseEventResult IDataBrowser::onMouseExited(const CPoint&, const CMouseButtons&, CDataBrowser*) {
    return kMouseEventNotHandled;
}
void IDataBrowser::selectionChanged(CDataBrowser*) {}
void IDataBrowser::cellTextEdited(int32_t, int32_t, const char*, CDataBrowser*) {}
void IDataBrowser::cellSetupTextEdit(int32_t, int32_t, Velum_TextEdit*, CDataBrowser*) {}
// While this is false the header does not offer the column's clicks to the model and goes straight
// to its own resizing.
bool IDataBrowser::handlesHeaderMouse(int32_t) { return false; }
CMouseEventResult IDataBrowser::onHeaderMouseDown(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}
CMouseEventResult IDataBrowser::onHeaderMouseMoved(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}
CMouseEventResult IDataBrowser::onHeaderMouseUp(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}

// Browser.

CDataBrowser::CDataBrowser(const CRect& size, CFrame* frame, IDataBrowser* model, int32_t style, double scrollbarWidth,
                           CBitmap* background)
    : CScrollView(size, CRect(0, 0, 0, 0), frame, style, scrollbarWidth, background), model_(model) {
    setTransparency(true);
    // The list starts with an empty rectangle; recalculateLayout gives it its size, at the latest
    // when the browser is attached.
    view_ = new CDataBrowserView(CRect(), model, this, style);
    view_->setTransparency(true);
    view_->setWantsFocus(true);
    addView(view_);
    retain(model);
    setFrame(frame);
    // This edit is not added as a child. It holds the text, style and position of the cell being
    // edited, which the platform editor reads through the browser.
    textEdit_ = new Velum_TextEdit(CRect(), kTextEditTag, "", nullptr, 0, nullptr);
    textEdit_->setFrame(frame);
    setWantsFocus(true);
}

CDataBrowser::~CDataBrowser() {
    // The platform editor was created for this browser, whose answers come from textEdit_, so it
    // has to go before textEdit_ does.
    closePlatformEdit();
    if (textEdit_) textEdit_->forget();
    textEdit_ = nullptr;
    release(model_);
    model_ = nullptr;
}

// Reference counting applies to models that are also CBaseObjects. Another kind of model stays its
// owner's and must outlive the browser. The cast of a null model gives null, so nothing is
// counted.
void CDataBrowser::retain(IDataBrowser* model) {
    if (auto* object = dynamic_cast<CBaseObject*>(model)) object->remember();
}

void CDataBrowser::release(IDataBrowser* model) {
    if (auto* object = dynamic_cast<CBaseObject*>(model)) object->forget();
}

// The new model must not be null, as its row count is asked for at once.
void CDataBrowser::setModel(IDataBrowser* model) {
    IDataBrowser* old = model_;
    // Retained before the old one is released, so setting the same model again cannot drop its
    // last reference.
    retain(model);
    model_ = model;
    view_->setModel(model);
    if (header_) header_->setModel(model);
    release(old);
    // Runs after the switch, so it is the new model that hears of a selection being cleared.
    setSelectedRow(-1);
    recalculateLayout(false);
}

int32_t CDataBrowser::notify(IMessageResponder* sender, const char* message) {
    return CViewContainer::notify(sender, message);
}

// The outputs get their defaults first, so a model that answers nothing yields lines of width 0 in
// white.
void CDataBrowser::getLines(double& width, CColor& color) {
    width = 0.0;
    color = CColor(255, 255, 255, 255);
    if (model_) model_->getLineWidthAndColor(width, color, this);
}

// Lines take up space only when the style draws them; otherwise the cells lie edge to edge.
double CDataBrowser::lineWidthFor(int32_t styleBit) {
    if (!(style_ & styleBit)) return 0.0;
    double width;
    CColor color;
    getLines(width, color);
    return width;
}

// The distance from one row's top to the next: a height of 18 with 1 pixel lines gives 19, or 18
// when row lines are off.
double CDataBrowser::getRowPitch() { return model_->getRowHeight(this) + lineWidthFor(kDrawRowLines); }

double CDataBrowser::getColumnPitch(int32_t column) {
    return model_->getCurrentColumnWidth(column, this) + lineWidthFor(kDrawColumnLines);
}

// Makes room for the header, sizes the scrolled area to the table, places the list at the scroll
// offset and then settles the selection.
void CDataBrowser::recalculateLayout(bool keepSelection) {
    double lineWidth;
    CColor lineColor;
    getLines(lineWidth, lineColor);
    const double rowHeight = model_->getRowHeight(this);
    const int32_t rows = model_->getNumRows(this);
    const int32_t columns = model_->getNumColumns(this);
    const double rowPitch = rowHeight + ((style_ & kDrawRowLines) ? lineWidth : 0.0);
    const double totalHeight = rows * rowPitch;
    double totalWidth = 0.0;
    for (int32_t c = 0; c < columns; ++c) totalWidth += getColumnPitch(c);

    if (style_ & kDrawHeader) {
        const double h = lineWidth + rowHeight;
        const double height = size_.getHeight();
        for (CView* child : children_) {
            // The header's own container stays at the top; the other children make way for it.
            if (child == headerContainer_) continue;
            CRect r(child->getViewSize());
            // A child already clear of the header and the bottom edge is skipped, which lets this
            // loop run again without moving it further. With h 19 and height 200, a child from 0
            // to 200 becomes 19 to 199; on the next run neither test holds for it.
            if (!(r.top < h) && r.bottom < height) continue;
            if (r.top < h) r.top += h;
            // Ends the child less than or exactly one pixel above the bottom edge: at height 200,
            // a bottom of 203.5 loses 3 + 1 and becomes 199.5.
            if (r.bottom >= height) r.bottom -= std::floor(r.bottom - height) + 1.0;
            setViewAndMouseable(child, r);
        }
        CRect headerRect(0, 0, totalWidth, h);
        if (style_ & kHeaderFullWidth) headerRect.right = size_.getWidth();
        if ((style_ & kHorizontalScrollbar) && hsb_) headerRect.right += hsb_->getViewSize().getWidth();
        // The header is built by the first layout that needs it; later ones only give it a new
        // size and position.
        if (header_) {
            const double x = getScrollOffset().x;
            setViewAndMouseable(header_,
                                CRect(headerRect.left + x, headerRect.top, headerRect.right + x, headerRect.bottom));
        } else {
            headerContainer_ = new CViewContainer(CRect(0, 0, size_.getWidth() + 100, h), frame_);
            headerContainer_->setTransparency(true);
            // Added through CViewContainer, as a child of the browser itself and not of the
            // scrolled content. valueChanged moves it sideways, and its vertical position stays.
            CViewContainer::addView(headerContainer_);
            header_ = new CDataBrowserHeader(CRect(0, 0, headerRect.getWidth(), headerRect.getHeight()), model_, this,
                                             style_);
            headerContainer_->addView(header_);
        }
    }

    setContainerSize(CRect(0, 0, totalWidth, totalHeight), true);
    // Read after setContainerSize, so any change the new size makes to the offset is taken in.
    const CPoint offset = getScrollOffset();
    // The horizontal offset is added as it is and the vertical one negated: offset (-30, 40) with
    // a table of 300 by 1900 gives (-30, -40, 270, 1860).
    setViewAndMouseable(view_, CRect(offset.x, -offset.y, totalWidth + offset.x, totalHeight - offset.y));
    // The selection is cleared here without a call to selectionChanged. Even with keepSelection it
    // goes when its row no longer exists.
    if (!keepSelection || selectedRow_ >= rows) selectedRow_ = -1;
}

// Redraws the whole list, not just the row; -1 stands for no row and does nothing.
void CDataBrowser::invalidateRow(int32_t row) {
    if (row != -1) view_->setDirty(true);
}

void CDataBrowser::invalidateRowArea(int32_t row) {
    if (row != -1) view_->setDirty(true);
}

void CDataBrowser::makeRowVisible(int32_t row) {
    // The list's rectangle already contains the scroll offset, so the row's rectangle is where the
    // row lies at present.
    const CRect& list = view_->getViewSize();
    const double pitch = getRowPitch();
    makeRectVisible(CRect(list.left, list.top + row * pitch, list.right, list.top + (row + 1) * pitch));
}

// Computed from the table's origin and then shifted to the list's scrolled position. The width
// leaves out the column line, while the height is a full pitch. With columns of 50, rows of 18 and
// 1 pixel lines, row 2 of column 1 is 51 to 101 across and 38 to 57 down before the shift.
CRect CDataBrowser::getCellBounds(int32_t row, int32_t column) {
    const double pitch = getRowPitch();
    double left = 0.0;
    for (int32_t c = 0; c < column; ++c) left += getColumnPitch(c);
    CRect r(left, row * pitch, left + model_->getCurrentColumnWidth(column, this), (row + 1) * pitch);
    r.offset(view_->getViewSize().left, view_->getViewSize().top);
    return r;
}

int32_t CDataBrowser::getSelectedRow() const { return selectedRow_; }

void CDataBrowser::setSelectedRow(int32_t row, bool) {
    // Clamped to -1 .. rows - 1: of 10 rows, 12 selects row 9 and -5 selects none. An empty model
    // gives -1 for any row.
    row = std::max(-1, std::min(model_->getNumRows(this) - 1, row));
    if (row == selectedRow_) return;
    invalidateRow(selectedRow_);
    invalidateRow(row);
    selectedRow_ = row;
    // Called after selectedRow_ is stored, so the model can ask for the new selection; an
    // unchanged selection does not get here.
    model_->selectionChanged(this);
}

CMouseEventResult CDataBrowser::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    lastMouse_ = where;
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CDataBrowser::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    lastMouse_ = where;
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CDataBrowser::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    lastMouse_ = where;
    return CViewContainer::onMouseUp(where, buttons);
}

bool CDataBrowser::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                           const CMouseButtons& buttons) {
    // Reported as handled while a cell is edited, so the list does not scroll away beneath the
    // open editor.
    if (editing_) return true;
    return CScrollView::onWheel(where, axis, distance, buttons);
}

// Passes false, so a resize of the parent also clears the selection.
void CDataBrowser::parentSizeChanged() { recalculateLayout(false); }

void CDataBrowser::closePlatformEdit() {
    IOSTextEdit* edit = platformEdit_;
    // Cleared before the delete, so a loseFocus or textEditFinished called while the editor is
    // being destroyed finds none and returns.
    platformEdit_ = nullptr;
    delete edit;
}

// Drops the edit: the typed text is not handed to the model.
void CDataBrowser::loseFocus() {
    if (!platformEdit_) return;
    editing_ = false;
    closePlatformEdit();
}

bool CDataBrowser::attached(CView* parent) {
    // immediateScroll_ is raised for this one layout and then gets its earlier value back. The
    // layout keeps a selection made before the browser was attached.
    const bool immediate = immediateScroll_;
    immediateScroll_ = true;
    recalculateLayout(true);
    immediateScroll_ = immediate;
    return CScrollView::attached(parent);
}

void CDataBrowser::valueChanged(CControl* control) {
    const CPoint before = getScrollOffset();
    CScrollView::valueChanged(control);
    const CPoint after = getScrollOffset();
    // The header follows a change of offset from the control with tag 0; other controls leave it
    // where it is.
    if (after == before || !control || control->getTag() != 0 || !headerContainer_) return;
    CRect r(headerContainer_->getViewSize());
    const double width = r.getWidth();
    // Takes over the new horizontal offset and keeps the width, so the header's columns stay above
    // those of the list.
    r.left = after.x;
    r.right = after.x + width;
    setViewAndMouseable(headerContainer_, r);
    headerContainer_->setDirty(true);
}

void CDataBrowser::beginTextEdit(int32_t row, int32_t column, const char* text) {
    // The cell in frame coordinates; the scroll container already lies below any header.
    CRect cell = getCellBounds(row, column);
    CPoint topLeft(cell.left, cell.top);
    sc_->localToFrame(topLeft);
    // Shifts the cell by the difference between its frame and its local position, so its size is
    // unchanged.
    cell.offset(topLeft.x - cell.left, topLeft.y - cell.top);

    textEdit_->setViewSize(cell, false);
    textEdit_->setMouseableArea(cell);
    // The model sees the edit after it has been placed and may adjust it; the text is set
    // afterwards, so the text argument replaces one the model put in.
    model_->cellSetupTextEdit(row, column, textEdit_, this);
    // The cell is remembered on the edit itself, and textEditFinished reads it back to tell the
    // model which one changed.
    textEdit_->setAttribute(kRowAttribute, sizeof row, &row);
    textEdit_->setAttribute(kColumnAttribute, sizeof column, &column);
    textEdit_->setText(text);
    if (ParameterProperty* p = textEdit_->getParameter())
        if (p->getDisplayType() == kDisplayTextParameter) textEdit_->parameterChanged(p);

    // An editor still open for another cell is closed without its text going to the model. Without
    // a frame no new one is opened.
    closePlatformEdit();
    if (!frame_) return;
    // Focus is taken before the new editor exists, so a loseFocus this may cause has nothing to
    // close.
    frame_->setFocusView(this);
    editing_ = true;
    platformEdit_ = frame_->createTextEdit(this);
}

// This and the following answers describe the cell being edited; they come from textEdit_, as the
// model set it up.
void CDataBrowser::getBackColor(CColor& out) const { textEdit_->getBackColor(out); }
void CDataBrowser::getFontColor(CColor& out) const { textEdit_->getFontColor(out); }
double CDataBrowser::getFontSize() const { return textEdit_->getFontSize(); }
int32_t CDataBrowser::getHoriAlign() const { return textEdit_->getHoriAlign(); }
const char* CDataBrowser::getText() const { return textEdit_->getText(); }
void CDataBrowser::getTextRect(CRect& out) const { textEdit_->getTextRect(out); }
void CDataBrowser::getVisibleRect(CRect& out) const { textEdit_->getVisibleRect(out); }
void CDataBrowser::getTextInset(CPoint& out) const { textEdit_->getTextInset(out); }
bool CDataBrowser::textEditKeyDown(const CKeyCode& key) { return textEdit_->textEditKeyDown(key); }
void CDataBrowser::frameToWindowRect(CRect& rect) const { textEdit_->frameToWindowRect(rect); }

void CDataBrowser::textEditFinished(bool commit) {
    editing_ = false;
    if (!platformEdit_) return;
    // The model may close the browser's editor or the browser itself while it hears of the text.
    remember();
    if (commit) {
        const char* typed = platformEdit_->getText();
        // Copied, because the editor and its buffer may be gone once the model closes it from
        // within cellTextEdited.
        const std::string text = typed ? typed : "";
        // An edit that leaves the text as it was is not reported.
        if (text != textEdit_->getText()) {
            int32_t row = -1, column = -1, size = 0;
            // If the attribute cannot be read the model gets -1, which is no row.
            if (!textEdit_->getAttribute(kRowAttribute, sizeof row, &row, size)) row = -1;
            if (!textEdit_->getAttribute(kColumnAttribute, sizeof column, &column, size)) column = -1;
            model_->cellTextEdited(row, column, text.c_str(), this);
        }
    }
    closePlatformEdit();
    // May destroy the browser if the model gave up its reference, so nothing may touch a member
    // after this.
    forget();
}

// List body.

CDataBrowserView::CDataBrowserView(const CRect& size, IDataBrowser* model, CDataBrowser* browser, int32_t style)
    : CView(size), model_(model), browser_(browser), style_(style) {
    transparency_ = true;
    wantsFocus_ = true;
}

// The copy points to the same model and browser and takes no reference to either.
CDataBrowserView::CDataBrowserView(const CDataBrowserView& other)
    : CView(other),
      model_(other.model_),
      browser_(other.browser_),
      style_(other.style_),
      downRow_(other.downRow_),
      downColumn_(other.downColumn_) {}

bool CDataBrowserView::isTypeOf(const char* className) const {
    return std::strcmp(className, "CDataBrowserView") == 0 || CView::isTypeOf(className);
}

CView* CDataBrowserView::newCopy() const { return new CDataBrowserView(*this); }

// All four edges belong to the view, and the buttons do not matter.
bool CDataBrowserView::hitTest(const CPoint& where, const CMouseButtons&) {
    return size_.left <= where.x && where.x <= size_.right && size_.top <= where.y && where.y <= size_.bottom;
}

void CDataBrowserView::draw(CDrawContext* context) { drawRect(context, size_); }

void CDataBrowserView::drawRect(CDrawContext* context, const CRect& updateRect) {
    const int32_t rows = model_->getNumRows(browser_);
    const int32_t columns = model_->getNumColumns(browser_);
    const int32_t selected = browser_->getSelectedRow();
    const double pitch = browser_->getRowPitch();
    double lineWidth = 0.0;
    CColor lineColor;
    if (style_ & (CDataBrowser::kDrawRowLines | CDataBrowser::kDrawColumnLines))
        browser_->getLines(lineWidth, lineColor);
    const double top = size_.top, bottom = size_.bottom;

    // Rows that can meet the update rectangle; each is still tested on its own.
    int32_t first = 0, last = rows - 1;
    // Without a positive pitch there is nothing to divide by, so the range stays at all rows.
    if (pitch > 0.0) {
        // One row of margin on either side leaves the exact decision to meets. With top 0, pitch
        // 20 and an update from 45 to 95, the range is rows 1 to 5, and meets then drops rows 1
        // and 5.
        first = std::max(0, int32_t(std::floor((updateRect.top - top) / pitch)) - 1);
        last = std::min(rows - 1, int32_t(std::floor((updateRect.bottom - top) / pitch)) + 1);
    }

    double x = size_.left;
    for (int32_t c = 0; c < columns; ++c) {
        const double width = model_->getCurrentColumnWidth(c, browser_);
        if (!meets(CRect(x, top, x + width, bottom), updateRect)) {
            // A skipped column still has to advance x by its full pitch, or the columns after it
            // would be drawn too far left.
            x += browser_->getColumnPitch(c);
            continue;
        }
        for (int32_t j = first; j <= last; ++j) {
            const CRect cell(x, top + j * pitch, x + width, top + (j + 1) * pitch);
            if (!meets(cell, updateRect)) continue;
            model_->drawCell(context, cell, j, c, j == selected ? IDataBrowser::kRowSelected : 0, browser_);
        }
        x += width;
        if (style_ & CDataBrowser::kDrawColumnLines) {
            context->setLineWidth(lineWidth);
            context->setFrameColor(lineColor);
            // The line is centred in its gap: for x 50 and width 1 it runs at 50.5, covers 50 to
            // 51, and the next column starts at 51.
            const double lx = x + lineWidth * 0.5;
            context->drawLine(lx, top, lx, bottom);
            x += lineWidth;
        }
    }
    // Drawn after the cells, so that what a cell paints does not cover the lines.
    if (style_ & CDataBrowser::kDrawRowLines) {
        context->setLineWidth(lineWidth);
        context->setFrameColor(lineColor);
        for (int32_t j = first; j <= last; ++j) {
            const double y = top + (j + 1) * pitch;
            context->drawLine(size_.left, y, size_.right, y);
        }
    }
    setDirty(false);
}

// Finds the column by adding up pitches, so a column line counts to the column on its left.
// Returns false to the right of the last column, with column -1 and row not set; callers must not
// use row then.
bool CDataBrowserView::cellAt(const CPoint& where, int32_t& row, int32_t& column) {
    const int32_t columns = model_->getNumColumns(browser_);
    double x = size_.left;
    column = -1;
    for (int32_t c = 0; c < columns; ++c) {
        x += browser_->getColumnPitch(c);
        if (where.x < x) {
            column = c;
            break;
        }
    }
    if (column < 0) return false;
    const double pitch = browser_->getRowPitch();
    row = pitch > 0.0 ? int32_t((where.y - size_.top) / pitch) : 0;
    return true;
}

CMouseEventResult CDataBrowserView::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    int32_t row, column;
    if (!cellAt(where, row, column)) return kMouseEventHandled;
    // The selection moves before the model hears of the click, so its onMouseDown finds the
    // clicked row already selected.
    if (row != browser_->getSelectedRow()) {
        browser_->invalidateRow(browser_->getSelectedRow());
        browser_->invalidateRow(row);
        browser_->setSelectedRow(row);
    }
    downRow_ = row;
    downColumn_ = column;
    return model_->onMouseDown(relative(where), buttons, row, column, browser_);
}

CMouseEventResult CDataBrowserView::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    // With cell capture a drag is reported for the cell where it began, wherever the pointer is
    // now; without it, for the cell under the pointer.
    if ((style_ & CDataBrowser::kMouseCaptureCell) && downRow_ != -1)
        return model_->onMouseMoved(relative(where), buttons, downRow_, downColumn_, browser_);
    int32_t row, column;
    if (!cellAt(where, row, column)) return kMouseEventNotHandled;
    return model_->onMouseMoved(relative(where), buttons, row, column, browser_);
}

CMouseEventResult CDataBrowserView::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    if ((style_ & CDataBrowser::kMouseCaptureCell) && downRow_ != -1) {
        const CMouseEventResult result = model_->onMouseUp(relative(where), buttons, downRow_, downColumn_, browser_);
        // Cleared after the call, which still needs the pressed cell; from here on moves go to the
        // cell under the pointer again.
        downRow_ = downColumn_ = -1;
        return result;
    }
    downRow_ = downColumn_ = -1;
    int32_t row, column;
    if (!cellAt(where, row, column)) return kMouseEventNotHandled;
    return model_->onMouseUp(relative(where), buttons, row, column, browser_);
}

CMouseEventResult CDataBrowserView::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    model_->onMouseExited(where, buttons, browser_);
    return kMouseEventHandled;
}

// Header.

CDataBrowserHeader::CDataBrowserHeader(const CRect& size, IDataBrowser* model, CDataBrowser* browser, int32_t style)
    : CView(size), model_(model), browser_(browser), style_(style) {
    transparency_ = true;
}

void CDataBrowserHeader::setViewSize(const CRect& rect, bool invalidate) { CView::setViewSize(rect, invalidate); }

void CDataBrowserHeader::draw(CDrawContext* context) { drawRect(context, size_); }

void CDataBrowserHeader::drawRect(CDrawContext* context, const CRect& updateRect) {
    const int32_t columns = model_->getNumColumns(browser_);
    double lineWidth = 0.0;
    CColor lineColor;
    if (style_ & CDataBrowser::kDrawRowLines) browser_->getLines(lineWidth, lineColor);
    const double height = model_->getRowHeight(browser_) + lineWidth;
    double x = size_.left;
    for (int32_t c = 0; c < columns; ++c) {
        // With the full-width style a cell reaches a whole header width beyond its start. The
        // columns are drawn from left to right, so the next one paints over the excess and the
        // last one fills the rest.
        const double right = (style_ & CDataBrowser::kHeaderFullWidth) ? x + size_.getWidth()
                                                                       : x + model_->getCurrentColumnWidth(c, browser_);
        const CRect cell(x, size_.top, right, size_.top + height);
        if (meets(cell, updateRect)) model_->drawHeader(context, cell, c, 0, browser_);
        x += browser_->getColumnPitch(c);
    }
    setDirty(false);
}

// Both ends of a column count, and the first match wins: with pitches of 50, x = 50 is still
// column 0. Returns -1 outside the columns.
int32_t CDataBrowserHeader::columnAt(const CPoint& where) {
    double start = size_.left;
    // A scrollbar on the left shifts the start of the columns by its right edge.
    if (style_ & CScrollView::kVerticalScrollbarLeft)
        if (CScrollViewScrollbar* bar = browser_->getVerticalScrollbar()) start += bar->getViewSize().right;
    const int32_t columns = model_->getNumColumns(browser_);
    for (int32_t c = 0; c < columns; ++c) {
        const double pitch = browser_->getColumnPitch(c);
        if (where.x >= start && where.x <= start + pitch) return c;
        start += pitch;
    }
    return -1;
}

// Equal limits mean a fixed width. The limits are zeroed first, so they are defined even when the
// model gives no description.
bool CDataBrowserHeader::isResizable(int32_t column, double& minWidth, double& maxWidth) {
    minWidth = maxWidth = 0.0;
    return column >= 0 && model_->getColumnDescription(column, minWidth, maxWidth, browser_) && minWidth != maxWidth;
}

CMouseEventResult CDataBrowserHeader::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    const int32_t column = columnAt(where);
    activeColumn_ = column;
    if (column < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The model gets the first chance at the click; only an answer of not handled leads on to
    // resizing.
    if (model_->handlesHeaderMouse(column)) {
        const CMouseEventResult result = model_->onHeaderMouseDown(where, buttons, column, browser_);
        if (result != kMouseEventNotHandled) return result;
    }
    double minWidth, maxWidth;
    if (!isResizable(column, minWidth, maxWidth)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The width and point at the press are kept, so the drag is measured from its start and not
    // from one move to the next.
    widthAtDown_ = model_->getCurrentColumnWidth(column, browser_);
    downPoint_ = where;
    if (frame_) frame_->setCursor(kCursorWestEast);
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CDataBrowserHeader::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (buttons & kLButton) {
        if (where.x != downPoint_.x && activeColumn_ >= 0) {
            double minWidth = 0.0, maxWidth = 0.0;
            if (!model_->getColumnDescription(activeColumn_, minWidth, maxWidth, browser_))
                return kMouseEventNotHandled;
            // Pressed at x 100 with width 80 and a maximum of 100, a move to 130 asks for 110 and
            // gets 100; moving back to 110 gives 90 at once, as nothing was added up on the way.
            const double width = std::min(maxWidth, std::max(minWidth, widthAtDown_ + (where.x - downPoint_.x)));
            if (width != model_->getCurrentColumnWidth(activeColumn_, browser_)) {
                // The model must have the new width before the layout runs, because the layout
                // reads the widths back from it.
                model_->setCurrentColumnWidth(activeColumn_, width, browser_);
                browser_->recalculateLayout(true);
            }
        }
        return kMouseEventHandled;
    }
    const int32_t column = columnAt(where);
    if (column >= 0 && model_->handlesHeaderMouse(column)) {
        const CMouseEventResult result = model_->onHeaderMouseMoved(where, buttons, activeColumn_, browser_);
        if (result != kMouseEventNotHandled) return result;
    }
    double minWidth, maxWidth;
    // Uses the same test as a press, so the resize cursor shows over columns that can be dragged.
    if (frame_) frame_->setCursor(isResizable(column, minWidth, maxWidth) ? kCursorWestEast : kCursorDefault);
    return kMouseEventHandled;
}

CMouseEventResult CDataBrowserHeader::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    if (activeColumn_ >= 0 && model_->handlesHeaderMouse(activeColumn_)) {
        const CMouseEventResult result = model_->onHeaderMouseUp(where, buttons, activeColumn_, browser_);
        if (result != kMouseEventNotHandled) return result;
    }
    activeColumn_ = -1;
    if (frame_) {
        frame_->setCursor(kCursorDefault);
        // Redraws the whole frame at the end of a drag, whether or not a width changed.
        frame_->setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CDataBrowserHeader::onMouseExited(CPoint& where, const CMouseButtons& buttons) {
    // Leaving the header reaches the model as a move over column 0, if it handles the mouse there;
    // its answer is not used.
    if (model_->handlesHeaderMouse(0)) model_->onHeaderMouseMoved(where, buttons, 0, browser_);
    if (frame_) frame_->setCursor(kCursorDefault);
    return kMouseEventHandled;
}

}  // namespace Velum
