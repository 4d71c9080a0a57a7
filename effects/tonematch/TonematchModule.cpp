// The module hooks the bindings call. In a file of their own so that a program
// hosting several editors may supply its own.
#include <new>

#include "effects/tonematch/CFXTonematch.h"

const char* getPluginName() { return "QOR Tonematch"; }
int32_t getPluginUniqueID() { return 0x51746E6D; }  // 'Qtnm'
CInsertFX* createInsertFX() { return new (std::nothrow) Tonematch::CFXTonematch; }
bool hasSidechainInput() { return false; }
