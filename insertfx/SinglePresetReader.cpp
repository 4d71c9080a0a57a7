// The framework's preset reader.
#include "insertfx/EditorShell.h"
#include "insertfx/CSinglePresetFile.h"

namespace Halyard {

// A damaged file or a chunk the effect refused counts as unreadable, so that
// the effect falls back to its defaults.
bool readSinglePresetFile(::CInsertFX* effect, const char* path) {
    Velum::CSinglePresetFile file;
    if (file.read(effect, path) != 1) return false;
    const Velum::CSinglePresetFile::ReadStatus status = file.getReadStatus();
    return status != Velum::CSinglePresetFile::kReadDamaged && status != Velum::CSinglePresetFile::kReadRefused;
}

}  // namespace Halyard
