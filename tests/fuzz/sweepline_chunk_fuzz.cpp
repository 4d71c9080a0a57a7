// The Sweepline effect's setChunk over arbitrary bytes. A refused blob leaves
// the effect's chunk unchanged; an accepted one gives a chunk that a second
// effect reads back and writes byte for byte the same, and whatever it held
// the effect runs finite, playing and stopped.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/sweepline/CFXSweepline.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Sweepline::CFXSweepline* first = nullptr;
Sweepline::CFXSweepline* second = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("sweepline_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Sweepline::CFXSweepline;
        second = new Sweepline::CFXSweepline;
        second->setSampleRate(48000.0f);
        second->setBlockSize(128);
    }
    if (!fuzz_support::chunkRoundTrip(*first, *second, data, size)) return 0;
    std::vector<float> l(300, 0.25f), r(300, -0.25f);
    StereoBuffers io{l.data(), r.data()};
    for (const bool playing : {false, true}) {
        Halyard::TransportInfo time;
        time.playing = playing;
        time.musicalPosition = 3.5;
        second->process(io, io, &time, 300);
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    }
    return 0;
}
