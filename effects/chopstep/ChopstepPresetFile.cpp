/*
 * Saves an effect's step pattern to a preset file and loads it back, keeping the preset's name in
 * step with the file. The preset interface builds the path and passes it to its file object, which
 * exchanges a chunk of bytes with the effect. Both directions need a CFXChopstep; another effect
 * type or a null path gives 0.
 */
#include "effects/chopstep/ChopstepPresetFile.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include <windows.h>
#include "win32/files_extra.h"

#include "CORE/CorePath.h"
#include "effects/chopstep/CFXChopstep.h"

namespace Chopstep {

namespace {

constexpr char kStoreMagic[] = "ID_STORED_";
// Counts the characters without the terminating zero, so memcmp doesn't expect a zero after the
// mark in the file.
constexpr size_t kMagicBytes = 10;

void setName(char* field, const char* text) {
    std::snprintf(field, CFXChopstepSinglePresetFile::kNameBytes, "%s", text ? text : "");
}

}  // namespace

const Velum::CFileTypeRecord& patternFileType() {
    static const Velum::CFileTypeRecord record = Velum::fileTypeRecordCreate("Chopstep Preset", "qzPreset", "qzPreset");
    return record;
}

CFXChopstepSinglePresetFile::CFXChopstepSinglePresetFile() { setName(m_name, "Default Preset"); }

int32_t CFXChopstepSinglePresetFile::write(CInsertFX* effect, const char* path) {
    auto* fx = dynamic_cast<CFXChopstep*>(effect);
    if (!fx || !path) return 0;
    const void* data = nullptr;
    uint32_t size = 0;
    // The flag is needed only for this one getChunk call and is cleared before the early return
    // below, so later chunks include the parameters again.
    fx->setPatternOnly(true);
    fx->getChunk(&data, &size);
    fx->setPatternOnly(false);
    if (!data || size == 0) return 0;

    // Only a partial regular file is removed after a failed write.
    struct stat before;
    // Has to be looked up before opening, because "wb" creates a missing file and the path would
    // then always exist.
    const bool special = ::stat(path, &before) == 0 && !S_ISREG(before.st_mode);
    FILE* file = _fsopen(path, "wb", _SH_DENYNO);
    if (!file) return 0;
    bool ok = std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that it runs even after a short write; it can also report an error
    // that buffering hid from fwrite.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        if (!special) DeleteFileA(path);
        return 0;
    }
    return 1;
}

int32_t CFXChopstepSinglePresetFile::read(CInsertFX* effect, const char* path) {
    std::memset(&header_, 0, sizeof header_);
    setName(m_name, path ? getFileTitle(path) : "");
    auto* fx = dynamic_cast<CFXChopstep*>(effect);
    if (!fx || !path) return 0;
    FILE* file = _fsopen(path, "rb", _SH_DENYNO);
    if (!file) return 0;

    bool loaded = false;
    const size_t head = std::fread(&header_, 1, kHeadBytes, file);
    if (head == size_t(kHeadBytes) && std::memcmp(&header_, kStoreMagic, kMagicBytes) == 0 &&
        std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // A failed ftell gives -1, which the lower bound rejects. The upper bound limits the
        // allocation.
        if (size >= kHeadBytes && size <= CFXChopstep::kMaxPatternFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
            std::vector<uint8_t> bytes(size_t(size), 0);
            if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
                fx->beginPresetLoad();
                loaded = fx->readChunk(bytes.data(), int32_t(bytes.size()));
                fx->endPresetLoad();
            }
        }
    }
    std::fclose(file);
    return loaded ? 1 : 0;
}

CFXChopstepPresetInterface::CFXChopstepPresetInterface(CInsertFX* effect,
                                                       Halyard::ParameterProperty* presetNameParameter)
    : CSingleFXPresetInterface(effect, presetNameParameter) {
    // The base listed its own file type while it was being made.
    rescan();
}

bool CFXChopstepPresetInterface::savePreset(const char* name, bool withFolder) {
    if (!name) return false;
    if (withFolder && !Velum::isSafePresetName(name)) return false;
    std::string path = withFolder ? folder_ + name : std::string(name);
    if (getFileExtensionString(path.c_str()) != CFXChopstep::kPresetExtension) path += CFXChopstep::kPresetExtension;
    return m_file.write(effect_, path.c_str()) == 1;
}

// The file object's name changes even when reading fails; the current preset name changes only
// after success.
bool CFXChopstepPresetInterface::loadPresetFile(const char* path) {
    if (m_file.read(effect_, path) != 1) return false;
    setCurrentPresetName(m_file.nameField());
    return true;
}

}  // namespace Chopstep
