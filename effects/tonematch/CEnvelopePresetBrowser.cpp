/*
 * Lists the fingerprint files in an effect's folder as rows of a data browser, where they can be
 * previewed, loaded, saved, renamed and deleted. The browser sets up the scrollbar and hands
 * everything else to its model, which keeps the rows and answers drawing and mouse calls.
 * Selecting a row previews its file; a double click or a header arrow loads it and makes its title
 * the name used by the next save. Changes made through the menu end in a rescan that rebuilds the
 * rows, so a row number or reference must not be kept across one. Browser and model point at each
 * other until the browser's destructor cuts the link.
 */
#include "effects/tonematch/CEnvelopePresetBrowser.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/CoreFile.h"
#include "CORE/CoreHelpers.h"
#include "CORE/CoreMessageBox.h"
#include "CORE/CorePath.h"
#include "CORE/CoreRegistry.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "insertfx/CPresetInterface.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"
#include "velum/CVelumineEditor.h"
#include "velum/IFrame.h"
#include "win32/files_extra.h"

namespace Velum {

namespace {

constexpr CColor kHandleColor(72, 75, 96, 255);
constexpr CColor kSelectedRowColor(48, 52, 79, 255);
constexpr CColor kTextColor(250, 200, 60, 225);
constexpr CColor kNameEditBackground(0, 0, 0, 255);
constexpr CColor kLineColor(255, 255, 255, 255);
constexpr const char* kDefaultEntry = "Default";
constexpr const char* kFingerprintFolder = "Fingerprints/";
constexpr const char* kFileExtension = ".Fingerprint";
constexpr int32_t kLeftDoubleClick = kLButton | kDoubleClick;
// Taken off a button's highlight at each draw: a level of 255 is drawn 13 times, from 255 down to
// 15, and then becomes 0.
constexpr int32_t kHighlightStep = 20;

// The content folder of the editor's effect with "Fingerprints/", every
// separator a '\'; the given folder when there is no effect.
std::string fingerprintFolder(Tonematch::CFXTonematchEditor* editor, const std::string& fallback) {
    Tonematch::CFXTonematch* effect = editor ? editor->getTonematch() : nullptr;
    if (!effect) return fallback;
    const char* location = getContentLocation(effect->getEffectName());
    std::string folder = location ? location : "";
    convertSlashesString(2, folder);
    // Only '/' counts as a trailing separator here, so the change to '\' has to wait until the
    // whole path is joined. "C:/Data" becomes "C:/Data/Fingerprints/" and then
    // "C:\Data\Fingerprints\".
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += kFingerprintFolder;
    for (char& c : folder)
        if (c == '/') c = '\\';
    return folder;
}

// The arrow images hold two pictures, the normal one above the highlighted one. The rectangle must
// be half the image's height, or part of the lower picture shows too.
void drawUpperHalf(CBitmap* image, CDrawContext* context, const CRect& rect) {
    image->draw(context, rect, CPoint(0, 0));
}

}  // namespace

// Built at the first call and deleted at program exit. Callers share the one font and must not
// delete it.
CFontDesc* getModuleFontDesc() {
    static struct Holder {
        CFontDesc* desc = [] {
            auto* font = new CFontDesc(12.0, 2);
            font->loadFaces(getResourcePackAccess(), "Roboto-Regular.ttf", "Roboto-Bold.ttf");
            return font;
        }();
        ~Holder() { delete desc; }
    } holder;
    return holder.desc;
}

// The browser.

CEnvelopePresetBrowser::CEnvelopePresetBrowser(const CRect& size, const CRect& scrollbarRect, CFrame* frame,
                                               const char* folder, const char* pattern,
                                               Tonematch::CFXTonematchEditor* editor, int32_t style)
    : CDataBrowser(size, frame, nullptr, style, 12.0, nullptr),
      folder_(folder ? folder : ""),
      pattern_(pattern ? pattern : ""),
      scrollbarRect_(scrollbarRect),
      editor_(editor) {
    // The model does not store the browser passed here; setBrowser makes the link. The reference
    // from new is dropped with forget only after setModel has handed the model over, and model_
    // stays a plain pointer beside it.
    auto* model = new CPresetDB(editor, folder_.c_str(), pattern_.c_str(), this);
    setModel(model);
    model_ = model;
    model_->setBrowser(this);
    model->forget();

    // From the parent's coordinates to the browser's own: with the browser at left 100, a bar
    // given at 300 lies at 200.
    scrollbarRect_.offset(-size.left, -size.top);
    if (CScrollViewScrollbar* bar = getVerticalScrollbar()) {
        bar->setDrawer(this);
        bar->setWheelFactor(0.2f);
        bar->setViewSize(scrollbarRect_, false);
        bar->setMouseableArea(scrollbarRect_);
    }
    // The model already scanned in its constructor, but before setBrowser; this second scan can
    // also lay out the browser.
    rescanFolder();
}

// The scrollbar belongs to the base class and is still there after this body, so it must not keep
// a drawer that is going away. The model may be held elsewhere too; with a null browser its own
// checks skip the calls back.
CEnvelopePresetBrowser::~CEnvelopePresetBrowser() {
    if (CScrollViewScrollbar* bar = getVerticalScrollbar()) bar->setDrawer(nullptr);
    if (model_) model_->setBrowser(nullptr);
}

void CEnvelopePresetBrowser::rescanFolder() {
    folder_ = fingerprintFolder(editor_, folder_);
    if (model_) model_->rescan();
    setDirty(true);
}

int32_t CEnvelopePresetBrowser::notify(IMessageResponder* sender, const char* message) {
    // Compares the pointers, not the text: the sender has to pass this very constant, and an equal
    // string stored elsewhere would not match.
    if (message == kNotifyPresetFolderChanged) {
        folder_ = fingerprintFolder(editor_, folder_);
        if (model_) model_->rescan();
        setDirty(true);
        recalculateLayout(false);
    }
    return CDataBrowser::notify(sender, message);
}

void CEnvelopePresetBrowser::drawBarBackground(CDrawContext*, const CRect&, int32_t, CScrollViewScrollbar*) {}

void CEnvelopePresetBrowser::drawBarHandle(CDrawContext* context, const CRect& rect, int32_t, CScrollViewScrollbar*) {
    // Whole pixel edges keep the handle sharp while it scrolls: 10.6 to 20.4 is drawn from 10 to
    // 19.
    const CRect handle(std::floor(rect.left), std::floor(rect.top), std::floor(rect.right) - 1.0,
                       std::floor(rect.bottom) - 1.0);
    context->setFillColor(kHandleColor);
    context->drawRoundRect(handle, 2.0f, kDrawFilled);
}

// The model.

CPresetDB::CPresetDB(Tonematch::CFXTonematchEditor* editor, const char* folder, const char* pattern,
                     CEnvelopePresetBrowser*)
    : folder_(folder ? folder : ""),
      extension_(pattern && *pattern ? pattern + 1 : ""),
      files_(folder_.c_str(), pattern, 0),
      editor_(editor) {
    rescan();
    CBitmap* left = Tonematch::gArrowLeftBigImage;
    if (left && Tonematch::gArrowRightBigImage) {
        const double w = std::max(left->getWidth(), 0.0), h = std::max(left->getHeight(), 0.0);
        // For images 20 wide and 40 high the step is 22: the left arrow starts at x 50, the right
        // at 72 and the down arrow at 96, each from y 3 to 23. The height is halved because an
        // image holds two pictures.
        const double step = double(int32_t(2.0 + w));
        buttons_[kLeftArrow] = CRect(50, 3, 50 + w, 3 + h / 2);
        buttons_[kRightArrow] = buttons_[kLeftArrow];
        buttons_[kRightArrow].offset(step, 0);
        if (CBitmap* down = Tonematch::gArrowDownBigImage) {
            const double x = 50 + 2 * step + 2;
            buttons_[kDownArrow] = CRect(x, 3, x + down->getWidth(), 3 + h / 2);
        }
    }
    menu_ = new COptionMenu(CRect(), nullptr, 0, nullptr, nullptr, 0);
}

CPresetDB::~CPresetDB() {
    // The edit was created with this object as its callback, so it has to go first.
    closeNameEdit();
    if (menu_) menu_->forget();
}

CFrame* CPresetDB::frame() const { return browser_ ? browser_->getFrame() : nullptr; }

void CPresetDB::markBrowserDirty(bool dirty) {
    if (browser_) browser_->setDirty(dirty);
}

// The folder is worked out anew each time, as the effect's content location may have changed, and
// is created before it is listed. A row keeps the title to show and the file name with its
// extension for building paths.
void CPresetDB::rescan() {
    folder_ = fingerprintFolder(editor_, folder_);
    createDirectoryPath(folder_.c_str());
    files_.setFolder(folder_.c_str());
    files_.rescan();
    rows_.clear();
    for (const std::string& file : files_.getFiles()) {
        char title[kPathPartLength + 1] = {};
        rows_.push_back(Row{getFileTitleInto(file.c_str(), title), file});
    }
    ensureDefaultFirst();
    if (editor_) editor_->setDirty(true);
    if (browser_) browser_->recalculateLayout(false);
}

// Keeps "Default" as row 0, so the list is never empty afterwards. Rows A, Default, B become
// Default, A, B; without such a file a row with an empty file name is put in, which delete and
// rename then refuse. The match is exact in letter case.
void CPresetDB::ensureDefaultFirst() {
    if (!rows_.empty() && rows_.front().name == kDefaultEntry) return;
    Row first{kDefaultEntry, ""};
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it->name != kDefaultEntry) continue;
        // Copied before the erase, which invalidates the iterator; the loop must end right after
        // it.
        first = *it;
        rows_.erase(it);
        break;
    }
    rows_.insert(rows_.begin(), first);
}

std::string CPresetDB::rowPath(int32_t row) const {
    if (!holdsEntry(row)) return std::string();
    const Row& r = rows_[size_t(row)];
    // A "Default" row without a file still gets a path, the folder plus "Default" and the
    // extension. Rows beyond the entries give an empty string.
    return folder_ + (r.file.empty() ? r.name + extension_ : r.file);
}

std::string CPresetDB::findFile(const std::string& title) const {
    // Lists the folder afresh instead of searching rows_, so files added since the last rescan are
    // found. The name comes back as spelled on disk: "lead" can return "Lead.Fingerprint".
    Tonematch::CFileList list(folder_.c_str(), ("*" + extension_).c_str(), 0);
    const std::string wanted = title + kFileExtension;
    for (const std::string& file : list.getFiles())
        if (strcasecmp(file.c_str(), wanted.c_str()) == 0) return file;
    return std::string();
}

void CPresetDB::refresh() {
    rescan();
    if (browser_) browser_->recalculateLayout(false);
}

// Short lists are padded with blank rows, so a row number from the browser may have no entry
// behind it; test holdsEntry before indexing rows_.
int32_t CPresetDB::getNumRows(CDataBrowser*) { return std::max(int32_t(rows_.size()), kMinimumRows); }
int32_t CPresetDB::getNumColumns(CDataBrowser*) { return 1; }

bool CPresetDB::getColumnDescription(int32_t, double& minWidth, double& maxWidth, CDataBrowser*) {
    minWidth = maxWidth = 100.0;
    return true;
}

double CPresetDB::getCurrentColumnWidth(int32_t, CDataBrowser* browser) {
    return browser ? browser->getViewSize().getWidth() : 0.0;
}

void CPresetDB::setCurrentColumnWidth(int32_t, const double&, CDataBrowser*) {}
double CPresetDB::getRowHeight(CDataBrowser*) { return kRowHeight; }

bool CPresetDB::getLineWidthAndColor(double& width, CColor& color, CDataBrowser*) {
    width = 0.5;
    color = kLineColor;
    return true;
}

void CPresetDB::drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t, int32_t flags, CDataBrowser*) {
    ensureDefaultFirst();
    if (flags & kRowSelected) {
        context->setFillColor(kSelectedRowColor);
        // The highlight stops short of the scrollbar, which lies over the right end of the row.
        context->drawRoundRect(CRect(rect.left, rect.top + 1, rect.right - kScrollbarRoom, rect.bottom - 1), 2.0f,
                               kDrawFilled);
    }
    const CRect text(std::floor(rect.left) + 5.5, std::floor(rect.top) + 0.5,
                     std::floor(rect.right - kScrollbarRoom) - 5.5, std::floor(rect.bottom) - 0.5);
    context->setFont(getModuleFontDesc(), 12.0, 1);
    context->setFontColor(kTextColor);
    context->drawString(holdsEntry(row) ? rows_[size_t(row)].name.c_str() : "", text, true, 0);
}

void CPresetDB::loadRow(int32_t row) {
    if (!holdsEntry(row)) return;
    if (editor_) editor_->loadFingerprint(rowPath(row).c_str());
    // Sets the name that saveCurrent writes under, so saving after a load offers to overwrite the
    // loaded file. A preview leaves this name alone.
    currentName_ = getFileTitle(rows_[size_t(row)].name.c_str());
    markBrowserDirty();
}

CMouseEventResult CPresetDB::onMouseDown(const CPoint&, const CMouseButtons& buttons, int32_t row, int32_t,
                                         CDataBrowser*) {
    // A single click is only reported as handled; its preview comes through selectionChanged.
    if (buttons != kLeftDoubleClick) return kMouseEventHandled;
    loadRow(row);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CPresetDB::onMouseMoved(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}

CMouseEventResult CPresetDB::onMouseUp(const CPoint&, const CMouseButtons&, int32_t, int32_t, CDataBrowser*) {
    return kMouseEventHandled;
}

CMouseEventResult CPresetDB::onMouseExited(const CPoint&, const CMouseButtons&, CDataBrowser*) {
    return kMouseEventNotHandled;
}

void CPresetDB::selectionChanged(CDataBrowser* browser) {
    const int32_t row = browser ? browser->getSelectedRow() : -1;
    if (holdsEntry(row) && editor_) editor_->previewFingerprint(rowPath(row).c_str());
}

bool CPresetDB::handlesHeaderMouse(int32_t) { return true; }

// The header: the title area and the arrow buttons.

void CPresetDB::drawHeader(CDrawContext* context, const CRect& rect, int32_t, int32_t, CDataBrowser* browser) {
    if (!browser || !(browser->getStyle() & CDataBrowser::kDrawHeader)) return;
    const CRect title(rect.left, rect.top, rect.right - 40, rect.bottom);
    context->setFont(getModuleFontDesc(), 12.0, 1);
    context->setFontColor(kTextColor);
    context->drawString("", title, true, 1);
    titleRect_ = title;
    if (CDataBrowserHeader* header = browser->getHeader()) {
        // Moves the title area to frame coordinates. The double click test in onHeaderMouseDown
        // reads only its width and height, which the move does not change.
        CPoint origin(0, 0);
        header->localToFrame(origin);
        titleRect_.offset(origin.x, origin.y);
    }

    CBitmap* const images[kButtonCount] = {Tonematch::gArrowLeftBigImage, Tonematch::gArrowRightBigImage,
                                           Tonematch::gArrowDownBigImage};
    bool fading = false;
    for (int32_t b = 0; b < kButtonCount; ++b) {
        CBitmap* image = images[b];
        if (!image) continue;
        drawUpperHalf(image, context, buttons_[b]);
        if (highlight_[b] >= 1) {
            image->drawAlphaBlend(context, buttons_[b], CPoint(0, image->getHeight() / 2),
                                  uint8_t(std::min(highlight_[b], 255)));
            highlight_[b] -= kHighlightStep;
        }
        if (highlight_[b] < 1) highlight_[b] = 0;
        fading |= highlight_[b] > 0;
    }
    // Asks for another draw while a highlight is still fading, which is what drives the fade, and
    // clears the request once all levels are 0.
    browser->setDirty(fading);
}

void CPresetDB::step(int32_t row, CDataBrowser* browser) {
    const int32_t selected = browser->getSelectedRow();
    // At either end of the list the clamped target equals the selection, and the fingerprint is
    // not loaded again.
    if (row == selected) return;
    browser->setSelectedRow(row);
    browser->makeRowVisible(row);
    loadRow(row);
}

CMouseEventResult CPresetDB::onHeaderMouseDown(const CPoint& where, const CMouseButtons& buttons, int32_t,
                                               CDataBrowser* browser) {
    if (!browser || !(browser->getStyle() & CDataBrowser::kDrawHeader)) return kMouseEventHandled;
    // With nothing selected this is -1, and both arrows then go to row 0: max(0, -2) and min(0,
    // last). The right arrow may also walk onto blank padding rows, which select but load nothing.
    const int32_t selected = browser->getSelectedRow();
    if (buttons_[kLeftArrow].pointInside(where)) {
        highlight_[kLeftArrow] = 255;
        step(std::max(0, selected - 1), browser);
    } else if (buttons_[kRightArrow].pointInside(where)) {
        highlight_[kRightArrow] = 255;
        step(std::min(selected + 1, getNumRows(browser) - 1), browser);
    } else if (buttons_[kDownArrow].pointInside(where) || buttons == kRButton) {
        highlight_[kDownArrow] = 255;
        browser->setDirty(true);
        openMenu(browser);
    } else if (buttons == kLeftDoubleClick && where.x >= 0 && where.x <= titleRect_.getWidth() && where.y >= 0 &&
               where.y <= titleRect_.getHeight()) {
        startNameEdit(browser);
    } else {
        browser->setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CPresetDB::onHeaderMouseMoved(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser*) {
    return kMouseEventNotHandled;
}

CMouseEventResult CPresetDB::onHeaderMouseUp(const CPoint&, const CMouseButtons&, int32_t, CDataBrowser* browser) {
    // Releasing the button ends the highlight at once, even in mid-fade.
    for (int32_t& level : highlight_) level = 0;
    if (browser) browser->setDirty(true);
    return kMouseEventHandled;
}

// The menu.

void CPresetDB::openMenu(CDataBrowser* browser) {
    CFrame* owner = browser->getFrame();
    if (!owner) return;
    menu_->setFrame(owner);
    CRect at = browser->getViewSize();
    CFrame::offsetRectToAncestor(owner, browser, at);
    menu_->setViewSize(at, false);
    // Filled again at each opening, because the greyed state depends on the current selection. The
    // choice is read from the item's tag, so the order of entries can change freely.
    menu_->removeAllEntries();
    const int32_t greyed = browser->getSelectedRow() < 0 ? kMenuItemDisabled : 0;
    if (CMenuItem* item = menu_->addEntry("Save Preset")) item->setTag(kSavePreset);
    menu_->addSeparator();
    if (CMenuItem* item = menu_->addEntry("Delete Presets", -1, greyed)) item->setTag(kDeletePresets);
    if (CMenuItem* item = menu_->addEntry("Rename Preset", -1, greyed)) item->setTag(kRenamePreset);
    if (!menu_->popup()) return;
    CMenuItem* chosen = menu_->getCurrent();
    if (!chosen) return;
    switch (chosen->getTag()) {
    case kRenamePreset:
        // Tells textEditFinished to rename the file. Without it, as after a double click on the
        // title, the typed text only becomes the name for the next save. The refresh waits until
        // typing ends, unlike in the other two cases.
        rename_ = 1;
        startNameEdit(browser);
        break;
    case kDeletePresets:
        deleteSelected();
        refresh();
        break;
    case kSavePreset:
        saveCurrent();
        refresh();
        break;
    default: break;
    }
}

void CPresetDB::deleteSelected() {
    const int32_t row = browser_ ? browser_->getSelectedRow() : -1;
    // The menu greys this entry only when nothing is selected, so blank rows and a "Default"
    // without a file are turned away here.
    if (!holdsEntry(row) || rows_[size_t(row)].file.empty()) return;
    const std::string path = rowPath(row);
    // The path goes in as an argument, never as the format, so a '%' in a file name is taken
    // literally.
    if (confirmDelete(path.c_str(), false, frame())) deleteFile("%s", path.c_str());
}

void CPresetDB::saveCurrent() {
    Tonematch::CFXTonematch* effect = editor_ ? editor_->getTonematch() : nullptr;
    if (!effect || !effect->currentHasData()) {
        showMessageBox(frame(), kMessageError, Tonematch::kSaveCaption, "%s", Tonematch::kNothingToSave);
        return;
    }
    // Checked before the name is joined to the folder, since it may be free text from the name
    // editor.
    if (!isSafePresetName(currentName_.c_str())) {
        showMessageBox(frame(), kMessageError, Tonematch::kSaveCaption, "The name \"%s\" cannot name a file.",
                       currentName_.c_str());
        return;
    }
    // A file of that name in any letter case is the one written.
    const std::string existing = findFile(currentName_);
    const std::string path = folder_ + (existing.empty() ? currentName_ + kFileExtension : existing);
    if (!existing.empty() && !confirmOverwrite(path.c_str(), true, frame())) return;
    effect->writeFingerprintFile(path.c_str());
}

void CPresetDB::renameSelected(const std::string& name) {
    const int32_t row = browser_ ? browser_->getSelectedRow() : -1;
    if (!holdsEntry(row) || rows_[size_t(row)].file.empty()) return;
    // A reference into rows_, valid only because nothing below rescans; the caller refreshes after
    // this returns.
    const Row& source = rows_[size_t(row)];
    if (!isSafePresetName(name.c_str())) {
        showMessageBox(frame(), kMessageError, "Rename Preset", "The name \"%s\" cannot name a file.", name.c_str());
        return;
    }
    // Never onto another file: the move would replace it.
    const std::string existing = findFile(name);
    // The selected file itself may match, which allows a change of letter case alone, such as
    // "lead" to "Lead".
    if (!existing.empty() && existing != source.file) {
        showMessageBox(frame(), kMessageError, "Rename Preset", "A fingerprint named \"%s\" exists already.",
                       name.c_str());
        return;
    }
    const std::string from = folder_ + source.file;
    const std::string to = folder_ + name + kFileExtension;
    if (from != to) MoveFileA(from.c_str(), to.c_str());
}

// The name editor.

void CPresetDB::startNameEdit(CDataBrowser* browser) {
    CFrame* owner = browser ? browser->getFrame() : nullptr;
    if (!owner) return;
    // Has to come before the assignments, as it clears both members. editBrowser_ is then set
    // before the edit is created, so a callback during creation finds the right frame.
    closeNameEdit();
    editBrowser_ = browser;
    platformEdit_ = owner->createTextEdit(this);
}

void CPresetDB::closeNameEdit() {
    // Both members are cleared before the delete, so a textEditFinished call set off by it finds
    // no edit, reads no text and deletes nothing twice.
    IOSTextEdit* edit = platformEdit_;
    platformEdit_ = nullptr;
    editBrowser_ = nullptr;
    delete edit;
}

void CPresetDB::textEditFinished(bool commit) {
    if (commit && platformEdit_) {
        const char* typed = platformEdit_->getText();
        // Copied, because the edit that supplied the text is deleted at the end of this method.
        const std::string name = typed ? typed : "";
        currentName_ = name;
        markBrowserDirty();
        if (rename_) {
            renameSelected(name);
            refresh();
        }
        markBrowserDirty();
    }
    // Reset on cancel too, or the next plain name edit would rename a file. The edit no longer
    // exists once this returns.
    rename_ = 0;
    closeNameEdit();
}

void CPresetDB::getBackColor(CColor& out) const { out = kNameEditBackground; }
void CPresetDB::getFontColor(CColor& out) const { out = kTextColor; }

void CPresetDB::frameToWindowRect(CRect& rect) const {
    CFrame* owner = editBrowser_ ? editBrowser_->getFrame() : frame();
    CVelumineEditor* editor = owner ? owner->getEditor() : nullptr;
    // Without a frame or an editor the rectangle is left as it came.
    if (!editor) return;
    CRect scaled;
    editor->frameToWindowRect(rect, scaled);
    rect = scaled;
}

}  // namespace Velum
