// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/hallspace/CFXHallspace.h"

const char* getPluginName() { return "QOR Hallspace"; }
int32_t getPluginUniqueID() { return 0x51687370; }  // 'Qhsp'
CInsertFX* createInsertFX() { return new (std::nothrow) Hallspace::CFXHallspace; }
bool hasSidechainInput() { return false; }
