// The module hooks the bindings call. In a file of their own so that a program
// hosting several editors may supply its own.
#include <new>

#include "effects/blurwarp/CFXBlurwarp.h"

const char* getPluginName() { return "QOR Blurwarp"; }
int32_t getPluginUniqueID() { return 0x51626C77; }  // 'Qblw'
CInsertFX* createInsertFX() { return new (std::nothrow) Blurwarp::CFXBlurwarp; }
bool hasSidechainInput() { return false; }
