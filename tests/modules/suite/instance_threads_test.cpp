// Instances of the module made, run and destroyed on four threads at once, a
// hundred rounds, through each binding, as hosts that load a project on several
// threads do, while the host's own thread opens and closes the editor of an
// instance it keeps: whatever the instances share in the process (window classes
// and windows, shared images, the content folder, the registry) takes them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "tests/support/test_support.h"

namespace ModuleSuite {
namespace {

using namespace Steinberg;

constexpr int kThreads = 4;
constexpr int kRounds = 100;
// The first rounds start from no instance at all, so that what instances share
// is made and freed again each round; the rest run beside the kept instance.
constexpr int kBareRounds = 5;
constexpr int kBlock = 256;
constexpr int kBlocks = 4;

// Noise in, room for the output; whether every output sample was finite.
struct Block {
    std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock),
                       outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
    float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Noise noise;

    void fill() {
        for (int i = 0; i < kBlock; ++i) inL[size_t(i)] = inR[size_t(i)] = 0.5f * noise.next();
    }
    bool finite() const {
        return std::all_of(outL.begin(), outL.end(), [](float v) { return std::isfinite(v); }) &&
               std::all_of(outR.begin(), outR.end(), [](float v) { return std::isfinite(v); });
    }
};

// The instance the host keeps; its editor is opened, idled and closed on the
// host's thread while the rounds run.
class Kept {
public:
    virtual ~Kept() = default;
    virtual void openEditor() = 0;
    virtual void idleEditor() = 0;
    virtual void closeEditor() = 0;
};

// What one binding's rounds do with the module, loaded for the whole test.
class Lives {
public:
    virtual ~Lives() = default;
    virtual bool ready() const = 0;
    // One instance's life on one thread: made, set up at 48 kHz, a few blocks
    // of noise, its state saved and loaded back, destroyed.
    virtual void life() = 0;
    virtual std::unique_ptr<Kept> keep() = 0;
};

// ---- VST2

class Vst2Kept : public Kept {
public:
    Vst2Kept() {
        if (loadVst2(m_host)) m_host.start(48000.0f, kBlock);
    }
    void openEditor() override { EXPECT_EQ(m_host.dispatch(effEditOpen, 0, 0, kNativeWindow), 1); }
    void idleEditor() override { m_host.dispatch(effEditIdle); }
    void closeEditor() override { m_host.dispatch(effEditClose); }

private:
    vst2host::Host m_host;
};

class Vst2Lives : public Lives {
public:
    Vst2Lives() : m_module(dlopen(config().moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_module, nullptr) << dlerror();
    }
    ~Vst2Lives() override {
        if (m_module) dlclose(m_module);
    }
    bool ready() const override { return m_module != nullptr; }
    void life() override {
        vst2host::Host host;
        if (!loadVst2(host)) return;
        host.start(48000.0f, kBlock);
        Block block;
        for (int k = 0; k < kBlocks; ++k) {
            block.fill();
            host.process(block.in, block.out, kBlock);
            EXPECT_TRUE(block.finite());
        }
        const std::vector<uint8_t> chunk = host.getChunk(false);
        EXPECT_FALSE(chunk.empty());
        EXPECT_EQ(host.setChunk(chunk, false), VstIntPtr(chunk.size()));
        host.close();
    }
    std::unique_ptr<Kept> keep() override { return std::make_unique<Vst2Kept>(); }

private:
    void* m_module;
};

// ---- VST3

class Vst3Kept : public Kept {
public:
    explicit Vst3Kept(IPluginFactory* factory) : m_instance(factory, 0) {
        EXPECT_TRUE(m_instance.valid() && m_instance.start(48000.0, kBlock) == kResultOk);
    }
    ~Vst3Kept() override {
        if (m_instance.valid()) m_instance.stop();
    }
    void openEditor() override { m_view = openVst3Editor(m_instance); }
    // The host's run loop: the thread's messages and due timers.
    void idleEditor() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    void closeEditor() override { closeVst3Editor(m_view); }

private:
    vst3host::Instance m_instance;
    IPlugView* m_view = nullptr;
};

class Vst3Lives : public Lives {
public:
    Vst3Lives() { EXPECT_TRUE(m_module.loaded) << m_module.module.error(); }
    bool ready() const override { return m_module.loaded; }
    void life() override {
        vst3host::Instance instance(m_module.module.factory(), 0);
        ASSERT_TRUE(instance.valid());
        ASSERT_EQ(instance.start(48000.0, kBlock), kResultOk);
        instance.processor->setProcessing(1);
        vst3host::Buses in(inputBuses(), kBlock), out({2}, kBlock);
        Block block;
        for (int k = 0; k < kBlocks; ++k) {
            block.fill();
            fillInputs(in, block.in, kBlock);
            EXPECT_EQ(processBlock(instance, in, out, kBlock, nullptr, nullptr), kResultOk);
            std::copy_n(out.channel(0, 0), kBlock, block.outL.data());
            std::copy_n(out.channel(0, 1), kBlock, block.outR.data());
            EXPECT_TRUE(block.finite());
        }
        const std::vector<uint8_t> state = stateOf(instance.component);
        vst3host::MemoryStream stream(state);
        EXPECT_EQ(instance.component->setState(&stream), kResultOk);
        instance.processor->setProcessing(0);
        EXPECT_EQ(instance.stop(), kResultOk);
    }
    std::unique_ptr<Kept> keep() override { return std::make_unique<Vst3Kept>(m_module.module.factory()); }

private:
    Vst3Module m_module;
};

// ---- AAX

class AaxKept : public Kept {
public:
    explicit AaxKept(const aaxhost::EffectRecord& effect) : m_instance(effect, 2) {
        m_instance.sampleRate = 48000.0f;
        EXPECT_EQ(m_instance.initialize(), AAX_SUCCESS);
    }
    ~AaxKept() override {
        if (m_instance.gui()) m_instance.destroyGui();
    }
    void openEditor() override {
        if (!m_instance.gui()) {
            ASSERT_NE(m_instance.createGui(), nullptr);
        }
        m_instance.attachView(&m_view);
    }
    void idleEditor() override { m_instance.timerWakeup(); }
    void closeEditor() override { m_instance.detachView(); }

private:
    aaxhost::Instance m_instance;
    aaxhost::ViewContainer m_view{AAX_eViewContainer_Type_HWND, kNativeWindow};
};

class AaxLives : public Lives {
public:
    bool ready() const override { return m_module.loaded(); }
    void life() override {
        aaxhost::Instance instance(effect(), 2);
        instance.sampleRate = 48000.0f;
        ASSERT_EQ(instance.initialize(), AAX_SUCCESS);
        Block block;
        for (int k = 0; k < kBlocks; ++k) {
            block.fill();
            float* main[2] = {block.in[0], block.in[1]};
            instance.setBlock(aaxInputs(instance, main, block.in[2]), {block.out[0], block.out[1]}, kBlock);
            aaxhost::Instance::render(instance.component().proc, {&instance});
            EXPECT_TRUE(block.finite());
        }
        std::vector<unsigned char> record;
        EXPECT_EQ(instance.saveChunk(kAaxChunkId, &record), AAX_SUCCESS);
        EXPECT_EQ(instance.loadChunk(kAaxChunkId, record), AAX_SUCCESS);
    }
    std::unique_ptr<Kept> keep() override { return std::make_unique<AaxKept>(effect()); }

private:
    const aaxhost::EffectRecord& effect() const { return m_module.collection.effects[0]; }
    AaxModule m_module;
};

std::unique_ptr<Lives> livesOf(Binding binding) { return makeFor<Lives, Vst2Lives, Vst3Lives, AaxLives>(binding); }

// `rounds` rounds of lives on four threads, each round's started together.
void runRounds(int rounds, Lives& lives) {
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                start.arrive_and_wait();
                lives.life();
            }
        });
    for (std::thread& thread : threads) thread.join();
}

class InstanceThreads : public qor_test::HomeTest, public ::testing::WithParamInterface<Binding> {};

TEST_P(InstanceThreads, MadeAndDestroyedOnFourThreadsAtOnce) {
    const std::unique_ptr<Lives> lives = livesOf(GetParam());
    ASSERT_TRUE(lives->ready());
    runRounds(kBareRounds, *lives);

    const std::unique_ptr<Kept> kept = lives->keep();
    std::atomic<bool> done{false};
    std::thread rounds([&] {
        runRounds(kRounds - kBareRounds, *lives);
        done.store(true);
    });
    int opened = 0;
    while (!done.load()) {
        kept->openEditor();
        kept->idleEditor();
        kept->idleEditor();
        kept->closeEditor();
        ++opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    rounds.join();
    EXPECT_GT(opened, 0);
}

INSTANTIATE_TEST_SUITE_P(Bindings, InstanceThreads, ::testing::ValuesIn(kBindings), bindingName);

}  // namespace
}  // namespace ModuleSuite
