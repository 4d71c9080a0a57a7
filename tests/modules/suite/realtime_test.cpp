// The audio thread under host automation, marked by the real-time guard: after
// the first block that follows a resume, no block and no change a host applies
// on that thread allocates, waits or touches a file, whatever the editor does
// and whatever the transport does.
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

// What the host's transport says with the next block.
struct HostTransport {
    bool playing = true;
    double tempo = 120.0;
    double position = 0.0;  // samples
};

// One instance as a host of one binding drives its audio thread: the host's
// own work (filling buses, queueing changes) unmarked, the calls into the
// module marked.
class Driver {
public:
    virtual ~Driver() = default;
    virtual bool ready() const = 0;
    virtual void start() = 0;
    // On the host's control thread: suspend, the new rate, resume. AAX hosts
    // make a new instance for a new rate, so there it changes nothing.
    virtual void restart(float rate) = 0;
    virtual void transport(const HostTransport& t) = 0;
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
    void restart(float rate) override { m_host.changeRate(rate); }
    void transport(const HostTransport& t) override {
        m_host.config.tempo = t.tempo;
        m_host.config.timeFlags = kVstTempoValid | kVstPpqPosValid | (t.playing ? kVstTransportPlaying : 0);
        m_host.setPosition(t.position);
    }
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
        m_context.sampleRate = kRate;
    }
    void restart(float rate) override {
        m_instance->processor->setProcessing(0);
        m_instance->component->setActive(0);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, rate};
        EXPECT_EQ(m_instance->processor->setupProcessing(setup), kResultOk);
        m_instance->component->setActive(1);
        m_instance->processor->setProcessing(1);
        m_context.sampleRate = rate;
    }
    void transport(const HostTransport& t) override {
        m_hasContext = true;
        m_context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid |
                          (t.playing ? uint32(Vst::ProcessContext::kPlaying) : uint32(0));
        m_context.tempo = t.tempo;
        m_context.projectTimeSamples = int64(t.position);
        m_context.projectTimeMusic = t.position / m_context.sampleRate * t.tempo / 60.0;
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
            processBlock(*m_instance, m_in, m_out, kBlock, &m_changes, m_hasContext ? &m_context : nullptr);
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
    Vst::ProcessContext m_context{};
    bool m_hasContext = false;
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
    void restart(float) override {}
    void transport(const HostTransport& t) override {
        m_instance->transport.playing = t.playing;
        m_instance->transport.tempo = t.tempo;
        m_instance->transport.location = int64_t(t.position);
    }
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

// How the host moves between and within runs.
struct AudioRun {
    float rate;
    // Started and stopped every few blocks, with tempo changes; otherwise the
    // binding's host says nothing of its transport but that it plays.
    bool movingTransport;
};

// A transport that starts and stops every 3 blocks, changes its tempo every 5
// and goes back to the start at every other stop.
class MovingTransport {
public:
    HostTransport next() {
        static constexpr double kTempos[] = {120.0, 87.5, 174.0, 60.0};
        HostTransport t;
        t.playing = (m_block / 3) % 2 == 1;
        t.tempo = kTempos[(m_block / 5) % 4];
        if (m_wasPlaying && !t.playing && ++m_stops % 2 == 0) m_position = 0.0;
        t.position = m_position;
        if (t.playing) m_position += kBlock;
        m_wasPlaying = t.playing;
        ++m_block;
        return t;
    }

private:
    int m_block = 0;
    int m_stops = 0;
    bool m_wasPlaying = false;
    double m_position = 0.0;
};

class Realtime : public qor_test::HomeTest, public ::testing::WithParamInterface<Binding> {
protected:
    // For each editor state, one instance through the runs: after each resume
    // and one block, kBlocks blocks of noise, every parameter but the bypass (or
    // the bypass alone) changed before each of them; the guard counts nothing on
    // the audio thread. A bypass switched on resets the effect there, which may
    // enter the effect's own critical section: that alone is not counted.
    void runAutomated(const std::vector<AudioRun>& runs, bool bypassOnly = false) {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < int32_t(hostParameters().ids.size()); ++i)
            if ((i == hostParameters().bypass) == bypassOnly) indices.push_back(i);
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
            for (size_t r = 0; r < runs.size(); ++r) {
                const AudioRun& run = runs[r];
                SCOPED_TRACE("run " + std::to_string(r) + " at " + std::to_string(int(run.rate)) + " Hz");
                if (r > 0) plug->restart(run.rate);
                MovingTransport moving;
                if (run.movingTransport) plug->transport(moving.next());
                fill();
                plug->block(in, out);

                qor_test::resetAudioThreadCounts();
                bool finite = true;
                for (int k = 0; k < kBlocks; ++k) {
                    if (run.movingTransport) plug->transport(moving.next());
                    plug->change(indices, k % 2 ? 0.2 : 0.9);
                    fill();
                    plug->block(in, out);
                    for (int i = 0; i < kBlock; ++i)
                        finite = finite && std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]);
                }
                qor_test::RealtimeCounts counts = qor_test::audioThreadCounts();
                if (bypassOnly) counts.calls[int(qor_test::RealtimeCall::kCriticalSection)] = 0;
                EXPECT_EQ(counts.total(), 0) << counts.describe();
                EXPECT_TRUE(finite);
            }
            running.store(false);
            if (gui.joinable()) gui.join();
            if (editor == Editor::OpenAndIdling) plug->closeEditor();
        }
    }
};

TEST_P(Realtime, AutomatedBlocksNeitherAllocateNorWait) { runAutomated({{kRate, false}}); }

// The bypass switched on and off before each block, after the effect has run.
TEST_P(Realtime, AutomatedBypassAllocatesNothing) { runAutomated({{kRate, false}}, true); }

// The transport started and stopped every few blocks with tempo changes, and
// the rate changed (suspend, rate, resume) between runs.
TEST_P(Realtime, AutomatedBlocksUnderAMovingTransportAndNewRatesNeitherAllocateNorWait) {
    runAutomated({{kRate, true}, {44100.0f, true}, {96000.0f, true}});
}

INSTANTIATE_TEST_SUITE_P(Bindings, Realtime, ::testing::ValuesIn(kBindings), bindingName);

}  // namespace
}  // namespace ModuleSuite
