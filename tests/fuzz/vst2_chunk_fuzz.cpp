// effSetChunk through the dispatcher over arbitrary bytes (first byte: preset
// or bank). The binding answers the size, or 0 for a refused chunk that
// changed nothing, and what the plug-in then saves loads into a fresh instance
// with the same parameter values.
#include <cstdint>
#include <string>
#include <vector>

#include "vst2_fuzz_support.h"

namespace {

std::vector<float> valuesOf(AEffect* e) {
    std::vector<float> v;
    for (VstInt32 i = 0; i < e->numParams; ++i) v.push_back(e->getParameter(e, i));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vst2fuzz::privateHome("vst2_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool preset = (data[0] & 1) != 0;
    std::vector<uint8_t> chunk(data + 1, data + size);
    vst2host::Host host;
    std::string error;
    VST2_CHECK(host.loadEntry(vst2fuzz::entry, error));
    host.start(44100.0f, 64);
    const std::vector<float> before = valuesOf(host.effect());
    const VstIntPtr answer = host.setChunk(chunk, preset);
    VST2_CHECK(answer == static_cast<VstIntPtr>(chunk.size()) || answer == 0);
    // A refused chunk, answered with 0, changes nothing.
    if (answer == 0) VST2_CHECK(valuesOf(host.effect()) == before);
    const std::vector<uint8_t> saved = host.getChunk(preset);
    const std::vector<float> values = valuesOf(host.effect());

    vst2host::Host fresh;
    VST2_CHECK(fresh.loadEntry(vst2fuzz::entry, error));
    fresh.setChunk(saved, preset);
    VST2_CHECK(valuesOf(fresh.effect()) == values);

    std::vector<float> l(64, 0.25f), r(64, -0.25f), ol(64), orr(64);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    host.process(in, out, 64);
    return 0;
}
