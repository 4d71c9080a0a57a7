// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/groovewear/CFXVinylSimulator.h"

const char* getPluginName() { return "QOR Groovewear"; }
int32_t getPluginUniqueID() { return 0x51677277; }  // 'Qgrw'
CInsertFX* createInsertFX() { return new (std::nothrow) Groovewear::CFXVinylSimulator; }
bool hasSidechainInput() { return false; }
