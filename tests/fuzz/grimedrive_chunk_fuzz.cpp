// The Grimedrive effect's setChunk over arbitrary bytes, as a host chunk and
// as a preset. A refused blob leaves the effect's chunk unchanged; an accepted
// one gives a chunk that a second effect reads back and writes byte for byte
// the same, and whatever it held the effect runs finite.
#include <cstdint>

#include "effects/grimedrive/CFXGrimedrive.h"
#include "fuzz_support.h"

namespace {

Grimedrive::CFXGrimedrive* first = nullptr;
Grimedrive::CFXGrimedrive* second = nullptr;
bool preset = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("grimedrive_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Grimedrive::CFXGrimedrive;
        second = new Grimedrive::CFXGrimedrive;
        second->setSampleRate(48000.0f);
    }
    preset = !preset;
    fuzz_support::chunkRoundTripRunning(*first, *second, data, size, preset);
    return 0;
}
