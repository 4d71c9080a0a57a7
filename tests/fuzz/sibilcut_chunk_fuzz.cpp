// The Sibilcut effect's setChunk over arbitrary bytes, as a host chunk and as
// a preset. A refused blob leaves the effect's chunk unchanged; an accepted one
// gives a chunk that a second effect reads back and writes byte for byte the
// same, with the band in order, and the sound stays finite.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/sibilcut/CFXSibilcut.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;
using Sibilcut::CFXSibilcut;

CFXSibilcut* first = nullptr;
CFXSibilcut* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("sibilcut_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new CFXSibilcut;
        second = new CFXSibilcut;
        first->createEditor();  // loads reach an editor's refresh too
        first->setBlockSize(64);
    }
    for (bool preset : {false, true}) {
        fuzz_support::chunkRoundTripAs(*first, *second, data, size, preset);
        const float low = first->getParameter(Sibilcut::kLowFrequency)->getValue();
        const float high = first->getParameter(Sibilcut::kHighFrequency)->getValue();
        if (!(low <= high) || first->engine()->getLowTarget() > first->engine()->getHighTarget()) failed(__LINE__);
    }
    fuzz_support::expectFiniteSine(64,
                                   [&](StereoBuffers& io, int n) { first->processSidechain(io, io, io, nullptr, n); });
    return 0;
}
