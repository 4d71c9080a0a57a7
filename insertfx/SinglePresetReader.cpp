// The framework's preset reader.
#include "insertfx/EditorShell.h"
#include "insertfx/CSinglePresetFile.h"

namespace Halyard {

// Only a file of this effect whose chunk it took counts as read: another
// effect's file, a damaged one or a chunk the effect refused leaves the effect
// to fall back to its defaults (the file's reader traces why).
bool readSinglePresetFile(::CInsertFX* effect, const char* path) {
    Velum::CSinglePresetFile file;
    return file.read(effect, path) == 1 && file.getReadStatus() == Velum::CSinglePresetFile::kReadLoaded;
}

}  // namespace Halyard
