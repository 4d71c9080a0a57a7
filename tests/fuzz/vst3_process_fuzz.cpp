// process over arbitrary blocks: bus and channel counts, missing pointers,
// parameter-change queues with any IDs, offsets and values, events of any type,
// with or without a host context. Every block is taken (one longer than the
// set-up maximum in pieces) and leaves finite samples in the outputs.
#include <cmath>
#include <cstdint>

#include "vst3_fuzz_support.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kMaxFrames = 1100;  // a little past the set-up maximum of 1024
// Finite and exactly representable as a float, so an output channel left untouched passes the
// finite check and the guard sample can be compared with ==.
constexpr float kUnwritten = 1234.5f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The component lives across inputs, so parameter changes from earlier blocks can influence
    // this one.
    Halyard::Halyard_VST3& c = vst3fuzz::component();
    // Values are taken in a fixed order and read as zero after the end, so short inputs still form
    // a complete block. Adding or moving a read changes what existing seeds mean.
    vst3fuzz::Reader in{data, size};

    const int frames = int(in.get<uint16_t>() % (kMaxFrames + 1));
    const uint8_t layout = in.get<uint8_t>();
    // For example, layout 0x16 gives 2 inputs, 1 output and null channel tables.
    const int numIn = layout & 3, numOut = (layout >> 2) & 3;
    const bool nullTables = (layout & 0x10) != 0;

    std::vector<std::vector<std::vector<float>>> storage(size_t(numIn + numOut));
    std::vector<std::vector<float*>> pointers(size_t(numIn + numOut));
    std::vector<AudioBusBuffers> buses(size_t(numIn + numOut));
    for (int b = 0; b < numIn + numOut; ++b) {
        const uint8_t shape = in.get<uint8_t>();
        const int channels = shape & 3;
        // One sample more than the block: the guard checked after processing, which also keeps the
        // pointer non-null at 0 frames.
        storage[size_t(b)].assign(size_t(channels),
                                  std::vector<float>(size_t(frames) + 1, b < numIn ? 0.5f : kUnwritten));
        // Bits 2 to 4 of shape drop single channels: 0x0B means 3 channels with channel 1 null.
        for (int ch = 0; ch < channels; ++ch)
            pointers[size_t(b)].push_back((shape >> (2 + ch)) & 1 ? nullptr : storage[size_t(b)][size_t(ch)].data());
        buses[size_t(b)].numChannels = channels;
        // Taken only after the pushes are done, since growing the vector would invalidate the
        // pointer.
        buses[size_t(b)].channelBuffers32 = nullTables || channels == 0 ? nullptr : pointers[size_t(b)].data();
    }

    vst3host::ParameterChanges changes;
    const int queues = in.get<uint8_t>() % 8;
    for (int q = 0; q < queues; ++q) {
        const uint8_t pick = in.get<uint8_t>();
        // Mostly IDs the component has, sometimes any 32-bit number.
        const ParamID id = pick & 0x80 ? in.get<uint32_t>() : ParamID(pick % 10);
        const int points = in.get<uint8_t>() % 4;
        for (int p = 0; p < points; ++p) {
            const int32 offset = in.get<int32_t>();
            // Raw bits, so this can be NaN, infinite or far outside 0 to 1. With bit 0x40 set it
            // is still consumed, then replaced by a byte scaled into that range, such as 51 to
            // 0.2.
            double value = in.get<double>();
            if (pick & 0x40) value = double(in.get<uint8_t>()) / 255.0;
            changes.add(id, offset, value);
        }
        // Adds the queue without points, a case the loop above cannot produce.
        if (points == 0) {
            int32 index = 0;
            changes.addParameterData(id, index);
        }
    }

    vst3host::EventList events;
    // Declared outside the loop because data events keep a pointer to it that must stay valid
    // until process returns.
    uint8_t midiBytes[8] = {};
    const int eventCount = in.get<uint8_t>() % 6;
    for (int e = 0; e < eventCount; ++e) {
        Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.busIndex = in.get<int8_t>();
        ev.sampleOffset = in.get<int32_t>();
        ev.type = uint16_t(in.get<uint8_t>() % 4);
        if (ev.type == Event::kDataEvent) {
            for (uint8_t& b : midiBytes) b = in.get<uint8_t>();
            ev.data.size = in.get<uint32_t>();
            ev.data.bytes = midiBytes;
            // The size is arbitrary, so it is capped at the 8 bytes that really exist.
            if (ev.data.size > sizeof midiBytes) ev.data.size = sizeof midiBytes;
        } else {
            // Event holds a union, so channel and pitch set here also serve note-off and poly
            // pressure events.
            ev.noteOn.channel = in.get<int16_t>();
            ev.noteOn.pitch = in.get<int16_t>();
            ev.noteOn.velocity = in.get<float>();
        }
        events.addEvent(ev);
    }

    Vst::ProcessContext context{};
    const bool withContext = (in.get<uint8_t>() & 1) != 0;
    if (withContext) {
        context.state = in.get<uint32_t>();
        context.sampleRate = 8000.0 + in.get<uint16_t>() * 3.0;
        context.tempo = 20.0 + in.get<uint16_t>() % 400;
        context.projectTimeMusic = in.get<uint16_t>() / 16.0;
        context.projectTimeSamples = in.get<uint32_t>();
    }

    ProcessData block;
    block.numSamples = frames;
    block.numInputs = numIn;
    block.numOutputs = numOut;
    block.inputs = numIn ? buses.data() : nullptr;
    // Input buses come first in the array, so outputs start at index numIn.
    block.outputs = numOut ? buses.data() + numIn : nullptr;
    block.inputParameterChanges = &changes;
    block.inputEvents = &events;
    block.processContext = withContext ? &context : nullptr;
    const tresult r = c.process(block);
    VST3_CHECK(r == kResultOk);

    // Walks the storage, not the pointer tables, so channels hidden from the component are checked
    // too.
    for (int b = numIn; b < numIn + numOut; ++b)
        for (int ch = 0; ch < int(storage[size_t(b)].size()); ++ch) {
            const std::vector<float>& samples = storage[size_t(b)][size_t(ch)];
            VST3_CHECK(samples[size_t(frames)] == kUnwritten);  // nothing past the block
            for (int i = 0; i < frames; ++i) VST3_CHECK(std::isfinite(samples[size_t(i)]));
        }
    return 0;
}
