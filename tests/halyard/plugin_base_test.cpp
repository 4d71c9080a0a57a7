// The plug-in base: MIDI decoding and reordering, host callback guards, edit
// notifications and the queue of sample-accurate parameter changes.
#include <gtest/gtest.h>

#include <vector>

#include "halyard/CPropertyManager.h"
#include "halyard/HalyardOS.h"

using namespace Halyard;

namespace {

// Stands in for the host. Edits are logged as a letter and a host index, so one list shows kind,
// target and order of the calls.
struct RecordingCallback : HalyardCallback {
    int32_t format = 0;
    std::vector<std::pair<char, int32_t>> edits;
    // Holds the values of performEdit only, so its positions do not line up with those in edits.
    std::vector<float> values;
    std::vector<int32_t> latencies;
    bool beginEdit(int32_t i) override {
        edits.push_back({'b', i});
        return true;
    }
    bool endEdit(int32_t i) override {
        edits.push_back({'e', i});
        return true;
    }
    void performEdit(int32_t i, float v) override {
        edits.push_back({'p', i});
        values.push_back(v);
    }
    bool setLatency(int32_t n) override {
        latencies.push_back(n);
        return true;
    }
    int32_t getHostFormat() override { return format; }
    // Differs from the 10 that is reported without a callback, so a test can tell which source was
    // used.
    float getTempo() override { return 133.0f; }
};

// A base with a parameter list, as the plug-in object forwards to its manager.
struct ListOS : HalyardOS {
    // Three parameters in 0..10: P1 is hidden from the host and P2 has a skew of 0.5. The host
    // list therefore holds P0 at 0 and P2 at 1, which is why plain and host indices differ in the
    // tests.
    explicit ListOS(HalyardCallback* cb) : HalyardOS(cb) {
        for (int i = 0; i < 3; ++i)
            manager.addParameter(ParameterDescriptor{"P" + std::to_string(i), "p", "p", 0.0f, 10.0f, 0.0f, 0.0f, i != 1,
                                                     i == 2 ? 0.5f : 0.0f, kDisplayNumber, 10 + i});
    }
    ParameterProperty* getParameter(int32_t i) override { return manager.getParameter(i); }
    ParameterProperty* getHostParameter(int32_t i) override { return manager.getHostParameter(i); }
    int32_t getParameterCount() override { return manager.getParameterCount(); }
    int32_t getHostParameterCount() override { return manager.getHostParameterCount(); }
    bool applyScheduledParameter(int32_t hostIndex, float normalized, ParameterProperty* p) override {
        hooked.push_back(hostIndex);
        (void)normalized;
        (void)p;
        // Returning true claims the change, and the base then leaves the parameter's value alone.
        return takeOver;
    }
    CPropertyManager manager;
    std::vector<int32_t> hooked;
    bool takeOver = false;
};

struct MidiSink : HalyardOS {
    MidiSink() : HalyardOS(nullptr) {}
    // Stores copies in the order of delivery, which can differ from the order of the input.
    void onMidiEvent(MidiEventRecord* e) override { seen.push_back(*e); }
    std::vector<MidiEventRecord> seen;
};

// Leaves kind, channel and the decoded values to processMidi; tests that need a preset kind assign
// it afterwards.
MidiEventRecord event(int32_t offset, uint8_t status, uint8_t d1, uint8_t d2) {
    MidiEventRecord e;
    e.sampleOffset = offset;
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    return e;
}

}  // namespace

TEST(PluginBase, DecodesNotesAndPitchBend) {
    MidiSink os;
    std::vector<MidiEventRecord> events = {
        event(0, 0x93, 60, 0),      event(0, 0x92, 61, 127), event(0, 0x8F, 0xC5, 64),
        event(1, 0xE0, 0x7F, 0x7F), event(1, 0xE0, 0, 0),    event(1, 0xE0, 0x01, 0x40),
        event(1, 0xE0, 0x7F, 0x3F), event(1, 0xE0, 0, 0x40), event(1, 0xE1, 0x02, 0x40)};
    // The vector is also the output: decoding writes into its records, so the checks below can
    // read them there.
    os.processMidi(events);
    ASSERT_EQ(os.seen.size(), events.size());
    // A note-on with velocity 0 counts as a note-off, and its status is rewritten without the
    // channel: 0x93 becomes 0x80 with channel 3.
    EXPECT_EQ(events[0].kind, kMidiNoteOff);
    EXPECT_EQ(events[0].status, 0x80);
    EXPECT_EQ(events[0].channel, 3);
    EXPECT_EQ(events[1].kind, kMidiNoteOn);
    EXPECT_FLOAT_EQ(events[1].velocity, 1.0f);
    EXPECT_EQ(events[2].note, 0x45);  // data bytes are masked to seven bits
    EXPECT_EQ(events[2].channel, 15);
    // The bend is data2 * 128 + data1 - 8192, so 0x7F, 0x7F gives 16383 - 8192 = 8191. Divided by
    // 8152 this is about 1.005, so users of the value must allow for slightly more than 1.
    EXPECT_FLOAT_EQ(events[3].value, 8191.0f / 8152.0f);
    EXPECT_FLOAT_EQ(events[4].value, -1.0f);
    // 0x01, 0x40 is one step above the centre and 0x7F, 0x3F one step below; both read as exactly
    // 0. Two steps above, in the last event, gives 2 / 8152.
    EXPECT_EQ(events[5].value, 0.0f);
    EXPECT_EQ(events[6].value, 0.0f);
    EXPECT_EQ(events[7].value, 0.0f);
    EXPECT_FLOAT_EQ(events[8].value, 2.0f / 8152.0f);
    EXPECT_EQ(events[8].channel, 1);
}

TEST(PluginBase, AllNotesOffMovesBeforeEarlierEventsOfItsOffset) {
    MidiSink os;
    // Only the records at offset 5 change places. Controller 123 takes the first of their slots
    // and notes 60 and 61 each move to the next one, while note 62 at offset 9 stays at index 1.
    std::vector<MidiEventRecord> events = {event(5, 0x90, 60, 100), event(9, 0x90, 62, 100), event(5, 0x80, 61, 0),
                                           event(5, 0xB0, 123, 0), event(5, 0xB0, 120, 0)};
    os.processMidi(events);
    ASSERT_EQ(os.seen.size(), 5u);
    EXPECT_EQ(os.seen[0].kind, kMidiAllNotesOff);
    EXPECT_EQ(os.seen[1].note, 62);  // another offset keeps its place
    EXPECT_EQ(os.seen[2].note, 60);
    EXPECT_EQ(os.seen[3].note, 61);
    EXPECT_EQ(os.seen[4].kind, kMidiAllSoundOff);  // 120 does not move
}

TEST(PluginBase, PresetKindsDecideForUnknownStatus) {
    MidiSink os;
    std::vector<MidiEventRecord> events(3);
    // Status 0x00 names no MIDI message, so the kind set beforehand decides. A preset note-on
    // still goes through the velocity rule and ends as a note-off.
    events[0] = event(0, 0x00, 0, 0);
    events[0].kind = kMidiNoteOn;  // velocity preset 0
    events[1] = event(2, 0x00, 0, 0);
    events[2] = event(2, 0x00, 123, 0);
    // Controller 123 is recognised from the preset kind as well: it becomes all-notes-off, keeps
    // its preset value and moves ahead of the other event at offset 2.
    events[2].kind = kMidiController;
    events[2].value = 0.25f;
    events[1].kind = 7;
    os.processMidi(events);
    EXPECT_EQ(os.seen[0].kind, kMidiNoteOff);
    EXPECT_EQ(os.seen[0].status, 0x80);
    EXPECT_EQ(os.seen[1].kind, kMidiAllNotesOff);
    EXPECT_EQ(os.seen[1].value, 0.25f);
    // A kind that needs no decoding passes through unchanged.
    EXPECT_EQ(os.seen[2].kind, 7);

    std::vector<MidiEventRecord> none;
    os.seen.clear();
    os.processMidi(none);
    EXPECT_TRUE(os.seen.empty());
}

TEST(PluginBase, CallbackGuardsAndHostFormatNames) {
    HalyardOS bare(nullptr);
    EXPECT_STREQ(bare.getHostFormatName(), "NO_CALLBACK");
    EXPECT_FLOAT_EQ(bare.getHostTempo(), 10.0f);
    // The result tells whether the host took the latency. Without a callback it is false, yet the
    // number is stored and can be read back.
    EXPECT_FALSE(bare.setLatency(42));
    EXPECT_EQ(bare.getLatency(), 42);
    // Without a callback these calls must simply return.
    bare.beginEdit(3);
    bare.performEdit(3, 0.5f);

    RecordingCallback cb;
    HalyardOS os(&cb);
    // Formats without a name give an empty string, not null, so the result can be used as text in
    // each case.
    const struct {
        int32_t format;
        const char* name;
    } formats[] = {{0, "-"}, {1, "VST2"}, {2, "VST3"}, {5, "AAX"}, {6, "Halyard"}, {7, ""}, {-1, ""}};
    for (const auto& f : formats) {
        cb.format = f.format;
        EXPECT_STREQ(os.getHostFormatName(), f.name) << f.format;
    }
    EXPECT_TRUE(os.setLatency(97));
    EXPECT_EQ(cb.latencies, std::vector<int32_t>{97});
    EXPECT_FLOAT_EQ(os.getHostTempo(), 133.0f);
}

TEST(PluginBase, EditNotificationsSkipHiddenParameters) {
    RecordingCallback cb;
    ListOS os(&cb);
    ParameterProperty* shown = os.getParameter(2);
    ParameterProperty* hidden = os.getParameter(1);
    shown->setValue(2.5f);
    EXPECT_TRUE(os.beginEdit(shown));
    EXPECT_TRUE(os.performEdit(shown));
    EXPECT_TRUE(os.endEdit(shown));
    EXPECT_FALSE(os.beginEdit(hidden));
    EXPECT_FALSE(os.performEdit(hidden));
    // P2 is third in the full list but second in the host's, so its edits carry index 1.
    const std::vector<std::pair<char, int32_t>> expected = {{'b', 1}, {'p', 1}, {'e', 1}};
    EXPECT_EQ(cb.edits, expected);
    // The host gets the normalised value on the skewed curve, not the plain 2.5.
    EXPECT_FLOAT_EQ(cb.values[0], shown->getNormalizedValue());

    EXPECT_EQ(os.getHostParameterIndex(nullptr), -1);
    EXPECT_EQ(os.getHostParameterIndex(hidden), -1);
}

TEST(PluginBase, QueueKeepsOneEntryPerParameter) {
    ListOS os(nullptr);
    // One place per parameter is enough because a second change to the same parameter replaces the
    // first.
    os.reserveParameterChanges(os.getParameterCount());
    const auto* storage = os.parameterChanges().data();
    ParameterProperty* p = os.getParameter(0);
    // False does not mean refusal: the entry is queued, as the size check shows. With quantising
    // on, the same call returns true.
    EXPECT_FALSE(os.enqueueParameterChange(p, 0.1f, 10));
    EXPECT_FALSE(os.enqueueParameterChange(p, 0.7f, 100));
    EXPECT_FALSE(os.enqueueParameterChange(nullptr, 0.7f, 0));
    ASSERT_EQ(os.parameterChanges().size(), 1u);
    EXPECT_EQ(os.parameterChanges()[0].offset, 100);
    // The target is stored as a plain value: 0.7 of 0..10 is 7. Both offset and target come from
    // the later call.
    EXPECT_FLOAT_EQ(os.parameterChanges()[0].target, 7.0f);
    os.enqueueParameterChange(os.getParameter(1), 0.5f, 3);
    os.enqueueParameterChange(os.getParameter(2), 0.5f, 3);
    // An unchanged address means that the queue did not have to allocate while it was being
    // filled.
    EXPECT_EQ(os.parameterChanges().data(), storage);  // the reserved room was enough
    // The skewed target follows the parameter's curve.
    EXPECT_FLOAT_EQ(os.parameterChanges()[2].target, float(os.getParameter(2)->normalizedToPlain(0.5)));
}

TEST(PluginBase, SubBlocksEndAtQueuedChanges) {
    ListOS os(nullptr);
    ParameterProperty* p = os.getParameter(0);
    TransportInfo transport;
    os.enqueueParameterChange(p, 0.4f, 100);
    // Comes after queueing and before the first sub-block, because it fixes the offsets for this
    // block.
    os.scheduleParameterChanges(transport, 512);

    std::vector<int32_t> slices;
    std::vector<float> valueBefore;
    for (int32_t done = 0; done < 512;) {
        int32_t f = 512 - done;
        // f goes in as the frames left and comes back as the length to process now. First the
        // change is 100 frames away, so f becomes 100. Then it is due, is applied and gets a slice
        // of one frame. The remaining 411 frames follow.
        os.applyDueParameterChanges(f);
        valueBefore.push_back(p->getValue());
        slices.push_back(f);
        done += f;
    }
    EXPECT_EQ(slices, (std::vector<int32_t>{100, 1, 411}));
    // Read at the start of each slice: the first 100 frames still run with 0, and 4 applies from
    // frame 100 on.
    EXPECT_EQ(valueBefore, (std::vector<float>{0.0f, 4.0f, 4.0f}));
    EXPECT_EQ(os.hooked, std::vector<int32_t>{0});
    // An applied entry stays in the queue with its parameter set to null, so the queue has to be
    // emptied separately.
    os.clearParameterChanges();
    EXPECT_TRUE(os.parameterChanges().empty());

    // Late changes land on the last frame; a change at 0 gives a one-frame slice.
    os.enqueueParameterChange(p, 0.9f, 600);
    os.scheduleParameterChanges(transport, 512);
    // 600 lies beyond the block, so the change moves to frame 512 - 1 rather than being lost.
    EXPECT_EQ(os.parameterChanges()[0].offset, 511);
    os.clearParameterChanges();
    os.enqueueParameterChange(p, 0.2f, 0);
    int32_t f = 512;
    os.applyDueParameterChanges(f);
    EXPECT_EQ(f, 1);
    EXPECT_FLOAT_EQ(p->getValue(), 2.0f);
    os.clearParameterChanges();

    // A hook that takes the change over leaves the value alone.
    os.takeOver = true;
    os.enqueueParameterChange(p, 1.0f, 0);
    f = 64;
    os.applyDueParameterChanges(f);
    // The target was 10, so a value still at 2 shows that the hook's answer was respected.
    EXPECT_FLOAT_EQ(p->getValue(), 2.0f);
    os.clearParameterChanges();
}

TEST(PluginBase, ExtremeOffsetsNeitherWrapNorMiss) {
    struct Case {
        int32_t offset, frames;
        int32_t scheduled;  // after the late changes are pulled into the block
        int32_t slice;      // first sub-block
        bool applied;       // applied in that sub-block
        int32_t remaining;  // offset left for the next sub-block
    };
    // The first row is long overdue: it is applied, keeps the full slice of 512, and its offset
    // stays at INT32_MIN instead of wrapping when the slice is subtracted. The second is pulled
    // back to 511, and after a slice of 511 it is 0 frames away. With a frame count of INT32_MIN
    // the last frame is held at INT32_MIN too, and the slice is raised to 1 so that a loop over
    // slices still advances.
    const Case cases[] = {
        {INT32_MIN, 512, INT32_MIN, 512, true, INT32_MIN},     {INT32_MAX, 512, 511, 511, false, 0},
        {INT32_MIN + 1, 1, INT32_MIN + 1, 1, true, INT32_MIN}, {0, INT32_MIN, INT32_MIN, 1, true, INT32_MIN},
        {INT32_MAX, INT32_MIN, INT32_MIN, 1, true, INT32_MIN},
    };
    TransportInfo transport;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " in " << c.frames);
        ListOS os(nullptr);
        ParameterProperty* p = os.getParameter(0);
        os.enqueueParameterChange(p, 0.5f, c.offset);
        os.scheduleParameterChanges(transport, c.frames);
        EXPECT_EQ(os.parameterChanges()[0].offset, c.scheduled);
        int32_t f = c.frames;
        os.applyDueParameterChanges(f);
        EXPECT_EQ(f, c.slice);
        // A null parameter marks an entry as done, so a later sub-block does not apply it again.
        EXPECT_EQ(os.parameterChanges()[0].parameter == nullptr, c.applied);
        EXPECT_EQ(os.parameterChanges()[0].offset, c.remaining);
        EXPECT_FLOAT_EQ(p->getValue(), c.applied ? 5.0f : 0.0f);
    }
}

TEST(PluginBase, QuantisedChangesWaitForTheNextNote) {
    ListOS os(nullptr);
    ParameterProperty* p = os.getParameter(0);
    // -1 means that quantising is off, which is how a new object starts.
    EXPECT_EQ(os.getQuantizeIndex(), -1);
    os.setQuantizeIndex(0);  // thirty-second notes
    TransportInfo transport;
    transport.tempo = 120.0f;
    transport.samplePosition = 1000.0;
    transport.playing = true;
    // True reports that the change is to wait for the grid; the offset 0 given here is replaced
    // when the block is scheduled.
    EXPECT_TRUE(os.enqueueParameterChange(p, 0.5f, 0));
    os.scheduleParameterChanges(transport, 4096);
    // At 120 beats per minute a thirty-second note lasts 0.0625 s, or 2756.25 samples at 44100 per
    // second, which fits the expected number. From position 1000 the next grid point is 1756.25
    // frames away, cut to 1756.
    EXPECT_EQ(os.parameterChanges()[0].offset, 1756);
    transport.playing = false;  // stopped: applied at the block start
    // Scheduling the same entry again works its offset out anew, so the 1756 from the first pass
    // does not linger.
    os.scheduleParameterChanges(transport, 4096);
    EXPECT_EQ(os.parameterChanges()[0].offset, 0);
    os.setQuantizeIndex(-1);
    os.clearParameterChanges();
}
