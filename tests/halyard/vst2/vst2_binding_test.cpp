/*
 * Drives the VST 2 binding as a host does, through the AEffect record and dispatcher opcodes. What
 * comes back is checked in the host's log of callbacks, in the plug-in object behind the binding,
 * and in the slices the effect recorded while it ran. A test adjusts config and host.config before
 * load() where they shape the loaded effect, calls start() before it processes audio, and may
 * change transport or tempo quantising between blocks. Slices and logged calls pile up, so tests
 * clear them, or note the count, right before the step they measure.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/CSettingStore.h"
#include "tests/support/trace_lines.h"
#include "vst2_fixture.h"

namespace vst2test {
namespace {

constexpr VstInt32 kGlaciateId = 0x51676C63;
constexpr VstInt32 kSecondId = 0x51676C32;

// The second description is a copy of the first with another id and name, so a shell test can tell
// the two apart only by these.
void twoDescriptions(PluginDescriptionList& list) {
    fillPluginDescription(list);
    PluginDescription second = *list.get(0);
    second.uniqueId = kSecondId;
    second.name = "QOR Glaciate Two";
    list.add(second);
}

// The kind is a template parameter so that every variant is a plain function, which entryWith can
// take as a template argument.
template <int32_t Kind>
void describedAs(PluginDescriptionList& list) {
    fillPluginDescription(list);
    list.get(0)->kind = Kind;
    list.get(0)->midiChannels = 16;
}

// Counts the changes a parameter reports.
struct ChangeCounter : Halyard::ParameterChangeListener {
    void parameterChanged(Halyard::IPluginParameter*) override { ++changes; }
    int changes = 0;
};

using Vst2Binding = Vst2Test;

TEST_F(Vst2Binding, EffectRecordOfASingleDescriptionModule) {
    AEffect* e = load();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, kGlaciateId);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numPrograms, 1);
    ASSERT_NE(binding()->getPlugin(), nullptr);
    EXPECT_EQ(e->numParams, binding()->getPlugin()->getHostParameterCount());
    EXPECT_GT(e->numParams, 2);
    // 7797 samples in all. The bypass test reads this same field as the shift it expects.
    EXPECT_EQ(e->initialDelay, 89 + 7708);
    // Compares the whole word, so a flag too many fails as well as a missing one.
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategUnknown);
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 0x00010009);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.text(effGetEffectName), "QOR Glaciate");
    EXPECT_EQ(host.text(effGetVendorString), "Tarnwick");
    EXPECT_EQ(host.text(effGetProductString), "Tarnwick Studio Line");
    // start() has not been called, so these are the values in force straight after loading.
    EXPECT_EQ(binding()->getPlugin()->getSampleRate(), 44100.0f);
    EXPECT_EQ(binding()->getPlugin()->getBlockSize(), 1024);
}

TEST_F(Vst2Binding, WithoutAnEditorTheFlagIsClear) {
    config.editor = false;
    AEffect* e = load();
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks);
    // The pointer only has to be non-null; without an editor the open request is answered with 0.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, &host), 0);
}

TEST_F(Vst2Binding, CanDoAnswers) {
    struct Row {
        vst2host::EntryFunction entry;
        const char* text;
        VstIntPtr expected;
    };
    // The match is exact in case, as "bypass" and "Bypass" show. The MIDI answers depend on the
    // kind in the description, so the same text can give 0 for one entry function and 1 for
    // another.
    const Row rows[] = {
        {entryWith<>, "receiveVstTimeInfo", 1},
        {entryWith<>, "bypass", 1},
        {entryWith<>, "receiveVstEvents", 0},
        {entryWith<>, "receiveVstMidiEvent", 0},
        {entryWith<>, "sendVstMidiEvent", 0},
        {entryWith<>, "Bypass", 0},
        {entryWith<>, "offline", 0},
        {entryWith<describedAs<kPluginKindMidiEffect>>, "receiveVstEvents", 1},
        {entryWith<describedAs<kPluginKindMidiEffect>>, "receiveVstMidiEvent", 1},
        {entryWith<describedAs<kPluginKindInstrument>>, "sendVstMidiEvent", 1},
        {entryWith<describedAs<kPluginKindInstrument>>, "unknown", 0},
    };
    for (const Row& row : rows) {
        load(row.entry);
        char text[64];
        // The dispatcher takes a pointer to writable memory, so the literal is copied into a
        // buffer first.
        strcpy(text, row.text);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, text), row.expected) << row.text;
        host.close();
    }
}

TEST_F(Vst2Binding, MidiKindsAskForMidiOnResumeAndReportChannels) {
    load(entryWith<describedAs<kPluginKindInstrument>>);
    EXPECT_EQ(host.effect()->flags & effFlagsIsSynth, effFlagsIsSynth);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(host.dispatch(effGetNumMidiInputChannels), 16);
    host.start(44100.0f, 512);
    // Asking for MIDI happens once, during start(), and only for kinds that take it; the second
    // half checks that a plain effect stays silent.
    EXPECT_EQ(host.callCount(audioMasterWantMidi), 1u);
    host.close();

    load();
    // Cleared after loading, so the count below covers start() alone.
    host.calls.clear();
    EXPECT_EQ(host.dispatch(effGetNumMidiInputChannels), 0);
    host.start(44100.0f, 512);
    EXPECT_EQ(host.callCount(audioMasterWantMidi), 0u);
}

TEST_F(Vst2Binding, VendorSpecificResetAndWheel) {
    load();
    Effect* effect = lastEffect;
    // Loading may already have reset the effect, so only the difference counts.
    const int resets = effect->resets;
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x734E726B, 0x6B525354), 1);  // 'sNrk', 'kRST'
    EXPECT_EQ(effect->resets, resets + 1);
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744361, 0x57686565, nullptr, 2.5f), 1);   // 'stCa'
    // Both spellings of the wheel code work, and the amount arrives in the float argument with its
    // sign.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744341, 0x57686565, nullptr, -1.0f), 1);  // 'stCA'
    EXPECT_EQ(lastEditor->wheels, (std::vector<float>{2.5f, -1.0f}));
    // Index and value must belong together: the reset's index with the wheel's value is not
    // handled.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x734E726B, 0x57686565), 0);
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0, 0), 0);
    host.close();

    config.editor = false;
    load();
    // The wheel message that returned 1 above returns 0 here, because there is no editor to pass
    // it to.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744361, 0x57686565, nullptr, 1.0f), 0);
}

TEST_F(Vst2Binding, HostChangesAreNotEchoedAndEditorChangesAreReportedOnce) {
    AEffect* e = load();
    Halyard::HalyardOS* plugin = binding()->getPlugin();
    Halyard::ParameterProperty* level = lastEffect->getParameter(0);
    const VstInt32 index = plugin->getHostParameterIndex(level);
    ASSERT_GE(index, 0);
    ChangeCounter counter;
    // Registered with false, so the counter is still 0 when the host's change arrives.
    level->addListener(&counter, false);

    // A value that came from the host reaches listeners once but is not sent back as automation.
    e->setParameter(e, index, 0.25f);
    EXPECT_EQ(host.callCount(audioMasterAutomate), 0u);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.25f);
    EXPECT_EQ(counter.changes, 1);

    // The host answers every report by setting the value back to something else.
    host.onAutomate = [&](VstInt32 i, float) { e->setParameter(e, i, 0.9f); };
    // The answering callback above calls setParameter while the report is still under way. It has
    // to be ignored: otherwise 0.9 would replace 0.75 and the counter would show a second change.
    counter.changes = 0;
    level->setNormalized(0.75f);
    EXPECT_GE(host.callCount(audioMasterAutomate), 1u);
    EXPECT_EQ(host.calls.back().index, index);
    EXPECT_FLOAT_EQ(host.calls.back().opt, 0.75f);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.75f);
    EXPECT_EQ(counter.changes, 1);

    // The plug-in object's own edit report goes out as automation as well.
    const size_t before = host.callCount(audioMasterAutomate);
    // This reports an edit without making one, so the host hears 0.5 while the parameter keeps
    // 0.75.
    plugin->performEdit(index, 0.5f);
    EXPECT_EQ(host.callCount(audioMasterAutomate), before + 1);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.75f);
    // The counter is a local object and the parameter outlives this function, so it must be taken
    // off before returning.
    level->removeListener(&counter);
}

TEST_F(Vst2Binding, SidechainPairDependsOnTheHost) {
    struct Row {
        const char* product;
        VstInt32 version;
        VstInt32 inputs;
    };
    // Only a host named exactly "Cubase", in upper or lower case, with a version below 7000 loses
    // the side-chain pair. "Cubase 5" at 6999 still gets four inputs, so a mere prefix does not
    // match.
    const Row rows[] = {
        {"Cubase", 6999, 2}, {"CUBASE", 7000, 4}, {"cubase", 8000, 4}, {"Cubase 5", 6999, 4}, {"Other Host", 100, 4}};
    config.sidechain = true;
    for (const Row& row : rows) {
        host.config.product = row.product;
        host.config.vendorVersion = row.version;
        AEffect* e = load();
        EXPECT_EQ(e->numInputs, row.inputs) << row.product << " " << row.version;
        EXPECT_EQ(e->numOutputs, 2);
        // Every pin is described, the side-chain pair by name; none past them.
        for (VstInt32 i = 0; i < row.inputs; ++i) {
            VstPinProperties pin{};
            EXPECT_EQ(host.dispatch(effGetInputProperties, i, 0, &pin), 1) << i;
            EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
            EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
            EXPECT_STREQ(pin.label, i < 2 ? "" : "Sidechain") << i;
            EXPECT_STREQ(pin.shortLabel, i < 2 ? "" : "SC") << i;
        }
        VstPinProperties pin{};
        // Valid pin indexes end at inputs - 1; the first one past them is answered with 0.
        EXPECT_EQ(host.dispatch(effGetInputProperties, row.inputs, 0, &pin), 0);
        host.close();
    }
}

TEST_F(Vst2Binding, PinAndParameterPropertiesAreCutToTheirFields) {
    load();
    VstPinProperties pin;
    // Filled with 'x' so that a label left unwritten or without a terminator shows up in the
    // comparison.
    memset(&pin, 'x', sizeof(pin));
    ASSERT_EQ(host.dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "QOR Glaciate");
    EXPECT_EQ(host.dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(host.dispatch(effGetOutputProperties, -1, 0, &pin), 0);

    const VstInt32 index = binding()->getPlugin()->getHostParameterIndex(lastEffect->getParameter(0));
    VstParameterProperties props;
    memset(&props, 'x', sizeof(props));
    ASSERT_EQ(host.dispatch(effGetParameterProperties, index, 0, &props), 1);
    EXPECT_STREQ(props.label, "Output Level");
    // The short label holds 8 bytes: "Output Level" is cut to seven characters, the last one a
    // space, plus the terminator.
    EXPECT_STREQ(props.shortLabel, "Output ");
    EXPECT_EQ(props.displayIndex, index);
    EXPECT_EQ(props.flags, 0);
    // The record was full of 'x', so a zero here shows that fields without a value of their own
    // are cleared too.
    EXPECT_EQ(props.future[0], 0);
    EXPECT_EQ(host.text(effGetParamName, index), "Lvl");
    EXPECT_EQ(host.text(effGetParamLabel, index), "dB");
    EXPECT_EQ(host.dispatch(effCanBeAutomated, index), 1);
}

TEST_F(Vst2Binding, HostIndexesAndSizesOutOfRangeAreIgnored) {
    AEffect* e = load();
    // One below the range, the first one past it, and the largest integer, which would overflow if
    // anything were added to it.
    for (VstInt32 index : {-1, e->numParams, std::numeric_limits<VstInt32>::max()}) {
        char text[80];
        memset(text, 'x', sizeof(text));
        host.dispatch(effGetParamDisplay, index, 0, text);
        // The buffer must be set to an empty string, since a host would otherwise show whatever it
        // held before.
        EXPECT_EQ(text[0], 0) << index;
        VstParameterProperties props{};
        EXPECT_EQ(host.dispatch(effGetParameterProperties, index, 0, &props), 0);
        EXPECT_EQ(host.dispatch(effCanBeAutomated, index), 0);
        // The write is dropped without a callback, and reading the same index gives 0 and not the
        // value just sent.
        e->setParameter(e, index, 1.0f);
        EXPECT_EQ(e->getParameter(e, index), 0.0f);
    }
    EXPECT_EQ(host.callCount(audioMasterAutomate), 0u);
    char data[4] = {};
    // A negative size and a null pointer are each refused before any data is looked at.
    EXPECT_EQ(host.dispatch(effSetChunk, 1, -1, data), 0);
    EXPECT_EQ(host.dispatch(effSetChunk, 1, 16, nullptr), 0);
    VstEvents events{};
    // A negative event count means no events; the call is still answered with 1.
    events.numEvents = -5;
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, &events), 1);
    EXPECT_TRUE(binding()->pendingMidiEvents().empty());

    // A long program name comes back cut to the host's 24 bytes.
    char name[] = "A program name far longer than twenty-four bytes";
    host.dispatch(effSetProgramName, 0, 0, name);
    char out[64];
    memset(out, 'x', sizeof(out));
    host.dispatch(effGetProgramName, 0, 0, out);
    // The field is 24 bytes, so at most 23 characters and the terminator. Byte 24 is the first one
    // past it and must keep its 'x'.
    EXPECT_LE(strlen(out), 23u);
    EXPECT_EQ(out[24], 'x');
}

TEST_F(Vst2Binding, ChunksRoundTripAndUpdateTheDisplay) {
    AEffect* e = load();
    const VstInt32 index = binding()->getPlugin()->getHostParameterIndex(lastEffect->getParameter(0));
    e->setParameter(e, index, 0.3f);
    const std::vector<uint8_t> chunk = host.getChunk(true);
    ASSERT_FALSE(chunk.empty());
    e->setParameter(e, index, 0.8f);
    // An accepted chunk is answered with its size in bytes, a refused one with 0.
    EXPECT_EQ(host.setChunk(chunk, true), static_cast<VstIntPtr>(chunk.size()));
    EXPECT_NEAR(e->getParameter(e, index), 0.3f, 1e-6);
    // Exactly one display update per load, however many parameters the chunk changes.
    EXPECT_EQ(host.callCount(audioMasterUpdateDisplay), 1u);

    // Garbage changes nothing and is answered with 0, as a bank chunk too.
    std::vector<uint8_t> garbage(37, 0xA5);
    EXPECT_EQ(host.setChunk(garbage, true), 0);
    EXPECT_EQ(host.setChunk(garbage, false), 0);
    EXPECT_NEAR(e->getParameter(e, index), 0.3f, 1e-6);
}

TEST_F(Vst2Binding, RefusedChunkTracesOneLineNamingWhy) {
    AEffect* e = load();
    (void)e;
    // Builds a well-formed store that still cannot be loaded: either FX_DATA is absent, or it is
    // there with 12 bytes the effect refuses.
    const auto store = [](bool withData) {
        CSettingStore s;
        if (withData) {
            const uint8_t junk[12] = {1, 2, 3};
            s.addData("FX_DATA", junk, sizeof junk);
        } else {
            s.addString("PRESET_NAME", "x");
        }
        const uint8_t* blob = nullptr;
        int32_t size = 0;
        s.serialize(&blob, &size);
        // Copies the blob while the store that produced it is still in scope.
        return std::vector<uint8_t>(blob, blob + size);
    };
    // The cases fail one stage later each time: the bytes are no store, the store lacks its entry,
    // the effect refuses the entry. Each stage has its own line.
    const struct {
        std::vector<uint8_t> chunk;
        const char* line;
    } cases[] = {
        {std::vector<uint8_t>(37, 0xA5), "qor trace: chunk refused: 37 bytes are no setting store"},
        {store(false), "qor trace: chunk refused: no FX_DATA entry"},
        {store(true), "qor trace: chunk refused: Glaciate refused its 12 bytes of FX_DATA"},
    };
    const std::vector<uint8_t> good = host.getChunk(true);
    for (const auto& c : cases) {
        for (bool preset : {true, false}) {
            // Created anew for every pass, so a line from the case before cannot be counted.
            qor_test::TraceLines trace;
            EXPECT_EQ(host.setChunk(c.chunk, preset), 0);
            EXPECT_EQ(trace.lines(), std::vector<std::string>{c.line}) << c.line;
            EXPECT_EQ(host.setChunk(good, preset), static_cast<VstIntPtr>(good.size()));
            // Still the one line of the refused chunk, after the good one went through.
            EXPECT_EQ(trace.lines().size(), 1u) << "an accepted chunk traces nothing";
        }
    }
    // Off: nothing, and no file appears.
    testing::internal::CaptureStderr();
    // The trace objects are gone by now, so the same refusal must write nothing to stderr.
    EXPECT_EQ(host.setChunk(cases[0].chunk, true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct Block {
    // Left and right get different levels so that swapped or doubled channels can be told apart.
    // The outputs start as NaN, so a frame the plug-in never writes stays visible.
    explicit Block(int32_t frames, float left = 0.5f, float right = 0.25f)
        : inL(frames, left), inR(frames, right), outL(frames, std::nanf("")), outR(frames, std::nanf("")) {}
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    std::vector<float> inL, inR, outL, outR;
    // The pointers are set again on every call, so they always match the vectors of this very
    // object.
    float** inputs() {
        in[0] = inL.data();
        in[1] = inR.data();
        return in;
    }
    float** outputs() {
        out[0] = outL.data();
        out[1] = outR.data();
        return out;
    }
};

TEST_F(Vst2Binding, MonoInputFeedsBothSides) {
    load();
    host.start(44100.0f, 512);
    VstSpeakerArrangement mono{};
    mono.type = kSpeakerArrMono;
    mono.numChannels = 1;
    // The input arrangement travels in the value argument as a pointer; the pointer argument would
    // carry the output arrangement and is null here.
    EXPECT_EQ(host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), nullptr), 1);
    EXPECT_EQ(binding()->getInputChannelCount(), 1);
    // The plug-in side keeps two channels although the host feeds one, which leaves room to copy
    // the mono signal to the right.
    EXPECT_EQ(binding()->inputBuffer().channelCount, 2u);
    VstSpeakerArrangement huge{};
    // An absurd channel count is capped at 48 and not used as a size to allocate.
    huge.numChannels = 1 << 30;
    host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&huge), nullptr);
    EXPECT_EQ(binding()->inputBuffer().channelCount, 48u);
    // Back to mono, since the cap check above changed the arrangement.
    host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), nullptr);
    lastEffect->slices.clear();
    Block block(512);
    host.process(block.inputs(), block.outputs(), 512);
    ASSERT_FALSE(lastEffect->slices.empty());
    EXPECT_FLOAT_EQ(lastEffect->slices[0].left0, 0.5f);
    // The block holds 0.25 in its right input, so 0.5 proves that the left channel was used for
    // both sides.
    EXPECT_FLOAT_EQ(lastEffect->slices[0].right0, 0.5f);
}

// An input arrangement without the side-chain pins is refused: the pins stay and
// the side-chain pair still reaches the effect, not the main input in its place.
TEST_F(Vst2Binding, AnInputArrangementShortOfTheSidechainIsRefused) {
    config.sidechain = true;
    host.config.product = "Other Host";
    AEffect* e = load();
    ASSERT_EQ(e->numInputs, 4);
    host.start(44100.0f, 512);
    // Each count is below the four pins of main and side-chain pair, so each is refused and the
    // pin count stays 4.
    for (VstInt32 channels : {1, 2, 3}) {
        VstSpeakerArrangement proposal{};
        proposal.type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        proposal.numChannels = channels;
        EXPECT_EQ(host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&proposal), nullptr), 0);
        EXPECT_EQ(binding()->getInputChannelCount(), 4) << channels;
    }
    // Main and side-chain levels differ, so a side-chain buffer fed from the main input would read
    // 0.5.
    std::vector<float> main(512, 0.5f), side(512, 0.25f), outL(512), outR(512);
    float* in[4] = {main.data(), main.data(), side.data(), side.data()};
    float* out[2] = {outL.data(), outR.data()};
    lastEffect->slices.clear();
    host.process(in, out, 512);
    ASSERT_FALSE(lastEffect->slices.empty());
    EXPECT_FLOAT_EQ(lastEffect->slices[0].left0, 0.5f);
    EXPECT_FLOAT_EQ(lastEffect->slices[0].sideLeft0, 0.25f);

    // All four channels are taken.
    VstSpeakerArrangement four{};
    four.type = kSpeakerArrUserDefined;
    four.numChannels = 4;
    EXPECT_EQ(host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&four), nullptr), 1);
}

TEST_F(Vst2Binding, ALongerBlockRunsInPiecesAndIsOutputWhole) {
    load();
    host.start(44100.0f, 512);
    // Four times the block size set by start(), so the binding has to split it.
    Block block(2048);
    host.process(block.inputs(), block.outputs(), 2048);
    EXPECT_EQ(binding()->getPlugin()->getBlockSize(), 512) << "the host's block size stays";
    for (int i = 0; i < 2048; ++i) {
        // The outputs began as NaN; any left over marks a piece that was skipped or written to the
        // wrong place.
        ASSERT_FALSE(std::isnan(block.outL[i])) << i;
        ASSERT_FALSE(std::isnan(block.outR[i])) << i;
    }
}

TEST_F(Vst2Binding, ProcessingAllocatesNothingOnceTheBlockSizeIsSet) {
    AEffect* e = load();
    host.start(48000.0f, 512);
    Halyard::HalyardOS* plugin = binding()->getPlugin();
    const VstInt32 index = plugin->getHostParameterIndex(lastEffect->getParameter(0));
    host.config.timeFlags = 0;
    // The test's own logs grow while the block runs, so they are given room beforehand; otherwise
    // their allocations would be counted against the plug-in.
    host.calls.reserve(1 << 16);
    lastEffect->slices.reserve(4096);
    // Up to the set size, then longer host blocks; the last ones with a host
    // change waiting for a quantised boundary.
    const int32_t sizes[] = {1, 64, 511, 512, 513, 2048, 5000, 512, 4096};
    for (size_t k = 0; k < std::size(sizes); ++k) {
        const int32_t frames = sizes[k];
        // From the eighth size on, one host change is waiting when the block begins, so applying
        // it falls inside the counted region as well.
        if (k == 7) {
            plugin->setQuantizeIndex(2);
            e->setParameter(e, index, 0.2f);
        }
        // Allocates its vectors before counting starts. Clearing the slices keeps their reserved
        // memory.
        Block block(frames);
        lastEffect->slices.clear();
        long counted = 0;
        {
            // Counts only while this scope is open, so the total is read before it closes.
            qor_test::CountAllocations count;
            host.process(block.inputs(), block.outputs(), frames);
            counted = count.count();
        }
        EXPECT_EQ(counted, 0) << frames << " frames";
        // Catches both NaN left from the fill and values that ran away in processing.
        for (int32_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(block.outL[i])) << frames << " at " << i;
    }
    EXPECT_EQ(plugin->getBlockSize(), 512);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.2f);
    plugin->setQuantizeIndex(-1);
}

TEST_F(Vst2Binding, PreferredSlicesAndTheirPositions) {
    load();
    host.config.tempo = 100.0;
    host.start(44100.0f, 512);
    host.setPosition(1000.0);
    lastEffect->slices.clear();
    Block block(512);
    host.process(block.inputs(), block.outputs(), 512);
    const auto& slices = lastEffect->slices;
    // At 44.1 kHz a slice is 44 frames, the whole samples in a millisecond: 11 × 44 = 484, and the
    // twelfth slice takes the remaining 28.
    ASSERT_EQ(slices.size(), 12u);
    // Sample 1000 is about 22.7 ms in, which at 100 beats a minute is about 0.038 quarter notes.
    const double ppq0 = 1000.0 / 44100.0 * 100.0 / 60.0;
    const double beatsPerSlice = 44.0 / (60.0 / 100.0f * 44100.0f);
    for (size_t k = 0; k < slices.size(); ++k) {
        EXPECT_EQ(slices[k].frames, k < 11 ? 44 : 28) << k;
        // Sample positions are whole numbers and compare exactly; slice 11 starts at 1000 + 484 =
        // 1484.
        EXPECT_DOUBLE_EQ(slices[k].samplePosition, 1000.0 + 44.0 * static_cast<double>(k)) << k;
        EXPECT_NEAR(slices[k].musicalPosition, ppq0 + beatsPerSlice * static_cast<double>(k), 1e-9) << k;
        EXPECT_FLOAT_EQ(slices[k].tempo, 100.0f);
    }
}

TEST_F(Vst2Binding, WithoutTimeInformationTheTempoIs120) {
    host.config.timeInfo = false;
    load();
    host.start(44100.0f, 512);
    lastEffect->slices.clear();
    // Two slices of 44 frames, enough to see the position move on.
    Block block(88);
    host.process(block.inputs(), block.outputs(), 88);
    ASSERT_EQ(lastEffect->slices.size(), 2u);
    EXPECT_FLOAT_EQ(lastEffect->slices[0].tempo, 120.0f);
    // With no time from the host the position counts from 0 by the frames processed.
    EXPECT_DOUBLE_EQ(lastEffect->slices[1].samplePosition, 44.0);
    // At 120 beats a minute a beat lasts half a second, or 22050 samples, so the second slice
    // starts at about 0.002 beats.
    EXPECT_NEAR(lastEffect->slices[1].musicalPosition, 44.0 / (0.5 * 44100.0), 1e-12);
    EXPECT_FLOAT_EQ(binding()->getTempo(), 120.0f);
}

TEST_F(Vst2Binding, MidiEventsAreCollectedAndHandedOverAtTheNextBlock) {
    load();
    host.start(44100.0f, 512);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(note);
    note.deltaFrames = 17;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    char dump[4] = {static_cast<char>(0xF0), 1, 2, static_cast<char>(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(sysex);
    sysex.dumpBytes = 4;
    sysex.sysexDump = dump;
    VstEvents events{};
    events.numEvents = 2;
    // The system-exclusive event comes first, so this also shows that skipping it does not lose
    // the note behind it.
    events.events[0] = reinterpret_cast<VstEvent*>(&sysex);
    events.events[1] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, &events), 1);

    const auto& pending = binding()->pendingMidiEvents();
    // Events wait here between the dispatcher call and the next block; the system-exclusive one is
    // not kept.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].sampleOffset, 17);
    EXPECT_EQ(pending[0].status, 0x90);
    EXPECT_EQ(pending[0].data1, 60);
    EXPECT_EQ(pending[0].data2, 100);
    EXPECT_EQ(pending[0].kind, 0x90);
    // The velocity is scaled by 127, so 100 becomes about 0.787. The raw byte stays in data2.
    EXPECT_FLOAT_EQ(pending[0].velocity, 100.0f / 127.0f);
    EXPECT_EQ(pending[0].note, 0);

    Block block(64);
    host.process(block.inputs(), block.outputs(), 64);
    // The block has taken the events, so none is delivered again with the next one.
    EXPECT_TRUE(binding()->pendingMidiEvents().empty());
}

TEST_F(Vst2Binding, BypassDelaysTheInputByTheReportedLatency) {
    AEffect* e = load();
    host.start(44100.0f, 512);
    EXPECT_EQ(host.dispatch(effSetBypass, 0, 1), 1);
    EXPECT_TRUE(binding()->getPlugin()->isBypassed());
    // Has to be longer than the delay of 7797 frames: 12000 leaves 4203 frames of delayed input to
    // compare.
    const vst2host::Audio in = vst2host::makeNoise(7, 0.5f, 44100.0, 12000, 2);
    const vst2host::Audio out = host.render(in, 512);
    const size_t delay = static_cast<size_t>(e->initialDelay);
    ASSERT_EQ(out.frames(), in.frames());
    // Bypass still honours the latency the host compensates for: silence for the first 7797
    // frames, then output frame 7797 equals input frame 0, and so on.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in.frames(); ++i)
            ASSERT_FLOAT_EQ(out.channels[c][i], i < delay ? 0.0f : in.channels[c][i - delay]) << c << " " << i;
}

TEST_F(Vst2Binding, ShellEnumeratesItsDescriptions) {
    host.config.canDo["shellCategory"] = 1;
    // A host that knows shells and names no id gets the shell itself: a record with id 0 and no
    // plug-in object.
    host.config.currentId = 0;
    AEffect* e = load(entryWith<twoDescriptions>);
    EXPECT_EQ(binding()->getPlugin(), nullptr);
    EXPECT_EQ(e->uniqueID, 0);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategShell);
    struct Step {
        VstIntPtr id;
        const char* name;
    };
    // The list ends with id 0 and an empty name, after which the next request starts over at the
    // first entry.
    const Step steps[] = {
        {kGlaciateId, "QOR Glaciate"}, {kSecondId, "QOR Glaciate Two"}, {0, ""}, {kGlaciateId, "QOR Glaciate"}};
    for (const Step& step : steps) {
        char name[64];
        memset(name, 'x', sizeof(name));
        EXPECT_EQ(host.dispatch(effShellGetNextPlugin, 0, 0, name), step.id);
        EXPECT_STREQ(name, step.name);
    }
    // Asked again after the listing, the category is that of an ordinary effect and no longer the
    // shell's.
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategUnknown);
    e->setParameter(e, 0, 0.5f);  // ignored without a plug-in object
    host.close();

    // The host then asks for the second one.
    host.config.currentId = kSecondId;
    // The wanted id is read while loading, so it has to be set before this call.
    e = load(entryWith<twoDescriptions>);
    ASSERT_NE(binding()->getPlugin(), nullptr);
    EXPECT_EQ(e->uniqueID, kSecondId);
    EXPECT_EQ(host.text(effGetEffectName), "QOR Glaciate Two");
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategUnknown);
    host.close();

    // A host without shell support gets the first description.
    host.config.canDo.clear();
    // The host's current id still names the second description, but without shell support it is
    // not asked for and the first one is loaded.
    e = load(entryWith<twoDescriptions>);
    EXPECT_EQ(e->uniqueID, kGlaciateId);
    EXPECT_NE(binding()->getPlugin(), nullptr);
}

// The block frame at which the effect first ran with that level; -1 when
// never. The slices must cover the block.
int32_t firstFrameAtLevel(const std::vector<Effect::Slice>& slices, float level) {
    // Adds up slice lengths, so the result is the start of the first slice with that level,
    // accurate only to slice borders.
    int32_t frame = 0, found = -1;
    for (const Effect::Slice& s : slices) {
        if (found < 0 && std::fabs(s.level - level) < 1e-6f) found = frame;
        frame += s.frames;
    }
    // Fails when slices are missing or left over from another block, which would shift the frame
    // found; the tests use blocks of 64 and 512 only.
    EXPECT_TRUE(frame == 64 || frame == 512) << frame;
    return found;
}

TEST_F(Vst2Binding, TempoQuantisedChangesWaitForTheBlock) {
    config.millisecondSlices = false;
    AEffect* e = load();
    // 32768 × 60 / 120 = 16384, a whole number, so the boundary falls on a frame without rounding.
    host.start(32768.0f, 512);  // a quarter note at 120 BPM is 16384 samples, exactly
    Halyard::HalyardOS* plugin = binding()->getPlugin();
    const VstInt32 index = plugin->getHostParameterIndex(lastEffect->getParameter(0));
    plugin->setQuantizeIndex(2);  // quarter notes
    ASSERT_EQ(plugin->getQuantizeIndex(), 2);

    // Transport stopped: due at the first frame of the next block.
    host.config.timeFlags = 0;
    e->setParameter(e, index, 0.2f);
    // With quantising on, setParameter only queues the change, so reading back still gives the old
    // value.
    EXPECT_NE(e->getParameter(e, index), 0.2f);
    lastEffect->slices.clear();
    Block block(64);
    host.process(block.inputs(), block.outputs(), 64);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.2f);
    // The effect's level is twice the normalised value, so 0.2 shows up as 0.4 and, further down,
    // 0.6 as 1.2.
    EXPECT_EQ(firstFrameAtLevel(lastEffect->slices, 0.4f), 0);

    // Playing, with a quarter-note boundary 100 frames in.
    host.config.timeFlags = kVstTransportPlaying;
    // Starts at sample 16284, so the boundary at 16384 comes 100 frames into the block.
    host.setPosition(16384.0 - 100.0);
    e->setParameter(e, index, 0.6f);
    lastEffect->slices.clear();
    Block second(512);
    host.process(second.inputs(), second.outputs(), 512);
    // The old level must hold up to the boundary; the new one may not apply from the start of the
    // block.
    EXPECT_FLOAT_EQ(lastEffect->slices[0].level, 0.4f);
    // 100 is no multiple of a fixed slice length, so the block has to be cut exactly at the
    // boundary.
    EXPECT_EQ(firstFrameAtLevel(lastEffect->slices, 1.2f), 100);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.6f);
    // The delayed change still counts as the host's own and is not reported back when the block
    // applies it.
    EXPECT_EQ(host.callCount(audioMasterAutomate), 0u);
    plugin->setQuantizeIndex(-1);
}

TEST_F(Vst2Binding, AnEditorChangeWhileTheBlockAppliesQuantisedChangesIsReported) {
    config.millisecondSlices = false;
    AEffect* e = load();
    host.start(44100.0f, 64);
    Halyard::HalyardOS* plugin = binding()->getPlugin();
    Halyard::ParameterProperty* level = lastEffect->getParameter(0);
    Halyard::ParameterProperty* tone = lastEffect->getParameter(1);
    const VstInt32 levelIndex = plugin->getHostParameterIndex(level);
    const VstInt32 toneIndex = plugin->getHostParameterIndex(tone);
    ASSERT_GE(toneIndex, 0);
    plugin->setQuantizeIndex(2);
    host.config.timeFlags = 0;

    // While the audio thread applies the host's change, the editor's thread moves another control.
    struct EditorMove : Halyard::ParameterChangeListener {
        void parameterChanged(Halyard::IPluginParameter*) override {
            // Runs on the first call only. Joining at once places the other thread's change inside
            // the moment when the host's change is being applied, so muting reports for all
            // threads during that time would lose it.
            if (moves++ == 0) std::thread([this] { tone->setNormalized(0.8f); }).join();
        }
        Halyard::ParameterProperty* tone = nullptr;
        int moves = 0;
    } move;
    move.tone = tone;
    level->addListener(&move, false);
    e->setParameter(e, levelIndex, 0.2f);
    Block block(64);
    host.process(block.inputs(), block.outputs(), 64);
    // The listener lives on this function's stack, so it has to come off before it goes out of
    // scope.
    level->removeListener(&move);

    ASSERT_EQ(move.moves, 1);
    // One report, not two: the host's change to the first control stays silent while the one made
    // on the other thread goes out.
    ASSERT_EQ(host.callCount(audioMasterAutomate), 1u) << "the editor's change alone goes to the host";
    EXPECT_EQ(host.calls.back().index, toneIndex);
    EXPECT_FLOAT_EQ(host.calls.back().opt, 0.8f);
    EXPECT_FLOAT_EQ(e->getParameter(e, levelIndex), 0.2f);
    plugin->setQuantizeIndex(-1);
}

TEST_F(Vst2Binding, AChunkLoadDropsQuantisedChangesStillWaiting) {
    AEffect* e = load();
    host.start(44100.0f, 512);
    Halyard::HalyardOS* plugin = binding()->getPlugin();
    const VstInt32 index = plugin->getHostParameterIndex(lastEffect->getParameter(0));
    // Set while quantising is off, so it applies at once and the chunk stores 0.3.
    e->setParameter(e, index, 0.3f);
    const std::vector<uint8_t> chunk = host.getChunk(true);
    plugin->setQuantizeIndex(2);
    // Only queued: it is still waiting when the chunk is loaded.
    e->setParameter(e, index, 0.9f);
    host.setChunk(chunk, true);
    Block block(64);
    host.process(block.inputs(), block.outputs(), 64);
    // Had the queue survived the load, this block would have put 0.9 over the restored 0.3.
    EXPECT_NEAR(e->getParameter(e, index), 0.3f, 1e-6);
    // Later changes pass again.
    e->setParameter(e, index, 0.7f);
    host.process(block.inputs(), block.outputs(), 64);
    EXPECT_FLOAT_EQ(e->getParameter(e, index), 0.7f);
    plugin->setQuantizeIndex(-1);
}

}  // namespace
}  // namespace vst2test
