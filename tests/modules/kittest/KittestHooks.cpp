// The test module's hooks.
#include "halyard/CInsertFX.h"
#include "modules/kit/ModuleEntry.h"

namespace Kittest {
extern const ModuleKit::ModuleEntry kModule;
}

QOR_MODULE_HOOKS(Kittest::kModule)
