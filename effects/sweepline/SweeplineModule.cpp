// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may use their entries without the hooks.
#include "effects/sweepline/SweeplineResources.h"
#include "halyard/CInsertFX.h"

QOR_MODULE_HOOKS(Sweepline::kModule)
