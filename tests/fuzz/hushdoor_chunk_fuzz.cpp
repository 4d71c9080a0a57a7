// The Hushdoor effect's setChunk over arbitrary bytes, as a host chunk and as
// a preset. A refused blob leaves the effect's chunk unchanged; an accepted one
// gives a chunk that a second effect reads back and writes byte for byte the
// same, De-Click as the chunk says, and the sound stays finite.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/hushdoor/CFXHushdoor.h"
#include "fuzz_support.h"
#include "halyard/CSettingStore.h"

namespace {

using fuzz_support::failed;
using Hushdoor::CFXHushdoor;

CFXHushdoor* first = nullptr;
CFXHushdoor* second = nullptr;

// 1 or 0 as the accepted bytes' "DECLICK" entry gives it.
bool storedDeClick(const uint8_t* data, size_t size) {
    CSettingStore store;
    return store.parse(data, int32_t(size)) && store.getInt("DECLICK") == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("hushdoor_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new CFXHushdoor;
        second = new CFXHushdoor;
        first->createEditor();  // loads reach an editor's refresh too
        first->setBlockSize(64);
    }
    for (bool preset : {false, true}) {
        const bool taken = fuzz_support::chunkRoundTripAs(*first, *second, data, size, preset);
        if (taken && first->getDeClick() != storedDeClick(data, size)) failed(__LINE__);
    }
    Halyard::TransportInfo transport;
    transport.playing = true;
    fuzz_support::expectFiniteSine(
        96, [&](StereoBuffers& io, int n) { first->processSidechain(io, io, io, &transport, n); });
    return 0;
}
