// The Bandwide effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk and its solo state unchanged; an accepted one gives a
// chunk that a second effect reads back and writes byte for byte the same.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/bandwide/CFXBandwide.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Bandwide::CFXBandwide* first = nullptr;
Bandwide::CFXBandwide* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("bandwide_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Bandwide::CFXBandwide;
        second = new Bandwide::CFXBandwide;
    }
    first->setSoloMute(-1, false, 2, true);
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size)) {
        bool mute[4], solo[4];
        first->getSoloMute(mute, solo);
        if (!solo[2]) failed(__LINE__);
        return 0;
    }
    // Whatever was stored, the processor runs finite on it.
    std::vector<float> l(300, 0.25f), r(300, -0.25f);
    StereoBuffers io{l.data(), r.data()};
    second->setBlockSize(256);
    second->process(io, io, nullptr, 300);
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    return 0;
}
