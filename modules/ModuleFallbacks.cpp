// Until the editor shell joins the modules, they open no editor window.
#include "halyard/PluginEditor.h"

namespace Halyard {
IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin*) { return nullptr; }
}  // namespace Halyard
