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
    const CFileTypeRecord& getFileFormat() override { return m_fileFormat; }
    int32_t getMenuFlags() override;
    void restoreFactoryPresets() override;
    void addPresetFile(const char* folder, const char* fileName, bool inSubFolder) override;

    virtual char* getPresetNameBuffer() { return m_presetFile.m_header.presetName; }
    // Reads the file into the effect; the header's name becomes current when
    // the file opened. True when it opened.
    virtual bool loadPresetFile(const char* path);

    void setPresetBrowser(CPresetBrowser* browser) { m_browser = browser; }
    CPresetBrowser* getPresetBrowser() const { return m_browser; }
    CSinglePresetFile& getPresetFile() { return m_presetFile; }

    // Of the last restore: factory presets that could not be written, and the first of them.
    int32_t getRestoreFailures() const { return m_restoreFailures; }
    const std::string& getFirstFailedRestore() const { return m_firstFailedRestore; }

protected:
    // Takes the folder from the content location again and rescans.
    void placeFolder();

    CInsertFX* m_effect;
    Halyard::ParameterProperty* m_presetNameParameter;
    CSinglePresetFile m_presetFile;
    CFileTypeRecord m_fileFormat;
    CPresetBrowser* m_browser = nullptr;
    int32_t m_restoreFailures = 0;
    std::string m_firstFailedRestore;
};

}  // namespace Velum
