// The fingerprint browser of the Tonematch editor: "Default" first, then the
// fingerprint files of the fingerprint folder. A click previews a row in the
// editor, a double-click loads it as the target. With the header style the
// model also draws arrow buttons and offers a menu to save, delete and rename.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/tonematch/CFileList.h"
#include "velum/CDataBrowser.h"

namespace Tonematch {
class CFXTonematchEditor;
}

namespace Velum {

class CFontDesc;
class COptionMenu;
class CPresetDB;

// The module's own faces ("Roboto-Regular.ttf", "Roboto-Bold.ttf") at 12 points,
// read from the pack on first use and kept until the module unloads.
CFontDesc* getModuleFontDesc();

class CEnvelopePresetBrowser : public CDataBrowser, public IScrollViewScrollbarDrawer {
public:
    static constexpr int32_t kDefaultStyle = CScrollView::kVerticalScrollbar;

    CEnvelopePresetBrowser(const CRect& size, const CRect& scrollbarRect, CFrame* frame, const char* folder,
                           const char* pattern, Tonematch::CFXTonematchEditor* editor, int32_t style = kDefaultStyle);
    ~CEnvelopePresetBrowser() override;

    int32_t notify(IMessageResponder* sender, const char* message) override;
    void drawBarBackground(CDrawContext* context, const CRect& rect, int32_t direction,
                           CScrollViewScrollbar* bar) override;
    void drawBarHandle(CDrawContext* context, const CRect& rect, int32_t direction, CScrollViewScrollbar* bar) override;

    // The folder from the effect's content location, then the list anew.
    void rescanFolder();
    const char* getDefaultName() const { return ""; }

    CPresetDB* getPresetDB() const { return model_; }
    Tonematch::CFXTonematchEditor* getTonematchEditor() const { return editor_; }
    const std::string& getFolder() const { return folder_; }
    const std::string& getPattern() const { return pattern_; }
    const CRect& getScrollbarRect() const { return scrollbarRect_; }

private:
    std::string folder_;
    std::string pattern_;
    CRect scrollbarRect_;
    CPresetDB* model_ = nullptr;
    Tonematch::CFXTonematchEditor* editor_;
};

class CPresetDB : public IDataBrowser, public ITextEditCallback, public CBaseObject {
public:
    enum MenuTag : int32_t { kSavePreset = 0, kDeletePresets = 1, kRenamePreset = 2 };
    enum Button : int32_t { kLeftArrow = 0, kRightArrow = 1, kDownArrow = 2, kButtonCount = 3 };
    static constexpr int32_t kMinimumRows = 6;
    static constexpr double kRowHeight = 21.0;
    static constexpr double kScrollbarRoom = 14.0;

    // One row: the name shown and the file it stands for (empty for a
    // "Default" that no file holds).
    struct Row {
        std::string name;
        std::string file;
    };

    CPresetDB(Tonematch::CFXTonematchEditor* editor, const char* folder, const char* pattern,
              CEnvelopePresetBrowser* browser);
    ~CPresetDB() override;

    void setBrowser(CEnvelopePresetBrowser* browser) { browser_ = browser; }
    // The fingerprint folder anew, created when missing, and the rows it holds.
    void rescan();
    // "Default" once, at the front.
    void ensureDefaultFirst();
    // The file of a row that holds an entry; empty for the filler rows.
    std::string rowPath(int32_t row) const;

    int32_t getNumRows(CDataBrowser* browser) override;
    int32_t getNumColumns(CDataBrowser* browser) override;
    bool getColumnDescription(int32_t column, double& minWidth, double& maxWidth, CDataBrowser* browser) override;
    double getCurrentColumnWidth(int32_t column, CDataBrowser* browser) override;
    void setCurrentColumnWidth(int32_t column, const double& width, CDataBrowser* browser) override;
    double getRowHeight(CDataBrowser* browser) override;
    bool getLineWidthAndColor(double& width, CColor& color, CDataBrowser* browser) override;
    void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column, int32_t flags,
                  CDataBrowser* browser) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                  CDataBrowser* browser) override;
    CMouseEventResult onMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                   CDataBrowser* browser) override;
    CMouseEventResult onMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t row, int32_t column,
                                CDataBrowser* browser) override;
    CMouseEventResult onMouseExited(const CPoint& where, const CMouseButtons& buttons, CDataBrowser* browser) override;
    void selectionChanged(CDataBrowser* browser) override;
    bool handlesHeaderMouse(int32_t column) override;
    CMouseEventResult onHeaderMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                        CDataBrowser* browser) override;
    CMouseEventResult onHeaderMouseMoved(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                         CDataBrowser* browser) override;
    CMouseEventResult onHeaderMouseUp(const CPoint& where, const CMouseButtons& buttons, int32_t column,
                                      CDataBrowser* browser) override;

    // The name editor's questions.
    void getBackColor(CColor& out) const override;
    void getFontColor(CColor& out) const override;
    double getFontSize() const override { return 12.0; }
    int32_t getHoriAlign() const override { return 0; }
    const char* getText() const override { return currentName_.c_str(); }
    void getTextRect(CRect& out) const override { out = titleRect_; }
    void getVisibleRect(CRect& out) const override { out = titleRect_; }
    void getTextInset(CPoint& out) const override { out = CPoint(0, 0); }
    void textEditFinished(bool commit) override;
    bool textEditKeyDown(const CKeyCode&) override { return false; }
    void frameToWindowRect(CRect& rect) const override;

    const std::vector<Row>& getRows() const { return rows_; }
    const std::string& getCurrentName() const { return currentName_; }
    void setCurrentName(const char* name) { currentName_ = name ? name : ""; }
    const std::string& getFolder() const { return folder_; }
    const CRect& getButtonRect(int32_t button) const { return buttons_[button]; }
    int32_t getHighlight(int32_t button) const { return highlight_[button]; }
    const CRect& getTitleRect() const { return titleRect_; }
    COptionMenu* getMenu() const { return menu_; }
    bool isRenaming() const { return rename_ != 0; }
    IOSTextEdit* getNameEdit() const { return platformEdit_; }

private:
    bool holdsEntry(int32_t row) const { return row >= 0 && row < int32_t(rows_.size()); }
    // Loads a row as the target and takes its title as the current name.
    void loadRow(int32_t row);
    void step(int32_t row, CDataBrowser* browser);
    void openMenu(CDataBrowser* browser);
    void startNameEdit(CDataBrowser* browser);
    void closeNameEdit();
    void saveCurrent();
    void deleteSelected();
    void renameSelected(const std::string& name);
    // The file of the folder whose name is the title and the extension in any
    // letter case; empty when there is none.
    std::string findFile(const std::string& title) const;
    void refresh();
    void markBrowserDirty(bool dirty = true);
    CFrame* frame() const;

    CEnvelopePresetBrowser* browser_ = nullptr;
    std::string folder_;
    std::string extension_;  // the pattern without its '*'
    std::string currentName_;
    Tonematch::CFileList files_;
    std::vector<Row> rows_;
    CRect titleRect_;
    CDataBrowser* editBrowser_ = nullptr;
    IOSTextEdit* platformEdit_ = nullptr;
    CRect buttons_[kButtonCount];
    int32_t highlight_[kButtonCount] = {};
    COptionMenu* menu_ = nullptr;
    int32_t rename_ = 0;
    Tonematch::CFXTonematchEditor* editor_;
};

}  // namespace Velum
