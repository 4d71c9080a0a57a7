// The built module through the bindings' test hosts (VST2; VST3 and AAX when built): noise at three rates in
// blocks of 1 to 4096 frames with Freeze switching, the host chunk into a
// second instance, the reported latency against the real delay at five rates,
// bad input blocks, the VST3 controller's bypass, and the exported names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf_symbols.h"
#include "tests/support/signal_lag.h"
#include "tests/support/test_support.h"
#include "vst2_host.h"
#ifdef GLACIATE_BUNDLE
#include "vst3_host.h"
#endif
#ifdef GLACIATE_AAX
#include "tools/aax-host/AaxHost.h"
#endif

namespace {

// Block lengths from 1 to 4096, one of each size class in turn.
int blockLength(int k) {
    static const int sizes[] = {1, 4096, 7, 512, 33, 2048, 128, 1000, 64, 3, 4095, 257};
    return sizes[k % 12];
}

struct Noise {
    uint32_t seed = 12345;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
};

class GlaciateModule : public qor_test::HomeTest {};

// Runs one block: frames, whether Freeze is on for it, whether that changed,
// the block's position in frames, two input and two output channels.
using BlockRunner = std::function<void(int, bool, bool, long, float* const*, float* const*)>;

// Ten seconds of noise at `rate` in blocks of 1 to 4096 frames, Freeze on in
// every odd second; the output must be finite and not silent.
void runNoise(float rate, const BlockRunner& run) {
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    Noise noise;
    const long total = long(rate * 10.0f);
    long done = 0;
    bool finite = true, frozenBefore = false;
    double energy = 0.0;
    for (int k = 0; done < total; ++k) {
        const int n = int(std::min<long>(blockLength(k), total - done));
        for (int i = 0; i < n; ++i) {
            inL[size_t(i)] = 0.5f * noise.next();
            inR[size_t(i)] = 0.5f * noise.next();
        }
        const bool frozen = (done / long(rate)) % 2 == 1;
        run(n, frozen, frozen != frozenBefore, done, inputs, outputs);
        frozenBefore = frozen;
        for (int i = 0; i < n; ++i) {
            finite = finite && std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]);
            energy += double(outL[size_t(i)]) * outL[size_t(i)];
        }
        done += n;
    }
    EXPECT_TRUE(finite) << rate;
    EXPECT_GT(energy, 1.0) << rate;
}

// The host rates every binding is tried at.
const float kRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};

// One instance's answer for one input: the latency it reported and its left output.
struct Rendered {
    int latency = -1;
    std::vector<float> left;
};

// Processed and bypassed output of the same noise must line up with each
// other, and the bypassed one be the input delayed by exactly the latency.
void expectLinedUp(const std::vector<float>& in, const Rendered& processed, const Rendered& bypassed,
                   float rate) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(processed.latency, bypassed.latency);
    const int latency = processed.latency;
    ASSERT_GT(latency, 0);
    ASSERT_GT(in.size(), size_t(latency) + 1000);
    for (size_t i = 0; i + size_t(latency) < in.size(); ++i)
        ASSERT_EQ(bypassed.left[i + size_t(latency)], in[i]) << "bypassed frame " << i + size_t(latency);
    const qor_test::Lag found = qor_test::bestLag(bypassed.left, processed.left, -16, 16);
    EXPECT_LE(std::abs(found.lag), 1) << "processed lags the bypassed output by " << found.lag;
    EXPECT_GT(found.correlation, 0.3);  // off its lag the noise does not correlate
}

// Half a second of noise after the longest latency at the rate.
std::vector<float> alignmentNoise(float rate) { return qor_test::whiteNoise(size_t(rate * 0.7f), 2024); }

// Clean blocks, one of NaN, one of Inf, then clean blocks for half a second,
// past the latency, with Freeze on: every output sample must be finite.
// run(n, in, out) runs one block of both channels.
void expectBadBlocksForgotten(float rate, const std::function<void(int, float* const*, float* const*)>& run) {
    SCOPED_TRACE(rate);
    const int n = 512;
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    const std::vector<float> noise = qor_test::whiteNoise(size_t(n), 7);
    const int blocks = 4 + int(rate * 0.5f) / n;
    double energy = 0.0;
    for (int block = 0; block < blocks; ++block) {
        const float bad =
            block == 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < size_t(n); ++i) inL[i] = inR[i] = block == 2 || block == 3 ? bad : noise[i];
        run(n, in, out);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]))
                << "block " << block << " frame " << i;
        for (float v : outL) energy += double(v) * v;
    }
    EXPECT_GT(energy, 1.0) << "the frozen noise plays";
}

VstInt32 parameterNamed(vst2host::Host& host, const char* name) {
    for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
        if (host.text(effGetParamName, i) == name) return i;
    return -1;
}

TEST_F(GlaciateModule, Vst2HostRunsNoiseAndRoundTripsTheChunk) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        vst2host::Host host;
        std::string error;
        ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
        AEffect* e = host.effect();
        EXPECT_EQ(e->uniqueID, 0x51676C63);
        EXPECT_GE(e->initialDelay, 7708);  // the effect's and the framework's
        EXPECT_GE(e->numParams, 72);
        const VstInt32 freeze = parameterNamed(host, "Freeze");
        ASSERT_GE(freeze, 0);
        host.start(rate, 4096);

        runNoise(rate, [&](int n, bool frozen, bool, long position, float* const* in, float* const* out) {
            e->setParameter(e, freeze, frozen ? 1.0f : 0.0f);
            host.setPosition(double(position));
            host.process(const_cast<float**>(in), const_cast<float**>(out), n);
        });

        const std::vector<uint8_t> chunk = host.getChunk(false);
        ASSERT_FALSE(chunk.empty());
        vst2host::Host second;
        ASSERT_TRUE(second.loadModule(GLACIATE_MODULE, error)) << error;
        second.start(rate, 4096);
        EXPECT_EQ(second.setChunk(chunk, false), VstIntPtr(chunk.size()));
        EXPECT_EQ(second.getChunk(false), chunk) << rate;
        second.close();
        host.close();
    }
}

#ifdef GLACIATE_BUNDLE
using namespace Steinberg;

std::string narrowTitle(const TChar* text) {
    std::string s;
    for (; *text; ++text) s += char(*text);
    return s;
}

std::vector<uint8_t> stateOf(Vst::IComponent* component) {
    vst3host::MemoryStream s;
    EXPECT_EQ(component->getState(&s), kResultOk);
    return s.data;
}

// The ID of the parameter titled `title`, or of the bypass when the title is null.
Vst::ParamID parameterId(vst3host::Instance& i, const char* title) {
    for (int32 k = 0; k < i.controller->getParameterCount(); ++k) {
        Vst::ParameterInfo info;
        i.controller->getParameterInfo(k, info);
        if (title ? narrowTitle(info.title) == title : (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    return 0xFFFFFFFF;
}

// A transport playing at 120 BPM from position 0.
Vst::ProcessContext playingAt(double rate) {
    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    context.sampleRate = rate;
    context.tempo = 120.0;
    return context;
}

// One block of n frames from bus `in` to bus `out`; changes and context may be null.
tresult processBlock(vst3host::Instance& i, vst3host::Buses& in, vst3host::Buses& out, int n,
                     vst3host::ParameterChanges* changes, Vst::ProcessContext* context) {
    Vst::ProcessData data;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = in.buffers.data();
    data.outputs = out.buffers.data();
    data.inputParameterChanges = changes;
    data.processContext = context;
    return i.processor->process(data);
}

TEST_F(GlaciateModule, Vst3HostRunsNoiseAndRoundTripsTheState) {
    vst3host::Module module;
    ASSERT_TRUE(module.load(GLACIATE_BUNDLE)) << module.error();
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        vst3host::Instance a(module.factory(), 0);
        ASSERT_TRUE(a.valid());
        ASSERT_EQ(a.start(rate, 4096), kResultOk);
        const Vst::ParamID freeze = parameterId(a, "Freeze");
        ASSERT_NE(freeze, 0xFFFFFFFFu);

        vst3host::Buses in({2}, 4096), out({2}, 4096);
        Vst::ProcessContext context = playingAt(rate);
        runNoise(float(rate), [&](int n, bool frozen, bool changed, long position, float* const* input,
                                  float* const* output) {
            std::copy_n(input[0], n, in.channel(0, 0));
            std::copy_n(input[1], n, in.channel(0, 1));
            vst3host::ParameterChanges changes;
            if (changed) changes.add(freeze, 0, frozen ? 1.0 : 0.0);
            context.projectTimeSamples = position;
            context.projectTimeMusic = double(position) / rate * 2.0;
            ASSERT_EQ(processBlock(a, in, out, n, &changes, &context), kResultOk);
            std::copy_n(out.channel(0, 0), n, output[0]);
            std::copy_n(out.channel(0, 1), n, output[1]);
        });

        const std::vector<uint8_t> state = stateOf(a.component);
        ASSERT_FALSE(state.empty());
        vst3host::Instance b(module.factory(), 0);
        ASSERT_TRUE(b.valid());
        ASSERT_EQ(b.start(rate, 4096), kResultOk);
        vst3host::MemoryStream stream(state);
        ASSERT_EQ(b.component->setState(&stream), kResultOk);
        EXPECT_EQ(stateOf(b.component), state) << rate;
        b.stop();
        a.stop();
    }
    module.unload();
}

// One VST3 instance at `rate` over the noise, bypassed through process when asked;
// a figure other than the one the instance was made with restarts it with the
// latency flag.
Rendered renderVst3(vst3host::Module& module, const std::vector<float>& input, double rate, bool bypassed) {
    Rendered r;
    vst3host::Instance a(module.factory(), 0);
    EXPECT_TRUE(a.valid());
    if (!a.valid()) return r;
    const uint32 initial = a.processor->getLatencySamples();
    EXPECT_EQ(a.start(rate, 512), kResultOk);
    r.latency = int(a.processor->getLatencySamples());
    const bool restarted =
        std::find(a.handler.calls.begin(), a.handler.calls.end(), "restart 8") != a.handler.calls.end();
    EXPECT_EQ(restarted, uint32(r.latency) != initial) << rate;
    const Vst::ParamID bypass = parameterId(a, nullptr);
    EXPECT_NE(bypass, 0xFFFFFFFFu);
    vst3host::Buses in({2}, 512), out({2}, 512);
    Vst::ProcessContext context = playingAt(rate);
    r.left.assign(input.size(), 0.0f);
    for (size_t done = 0; done < input.size(); done += 512) {
        const int n = int(std::min<size_t>(512, input.size() - done));
        std::copy_n(input.begin() + long(done), n, in.channel(0, 0));
        std::copy_n(input.begin() + long(done), n, in.channel(0, 1));
        vst3host::ParameterChanges changes;
        if (bypassed && done == 0) changes.add(bypass, 0, 1.0);
        context.projectTimeSamples = int64(done);
        EXPECT_EQ(processBlock(a, in, out, n, &changes, &context), kResultOk);
        std::copy_n(out.channel(0, 0), n, r.left.begin() + long(done));
    }
    a.stop();
    return r;
}

TEST_F(GlaciateModule, Vst3LatencyIsTheDelayAtEveryRate) {
    vst3host::Module module;
    ASSERT_TRUE(module.load(GLACIATE_BUNDLE)) << module.error();
    for (float rate : kRates) {
        const std::vector<float> noise = alignmentNoise(rate);
        expectLinedUp(noise, renderVst3(module, noise, rate, false), renderVst3(module, noise, rate, true),
                      rate);
    }
    module.unload();
}

// As hosts do: bypass through process and setParamNormalized; a state saved
// with bypass on, loaded into an instance whose bypass is off and handed to
// its controller. The controller answers bypass on each time.
TEST_F(GlaciateModule, Vst3ControllerAnswersTheHostsBypass) {
    vst3host::Module module;
    ASSERT_TRUE(module.load(GLACIATE_BUNDLE)) << module.error();
    vst3host::Instance a(module.factory(), 0);
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    const Vst::ParamID bypass = parameterId(a, nullptr);
    ASSERT_NE(bypass, 0xFFFFFFFFu);
    vst3host::ParameterChanges changes;
    changes.add(bypass, 0, 1.0);
    ASSERT_EQ(a.controller->setParamNormalized(bypass, 1.0), kResultOk);
    EXPECT_EQ(a.controller->getParamNormalized(bypass), 1.0);
    vst3host::Buses in({2}, 512), out({2}, 512);
    ASSERT_EQ(processBlock(a, in, out, 512, &changes, nullptr), kResultOk);
    EXPECT_EQ(a.controller->getParamNormalized(bypass), 1.0);

    const std::vector<uint8_t> state = stateOf(a.component);
    vst3host::Instance b(module.factory(), 0);
    ASSERT_EQ(b.start(48000.0, 512), kResultOk);
    ASSERT_EQ(b.controller->getParamNormalized(bypass), 0.0);
    vst3host::MemoryStream forComponent(state), forController(state);
    ASSERT_EQ(b.component->setState(&forComponent), kResultOk);
    EXPECT_EQ(b.controller->getParamNormalized(bypass), 1.0);
    ASSERT_EQ(b.controller->setComponentState(&forController), kResultOk);
    EXPECT_EQ(b.controller->getParamNormalized(bypass), 1.0);
    b.stop();
    a.stop();
    module.unload();
}

TEST_F(GlaciateModule, Vst3BadInputBlocksAreForgottenWithFreezeOn) {
    vst3host::Module module;
    ASSERT_TRUE(module.load(GLACIATE_BUNDLE)) << module.error();
    for (float rate : kRates) {
        vst3host::Instance a(module.factory(), 0);
        ASSERT_TRUE(a.valid());
        ASSERT_EQ(a.start(rate, 512), kResultOk);
        const Vst::ParamID freeze = parameterId(a, "Freeze");
        ASSERT_NE(freeze, 0xFFFFFFFFu);
        vst3host::Buses in({2}, 512), out({2}, 512);
        bool first = true;
        expectBadBlocksForgotten(rate, [&](int n, float* const* input, float* const* output) {
            std::copy_n(input[0], n, in.channel(0, 0));
            std::copy_n(input[1], n, in.channel(0, 1));
            vst3host::ParameterChanges changes;
            if (first) changes.add(freeze, 0, 1.0);
            first = false;
            ASSERT_EQ(processBlock(a, in, out, n, &changes, nullptr), kResultOk);
            std::copy_n(out.channel(0, 0), n, output[0]);
            std::copy_n(out.channel(0, 1), n, output[1]);
        });
        a.stop();
    }
    module.unload();
}
#endif

#ifdef GLACIATE_AAX
// One AAX instance at `rate` over the noise; the host hears the figure at the
// instance's rate after the one it was made with.
Rendered renderAax(aaxhost::Collection& collection, const std::vector<float>& input, float rate,
                   bool bypassed) {
    Rendered r;
    aaxhost::Instance a(collection.effects[0], 2);
    a.sampleRate = rate;
    a.transport.playing = true;
    EXPECT_EQ(a.initialize(), AAX_SUCCESS);
    if (a.latencies.empty()) return r;
    r.latency = a.latencies.back();
    EXPECT_EQ(a.latencies.size(), rate == 44100.0f ? 1u : 2u) << rate;
    if (bypassed) {
        EXPECT_EQ(a.update("kBypass", 1.0), AAX_SUCCESS);
    }
    std::vector<float> in(1024), out(1024), outR(1024);
    r.left.assign(input.size(), 0.0f);
    for (size_t done = 0; done < input.size(); done += 1024) {
        const int n = int(std::min<size_t>(1024, input.size() - done));
        std::copy_n(input.begin() + long(done), n, in.begin());
        a.transport.location = int64_t(done);
        a.setBlock({in.data(), in.data()}, {out.data(), outR.data()}, n);
        aaxhost::Instance::render(a.component().proc, {&a});
        std::copy_n(out.begin(), n, r.left.begin() + long(done));
    }
    return r;
}

class GlaciateAax : public GlaciateModule {
protected:
    void SetUp() override {
        GlaciateModule::SetUp();
        std::string error;
        module = aaxhost::Module::load(GLACIATE_MODULE, &error);
        ASSERT_TRUE(module) << error;
        ASSERT_EQ(module->startAndRegister(collection), AAX_SUCCESS);
        ASSERT_EQ(collection.effects.size(), 1u);
    }
    std::unique_ptr<aaxhost::Module> module;
    aaxhost::Collection collection;
};

TEST_F(GlaciateAax, LatencyIsTheDelayAtEveryRate) {
    for (float rate : kRates) {
        const std::vector<float> noise = alignmentNoise(rate);
        expectLinedUp(noise, renderAax(collection, noise, rate, false),
                      renderAax(collection, noise, rate, true), rate);
    }
}

TEST_F(GlaciateAax, BadInputBlocksAreForgottenWithFreezeOn) {
    for (float rate : kRates) {
        aaxhost::Instance a(collection.effects[0], 2);
        a.sampleRate = rate;
        ASSERT_EQ(a.initialize(), AAX_SUCCESS);
        ASSERT_EQ(a.update("Freeze", 1.0), AAX_SUCCESS);
        expectBadBlocksForgotten(rate, [&](int n, float* const* in, float* const* out) {
            a.setBlock({in[0], in[1]}, {out[0], out[1]}, n);
            aaxhost::Instance::render(a.component().proc, {&a});
        });
    }
}

TEST_F(GlaciateModule, AaxHostRunsNoiseAndRoundTripsTheChunk) {
    std::string error;
    auto module = aaxhost::Module::load(GLACIATE_MODULE, &error);
    ASSERT_TRUE(module) << error;
    aaxhost::Collection collection;
    ASSERT_EQ(module->startAndRegister(collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    const int32_t stereo = 2;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        aaxhost::Instance a(collection.effects[0], stereo);
        a.sampleRate = rate;
        a.transport.playing = true;
        ASSERT_EQ(a.initialize(), AAX_SUCCESS);
        ASSERT_FALSE(std::isnan(a.value("Freeze")));

        runNoise(rate, [&](int n, bool frozen, bool changed, long position, float* const* in, float* const* out) {
            if (changed) {
                ASSERT_EQ(a.update("Freeze", frozen ? 1.0 : 0.0), AAX_SUCCESS);
            }
            a.transport.location = position;
            a.setBlock({in[0], in[1]}, {out[0], out[1]}, n);
            aaxhost::Instance::render(a.component().proc, {&a});
        });

        std::vector<unsigned char> record;
        ASSERT_EQ(a.saveChunk(AAX_FourCC("sNRK"), &record), AAX_SUCCESS);
        aaxhost::Instance b(collection.effects[0], stereo);
        b.sampleRate = rate;
        ASSERT_EQ(b.initialize(), AAX_SUCCESS);
        ASSERT_EQ(b.loadChunk(AAX_FourCC("sNRK"), record), AAX_SUCCESS);
        std::vector<unsigned char> again;
        ASSERT_EQ(b.saveChunk(AAX_FourCC("sNRK"), &again), AAX_SUCCESS);
        EXPECT_EQ(again, record) << rate;
    }
}
#endif

// One VST2 instance at `rate`, bypassed or not, over the noise; the host must
// have heard of every latency other than the one the instance was made with.
Rendered renderVst2(const std::vector<float>& input, float rate, bool bypassed) {
    Rendered r;
    vst2host::Host host;
    std::string error;
    EXPECT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    if (!e) return r;
    const VstInt32 initial = e->initialDelay;
    const size_t changes = host.callCount(audioMasterIOChanged);
    host.start(rate, 512);
    r.latency = e->initialDelay;
    EXPECT_EQ(host.callCount(audioMasterIOChanged) > changes, r.latency != initial) << rate;
    if (bypassed) e->setParameter(e, parameterNamed(host, "Bypass"), 1.0f);
    vst2host::Audio in;
    in.sampleRate = rate;
    in.channels = {input, input};
    r.left = host.render(in, 512).channels[0];
    host.close();
    return r;
}

TEST_F(GlaciateModule, Vst2LatencyIsTheDelayAtEveryRate) {
    for (float rate : kRates) {
        const std::vector<float> noise = alignmentNoise(rate);
        expectLinedUp(noise, renderVst2(noise, rate, false), renderVst2(noise, rate, true), rate);
    }
}

TEST_F(GlaciateModule, Vst2BadInputBlocksAreForgottenWithFreezeOn) {
    for (float rate : kRates) {
        vst2host::Host host;
        std::string error;
        ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
        AEffect* e = host.effect();
        host.start(rate, 512);
        e->setParameter(e, parameterNamed(host, "Freeze"), 1.0f);
        expectBadBlocksForgotten(rate, [&](int n, float* const* in, float* const* out) {
            host.process(const_cast<float**>(in), const_cast<float**>(out), n);
        });
        host.close();
    }
}

TEST_F(GlaciateModule, Vst2HostAppliesTimedParameterChanges) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    const VstInt32 volume = parameterNamed(host, "Volume");
    ASSERT_GE(volume, 0);
    host.start(44100.0f, 4096);
    // Volume to 0 at 1 s, inside a block of 4096.
    host.timedParameters.push_back({44100, volume, 0.0f});
    const vst2host::Audio out = host.render(vst2host::makeNoise(7, 0.5f, 44100.0, 3 * 44100, 2), 4096);
    ASSERT_EQ(out.frames(), size_t(3 * 44100));
    double before = 0.0;
    for (size_t i = 0; i < 44100; ++i) before += double(out.channels[0][i]) * out.channels[0][i];
    float after = 0.0f;
    for (size_t i = 110250; i < out.frames(); ++i) after = std::max(after, std::fabs(out.channels[0][i]));
    EXPECT_GT(before / 44100.0, 1e-3);
    EXPECT_LT(after, 1e-6f);
    EXPECT_EQ(e->getParameter(e, volume), 0.0f);
    host.close();
}

TEST_F(GlaciateModule, Vst2HostOpensTheEditorOnANativeWindowWhileAudioRuns) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    ASSERT_TRUE(host.effect()->flags & effFlagsHasEditor);
    host.start(48000.0f, 512);
    ERect* rect = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 700);
    EXPECT_GE(rect->bottom - rect->top, 424 + 32);
    // A host's own window id (an X11 window, say); the module shows a headless child in it.
    void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, native), 1);
        // Audio keeps arriving while the editor idles: meters and play positions are fed.
        const vst2host::Audio out = host.render(vst2host::makeNoise(3, 0.5f, 48000.0, 48000 / 4, 2), 512);
        for (int i = 0; i < 10; ++i) host.dispatch(effEditIdle);
        bool finite = true;
        for (float v : out.channels[0]) finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite);
        host.dispatch(effEditClose);
    }
    host.close();
}

// A block of non-finite input, then the host's reset (effMainsChanged off and
// on): from the next block on the output is finite again.
TEST_F(GlaciateModule, Vst2HostResetClearsWhatANonFiniteBlockLeft) {
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    AEffect* e = host.effect();
    host.start(48000.0f, 512);
    e->setParameter(e, 6, 0.5f);  // Mix Grain<->Spectral: both paths carry the signal
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Noise noise;
    // One block; true when all of its output is finite.
    auto block = [&](bool poisoned) {
        for (size_t i = 0; i < inL.size(); ++i) {
            inL[i] = poisoned ? std::nanf("") : 0.5f * noise.next();
            inR[i] = poisoned ? std::numeric_limits<float>::infinity() : 0.5f * noise.next();
        }
        host.process(in, out, 512);
        return std::all_of(outL.begin(), outL.end(), [](float v) { return std::isfinite(v); }) &&
               std::all_of(outR.begin(), outR.end(), [](float v) { return std::isfinite(v); });
    };
    for (int b = 0; b < 40; ++b) ASSERT_TRUE(block(false));
    block(true);
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effMainsChanged, 0, 1);
    int nonFinite = 0;
    for (int b = 0; b < 100; ++b) nonFinite += block(false) ? 0 : 1;
    EXPECT_EQ(nonFinite, 0);
    host.close();
}

TEST(GlaciateModuleFile, ExportsOnlyTheEntryPoints) {
    std::set<std::string> allowed;
    std::stringstream ss(MODULE_EXPORTS);
    for (std::string name; std::getline(ss, name, ',');)
        if (!name.empty()) allowed.insert(name);
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(readExportedSymbols(GLACIATE_MODULE, exported, error)) << error;
    for (const std::string& name : exported) EXPECT_TRUE(allowed.count(name)) << name;
    for (const char* entry : {"VSTPluginMain", "GetPluginFactory", "ACFGetClassFactory"})
        EXPECT_TRUE(exported.count(entry)) << entry;
#ifdef GLACIATE_BUNDLE
    const std::string bundle = GLACIATE_BUNDLE;
    EXPECT_NE(bundle.find("QOR Glaciate_x64.vst3/Contents/x86_64-linux/QOR Glaciate_x64.so"), std::string::npos);
#endif
}

}  // namespace
