// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/sibilcut/CFXSibilcut.h"

const char* getPluginName() { return "QOR Sibilcut"; }
int32_t getPluginUniqueID() { return 0x51626374; }  // 'Qbct'
CInsertFX* createInsertFX() { return new (std::nothrow) Sibilcut::CFXSibilcut; }
bool hasSidechainInput() { return true; }
