/*
 * Drives a VST3 component through the calls a host makes and checks what it answers: parameters,
 * buses and units, saved states, edit gestures, processing setup and interface queries. The
 * fixture's make() gives a test an initialized component over the effect module or, when passed
 * makeTablePlugin, over a plug-in with the parameters named in tableIds, which has to be filled
 * first. Many checks compare two views of one value, the controller's answer and the plug-in
 * object's own, since a host may change the first without the second. Refused input is judged by
 * what stays unchanged as well as by the result code.
 */
#include <climits>
#include <cmath>

#include "tests/support/trace_lines.h"
#include "vst3_fixture.h"

namespace vst3test {
namespace {

TEST_F(ComponentTest, ParametersBusesAndUnitsOfAnEffectModule) {
    make();
    Halyard::HalyardOS* plugin = c->getPlugin();
    ASSERT_NE(plugin, nullptr);
    const int32 n = plugin->getHostParameterCount();
    ASSERT_GT(n, 2);
    ASSERT_EQ(c->getParameterCount(), n + 1);  // the host parameters and 'Plst'

    int bypasses = 0;
    for (int32 j = 0; j < n; ++j) {
        ParameterInfo info;
        ASSERT_EQ(c->getParameterInfo(j, info), kResultOk);
        // The ID of a host parameter is its index, which later tests use to go from one to the
        // other.
        EXPECT_EQ(info.id, ParamID(j));
        EXPECT_EQ(narrow(info.title), plugin->getHostParameter(j)->getName());
        if (std::string(plugin->getHostParameter(j)->getId()) == "kBypass") {
            ++bypasses;
            // 0x10001 is the bypass flag, bit 16, together with the automation flag, bit 0.
            EXPECT_EQ(info.flags, 0x10001);
            EXPECT_EQ(info.stepCount, 1);
            EXPECT_EQ(info.defaultNormalizedValue, 0.0);
            EXPECT_EQ(c->getBypassId(), ParamID(j));
        } else {
            EXPECT_EQ(info.flags & ParameterInfo::kIsBypass, 0);
        }
    }
    EXPECT_EQ(bypasses, 1);
    ParameterInfo plst;
    ASSERT_EQ(c->getParameterInfo(n, plst), kResultOk);
    EXPECT_EQ(plst.id, 0x506C7374u);
    // 0x8008 joins the program-change flag, bit 15, and the list flag, bit 3.
    EXPECT_EQ(plst.flags, 0x8008);
    EXPECT_EQ(plst.stepCount, 1);
    EXPECT_EQ(c->getParamNormalized(0x4D427970), 0.0);  // no 'MByp'
    EXPECT_EQ(c->getParamStringByValue(0x4D427970, 0.0, plst.title), kResultFalse);
    EXPECT_EQ(c->getParamStringByValue(0x43303030, 0.0, plst.title), kResultFalse);  // no MIDI-CC parameters

    EXPECT_EQ(c->getProgramListCount(), 0);
    ProgramListInfo list;
    EXPECT_EQ(c->getProgramListInfo(0, list), kResultFalse);
    struct Query {
        int32 bus;
        int16 channel;
        int16 controller;
    };
    // The list mixes ordinary positions with a second bus, channels 16 and -1 and controller 130.
    // Without MIDI-CC parameters the answer is the same for all of them.
    for (const Query& q : {Query{0, 0, 7}, Query{0, 15, 129}, Query{0, 0, 128}, Query{1, 0, 7}, Query{0, 16, 7},
                           Query{0, 0, 130}, Query{0, -1, 0}}) {
        // 77 is a marker: a refused query must leave the caller's ID untouched.
        ParamID id = 77;
        EXPECT_EQ(c->getMidiControllerAssignment(q.bus, q.channel, q.controller, id), kResultFalse);
        EXPECT_EQ(id, 77u);
    }

    ASSERT_EQ(c->getUnitCount(), 1);
    UnitInfo unit;
    ASSERT_EQ(c->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    // -1 is the VST3 value for "no parent", which makes this the root unit.
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(narrow(unit.name), "Root");
    // The unit names the list 'Plst' although the program list count above is 0.
    EXPECT_EQ(unit.programListId, 0x506C7374);
    EXPECT_EQ(c->getUnitInfo(1, unit), kResultFalse);

    ASSERT_EQ(c->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
    BusInfo bus;
    ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
    EXPECT_EQ(narrow(bus.name), "Stereo In");
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    // Flag 1 marks the bus as active by default.
    EXPECT_EQ(bus.flags, 1u);
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(narrow(bus.name), "QOR Vtfx Stereo Out 1");
    EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
}

TEST_F(ComponentTest, SidechainBusIsAnAuxInput) {
    testfx::config.sidechain = true;
    make();
    ASSERT_EQ(c->getBusCount(kAudio, kInput), 2);
    BusInfo bus;
    ASSERT_EQ(c->getBusInfo(kAudio, kInput, 1, bus), kResultOk);
    EXPECT_EQ(narrow(bus.name), "Sidechain");
    EXPECT_EQ(bus.busType, kAux);

    // A host's arrangement names both input buses: one without the side-chain
    // bus is refused and the buses stay stereo.
    SpeakerArrangement out = SpeakerArr::kStereo;
    // Mono on purpose: if the refused call had already applied its first entry, the main bus would
    // no longer read stereo below.
    SpeakerArrangement mainOnly = SpeakerArr::kMono;
    EXPECT_EQ(c->setBusArrangements(&mainOnly, 1, &out, 1), kResultFalse);
    for (int32 i : {0, 1}) {
        // Starts at 0, so an answer that was never filled in cannot pass for stereo.
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(c->getBusArrangement(kInput, i, arrangement), kResultTrue);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo) << i;
    }
    SpeakerArrangement both[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(c->setBusArrangements(both, 2, &out, 1), kResultTrue);
}

TEST_F(ComponentTest, BypassFlagGoesToTheFirstBypassOrToAnAddedListParameter) {
    struct Case {
        std::vector<std::string> ids;
        ParamID bypassId;
        int32 count;
    };
    // The names match whatever their case, with or without the leading k. Each count is the
    // table's parameters plus 'Plst', and one more where 'MByp' is added: 2 + 1 + 1 = 4 in the
    // first row, 3 + 1 = 4 in the second and 2 + 1 = 3 in the third.
    const Case cases[] = {
        {{"Gain", "Drive"}, 0x4D427970, 4},     // none: 'MByp' added
        {{"Gain", "bypass", "KBYPASS"}, 1, 4},  // only the first one counts
        {{"kByPass", "Gain"}, 0, 3},
    };
    for (const Case& k : cases) {
        tableIds = k.ids;
        make(&makeTablePlugin);
        EXPECT_EQ(c->getBypassId(), k.bypassId);
        ASSERT_EQ(c->getParameterCount(), k.count);
        int flagged = 0;
        for (int32 i = 0; i < c->getParameterCount(); ++i) {
            ParameterInfo info;
            c->getParameterInfo(i, info);
            if (info.flags & ParameterInfo::kIsBypass) {
                ++flagged;
                EXPECT_EQ(info.id, k.bypassId);
                EXPECT_EQ(info.stepCount, 1);
            }
        }
        EXPECT_EQ(flagged, 1);
        if (k.bypassId == 0x4D427970) {
            ParameterInfo info;
            // The added parameter comes right after the two table parameters, at index 2.
            c->getParameterInfo(2, info);
            EXPECT_EQ(narrow(info.title), "Bypass");
            EXPECT_EQ(info.flags, 0x10001);
            String128 text;
            ASSERT_EQ(c->getParamStringByValue(0x4D427970, 0.0, text), kResultOk);
            EXPECT_EQ(narrow(text), "Off");
            ASSERT_EQ(c->getParamStringByValue(0x4D427970, 1.0, text), kResultOk);
            EXPECT_EQ(narrow(text), "On");
        }
    }
}

TEST_F(ComponentTest, SecondInitializeIsRefusedAndTerminateDropsThePluginObject) {
    make();
    const int32 count = c->getParameterCount();
    // The refused call must not register the parameters or the unit a second time, which the two
    // counts below would show.
    EXPECT_EQ(c->initialize(nullptr), kResultFalse);
    EXPECT_EQ(c->getParameterCount(), count);
    EXPECT_EQ(c->getUnitCount(), 1);

    EXPECT_EQ(c->terminate(), kResultOk);
    EXPECT_EQ(c->getPlugin(), nullptr);
    EXPECT_EQ(c->getParameterCount(), 0);
    vst3host::MemoryStream s;
    EXPECT_EQ(c->getState(&s), kResultFalse);
    EXPECT_EQ(c->createView("editor"), nullptr);
    // Empty process data after terminate is accepted and does nothing, as there is no plug-in
    // object left to call.
    ProcessData data;
    EXPECT_EQ(c->process(data), kResultOk);

    EXPECT_EQ(c->initialize(nullptr), kResultOk);
    EXPECT_NE(c->getPlugin(), nullptr);
    EXPECT_EQ(c->getParameterCount(), count);
    // The program-change record is listened to by the new object only.
    EXPECT_EQ(c->programChangeParameter().getListenerCount(), 1);
}

TEST_F(ComponentTest, StateRoundTripsAndBadStreamsChangeNothing) {
    make();
    Halyard::HalyardOS* plugin = c->getPlugin();
    Halyard::ParameterProperty* level = plugin->getHostParameter(0);
    level->setValue(1.5f);
    plugin->setProgram(0);

    vst3host::MemoryStream saved;
    // A state is a 4-byte chunk length, a 4-byte program number and then the chunk, so its size is
    // the length plus 8.
    ASSERT_EQ(c->getState(&saved), kResultOk);
    ASSERT_GE(saved.data.size(), 9u);
    const int32 n = vst3host::readInt32(saved.data, 0);
    EXPECT_EQ(size_t(n) + 8, saved.data.size());
    EXPECT_EQ(vst3host::readInt32(saved.data, 4), 0);
    const std::vector<uint8_t> chunk(saved.data.begin() + 8, saved.data.end());

    // Level and program now differ from the saved 1.5 and 0, so a refused state that got partly
    // applied shows up in the checks below.
    level->setValue(0.5f);
    plugin->setProgram(3);

    // 6 bytes: refused, nothing set.
    vst3host::MemoryStream six(std::vector<uint8_t>(saved.data.begin(), saved.data.begin() + 6));
    EXPECT_EQ(c->setState(&six), kResultFalse);
    EXPECT_EQ(plugin->getProgram(), 3);

    // A negative length: refused before the program is set.
    std::vector<uint8_t> negative;
    vst3host::appendInt32(negative, -5);
    vst3host::appendInt32(negative, 1);
    vst3host::MemoryStream neg(negative);
    EXPECT_EQ(c->setState(&neg), kResultFalse);
    EXPECT_EQ(plugin->getProgram(), 3);

    // A chunk shorter than its length: refused, nothing set, no big allocation.
    for (int32 length : {n + 1, INT32_MAX}) {
        for (bool seekable : {true, false}) {
            std::vector<uint8_t> shortState;
            vst3host::appendInt32(shortState, length);
            vst3host::appendInt32(shortState, 2);
            shortState.insert(shortState.end(), chunk.begin(), chunk.end());
            vst3host::MemoryStream s(shortState, seekable);
            EXPECT_EQ(c->setState(&s), kResultFalse) << length;
            EXPECT_EQ(plugin->getProgram(), 3);
            EXPECT_FLOAT_EQ(level->getValue(), 0.5f);
            // Reads stay at 64 KiB or less even when 2 GB are announced, so memory grows with the
            // bytes that arrive and not with the claim.
            EXPECT_LE(s.largestRead, 65536);
        }
    }

    // Every cut of the saved state, an empty chunk and a chunk of the right
    // length whose bytes the plug-in cannot read: refused, nothing set.
    std::vector<std::vector<uint8_t>> refused;
    // Cuts from 0 bytes up to one short of the whole cover a break inside the length, inside the
    // program number and inside the chunk.
    for (size_t cut = 0; cut < saved.data.size(); ++cut)
        refused.emplace_back(saved.data.begin(), saved.data.begin() + std::ptrdiff_t(cut));
    refused.push_back({0, 0, 0, 0, 2, 0, 0, 0});
    std::vector<uint8_t> damaged = saved.data;
    // The eight header bytes stay intact, so the length check passes and the plug-in itself has to
    // refuse the content.
    std::fill(damaged.begin() + 8, damaged.end(), uint8_t(0xA5));
    refused.push_back(damaged);
    for (const std::vector<uint8_t>& bytes : refused) {
        for (bool seekable : {true, false}) {
            vst3host::MemoryStream s(bytes, seekable);
            EXPECT_EQ(c->setState(&s), kResultFalse) << bytes.size();
            EXPECT_EQ(plugin->getProgram(), 3);
            EXPECT_FLOAT_EQ(level->getValue(), 0.5f);
        }
    }

    for (bool seekable : {true, false}) {
        // Set back for each round; otherwise the second stream would find 1.5 left by the first
        // and prove nothing.
        level->setValue(0.5f);
        vst3host::MemoryStream again(saved.data, seekable);
        EXPECT_EQ(c->setState(&again), kResultOk);
        EXPECT_FLOAT_EQ(level->getValue(), 1.5f);
        EXPECT_EQ(plugin->getProgram(), 0);
        // The controller has to follow the restored value too, not only the plug-in object.
        EXPECT_EQ(c->getParamNormalized(0), double(level->getNormalizedValue()));
    }
    EXPECT_EQ(c->setState(nullptr), kResultFalse);
    EXPECT_EQ(c->getState(nullptr), kResultFalse);
}

TEST_F(ComponentTest, RefusedStateTracesOneLineNamingWhy) {
    make();
    vst3host::MemoryStream saved;
    ASSERT_EQ(c->getState(&saved), kResultOk);
    const int32 n = vst3host::readInt32(saved.data, 0);
    // Pairs the length it is given with the true chunk of n bytes, so the length is the one thing
    // wrong.
    const auto state = [&](int32 length) {
        std::vector<uint8_t> bytes;
        vst3host::appendInt32(bytes, length);
        vst3host::appendInt32(bytes, 0);
        bytes.insert(bytes.end(), saved.data.begin() + 8, saved.data.end());
        return bytes;
    };
    // The two-byte case ends inside the length, the five-byte one inside the program number. A
    // chunk one byte short gives two different lines: a stream with a size is refused up front
    // with both counts, while one without is found short during the read.
    const struct {
        std::vector<uint8_t> bytes;
        bool seekable;
        std::string line;
    } cases[] = {
        {{1, 0}, true, "qor trace: VST3 state refused: no length"},
        {{1, 0, 0, 0, 2}, true, "qor trace: VST3 state refused: no program number"},
        {state(-5), true, "qor trace: VST3 state refused: length 0 or less"},
        {state(n + 1), true,
         "qor trace: VST3 state refused: cut: " + std::to_string(n + 1) + " bytes announced, " + std::to_string(n) +
             " held"},
        {state(n + 1), false, "qor trace: VST3 state refused: cut while read"},
    };
    for (const auto& k : cases) {
        qor_test::TraceLines trace;
        vst3host::MemoryStream s(k.bytes, k.seekable);
        EXPECT_EQ(c->setState(&s), kResultFalse) << k.line;
        // The comparison with a one-element list also rules out a second line for the same
        // refusal.
        EXPECT_EQ(trace.lines(), std::vector<std::string>{k.line});
        vst3host::MemoryStream again(saved.data);
        EXPECT_EQ(c->setState(&again), kResultOk);
        EXPECT_EQ(trace.lines().size(), 1u) << "an accepted state traces nothing";
    }
    // The loop's trace objects are gone by now. With no trace collected, a refusal must leave the
    // error output empty.
    testing::internal::CaptureStderr();
    vst3host::MemoryStream cut(state(n + 1));
    EXPECT_EQ(c->setState(&cut), kResultFalse);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A stream without a size that never runs dry: past its bytes it reads zeros.
struct EndlessStream : vst3host::MemoryStream {
    using MemoryStream::MemoryStream;
    // Lets the base class deliver what it has, fills the rest with zeros and reports the full
    // count. A reader that trusted the announced length would therefore get all of it, without a
    // short read to stop it.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        int32 got = 0;
        MemoryStream::read(buffer, numBytes, &got);
        if (got < numBytes) std::memset(static_cast<uint8_t*>(buffer) + got, 0, size_t(numBytes - got));
        delivered += numBytes;
        if (numBytesRead) *numBytesRead = numBytes;
        return kResultOk;
    }
    int64 delivered = 0;
};

TEST_F(ComponentTest, AnUnsizedStateLongerThanAPresetIsRefusedUnread) {
    make();
    Halyard::ParameterProperty* level = c->getPlugin()->getHostParameter(0);
    ASSERT_NE(level, nullptr);
    level->setValue(0.5f);
    // The first length is just one byte over the limit, so the limit is tested at its edge.
    for (int32 length : {Halyard::Halyard_VST3::kMaxUnsizedStateBytes + 1, INT32_MAX}) {
        std::vector<uint8_t> header;
        vst3host::appendInt32(header, length);
        vst3host::appendInt32(header, 2);
        EndlessStream s(header, false);
        qor_test::TraceLines trace;
        EXPECT_EQ(c->setState(&s), kResultFalse) << length;
        // The eight bytes are the length and the program number. The refusal has to come from the
        // length alone, before a chunk is read.
        EXPECT_EQ(s.delivered, 8) << "nothing past the header is read";
        EXPECT_EQ(trace.lines(),
                  std::vector<std::string>{"qor trace: VST3 state refused: " + std::to_string(length) +
                                           " bytes announced by a stream without a size, more than " +
                                           std::to_string(Halyard::Halyard_VST3::kMaxUnsizedStateBytes)});
        EXPECT_FLOAT_EQ(level->getValue(), 0.5f);
    }
}

TEST_F(ComponentTest, HostCallbackReachesTheHandler) {
    make();
    // Without a handler the edit gestures fail and nothing is restarted.
    EXPECT_FALSE(c->Halyard_VST3::beginEdit(0));
    EXPECT_TRUE(c->ioChanged());
    c->setComponentHandler(&handler);
    EXPECT_TRUE(c->Halyard_VST3::beginEdit(1));
    c->Halyard_VST3::performEdit(1, 0.25f);
    EXPECT_TRUE(c->Halyard_VST3::endEdit(1));
    // No such parameter: the gesture fails, and the expected calls below hold no entry for it.
    EXPECT_FALSE(c->Halyard_VST3::beginEdit(999));
    EXPECT_TRUE(c->ioChanged());
    c->notifyParametersChanged();
    EXPECT_TRUE(c->updateDisplay());
    EXPECT_TRUE(c->setLatency(123));
    EXPECT_EQ(c->getLatencySamples(), 123u);
    EXPECT_EQ(c->getTailSamples(), 44100u);
    EXPECT_EQ(c->getHostFormat(), 2);
    // A new latency restarts the component with the latency flag.
    const std::vector<std::string> expected = {"begin 1",
                                               "perform 1 0.25",
                                               "end 1",
                                               "restart 26",
                                               "restart 20",
                                               "unitSelection 0",
                                               "programListChange 1349284724 -1",
                                               "restart 8"};
    // The restart numbers are sums of VST3 flags: 26 is 16 + 8 + 2 for titles, latency and buses,
    // 20 is 16 + 4 for titles and values, and 8 is the latency alone. 1349284724 is 'Plst' in
    // decimal. The calls made before the handler was set have left nothing here.
    EXPECT_EQ(handler.calls, expected);

    handler.calls.clear();
    // The controller's view; the plug-in object waits for process.
    EXPECT_EQ(c->setParamNormalized(1, 0.9), kResultOk);
    EXPECT_EQ(c->getParamNormalized(1), 0.9);
    EXPECT_NE(c->getPlugin()->getHostParameter(1)->getNormalizedValue(), 0.9f);
    // 'Plst' has one step, so 1.0 selects program 1. Unlike an ordinary parameter it reaches the
    // plug-in object at once, without waiting for process.
    EXPECT_EQ(c->setParamNormalized(0x506C7374, 1.0), kResultOk);
    EXPECT_EQ(c->getPlugin()->getProgram(), 1);
    EXPECT_TRUE(c->setLatency(123));  // unchanged: no restart
    // One restart in all, with the flag for changed values, comes out of the three calls above.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});
}

// A host sends a change through process and also tells the controller, and it
// hands a saved state to the controller of a new instance: each time the
// controller answers the host's value, while the plug-in object's own value
// changes only through process or the state.
TEST_F(ComponentTest, ControllerAnswersWhatTheHostSetAndWhatTheStateHolds) {
    Halyard_VST3* a = make();
    a->setComponentHandler(&handler);
    const ParamID bypass = a->getBypassId();
    Halyard::ParameterProperty* flag = a->getPlugin()->findParameterByName("kBypass");
    ASSERT_NE(flag, nullptr);
    ASSERT_EQ(ParamID(flag->hostIndex), bypass);

    // The controller answers 1.0 from here on while the plug-in object stays unbypassed, until the
    // same change arrives through process below.
    ASSERT_EQ(a->setParamNormalized(bypass, 1.0), kResultOk);
    EXPECT_EQ(a->getParamNormalized(bypass), 1.0);
    EXPECT_EQ(flag->getValue(), 0.0f);
    EXPECT_FALSE(a->getPlugin()->isBypassed());
    vst3host::ParameterChanges on;
    on.add(bypass, 0, 1.0);
    ASSERT_EQ(run(64, &on), kResultOk);
    EXPECT_TRUE(a->getPlugin()->isBypassed());
    EXPECT_EQ(a->getParamNormalized(bypass), 1.0);

    // Out-of-range and NaN values are held to 0..1; a dragged control keeps the editor's value.
    const ParamID level = idOf("Level");
    // The NaN row comes last and leaves the controller at 0.0, which the gesture check below
    // relies on.
    const struct { double sent, shown; } values[] = {{0.25, 0.25}, {1.5, 1.0}, {-2.0, 0.0}, {std::nan(""), 0.0}};
    for (const auto& v : values) {
        EXPECT_EQ(a->setParamNormalized(level, v.sent), kResultOk);
        EXPECT_EQ(a->getParamNormalized(level), v.shown) << v.sent;
    }
    // None of the four values has reached the plug-in object.
    EXPECT_FLOAT_EQ(a->getPlugin()->getHostParameter(int32_t(level))->getNormalizedValue(), 0.5f);
    // During the gesture the host's 0.75 is accepted with kResultOk but not shown: the answer
    // stays at the 0.0 from before.
    ASSERT_TRUE(a->Halyard_VST3::beginEdit(int32_t(level)));
    EXPECT_EQ(a->setParamNormalized(level, 0.75), kResultOk);
    EXPECT_EQ(a->getParamNormalized(level), 0.0);
    a->Halyard_VST3::endEdit(int32_t(level));

    vst3host::MemoryStream saved;
    ASSERT_EQ(a->getState(&saved), kResultOk);
    Halyard_VST3* b = make();
    ASSERT_FALSE(b->getPlugin()->isBypassed());
    ASSERT_EQ(b->setParamNormalized(level, 0.9), kResultOk);  // a stale host value the state replaces
    vst3host::MemoryStream stream(saved.data);
    ASSERT_EQ(b->setComponentState(&stream), kResultOk);
    EXPECT_EQ(b->getParamNormalized(bypass), 1.0);
    EXPECT_TRUE(b->getPlugin()->isBypassed());
    // The 0.5 is the plug-in value stored in the state, which has to win over the 0.9 set just
    // before.
    EXPECT_EQ(b->getParamNormalized(level), 0.5);

    // Without a bypass parameter of its own the added list parameter follows the host too; a
    // state that a plug-in object loads without notifying still reaches the controller.
    tableIds = {"Gain"};
    Halyard_VST3* t = make(&makeTablePlugin);
    ASSERT_EQ(t->getBypassId(), Halyard::kMasterBypassId);
    EXPECT_EQ(t->setParamNormalized(Halyard::kMasterBypassId, 1.0), kResultOk);
    EXPECT_EQ(t->getParamNormalized(Halyard::kMasterBypassId), 1.0);
    // A hand-made state for a plug-in with one parameter: length 4, program 0 and the four raw
    // bytes of the float 0.25.
    std::vector<uint8_t> quiet;
    vst3host::appendInt32(quiet, 4);
    vst3host::appendInt32(quiet, 0);
    const float quarter = 0.25f;
    quiet.insert(quiet.end(), reinterpret_cast<const uint8_t*>(&quarter),
                 reinterpret_cast<const uint8_t*>(&quarter) + 4);
    vst3host::MemoryStream quietStream(quiet);
    ASSERT_EQ(t->setComponentState(&quietStream), kResultOk);
    EXPECT_EQ(lastTable->params[0]->getValue(), 0.25f);
    // The controller must pick the value up from the plug-in object after loading, as no
    // notification brings it.
    EXPECT_EQ(t->getParamNormalized(0), 0.25);
}

TEST_F(ComponentTest, SetupProcessingPassesOnlyChangesAndRefuses64Bit) {
    tableIds = {"Gain"};
    make(&makeTablePlugin);
    TablePlugin* p = lastTable;
    ASSERT_NE(p, nullptr);
    // The counters are taken after make(), because setting up the component may already have
    // passed a rate and a block size.
    const int rate = p->rateCalls, block = p->blockCalls;
    // These are the values the component already has, so neither counter may move.
    ProcessSetup same{kRealtime, kSample32, 1024, 44100.0};
    EXPECT_EQ(c->setupProcessing(same), kResultOk);
    EXPECT_EQ(p->rateCalls, rate);
    EXPECT_EQ(p->blockCalls, block);
    ProcessSetup other{kRealtime, kSample32, 256, 48000.0};
    EXPECT_EQ(c->setupProcessing(other), kResultOk);
    EXPECT_EQ(p->getSampleRate(), 48000.0f);
    EXPECT_EQ(p->getBlockSize(), 256);
    // Repeats the rate and block size just accepted, so the 64-bit samples are the one reason to
    // refuse.
    ProcessSetup wide{kRealtime, kSample64, 256, 48000.0};
    EXPECT_EQ(c->setupProcessing(wide), kResultFalse);
    EXPECT_EQ(c->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(c->canProcessSampleSize(kSample32), kResultTrue);
}

TEST_F(ComponentTest, InterfacesUnitsAndProgramAnswers) {
    make();
    void* obj = nullptr;
    for (const FUID* id : {&IUnitInfo::iid, &IProgramListData::iid, &IMidiMapping::iid, &IEditController2::iid,
                           &IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &FUnknown::iid}) {
        ASSERT_EQ(c->queryInterface(id->toTUID(), &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        // A successful query adds a reference, which has to be given back or the component would
        // outlive the test.
        static_cast<FUnknown*>(obj)->release();
    }
    const FUID unknown{1, 2, 3, 4};
    // Any non-null value will do: the failed query must set the pointer to null, and a pointer
    // that was null before could not show it.
    obj = &obj;
    EXPECT_EQ(c->queryInterface(unknown.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    EXPECT_EQ(c->selectUnit(5), kResultFalse);
    // The refused unit is still remembered as the selected one, so the result code and the
    // selection disagree here; selecting 0 puts the root back.
    EXPECT_EQ(c->getSelectedUnit(), 5);
    EXPECT_EQ(c->selectUnit(0), kResultOk);
    String128 value;
    // The attribute is looked up by its name, and another name is refused.
    ASSERT_EQ(c->getProgramInfo(0, 0, "MusicalInstrument", value), kResultOk);
    EXPECT_EQ(narrow(value), "Musical FX|Other");
    EXPECT_EQ(c->getProgramInfo(0, 0, "Other", value), kResultFalse);
    String128 name;
    EXPECT_EQ(c->getProgramName(0x506C7374, 0, name), kResultOk);
    EXPECT_EQ(c->getProgramName(1, 0, name), kResultFalse);
    EXPECT_EQ(c->programDataSupported(0), kResultTrue);
    EXPECT_EQ(c->setKnobMode(0), kResultFalse);
    EXPECT_EQ(c->getControllerClassId(nullptr), kNotImplemented);
}

}  // namespace
}  // namespace vst3test
