// The audio thread under host automation, marked by the real-time guard: after
// the first block that follows a resume, no block and no change a host applies
// on that thread allocates, waits or touches a file, whatever the editor does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "tests/support/realtime_guard.h"
#include "tests/support/test_support.h"

namespace ModuleSuite {
namespace {

using namespace Steinberg;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kBlocks = 64;
// VST3 changes carry this many points a block, spread over it.
constexpr int kPoints = 4;

// What the guard saw while marked, between the calls of a binding's host.
class Marked {
public:
    Marked() { qor_test::markAudioThread(); }
    ~Marked() { qor_test::unmarkAudioThread(); }
    Marked(const Marked&) = delete;
    Marked& operator=(const Marked&) = delete;
};

// One instance as a host of one binding drives its audio thread: the host's
// own work (filling buses, queueing changes) unmarked, the calls into the
// module marked.
class Driver {
public:
    virtual ~Driver() = default;
    virtual bool ready() const = 0;
    virtual void start() = 0;
    // A change of every parameter in `indices` before the next block.
    virtual void change(const std::vector<int32_t>& indices, double value) = 0;
    virtual void block(float* const* in, float* const* out) = 0;
    virtual void openEditor() = 0;
    virtual void idleEditor() = 0;
    virtual void closeEditor() = 0;
};

class Vst2Driver : public Driver {
public:
    // What the host does in answer to a callback is the host's, not the module's.
    Vst2Driver() {
        m_loaded = loadVst2(m_host);
        m_host.aroundCallback = [](bool entering) {
            thread_local bool unmarked = false;
            if (entering && qor_test::isAudioThreadMarked()) {
                qor_test::unmarkAudioThread();
                unmarked = true;
            } else if (!entering && unmarked) {
                unmarked = false;
                qor_test::markAudioThread();
            }
        };
    }
    ~Vst2Driver() override { m_host.close(); }
    bool ready() const override { return m_loaded; }
    void start() override { m_host.start(kRate, kBlock); }
    // On the audio thread, between its blocks.
    void change(const std::vector<int32_t>& indices, double value) override {
        AEffect* e = m_host.effect();
        const Marked marked;
        for (int32_t index : indices) e->setParameter(e, index, float(value));
    }
    void block(float* const* in, float* const* out) override {
        AEffect* e = m_host.effect();
        const Marked marked;
        e->processReplacing(e, const_cast<float**>(in), const_cast<float**>(out), kBlock);
    }
    void openEditor() override { EXPECT_EQ(m_host.dispatch(effEditOpen, 0, 0, kNativeWindow), 1); }
    void idleEditor() override { m_host.dispatch(effEditIdle); }
    void closeEditor() override { m_host.dispatch(effEditClose); }

private:
    vst2host::Host m_host;
    bool m_loaded = false;
};

class Vst3Driver : public Driver {
public:
    Vst3Driver() : m_in(inputBuses(), kBlock), m_out({2}, kBlock) {
        if (m_module.loaded) m_instance = std::make_unique<vst3host::Instance>(m_module.module.factory(), 0);
    }
    ~Vst3Driver() override {
        if (m_instance && m_started) m_instance->stop();
        m_instance.reset();
    }
    bool ready() const override { return m_instance && m_instance->valid(); }
    void start() override {
        EXPECT_EQ(m_instance->start(kRate, kBlock), kResultOk);
        m_instance->processor->setProcessing(1);
        m_started = true;
    }
    // Points spread over the next block, ending at the value.
    void change(const std::vector<int32_t>& indices, double value) override {
        m_changes.queues.clear();
        for (int32_t index : indices)
            for (int p = 1; p <= kPoints; ++p)
                m_changes.add(Vst::ParamID(index), (p - 1) * kBlock / kPoints, value * p / kPoints);
    }
    void block(float* const* in, float* const* out) override {
        fillInputs(m_in, in, kBlock);
        {
            const Marked marked;
            processBlock(*m_instance, m_in, m_out, kBlock, &m_changes, nullptr);
        }
        m_changes.queues.clear();
        std::copy_n(m_out.channel(0, 0), kBlock, out[0]);
        std::copy_n(m_out.channel(0, 1), kBlock, out[1]);
    }
    void openEditor() override { m_view = openVst3Editor(*m_instance); }
    void idleEditor() override {}
    void closeEditor() override { closeVst3Editor(m_view); }

private:
    Vst3Module m_module;
    std::unique_ptr<vst3host::Instance> m_instance;
    vst3host::Buses m_in, m_out;
    vst3host::ParameterChanges m_changes;
    IPlugView* m_view = nullptr;
    bool m_started = false;
};

class AaxDriver : public Driver {
public:
    AaxDriver() {
        if (!m_module.loaded()) return;
        m_instance = std::make_unique<aaxhost::Instance>(m_module.collection.effects[0], 2);
        m_instance->sampleRate = kRate;
        m_instance->transport.playing = true;
    }
    ~AaxDriver() override {
        if (m_instance && m_instance->gui()) m_instance->destroyGui();
    }
    bool ready() const override { return m_instance != nullptr; }
    void start() override { EXPECT_EQ(m_instance->initialize(), AAX_SUCCESS); }
    // As the host applies them: on its own thread, which is not the audio's.
    void change(const std::vector<int32_t>& indices, double value) override {
        for (int32_t index : indices) m_instance->update(hostParameters().ids[size_t(index)].c_str(), value);
    }
    void block(float* const* in, float* const* out) override {
        float* main[2] = {in[0], in[1]};
        m_instance->setBlock(aaxInputs(*m_instance, main, in[2]), {out[0], out[1]}, kBlock);
        void* contexts[1] = {m_instance->context()};
        const Marked marked;
        m_instance->component().proc(contexts, contexts + 1);
    }
    void openEditor() override { openAaxEditor(*m_instance, m_view); }
    void idleEditor() override { m_instance->timerWakeup(); }
    void closeEditor() override { m_instance->detachView(); }

private:
    AaxModule m_module;
    std::unique_ptr<aaxhost::Instance> m_instance;
    aaxhost::ViewContainer m_view{AAX_eViewContainer_Type_HWND, kNativeWindow};
};

enum class Editor { NeverMade, MadeAndClosed, OpenAndIdling };
constexpr Editor kEditors[] = {Editor::NeverMade, Editor::MadeAndClosed, Editor::OpenAndIdling};
const char* editorName(Editor editor) {
    switch (editor) {
    case Editor::NeverMade: return "editor never made";
    case Editor::MadeAndClosed: return "editor made and closed";
    case Editor::OpenAndIdling: return "editor open and idling on another thread";
    }
    return "";
}

class Realtime : public qor_test::HomeTest, public ::testing::WithParamInterface<Binding> {};

// After a resume and one block, kBlocks blocks of noise at 48 kHz, every
// parameter but the bypass changed before each of them: the guard counts
// nothing on the audio thread.
TEST_P(Realtime, AutomatedBlocksNeitherAllocateNorWait) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < int32_t(hostParameters().ids.size()); ++i)
        if (i != hostParameters().bypass) indices.push_back(i);
    ASSERT_FALSE(indices.empty());
    std::vector<float> inL(kBlock), inR(kBlock), side(kBlock), outL(kBlock), outR(kBlock);
    float* in[kInputChannels] = {inL.data(), inR.data(), side.data(), side.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (Editor editor : kEditors) {
        SCOPED_TRACE(editorName(editor));
        const std::unique_ptr<Driver> plug = makeFor<Driver, Vst2Driver, Vst3Driver, AaxDriver>(GetParam());
        ASSERT_TRUE(plug && plug->ready());
        if (editor == Editor::MadeAndClosed) {
            plug->openEditor();
            plug->idleEditor();
            plug->closeEditor();
        }
        plug->start();
        Noise noise;
        const auto fill = [&] {
            for (int i = 0; i < kBlock; ++i) {
                inL[size_t(i)] = 0.5f * noise.next();
                inR[size_t(i)] = 0.5f * noise.next();
                side[size_t(i)] = 0.5f * noise.next();
            }
        };
        fill();
        plug->block(in, out);

        std::atomic<bool> running{true};
        std::thread gui;
        if (editor == Editor::OpenAndIdling) {
            plug->openEditor();
            gui = std::thread([&] {
                while (running.load()) {
                    plug->idleEditor();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        }
        qor_test::resetAudioThreadCounts();
        bool finite = true;
        for (int k = 0; k < kBlocks; ++k) {
            plug->change(indices, k % 2 ? 0.2 : 0.9);
            fill();
            plug->block(in, out);
            for (int i = 0; i < kBlock; ++i)
                finite = finite && std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]);
        }
        const qor_test::RealtimeCounts counts = qor_test::audioThreadCounts();
        running.store(false);
        if (gui.joinable()) gui.join();
        if (editor == Editor::OpenAndIdling) plug->closeEditor();
        EXPECT_EQ(counts.total(), 0) << counts.describe();
        EXPECT_TRUE(finite);
    }
}

INSTANTIATE_TEST_SUITE_P(Bindings, Realtime, ::testing::ValuesIn(kBindings), bindingName);

}  // namespace
}  // namespace ModuleSuite
