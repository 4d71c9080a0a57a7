// The framework's preset reader.
#include <memory>
#include <string>

#include <windows.h>

#include "insertfx/CSinglePresetFile.h"
#include "insertfx/EditorShell.h"

namespace Halyard {

namespace {

// Every instance of an effect reads its default preset when it is made: a file
// up to this size is read once per change and then taken from memory after one
// stat, so that an edited or removed file is still what the next one reads.
constexpr size_t kKeptPresetBytes = 256u << 10;

}  // namespace

// Only a file of this effect whose chunk it took counts as read: another
// effect's file, a damaged one or a chunk the effect refused leaves the effect
// to fall back to its defaults (the file's reader traces why).
bool readSinglePresetFile(::CInsertFX* effect, const char* path) {
    Velum::CSinglePresetFile file;
    if (!effect || !path) return false;
    std::shared_ptr<const std::string> bytes;
    int32_t read = 0;
    switch (qor_platform::storedFileBytes(path, kKeptPresetBytes, bytes)) {
    case qor_platform::StoredBytes::kRead: read = file.readImage(effect, path, bytes->data(), bytes->size()); break;
    case qor_platform::StoredBytes::kMissing: read = file.readImage(effect, path, nullptr, 0); break;
    case qor_platform::StoredBytes::kOther: read = file.read(effect, path); break;
    }
    return read == 1 && file.getReadStatus() == Velum::CSinglePresetFile::kReadLoaded;
}

}  // namespace Halyard
