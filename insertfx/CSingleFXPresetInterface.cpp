/*
 * Ties one effect to a folder of preset files, passing settings between the effect and disk
 * through the single presetFile_ member. Construction and the folder notification both run
 * placeFolder, which creates the directory and rescans it. Loading reads a file into the effect
 * and then publishes the name from the header image, both to the name parameter and to the effect.
 * Restoring copies the "presets/" entries of a resource pack below the folder, after the user
 * confirms, and counts the files it could not write.
 */
#include "insertfx/CSingleFXPresetInterface.h"

#include <cstring>
#include <strings.h>

#include <windows.h>

#include "CORE/CoreFile.h"
#include "CORE/CoreMessageBox.h"
#include "CORE/CorePath.h"
#include "CORE/CoreRegistry.h"
#include "halyard/CInsertFX.h"
#include "halyard/ParameterProperty.h"
#include "halyard/ResourcePack.h"
#include "velum/VelumResources.h"

namespace Velum {

const char kNotifyPresetFolderChanged[] = "kNotifyPresetFolderChanged";

namespace {

const char kPresetExtension[] = ".fxPreset";
const char kFactoryPrefix[] = "presets/";

const void* modulePack(uint32_t* size) { return findModuleResource(u"RESOURCE2", RT_RCDATA, size); }

// Shared by all instances. It is never null, because the setter puts modulePack back when given
// null, so restoring can call it untested.
CSingleFXPresetInterface::FactoryPackSource gPackSource = modulePack;

// A factory entry's relative path that stays below the folder.
bool isContainedRelativePath(const char* relative) {
    // Rooted paths and drive forms such as "C:x" are refused here. Reading relative[1] stays
    // inside the string, since an empty one has already been refused.
    if (!relative[0] || relative[0] == '/' || relative[0] == '\\' || relative[1] == ':') return false;
    std::string part;
    for (const char* p = relative;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // Each part is checked when its separator or the terminator is reached.
            // "Bass/A.fxPreset" passes, while "Bass/../A" fails at "..", and "Bass//A" and "Bass/"
            // fail on an empty part.
            if (part.empty() || part == "." || part == "..") return false;
            part.clear();
            if (!*p) return true;
        } else {
            part += *p;
        }
    }
}

}  // namespace

void CSingleFXPresetInterface::setFactoryPackSource(FactoryPackSource source) {
    gPackSource = source ? source : modulePack;
}

CSingleFXPresetInterface::CSingleFXPresetInterface(CInsertFX* effect, Halyard::ParameterProperty* presetNameParameter)
    : effect_(effect),
      presetNameParameter_(presetNameParameter),
      fileFormat_(fileTypeRecordCreate("Insert FX Preset", "fxPreset", "fxPreset")) {
    placeFolder();
}

CSingleFXPresetInterface::~CSingleFXPresetInterface() = default;

void CSingleFXPresetInterface::placeFolder() {
    const char* location = effect_ ? getContentLocation(effect_->getEffectName()) : nullptr;
    std::string folder = location ? location : "";
    toForwardSlashes(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    createDirectoryPath(folder.c_str());
    setFolder(folder.c_str());
    rescan();
}

void CSingleFXPresetInterface::setCurrentPresetName(const char* name) {
    if (!name) name = "";
    if (presetNameParameter_) presetNameParameter_->setFromText(name);
    if (effect_) effect_->setPresetName(name);
}

const char* CSingleFXPresetInterface::getNewPresetName() {
    return nameSource_ ? nameSource_->getPresetNameText() : "NewPreset";
}

bool CSingleFXPresetInterface::loadPresetFile(const char* path) {
    // A result of 1 only means that the file opened. After a damaged or refused file header_ still
    // holds the earlier image, so that earlier name is the one set below.
    if (presetFile_.read(effect_, path) != 1) return false;
    // The header's field may hold 127 bytes without a terminator.
    char name[PresetFileHeader::kPresetNameLength + 1];
    std::memcpy(name, presetFile_.header_.presetName, PresetFileHeader::kPresetNameLength);
    name[PresetFileHeader::kPresetNameLength] = '\0';
    setCurrentPresetName(name);
    return true;
}

void CSingleFXPresetInterface::loadPreset(int32_t index) {
    currentIndex_ = index;
    const PresetEntry* entry = getEntry(index);
    if (!entry) return;
    // The copy keeps the path valid even if the entry list changes while the preset loads.
    std::string path = entry->path;
    loadPresetFile(path.c_str());
}

void CSingleFXPresetInterface::loadDefaultSettings() {
    if (effect_) effect_->loadDefaultPreset();
    setCurrentPresetName(effect_ ? effect_->getDefaultPresetName() : "Default Preset");
    currentIndex_ = -1;
}

bool CSingleFXPresetInterface::savePreset(const char* name, bool withFolder) {
    if (!name) return false;
    // Only a name that gets joined to the folder is checked. Without the flag the caller gives a
    // complete path, which is used as it stands.
    if (withFolder && !isSafePresetName(name)) return false;
    std::string path = withFolder ? folder_ + name : std::string(name);
    // "Lead" is written as "Lead.fxPreset".
    if (getFileExtensionString(path.c_str()) != kPresetExtension) path += kPresetExtension;
    return presetFile_.write(effect_, path.c_str()) == 1;
}

void CSingleFXPresetInterface::notify(IMessageResponder*, const char* message) {
    // Compares addresses, not text, so an equal string stored elsewhere does not trigger a rescan.
    if (message == kNotifyPresetFolderChanged) placeFolder();
}

int32_t CSingleFXPresetInterface::getMenuFlags() {
    int32_t flags = kMenuDeleteRename | kMenuDefaultSettings;
    if (effect_ && effect_->hasFactoryPresets()) flags |= kMenuRestoreFactory;
    return flags;
}

void CSingleFXPresetInterface::restoreFactoryPresets() {
    // Declining leaves the failure count and path of the previous restore untouched.
    if (!confirmWarning("Warning", "This will overwrite all presets with the same name! Are you sure?")) return;
    restoreFailures_ = 0;
    firstFailedRestore_.clear();

    ResourcePackSession session;
    uint32_t packSize = 0;
    const void* pack = gPackSource(&packSize);
    // The pack length is passed as a signed 32-bit number, so a larger size would turn negative.
    if (pack && packSize <= 0x7fffffffu) openResourcePack(pack, static_cast<int32_t>(packSize));

    std::string folder = folder_;
    toForwardSlashes(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    const size_t prefixLength = sizeof kFactoryPrefix - 1;
    int32_t count = getResourceCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* entryName = static_cast<const char*>(getResourceEntry(i));
        if (!entryName || strncasecmp(entryName, kFactoryPrefix, prefixLength) != 0) continue;
        const char* relative = entryName + prefixLength;
        if (!isContainedRelativePath(relative)) continue;
        std::string target = folder + relative;
        toForwardSlashes(target);
        uint32_t size = 0;
        void* bytes = getResource(entryName, &size);
        // Entries may lie in subfolders, which must exist before the file is written. For
        // "D:/P/Bass/A.fxPreset" this creates "D:/P/Bass/".
        createDirectoryPath(target.substr(0, target.rfind('/') + 1).c_str());
        // Null bytes with size 0 count as an empty file and are written; null bytes with any other
        // size count as a failure.
        bool written = (bytes || size == 0) && size <= 0x7fffffffu &&
                       writeWholeFile(target.c_str(), bytes, static_cast<int32_t>(size)) == 1;
        // The counter is stepped only for a failed entry, and its old value is 0 only once, so the
        // first failed path is kept.
        if (!written && restoreFailures_++ == 0) firstFailedRestore_ = target;
        if (bytes) releaseResource(bytes);
    }
    closeResourcePacks();
}

void CSingleFXPresetInterface::addPresetFile(const char* folder, const char* fileName, bool inSubFolder) {
    // The effect's default preset is left out of the top level of the list, whatever the case of
    // its file name. A file of the same name in a subfolder is still listed.
    if (!inSubFolder && fileName && effect_) {
        const char* defaultName = effect_->getDefaultPresetName();
        if (defaultName && strcasecmp(getFileTitle(fileName), defaultName) == 0) return;
    }
    CPresetInterface::addPresetFile(folder, fileName, inSubFolder);
}

}  // namespace Velum
