// The preset folder model: one folder of preset files and its sub-folders (one
// level deep unless set otherwise), the list found there and the current preset.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velum/CFileSelector.h"

namespace Velum {

class IMessageResponder;

// One preset file of the list.
struct PresetEntry {
    std::string path;       // folder (and sub-folder) plus file name, '/' separators
    std::string name;       // file title
    std::string subFolder;  // last component of the sub-folder; empty for a loose file
};

// Offers the text of a new preset's name (the header's name view).
class IPresetNameSource {
public:
    virtual ~IPresetNameSource() = default;
    virtual const char* getPresetNameText() = 0;
};

// What the preset browser calls.
class IPresetBrowserInterface {
public:
    // Bits of getMenuFlags.
    enum : int32_t {
        kMenuRestoreFactory = 2,
        kMenuGoToFolder = 4,
        kMenuDeleteRename = 8,
        kMenuDefaultSettings = 16,
    };

    virtual ~IPresetBrowserInterface() = default;
    virtual int32_t getCount() = 0;
    virtual const PresetEntry* getEntry(int32_t index) = 0;
    virtual void setCurrentPresetName(const char* name) = 0;
    virtual const char* getEntryName(int32_t index) = 0;
    virtual const char* getNewPresetName() = 0;
    virtual void renameCurrentPreset(const char* newName) = 0;
    virtual int32_t getCurrentIndex() = 0;
    virtual const char* getFolder() = 0;
    virtual void loadPreset(int32_t index) = 0;
    virtual void loadDefaultSettings() = 0;
    virtual bool checkOverwrite(const char* name, bool withFolder) = 0;
    virtual bool savePreset(const char* name, bool withFolder) = 0;
    virtual void deletePreset(int32_t index) = 0;
    virtual void selectPreset(const char* name, bool withFolder) = 0;
    virtual void rescan() = 0;
    virtual void notify(IMessageResponder* sender, const char* message) = 0;
    virtual const CFileTypeRecord& getFileFormat() = 0;
    virtual int32_t getMenuFlags() = 0;
    virtual void restoreFactoryPresets() = 0;
};

// A preset name that stays one file inside its folder: not empty, no '/', '\'
// or control character, neither "." nor "..", no drive prefix.
bool isSafePresetName(const char* name);
// Every '\' of the text turned into '/'.
void toForwardSlashes(std::string& text);

class CPresetInterface : public IPresetBrowserInterface {
public:
    CPresetInterface();
    ~CPresetInterface() override;

    int32_t getCount() override;
    const PresetEntry* getEntry(int32_t index) override;
    void setCurrentPresetName(const char* name) override;
    const char* getEntryName(int32_t index) override;
    const char* getNewPresetName() override;
    // A new name that is not a safe preset name renames nothing.
    void renameCurrentPreset(const char* newName) override;
    int32_t getCurrentIndex() override { return currentIndex_; }
    const char* getFolder() override { return folder_.c_str(); }
    void loadPreset(int32_t index) override;
    void loadDefaultSettings() override;
    bool checkOverwrite(const char* name, bool withFolder) override;
    bool savePreset(const char* name, bool withFolder) override;
    void deletePreset(int32_t index) override;
    void selectPreset(const char* name, bool withFolder) override;
    void rescan() override;
    void notify(IMessageResponder* sender, const char* message) override;
    const CFileTypeRecord& getFileFormat() override;
    int32_t getMenuFlags() override;
    void restoreFactoryPresets() override;

    virtual void setFolder(const char* path);
    virtual void clearPresetList();
    virtual void addPresetFile(const char* folder, const char* fileName, bool inSubFolder);

    // Sub-folder levels a rescan enters below the folder: 0 the folder alone,
    // kAnyDepth as deep as paths go.
    static constexpr int32_t kAnyDepth = -1;
    void setScanDepth(int32_t levels) { scanDepth_ = levels < 0 ? kAnyDepth : levels; }
    int32_t getScanDepth() const { return scanDepth_; }

    void setNameSource(IPresetNameSource* source) { nameSource_ = source; }
    IPresetNameSource* getNameSource() const { return nameSource_; }

protected:
    // "." and the record's first extension.
    std::string currentExtension();
    // The name as a path: with the flag inside the folder, the extension added
    // unless the name already ends with it.
    std::string buildTarget(const char* name, bool withFolder);
    // Rescans and makes the entry of that path current (same bytes).
    void selectPath(std::string target);
    // Offers the folder's files, then walks `levels` more levels of its sub-folders.
    void scanFolder(const std::string& folder, int32_t levels, bool inSubFolder);

    std::string folder_;
    std::vector<std::unique_ptr<PresetEntry>> entries_;
    int32_t currentIndex_ = -1;
    int32_t scanDepth_ = 1;
    IPresetNameSource* nameSource_ = nullptr;
};

}  // namespace Velum
