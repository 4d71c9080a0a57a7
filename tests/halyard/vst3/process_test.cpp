/*
 * Checks how the component cuts a host block into sub-blocks and what reaches the plug-in in each.
 * Most tests call make(), pass a ProcessData or use run(), then read the runs that testfx::Effect
 * recorded: length, level, first samples and tempo. testfx::config has to be set before make(),
 * and testfx::lastEffect read after it, because the effect's constructor takes the one and sets
 * the other. The last two tests use a table plug-in instead and call the readers for events and
 * parameter changes directly.
 */
#include <cmath>

#include "allocation_counter.h"
#include "halyard/HostLimits.h"
#include "vst3_fixture.h"

namespace vst3test {
namespace {

using ProcessTest = ComponentTest;

// Lists the recorded run lengths in order. The effect stops recording at its fixed maximum, so the
// list is complete only for blocks that stay within it.
std::vector<int> runFrames(const testfx::Effect* fx) {
    std::vector<int> frames;
    for (int i = 0; i < fx->runCount; ++i) frames.push_back(fx->runs[i].frames);
    return frames;
}

// Three points in one queue: those at 0 and 50 are dropped and the one at 300 counts. Level runs
// from 0 to 2, so 0.75 becomes 1.5, and 300 + 1 + 211 makes up the 512 frames. The first run still
// has the default 1.0.
TEST_F(ProcessTest, OnlyTheLastPointOfAQueueIsAppliedAtItsOffset) {
    make();
    testfx::Effect* fx = testfx::lastEffect;
    ASSERT_NE(fx, nullptr);
    const ParamID level = idOf("Level");
    vst3host::ParameterChanges changes;
    changes.add(level, 0, 0.1);
    changes.add(level, 50, 0.2);
    changes.add(level, 300, 0.75);
    ASSERT_EQ(run(512, &changes), kResultOk);
    // The change is applied at the start of a one-frame sub-block.
    ASSERT_EQ(runFrames(fx), (std::vector<int>{300, 1, 211}));
    EXPECT_FLOAT_EQ(fx->runs[0].level, 1.0f);
    EXPECT_FLOAT_EQ(fx->runs[1].level, 1.5f);
    EXPECT_FLOAT_EQ(fx->runs[2].level, 1.5f);
    EXPECT_EQ(c->getParamNormalized(level), 0.75);
}

TEST_F(ProcessTest, SubBlocksFollowChangesAndThePreferredSlice) {
    struct Case {
        int subBlock;
        int frames;
        int changeAt;  // -1: none
        std::vector<int> runs;
    };
    // Eleven slices of 44 are 484 frames, which leaves 28 of the 512.
    std::vector<int> sliced(12, 44);
    sliced.back() = 28;
    // The third slice ends at the change, which is applied at the start of a
    // one-frame sub-block; slices then run from there.
    std::vector<int> cut(14, 44);
    // 44 + 44 + 12 reaches the change at 100, and one frame applies it. The remaining 411 frames
    // are nine slices of 44 and a last one of 15.
    cut[2] = 12;
    cut[3] = 1;
    cut[13] = 15;
    const Case cases[] = {
        {-1, 512, 100, {100, 1, 411}}, {-1, 512, -1, {512}}, {44, 64, -1, {64}},
        {44, 512, -1, sliced},         {44, 512, 100, cut},
    };
    for (const Case& k : cases) {
        // Set before make(), since the effect copies it in its constructor. The value -1 means no
        // preferred slice. Each pass builds a new effect, so the pointer is fetched again below.
        testfx::config.subBlock = k.subBlock;
        make();
        testfx::Effect* fx = testfx::lastEffect;
        vst3host::ParameterChanges changes;
        if (k.changeAt >= 0) changes.add(idOf("Level"), k.changeAt, 0.25);
        ASSERT_EQ(run(k.frames, &changes), kResultOk);
        const std::vector<int> got = runFrames(fx);
        EXPECT_EQ(got, k.runs) << k.subBlock << " " << k.frames;
        int total = 0;
        for (int f : got) total += f;
        EXPECT_EQ(total, k.frames);
        if (k.changeAt >= 0) {
            int at = 0;
            for (int i = 0; i < fx->runCount; ++i) {
                // at is the frame where a run starts. Runs that start before the change have the
                // default 1.0; from the change on they have 0.25 * 2 = 0.5.
                EXPECT_FLOAT_EQ(fx->runs[i].level, at < k.changeAt ? 1.0f : 0.5f) << at;
                at += fx->runs[i].frames;
            }
        }
    }
}

TEST_F(ProcessTest, ProcessingAllocatesNothingOnceTheBlockSizeIsSet) {
    make();
    struct Case {
        int32 largest;  // the host's maximum block
        int32 frames;
        tresult result;
    };
    // Up to the set size; over it and over the binding's cap (both in pieces).
    const int32 overCap = Halyard::kMaxBlockFrames + 300;
    const Case cases[] = {{512, 1, kResultOk},   {512, 64, kResultOk},  {512, 511, kResultOk},
                          {512, 512, kResultOk}, {512, 513, kResultOk}, {overCap, overCap, kResultOk}};
    for (const Case& k : cases) {
        // Setup may allocate. It is called again in each pass, along with new buses and changes,
        // all of it before the counting starts.
        ProcessSetup setup{kRealtime, kSample32, k.largest, 48000.0};
        ASSERT_EQ(c->setupProcessing(setup), kResultOk);
        in = std::make_unique<vst3host::Buses>(std::vector<int>{2}, k.frames);
        out = std::make_unique<vst3host::Buses>(std::vector<int>{2}, k.frames);
        vst3host::ParameterChanges changes;
        // Placed mid-block so that the counted call also covers splitting the block.
        changes.add(idOf("Level"), k.frames / 2, 0.25);
        ProcessData data;
        data.numSamples = k.frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = in->buffers.data();
        data.outputs = out->buffers.data();
        data.inputParameterChanges = &changes;
        testfx::lastEffect->runCount = 0;
        long counted = 0;
        {
            // The counter's scope holds nothing but the process call. The count is copied out and
            // compared afterwards, so that a failing comparison cannot add its own message to the
            // number.
            qor_test::CountAllocations count;
            EXPECT_EQ(c->process(data), k.result) << k.frames;
            counted = count.count();
        }
        EXPECT_EQ(counted, 0) << k.frames << " frames of at most " << k.largest;
    }
}

// A block longer than the host announced runs in pieces of the announced
// length and writes every output frame.
TEST_F(ProcessTest, OversizedBlockRunsInPiecesOfTheAnnouncedLength) {
    make();
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(c->setupProcessing(setup), kResultOk);
    testfx::Effect* fx = testfx::lastEffect;
    vst3host::ParameterChanges changes;
    changes.add(idOf("Level"), 0, 0.25);
    in = std::make_unique<vst3host::Buses>(std::vector<int>{2}, 2048);
    out = std::make_unique<vst3host::Buses>(std::vector<int>{2}, 2048);
    in->fill(0, 0, 1.0f);
    in->fill(0, 1, 1.0f);
    // A marker that this signal cannot produce: with input 1.0 and a level of at most 2, a 7.0
    // left in the output means that the frame was never written.
    out->fill(0, 0, 7.0f);
    out->fill(0, 1, 7.0f);
    ProcessData data;
    data.numSamples = 2048;
    data.numInputs = data.numOutputs = 1;
    data.inputs = in->buffers.data();
    data.outputs = out->buffers.data();
    data.inputParameterChanges = &changes;
    // The announced 512 caps each piece: 1 + 511 fill the first, and three more of 512 complete
    // the 2048 frames. The offsets in the change list are still those of the whole block.
    EXPECT_EQ(c->process(data), kResultOk);
    // The change is applied at the start of a one-frame sub-block.
    EXPECT_EQ(runFrames(fx), (std::vector<int>{1, 511, 512, 512, 512}));
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 2048; ++i) ASSERT_NE(out->channel(0, ch)[i], 7.0f) << i;
        EXPECT_FLOAT_EQ(out->channel(0, ch)[2047], 0.5f) << "the input at the new level";
    }
}

TEST_F(ProcessTest, UnchangedDraggedAndProgramValuesAreNotQueued) {
    make();
    testfx::Effect* fx = testfx::lastEffect;
    const ParamID level = idOf("Level");
    vst3host::ParameterChanges same;
    // The value the parameter already has, so it must not split the block.
    same.add(level, 100, c->getParamNormalized(level));
    ASSERT_EQ(run(512, &same), kResultOk);
    EXPECT_EQ(runFrames(fx), std::vector<int>{512});

    fx->runCount = 0;
    // The qualified call runs Halyard_VST3's own version, whatever a derived class defines under
    // that name.
    c->Halyard_VST3::beginEdit(int32_t(level));  // no handler: the gesture still marks the drag
    vst3host::ParameterChanges dragged;
    dragged.add(level, 100, 0.9);
    // This second change must not split the block either, and the program stays at 0.
    dragged.add(0x506C7374, 10, 1.0);
    ASSERT_EQ(run(512, &dragged), kResultOk);
    EXPECT_EQ(runFrames(fx), std::vector<int>{512});
    EXPECT_FLOAT_EQ(fx->runs[0].level, 1.0f);
    EXPECT_EQ(c->getPlugin()->getProgram(), 0);
    c->Halyard_VST3::endEdit(int32_t(level));
}

TEST_F(ProcessTest, MonoBusesKeepMainAndSidechainApart) {
    // Has to precede make(), so that the component already sees a side-chain input when it is
    // built.
    testfx::config.sidechain = true;
    make();
    testfx::Effect* fx = testfx::lastEffect;
    const int n = 512;
    // Two input buses of one channel each. The plug-in works on stereo pairs, so each mono channel
    // must appear on both sides of its own pair; the distinct values 0.25 and 0.75 would show any
    // mix-up between the buses.
    vst3host::Buses ins({1, 1}, n);
    ins.fill(0, 0, 0.25f);
    ins.fill(1, 0, 0.75f);
    vst3host::Buses outs({1}, n);
    ProcessData data;
    data.numSamples = n;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = ins.buffers.data();
    data.outputs = outs.buffers.data();
    ASSERT_EQ(c->process(data), kResultOk);
    ASSERT_GT(fx->runCount, 0);
    EXPECT_EQ(fx->runs[0].firstIn[0], 0.25f);
    EXPECT_EQ(fx->runs[0].firstIn[1], 0.25f);
    EXPECT_EQ(fx->runs[0].firstSide[0], 0.75f);
    EXPECT_EQ(fx->runs[0].firstSide[1], 0.75f);
    // The default level of 1.0 passes the main input through, with nothing of the side-chain
    // added.
    EXPECT_NEAR(outs.channel(0, 0)[n - 1], 0.25f, 1e-6f);
    // The input channels were only read.
    EXPECT_EQ(ins.channel(0, 0)[n - 1], 0.25f);
    EXPECT_EQ(ins.channel(1, 0)[n - 1], 0.75f);
}

TEST_F(ProcessTest, OneChannelOutputGetsTheLeftSide) {
    make();
    in = std::make_unique<vst3host::Buses>(std::vector<int>{2}, 512);
    in->fill(0, 0, 0.25f);
    in->fill(0, 1, 0.5f);
    vst3host::Buses outs({1}, 512);
    ProcessData data;
    data.numSamples = 512;
    data.numInputs = data.numOutputs = 1;
    data.inputs = in->buffers.data();
    data.outputs = outs.buffers.data();
    ASSERT_EQ(c->process(data), kResultOk);
    // The two sides differ on purpose: the right would give 0.5 and an average 0.375, so 0.25 can
    // only be the left.
    EXPECT_NEAR(outs.channel(0, 0)[511], 0.25f, 1e-6f);
}

TEST_F(ProcessTest, TempoFromTheHostOr120WithoutContext) {
    make();
    testfx::Effect* fx = testfx::lastEffect;
    ASSERT_EQ(run(256), kResultOk);
    EXPECT_EQ(fx->runs[0].tempo, 120.0f);
    EXPECT_EQ(c->getTempo(), 120.0f);
    Vst::ProcessContext ctx{};
    ctx.tempo = 93.5;
    ctx.sampleRate = 44100.0;
    // The state has kPlaying but not kTempoValid; the tempo is taken all the same.
    ctx.state = Vst::ProcessContext::kPlaying;
    // Starts the recording again, so that runs[0] belongs to the block with the context. 93.5 is
    // exact in a float, which allows the plain comparison below.
    fx->runCount = 0;
    ASSERT_EQ(run(256, nullptr, &ctx), kResultOk);
    EXPECT_EQ(fx->runs[0].tempo, 93.5f);
    EXPECT_EQ(c->getTempo(), 93.5f);
}

TEST_F(ProcessTest, MissingBusesSkipTheBlockAndKeepTheChange) {
    make();
    testfx::Effect* fx = testfx::lastEffect;
    vst3host::ParameterChanges changes;
    changes.add(idOf("Level"), 0, 0.25);
    // No buses at all: the call succeeds, but the effect does not run. The first round has no
    // change and shows that skipping leaves the level alone; the second shows that a change read
    // in a skipped block takes effect in the next one.
    ProcessData none;
    none.numSamples = 64;
    EXPECT_EQ(c->process(none), kResultOk);
    EXPECT_EQ(fx->runCount, 0);
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_FLOAT_EQ(fx->runs[0].level, 1.0f);
    none.inputParameterChanges = &changes;
    EXPECT_EQ(c->process(none), kResultOk);
    ASSERT_EQ(run(64), kResultOk);
    // The runs of the earlier blocks are still in the list, so the last entry is the one that
    // surely follows the change: 0.25 gives level 0.5.
    EXPECT_FLOAT_EQ(fx->runs[fx->runCount - 1].level, 0.5f);
}

}  // namespace
}  // namespace vst3test

namespace vst3test {
namespace {

TEST_F(ProcessTest, ControllerAndNoteEventsReachThePluginInOrder) {
    tableIds = {"Gain"};
    make(&makeTablePlugin);
    TablePlugin* p = lastTable;
    // A controller ID is the base plus channel * 130 plus the controller number, where VST3 uses
    // 128 for aftertouch and 129 for pitch bend.
    c->addControllerEvent(Halyard::kMidiControllerBase + 129, 0.5, 7);             // channel 0 pitch bend
    c->addControllerEvent(Halyard::kMidiControllerBase + 3 * 130 + 7, 1.0, 9);     // channel 3 controller 7
    c->addControllerEvent(Halyard::kMidiControllerBase + 2 * 130 + 128, 0.7, 11);  // aftertouch: no message
    vst3host::EventList events;
    Event on{};
    on.type = Event::kNoteOnEvent;
    on.sampleOffset = 20;
    on.noteOn.channel = 2;
    on.noteOn.pitch = 64;
    on.noteOn.velocity = 0.5f;
    events.addEvent(on);
    Event off{};
    off.type = Event::kNoteOffEvent;
    off.sampleOffset = 30;
    off.noteOff.channel = 1;
    off.noteOff.pitch = 65;
    events.addEvent(off);
    // The data event stores a pointer to these bytes, so they have to outlive readInputEvents.
    const uint8_t bytes[3] = {0xB1, 0x40, 0x7F};
    Event raw{};
    raw.type = Event::kDataEvent;
    raw.data.size = 3;
    raw.data.bytes = bytes;
    events.addEvent(raw);
    Event other{};
    // A type the reader does not translate: it leaves no record, so three controller events and
    // four list events make six records.
    other.type = Event::kPolyPressureEvent;
    events.addEvent(other);
    c->readInputEvents(&events);

    struct Want {
        int32_t offset;
        uint8_t status, data1, data2;
        int32_t kind;
        uint8_t channel;
    };
    // Pitch bend 0.5 is 8191 of 16383, sent low seven bits first as 0x7F, 0x3F. Velocity 0.5
    // becomes 63 of 127. Aftertouch keeps its place with an empty message. The raw bytes pass
    // unchanged, and their channel field stays 0 although the status byte names another.
    // Controller records come first, then the list in its own order; nothing is sorted by offset,
    // as the final 0 shows.
    const Want want[] = {{7, 0xE0, 0x7F, 0x3F, 0, 0}, {9, 0xB3, 7, 127, 0, 3},   {11, 0, 0, 0, 0, 2},
                         {20, 0x92, 64, 63, 144, 2},  {30, 0x81, 65, 0, 128, 1}, {0, 0xB1, 0x40, 0x7F, 0xB0, 0}};
    ASSERT_EQ(p->midi.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Halyard::MidiEventRecord& e = p->midi[i];
        EXPECT_EQ(e.sampleOffset, want[i].offset) << i;
        EXPECT_EQ(e.status, want[i].status) << i;
        EXPECT_EQ(e.data1, want[i].data1) << i;
        EXPECT_EQ(e.data2, want[i].data2) << i;
        EXPECT_EQ(e.kind, want[i].kind) << i;
        EXPECT_EQ(e.channel, want[i].channel) << i;
    }
    // The float velocity is kept beside the rounded 63, so no precision is lost.
    EXPECT_FLOAT_EQ(p->midi[3].velocity, 0.5f);
    EXPECT_EQ(p->midi[3].note, 64);

    // The list is handed over once and emptied.
    p->midi.clear();
    c->readInputEvents(nullptr);
    EXPECT_TRUE(p->midi.empty());
}

TEST_F(ProcessTest, AddedBypassSwitchesActivityAndQueuesNothing) {
    tableIds = {"Gain"};
    make(&makeTablePlugin);
    TablePlugin* p = lastTable;
    ASSERT_EQ(c->getBypassId(), Halyard::kMasterBypassId);
    // Drops what building the component logged, so the list below holds just the two switches.
    p->activity.clear();
    vst3host::ParameterChanges on;
    on.add(Halyard::kMasterBypassId, 5, 1.0);
    c->readParameterChanges(&on);
    vst3host::ParameterChanges off;
    off.add(Halyard::kMasterBypassId, 5, 0.0);
    c->readParameterChanges(&off);
    // Bypass on suspends the plug-in; bypass off resumes and then resets it. The switch acts while
    // the changes are read, and its offset 5 plays no part, since nothing is queued for a
    // sub-block.
    EXPECT_EQ(p->activity, (std::vector<std::string>{"suspend", "resume", "reset"}));
    EXPECT_TRUE(p->parameterChanges().empty());

    // An ID the component does not have is looked up and dropped.
    vst3host::ParameterChanges stray;
    stray.add(0x7FFFFFF0, 3, 0.5);
    stray.add(1, 3, 0.5);
    c->readParameterChanges(&stray);
    EXPECT_TRUE(p->parameterChanges().empty());
}

}  // namespace
}  // namespace vst3test
