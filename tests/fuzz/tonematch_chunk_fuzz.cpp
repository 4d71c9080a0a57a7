// The Tonematch effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk unchanged; an accepted one gives a chunk that a second
// effect reads back and writes byte for byte the same, and finite sound at
// full mix.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/tonematch/CFXTonematch.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Tonematch::CFXTonematch* first = nullptr;
Tonematch::CFXTonematch* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("tonematch_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Tonematch::CFXTonematch;
        second = new Tonematch::CFXTonematch;
    }
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size)) return 0;
    // Whatever was stored, a frame at full mix and range stays finite.
    second->getParameter(Tonematch::kFingerprintMix)->setValue(1.0f);
    second->getParameter(Tonematch::kBoostRange)->setValue(96.0f);
    std::vector<float> l(Tonematch::kFFTSize / Tonematch::kOverlap, 0.25f), r(l.size(), -0.25f);
    StereoBuffers io{l.data(), r.data()};
    second->process(io, io, nullptr, int32_t(l.size()));
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    if (!std::isfinite(second->getAutomaticGain())) failed(__LINE__);
    return 0;
}
