// The Hallspace effect's setChunk over arbitrary bytes, into fresh effects with
// Send Mode on and off before. A refused blob leaves the effect's chunk and its
// Send Mode unchanged; an accepted one gives a chunk that a second effect reads
// back and writes byte for byte the same, with the same Send Mode, and
// whatever it held the effect runs finite; one that sets Send Mode leaves the
// same state either way.
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/hallspace/CFXHallspace.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::privateHome("hallspace_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fresh effects for each input, so that what a load gives hangs on nothing before it.
    std::vector<uint8_t> written[2];
    for (const bool sendMode : {true, false}) {
        Hallspace::CFXHallspace first, second;
        second.setSampleRate(48000.0f);
        second.setBlockSize(128);
        first.getSendModeProperty()->setValue(sendMode ? 1.0f : 0.0f);
        if (!fuzz_support::chunkRoundTrip(first, second, data, size)) {
            if (first.isSendModeOn() != sendMode) failed(__LINE__);
            return 0;
        }
        if (second.isSendModeOn() != first.isSendModeOn()) failed(__LINE__);
        written[sendMode] = fuzz_support::chunkOf(first);
        std::vector<float> l(300, 0.25f), r(300, -0.25f);
        StereoBuffers io{l.data(), r.data()};
        second.process(io, io, nullptr, 300);
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) failed(__LINE__);
    }
    // A chunk that sets Send Mode gives the same state whatever Send Mode was before.
    CSettingStore store;
    store.parse(data, int32_t(size));
    if (store.hasEntry(Hallspace::kSendModeEntry) && written[0] != written[1]) failed(__LINE__);
    return 0;
}
