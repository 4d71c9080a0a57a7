// The built module through the bindings' test hosts: noise at three rates in
// blocks of 1 to 4096 frames from the demo's state, with a side-chain of its
// own where the module takes one, and every parameter automated from a second
// thread (through VST2 also with the transport stopped); the host chunk into a
// second instance, the reported latency against the real delay at five rates
// (at the entry's latency-check settings), bad input blocks at the settings the
// demo ends with, blocks longer than the host announced, the VST3 controller's
// bypass, the editor opened twice while audio runs and in open and close
// patterns, construction beside FIFOs, non-finite parameter values, cut states,
// each binding's parameter identities, and a side-chain module's side-chain
// reaching it through every binding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "CORE/CoreRegistry.h"
#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ParameterProperty.h"
#include "modules/kit/ModuleKit.h"
#include "halyard/PluginEditor.h"
#include "tests/support/test_support.h"
#include "tests/support/trace_lines.h"
#include "tests/support/wait_for.h"
#include "tools/aax-host/AaxHost.h"
#include "vst2_host.h"
#include "vst3_host.h"

namespace ModuleSuite {
namespace {

using namespace Steinberg;

class ModuleHosts : public qor_test::HomeTest {};
class NoiseAtRate : public ModuleHosts, public ::testing::WithParamInterface<float> {};
class EveryRate : public ModuleHosts, public ::testing::WithParamInterface<float> {};

// ---- VST2

// The noise through a started instance from the demo's state while a second
// thread automates every parameter.
void runAutomatedNoise(vst2host::Host& host, float rate) {
    AEffect* e = host.effect();
    if (!demoChunk().empty()) {
        EXPECT_EQ(host.setChunk(demoChunk(), true), VstIntPtr(demoChunk().size()));
    }
    Automation automation(e->numParams, [e](int32_t i, double v) { e->setParameter(e, i, float(v)); });
    runNoise(rate, automation, [&](int n, long position, float* const* in, float* const* out) {
        host.setPosition(double(position));
        host.process(const_cast<float**>(in), const_cast<float**>(out), n);
    });
}

TEST_P(NoiseAtRate, Vst2RunsAutomatedNoiseAndRoundTripsTheChunk) {
    const float rate = GetParam();
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    AEffect* e = host.effect();
    EXPECT_EQ(e->uniqueID, entry().uniqueId);
    EXPECT_EQ(e->numParams, VstInt32(hostParameters().ids.size()));
    EXPECT_EQ(e->numInputs, entry().sidechain ? 4 : 2) << "the side-chain is the second input pair";
    host.start(rate, 4096);
    runAutomatedNoise(host, rate);
    const std::vector<uint8_t> chunk = host.getChunk(false);
    ASSERT_FALSE(chunk.empty());
    vst2host::Host second;
    ASSERT_TRUE(loadVst2(second));
    second.start(rate, 4096);
    EXPECT_EQ(second.setChunk(chunk, false), VstIntPtr(chunk.size()));
    EXPECT_EQ(second.getChunk(false), chunk) << "the chunk loaded into a second instance comes back otherwise";
    second.close();
    host.close();
}

// A transport that is stopped changes what tempo-synced effects do: their
// free-running or pass-through paths get the same noise and automation.
TEST_P(NoiseAtRate, Vst2RunsAutomatedNoiseWithTheTransportStopped) {
    vst2host::HostConfig stopped;
    stopped.timeFlags = kVstTempoValid | kVstPpqPosValid;
    vst2host::Host host(stopped);
    ASSERT_TRUE(loadVst2(host));
    host.start(GetParam(), 4096);
    runAutomatedNoise(host, GetParam());
    host.close();
}

// One VST2 instance at `rate`, bypassed or not, over the noise; the host must
// have heard of every latency other than the one the instance was made with.
Rendered renderVst2(const std::vector<float>& input, float rate, bool bypassed) {
    Rendered r;
    vst2host::Host host;
    if (!loadVst2(host)) return r;
    AEffect* e = host.effect();
    const VstInt32 initial = e->initialDelay;
    const size_t changes = host.callCount(audioMasterIOChanged);
    host.start(rate, 512);
    r.latency = e->initialDelay;
    EXPECT_EQ(host.callCount(audioMasterIOChanged) > changes, r.latency != initial) << rate;
    for (const auto& [index, value] : hostParameters().latencyCheck) e->setParameter(e, index, float(value));
    if (bypassed) e->setParameter(e, hostParameters().bypass, 1.0f);
    vst2host::Audio in;
    in.sampleRate = rate;
    in.channels = {input, input};
    r.left = host.render(in, 512).channels[0];
    host.close();
    return r;
}

TEST_P(EveryRate, Vst2LatencyIsTheDelay) {
    ASSERT_GE(hostParameters().bypass, 0);
    const std::vector<float> noise = alignmentNoise(GetParam());
    expectLinedUp(noise, renderVst2(noise, GetParam(), false), renderVst2(noise, GetParam(), true), GetParam());
}

TEST_P(EveryRate, Vst2ForgetsBadInputBlocks) {
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    AEffect* e = host.effect();
    host.start(GetParam(), 512);
    for (const auto& [index, value] : hostParameters().demoEnd) e->setParameter(e, index, float(value));
    expectBadBlocksForgotten(GetParam(), [&](int n, float* const* in, float* const* out) {
        host.process(const_cast<float**>(in), const_cast<float**>(out), n);
    });
    host.close();
}

// A host that brings more frames than it announced: 4096-frame blocks after 512.
TEST_F(ModuleHosts, Vst2RunsBlocksLongerThanAnnounced) {
    for (float rate : kNoiseRates) {
        SCOPED_TRACE(rate);
        vst2host::Host host;
        ASSERT_TRUE(loadVst2(host));
        host.start(rate, 512);
        std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
        float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        Noise noise;
        double energy = 0.0;
        for (int block = 0; block < int(rate) / 4096 + 1; ++block) {
            for (size_t i = 0; i < inL.size(); ++i) inL[i] = inR[i] = 0.5f * noise.next();
            host.process(in, out, 4096);
            for (size_t i = 0; i < outL.size(); ++i)
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "block " << block << " frame " << i;
            for (float v : outL) energy += double(v) * v;
        }
        EXPECT_GT(energy, 1.0) << "the noise comes through";
        host.close();
    }
}

TEST_F(ModuleHosts, Vst2EditorOpensTwiceOnANativeWindowWhileAudioRuns) {
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    ASSERT_TRUE(host.effect()->flags & effFlagsHasEditor);
    host.start(48000.0f, 512);
    ERect* rect = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    const ModuleKit::ImageEntry* background = nullptr;
    for (const ModuleKit::ImageEntry& image : entry().images)
        if (std::string(image.name) == "Background.png") background = &image;
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(rect->right - rect->left, background->width);
    EXPECT_EQ(rect->bottom - rect->top, background->height);

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> inL(512), inR(512), outL(512), outR(512);
        float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        Noise noise;
        while (running.load()) {
            for (size_t i = 0; i < 512; ++i) inL[i] = inR[i] = 0.5f * noise.next();
            host.process(in, out, 512);
            for (float v : outL) finite = finite.load() && std::isfinite(v);
            ++blocks;
        }
    });
    auto audioRuns = [&] { return qor_test::waitForMore(blocks, 8); };
    // A host's own window id (an X11 window, say); the module shows a headless child in it.
    void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, native), 1);
        for (int i = 0; i < 10; ++i) {
            host.dispatch(effEditIdle);
            EXPECT_TRUE(audioRuns());
        }
        host.dispatch(effEditClose);
        EXPECT_TRUE(audioRuns());
    }
    running.store(false);
    audio.join();
    EXPECT_TRUE(finite.load());
    host.close();
}

const float kNonFinite[] = {std::nanf(""), INFINITY, -INFINITY};

// Every parameter set to each value that is not a number reads as 0 in the
// binding, shows a text and leaves the output finite.
TEST_F(ModuleHosts, Vst2TakesNonFiniteParameterValuesAsZero) {
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    AEffect* e = host.effect();
    host.start(48000.0f, 512);
    for (float value : kNonFinite) {
        for (VstInt32 i = 0; i < e->numParams; ++i) {
            e->setParameter(e, i, 0.5f);
            e->setParameter(e, i, value);
            EXPECT_EQ(e->getParameter(e, i), 0.0f) << host.text(effGetParamName, i) << " " << value;
            host.text(effGetParamDisplay, i);
        }
        const vst2host::Audio out = host.render(vst2host::makeNoise(9, 0.5f, 48000.0, 4096, 2), 512);
        for (float v : out.channels[0]) ASSERT_TRUE(std::isfinite(v)) << value;
    }
    host.close();
}

// "oc" fifty times, a second open before the close, and the effect closed with
// its editor open: nothing is left behind (the address sanitizer's leak check).
TEST_F(ModuleHosts, Vst2EditorOpenAndClosePatternsLeaveNothingBehind) {
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "oc";
    void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));
    for (const std::string& calls : {fifty + "x", std::string("oocx"), std::string("ox")}) {
        SCOPED_TRACE(calls.substr(0, 8));
        vst2host::Host host;
        ASSERT_TRUE(loadVst2(host));
        host.start(48000.0f, 512);
        const vst2host::Audio noise = vst2host::makeNoise(5, 0.5f, 48000.0, 512, 2);
        for (char call : calls) {
            if (call == 'o') {
                ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, native), 1);
                host.render(noise, 512);
                host.dispatch(effEditIdle);
            } else if (call == 'c') {
                host.dispatch(effEditClose);
            } else {
                host.close();
            }
        }
        EXPECT_EQ(host.effect(), nullptr);
    }
}

// The module made where its default preset or either registry hive is a
// FIFO: construction returns at once and the defaults are in force.
TEST_F(ModuleHosts, Vst2ConstructionBesideFifosReturnsAtOnceWithTheDefaults) {
    qor_test::Watchdog watchdog(60);
    const auto valuesOf = [](vst2host::Host& host) {
        std::vector<float> values;
        for (VstInt32 i = 0; i < host.effect()->numParams; ++i)
            values.push_back(host.effect()->getParameter(host.effect(), i));
        return values;
    };
    std::vector<float> defaults;
    {
        vst2host::Host host;
        ASSERT_TRUE(loadVst2(host));
        defaults = valuesOf(host);
    }
    const std::filesystem::path preset = defaultPresetPath();
    ASSERT_FALSE(preset.empty());
    const std::filesystem::path userHive = home_.configHome() / "Tarnwick/HKEY_CURRENT_USER.hive";
    const std::filesystem::path machineHive = home_.systemConfig() / "Tarnwick/HKEY_LOCAL_MACHINE.hive";
    for (const std::filesystem::path& path : {preset, userHive, machineHive}) {
        SCOPED_TRACE(path.string());
        const std::filesystem::path saved = path.string() + ".saved";
        if (std::filesystem::exists(path)) std::filesystem::rename(path, saved);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        {
            vst2host::Host host;
            ASSERT_TRUE(loadVst2(host));
            EXPECT_EQ(valuesOf(host), defaults);
            host.start(48000.0f, 512);
            host.close();
        }
        EXPECT_TRUE(std::filesystem::is_fifo(path));
        std::filesystem::remove(path);
        if (std::filesystem::exists(saved)) std::filesystem::rename(saved, path);
    }
}

// The framework's default preset loader, which every effect's own calls but
// Chopstep's (its default is a pattern file): this effect's own file is taken;
// one of another effect, random bytes, one cut short or one whose chunk the
// effect refuses puts every parameter at its default and traces a line
// naming the file. An effect made beside none of these, or beside one it must
// not take, stands at the defaults its table declares.
TEST_F(ModuleHosts, TheFrameworksDefaultPresetLoaderTakesOnlyTheEffectsOwnFile) {
    ASSERT_NE(Halyard::shellHooks().readSinglePresetFile, nullptr);
    const auto valuesOf = [](CInsertFX& effect) {
        std::vector<float> values;
        for (int32_t i = 0; i < effect.getPropertyManager()->getParameterCount(); ++i)
            values.push_back(effect.getPropertyManager()->getParameter(i)->getValue());
        return values;
    };
    const std::filesystem::path path = defaultPresetPath();
    ASSERT_FALSE(path.empty());
    // An effect moved off its defaults, then the loader; none when the file is empty.
    const auto loaded = [&](const std::vector<uint8_t>* file) {
        std::filesystem::remove(path);
        if (file) writeFile(path, *file);
        const std::unique_ptr<CInsertFX> effect(entry().create());
        for (int32_t i = 0; i < effect->getPropertyManager()->getParameterCount(); ++i)
            effect->getPropertyManager()->getParameter(i)->setNormalized(0.3f);
        effect->CInsertFX::loadDefaultPreset();
        return valuesOf(*effect);
    };
    // A new effect, whose own loader runs as it is made.
    const auto made = [&](const std::vector<uint8_t>* file) {
        std::filesystem::remove(path);
        if (file) writeFile(path, *file);
        const std::unique_ptr<CInsertFX> effect(entry().create());
        return valuesOf(*effect);
    };
    std::vector<float> table;
    {
        const std::unique_ptr<CInsertFX> effect(entry().create());
        for (int32_t i = 0; i < effect->getPropertyManager()->getParameterCount(); ++i)
            table.push_back(effect->getPropertyManager()->getParameter(i)->getDefault());
    }
    EXPECT_EQ(made(nullptr), table) << "made without a file";
    const std::vector<float> defaults = loaded(nullptr);
    const std::vector<PresetFile> files = defaultPresetFiles();
    for (const PresetFile& file : files) {
        SCOPED_TRACE(file.what);
        qor_test::TraceLines trace;
        const std::vector<float> values = loaded(&file.bytes);
        if (&file == &files.front()) {
            EXPECT_NE(values, defaults) << "the own file is taken";
            continue;
        }
        EXPECT_EQ(values, defaults);
        EXPECT_EQ(made(&file.bytes), table) << "made beside the file";
        const std::vector<std::string> lines = trace.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(path.string()) != std::string::npos;
        })) << "no trace line names the file";
    }
    std::filesystem::remove(path);
}

// ---- VST3

Vst::ParamID bypassId(vst3host::Instance& i) {
    for (int32 k = 0; k < i.controller->getParameterCount(); ++k) {
        Vst::ParameterInfo info;
        i.controller->getParameterInfo(k, info);
        if (info.flags & Vst::ParameterInfo::kIsBypass) return info.id;
    }
    return 0xFFFFFFFF;
}

std::vector<Vst::ParamID> automatableIds(vst3host::Instance& i) {
    std::vector<Vst::ParamID> ids;
    for (int32 k = 0; k < i.controller->getParameterCount(); ++k) {
        Vst::ParameterInfo info;
        i.controller->getParameterInfo(k, info);
        if (info.flags & Vst::ParameterInfo::kCanAutomate) ids.push_back(info.id);
    }
    return ids;
}

// A transport playing at 120 BPM from position 0.
Vst::ProcessContext playingAt(double rate) {
    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    context.sampleRate = rate;
    context.tempo = 120.0;
    return context;
}

TEST_P(NoiseAtRate, Vst3RunsAutomatedNoiseAndRoundTripsTheState) {
    const double rate = GetParam();
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    EXPECT_EQ(m.module.factory()->countClasses(), 1);
    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.start(rate, 4096), kResultOk);
    if (!demoChunk().empty()) {
        // The state a host stores: the chunk's length, the program, the chunk.
        std::vector<uint8_t> state(8);
        const int32 length = int32(demoChunk().size());
        std::memcpy(state.data(), &length, 4);
        state.insert(state.end(), demoChunk().begin(), demoChunk().end());
        vst3host::MemoryStream stream(state);
        ASSERT_EQ(a.component->setState(&stream), kResultOk);
    }
    const std::vector<Vst::ParamID> ids = automatableIds(a);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(a.component->getBusCount(Vst::kAudio, Vst::kInput), int32(inputBuses().size()));

    vst3host::Buses in(inputBuses(), 4096), out({2}, 4096);
    Vst::ProcessContext context = playingAt(rate);
    {
        // The host's automation in the blocks, an editor's edits on a second thread.
        Automation automation(int32_t(ids.size()),
                              [&](int32_t k, double v) { a.controller->setParamNormalized(ids[size_t(k)], v); });
        Noise values{99};
        size_t next = 0;
        runNoise(float(rate), automation, [&](int n, long position, float* const* input, float* const* output) {
            fillInputs(in, input, n);
            vst3host::ParameterChanges changes;
            changes.add(ids[next++ % ids.size()], n / 2, 0.5 + 0.5 * values.next());
            context.projectTimeSamples = position;
            context.projectTimeMusic = double(position) / rate * 2.0;
            ASSERT_EQ(processBlock(a, in, out, n, &changes, &context), kResultOk);
            std::copy_n(out.channel(0, 0), n, output[0]);
            std::copy_n(out.channel(0, 1), n, output[1]);
        });
    }
    const std::vector<uint8_t> state = stateOf(a.component);
    ASSERT_FALSE(state.empty());
    vst3host::Instance b(m.module.factory(), 0);
    ASSERT_TRUE(b.valid());
    ASSERT_EQ(b.start(rate, 4096), kResultOk);
    vst3host::MemoryStream stream(state);
    ASSERT_EQ(b.component->setState(&stream), kResultOk);
    EXPECT_EQ(stateOf(b.component), state) << "the state loaded into a second instance comes back otherwise";
    b.stop();
    a.stop();
}

// One VST3 instance at `rate` over the noise, bypassed through process when asked;
// a figure other than the one the initialized instance gave restarts it with the
// latency flag.
Rendered renderVst3(vst3host::Module& module, const std::vector<float>& input, double rate, bool bypassed) {
    Rendered r;
    vst3host::Instance a(module.factory(), 0);
    EXPECT_TRUE(a.valid());
    if (!a.valid()) return r;
    EXPECT_EQ(a.initialize(), kResultOk);
    const uint32 initial = a.processor->getLatencySamples();
    EXPECT_EQ(a.setUp(rate, 512), kResultOk);
    r.latency = int(a.processor->getLatencySamples());
    const bool restarted =
        std::find(a.handler.calls.begin(), a.handler.calls.end(), "restart 8") != a.handler.calls.end();
    EXPECT_EQ(restarted, uint32(r.latency) != initial) << rate;
    const Vst::ParamID bypass = bypassId(a);
    EXPECT_NE(bypass, 0xFFFFFFFFu);
    vst3host::Buses in(inputBuses(), 512), out({2}, 512);
    Vst::ProcessContext context = playingAt(rate);
    r.left.assign(input.size(), 0.0f);
    for (size_t done = 0; done < input.size(); done += 512) {
        const int n = int(std::min<size_t>(512, input.size() - done));
        std::copy_n(input.begin() + long(done), n, in.channel(0, 0));
        std::copy_n(input.begin() + long(done), n, in.channel(0, 1));
        vst3host::ParameterChanges changes;
        if (done == 0)  // the host index is the parameter's ID
            for (const auto& [index, value] : hostParameters().latencyCheck) changes.add(Vst::ParamID(index), 0, value);
        if (bypassed && done == 0) changes.add(bypass, 0, 1.0);
        context.projectTimeSamples = int64(done);
        EXPECT_EQ(processBlock(a, in, out, n, &changes, &context), kResultOk);
        std::copy_n(out.channel(0, 0), n, r.left.begin() + long(done));
    }
    a.stop();
    return r;
}

TEST_P(EveryRate, Vst3LatencyIsTheDelay) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    const std::vector<float> noise = alignmentNoise(GetParam());
    expectLinedUp(noise, renderVst3(m.module, noise, GetParam(), false), renderVst3(m.module, noise, GetParam(), true),
                  GetParam());
}

TEST_P(EveryRate, Vst3ForgetsBadInputBlocks) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.start(GetParam(), 512), kResultOk);
    vst3host::Buses in(inputBuses(), 512), out({2}, 512);
    bool first = true;
    expectBadBlocksForgotten(GetParam(), [&](int n, float* const* input, float* const* output) {
        fillInputs(in, input, n);
        vst3host::ParameterChanges changes;
        if (first)  // the host index is the parameter's ID
            for (const auto& [index, value] : hostParameters().demoEnd) changes.add(Vst::ParamID(index), 0, value);
        first = false;
        ASSERT_EQ(processBlock(a, in, out, n, &changes, nullptr), kResultOk);
        std::copy_n(out.channel(0, 0), n, output[0]);
        std::copy_n(out.channel(0, 1), n, output[1]);
    });
    a.stop();
}

// As hosts do: bypass through process and setParamNormalized; a state saved
// with bypass on, loaded into an instance whose bypass is off and handed to
// its controller. The controller answers bypass on each time.
TEST_F(ModuleHosts, Vst3ControllerAnswersTheHostsBypass) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    const Vst::ParamID bypass = bypassId(a);
    ASSERT_NE(bypass, 0xFFFFFFFFu);
    vst3host::ParameterChanges changes;
    changes.add(bypass, 0, 1.0);
    ASSERT_EQ(a.controller->setParamNormalized(bypass, 1.0), kResultOk);
    EXPECT_EQ(a.controller->getParamNormalized(bypass), 1.0);
    vst3host::Buses in(inputBuses(), 512), out({2}, 512);
    ASSERT_EQ(processBlock(a, in, out, 512, &changes, nullptr), kResultOk);
    EXPECT_EQ(a.controller->getParamNormalized(bypass), 1.0);

    const std::vector<uint8_t> state = stateOf(a.component);
    vst3host::Instance b(m.module.factory(), 0);
    ASSERT_EQ(b.start(48000.0, 512), kResultOk);
    ASSERT_EQ(b.controller->getParamNormalized(bypass), 0.0);
    vst3host::MemoryStream forComponent(state), forController(state);
    ASSERT_EQ(b.component->setState(&forComponent), kResultOk);
    EXPECT_EQ(b.controller->getParamNormalized(bypass), 1.0);
    ASSERT_EQ(b.controller->setComponentState(&forController), kResultOk);
    EXPECT_EQ(b.controller->getParamNormalized(bypass), 1.0);
    b.stop();
    a.stop();
}

std::vector<double> normalizedValues(Vst::IEditController* controller) {
    std::vector<double> values;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info;
        controller->getParameterInfo(i, info);
        values.push_back(controller->getParamNormalized(info.id));
    }
    return values;
}

// A saved state cut at every length, and no stream at all, is refused and
// leaves every parameter as it was.
TEST_F(ModuleHosts, Vst3StateCutAnywhereIsRefusedAndChangesNothing) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    // Host changes to a third of the parameters, so that the state differs from a new instance's.
    vst3host::ParameterChanges changes;
    for (int32 i = 0; i < a.controller->getParameterCount(); i += 3) {
        Vst::ParameterInfo info;
        a.controller->getParameterInfo(i, info);
        if (!(info.flags & (Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsBypass)))
            changes.add(info.id, 0, 0.7);
    }
    vst3host::Buses in({2}, 64), out({2}, 64);
    ASSERT_EQ(processBlock(a, in, out, 64, &changes, nullptr), kResultOk);
    const std::vector<uint8_t> saved = stateOf(a.component);
    ASSERT_GT(saved.size(), 8u);

    vst3host::Instance b(m.module.factory(), 0);
    ASSERT_TRUE(b.valid());
    ASSERT_EQ(b.start(48000.0, 512), kResultOk);
    const std::vector<double> before = normalizedValues(b.controller);
    EXPECT_EQ(b.component->setState(nullptr), kResultFalse);
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        vst3host::MemoryStream stream(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(cut)),
                                      cut % 2 == 0);
        ASSERT_EQ(b.component->setState(&stream), kResultFalse) << cut;
    }
    EXPECT_EQ(normalizedValues(b.controller), before);
    EXPECT_NE(stateOf(b.component), saved);

    vst3host::MemoryStream whole(saved);
    EXPECT_EQ(b.component->setState(&whole), kResultOk);
    EXPECT_EQ(stateOf(b.component), saved);
    b.stop();
    a.stop();
}

// Host changes in a block with values that are not numbers leave every
// parameter as 0 leaves it, and finite output; a controller call sets 0.
TEST_F(ModuleHosts, Vst3TakesNonFiniteParameterValuesAsZero) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    // A new instance's parameters moved away from 0 and then to `last`; what its controller shows after.
    const auto valuesAfter = [&](double last) {
        std::vector<double> values;
        vst3host::Instance a(m.module.factory(), 0);
        EXPECT_TRUE(a.valid());
        if (!a.valid() || a.start(48000.0, 512) != kResultOk) return values;
        const std::vector<Vst::ParamID> ids = automatableIds(a);
        vst3host::Buses in({2}, 512), out({2}, 512);
        in.fill(0, 0, 0.25f);
        in.fill(0, 1, -0.25f);
        for (double v : {0.5, last}) {
            vst3host::ParameterChanges changes;
            for (Vst::ParamID id : ids) changes.add(id, 0, v);
            EXPECT_EQ(processBlock(a, in, out, 512, &changes, nullptr), kResultOk);
            for (int i = 0; i < 512; ++i) EXPECT_TRUE(std::isfinite(out.channel(0, 0)[i])) << last;
        }
        Vst::String128 text;
        for (Vst::ParamID id : ids) {
            values.push_back(a.controller->getParamNormalized(id));
            EXPECT_EQ(a.controller->getParamStringByValue(id, last, text), kResultOk);
        }
        a.stop();
        return values;
    };
    // Where one parameter's range follows another's value, 0 need not read as 0
    // afterwards: the non-finite value must leave what 0 leaves.
    const std::vector<double> zero = valuesAfter(0.0);
    ASSERT_FALSE(zero.empty());
    EXPECT_NE(std::count(zero.begin(), zero.end(), 0.0), 0);
    for (double value : {double(NAN), double(INFINITY), double(-INFINITY)})
        EXPECT_EQ(valuesAfter(value), zero) << value;

    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    for (int32 i = 0; i < a.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info;
        a.controller->getParameterInfo(i, info);
        for (double value : {double(NAN), double(INFINITY), double(-INFINITY)}) {
            EXPECT_EQ(a.controller->setParamNormalized(info.id, 0.5), kResultOk);
            EXPECT_EQ(a.controller->setParamNormalized(info.id, value), kResultOk);
            EXPECT_TRUE(std::isfinite(a.controller->getParamNormalized(info.id))) << info.id << " " << value;
            if (info.flags & Vst::ParameterInfo::kIsProgramChange) {
                EXPECT_EQ(a.controller->getParamNormalized(info.id), 0.0) << value;
            }
        }
    }
    a.stop();
}

// ---- AAX

// The context field the host reads the side-chain channel's index from.
constexpr int32_t kSidechainField = 3;

TEST_P(NoiseAtRate, AaxRunsAutomatedNoiseAndRoundTripsTheChunk) {
    const float rate = GetParam();
    AaxModule m;
    ASSERT_TRUE(m.loaded());
    const int32_t stereo = 2;
    aaxhost::Instance a(m.collection.effects[0], stereo);
    a.sampleRate = rate;
    a.transport.playing = true;
    ASSERT_EQ(a.initialize(), AAX_SUCCESS);
    const aaxhost::FieldDecl* side = a.component().field(kSidechainField);
    EXPECT_EQ(side && side->kind == "side-chain", entry().sidechain);
    if (!demoChunk().empty()) {
        std::vector<unsigned char> record(kAAX_ChunkHeaderSize + demoChunk().size());
        AAX_SPlugInChunk header{};
        header.fSize = int32_t(demoChunk().size());
        header.fVersion = 1;
        header.fChunkID = AAX_FourCC("sNRK");
        std::memcpy(record.data(), &header, kAAX_ChunkHeaderSize);
        std::memcpy(record.data() + kAAX_ChunkHeaderSize, demoChunk().data(), demoChunk().size());
        ASSERT_EQ(a.loadChunk(AAX_FourCC("sNRK"), record), AAX_SUCCESS);
    }
    const std::vector<std::string>& ids = hostParameters().ids;
    for (const std::string& id : ids) EXPECT_FALSE(std::isnan(a.value(id.c_str()))) << id;
    {
        Automation automation(int32_t(ids.size()), [&](int32_t k, double v) { a.update(ids[size_t(k)].c_str(), v); });
        runNoise(rate, automation, [&](int n, long position, float* const* in, float* const* out) {
            a.transport.location = position;
            float* main[2] = {in[0], in[1]};
            a.setBlock(aaxInputs(a, main, in[2]), {out[0], out[1]}, n);
            aaxhost::Instance::render(a.component().proc, {&a});
        });
    }
    std::vector<unsigned char> record;
    ASSERT_EQ(a.saveChunk(AAX_FourCC("sNRK"), &record), AAX_SUCCESS);
    aaxhost::Instance b(m.collection.effects[0], stereo);
    b.sampleRate = rate;
    ASSERT_EQ(b.initialize(), AAX_SUCCESS);
    ASSERT_EQ(b.loadChunk(AAX_FourCC("sNRK"), record), AAX_SUCCESS);
    std::vector<unsigned char> again;
    ASSERT_EQ(b.saveChunk(AAX_FourCC("sNRK"), &again), AAX_SUCCESS);
    EXPECT_EQ(again, record) << "the chunk loaded into a second instance comes back otherwise";
}

// One AAX instance at `rate` over the noise; the host hears each latency change.
Rendered renderAax(aaxhost::Collection& collection, const std::vector<float>& input, float rate, bool bypassed) {
    Rendered r;
    aaxhost::Instance a(collection.effects[0], 2);
    a.sampleRate = rate;
    a.transport.playing = true;
    EXPECT_EQ(a.initialize(), AAX_SUCCESS);
    if (a.latencies.empty()) return r;
    r.latency = a.latencies.back();
    EXPECT_EQ(a.latencies.size(), a.latencies.front() == a.latencies.back() ? 1u : 2u) << rate;
    for (const auto& [index, value] : hostParameters().latencyCheck)
        EXPECT_EQ(a.update(hostParameters().ids[size_t(index)].c_str(), value), AAX_SUCCESS);
    if (bypassed) {
        EXPECT_EQ(a.update("kBypass", 1.0), AAX_SUCCESS);
    }
    std::vector<float> in(1024), out(1024), outR(1024);
    r.left.assign(input.size(), 0.0f);
    for (size_t done = 0; done < input.size(); done += 1024) {
        const int n = int(std::min<size_t>(1024, input.size() - done));
        std::copy_n(input.begin() + long(done), n, in.begin());
        a.transport.location = int64_t(done);
        float* main[2] = {in.data(), in.data()};
        a.setBlock(aaxInputs(a, main, in.data()), {out.data(), outR.data()}, n);
        aaxhost::Instance::render(a.component().proc, {&a});
        std::copy_n(out.begin(), n, r.left.begin() + long(done));
    }
    return r;
}

TEST_P(EveryRate, AaxLatencyIsTheDelay) {
    AaxModule m;
    ASSERT_TRUE(m.loaded());
    const std::vector<float> noise = alignmentNoise(GetParam());
    expectLinedUp(noise, renderAax(m.collection, noise, GetParam(), false),
                  renderAax(m.collection, noise, GetParam(), true), GetParam());
}

TEST_P(EveryRate, AaxForgetsBadInputBlocks) {
    AaxModule m;
    ASSERT_TRUE(m.loaded());
    aaxhost::Instance a(m.collection.effects[0], 2);
    a.sampleRate = GetParam();
    ASSERT_EQ(a.initialize(), AAX_SUCCESS);
    for (const auto& [index, value] : hostParameters().demoEnd)
        ASSERT_EQ(a.update(hostParameters().ids[size_t(index)].c_str(), value), AAX_SUCCESS);
    expectBadBlocksForgotten(GetParam(), [&](int n, float* const* in, float* const* out) {
        float* main[2] = {in[0], in[1]};
        a.setBlock(aaxInputs(a, main, in[2]), {out[0], out[1]}, n);
        aaxhost::Instance::render(a.component().proc, {&a});
    });
}

TEST_F(ModuleHosts, AaxTakesNonFiniteParameterValuesAsZero) {
    AaxModule m;
    ASSERT_TRUE(m.loaded());
    aaxhost::Instance a(m.collection.effects[0], 2);
    ASSERT_EQ(a.initialize(), AAX_SUCCESS);
    for (double value : {double(NAN), double(INFINITY), double(-INFINITY)}) {
        for (const std::string& id : hostParameters().ids) {
            ASSERT_EQ(a.update(id.c_str(), 0.5), AAX_SUCCESS) << id;
            ASSERT_EQ(a.update(id.c_str(), value), AAX_SUCCESS) << id;
            EXPECT_EQ(a.value(id.c_str()), 0.0) << id << " " << value;
        }
    }
}

// ---- All bindings

// A host tells parameters apart and shows them by what its binding gives: the
// VST2 name, the VST3 ID and title, the AAX identifier. None is empty, and no
// two are the same, a row with an empty ID included.
TEST_F(ModuleHosts, EveryParameterHasADistinctNamedIdentityInEachBinding) {
    const size_t count = hostParameters().ids.size();
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    for (VstInt32 i = 0; i < VstInt32(count); ++i) EXPECT_FALSE(host.text(effGetParamName, i).empty()) << i;
    host.close();

    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    vst3host::Instance v(m.module.factory(), 0);
    ASSERT_TRUE(v.valid());
    std::set<Vst::ParamID> vst3Ids;
    for (int32 k = 0; k < v.controller->getParameterCount(); ++k) {
        Vst::ParameterInfo info;
        ASSERT_EQ(v.controller->getParameterInfo(k, info), kResultOk);
        EXPECT_NE(info.title[0], 0) << "VST3 parameter " << info.id << " has no title";
        EXPECT_TRUE(vst3Ids.insert(info.id).second) << "VST3 ID " << info.id << " twice";
    }

    AaxModule aax;
    ASSERT_TRUE(aax.loaded());
    aaxhost::Instance a(aax.collection.effects[0], 2);
    ASSERT_EQ(a.initialize(), AAX_SUCCESS);
    const AAX_CParameterManager& parameters = a.effect()->Parameters();
    std::set<std::string> aaxIds;
    for (int32_t k = 0; k < parameters.NumParameters(); ++k) {
        const std::string id = parameters.GetParameter(k)->Identifier();
        EXPECT_FALSE(id.empty()) << "AAX parameter " << k;
        EXPECT_TRUE(aaxIds.insert(id).second) << "AAX identifier \"" << id << "\" twice";
    }
    for (const std::string& id : hostParameters().ids) EXPECT_EQ(aaxIds.count(id), 1u) << id;
}

// ---- Side-chain

// Modules with a side-chain: each binding set, through its own chunk or state,
// to the entry's side-chain settings hears the side-chain input, at the noise
// rates. Other modules have no such tests.
class SidechainAtRate : public ModuleHosts, public ::testing::WithParamInterface<float> {
protected:
    void SetUp() override {
        ModuleHosts::SetUp();
        ASSERT_FALSE(entry().sidechainSettings.empty()) << "a side-chain module names its side-chain settings";
        chunk_ = sidechainChunk();
        ASSERT_FALSE(chunk_.empty());
    }
    // The host chunk of a plug-in object set to the side-chain settings.
    static std::vector<uint8_t> sidechainChunk() {
        Halyard::HalyardCallback callback;
        CKeystone_HalyardPlugin plugin(&callback);
        CInsertFX* effect = plugin.getEffect();
        if (!effect) return {};
        for (const ModuleKit::PresetSetting& setting : entry().sidechainSettings) {
            const int32_t row = ModuleKit::findParameter(*effect, setting.id);
            if (row < 0) {
                ADD_FAILURE() << setting.id << " is no parameter";
                return {};
            }
            effect->getParameter(row)->setValue(setting.value);
        }
        const void* data = nullptr;
        const int32_t size = plugin.getChunk(&data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return size > 0 && bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }
    std::vector<uint8_t> chunk_;
};

std::vector<float> sidechainRates() {
    if (!entry().sidechain) return {};
    return std::vector<float>(std::begin(kNoiseRates), std::end(kNoiseRates));
}

// The left output of a second of noise at `rate` in blocks of 512, the
// side-chain pair noise of its own or silent; run(n, in, out) runs one block.
std::vector<float> renderSidechain(float rate, bool fed,
                                   const std::function<void(int, float* const*, float* const*)>& run) {
    constexpr int n = 512;
    std::vector<float> inL(n), inR(n), sideL(n, 0.0f), sideR(n, 0.0f), outL(n), outR(n), left;
    float* in[kInputChannels] = {inL.data(), inR.data(), sideL.data(), sideR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Noise main, side{4242};
    for (int block = 0; block < int(rate) / n; ++block) {
        for (int i = 0; i < n; ++i) {
            inL[size_t(i)] = inR[size_t(i)] = 0.5f * main.next();
            if (fed) sideL[size_t(i)] = sideR[size_t(i)] = 0.5f * side.next();
        }
        run(n, in, out);
        left.insert(left.end(), outL.begin(), outL.end());
    }
    return left;
}

void expectFollowsTheSidechain(const std::vector<float>& fed, const std::vector<float>& silent) {
    ASSERT_EQ(fed.size(), silent.size());
    double apart = 0.0, level = 0.0;
    for (size_t i = 0; i < fed.size(); ++i) {
        ASSERT_TRUE(std::isfinite(fed[i]) && std::isfinite(silent[i])) << "frame " << i;
        apart += double(fed[i] - silent[i]) * (fed[i] - silent[i]);
        level += double(fed[i]) * fed[i] + double(silent[i]) * silent[i];
    }
    EXPECT_GT(level, 0.0);
    EXPECT_GT(apart, 0.1 * level) << "the output does not follow the side-chain input";
}

TEST_P(SidechainAtRate, Vst2HandsTheSecondInputPairOver) {
    auto render = [&](bool fed) {
        vst2host::Host host;
        if (!loadVst2(host)) return std::vector<float>();
        host.start(GetParam(), 512);
        EXPECT_EQ(host.setChunk(chunk_, true), VstIntPtr(chunk_.size()));
        std::vector<float> left = renderSidechain(GetParam(), fed, [&](int n, float* const* in, float* const* out) {
            host.process(const_cast<float**>(in), const_cast<float**>(out), n);
        });
        host.close();
        return left;
    };
    expectFollowsTheSidechain(render(true), render(false));
}

TEST_P(SidechainAtRate, Vst3HandsTheAuxBusOver) {
    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    auto render = [&](bool fed) {
        vst3host::Instance a(m.module.factory(), 0);
        EXPECT_TRUE(a.valid());
        if (!a.valid()) return std::vector<float>();
        EXPECT_EQ(a.start(GetParam(), 512), kResultOk);
        std::vector<uint8_t> state(8, 0);
        const int32 size = int32(chunk_.size());
        std::memcpy(state.data(), &size, 4);  // then program 0 and the chunk
        state.insert(state.end(), chunk_.begin(), chunk_.end());
        vst3host::MemoryStream stream(state);
        EXPECT_EQ(a.component->setState(&stream), kResultOk);
        vst3host::Buses in(inputBuses(), 512), out({2}, 512);
        std::vector<float> left =
            renderSidechain(GetParam(), fed, [&](int n, float* const* input, float* const* output) {
                fillInputs(in, input, n);
                EXPECT_EQ(processBlock(a, in, out, n, nullptr, nullptr), kResultOk);
                std::copy_n(out.channel(0, 0), n, output[0]);
                std::copy_n(out.channel(0, 1), n, output[1]);
            });
        a.stop();
        return left;
    };
    expectFollowsTheSidechain(render(true), render(false));
}

TEST_P(SidechainAtRate, AaxHandsTheSidechainChannelOver) {
    AaxModule m;
    ASSERT_TRUE(m.loaded());
    auto render = [&](bool fed) {
        aaxhost::Instance a(m.collection.effects[0], 2);
        a.sampleRate = GetParam();
        EXPECT_EQ(a.initialize(), AAX_SUCCESS);
        // The instance's own record with the chunk in place of its data.
        std::vector<unsigned char> record;
        EXPECT_EQ(a.saveChunk(AAX_FourCC("sNRK"), &record), AAX_SUCCESS);
        record.resize(kAAX_ChunkHeaderSize);
        const int32_t size = int32_t(chunk_.size());
        std::memcpy(record.data() + offsetof(AAX_SPlugInChunk, fSize), &size, sizeof size);
        record.insert(record.end(), chunk_.begin(), chunk_.end());
        EXPECT_EQ(a.loadChunk(AAX_FourCC("sNRK"), record), AAX_SUCCESS);
        return renderSidechain(GetParam(), fed, [&](int n, float* const* in, float* const* out) {
            float* main[2] = {in[0], in[1]};
            a.setBlock(aaxInputs(a, main, in[2]), {out[0], out[1]}, n);
            aaxhost::Instance::render(a.component().proc, {&a});
        });
    };
    expectFollowsTheSidechain(render(true), render(false));
}

std::string rateName(const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param)); }

INSTANTIATE_TEST_SUITE_P(Rates, NoiseAtRate, ::testing::ValuesIn(kNoiseRates), rateName);
INSTANTIATE_TEST_SUITE_P(Rates, EveryRate, ::testing::ValuesIn(kAllRates), rateName);
INSTANTIATE_TEST_SUITE_P(AbsurdRates, EveryRate, ::testing::ValuesIn(kAbsurdRates), rateName);
INSTANTIATE_TEST_SUITE_P(Rates, SidechainAtRate, ::testing::ValuesIn(sidechainRates()), rateName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SidechainAtRate);

}  // namespace
}  // namespace ModuleSuite
