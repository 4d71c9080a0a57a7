// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may use their entries without the hooks.
#include "effects/punchband/PunchbandResources.h"
#include "halyard/CInsertFX.h"

QOR_MODULE_HOOKS(Punchband::kModule)
