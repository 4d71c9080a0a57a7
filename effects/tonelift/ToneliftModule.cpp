// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/tonelift/CFXTonelift.h"

const char* getPluginName() { return "QOR Tonelift"; }
int32_t getPluginUniqueID() { return 0x516C6F66; }  // 'Qlof'
CInsertFX* createInsertFX() { return new (std::nothrow) Tonelift::CFXTonelift; }
bool hasSidechainInput() { return false; }
