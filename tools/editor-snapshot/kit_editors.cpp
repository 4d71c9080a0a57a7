// "<module>": the editor shell around the module's editor view, every parameter
// at its default, with the module's own pack.
#include <string>

#include <windows.h>

#include "kit_modules.h"
#include "snapshot_module.h"
#include "velum/EditorSnapshot.h"
#include "velum/VelumResources.h"

namespace snapshot {
namespace {

SnapshotModule gSelected{};

Velum::CVelumineEditor* createSelectedShell() { return gSelected.createEffect ? openShell(gSelected) : nullptr; }

// Registers the module's pack bytes again under the name the shell looks for;
// the first registration of a name is the one found, so this happens once.
bool installPack(const char* module) {
    const std::string held = std::string("RESOURCE2.") + module;
    const std::u16string wide(held.begin(), held.end());
    uint32_t size = 0;
    const void* pack = Velum::findModuleResource(wide.c_str(), RT_RCDATA, &size);
    return pack && qor_platform::registerModuleResource(reinterpret_cast<const void*>(&installPack), "RESOURCE2",
                                                        RT_RCDATA, pack, size);
}

}  // namespace

void registerKitEditors() {
    for (const KitModule* k = kKitModules; k->name; ++k)
        Velum::registerSnapshotEditor(k->name, &createSelectedShell, &releaseShell);
}

bool selectKitModule(const char* name) {
    for (const KitModule* k = kKitModules; k->name; ++k) {
        if (std::string(k->name) != name) continue;
        if (!installPack(k->name)) return false;
        gSelected = SnapshotModule{k->entry->pluginName,      k->entry->uniqueId,       k->entry->create,
                                   k->entry->prepareSnapshot, k->entry->snapshotToneHz, k->entry->snapshotSetting};
        return true;
    }
    return false;
}

bool useFirstKitPack() { return kKitModules[0].name && installPack(kKitModules[0].name); }

}  // namespace snapshot
