// The Curvebend effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk unchanged and an accepted one holds a parameter block;
// whatever it takes in, the chunk it then writes reads back into a second
// effect byte for byte the same, its curves hold finite points, and its sound
// stays finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effects/curvebend/CFXCurvebend.h"
#include "fuzz_support.h"

namespace {

using Curvebend::CFXCurvebend;

using fuzz_support::chunkOf;
using fuzz_support::failed;

CFXCurvebend* first = nullptr;
CFXCurvebend* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("curvebend_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new CFXCurvebend;
        second = new CFXCurvebend;
        first->setBlockSize(64);
    }
    const std::vector<uint8_t> before = chunkOf(*first);
    if (!first->setChunk(data, int32_t(size))) {
        if (chunkOf(*first) != before) failed(__LINE__);
    } else if (!fuzz_support::holdsParameterBlock(data, size)) {
        failed(__LINE__);
    }
    for (int k = 0; k < 2; ++k) {
        libFX::CFixedTimeNPoint* curve = first->getCurve(k);
        if (!std::isfinite(curve->getStartValue()) || curve->getNumPoints() < 1) failed(__LINE__);
        for (int i = 0; i < curve->getNumPoints(); ++i) {
            const EnvelopePoint* p = curve->getPoint(i);
            if (!std::isfinite(p->timeMs) || p->timeMs < 0.0 || !std::isfinite(p->value)) failed(__LINE__);
        }
    }
    const std::vector<uint8_t> written = chunkOf(*first);
    second->setChunk(written.data(), int32_t(written.size()));
    if (chunkOf(*second) != written) failed(__LINE__);

    fuzz_support::expectFiniteSine(64, [&](StereoBuffers& io, int n) { first->process(io, io, nullptr, n); });
    return 0;
}
