// The editor shell and the preset reader this library lends the framework.
// Programs that link insertfx_shell install them at load
// (entry/InstallShell.cpp); the others run without an editor shell.
#pragma once
#include "halyard/PluginEditor.h"

namespace Halyard {

// A CFXEditorWrapper for the plug-in object.
IPluginEditor* createEditorShell(::CKeystone_HalyardPlugin* plugin);
// Loads the preset at path into the effect; false when the file cannot be
// opened, is another effect's, is damaged or was refused.
bool readSinglePresetFile(::CInsertFX* effect, const char* path);

}  // namespace Halyard
