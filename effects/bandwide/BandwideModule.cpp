// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/bandwide/CFXBandwide.h"

const char* getPluginName() { return "QOR Bandwide"; }
int32_t getPluginUniqueID() { return 0x51776964; }  // 'Qwid'
CInsertFX* createInsertFX() { return new (std::nothrow) Bandwide::CFXBandwide; }
bool hasSidechainInput() { return false; }
