// A table view: a scroll view over a grid of rows and columns that a model supplies.
#pragma once
#include <cstdint>

#include "velum/CScrollView.h"
#include "velum/IOSTextEdit.h"

namespace Velum {

// Lays out the contract by which a table view and its row model call each other. The browser asks
// an IDataBrowser for counts, sizes and drawing, and the model gets the asking browser as an
// argument, so one model can serve several browsers. The scroll view subclass holds the selection
// and the text edit state, while the body view and the header view each keep their own raw
// pointers to a model and to the browser. A change of model therefore has to reach all three
// objects.
class CDataBrowser;
class CDataBrowserHeader;
class CDataBrowserView;
// Only pointers to this type are used here, so code that calls its methods has to include its
// definition itself.
class Velum_TextEdit;

// The row model of a data browser. A model that is also a CBaseObject is retained
// by the browser that shows it.
class IDataBrowser {
public:
    enum : int32_t { kRowSelected = 2 };

    // The methods marked = 0 are the ones a concrete model has to write; the others may be left as
    // inherited.
    virtual int32_t getNumRows(CDataBrowser* browser) = 0;
    virtual int32_t getNumColumns(CDataBrowser* browser) = 0;
    // The limits come back through the references, so a caller should preset both in case an
    // override leaves them untouched.
    virtual bool getColumnDescription(int32_t column, double& minWidth, double& maxWidth, CDataBrowser* browser);
    virtual double getCurrentColumnWidth(int32_t column, CDataBrowser* browser) = 0;
    // Neither the browser nor its two views have a field that stores the columns' widths, so the
    // model keeps them. A new width lasts only if the override stores it where
    // getCurrentColumnWidth reads it.
    virtual void setCurrentColumnWidth(int32_t column, const double& width, CDataBrowser* browser);
    // Takes no row argument: one height holds for all rows of a browser.
    virtual double getRowHeight(CDataBrowser* browser) = 0;
    // An override that leaves width alone gets no visible line through getLines, which presets it
    // to 0.
    virtual bool getLineWidthAndColor(double& width, CColor& color, CDataBrowser* browser);
    virtual void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, int32_t flags,
                            CDataBrowser* browser) = 0;
    virtual void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column, int32_t flags,
                          CDataBrowser* browser) = 0;
    virtual CMouseEventResult onMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t row,
                                          int32_t column, CDataBrowser* browser);
    virtual CMouseEventResult onMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t row,
                                           int32_t column, CDataBrowser* browser);
    virtual CMouseEventResult onMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                        CDataBrowser* browser);
    virtual CMouseEventResult onMouseExited(const CPoint& where, const CMouseButtons& buttons, CDataBrowser* browser);
    virtual void selectionChanged(CDataBrowser* browser);
    virtual void cellTextEdited(int32_t row, int32_t column, const char* newText, CDataBrowser* browser);
    virtual void cellSetupTextEdit(int32_t row, int32_t column, Velum_TextEdit* textEdit, CDataBrowser* browser);
    // Gets no browser, unlike the header mouse methods below, so the answer can depend on the
    // column but not on which browser asks.
    virtual bool handlesHeaderMouse(int32_t column);
    virtual CMouseEventResult onHeaderMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                                CDataBrowser* browser);
    virtual CMouseEventResult onHeaderMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                                 CDataBrowser* browser);
    virtual CMouseEventResult onHeaderMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                              CDataBrowser* browser);
    // Virtual, so that a model can be deleted through a pointer to this interface.
    virtual ~IDataBrowser() = default;
};

// The browser is its own text edit callback. With two base classes the callback part can lie at
// another address than the browser, so convert between them with typed casts and not through
// void*.
class CDataBrowser : public CScrollView, public ITextEditCallback {
public:
    // The style constants are single bits to be joined with |: kDrawRowLines | kDrawHeader is 0x80
    // + 0x200 = 0x280. A new one needs a bit that no other style uses.
    static constexpr int32_t kDrawRowLines = 0x80;
    static constexpr int32_t kDrawColumnLines = 0x100;
    static constexpr int32_t kDrawHeader = 0x200;
    static constexpr int32_t kMouseCaptureCell = 0x400;
    static constexpr int32_t kHeaderFullWidth = 0x800;
    // Four ASCII characters packed with the first in the high byte; the final 0x20 is the space
    // that pads three letters to four bytes.
    static constexpr uint32_t kRowAttribute = 0x726F7720;     // 'row '
    static constexpr uint32_t kColumnAttribute = 0x636F6C20;  // 'col '
    static constexpr int32_t kTextEditTag = 0x54455854;       // 'TEXT'

    CDataBrowser(const CRect& size, CFrame* frame, IDataBrowser* model, int32_t style, double scrollbarWidth = 16.0,
                 CBitmap* background = nullptr);
    ~CDataBrowser() override;

    int32_t notify(IMessageResponder* sender, const char* message) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    using CScrollView::onWheel;
    // This override alone would hide the other onWheel overloads of the base class; the using
    // declaration keeps them callable on a browser.
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CMouseButtons& buttons) override;
    void parentSizeChanged() override;
    void loseFocus() override;
    bool attached(CView* parent) override;
    void valueChanged(CControl* control) override;

    // Appended operations in slot order.
    virtual void recalculateLayout(bool keepSelection = false);
    // Order matters in this group: moving a method or putting one in between shifts the virtual
    // table slots after it, and callers built against the old order would reach the wrong method.
    virtual void invalidateRow(int32_t row);
    virtual void invalidateRowArea(int32_t row);
    virtual void makeRowVisible(int32_t row);
    virtual CRect getCellBounds(int32_t row, int32_t column);
    virtual int32_t getSelectedRow() const;
    // The default for makeVisible is taken from the static type of the pointer, so an override
    // should repeat the same default.
    virtual void setSelectedRow(int32_t row, bool makeVisible = false);
    virtual void beginTextEdit(int32_t row, int32_t column, const char* text);

    void setModel(IDataBrowser* model);
    IDataBrowser* getModel() const { return model_; }
    CDataBrowserView* getListView() const { return view_; }
    CDataBrowserHeader* getHeader() const { return header_; }
    CViewContainer* getHeaderContainer() const { return headerContainer_; }
    // Null until a text edit has been set, so check before use; the same goes for the platform
    // text edit.
    Velum_TextEdit* getTextEdit() const { return textEdit_; }
    IOSTextEdit* getPlatformTextEdit() const { return platformEdit_; }
    bool isEditing() const { return editing_; }
    const CPoint& getLastMousePoint() const { return lastMouse_; }

    // Pitches: the row height or column width plus the line width when lines are drawn.
    double getRowPitch();
    // Lines are switched separately for rows and columns. With kDrawRowLines alone and a line
    // width of 1, a row 20 high has a pitch of 21, while a column 50 wide keeps a pitch of 50.
    // Widths differ by column, so the offset of column 2 is the sum of the pitches of columns 0
    // and 1.
    double getColumnPitch(int32_t column);
    // The line width and colour the model gives, with width 0 and white preset.
    void getLines(double& width, CColor& color);

    // Text edit callbacks: the answers of the configured text edit.
    void getBackColor(CColor& out) const override;
    void getFontColor(CColor& out) const override;
    double getFontSize() const override;
    int32_t getHoriAlign() const override;
    const char* getText() const override;
    void getTextRect(CRect& out) const override;
    void getVisibleRect(CRect& out) const override;
    using CScrollView::getVisibleRect;
    // Declaring getVisibleRect for the callback would hide the scroll view's overloads of that
    // name, hence the using declaration before this line.
    void getTextInset(CPoint& out) const override;
    void textEditFinished(bool commit) override;
    bool textEditKeyDown(const CKeyCode& key) override;
    void frameToWindowRect(CRect& rect) const override;

private:
    // IDataBrowser has no reference count of its own, so these two can only act on a model that is
    // also a CBaseObject. Any other model has to outlive the browser.
    void retain(IDataBrowser* model);
    void release(IDataBrowser* model);
    void closePlatformEdit();
    // The line width when the style draws the lines of that bit, else 0.
    double lineWidthFor(int32_t styleBit);

    IDataBrowser* model_;
    CDataBrowserView* view_ = nullptr;
    CDataBrowserHeader* header_ = nullptr;
    CViewContainer* headerContainer_ = nullptr;
    // -1 stands for no selected row, as rows count from 0; test for it before using the value as
    // an index.
    int32_t selectedRow_ = -1;
    CPoint lastMouse_;
    Velum_TextEdit* textEdit_ = nullptr;
    IOSTextEdit* platformEdit_ = nullptr;
    bool editing_ = false;
};

// The list body of a data browser: draws the cells and passes mouse events to the model.
class CDataBrowserView : public CView {
public:
    CDataBrowserView(const CRect& size, IDataBrowser* model, CDataBrowser* browser, int32_t style);
    CDataBrowserView(const CDataBrowserView& other);

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    bool hitTest(const CPoint& where, const CMouseButtons& buttons = -1) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CDataBrowserView"; }

    // Only stores the pointer and takes no reference, so the model must be kept alive elsewhere
    // for as long as this view may call it.
    void setModel(IDataBrowser* model) { model_ = model; }
    // The cell under a point of the parent's coordinates; false when no column is there.
    bool cellAt(const CPoint& where, int32_t& row, int32_t& column);
    // -1 until a cell has been recorded, so callers must be ready for a value that is no row.
    int32_t getMouseDownRow() const { return downRow_; }
    int32_t getMouseDownColumn() const { return downColumn_; }

private:
    // Turns a point of the parent's coordinates into one that counts from the view's top left
    // corner: with the view at (10, 30), the point (15, 50) becomes (5, 20).
    CPoint relative(const CPoint& where) const { return CPoint(where.x - size_.left, where.y - size_.top); }

    IDataBrowser* model_;
    CDataBrowser* browser_;
    // The view's own copy, with no setter, so a later change of the browser's style does not
    // arrive here by itself.
    int32_t style_;
    int32_t downRow_ = -1;
    int32_t downColumn_ = -1;
};

// The header row of a data browser; its columns can be resized by dragging.
class CDataBrowserHeader : public CView {
public:
    CDataBrowserHeader(const CRect& size, IDataBrowser* model, CDataBrowser* browser, int32_t style);

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;

    // As in the list view, a plain pointer copy without a reference; skipping this call on a model
    // change would leave the header calling the old model.
    void setModel(IDataBrowser* model) { model_ = model; }
    int32_t columnAt(const CPoint& where);
    int32_t getActiveColumn() const { return activeColumn_; }

private:
    // Gives the answer and the width limits in one call; the limits travel through the references.
    bool isResizable(int32_t column, double& minWidth, double& maxWidth);

    IDataBrowser* model_;
    CDataBrowser* browser_;
    int32_t style_;
    CPoint downPoint_;
    // Starts at -1, which is no valid column, so getActiveColumn needs a check before its result
    // is used as an index.
    int32_t activeColumn_ = -1;
    double widthAtDown_ = 0.0;
};

}  // namespace Velum
