// The editor shell and preset reader are not part of the programs that link
// this: no default preset exists, so an effect starts from its table's defaults.
#include "halyard/PluginEditor.h"

namespace Halyard {
IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin*) { return nullptr; }
bool readSinglePresetFile(::CInsertFX*, const char*) { return false; }
}  // namespace Halyard
