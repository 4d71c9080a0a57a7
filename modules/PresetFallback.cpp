// Without the preset reader a module has no default preset to load.
#include "halyard/PluginEditor.h"

namespace Halyard {
bool readSinglePresetFile(::CInsertFX*, const char*) { return false; }
}  // namespace Halyard
