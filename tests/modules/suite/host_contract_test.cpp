// What each binding owes its host: a VST3 flush (no samples, no buses) holds
// its changes in the state; after any single change, from the host or the
// editor, every parameter the host reads back is the value the binding last
// told it; the parameters an effect moves itself (a table of effects, driving
// parameters and the ones they move) reach the host and its saved session;
// and no host call comes from the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"
#include "halyard/vst2/HalyardVST.h"
#include "halyard/vst3/Halyard_VST3.h"
#include "halyard/vst3/Halyard_VST3_EditorView.h"
#include "tests/support/test_support.h"

namespace ModuleSuite {
namespace {

using namespace Steinberg;

// A host's value and the plug-in's, which went through the plain value and back.
constexpr double kSameValue = 1e-6;

enum class Binding { Vst2, Vst3, Aax };

std::string bindingName(Binding b) {
    switch (b) {
    case Binding::Vst2: return "Vst2";
    case Binding::Vst3: return "Vst3";
    case Binding::Aax: return "Aax";
    }
    return "Unknown";
}

int32_t hostIndexOf(const std::string& id) {
    const std::vector<std::string>& ids = hostParameters().ids;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return int32_t(i);
    ADD_FAILURE() << "no host parameter " << id;
    return -1;
}

// One instance as its host sees it: what the host sets, its record of every
// parameter (what it set and what the binding told it since), what it reads
// back, and what the plug-in object inside runs at.
class HostView {
public:
    virtual ~HostView() = default;
    virtual bool ready() const = 0;
    // The host sets a parameter by host index, normalised, as its binding's hosts do.
    virtual void hostSets(int32_t index, double value) = 0;
    // The host's UI thread idles.
    virtual void idle() = 0;
    virtual double readBack(int32_t index) = 0;
    virtual std::vector<uint8_t> save() = 0;
    virtual bool load(const std::vector<uint8_t>& state) = 0;

    // The user moves a parameter in the editor: the plug-in object's edit calls
    // as the editor's controls make them, on the UI thread.
    void userSets(int32_t index, double value) {
        Halyard::HalyardOS* os = plugin();
        Halyard::ParameterProperty* p = os->getHostParameter(index);
        os->beginEdit(p);
        p->setNormalized(float(value));
        os->performEdit(p);
        os->endEdit(p);
        heard();
    }
    double actual(int32_t index) { return plugin()->getHostParameter(index)->getNormalizedValue(); }
    const std::vector<double>& record() {
        heard();
        return m_record;
    }
    int32_t count() const { return int32_t(hostParameters().ids.size()); }

protected:
    virtual Halyard::HalyardOS* plugin() = 0;
    // Takes in what the binding told the host since the last look.
    virtual void heard() {}
    void startRecord() {
        m_record.clear();
        for (int32_t i = 0; i < count(); ++i) m_record.push_back(readBack(i));
    }
    std::vector<double> m_record;
};

class Vst2View : public HostView {
public:
    Vst2View() {
        m_ready = loadVst2(m_host);
        if (!m_ready) return;
        m_host.start(48000.0f, 512);
        startRecord();
        m_host.onAutomate = [this](VstInt32 index, float value) {
            if (index >= 0 && index < count()) m_record[size_t(index)] = value;
        };
    }
    ~Vst2View() override { m_host.close(); }
    bool ready() const override { return m_ready; }
    void hostSets(int32_t index, double value) override {
        m_record[size_t(index)] = value;
        effect()->setParameter(effect(), index, float(value));
    }
    void idle() override { m_host.dispatch(effEditIdle); }
    double readBack(int32_t index) override { return effect()->getParameter(effect(), index); }
    std::vector<uint8_t> save() override { return m_host.getChunk(false); }
    bool load(const std::vector<uint8_t>& state) override {
        return m_host.setChunk(state, false) == VstIntPtr(state.size());
    }

private:
    AEffect* effect() const { return m_host.effect(); }
    Halyard::HalyardOS* plugin() override {
        return static_cast<HalyardVST*>(static_cast<AudioEffect*>(effect()->object))->getPlugin();
    }
    vst2host::Host m_host;
    bool m_ready = false;
};

class Vst3View : public HostView {
public:
    Vst3View() : m_in(inputBuses(), 64), m_out({2}, 64) {
        if (!m_module.loaded) return;
        m_instance = std::make_unique<vst3host::Instance>(m_module.module.factory(), 0);
        if (!m_instance->valid() || m_instance->start(48000.0, 512) != kResultOk) return;
        startRecord();
        m_instance->handler.onPerformEdit = [this](Vst::ParamID id, Vst::ParamValue value) {
            if (id < Vst::ParamID(count())) m_record[id] = value;
        };
        m_instance->handler.onRestart = [this](int32 flags) {
            if (flags & Vst::kParamValuesChanged) startRecord();
        };
        m_ready = true;
    }
    ~Vst3View() override {
        if (m_ready) m_instance->stop();
    }
    bool ready() const override { return m_ready; }
    vst3host::Instance& instance() { return *m_instance; }
    // The controller's value at once, the processor's in the next block.
    void hostSets(int32_t index, double value) override {
        m_record[size_t(index)] = value;
        m_instance->controller->setParamNormalized(Vst::ParamID(index), value);
        vst3host::ParameterChanges changes;
        changes.add(Vst::ParamID(index), 0, value);
        EXPECT_EQ(processBlock(*m_instance, m_in, m_out, 64, &changes, nullptr), kResultOk);
    }
    void idle() override { m_instance->idle(); }
    double readBack(int32_t index) override { return m_instance->controller->getParamNormalized(Vst::ParamID(index)); }
    std::vector<uint8_t> save() override { return stateOf(m_instance->component); }
    bool load(const std::vector<uint8_t>& state) override {
        vst3host::MemoryStream stream(state);
        return m_instance->component->setState(&stream) == kResultOk;
    }

private:
    Halyard::HalyardOS* plugin() override {
        return static_cast<Halyard::Halyard_VST3*>(m_instance->component)->getPlugin();
    }
    Vst3Module m_module;
    std::unique_ptr<vst3host::Instance> m_instance;
    vst3host::Buses m_in, m_out;
    bool m_ready = false;
};

class AaxView : public HostView {
public:
    AaxView() {
        if (!m_module.loaded()) return;
        m_instance = std::make_unique<aaxhost::Instance>(m_module.collection.effects[0], 2);
        if (m_instance->initialize() != AAX_SUCCESS) return;
        startRecord();
        m_ready = true;
    }
    bool ready() const override { return m_ready; }
    void hostSets(int32_t index, double value) override {
        heard();
        m_record[size_t(index)] = value;
        EXPECT_EQ(m_instance->update(hostParameters().ids[size_t(index)].c_str(), value), AAX_SUCCESS);
    }
    void idle() override { m_instance->idle(); }
    double readBack(int32_t index) override { return m_instance->value(hostParameters().ids[size_t(index)].c_str()); }
    std::vector<uint8_t> save() override {
        std::vector<unsigned char> record;
        EXPECT_EQ(m_instance->saveChunk(kChunkId, &record), AAX_SUCCESS);
        return record;
    }
    bool load(const std::vector<uint8_t>& state) override {
        return m_instance->loadChunk(kChunkId, state) == AAX_SUCCESS;
    }

private:
    static constexpr AAX_CTypeID kChunkId = AAX_FourCC("sNRK");
    Halyard::HalyardOS* plugin() override {
        return static_cast<Halyard_AAX_Wrapper*>(m_instance->effect())->getPlugin();
    }
    // The values the plug-in set through the controller.
    void heard() override {
        for (; m_seen < m_instance->sets.size(); ++m_seen) {
            const auto& [id, value] = m_instance->sets[m_seen];
            for (int32_t i = 0; i < count(); ++i)
                if (hostParameters().ids[size_t(i)] == id) m_record[size_t(i)] = value;
        }
    }
    AaxModule m_module;
    std::unique_ptr<aaxhost::Instance> m_instance;
    size_t m_seen = 0;
    bool m_ready = false;
};

std::unique_ptr<HostView> makeView(Binding binding) {
    switch (binding) {
    case Binding::Vst2: return std::make_unique<Vst2View>();
    case Binding::Vst3: return std::make_unique<Vst3View>();
    case Binding::Aax: return std::make_unique<AaxView>();
    }
    return nullptr;
}

// Every parameter whose read-back value or plug-in value is not the host's
// record, with the three values; empty when none.
std::string untold(HostView& view) {
    std::ostringstream out;
    const std::vector<double> record = view.record();
    for (int32_t j = 0; j < view.count(); ++j) {
        const double read = view.readBack(j), actual = view.actual(j);
        if (std::fabs(read - record[size_t(j)]) > kSameValue || std::fabs(actual - record[size_t(j)]) > kSameValue)
            out << "\n  " << hostParameters().ids[size_t(j)] << ": host's record " << record[size_t(j)] << ", reads "
                << read << ", runs at " << actual;
    }
    return out.str();
}

class HostContract : public qor_test::HomeTest, public ::testing::WithParamInterface<Binding> {};

// Every parameter in turn set by the host, then every one by the editor, each
// to a value away from its own: after each change and a UI idle, what the
// host reads back of every parameter and what the plug-in runs at are what
// the host set or the binding told it.
TEST_P(HostContract, EveryValueTheHostReadsIsWhatItWasToldAfterEachChange) {
    const std::unique_ptr<HostView> view = makeView(GetParam());
    ASSERT_TRUE(view && view->ready());
    for (bool byEditor : {false, true}) {
        for (int32_t i = 0; i < view->count(); ++i) {
            const double value = view->readBack(i) < 0.5 ? 0.8 : 0.2;
            if (byEditor)
                view->userSets(i, value);
            else
                view->hostSets(i, value);
            view->idle();
            EXPECT_EQ(untold(*view), "") << (byEditor ? "the editor" : "the host") << " set "
                                         << hostParameters().ids[size_t(i)] << " to " << value;
        }
    }
}

// ---- Parameters an effect moves itself

// A change of a driving parameter, by its ID and normalised value, and the
// parameters it moves.
struct Step {
    const char* id;
    double value;
    std::vector<const char*> moves;
};
struct MovingEffect {
    const char* module;
    std::vector<Step> steps;
};

const MovingEffect kMovingEffects[] = {
    // The split frequencies bound each other's ranges: a move of one moves
    // the normalised values of its neighbours.
    {"bandwide",
     {{"SplitFreq1", 0.3, {"SplitFreq2"}},
      {"SplitFreq2", 0.6, {"SplitFreq1", "SplitFreq3"}},
      {"SplitFreq3", 0.9, {"SplitFreq2"}}}},
    // One knob position serves Speed and Speed Synced.
    {"mouthform", {{"Speed", 0.6, {"SpeedSynced"}}, {"SpeedSynced", 0.3, {"Speed"}}}},
    // Sync on takes the note nearest the pre-delay, sync off the note's time.
    {"hallspace",
     {{"PreDelay", 0.5, {}},
      {"PreDelaySync", 1.0, {"PreDelaySynced"}},
      {"PreDelaySynced", 0.8, {}},
      {"PreDelaySync", 0.0, {"PreDelay"}}}},
};

struct MoverCase {
    Binding binding;
    bool byEditor;
};

std::vector<MoverCase> moverCases() {
    for (const MovingEffect& e : kMovingEffects)
        if (config().name == e.module) {
            std::vector<MoverCase> cases;
            for (Binding b : {Binding::Vst2, Binding::Vst3, Binding::Aax})
                for (bool editor : {false, true}) cases.push_back({b, editor});
            return cases;
        }
    return {};
}

const MovingEffect& movingEffect() {
    for (const MovingEffect& e : kMovingEffects)
        if (config().name == e.module) return e;
    return kMovingEffects[0];
}

class MovedParameters : public qor_test::HomeTest, public ::testing::WithParamInterface<MoverCase> {};

// Each step from the host or the editor: the parameters it moves do move,
// and the host's record of every parameter is what the plug-in runs at,
// at once in VST2 and AAX, at the next UI idle in VST3. The state saved
// after, loaded into a new instance, shows the host the same values.
TEST_P(MovedParameters, ReachTheHostAndItsSavedSession) {
    const MoverCase k = GetParam();
    const std::unique_ptr<HostView> view = makeView(k.binding);
    ASSERT_TRUE(view && view->ready());
    for (const Step& step : movingEffect().steps) {
        SCOPED_TRACE(std::string(step.id) + " " + std::to_string(step.value));
        std::vector<double> before;
        for (const char* id : step.moves) before.push_back(view->actual(hostIndexOf(id)));
        const int32_t driving = hostIndexOf(step.id);
        ASSERT_GE(driving, 0);
        if (k.byEditor)
            view->userSets(driving, step.value);
        else
            view->hostSets(driving, step.value);
        for (size_t m = 0; m < step.moves.size(); ++m)
            EXPECT_GT(std::fabs(view->actual(hostIndexOf(step.moves[m])) - before[m]), kSameValue)
                << step.moves[m] << " did not move";
        if (k.binding != Binding::Vst3) {
            EXPECT_EQ(untold(*view), "") << "before the UI idles";
        }
        view->idle();
        EXPECT_EQ(untold(*view), "");
    }
    const std::vector<uint8_t> session = view->save();
    const std::unique_ptr<HostView> reopened = makeView(k.binding);
    ASSERT_TRUE(reopened->ready());
    ASSERT_TRUE(reopened->load(session));
    reopened->idle();
    const std::vector<double> record = view->record();
    for (int32_t j = 0; j < view->count(); ++j)
        EXPECT_NEAR(reopened->readBack(j), record[size_t(j)], kSameValue) << hostParameters().ids[size_t(j)];
}

// ---- VST3 flush

// A flush that sets the bypass and another parameter, the state saved, another
// state loaded and the saved one again: both values come back in the
// controller, the plug-in object and the state.
class HostContractVst3 : public qor_test::HomeTest {};

TEST_F(HostContractVst3, AFlushHoldsItsChangesInTheSavedState) {
    const int32_t bypass = hostParameters().bypass;
    ASSERT_GE(bypass, 0);
    Vst3View view;
    ASSERT_TRUE(view.ready());
    int32_t other = -1;
    for (int32_t i = 0; i < view.count() && other < 0; ++i)
        if (i != bypass && std::fabs(view.actual(i) - 0.7) > 0.01) other = i;
    ASSERT_GE(other, 0);
    const std::vector<uint8_t> fresh = view.save();

    vst3host::Instance& instance = view.instance();
    vst3host::ParameterChanges changes;
    changes.add(Vst::ParamID(bypass), 0, 1.0);
    changes.add(Vst::ParamID(other), 0, 0.7);
    Vst::ProcessData flush;
    flush.numSamples = 0;
    flush.numInputs = flush.numOutputs = 0;
    flush.inputParameterChanges = &changes;
    ASSERT_EQ(instance.processor->process(flush), kResultOk);
    const std::vector<uint8_t> saved = view.save();
    EXPECT_NE(saved, fresh);

    ASSERT_TRUE(view.load(fresh));
    EXPECT_EQ(view.readBack(bypass), 0.0);
    ASSERT_TRUE(view.load(saved));
    for (auto [index, value] : {std::pair{bypass, 1.0}, std::pair{other, 0.7}}) {
        SCOPED_TRACE(hostParameters().ids[size_t(index)]);
        EXPECT_NEAR(view.readBack(index), value, kSameValue) << "in the controller";
        EXPECT_NEAR(view.actual(index), value, kSameValue) << "in the plug-in object";
    }
    EXPECT_EQ(view.save(), saved);
}

// ---- Keys

class HostContractKeys : public qor_test::HomeTest {};

// The host's shortcuts (space to play, Ctrl+Z to undo) sent to the open editor
// are handed back: VST2 answers 0, VST3 kResultFalse.
TEST_F(HostContractKeys, TheHostsShortcutsGoBackToTheHost) {
    void* native = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));
    vst2host::Host host;
    ASSERT_TRUE(loadVst2(host));
    host.start(48000.0f, 512);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, native), 1);
    host.dispatch(effEditIdle);
    EXPECT_EQ(host.dispatch(effEditKeyDown, ' ', 0, nullptr, 0.0f), 0) << "space";
    EXPECT_EQ(host.dispatch(effEditKeyDown, 'z', 0, nullptr, float(Halyard::kKeyModifierControl)), 0) << "Ctrl+Z";
    host.dispatch(effEditClose);
    host.close();

    Vst3Module m;
    ASSERT_TRUE(m.loaded) << m.module.error();
    vst3host::Instance a(m.module.factory(), 0);
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    IPlugView* view = a.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(native, "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(view->onKeyDown(u' ', 0, 0), kResultFalse) << "space";
    EXPECT_EQ(view->onKeyDown(u'z', 0, kCommandKey), kResultFalse) << "Ctrl+Z";
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
    a.stop();
}

// ---- Threads

class HostCallThreads : public HostContract {};

// The audio runs on a thread of its own with automation of every parameter
// there (VST2 and VST3 hosts apply it on the audio thread), while the host's
// UI thread idles (AAX hosts automate from it): every call the plug-in makes
// to its host from the audio thread is one the host allows there.
TEST_P(HostCallThreads, NoHostCallComesFromTheAudioThread) {
    const int32_t count = int32_t(hostParameters().ids.size());
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    long ticks = 0;
    std::thread::id audioThread;
    std::vector<std::thread::id> callers;  // the thread of each call the host does not allow on the audio thread
    std::vector<std::string> names;
    const auto runAudio = [&](const std::function<void(long)>& block, const std::function<void()>& uiIdle) {
        std::thread audio([&] {
            for (long k = 0; running.load(); ++k) {
                block(k);
                ++blocks;
            }
        });
        audioThread = audio.get_id();
        // Two passes over every parameter, on each thread.
        for (; blocks.load() < 2L * count + 8 || ticks < 2L * count + 8; ++ticks) {
            uiIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        running.store(false);
        audio.join();
        uiIdle();
    };
    const auto value = [](long k) { return (k / 7) % 2 ? 0.9 : 0.1; };
    std::vector<float> inL(512, 0.25f), inR(512, -0.25f), outL(512), outR(512);
    float* in[kInputChannels] = {inL.data(), inR.data(), inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};

    switch (GetParam()) {
    case Binding::Vst2: {
        vst2host::Host host;
        ASSERT_TRUE(loadVst2(host));
        host.start(48000.0f, 512);
        AEffect* e = host.effect();
        runAudio(
            [&](long k) {
                e->setParameter(e, VstInt32(k % count), float(value(k)));
                host.process(in, out, 512);
            },
            [&] { host.dispatch(effEditIdle); });
        host.close();
        for (const vst2host::CallbackRecord& call : host.calls)
            if (call.opcode != audioMasterGetTime && call.opcode != audioMasterAutomate) {
                callers.push_back(call.thread);
                names.push_back("opcode " + std::to_string(call.opcode));
            }
        break;
    }
    case Binding::Vst3: {
        Vst3Module m;
        ASSERT_TRUE(m.loaded) << m.module.error();
        vst3host::Instance a(m.module.factory(), 0);
        ASSERT_EQ(a.start(48000.0, 512), kResultOk);
        vst3host::Buses vin(inputBuses(), 512), vout({2}, 512);
        runAudio(
            [&](long k) {
                vst3host::ParameterChanges changes;
                changes.add(Vst::ParamID(k % count), 0, value(k));
                processBlock(a, vin, vout, 512, &changes, nullptr);
            },
            [&] { a.idle(); });
        a.stop();
        callers = a.handler.threads;
        names = a.handler.calls;
        break;
    }
    case Binding::Aax: {
        AaxModule m;
        ASSERT_TRUE(m.loaded());
        aaxhost::Instance a(m.collection.effects[0], 2);
        ASSERT_EQ(a.initialize(), AAX_SUCCESS);
        long set = 0;
        runAudio(
            [&](long) {
                float* main[2] = {in[0], in[1]};
                a.setBlock(aaxInputs(a, main, in[2]), {out[0], out[1]}, 512);
                aaxhost::Instance::render(a.component().proc, {&a});
            },
            [&] {
                a.update(hostParameters().ids[size_t(set % count)].c_str(), value(set));
                ++set;
                a.idle();
            });
        for (const auto& [name, thread] : a.controllerCalls) {
            callers.push_back(thread);
            names.push_back(name);
        }
        break;
    }
    }
    for (size_t c = 0; c < callers.size(); ++c) EXPECT_NE(callers[c], audioThread) << names[c];
}

std::string caseName(const ::testing::TestParamInfo<Binding>& info) { return bindingName(info.param); }

std::string moverName(const ::testing::TestParamInfo<MoverCase>& info) {
    return bindingName(info.param.binding) + (info.param.byEditor ? "Editor" : "Host");
}

INSTANTIATE_TEST_SUITE_P(Bindings, HostContract, ::testing::Values(Binding::Vst2, Binding::Vst3, Binding::Aax),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Bindings, HostCallThreads, ::testing::Values(Binding::Vst2, Binding::Vst3, Binding::Aax),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Bindings, MovedParameters, ::testing::ValuesIn(moverCases()), moverName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MovedParameters);

}  // namespace
}  // namespace ModuleSuite
