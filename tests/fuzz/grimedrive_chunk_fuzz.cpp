// The Grimedrive effect's setChunk over arbitrary bytes, as a host chunk and
// as a preset. A refused blob leaves the effect's chunk unchanged; an accepted
// one gives a chunk that a second effect reads back and writes byte for byte
// the same, and whatever it held the effect runs finite.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/grimedrive/CFXGrimedrive.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Grimedrive::CFXGrimedrive* first = nullptr;
Grimedrive::CFXGrimedrive* second = nullptr;
bool preset = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("grimedrive_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!first) {
        first = new Grimedrive::CFXGrimedrive;
        second = new Grimedrive::CFXGrimedrive;
        second->setSampleRate(48000.0f);
    }
    preset = !preset;
    if (preset) first->beginPresetLoad();
    const bool taken = fuzz_support::chunkRoundTrip(*first, *second, data, size);
    if (preset) first->endPresetLoad();
    if (!taken) return 0;
    std::vector<float> l(300, 0.25f), r(300, -0.75f);
    StereoBuffers io{l.data(), r.data()};
    second->process(io, io, nullptr, 300);
    for (size_t i = 0; i < l.size(); ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    return 0;
}
