// Editors of plug-in objects for the snapshot tool: the tool supplies the module
// hooks itself and points them at the effect of the editor being made.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CInsertFX;

namespace Velum {
class CVelumineEditor;
}

namespace snapshot {

struct SnapshotModule {
    const char* pluginName;
    int32_t uniqueId;
    CInsertFX* (*createEffect)();
    void (*prepare)(CInsertFX& effect) = nullptr;  // after the editor is made
    double toneHz = 0.0;                           // played once the editor is open, 0 for none
    // A setting that names no parameter; false when the module does not know it.
    bool (*setting)(CInsertFX& effect, const char* name, float value) = nullptr;
};

// A plug-in object running `module`'s effect, and the editor shell it made;
// hand the shell back with releaseShell.
Velum::CVelumineEditor* openShell(const SnapshotModule& module);
void releaseShell(Velum::CVelumineEditor* shell);
// Plays the module's tone through the plug-in object of an open shell.
void playTone(Velum::CVelumineEditor* shell);

// Plain values by parameter ID that the next plug-in objects take before their
// editors open; a name that is no parameter goes to the module's setting hook.
using Settings = std::vector<std::pair<std::string, float>>;
void setShellSettings(const Settings& settings);

// The shell around a small effect view of its own ("shell").
void registerShellEditor();

}  // namespace snapshot
