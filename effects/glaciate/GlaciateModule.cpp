// The module hooks the bindings call. In a file of their own so that a program
// hosting several editors may supply its own.
#include <new>

#include "effects/glaciate/CFXGlaciate.h"

const char* getPluginName() { return "QOR Glaciate"; }
int32_t getPluginUniqueID() { return 0x51676C63; }  // 'Qglc'
CInsertFX* createInsertFX() { return new (std::nothrow) Glaciate::CFXGlaciate; }
bool hasSidechainInput() { return false; }
