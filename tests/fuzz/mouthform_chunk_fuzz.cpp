// The Mouthform effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk unchanged; an accepted one gives a chunk that a second
// effect reads back and writes byte for byte the same, and whatever it held
// the effect runs finite, playing and stopped.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/mouthform/CFXMouthform.h"
#include "fuzz_support.h"
#include "halyard/ProcessContext.h"

namespace {

using fuzz_support::failed;

Mouthform::CFXMouthform* first = nullptr;
Mouthform::CFXMouthform* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("mouthform_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Mouthform::CFXMouthform;
        second = new Mouthform::CFXMouthform;
        second->setSampleRate(48000.0f);
        second->setBlockSize(128);
    }
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size)) return 0;
    if (second->getActivePage() < 0 || second->getActivePage() > 2) failed(__LINE__);
    std::vector<float> l(300, 0.25f), r(300, -0.25f);
    StereoBuffers io{l.data(), r.data()};
    Halyard::TransportInfo transport;
    transport.playing = true;
    transport.samplePosition = 1e6;
    second->process(io, io, &transport, 300);
    second->process(io, io, nullptr, 300);
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    return 0;
}
