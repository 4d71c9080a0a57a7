// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/chopstep/CFXChopstep.h"

const char* getPluginName() { return "QOR Chopstep"; }
int32_t getPluginUniqueID() { return 0x51637370; }  // 'Qcsp'
CInsertFX* createInsertFX() { return new (std::nothrow) Chopstep::CFXChopstep; }
bool hasSidechainInput() { return false; }
