// The Tonelift effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk and its anti-alias option unchanged; an accepted one gives
// a chunk that a second effect reads back and writes byte for byte the same.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/tonelift/CFXTonelift.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Tonelift::CFXTonelift* first = nullptr;
Tonelift::CFXTonelift* second = nullptr;
bool option = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("tonelift_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Tonelift::CFXTonelift;
        second = new Tonelift::CFXTonelift;
    }
    option = !option;
    first->setAntiAlias(option);
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size)) {
        if (first->isAntiAliasOn() != option) failed(__LINE__);
        return 0;
    }
    if (second->isAntiAliasOn() != first->isAntiAliasOn()) failed(__LINE__);
    // Whatever was stored, the processor runs finite on it.
    std::vector<float> l(300, 0.25f), r(300, -0.25f);
    StereoBuffers io{l.data(), r.data()};
    for (int at = 0; at < 300; at += 44) {
        StereoBuffers slice{io.left + at, io.right + at};
        second->process(slice, slice, nullptr, at + 44 <= 300 ? 44 : 300 - at);
    }
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    return 0;
}
