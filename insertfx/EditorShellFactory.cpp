// The framework's editor shell: every module's editor window is a CFXEditorWrapper.
#include "insertfx/CFXEditorWrapper.h"
#include "insertfx/EditorShell.h"

namespace Halyard {

IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin* plugin) { return new CFXEditorWrapper(plugin); }

}  // namespace Halyard
