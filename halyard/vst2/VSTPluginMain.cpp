// The module's VST2 entry, exported as VSTPluginMain, main and MAIN.
#include <new>

#include "halyard/vst2/HalyardVST.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    HalyardVST* effect = new (std::nothrow) HalyardVST(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

// Older hosts look for these two names; C++ cannot define a function called
// main with this signature, so they are set at the assembler level.
asm(".globl main\n\t.type main, @function\n\t.set main, VSTPluginMain\n\t"
    ".globl MAIN\n\t.type MAIN, @function\n\t.set MAIN, VSTPluginMain");
