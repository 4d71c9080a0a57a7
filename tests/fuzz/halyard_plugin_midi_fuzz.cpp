// MIDI decoding over arbitrary records: every record is delivered once, in
// the decoded order; offsets are only permuted; decoded values stay in range;
// only a note-on of velocity 0 has its status rewritten.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "halyard/HalyardOS.h"

namespace {

// Cuts the input into six-byte records, passes them to processMidi on a Sink that collects the
// delivered pointers, then compares the records, changed in place, with what was handed in. data3
// carries the original status across the call, so the checks can tell a rewritten status from an
// untouched one. The collected pointers point into the events vector, which must not grow before
// the last check.
struct Sink : Halyard::HalyardOS {
    Sink() : HalyardOS(nullptr) {}
    void onMidiEvent(Halyard::MidiEventRecord* e) override { seen.push_back(e); }
    std::vector<Halyard::MidiEventRecord*> seen;
};

void failed(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define check(ok) ((ok) ? (void)0 : failed(__LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t kKinds[] = {0, 128, 144, 176, 224, 65281, 65282, 7};
    std::vector<Halyard::MidiEventRecord> events;
    for (size_t i = 0; i + 6 <= size && events.size() < 4096; i += 6) {
        Halyard::MidiEventRecord e;
        // Only offsets 0 to 7 occur, so longer inputs are bound to hold records with equal
        // offsets.
        e.sampleOffset = data[i] % 8;
        e.status = data[i + 1];
        e.data1 = data[i + 2];
        e.data2 = data[i + 3];
        e.data3 = e.status;  // not read by the decoder: the status as handed in
        e.kind = kKinds[data[i + 5] % 8];
        // One byte picks both kind and velocity: 0x82 gives kind 144 with velocity 0.
        e.velocity = (data[i + 5] & 0x80) ? 0.0f : 0.5f;
        events.push_back(e);
    }
    std::vector<int32_t> offsets;
    for (const auto& e : events) offsets.push_back(e.sampleOffset);

    Sink sink;
    sink.processMidi(events);
    check(sink.seen.size() == events.size());
    std::vector<int32_t> after;
    for (size_t i = 0; i < events.size(); ++i) {
        const Halyard::MidiEventRecord& e = events[i];
        check(sink.seen[i] == &events[i]);
        after.push_back(e.sampleOffset);
        check(e.channel == (e.data3 & 0x0F));
        const int high = e.data3 & 0xF0;
        if (high == 0x80 || high == 0x90) check(e.velocity >= 0.0f && e.velocity <= 1.0f && e.note < 128);
        // The top of the range lies just above 1, at about 1.0048.
        if (high == 0xE0) check(e.value >= -1.0f && e.value <= 8191.0f / 8152.0f);
        if (high == 0xB0) check(e.controller < 128 && e.value >= 0.0f && e.value <= 1.0f);
        // The rewritten status drops the channel bits: 0x93 becomes 0x80, while channel must still
        // be 3.
        if (high == 0x90) check((e.kind == 144 && e.status == e.data3) || (e.kind == 128 && e.status == 0x80));
        if (high != 0x90 && e.status != e.data3) check(e.kind == 128 && e.status == 0x80);
    }
    std::sort(offsets.begin(), offsets.end());
    std::sort(after.begin(), after.end());
    check(offsets == after);
    return 0;
}
