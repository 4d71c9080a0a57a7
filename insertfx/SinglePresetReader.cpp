// The framework's preset reader, in a file of its own so that a program may
// supply another one.
#include "halyard/PluginEditor.h"
#include "insertfx/CSinglePresetFile.h"

namespace Halyard {

// A damaged file counts as unreadable, so that the effect falls back to its defaults.
bool readSinglePresetFile(::CInsertFX* effect, const char* path) {
    Velum::CSinglePresetFile file;
    return file.read(effect, path) == 1 && file.getReadStatus() != Velum::CSinglePresetFile::kReadDamaged;
}

}  // namespace Halyard
