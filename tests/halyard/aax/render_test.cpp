#include <cmath>

#include "aax_fixture.h"
#include "allocation_counter.h"

namespace aaxfx {
namespace {

// Steps through 1024 distinct levels before repeating, because 37 and 1024 share no factor, so a
// delay that is off by a few frames shows. At the default scale k = 1 gives 37/4096 - 0.125 =
// -0.11597, and the range is -0.125 to about 0.1248. The levels are whole multiples of 1/4096, so
// a gain of 0.5 leaves them exact and the tests can compare without a tolerance.
std::vector<float> ramp(int n, float scale = 1.0f / 4096.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[size_t(k)] = float((k * 37) % 1024) * scale - 0.125f;
    return v;
}

class RenderTest : public AaxTest {
protected:
    void SetUp() override {
        AaxTest::SetUp();
        // The list is a global that outlives a test, so pointers to an earlier test's effects are
        // dropped here.
        processOrder.clear();
    }
    // Null when the plug-in holds another kind of effect; the cast succeeds because this module's
    // createInsertFX makes a RecordingEffect.
    static RecordingEffect* effectOf(aaxhost::Instance& i) {
        return dynamic_cast<RecordingEffect*>(pluginOf(i)->getEffect());
    }
    // One render call of n frames through the instance's own procedure.
    static void render(aaxhost::Instance& i, std::vector<float*> in, std::vector<float*> out, int n) {
        // The lists hold bare pointers, so the caller's buffers have to live through the call and
        // hold n frames each.
        i.setBlock(std::move(in), std::move(out), n);
        aaxhost::Instance::render(i.component().proc, {&i});
    }
};

TEST_F(RenderTest, TransportBecomesTheContextsTiming) {
    aaxhost::Instance& i = instance(kStereo);
    i.transport.location = 88200;
    i.transport.tempo = 120.0;
    i.transport.playing = true;
    i.transport.numerator = 3;
    i.transport.denominator = 8;
    std::vector<float> l(64), r(64), ol(64), orr(64);
    render(i, {l.data(), r.data()}, {ol.data(), orr.data()}, 64);
    RecordingEffect* fx = effectOf(i);
    ASSERT_EQ(fx->calls.size(), 1u);
    const Halyard::TransportInfo& t = fx->calls[0].transport;
    EXPECT_DOUBLE_EQ(t.samplePosition, 88200.0);
    // At 120 beats a minute and 44100 Hz a beat lasts 22050 samples, so 88200 samples are exactly
    // 4 beats.
    EXPECT_DOUBLE_EQ(t.musicalPosition, 4.0);
    EXPECT_DOUBLE_EQ(t.barStart, 0.0);
    // Right on a beat, the distance to the next one is a whole beat, not 0.
    EXPECT_EQ(t.samplesToNextBeat, 22050);
    EXPECT_FLOAT_EQ(t.tempo, 120.0f);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.timeSignatureNumerator, 3);
    EXPECT_EQ(t.timeSignatureDenominator, 8);
    EXPECT_FALSE(t.transportChanged || t.cycleActive || t.recording || t.automationWriting || t.automationReading);
}

// A negative location counts as 0 while the host's tempo is still used. With no transport, or a
// failing one, the position is 0 and the tempo falls back to 10. The meter is 4/4 in all three
// cases.
TEST_F(RenderTest, MissingOrOddTransportFallsBack) {
    struct Case {
        const char* what;
        bool node, fail;
        int64_t location;
        double position;
        float tempo;
    } cases[] = {
        {"negative location", true, false, -5000, 0.0, 120.0f},
        {"no transport", false, false, 44100, 0.0, 10.0f},
        {"failing transport", true, true, 44100, 0.0, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aaxhost::Instance& i = instance(kStereo);
        i.transport.location = c.location;
        i.transport.fail = c.fail;
        if (!c.node) i.transportNode.transport = nullptr;
        std::vector<float> l(32), r(32), ol(32), orr(32);
        render(i, {l.data(), r.data()}, {ol.data(), orr.data()}, 32);
        ASSERT_EQ(effectOf(i)->calls.size(), 1u);
        const Halyard::TransportInfo& t = effectOf(i)->calls[0].transport;
        EXPECT_DOUBLE_EQ(t.samplePosition, c.position);
        EXPECT_DOUBLE_EQ(t.musicalPosition, 0.0);
        EXPECT_FLOAT_EQ(t.tempo, c.tempo);
        // Constrains just the case without a node: there nothing may be reported as playing.
        EXPECT_FALSE(t.playing && !c.node);
        EXPECT_EQ(t.timeSignatureNumerator, 4);
        EXPECT_EQ(t.timeSignatureDenominator, 4);
    }
}

TEST_F(RenderTest, SidechainChannelIsTheSecondInputBus) {
    fake::config.sidechain = true;
    // The flag is what hasSidechainInput answers, so it is set before the effect is described and
    // the instance made.
    describe();
    aaxhost::Instance& i = instance(kStereo);
    // An index into the input list below: 0 is left, 1 is right, 2 the side-chain. Its single
    // channel feeds both sides, hence 0.5 twice.
    i.sidechainIndex = 2;
    std::vector<float> l(16, 0.125f), r(16, 0.25f), side(16, 0.5f), ol(16), orr(16);
    render(i, {l.data(), r.data(), side.data()}, {ol.data(), orr.data()}, 16);
    ASSERT_EQ(effectOf(i)->calls.size(), 1u);
    EXPECT_EQ(effectOf(i)->calls[0].sideLeft, 0.5f);
    EXPECT_EQ(effectOf(i)->calls[0].sideRight, 0.5f);

    // Without a connected side-chain the main input stands in.
    aaxhost::Instance& j = instance(kStereo);
    // Index 0 means not connected, even though a third buffer is passed; the effect then sees
    // 0.125 and 0.25 from the main pair.
    j.sidechainIndex = 0;
    render(j, {l.data(), r.data(), side.data()}, {ol.data(), orr.data()}, 16);
    ASSERT_EQ(effectOf(j)->calls.size(), 1u);
    EXPECT_EQ(effectOf(j)->calls[0].sideLeft, 0.125f);
    EXPECT_EQ(effectOf(j)->calls[0].sideRight, 0.25f);
}

// Output is the input at the instance's gain, delayed by its reported latency.
void expectDelayed(const std::vector<float>& in, const float* out, int latency, float gain, int from) {
    // The start frame has to be at least the latency, or the unsigned index k - latency would
    // wrap. With a latency of 3 and a start of 3, out[3] is held against in[0] * gain. The
    // comparison is exact and stops at the first mismatch, so a shifted block gives one failure
    // instead of thousands.
    for (size_t k = size_t(from); k < in.size(); ++k)
        if (out[k] != in[k - size_t(latency)] * gain) {
            ADD_FAILURE() << "frame " << k << ": " << out[k] << " instead of " << in[k - size_t(latency)] * gain;
            return;
        }
}

TEST_F(RenderTest, MonoToStereoFeedsBothSides) {
    aaxhost::Instance& i = instance(kMonoToStereo);
    ASSERT_FALSE(i.latencies.empty());
    // The latency may be reported more than once, and the last report counts. The assertion above
    // comes first because back() on an empty vector is undefined.
    const int latency = i.latencies.back();
    const std::vector<float> in = ramp(2048);
    std::vector<float> ol(2048), orr(2048);
    render(i, {const_cast<float*>(in.data())}, {ol.data(), orr.data()}, 2048);
    expectDelayed(in, ol.data(), latency, 1.0f, latency);
    expectDelayed(in, orr.data(), latency, 1.0f, latency);
}

// A gain of 0.5 run twice over the single output channel would leave 0.25 of the input, which the
// exact comparison at the end catches.
TEST_F(RenderTest, MonoOutputAppliesItsGainOnce) {
    aaxhost::Instance& i = instance(kMono);
    ASSERT_FALSE(i.latencies.empty());
    const int latency = i.latencies.back();
    ASSERT_GT(latency, 0);
    ASSERT_EQ(i.update("_kOutputGain", 0.25), AAX_SUCCESS);  // 0.5 on a 0..2 range
    ASSERT_FLOAT_EQ(pluginOf(i)->findParameterByName("_kOutputGain")->getValue(), 0.5f);
    // Let the gain glide to its target, then compare a whole block.
    std::vector<float> settle(8192, 0.0f), settleOut(8192);
    render(i, {settle.data()}, {settleOut.data()}, 8192);
    const std::vector<float> in = ramp(4096);
    std::vector<float> out(4096 + 1, 7.0f);
    render(i, {const_cast<float*>(in.data())}, {out.data()}, 4096);
    expectDelayed(in, out.data(), latency, 0.5f, latency);
    EXPECT_EQ(out[4096], 7.0f) << "only the call's frames are written";
}

// Instance a takes 4096 frames in one call, b the same frames as four host calls with the location
// moved by hand. Equal output, sample for sample, shows that state such as the delay line carries
// across the seams between slices just as it does between calls.
TEST_F(RenderTest, LongCallRunsInSlicesOfAtMost1024) {
    for (Component component : {kMono, kStereo}) {
        SCOPED_TRACE(component);
        aaxhost::Instance& a = instance(component);
        aaxhost::Instance& b = instance(component);
        for (aaxhost::Instance* x : {&a, &b}) {
            x->transport.location = 1000;
            x->transport.playing = true;
        }
        const std::vector<float> l = ramp(4096), r = ramp(4096, 1.0f / 8192.0f);
        std::vector<float> al(4096), ar(4096), bl(4096), br(4096);
        const bool mono = component == kMono;
        // Gives pointers into the shared input from frame `at` on. A mono component gets one
        // channel, so the right-hand buffers stay out of its run.
        auto ins = [&](size_t at) {
            return mono ? std::vector<float*>{const_cast<float*>(l.data() + at)}
                        : std::vector<float*>{const_cast<float*>(l.data() + at), const_cast<float*>(r.data() + at)};
        };
        auto outs = [&](std::vector<float>& x, std::vector<float>& y, size_t at) {
            return mono ? std::vector<float*>{x.data() + at} : std::vector<float*>{x.data() + at, y.data() + at};
        };
        render(a, ins(0), outs(al, ar, 0), 4096);
        for (size_t at = 0; at < 4096; at += 1024) {
            b.transport.location = int64_t(1000 + at);
            render(b, ins(at), outs(bl, br, at), 1024);
        }
        EXPECT_EQ(al, bl);
        if (!mono) {
            EXPECT_EQ(ar, br);
        }
        const auto& calls = effectOf(a)->calls;
        ASSERT_EQ(calls.size(), 4u);
        for (size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].frames, 1024);
            // The host's location stays at 1000 for the whole of a's call, so the later slices
            // depend on the position being advanced: 1000, 2024, 3048, 4072.
            EXPECT_DOUBLE_EQ(calls[k].transport.samplePosition, 1000.0 + 1024.0 * double(k));
        }
    }
}

TEST_F(RenderTest, SubBlocksAdvanceTheTransport) {
    fake::config.subBlock = 100;
    aaxhost::Instance& i = instance(kStereo);
    i.transport.location = 0;
    i.transport.tempo = 120.0;
    std::vector<float> l(250), r(250), ol(250), orr(250);
    render(i, {l.data(), r.data()}, {ol.data(), orr.data()}, 250);
    const auto& calls = effectOf(i)->calls;
    ASSERT_EQ(calls.size(), 3u);
    // 250 frames in steps of 100 leave a short last step of 50.
    const int32_t frames[3] = {100, 100, 50};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[k].frames, frames[k]);
        EXPECT_DOUBLE_EQ(calls[k].transport.samplePosition, 100.0 * double(k));
        // With 22050 samples to the beat, the third step starts at 200 / 22050 = 0.00907 beats and
        // has 22050 - 200 = 21850 samples left to the next one.
        EXPECT_DOUBLE_EQ(calls[k].transport.musicalPosition, 100.0 * double(k) / 22050.0);
        EXPECT_EQ(calls[k].transport.samplesToNextBeat, 22050 - 100 * int32_t(k));
    }
}

// One call takes a whole list of contexts. The null entry and c, whose wrapper field is cleared,
// are passed over without ending the batch: a comes after both and still has to render.
TEST_F(RenderTest, BatchSkipsContextsWithoutAWrapper) {
    aaxhost::Instance& a = instance(kStereo);
    aaxhost::Instance& b = instance(kStereo);
    aaxhost::Instance& c = instance(kStereo);
    c.clearWrapperField();
    std::vector<float> l(64, 0.5f), r(64, 0.5f);
    std::vector<float> outs[3][2];
    aaxhost::Instance* all[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        // The input is 0.5 throughout, so a sample that still reads 9.0 was not written.
        outs[k][0].assign(64, 9.0f);
        outs[k][1].assign(64, 9.0f);
        all[k]->setBlock({l.data(), r.data()}, {outs[k][0].data(), outs[k][1].data()}, 64);
    }
    aaxhost::Instance::render(a.component().proc, {&b, nullptr, &c, &a});
    // The order is that of the list, not of creation: b was made second but runs first.
    EXPECT_EQ(processOrder, (std::vector<RecordingEffect*>{effectOf(b), effectOf(a)}));
    EXPECT_EQ(outs[2][0], std::vector<float>(64, 9.0f)) << "a skipped instance leaves its output alone";
    EXPECT_NE(outs[0][0], std::vector<float>(64, 9.0f));
}

// The buffers are real and 8 samples long, so the untouched 3.0 shows that the frame count alone
// kept the procedure from writing.
TEST_F(RenderTest, ZeroFramesRunsNoSubBlock) {
    aaxhost::Instance& i = instance(kMono);
    std::vector<float> in(8), out(8, 3.0f);
    render(i, {in.data()}, {out.data()}, 0);
    EXPECT_TRUE(effectOf(i)->calls.empty());
    EXPECT_EQ(out, std::vector<float>(8, 3.0f));
}

}  // namespace
}  // namespace aaxfx

namespace aaxfx {
namespace {

// A plug-in object that keeps the MIDI records it is handed.
class MidiPlugin : public CKeystone_HalyardPlugin {
public:
    using CKeystone_HalyardPlugin::CKeystone_HalyardPlugin;
    // The copy is taken before the call to the base, which gets the records by reference and may
    // fill them in; the tests want them as the binding passed them. Since push_back allocates, the
    // allocation test turns recording off and relies on lastCount.
    void processMidi(std::vector<Halyard::MidiEventRecord>& events) override {
        if (recording) received.push_back(events);
        lastCount = events.size();
        CKeystone_HalyardPlugin::processMidi(events);
    }
    std::vector<std::vector<Halyard::MidiEventRecord>> received;
    bool recording = true;
    size_t lastCount = 0;
};

class MidiWrapper : public Halyard_AAX_Wrapper {
public:
    explicit MidiWrapper(const PluginDescription& d) : Halyard_AAX_Wrapper(d) {}
    // Null until newPlugin has run, so the tests read it after initialize().
    MidiPlugin* made = nullptr;

protected:
    Halyard::HalyardOS* newPlugin() override { return made = new MidiPlugin(this); }
};

// A stereo MIDI effect's description, registered in a collection of its own.
PluginDescription describeMidiEffect(aaxhost::Collection& collection) {
    PluginDescription d;
    d.uniqueId = 0x51676C63;
    d.name = "QOR Glaciate";
    d.kind = kPluginKindMidiEffect;
    AAX_IEffectDescriptor* descriptor = collection.NewDescriptor();
    AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
    // Stereo in and out, to match processStereo, which the MIDI tests call directly.
    describeAlgorithmComponent(component, d, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo);
    descriptor->AddComponent(component);
    collection.AddEffect("midi", descriptor);
    return d;
}

TEST_F(RenderTest, MidiPacketsReachThePluginAsRecords) {
    aaxhost::Collection collection;
    const PluginDescription d = describeMidiEffect(collection);

    auto* w = new MidiWrapper(d);
    aaxhost::Instance i(collection.effects.at(0), 0, w);
    ASSERT_EQ(i.initialize(), AAX_SUCCESS);
    ASSERT_TRUE(w->hasMidiInput());
    std::vector<float> l(64), r(64), ol(64), orr(64);
    i.setBlock({l.data(), r.data()}, {ol.data(), orr.data()}, 64);

    // No packets: processMidi is not called.
    aaxhost::Instance::render(processStereo, {&i});
    EXPECT_TRUE(w->made->received.empty());

    AAX_CMidiPacket on;
    on.mTimestamp = 12;
    on.mLength = 3;
    on.mData[0] = 0x91;
    on.mData[1] = 60;
    on.mData[2] = 100;
    // Lies beyond the length of 3, yet is set to 7 so that the test sees the fourth byte carried
    // over as well.
    on.mData[3] = 7;
    AAX_CMidiPacket cc = on;
    cc.mTimestamp = 40;
    cc.mData[0] = 0xB0;
    cc.mData[1] = 1;
    cc.mData[2] = 64;
    cc.mData[3] = 0;
    i.midi.packets = {on, cc};
    aaxhost::Instance::render(processStereo, {&i});
    // Both packets arrive in a single processMidi call and in the order sent.
    ASSERT_EQ(w->made->received.size(), 1u);
    const auto& got = w->made->received[0];
    ASSERT_EQ(got.size(), 2u);
    const AAX_CMidiPacket* sent[2] = {&on, &cc};
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(got[k].sampleOffset, int32_t(sent[k]->mTimestamp));
        EXPECT_EQ(got[k].status, sent[k]->mData[0]);
        EXPECT_EQ(got[k].data1, sent[k]->mData[1]);
        EXPECT_EQ(got[k].data2, sent[k]->mData[2]);
        EXPECT_EQ(got[k].data3, sent[k]->mData[3]);
        EXPECT_EQ(got[k].kind, 0) << "decoded by the plug-in object, not the binding";
        EXPECT_EQ(got[k].note, 0);
    }
}

TEST_F(RenderTest, RenderingAllocatesNothingOnceInitialised) {
    aaxhost::Collection collection;
    const PluginDescription d = describeMidiEffect(collection);
    auto* w = new MidiWrapper(d);
    aaxhost::Instance i(collection.effects.at(0), 0, w);
    ASSERT_EQ(i.initialize(), AAX_SUCCESS);
    w->made->recording = false;
    RecordingEffect* fx = dynamic_cast<RecordingEffect*>(w->made->getEffect());
    ASSERT_NE(fx, nullptr);
    // What the test effect records has its room beforehand.
    fx->calls.reserve(16);
    // A call of 4096 frames makes four slices, so 16 entries are ample, and the clear() calls in
    // the loop keep the capacity.
    processOrder.reserve(16);

    // More packets than one render takes: the rest are dropped, nothing is allocated.
    AAX_CMidiPacket packet;
    packet.mLength = 3;
    packet.mData[0] = 0x90;
    packet.mData[1] = 60;
    packet.mData[2] = 100;
    // Blocks up to the host's size of 1024 frames, then a longer call in slices.
    for (int32_t frames : {1, 64, 1024, 4096}) {
        for (size_t packets : {size_t(0), size_t(3), kAAXMidiEvents + 50}) {
            const size_t n = size_t(frames);
            std::vector<float> l(n, 0.25f), r(n, 0.25f), ol(n), orr(n);
            i.setBlock({l.data(), r.data()}, {ol.data(), orr.data()}, frames);
            i.midi.packets.assign(packets, packet);
            void* context = i.context();
            fx->calls.clear();
            processOrder.clear();
            long counted = 0;
            {
                // The counter has a scope of its own and is read before that closes, so the
                // buffers built above and any messages built by the checks below stay uncounted.
                qor_test::CountAllocations count;
                // The procedure takes a begin and an end pointer over the contexts; this is a list
                // of one.
                processStereo(&context, &context + 1);
                counted = count.count();
            }
            EXPECT_EQ(counted, 0) << frames << " frames, " << packets << " packets";
            // With no packets there is no processMidi call and lastCount keeps the 0 it was reset
            // to; 50 packets over the limit give just the limit.
            EXPECT_EQ(w->made->lastCount, std::min(packets, kAAXMidiEvents)) << packets;
            w->made->lastCount = 0;
            for (float v : ol) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

}  // namespace
}  // namespace aaxfx
