// setState over arbitrary streams, seekable or not: a refused state changes
// nothing, no read asks for more than the stream holds (plus one piece), and
// what the component then saves loads back unchanged.
#include <cstdint>

#include "vst3_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Steinberg;
    Halyard::Halyard_VST3& c = vst3fuzz::component();
    const bool seekable = size == 0 || (data[0] & 1) == 0;
    std::vector<uint8_t> bytes;
    if (size > 1) bytes.assign(data + 1, data + size);

    const std::vector<uint32_t> before = vst3fuzz::snapshot(c);
    vst3host::MemoryStream stream(bytes, seekable);
    const tresult r = c.setState(&stream);
    VST3_CHECK(r == kResultOk || r == kResultFalse);
    if (r == kResultFalse) VST3_CHECK(vst3fuzz::snapshot(c) == before);
    VST3_CHECK(stream.largestRead <= int64(bytes.size()) + 65536);

    vst3host::MemoryStream saved;
    VST3_CHECK(c.getState(&saved) == kResultOk);
    const std::vector<uint32_t> now = vst3fuzz::snapshot(c);
    saved.position = 0;
    VST3_CHECK(c.setState(&saved) == kResultOk);
    VST3_CHECK(vst3fuzz::snapshot(c) == now);
    return 0;
}
