// The Chopstep effect's chunk reader over arbitrary bytes, as a host state
// (taken only with its parameter block) and as a pattern file. A refused blob
// leaves the effect's chunk unchanged; an accepted one gives a chunk that a
// second effect reads back and writes byte for byte the same, and finite
// sound while the pattern plays.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/chopstep/CFXChopstep.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Chopstep::CFXChopstep* first = nullptr;
Chopstep::CFXChopstep* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("chopstep_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Chopstep::CFXChopstep;
        second = new Chopstep::CFXChopstep;
    }
    // A host state holds the parameter block; a pattern file, read the same way, need not.
    const std::vector<uint8_t> before = fuzz_support::chunkOf(*first);
    if (!first->setChunk(data, int32_t(size))) {
        if (fuzz_support::chunkOf(*first) != before) failed(__LINE__);
    } else if (!fuzz_support::holdsParameterBlock(data, size)) {
        failed(__LINE__);
    }
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size, false)) return 0;
    const Chopstep::CGateEngine& e = *second->findGateEngine();
    for (int lane = 0; lane < Chopstep::kLaneCount; ++lane)
        for (int i = 0; i < Chopstep::kMaxSteps; ++i) {
            const Chopstep::GateStep s = e.getStep(lane, i);
            if (!(s.level >= 0.0f && s.level <= 1.0f) || !(s.chainLevel >= 0.0f && s.chainLevel <= 1.0f))
                failed(__LINE__);
        }
    std::vector<float> l(256, 0.5f), r(256, -0.5f);
    StereoBuffers io{l.data(), r.data()};
    Halyard::TransportInfo t;
    t.playing = true;
    t.tempo = 120.0f;
    second->process(io, io, &t, int32_t(l.size()));
    for (size_t i = 0; i < l.size(); ++i)
        if (!(std::fabs(l[i]) <= 0.5f) || !(std::fabs(r[i]) <= 0.5f)) failed(__LINE__);
    return 0;
}
