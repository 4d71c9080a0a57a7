/*
 * Keeps the list of preset files found in a folder and its sub-folders, and the index of the
 * current one. rescan rebuilds the list from disk through scanFolder and addPresetFile, and
 * deleting, renaming or selecting by name runs it again. Each rescan frees the old entries, so
 * entry pointers and indices do not outlast it. Entry paths use '/' so that selectPath can find a
 * file by plain comparison. Loading, saving and restoring do nothing here and are left to derived
 * classes.
 */
#include "insertfx/CPresetInterface.h"

#include <cstring>

#include <windows.h>
#include "win32/files_extra.h"

#include "CORE/CoreFile.h"
#include "CORE/CoreMessageBox.h"
#include "CORE/CorePath.h"

namespace Velum {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const CFileTypeRecord& defaultFileFormat() {
    static const CFileTypeRecord record = fileTypeRecordCreate("Rampart FX Preset", "rampartFX", "rampartFX");
    return record;
}

}  // namespace

void toForwardSlashes(std::string& text) {
    for (char& c : text)
        if (c == '\\') c = '/';
}

bool isSafePresetName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // The name has at least one character here, so name[1] is at worst the terminating zero.
    if (name[1] == ':') return false;
    for (const char* p = name; *p; ++p) {
        // Unsigned, because where char is signed, bytes from 0x80 up would be negative and be
        // refused as control characters.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

CPresetInterface::CPresetInterface() = default;
CPresetInterface::~CPresetInterface() { clearPresetList(); }

int32_t CPresetInterface::getCount() { return static_cast<int32_t>(entries_.size()); }

const PresetEntry* CPresetInterface::getEntry(int32_t index) {
    if (index < 0 || index >= getCount()) return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

void CPresetInterface::setCurrentPresetName(const char*) {}

const char* CPresetInterface::getEntryName(int32_t index) {
    const PresetEntry* entry = getEntry(index);
    return entry ? entry->name.c_str() : nullptr;
}

const char* CPresetInterface::getNewPresetName() { return nameSource_ ? nameSource_->getPresetNameText() : "NoName"; }

void CPresetInterface::loadPreset(int32_t) {}
void CPresetInterface::loadDefaultSettings() {}
bool CPresetInterface::savePreset(const char*, bool) { return false; }
void CPresetInterface::notify(IMessageResponder*, const char*) {}
const CFileTypeRecord& CPresetInterface::getFileFormat() { return defaultFileFormat(); }
int32_t CPresetInterface::getMenuFlags() { return 0; }
void CPresetInterface::restoreFactoryPresets() {}

void CPresetInterface::setFolder(const char* path) { folder_ = path ? path : ""; }
void CPresetInterface::clearPresetList() { entries_.clear(); }

std::string CPresetInterface::currentExtension() { return "." + getFileFormat().getExtension(0); }

// The folder and name are joined without a separator, so folder_ has to end with one: "C:/P/" and
// "Bass" give "C:/P/Bass.x" for the extension "x".
std::string CPresetInterface::buildTarget(const char* name, bool withFolder) {
    if (!withFolder) return name;
    std::string target = folder_ + name;
    std::string extension = currentExtension();
    if (!endsWith(name, extension)) target += extension;
    return target;
}

// A missing folder is created first. The current index is not adjusted here, so callers that need
// it to fit the new list set it afterwards.
void CPresetInterface::rescan() {
    createDirectoryPath(folder_.c_str());
    clearPresetList();
    std::string folder = folder_;
    toForwardSlashes(folder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    scanFolder(folder, scanDepth_, false);
}

void CPresetInterface::scanFolder(const std::string& folder, int32_t levels, bool inSubFolder) {
    CDirectoryScan scan;
    scan.open(folder.c_str(), false, 0);
    char name[260];
    while (scan.next(name)) {
        // The scan marks folders with a leading '/', which also serves as the separator when the
        // path is joined. "/." and "/.." are skipped, or the walk would go round in circles.
        if (name[0] == '/') {
            if (std::strcmp(name, "/.") == 0 || std::strcmp(name, "/..") == 0) continue;
            std::string sub = folder + name;
            toForwardSlashes(sub);
            // With a depth of 1, the sub-folders are entered with 0 and their own sub-folders are
            // not. A negative value is passed on unchanged and so sets no limit.
            if (levels != 0) scanFolder(sub, levels < 0 ? levels : levels - 1, true);
        } else if (name[0]) {
            addPresetFile(folder.c_str(), name, inSubFolder);
        }
    }
}

void CPresetInterface::addPresetFile(const char* folder, const char* fileName, bool inSubFolder) {
    if (!folder || !fileName || std::strchr(fileName, '/')) return;
    std::string extension = currentExtension();
    const char* found = std::strstr(fileName, extension.c_str());
    if (!found || found[extension.size()] != '\0') return;

    auto entry = std::make_unique<PresetEntry>();
    entry->path = folder;
    if (inSubFolder || (!entry->path.empty() && entry->path.back() != '/')) entry->path += '/';
    entry->path += fileName;
    entry->name = getFileTitle(fileName);
    if (inSubFolder) {
        // For the folder "C:/P/Bass" this keeps "Bass", so deeper folders with the same last part
        // share one name.
        const char* slash = std::strrchr(folder, '/');
        entry->subFolder = slash ? slash + 1 : folder;
    }
    entries_.push_back(std::move(entry));
}

// The target is taken by value, so it outlives the rescan and can have its slashes changed to
// match the entry paths. Without a match the current index stays.
void CPresetInterface::selectPath(std::string target) {
    rescan();
    toForwardSlashes(target);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->path == target) {
            currentIndex_ = static_cast<int32_t>(i);
            return;
        }
    }
}

void CPresetInterface::selectPreset(const char* name, bool withFolder) {
    if (!name) {
        currentIndex_ = -1;
        return;
    }
    selectPath(buildTarget(name, withFolder));
}

bool CPresetInterface::checkOverwrite(const char* name, bool withFolder) {
    if (!name) return false;
    return confirmOverwrite(buildTarget(name, withFolder).c_str(), true, nullptr);
}

void CPresetInterface::deletePreset(int32_t index) {
    const PresetEntry* entry = getEntry(index);
    if (!entry) return;
    if (confirmDelete(entry->path.c_str(), true, nullptr)) DeleteFileA(entry->path.c_str());
    // The entry pointer is dead from here on, and the old index might now mean another file, so no
    // preset stays current.
    rescan();
    currentIndex_ = -1;
}

void CPresetInterface::renameCurrentPreset(const char* newName) {
    const PresetEntry* entry = getEntry(currentIndex_);
    if (!entry || !isSafePresetName(newName)) return;
    // Entry paths use '/' only; the parts are taken whole, never cut.
    const std::string& old = entry->path;
    size_t slash = old.rfind('/');
    size_t folderEnd = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = old.rfind('.');
    // A dot counts only after the last '/', so one in a folder name is not taken for an extension.
    // "C:/P/Bass/Old.x" has folderEnd 10 and its dot at 13; renamed to "New" it becomes
    // "C:/P/Bass/New.x".
    std::string extension = dot != std::string::npos && dot >= folderEnd ? old.substr(dot) : std::string();
    std::string target = old.substr(0, folderEnd) + newName + extension;
    MoveFileA(entry->path.c_str(), target.c_str());
    // This rescan frees the entry that old refers to, so neither may be used afterwards.
    selectPath(target);
}

}  // namespace Velum
