// Compiled into each module and program that links insertfx_shell: installs
// the editor shell and the preset reader at load.
#include "insertfx/EditorShell.h"

namespace {
const bool kInstalled = Halyard::installShellHooks({&Halyard::createEditorShell, &Halyard::readSinglePresetFile});
}  // namespace
