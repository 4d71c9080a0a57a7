/*
 * Draws the previous, next and menu arrows and turns clicks on them into calls on the preset
 * interface. A menu click runs openMenu, buildMenu, the popup and runChoice, which ends in
 * runAction for an action or loadChosen for a preset. buildMenu fills actionCount_, subMenus_ and
 * mainMap_, and runChoice can decode a position only while these match the menu shown. Names of
 * loaded and saved presets go out through showName, and renamePending_ decides whether a change of
 * the name parameter counts as a rename.
 */
#include "insertfx/CPresetBrowser.h"

#include <cstdio>
#include <cstring>

#include "CORE/CoreMessageBox.h"
#include "CORE/CorePath.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "velum/CBitmap.h"
#include "velum/CFileSelector.h"
#include "velum/CFrame.h"
#include "velum/IFrame.h"
#include "velum/COptionMenu.h"

namespace Velum {

namespace {

constexpr int32_t kNameLength = PresetFileHeader::kPresetNameLength;

// Null becomes an empty name, and longer text is cut to kNameLength bytes, not characters.
std::string cutName(const char* text) {
    std::string name = text ? text : "";
    if (name.size() > size_t(kNameLength)) name.resize(kNameLength);
    return name;
}

// An arrow image holds two pictures of equal height, released above pressed. In a rectangle 15
// high, the pressed picture is taken from y 15 of the image and the released one from y 0.
void drawArrow(CBitmap* image, CDrawContext* context, const CRect& rect, bool pressed) {
    if (image) image->draw(context, rect, CPoint(0, pressed ? rect.getHeight() : 0));
}

}  // namespace

CView* CPresetBrowser::CInfo::createObject() { return new CPresetBrowser(*this); }

CPresetBrowser::CPresetBrowser(const CInfo& info) : CControl(info.size, nullptr, 0, nullptr), info_(info) {
    if (info_.presetNameParameter) info_.presetNameParameter->addListener(this, true);
    mainMenu_ = new COptionMenu(CRect(), nullptr, 0);
    mainMenu_->setFrame(info_.frame);
    // Without both step images all three rectangles keep their default value; the menu arrow needs
    // its own image as well.
    if (info_.previousImage && info_.nextImage) {
        double w = info_.previousImage->getWidth();
        double h = info_.previousImage->getHeight() / 2.0;
        double x = info.size.left + info_.arrowOffsetX;
        double y = info.size.top + info_.arrowOffsetY;
        previousRect_ = CRect(x, y, x + w, y + h);
        nextRect_ = previousRect_;
        // The offsets use the whole part of the width, and all three arrows take their size from
        // the previous image. With the first arrow at x 0 and a width of 20, the next arrow starts
        // at 0 + 20 + 1 = 21 and the menu arrow at 21 + 20 - 1 = 40.
        nextRect_.offset(double(int64_t(w)) + 1.0, 0.0);
        if (info_.menuImage) {
            menuRect_ = nextRect_;
            menuRect_.offset(double(int64_t(w)) - 1.0, 0.0);
        }
    }
    setDirty(true);
}

// The copy shares the frame, interface, parameter and images, but registers itself as a listener
// and creates its own main menu, because each destructor unregisters and forgets for itself.
// Sub-menus, mainMap_ and actionCount_ start empty and are filled when the copy opens its menu.
CPresetBrowser::CPresetBrowser(const CPresetBrowser& other)
    : CControl(other),
      info_(other.info_),
      previousRect_(other.previousRect_),
      nextRect_(other.nextRect_),
      menuRect_(other.menuRect_),
      previousPressed_(other.previousPressed_),
      nextPressed_(other.nextPressed_),
      menuPressed_(other.menuPressed_),
      renamePending_(other.renamePending_) {
    if (info_.presetNameParameter) info_.presetNameParameter->addListener(this, false);
    mainMenu_ = new COptionMenu(CRect(), nullptr, 0);
    mainMenu_->setFrame(info_.frame);
}

// Listening ends first, so no parameter change arrives while the menus are being taken down.
CPresetBrowser::~CPresetBrowser() {
    if (info_.presetNameParameter) info_.presetNameParameter->removeListener(this);
    releaseSubMenus();
    mainMenu_->removeAllEntries();
    mainMenu_->forget();
}

bool CPresetBrowser::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CPresetBrowser") == 0 || CControl::isTypeOf(className));
}

CView* CPresetBrowser::newCopy() const { return new CPresetBrowser(*this); }

void CPresetBrowser::draw(CDrawContext* context) {
    drawArrow(info_.previousImage, context, previousRect_, previousPressed_);
    drawArrow(info_.nextImage, context, nextRect_, nextPressed_);
    drawArrow(info_.menuImage, context, menuRect_, menuPressed_);
    setDirty(false);
}

// Previous and next act on the press, and their flag stays set until onMouseUp clears it. The menu
// opens for a left click on its arrow or a right click elsewhere in the view; with both buttons
// down, the two step arrows are tested first and win.
CMouseEventResult CPresetBrowser::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    const bool left = (buttons & 2) != 0;
    const bool right = (buttons & 8) != 0;
    bool menu = false;
    if (left) {
        if (previousRect_.pointInside(where)) {
            previousPressed_ = true;
            step(false);
            return kMouseEventHandled;
        }
        if (nextRect_.pointInside(where)) {
            nextPressed_ = true;
            step(true);
            return kMouseEventHandled;
        }
        if (menuRect_.pointInside(where)) {
            menuPressed_ = true;
            menu = true;
        }
        menu = menu || right;
    } else {
        menu = right;
    }
    if (!menu) return kMouseEventNotHandled;
    // openMenu returns after the choice has been carried out, so the pressed state can end here
    // and the result asks for no mouse-up event.
    openMenu();
    menuPressed_ = false;
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CPresetBrowser::onMouseUp(CPoint&, const CMouseButtons&) {
    previousPressed_ = nextPressed_ = menuPressed_ = false;
    setDirty(true);
    return kMouseEventHandled;
}

int32_t CPresetBrowser::notify(IMessageResponder*, const char* message) {
    // This compares pointers, not text: a sender has to pass kNotifyPresetFolderChanged itself,
    // not a string that merely reads the same.
    if (message == kNotifyPresetFolderChanged && info_.presetInterface) info_.presetInterface->notify(this, message);
    return 0;
}

void CPresetBrowser::setParameterText(const char* text) {
    if (info_.presetNameParameter) info_.presetNameParameter->setFromText(cutName(text).c_str());
}

// Needs a non-null presetInterface; step, openMenu and savePreset check for it before they lead
// here.
void CPresetBrowser::showName(const char* name) {
    std::string text = cutName(name);
    // Must come before the parameter's text is set. With the flag still on, parameterChanged would
    // take the name of a loaded or saved preset for the user's edit and rename the current preset
    // to it.
    renamePending_ = false;
    info_.presetInterface->setCurrentPresetName(text.c_str());
    setParameterText(text.c_str());
    if (info_.frame) info_.frame->setReadoutText(text.c_str());
}

void CPresetBrowser::step(bool forward) {
    IPresetBrowserInterface* presets = info_.presetInterface;
    if (presets) {
        // The folder is read again first, so the indices collected below belong to the fresh list.
        presets->rescan();
        std::vector<int32_t> order;
        // Pass 0 collects the presets in sub-folders and pass 1 the loose ones. If entries 0 and 2
        // are loose and entry 1 is in a sub-folder, the order becomes 1, 0, 2.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < presets->getCount(); ++i)
                if (presets->getEntry(i)->subFolder.empty() == (pass == 1)) order.push_back(i);
        const int32_t n = int32_t(order.size());
        int32_t at = -1;
        for (int32_t i = 0; i < n; ++i)
            if (order[size_t(i)] == presets->getCurrentIndex()) at = i;
        // Both directions wrap. With n = 3, forward from 2 gives 0 and back from 0 gives 2. If the
        // current preset is not in the list (at = -1), forward starts at 0 and back at 2. An empty
        // list leaves next at -1.
        int32_t next = -1;
        if (n > 0) {
            if (forward)
                next = at < 0 || at + 1 >= n ? 0 : at + 1;
            else
                next = at <= 0 ? n - 1 : at - 1;
        }
        // For an empty list loadPreset still gets called, with -1, and the name stays unless the
        // interface has an entry for that index.
        int32_t index = next < 0 ? -1 : order[size_t(next)];
        presets->loadPreset(index);
        if (const PresetEntry* entry = presets->getEntry(index)) showName(entry->name.c_str());
    }
    setDirty(true);
}

// The sub-menus come from buildMenu and are forgotten here once; clearing the vector makes a
// repeated call harmless.
void CPresetBrowser::releaseSubMenus() {
    for (SubMenu& sub : subMenus_) {
        sub.menu->removeAllEntries();
        sub.menu->forget();
    }
    subMenus_.clear();
}

// The order built here is actions, sub-menus, loose presets. runChoice subtracts the counts in
// that same order, so a new group has to be added in both places.
void CPresetBrowser::buildMenu() {
    IPresetBrowserInterface* presets = info_.presetInterface;
    presets->rescan();
    // The main menu drops its entries before the sub-menus they refer to are released.
    mainMenu_->removeAllEntries();
    releaseSubMenus();
    mainMap_.clear();
    CRect place = getViewSize();
    if (CView* parent = getParentView()) CFrame::offsetRectToAncestor(info_.frame, parent, place);
    mainMenu_->setViewSize(place, false);
    mainMenu_->setItemsPerColumn(kEntriesPerColumn);
    mainMenu_->setStyle(kCheckOnlyCurrentStyle);

    const int32_t flags = presets->getMenuFlags();
    const int32_t current = presets->getCurrentIndex();
    const bool hasCurrent = presets->getEntry(current) != nullptr;
    // An action is identified by its tag rather than its position, because the optional groups
    // below shift the positions.
    auto action = [&](const char* title, int32_t tag, int32_t entryFlags) {
        if (CMenuItem* item = mainMenu_->addEntry(title, -1, entryFlags)) item->setTag(tag);
    };
    action("Save Preset", kActionSave, 0);
    action("Save Preset as..", kActionSaveAs, 0);
    mainMenu_->addSeparator();
    // Counts actions without separators, to match the positions that runChoice reads with
    // getCurrentIndex(false). Each action added below has to be counted too, or the presets after
    // it are decoded wrongly.
    actionCount_ = 2;
    if (flags & IPresetBrowserInterface::kMenuDeleteRename) {
        action("Delete Preset", kActionDelete, hasCurrent ? 0 : kMenuItemDisabled);
        action("Rename Preset", kActionRename, hasCurrent ? 0 : kMenuItemDisabled);
        mainMenu_->addSeparator();
        actionCount_ += 2;
    }
    if (flags & IPresetBrowserInterface::kMenuGoToFolder) {
        action("Go to Preset folder", kActionGoToFolder, 0);
        ++actionCount_;
    }
    if (flags & IPresetBrowserInterface::kMenuRestoreFactory) {
        action("Restore Factory Presets", kActionRestoreFactory, 0);
        ++actionCount_;
    }
    // One separator closes this group, whether it holds one action or two.
    if (flags & (IPresetBrowserInterface::kMenuGoToFolder | IPresetBrowserInterface::kMenuRestoreFactory))
        mainMenu_->addSeparator();
    int32_t defaultPosition = -1;
    if (flags & IPresetBrowserInterface::kMenuDefaultSettings) {
        // Unlike actionCount_, this position includes separators. With only the delete, rename and
        // default settings flags on, four actions and two separators come before it, so it is 6
        // while actionCount_ is still 4.
        defaultPosition = mainMenu_->getEntryCount();
        action("Default Settings", kActionDefaultSettings, current == -1 ? kMenuItemChecked : 0);
        mainMenu_->addSeparator();
        ++actionCount_;
    }

    // Sub-menus in the order their first preset comes.
    for (int32_t i = 0; i < presets->getCount(); ++i) {
        const PresetEntry* entry = presets->getEntry(i);
        if (entry->subFolder.empty()) continue;
        SubMenu* sub = nullptr;
        for (SubMenu& s : subMenus_)
            if (s.name == entry->subFolder) sub = &s;
        if (!sub) {
            subMenus_.push_back(SubMenu());
            // This pointer is good for the current pass only, since a later push_back may move the
            // elements.
            sub = &subMenus_.back();
            sub->name = entry->subFolder.substr(0, 511);
            sub->menu = new COptionMenu(CRect(), nullptr, 0);
            sub->menu->setFrame(info_.frame);
        }
        // Presets beyond the limit are left out of the sub-menu but stay in the interface's list,
        // so step still reaches them.
        if (int32_t(sub->presets.size()) >= kMaxMenuPositions) continue;
        char title[512];
        std::snprintf(title, sizeof title, "%i - %s", int(sub->presets.size() + 1), entry->name.c_str());
        CMenuItem* item = sub->menu->addEntry(title);
        if (i == current) {
            sub->holdsCurrent = true;
            sub->menu->setStyle(kCheckOnlyCurrentStyle);
            if (item) item->setChecked(true);
            // The index is pushed only after this, so the size is still the position of the entry
            // just added: 0 for the first.
            sub->menu->setCurrent(int32_t(sub->presets.size()), true);
        }
        sub->presets.push_back(i);
    }
    // All sub-menus are added, whatever their number; only the loose presets stop at the limit.
    // With 5 actions and 10 sub-menus, 255 - 15 = 240 loose presets fit.
    int32_t positions = actionCount_;
    for (SubMenu& sub : subMenus_) {
        mainMenu_->addSubMenu(sub.menu, sub.name.c_str());
        ++positions;
        if (sub.holdsCurrent) {
            int32_t at = mainMenu_->getEntryCount() - 1;
            if (CMenuItem* item = mainMenu_->getEntry(at)) item->setChecked(true);
            mainMenu_->setCurrent(at, true);
        }
    }
    int32_t loose = 0;
    for (int32_t i = 0; i < presets->getCount() && positions < kMaxMenuPositions; ++i) {
        const PresetEntry* entry = presets->getEntry(i);
        if (!entry->subFolder.empty()) continue;
        char title[512];
        std::snprintf(title, sizeof title, "%i - %s", int(++loose), entry->name.c_str());
        mainMenu_->addEntry(title);
        // One index is stored per loose entry, so the place in mainMap_ equals the place among the
        // loose entries.
        mainMap_.push_back(i);
        ++positions;
        if (i == current) {
            int32_t at = mainMenu_->getEntryCount() - 1;
            mainMenu_->checkOnlyEntry(at);
            mainMenu_->setCurrent(at, true);
        }
    }
    // With no current preset, the default settings entry becomes the current one, provided its
    // flag put it in the menu.
    if (defaultPosition >= 0 && current == -1) mainMenu_->setCurrent(defaultPosition, true);
}

// Without an interface the menu stays empty and is not shown. If popup reports false, no choice is
// carried out.
void CPresetBrowser::openMenu() {
    mainMenu_->removeAllEntries();
    mainMenu_->setFrame(info_.frame);
    if (!info_.presetInterface) return;
    buildMenu();
    if (!mainMenu_->popup()) return;
    runChoice();
}

void CPresetBrowser::runChoice() {
    int32_t value = -1;
    COptionMenu* chosen = mainMenu_->getLastItemMenu(value);
    if (!chosen) return;
    const int32_t position = chosen->getCurrentIndex(false);
    if (chosen == mainMenu_) {
        if (position < actionCount_) {
            if (CMenuItem* item = chosen->getCurrent()) runAction(item->getTag());
            return;
        }
        // With 5 actions and 2 sub-menus, position 9 gives 9 - 5 - 2 = 2, the third loose preset.
        // A position on a sub-menu's own entry gives a negative number and loads nothing.
        const int32_t loosePosition = position - actionCount_ - int32_t(subMenus_.size());
        if (loosePosition >= 0 && loosePosition < int32_t(mainMap_.size())) loadChosen(mainMap_[size_t(loosePosition)]);
        return;
    }
    for (size_t s = 0; s < subMenus_.size(); ++s) {
        SubMenu& sub = subMenus_[s];
        if (sub.menu != chosen) continue;
        if (position >= 0 && position < int32_t(sub.presets.size())) loadChosen(sub.presets[size_t(position)]);
        // The sub-menu's own entry in the main menu becomes current.
        for (int32_t at = 0; at < mainMenu_->getEntryCount(); ++at) {
            CMenuItem* item = mainMenu_->getEntry(at);
            if (item && item->getSubmenu() == sub.menu) mainMenu_->setCurrent(at, true);
        }
        return;
    }
}

// The index has to come from the latest buildMenu, because another rescan in between could make it
// mean a different file.
void CPresetBrowser::loadChosen(int32_t index) {
    IPresetBrowserInterface* presets = info_.presetInterface;
    presets->loadPreset(index);
    if (const PresetEntry* entry = presets->getEntry(index)) showName(entry->name.c_str());
    setDirty(true);
    if (info_.frame) info_.frame->setDirty(true);
}

void CPresetBrowser::runAction(int32_t tag) {
    IPresetBrowserInterface* presets = info_.presetInterface;
    switch (tag) {
    case kActionSave: {
        // The name is the parameter's current text, so editing that text and then saving creates a
        // preset under the new name.
        std::string name = info_.presetNameParameter
                               ? cutName(static_cast<const char*>(info_.presetNameParameter->getUserData()))
                               : std::string("Error");
        savePreset(name.c_str(), true);
        break;
    }
    case kActionSaveAs: saveAs(); break;
    case kActionDelete: presets->deletePreset(presets->getCurrentIndex()); break;
    case kActionRename:
        if (info_.renameView) {
            CRect r = info_.renameView->getViewSize();
            CPoint where(r.left + 2, r.top + 2);
            // Set before the click, so the flag is already on whenever the edit delivers its text
            // to parameterChanged.
            renamePending_ = true;
            info_.renameView->onMouseDown(where, 0x402);
        }
        break;
    case kActionGoToFolder: openWithShell(presets->getFolder()); break;
    case kActionRestoreFactory: {
        presets->restoreFactoryPresets();
        if (auto* single = dynamic_cast<CSingleFXPresetInterface*>(presets)) {
            // Only the first failed file is named, however many failed.
            if (single->getRestoreFailures() > 0) showSaveError(single->getFirstFailedRestore());
        }
        if (info_.frame)
            info_.frame->notify(this, kNotifyPresetFolderChanged);
        else
            notify(this, kNotifyPresetFolderChanged);
        break;
    }
    case kActionDefaultSettings:
        // Cleared first, or the text set below would count as a rename of the current preset.
        renamePending_ = false;
        presets->loadDefaultSettings();
        setParameterText("Default Preset");
        break;
    default: break;
    }
}

void CPresetBrowser::showSaveError(const std::string& target) {
    showMessageBox(info_.frame, kMessageError, "Error!", "Some error occurred while saving Preset!\n%s",
                   target.c_str());
}

// With withFolder set, the name is placed beside the current preset, or handed to the interface as
// a bare name if there is none. Without it, the name is already a finished path, as saveAs passes
// it.
void CPresetBrowser::savePreset(const char* name, bool withFolder) {
    IPresetBrowserInterface* presets = info_.presetInterface;
    if (!presets || !name) return;
    renamePending_ = false;
    const PresetEntry* entry = presets->getEntry(presets->getCurrentIndex());
    std::string title = getFileTitle(name);
    // These are copies because selectPreset at the end may rebuild the list and free the entry.
    std::string target = name;
    std::string shown = title;
    if (withFolder && entry) {
        if (title == entry->name) {
            target = entry->path;
            shown = entry->name;
        } else {
            if (!isSafePresetName(title.c_str())) {
                showSaveError(target);
                return;
            }
            // The new file goes into the current preset's folder: with "C:/P/Bass/Old.x" current
            // and the title "New", the target is "C:/P/Bass/New.x" for the extension "x".
            size_t slash = entry->path.rfind('/');
            target = entry->path.substr(0, slash == std::string::npos ? 0 : slash + 1) + title + "." +
                     presets->getFileFormat().getExtension(0);
        }
        // The target is a whole path now, so the interface must not add its folder again.
        withFolder = false;
    } else if (withFolder && !isSafePresetName(name)) {
        showSaveError(target);
        return;
    }
    // Asked before the name changes, so a refusal leaves everything shown as it was.
    if (!presets->checkOverwrite(target.c_str(), withFolder)) return;
    // The interface and the parameter already hold the new name while the file is written.
    showName(shown.c_str());
    if (!presets->savePreset(target.c_str(), withFolder)) showSaveError(target);
    presets->selectPreset(target.c_str(), withFolder);
}

void CPresetBrowser::saveAs() {
    IPresetBrowserInterface* presets = info_.presetInterface;
    CFileSelector selector(info_.frame);
    selector.addFileType(presets->getFileFormat());
    selector.setTitle("Save Preset as...");
    selector.setInitialDirectory(presets->getFolder(), true);
    if (const char* suggested = presets->getNewPresetName()) selector.setDefaultFileName(suggested);
    if (!selector.run(CFileSelector::kSave)) return;
    std::vector<std::string> files = selector.getSelectedFiles();
    if (files.empty() || files[0].empty()) return;
    std::string path = files[0];
    // The same case-sensitive test the interface's save applies.
    std::string extension = "." + presets->getFileFormat().getExtension(0);
    // The extension is added, not exchanged: for the extension "x", "Lead.txt" becomes
    // "Lead.txt.x".
    if (getFileExtensionString(path.c_str()) != extension) path += extension;
    savePreset(path.c_str(), false);
}

void CPresetBrowser::renameEditEnded() { renamePending_ = false; }

// A change of a parameter redraws the arrows, but it renames only while a rename is pending and
// the parameter is the preset name.
void CPresetBrowser::parameterChanged(Halyard::IPluginParameter* parameter) {
    setDirty(true);
    if (!renamePending_ || parameter != info_.presetNameParameter || !info_.presetInterface) return;
    // Cleared before the rename, so one edit leads to one rename at most, even if the interface
    // changes the text again.
    renamePending_ = false;
    const char* text = static_cast<const char*>(info_.presetNameParameter->getUserData());
    std::string name = cutName(text);
    info_.presetInterface->renameCurrentPreset(name.c_str());
}

}  // namespace Velum
