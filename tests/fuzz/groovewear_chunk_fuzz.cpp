// The Groovewear effect's readChunk over arbitrary bytes: refused bytes change
// nothing, taken ones give a chunk a second effect reads back byte for byte;
// either way the auto-off time stays within 0..5 s and the sound finite.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/groovewear/CFXVinylSimulator.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;
using Groovewear::CFXVinylSimulator;

CFXVinylSimulator* first = nullptr;
CFXVinylSimulator* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("groovewear_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new CFXVinylSimulator;
        second = new CFXVinylSimulator;
        first->setBlockSize(64);
        first->setSampleRate(48000.0f);
    }
    fuzz_support::chunkRoundTrip(*first, *second, data, size);
    const float seconds = first->getAutoOffTime();
    if (!(seconds >= 0.0f && seconds <= 5.0f)) failed(__LINE__);
    if (first->engine()->autoOffLength() < 0 || first->engine()->autoOffLength() > 5 * 48000) failed(__LINE__);
    for (int i = 0; i < Groovewear::kParameterCount; ++i)
        if (!std::isfinite(first->getParameter(i)->getValue())) failed(__LINE__);

    fuzz_support::expectFiniteSine(64, [&](StereoBuffers& io, int n) { first->process(io, io, nullptr, n); });
    return 0;
}
