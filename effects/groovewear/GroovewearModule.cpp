// The module hooks the bindings call, from the module's entry. In a file of
// their own so that a program hosting several effects may supply its own.
#include "effects/groovewear/GroovewearResources.h"

QOR_MODULE_HOOKS(Groovewear::kModule)
