// The framework's editor shell: every module's editor window is a CFXEditorWrapper.
// In a file of its own so that a program may supply another one.
#include "halyard/PluginEditor.h"
#include "insertfx/CFXEditorWrapper.h"

namespace Halyard {

IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin* plugin) { return new CFXEditorWrapper(plugin); }

}  // namespace Halyard
