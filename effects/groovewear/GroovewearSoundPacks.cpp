// The two sound packs compiled into the library (see CMakeLists.txt).
#include "effects/groovewear/CFXVinylSimulator.h"

extern "C" const unsigned char kGroovewearSoundPack1[];
extern "C" const unsigned char kGroovewearSoundPack1_end[];
extern "C" const unsigned char kGroovewearSoundPack2[];
extern "C" const unsigned char kGroovewearSoundPack2_end[];

namespace Groovewear {

SoundPacks moduleSoundPacks() {
    return {{kGroovewearSoundPack1, int32_t(kGroovewearSoundPack1_end - kGroovewearSoundPack1)},
            {kGroovewearSoundPack2, int32_t(kGroovewearSoundPack2_end - kGroovewearSoundPack2)}};
}

}  // namespace Groovewear
