// The Prismatic effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk unchanged; an accepted one holds a parameter block and
// gives a chunk that a second effect reads back and writes byte for byte the
// same, and whatever it held the effect runs a few blocks finite.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/prismatic/CFXPrismatic1.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::chunkOf;
using fuzz_support::failed;
using Prismatic::CFXPrismatic1;

CFXPrismatic1* first = nullptr;
CFXPrismatic1* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("prismatic_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new CFXPrismatic1;
        second = new CFXPrismatic1;
        second->setSampleRate(48000.0f);
        second->setBlockSize(128);
    }
    const std::vector<uint8_t> before = chunkOf(*first);
    if (!first->setChunk(data, int32_t(size))) {
        if (chunkOf(*first) != before) failed(__LINE__);
        return 0;
    }
    if (!fuzz_support::holdsParameterBlock(data, size)) failed(__LINE__);
    const std::vector<uint8_t> written = chunkOf(*first);
    if (!second->setChunk(written.data(), int32_t(written.size()))) failed(__LINE__);
    if (chunkOf(*second) != written) failed(__LINE__);
    std::vector<float> l(256), r(256);
    Halyard::TransportInfo transport;
    transport.tempo = 120.0f;
    transport.playing = true;
    for (int block = 0; block < 4; ++block) {
        for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.25f * std::sin(0.05f * float(i + 256 * block));
        StereoBuffers io{l.data(), r.data()};
        transport.samplePosition = 256.0 * block;
        second->process(io, io, &transport, 256);
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    }
    return 0;
}
