// processEvents over arbitrary event lists: each 32 bytes of input become one
// event record (type, deltaFrames and MIDI bytes as given); the first byte,
// read as signed, can make the count negative. Only MIDI events are kept, and
// the next block hands them all over.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vst2_fuzz_support.h"

namespace {

vst2host::Host* g_host = nullptr;

HalyardVST* bindingOf(AEffect* e) { return static_cast<HalyardVST*>(static_cast<AudioEffect*>(e->object)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vst2fuzz::privateHome("vst2_events");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!g_host) {
        g_host = new vst2host::Host;
        std::string error;
        VST2_CHECK(g_host->loadEntry(vst2fuzz::entry, error));
        g_host->start(44100.0f, 128);
    }
    const size_t count = std::min<size_t>((size - 1) / sizeof(VstMidiEvent), 512);
    std::vector<VstMidiEvent> records(count);
    size_t midi = 0;
    for (size_t i = 0; i < count; ++i) {
        memcpy(&records[i], data + 1 + i * sizeof(VstMidiEvent), sizeof(VstMidiEvent));
        records[i].type &= 7;
        records[i].byteSize = sizeof(VstMidiEvent);
        if (records[i].type == kVstMidiType) ++midi;
    }
    std::vector<uint8_t> list(sizeof(VstEvents) + sizeof(VstEvent*) * count);
    auto* events = reinterpret_cast<VstEvents*>(list.data());
    const int8_t sign = static_cast<int8_t>(data[0]);
    events->numEvents = sign < 0 ? sign : static_cast<VstInt32>(count);
    auto** table = reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < count; ++i) table[i] = reinterpret_cast<VstEvent*>(&records[i]);

    VST2_CHECK(g_host->dispatch(effProcessEvents, 0, 0, events) == 1);
    HalyardVST* binding = bindingOf(g_host->effect());
    VST2_CHECK(binding->pendingMidiEvents().size() == (sign < 0 ? 0 : midi));

    std::vector<float> l(128, 0.1f), r(128, 0.1f), ol(128), orr(128);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    g_host->process(in, out, 128);
    VST2_CHECK(binding->pendingMidiEvents().empty());
    return 0;
}
