// The Punchband effect's setChunk over arbitrary bytes, as a host chunk and
// as a preset. A refused blob leaves the effect's chunk unchanged; an accepted
// one gives a chunk that a second effect reads back and writes byte for byte
// the same, and whatever it held the effect runs finite.
#include <cstdint>

#include "effects/punchband/CFXPunchband.h"
#include "fuzz_support.h"

namespace {

Punchband::CFXPunchband* first = nullptr;
Punchband::CFXPunchband* second = nullptr;
bool preset = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("punchband_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Punchband::CFXPunchband;
        second = new Punchband::CFXPunchband;
        second->setSampleRate(48000.0f);
        second->setBlockSize(128);
    }
    preset = !preset;
    fuzz_support::chunkRoundTripRunning(*first, *second, data, size, preset);
    return 0;
}
