// Pattern presets: ".qzPreset" files holding the effect chunk without its
// parameter block, and the preset folder model that lists and writes them.
#pragma once
#include <cstdint>

#include "insertfx/CSingleFXPresetInterface.h"
#include "insertfx/CSinglePresetFile.h"

namespace Chopstep {

// The file-type record of the pattern presets, made once.
const Velum::CFileTypeRecord& patternFileType();

class CFXChopstepSinglePresetFile : public Velum::CSinglePresetFile {
public:
    static constexpr int32_t kHeadBytes = 200;
    static constexpr int32_t kNameBytes = 128;

    CFXChopstepSinglePresetFile();

    // 1 when the pattern was written; 0 leaves no file behind.
    int32_t write(CInsertFX* effect, const char* path) override;
    // 1 only when the file opened, starts as a settings blob, is at least 200
    // bytes long and the effect took it; the name field is the file's title.
    int32_t read(CInsertFX* effect, const char* path) override;
    const char* getPresetName() override { return m_name; }
    char* nameField() { return m_name; }

private:
    char m_name[kNameBytes] = {};
};

class CFXChopstepPresetInterface : public Velum::CSingleFXPresetInterface {
public:
    CFXChopstepPresetInterface(CInsertFX* effect, Halyard::ParameterProperty* presetNameParameter);

    // A name with the folder flag that is not a safe preset name writes nothing.
    bool savePreset(const char* name, bool withFolder) override;
    const Velum::CFileTypeRecord& getFileFormat() override { return patternFileType(); }
    char* getPresetNameBuffer() override { return m_file.nameField(); }
    // The file's title becomes the current preset when the pattern loaded.
    bool loadPresetFile(const char* path) override;

    CFXChopstepSinglePresetFile& getPatternFile() { return m_file; }

private:
    CFXChopstepSinglePresetFile m_file;
};

}  // namespace Chopstep
