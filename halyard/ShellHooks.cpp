/*
 * Holds one shared ShellHooks value: installing overwrites it, and readers get a reference.
 */
#include "halyard/PluginEditor.h"

namespace Halyard {

namespace {
ShellHooks gHooks;
}  // namespace

bool installShellHooks(const ShellHooks& hooks) {
    gHooks = hooks;
    return true;
}

const ShellHooks& shellHooks() { return gHooks; }

}  // namespace Halyard
