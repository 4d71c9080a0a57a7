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

std::string cutName(const char* text) {
    std::string name = text ? text : "";
    if (name.size() > size_t(kNameLength)) name.resize(kNameLength);
    return name;
}

void drawArrow(CBitmap* image, CDrawContext* context, const CRect& rect, bool pressed) {
    if (image) image->draw(context, rect, CPoint(0, pressed ? rect.getHeight() : 0));
}

}  // namespace

CView* CPresetBrowser::CInfo::createObject() { return new CPresetBrowser(*this); }

CPresetBrowser::CPresetBrowser(const CInfo& info) : CControl(info.size, nullptr, 0, nullptr), m_info(info) {
    if (m_info.presetNameParameter) m_info.presetNameParameter->addListener(this, true);
    m_mainMenu = new COptionMenu(CRect(), nullptr, 0);
    m_mainMenu->setFrame(m_info.frame);
    if (m_info.previousImage && m_info.nextImage) {
        double w = m_info.previousImage->getWidth();
        double h = m_info.previousImage->getHeight() / 2.0;
        double x = info.size.left + m_info.arrowOffsetX;
        double y = info.size.top + m_info.arrowOffsetY;
        m_previousRect = CRect(x, y, x + w, y + h);
        m_nextRect = m_previousRect;
        m_nextRect.offset(double(int64_t(w)) + 1.0, 0.0);
        if (m_info.menuImage) {
            m_menuRect = m_nextRect;
            m_menuRect.offset(double(int64_t(w)) - 1.0, 0.0);
        }
    }
    setDirty(true);
}

CPresetBrowser::CPresetBrowser(const CPresetBrowser& other)
    : CControl(other),
      m_info(other.m_info),
      m_previousRect(other.m_previousRect),
      m_nextRect(other.m_nextRect),
      m_menuRect(other.m_menuRect),
      m_previousPressed(other.m_previousPressed),
      m_nextPressed(other.m_nextPressed),
      m_menuPressed(other.m_menuPressed),
      m_renamePending(other.m_renamePending) {
    if (m_info.presetNameParameter) m_info.presetNameParameter->addListener(this, false);
    m_mainMenu = new COptionMenu(CRect(), nullptr, 0);
    m_mainMenu->setFrame(m_info.frame);
}

CPresetBrowser::~CPresetBrowser() {
    if (m_info.presetNameParameter) m_info.presetNameParameter->removeListener(this);
    releaseSubMenus();
    m_mainMenu->removeAllEntries();
    m_mainMenu->forget();
}

bool CPresetBrowser::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CPresetBrowser") == 0 || CControl::isTypeOf(className));
}

CView* CPresetBrowser::newCopy() const { return new CPresetBrowser(*this); }

void CPresetBrowser::draw(CDrawContext* context) {
    drawArrow(m_info.previousImage, context, m_previousRect, m_previousPressed);
    drawArrow(m_info.nextImage, context, m_nextRect, m_nextPressed);
    drawArrow(m_info.menuImage, context, m_menuRect, m_menuPressed);
    setDirty(false);
}

CMouseEventResult CPresetBrowser::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    const bool left = (buttons & 2) != 0;
    const bool right = (buttons & 8) != 0;
    bool menu = false;
    if (left) {
        if (m_previousRect.pointInside(where)) {
            m_previousPressed = true;
            step(false);
            return kMouseEventHandled;
        }
        if (m_nextRect.pointInside(where)) {
            m_nextPressed = true;
            step(true);
            return kMouseEventHandled;
        }
        if (m_menuRect.pointInside(where)) {
            m_menuPressed = true;
            menu = true;
        }
        menu = menu || right;
    } else {
        menu = right;
    }
    if (!menu) return kMouseEventNotHandled;
    openMenu();
    m_menuPressed = false;
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CPresetBrowser::onMouseUp(CPoint&, const CMouseButtons&) {
    m_previousPressed = m_nextPressed = m_menuPressed = false;
    setDirty(true);
    return kMouseEventHandled;
}

int32_t CPresetBrowser::notify(IMessageResponder*, const char* message) {
    if (message == kNotifyPresetFolderChanged && m_info.presetInterface)
        m_info.presetInterface->notify(this, message);
    return 0;
}

void CPresetBrowser::setParameterText(const char* text) {
    if (m_info.presetNameParameter) m_info.presetNameParameter->setFromText(cutName(text).c_str());
}

void CPresetBrowser::showName(const char* name) {
    std::string text = cutName(name);
    m_renamePending = false;
    m_info.presetInterface->setCurrentPresetName(text.c_str());
    setParameterText(text.c_str());
    if (m_info.frame) m_info.frame->setReadoutText(text.c_str());
}

void CPresetBrowser::step(bool forward) {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    if (presets) {
        presets->rescan();
        std::vector<int32_t> order;
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < presets->getCount(); ++i)
                if (presets->getEntry(i)->subFolder.empty() == (pass == 1)) order.push_back(i);
        const int32_t n = int32_t(order.size());
        int32_t at = -1;
        for (int32_t i = 0; i < n; ++i)
            if (order[size_t(i)] == presets->getCurrentIndex()) at = i;
        int32_t next = -1;
        if (n > 0) {
            if (forward)
                next = at < 0 || at + 1 >= n ? 0 : at + 1;
            else
                next = at <= 0 ? n - 1 : at - 1;
        }
        int32_t index = next < 0 ? -1 : order[size_t(next)];
        presets->loadPreset(index);
        if (const PresetEntry* entry = presets->getEntry(index)) showName(entry->name.c_str());
    }
    setDirty(true);
}

void CPresetBrowser::releaseSubMenus() {
    for (SubMenu& sub : m_subMenus) {
        sub.menu->removeAllEntries();
        sub.menu->forget();
    }
    m_subMenus.clear();
}

void CPresetBrowser::buildMenu() {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    presets->rescan();
    m_mainMenu->removeAllEntries();
    releaseSubMenus();
    m_mainMap.clear();
    CRect place = getViewSize();
    if (CView* parent = getParentView()) CFrame::offsetRectToAncestor(m_info.frame, parent, place);
    m_mainMenu->setViewSize(place, false);
    m_mainMenu->setItemsPerColumn(kEntriesPerColumn);
    m_mainMenu->setStyle(kCheckOnlyCurrentStyle);

    const int32_t flags = presets->getMenuFlags();
    const int32_t current = presets->getCurrentIndex();
    const bool hasCurrent = presets->getEntry(current) != nullptr;
    auto action = [&](const char* title, int32_t tag, int32_t entryFlags) {
        if (CMenuItem* item = m_mainMenu->addEntry(title, -1, entryFlags)) item->setTag(tag);
    };
    action("Save Preset", kActionSave, 0);
    action("Save Preset as..", kActionSaveAs, 0);
    m_mainMenu->addSeparator();
    m_actionCount = 2;
    if (flags & IPresetBrowserInterface::kMenuDeleteRename) {
        action("Delete Preset", kActionDelete, hasCurrent ? 0 : kMenuItemDisabled);
        action("Rename Preset", kActionRename, hasCurrent ? 0 : kMenuItemDisabled);
        m_mainMenu->addSeparator();
        m_actionCount += 2;
    }
    if (flags & IPresetBrowserInterface::kMenuGoToFolder) {
        action("Go to Preset folder", kActionGoToFolder, 0);
        ++m_actionCount;
    }
    if (flags & IPresetBrowserInterface::kMenuRestoreFactory) {
        action("Restore Factory Presets", kActionRestoreFactory, 0);
        ++m_actionCount;
    }
    if (flags & (IPresetBrowserInterface::kMenuGoToFolder | IPresetBrowserInterface::kMenuRestoreFactory))
        m_mainMenu->addSeparator();
    int32_t defaultPosition = -1;
    if (flags & IPresetBrowserInterface::kMenuDefaultSettings) {
        defaultPosition = m_mainMenu->getEntryCount();
        action("Default Settings", kActionDefaultSettings, current == -1 ? kMenuItemChecked : 0);
        m_mainMenu->addSeparator();
        ++m_actionCount;
    }

    // Sub-menus in the order their first preset comes.
    for (int32_t i = 0; i < presets->getCount(); ++i) {
        const PresetEntry* entry = presets->getEntry(i);
        if (entry->subFolder.empty()) continue;
        SubMenu* sub = nullptr;
        for (SubMenu& s : m_subMenus)
            if (s.name == entry->subFolder) sub = &s;
        if (!sub) {
            m_subMenus.push_back(SubMenu());
            sub = &m_subMenus.back();
            sub->name = entry->subFolder.substr(0, 511);
            sub->menu = new COptionMenu(CRect(), nullptr, 0);
            sub->menu->setFrame(m_info.frame);
        }
        if (int32_t(sub->presets.size()) >= kMaxMenuPositions) continue;
        char title[512];
        std::snprintf(title, sizeof title, "%i - %s", int(sub->presets.size() + 1), entry->name.c_str());
        CMenuItem* item = sub->menu->addEntry(title);
        if (i == current) {
            sub->holdsCurrent = true;
            sub->menu->setStyle(kCheckOnlyCurrentStyle);
            if (item) item->setChecked(true);
            sub->menu->setCurrent(int32_t(sub->presets.size()), true);
        }
        sub->presets.push_back(i);
    }
    int32_t positions = m_actionCount;
    for (SubMenu& sub : m_subMenus) {
        m_mainMenu->addSubMenu(sub.menu, sub.name.c_str());
        ++positions;
        if (sub.holdsCurrent) {
            int32_t at = m_mainMenu->getEntryCount() - 1;
            if (CMenuItem* item = m_mainMenu->getEntry(at)) item->setChecked(true);
            m_mainMenu->setCurrent(at, true);
        }
    }
    int32_t loose = 0;
    for (int32_t i = 0; i < presets->getCount() && positions < kMaxMenuPositions; ++i) {
        const PresetEntry* entry = presets->getEntry(i);
        if (!entry->subFolder.empty()) continue;
        char title[512];
        std::snprintf(title, sizeof title, "%i - %s", int(++loose), entry->name.c_str());
        m_mainMenu->addEntry(title);
        m_mainMap.push_back(i);
        ++positions;
        if (i == current) {
            int32_t at = m_mainMenu->getEntryCount() - 1;
            m_mainMenu->checkOnlyEntry(at);
            m_mainMenu->setCurrent(at, true);
        }
    }
    if (defaultPosition >= 0 && current == -1) m_mainMenu->setCurrent(defaultPosition, true);
}

void CPresetBrowser::openMenu() {
    m_mainMenu->removeAllEntries();
    m_mainMenu->setFrame(m_info.frame);
    if (!m_info.presetInterface) return;
    buildMenu();
    if (!m_mainMenu->popup()) return;
    runChoice();
}

void CPresetBrowser::runChoice() {
    int32_t value = -1;
    COptionMenu* chosen = m_mainMenu->getLastItemMenu(value);
    if (!chosen) return;
    const int32_t position = chosen->getCurrentIndex(false);
    if (chosen == m_mainMenu) {
        if (position < m_actionCount) {
            if (CMenuItem* item = chosen->getCurrent()) runAction(item->getTag());
            return;
        }
        const int32_t loosePosition = position - m_actionCount - int32_t(m_subMenus.size());
        if (loosePosition >= 0 && loosePosition < int32_t(m_mainMap.size())) loadChosen(m_mainMap[size_t(loosePosition)]);
        return;
    }
    for (size_t s = 0; s < m_subMenus.size(); ++s) {
        SubMenu& sub = m_subMenus[s];
        if (sub.menu != chosen) continue;
        if (position >= 0 && position < int32_t(sub.presets.size())) loadChosen(sub.presets[size_t(position)]);
        // The sub-menu's own entry in the main menu becomes current.
        for (int32_t at = 0; at < m_mainMenu->getEntryCount(); ++at) {
            CMenuItem* item = m_mainMenu->getEntry(at);
            if (item && item->getSubmenu() == sub.menu) m_mainMenu->setCurrent(at, true);
        }
        return;
    }
}

void CPresetBrowser::loadChosen(int32_t index) {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    presets->loadPreset(index);
    if (const PresetEntry* entry = presets->getEntry(index)) showName(entry->name.c_str());
    setDirty(true);
    if (m_info.frame) m_info.frame->setDirty(true);
}

void CPresetBrowser::runAction(int32_t tag) {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    switch (tag) {
    case kActionSave: {
        std::string name = m_info.presetNameParameter
                               ? cutName(static_cast<const char*>(m_info.presetNameParameter->getUserData()))
                               : std::string("Error");
        savePreset(name.c_str(), true);
        break;
    }
    case kActionSaveAs: saveAs(); break;
    case kActionDelete: presets->deletePreset(presets->getCurrentIndex()); break;
    case kActionRename:
        if (m_info.renameView) {
            CRect r = m_info.renameView->getViewSize();
            CPoint where(r.left + 2, r.top + 2);
            m_renamePending = true;
            m_info.renameView->onMouseDown(where, 0x402);
        }
        break;
    case kActionGoToFolder: openWithShell(presets->getFolder()); break;
    case kActionRestoreFactory: {
        presets->restoreFactoryPresets();
        if (auto* single = dynamic_cast<CSingleFXPresetInterface*>(presets)) {
            if (single->getRestoreFailures() > 0) showSaveError(single->getFirstFailedRestore());
        }
        if (m_info.frame)
            m_info.frame->notify(this, kNotifyPresetFolderChanged);
        else
            notify(this, kNotifyPresetFolderChanged);
        break;
    }
    case kActionDefaultSettings:
        m_renamePending = false;
        presets->loadDefaultSettings();
        setParameterText("Default Preset");
        break;
    default: break;
    }
}

void CPresetBrowser::showSaveError(const std::string& target) {
    showMessageBox(m_info.frame, kMessageError, "Error!", "Some error occurred while saving Preset!\n%s",
                   target.c_str());
}

void CPresetBrowser::savePreset(const char* name, bool withFolder) {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    if (!presets || !name) return;
    m_renamePending = false;
    const PresetEntry* entry = presets->getEntry(presets->getCurrentIndex());
    std::string title = getFileTitle(name);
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
            size_t slash = entry->path.rfind('/');
            target = entry->path.substr(0, slash == std::string::npos ? 0 : slash + 1) + title + "." +
                     presets->getFileFormat().getExtension(0);
        }
        withFolder = false;
    } else if (withFolder && !isSafePresetName(name)) {
        showSaveError(target);
        return;
    }
    if (!presets->checkOverwrite(target.c_str(), withFolder)) return;
    showName(shown.c_str());
    if (!presets->savePreset(target.c_str(), withFolder)) showSaveError(target);
    presets->selectPreset(target.c_str(), withFolder);
}

void CPresetBrowser::saveAs() {
    IPresetBrowserInterface* presets = m_info.presetInterface;
    CFileSelector selector(m_info.frame);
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
    if (getFileExtensionString(path.c_str()) != extension) path += extension;
    savePreset(path.c_str(), false);
}

void CPresetBrowser::renameEditEnded() { m_renamePending = false; }

void CPresetBrowser::parameterChanged(Halyard::IPluginParameter* parameter) {
    setDirty(true);
    if (!m_renamePending || parameter != m_info.presetNameParameter || !m_info.presetInterface) return;
    m_renamePending = false;
    const char* text = static_cast<const char*>(m_info.presetNameParameter->getUserData());
    std::string name = cutName(text);
    m_info.presetInterface->renameCurrentPreset(name.c_str());
}

}  // namespace Velum
