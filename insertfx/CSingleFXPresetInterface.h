// The preset folder model bound to one effect: its folder at the effect's
// content location, ".fxPreset" files, the current preset name, the factory
// presets of the module's pack and the default settings.
#pragma once
#include <cstdint>
#include <string>

#include "insertfx/CPresetInterface.h"
#include "insertfx/CSinglePresetFile.h"

class CInsertFX;
namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CPresetBrowser;

// The folder notification; receivers compare it by identity.
extern const char kNotifyPresetFolderChanged[];

class CSingleFXPresetInterface : public CPresetInterface {
public:
    // Where restoring takes the module's pack from: its bytes, null when none.
    using FactoryPackSource = const void* (*)(uint32_t* size);
    static void setFactoryPackSource(FactoryPackSource source);

    CSingleFXPresetInterface(CInsertFX* effect, Halyard::ParameterProperty* presetNameParameter);
    ~CSingleFXPresetInterface() override;

    void setCurrentPresetName(const char* name) override;
    const char* getNewPresetName() override;
    void loadPreset(int32_t index) override;
    void loadDefaultSettings() override;
    // A name with the folder flag that is not a safe preset name writes nothing.
    bool savePreset(const char* name, bool withFolder) override;
    void notify(IMessageResponder* sender, const char* message) override;
    const CFileTypeRecord& getFileFormat() override { return fileFormat_; }
    int32_t getMenuFlags() override;
    void restoreFactoryPresets() override;
    void addPresetFile(const char* folder, const char* fileName, bool inSubFolder) override;

    virtual char* getPresetNameBuffer() { return presetFile_.header_.presetName; }
    // Reads the file into the effect; the header's name becomes current when
    // the file opened. True when it opened.
    virtual bool loadPresetFile(const char* path);

    void setPresetBrowser(CPresetBrowser* browser) { browser_ = browser; }
    CPresetBrowser* getPresetBrowser() const { return browser_; }
    CSinglePresetFile& getPresetFile() { return presetFile_; }

    // Of the last restore: factory presets that could not be written, and the first of them.
    int32_t getRestoreFailures() const { return restoreFailures_; }
    const std::string& getFirstFailedRestore() const { return firstFailedRestore_; }

protected:
    // Takes the folder from the content location again and rescans.
    void placeFolder();

    CInsertFX* effect_;
    Halyard::ParameterProperty* presetNameParameter_;
    CSinglePresetFile presetFile_;
    CFileTypeRecord fileFormat_;
    CPresetBrowser* browser_ = nullptr;
    int32_t restoreFailures_ = 0;
    std::string firstFailedRestore_;
};

}  // namespace Velum
