// The module hooks the bindings call. In a file of their own so that a program
// hosting several effects may supply its own.
#include <new>

#include "effects/curvebend/CFXCurvebend.h"

const char* getPluginName() { return "QOR Curvebend"; }
int32_t getPluginUniqueID() { return 0x51637262; }  // 'Qcrb'
CInsertFX* createInsertFX() { return new (std::nothrow) Curvebend::CFXCurvebend; }
bool hasSidechainInput() { return false; }
