// The module as careless hosts and plug-in checkers drive it, one test body
// for every binding: rates far off the usual ones and rate changes between a
// stop and a start, odd and over-long blocks, parameter values at and past
// their ends, lifecycle calls twice or out of order, damaged and foreign states, programs
// out of range, and states loaded from a host thread
// while the audio runs and the editor opens and closes, automation played on
// the audio thread while a GUI thread opens, draws and closes the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SuiteHosts.h"
#include "SuiteSupport.h"
#include "halyard/HostLimits.h"
#include "tests/support/stored_block.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace ModuleSuite {
namespace {

using namespace Steinberg;

constexpr int kLongestBlock = 8193;

// One instance as a host of one binding drives it.
class Plug {
public:
    virtual ~Plug() = default;
    virtual bool ready() const = 0;
    // The first call sets the instance up and starts it; a later one stops it,
    // sets it up anew and starts it again (in AAX, whose rate is fixed for an
    // instance's life, a new instance takes over the old one's state).
    virtual void start(float rate, int maxBlock) = 0;
    // One block of n frames of kInputChannels in, two out; false where refused.
    virtual bool process(int n, float* const* in, float* const* out) = 0;
    virtual void set(int32_t index, double value) = 0;  // by host index, normalised
    // A change a host plays on the audio thread, between that thread's blocks.
    virtual void automate(int32_t index, double value) { set(index, value); }
    // Whether the binding's hosts play automation on the audio thread at all
    // (an AAX host changes its parameters on its own thread, beside the loads).
    virtual bool automatesOnAudioThread() const { return true; }
    virtual double get(int32_t index) = 0;
    virtual int latency() = 0;
    virtual std::vector<uint8_t> save() = 0;
    bool load(const std::vector<uint8_t>& bytes) { return load(bytes, 0); }
    // The ways a host of the binding hands a state in, 0 the usual one.
    virtual int loadWays() const { return 1; }
    virtual const char* loadWay(int way) const = 0;
    virtual bool load(const std::vector<uint8_t>& bytes, int way) = 0;
    // Whether a refused load answers so (AAX answers success either way).
    virtual bool tellsRefusal() const { return true; }
    // A host chunk as this binding stores it.
    virtual std::vector<uint8_t> wrap(const std::vector<uint8_t>& chunk) const = 0;
    // Lifecycle calls twice and out of order; started again at `rate` after.
    virtual void shuffleLifecycle(float rate) = 0;
    // The rate changed while the audio runs, with no stop around it; false
    // where the binding has no such call.
    virtual bool changeRateWhileRunning(float rate) = 0;
    // Stopped, the rate changed and started again, the block size left as it is.
    virtual void restartAt(float rate) { start(rate, 512); }
    // Program calls out of range: each refused or answered harmlessly.
    virtual void callProgramsOutOfRange() = 0;
    virtual void openEditor() = 0;
    virtual void idleEditor() = 0;
    virtual void closeEditor() = 0;

    int32_t count() const { return int32_t(hostParameters().ids.size()); }
    std::vector<double> values() {
        std::vector<double> v;
        for (int32_t i = 0; i < count(); ++i) v.push_back(get(i));
        return v;
    }
};

class Vst2Plug : public Plug {
public:
    Vst2Plug() { m_loaded = loadVst2(m_host); }
    ~Vst2Plug() override {
        if (m_editor) closeEditor();
        m_host.close();
    }
    bool ready() const override { return m_loaded; }
    void start(float rate, int maxBlock) override {
        if (!m_started) {
            m_host.start(rate, maxBlock);
            m_started = true;
            return;
        }
        m_host.stop();
        m_host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        m_host.dispatch(effSetBlockSize, 0, maxBlock);
        m_host.dispatch(effMainsChanged, 0, 1);
    }
    bool process(int n, float* const* in, float* const* out) override {
        m_host.process(const_cast<float**>(in), const_cast<float**>(out), n);
        return true;
    }
    void set(int32_t index, double value) override { effect()->setParameter(effect(), index, float(value)); }
    double get(int32_t index) override { return effect()->getParameter(effect(), index); }
    int latency() override { return effect()->initialDelay; }
    std::vector<uint8_t> save() override { return m_host.getChunk(false); }
    // As a bank chunk, or as a program's.
    int loadWays() const override { return 2; }
    const char* loadWay(int way) const override { return way == 0 ? "bank chunk" : "program chunk"; }
    bool load(const std::vector<uint8_t>& bytes, int way) override {
        return m_host.setChunk(bytes, way == 1) == VstIntPtr(bytes.size()) && !bytes.empty();
    }
    std::vector<uint8_t> wrap(const std::vector<uint8_t>& chunk) const override { return chunk; }
    void shuffleLifecycle(float rate) override {
        m_host.dispatch(effMainsChanged, 0, 1);
        m_host.dispatch(effStartProcess);
        m_host.dispatch(effStartProcess);
        m_host.dispatch(effMainsChanged, 0, 0);
        m_host.dispatch(effMainsChanged, 0, 0);
        m_host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        m_host.dispatch(effStopProcess);
        m_host.dispatch(effStopProcess);
        m_host.dispatch(effMainsChanged, 0, 1);
        m_host.dispatch(effMainsChanged, 0, 1);
        m_host.dispatch(effStartProcess);
    }
    bool changeRateWhileRunning(float rate) override {
        m_host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        return true;
    }
    void restartAt(float rate) override {
        m_host.stop();
        m_host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        m_host.dispatch(effMainsChanged, 0, 1);
    }
    void callProgramsOutOfRange() override {
        const VstInt32 programs = effect()->numPrograms;
        const VstIntPtr current = m_host.dispatch(effGetProgram);
        for (VstInt32 index : {-1, programs, programs + 1, 1 << 30, INT_MIN}) {
            SCOPED_TRACE(index);
            m_host.dispatch(effSetProgram, 0, index);
            EXPECT_EQ(m_host.dispatch(effGetProgram), current);
            // Exactly the room the host's name field has.
            std::vector<char> name(kVstMaxProgNameLen + 1, 'x');
            EXPECT_EQ(m_host.dispatch(effGetProgramNameIndexed, index, 0, name.data()), 0);
            EXPECT_EQ(name[0], 0);
            std::vector<char> own(kVstMaxProgNameLen + 1, 'x');
            m_host.dispatch(effGetProgramName, 0, 0, own.data());
            EXPECT_NE(std::memchr(own.data(), 0, own.size()), nullptr);
        }
    }
    void openEditor() override {
        m_editor = true;
        EXPECT_EQ(m_host.dispatch(effEditOpen, 0, 0, kNativeWindow), 1);
    }
    void idleEditor() override { m_host.dispatch(effEditIdle); }
    void closeEditor() override {
        m_editor = false;
        m_host.dispatch(effEditClose);
    }

private:
    AEffect* effect() const { return m_host.effect(); }
    vst2host::Host m_host;
    bool m_loaded = false;
    bool m_started = false;
    bool m_editor = false;
};

class Vst3Plug : public Plug {
public:
    // Room for the longest block sent: one past the longest announced.
    static constexpr int kRoom = kLongestBlock + 1;
    Vst3Plug() : m_in(inputBuses(), kRoom), m_out({2}, kRoom) {
        if (m_module.loaded) m_instance = std::make_unique<vst3host::Instance>(m_module.module.factory(), 0);
        EXPECT_TRUE(ready()) << m_module.module.error();
    }
    ~Vst3Plug() override {
        if (m_view) closeEditor();
        if (m_instance && m_initialized) m_instance->stop();
        m_instance.reset();
    }
    bool ready() const override { return m_instance && m_instance->valid(); }
    void start(float rate, int maxBlock) override {
        if (!m_initialized) {
            EXPECT_EQ(m_instance->start(rate, maxBlock), kResultOk);
            m_initialized = true;
        } else {
            m_instance->processor->setProcessing(0);
            m_instance->component->setActive(0);
            setUp(rate, maxBlock);
            m_instance->component->setActive(1);
        }
        m_instance->processor->setProcessing(1);
    }
    bool process(int n, float* const* in, float* const* out) override {
        fillInputs(m_in, in, std::min(n, kRoom));
        const tresult r = processBlock(*m_instance, m_in, m_out, n, &m_changes, nullptr);
        m_changes.queues.clear();
        std::copy_n(m_out.channel(0, 0), std::min(n, kRoom), out[0]);
        std::copy_n(m_out.channel(0, 1), std::min(n, kRoom), out[1]);
        return r == kResultOk;
    }
    // As hosts do: the controller's value at once, the processor's with the next block.
    void set(int32_t index, double value) override {
        m_instance->controller->setParamNormalized(Vst::ParamID(index), value);
        m_changes.add(Vst::ParamID(index), 0, value);
    }
    // Only the processor's, in the next block's input changes.
    void automate(int32_t index, double value) override { m_changes.add(Vst::ParamID(index), 0, value); }
    double get(int32_t index) override { return m_instance->controller->getParamNormalized(Vst::ParamID(index)); }
    int latency() override { return int(m_instance->processor->getLatencySamples()); }
    std::vector<uint8_t> save() override { return stateOf(m_instance->component); }
    // From a stream that can seek, or one that cannot tell its size.
    int loadWays() const override { return 2; }
    const char* loadWay(int way) const override { return way == 0 ? "seekable stream" : "stream without a size"; }
    bool load(const std::vector<uint8_t>& bytes, int way) override {
        vst3host::MemoryStream stream(bytes, way == 0);
        return m_instance->component->setState(&stream) == kResultOk;
    }
    // The chunk's length, the program, the chunk.
    std::vector<uint8_t> wrap(const std::vector<uint8_t>& chunk) const override {
        std::vector<uint8_t> state;
        vst3host::appendInt32(state, int32(chunk.size()));
        vst3host::appendInt32(state, 0);
        state.insert(state.end(), chunk.begin(), chunk.end());
        return state;
    }
    void shuffleLifecycle(float rate) override {
        Vst::IComponent* c = m_instance->component;
        Vst::IAudioProcessor* p = m_instance->processor;
        c->setActive(1);
        p->setProcessing(1);
        p->setProcessing(1);
        c->setActive(0);
        c->setActive(0);
        p->setProcessing(1);
        p->setProcessing(0);
        p->setProcessing(0);
        setUp(rate, 512);
        c->setActive(1);
        c->setActive(1);
        p->setProcessing(1);
    }
    bool changeRateWhileRunning(float rate) override {
        setUp(rate, m_maxBlock);
        return true;
    }
    void callProgramsOutOfRange() override {
        Vst::IUnitInfo* units = nullptr;
        ASSERT_EQ(
            m_instance->controller->queryInterface(Vst::IUnitInfo::iid.toTUID(), reinterpret_cast<void**>(&units)),
            kResultOk);
        Vst::UnitInfo root{};
        ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
        Vst::ProgramListInfo list{};
        const int32 programs = units->getProgramListInfo(0, list) == kResultOk ? list.programCount : 1;
        // No such program: refused, or an empty name.
        for (int32 index : {-1, programs, programs + 1, 1 << 30, INT_MIN}) {
            Vst::String128 name;
            name[0] = 'x';
            if (units->getProgramName(root.programListId, index, name) == kResultOk) {
                EXPECT_EQ(name[0], 0) << index;
            }
        }
        Vst::ProgramListInfo none{};
        EXPECT_NE(units->getProgramListInfo(1, none), kResultOk);
        EXPECT_NE(units->getProgramListInfo(-1, none), kResultOk);
        units->release();
        // The program-change parameter past its ends and not a number.
        for (int32 k = 0; k < m_instance->controller->getParameterCount(); ++k) {
            Vst::ParameterInfo info;
            m_instance->controller->getParameterInfo(k, info);
            if (!(info.flags & Vst::ParameterInfo::kIsProgramChange)) continue;
            for (double value : {-0.5, 1.5, double(NAN), double(INFINITY)}) {
                EXPECT_EQ(m_instance->controller->setParamNormalized(info.id, value), kResultOk);
                const double now = m_instance->controller->getParamNormalized(info.id);
                EXPECT_TRUE(now >= 0.0 && now <= 1.0) << value;
            }
        }
    }
    void openEditor() override { m_view = openVst3Editor(*m_instance); }
    void idleEditor() override {}
    void closeEditor() override { closeVst3Editor(m_view); }

private:
    void setUp(float rate, int maxBlock) {
        // A block size below 1 keeps the one in use.
        if (maxBlock > 0) m_maxBlock = maxBlock;
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, rate};
        m_instance->processor->setupProcessing(setup);
    }
    Vst3Module m_module;
    std::unique_ptr<vst3host::Instance> m_instance;
    vst3host::Buses m_in, m_out;
    vst3host::ParameterChanges m_changes;
    IPlugView* m_view = nullptr;
    bool m_initialized = false;
    int m_maxBlock = 512;
};

class AaxPlug : public Plug {
public:
    AaxPlug() {
        if (m_module.loaded()) make(44100.0f);
    }
    ~AaxPlug() override {
        if (m_instance && m_instance->gui()) m_instance->destroyGui();
    }
    bool ready() const override { return m_instance != nullptr; }
    void start(float rate, int) override {
        if (m_instance->sampleRate == rate) return;
        std::vector<unsigned char> record;
        EXPECT_EQ(m_instance->saveChunk(kAaxChunkId, &record), AAX_SUCCESS);
        make(rate);
        EXPECT_EQ(m_instance->loadChunk(kAaxChunkId, record), AAX_SUCCESS);
    }
    bool process(int n, float* const* in, float* const* out) override {
        float* main[2] = {in[0], in[1]};
        m_instance->setBlock(aaxInputs(*m_instance, main, in[2]), {out[0], out[1]}, n);
        aaxhost::Instance::render(m_instance->component().proc, {m_instance.get()});
        return true;
    }
    void set(int32_t index, double value) override {
        EXPECT_EQ(m_instance->update(hostParameters().ids[size_t(index)].c_str(), value), AAX_SUCCESS);
    }
    double get(int32_t index) override { return m_instance->value(hostParameters().ids[size_t(index)].c_str()); }
    int latency() override { return m_instance->latencies.empty() ? -1 : m_instance->latencies.back(); }
    std::vector<uint8_t> save() override {
        std::vector<unsigned char> record;
        EXPECT_EQ(m_instance->saveChunk(kAaxChunkId, &record), AAX_SUCCESS);
        return record;
    }
    const char* loadWay(int) const override { return "chunk"; }
    bool load(const std::vector<uint8_t>& bytes, int) override {
        return m_instance->loadChunk(kAaxChunkId, bytes) == AAX_SUCCESS;
    }
    bool tellsRefusal() const override { return false; }
    bool automatesOnAudioThread() const override { return false; }
    // The record header the host keeps, then the chunk.
    std::vector<uint8_t> wrap(const std::vector<uint8_t>& chunk) const override {
        std::vector<uint8_t> record(kAAX_ChunkHeaderSize);
        AAX_SPlugInChunk header{};
        header.fSize = int32_t(chunk.size());
        header.fVersion = 1;
        header.fChunkID = kAaxChunkId;
        std::memcpy(record.data(), &header, kAAX_ChunkHeaderSize);
        record.insert(record.end(), chunk.begin(), chunk.end());
        return record;
    }
    // A host resets the instance's private data again, as it does when it
    // moves the instance.
    void shuffleLifecycle(float) override {
        for (const aaxhost::FieldDecl& field : m_instance->component().fields)
            if (field.kind == "private") {
                EXPECT_EQ(m_instance->resetField(field.field), AAX_SUCCESS);
            }
    }
    // An instance's rate is fixed for its life.
    bool changeRateWhileRunning(float) override { return false; }
    void callProgramsOutOfRange() override {
        int32_t chunks = 0;
        ASSERT_EQ(m_instance->effect()->GetNumberOfChunks(&chunks), AAX_SUCCESS);
        for (int32_t index : {-1, chunks, 1 << 30}) {
            AAX_CTypeID id = 0;
            EXPECT_NE(m_instance->effect()->GetChunkIDFromIndex(index, &id), AAX_SUCCESS) << index;
        }
    }
    void openEditor() override { openAaxEditor(*m_instance, m_view); }
    void idleEditor() override { m_instance->timerWakeup(); }
    void closeEditor() override { m_instance->detachView(); }

private:
    void make(float rate) {
        m_instance.reset();
        m_instance = std::make_unique<aaxhost::Instance>(m_module.collection.effects[0], 2);
        m_instance->sampleRate = rate;
        m_instance->transport.playing = true;
        EXPECT_EQ(m_instance->initialize(), AAX_SUCCESS);
    }
    AaxModule m_module;
    std::unique_ptr<aaxhost::Instance> m_instance;
    aaxhost::ViewContainer m_view{AAX_eViewContainer_Type_HWND, kNativeWindow};
};

std::unique_ptr<Plug> makePlug(Binding binding) { return makeFor<Plug, Vst2Plug, Vst3Plug, AaxPlug>(binding); }

// What a run of blocks left: whether every output sample was finite, the
// output's energy and the blocks refused.
struct Heard {
    bool finite = true;
    double energy = 0.0;
    int refused = 0;
};

// `frames` frames of noise in blocks of the sizes in turn.
Heard play(Plug& plug, long frames, const std::vector<int>& sizes) {
    const int longest = *std::max_element(sizes.begin(), sizes.end());
    const size_t room = size_t(std::max(longest, 1));
    std::vector<float> inL(room), inR(room), sideL(room), sideR(room), outL(room), outR(room);
    float* in[kInputChannels] = {inL.data(), inR.data(), sideL.data(), sideR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Noise noise, side{31337};
    Heard heard;
    long done = 0;
    for (size_t k = 0; done < frames; ++k) {
        const int n = sizes[k % sizes.size()];
        for (int i = 0; i < n; ++i) {
            inL[size_t(i)] = 0.5f * noise.next();
            inR[size_t(i)] = 0.5f * noise.next();
            sideL[size_t(i)] = sideR[size_t(i)] = 0.5f * side.next();
        }
        std::fill_n(outL.data(), n, 0.0f);
        std::fill_n(outR.data(), n, 0.0f);
        if (!plug.process(n, in, out)) {
            ++heard.refused;
        } else {
            for (int i = 0; i < n; ++i) {
                heard.finite = heard.finite && std::isfinite(outL[size_t(i)]) && std::isfinite(outR[size_t(i)]);
                heard.energy += double(outL[size_t(i)]) * outL[size_t(i)];
            }
        }
        done += std::max(n, 1);
    }
    return heard;
}

// A quarter of a second past the latency in blocks of 512: finite and audible.
void expectSoundAt(Plug& plug, float rate) {
    const Heard heard = play(plug, long(rate * 0.25f) + std::max(plug.latency(), 0), {512});
    EXPECT_TRUE(heard.finite);
    EXPECT_EQ(heard.refused, 0);
    EXPECT_GT(heard.energy, 1.0) << "the noise comes through";
}

class HostAbuse : public qor_test::HomeTest, public ::testing::WithParamInterface<Binding> {
protected:
    void SetUp() override {
        qor_test::HomeTest::SetUp();
        plug_ = makePlug(GetParam());
        ASSERT_TRUE(plug_ && plug_->ready());
    }
    void TearDown() override {
        plug_.reset();
        qor_test::HomeTest::TearDown();
    }
    std::unique_ptr<Plug> plug_;
};
class HostThreads : public HostAbuse {
protected:
    // Started at 48 kHz: the defaults' state, and one with every second
    // parameter from `first` on set to `value` (its values as loaded).
    void makeTwoStates(int32_t first, double value) {
        plug_->start(48000.0f, 512);
        defaults_ = plug_->save();
        for (int32_t i = first; i < plug_->count(); i += 2)
            if (i != hostParameters().bypass) plug_->set(i, value);
        play(*plug_, 1024, {512});
        moved_ = plug_->save();
        ASSERT_TRUE(plug_->load(moved_));
        movedValues_ = plug_->values();
    }
    std::vector<uint8_t> defaults_, moved_;
    std::vector<double> movedValues_;
};

// Each rate in turn on one instance, stopped and started between: the latency
// is the plug-in object's at the rate and the noise comes through.
TEST_P(HostAbuse, RunsAtAbsurdRatesAndAfterRateChanges) {
    plug_->start(44100.0f, 512);
    for (float rate : {8000.0f, 384000.0f, 11025.0f, 352800.0f, 22050.0f, 176400.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        plug_->start(rate, 512);
        EXPECT_EQ(plug_->latency(), objectLatency(rate));
        expectSoundAt(*plug_, rate);
    }
}

// The block size each host announces, then blocks of odd lengths, 0 and 8193
// among them: every block is taken, those longer than announced too (in
// pieces), gives finite output, and later blocks are heard.
TEST_P(HostAbuse, RunsOddBlockSizes) {
    plug_->start(48000.0f, 512);
    for (int announced : {0, 1, 3, 4095, kLongestBlock}) {
        SCOPED_TRACE(announced);
        plug_->start(48000.0f, announced);
        const std::vector<int> sizes = {0, 1, 3, 4095, kLongestBlock, announced + 1};
        const Heard odd = play(*plug_, 4 * kLongestBlock, sizes);
        EXPECT_TRUE(odd.finite);
        EXPECT_EQ(odd.refused, 0);
        const Heard later = play(*plug_, 12000 + std::max(plug_->latency(), 0), {512});
        EXPECT_TRUE(later.finite);
        EXPECT_EQ(later.refused, 0);
        EXPECT_GT(later.energy, 0.1);
    }
}

// Every parameter set to a value, then a few blocks: every output sample
// finite. What the host sees of the parameters after.
std::vector<double> setAll(Plug& plug, double value) {
    for (int32_t i = 0; i < plug.count(); ++i) plug.set(i, value);
    EXPECT_TRUE(play(plug, 2048, {512}).finite) << value;
    return plug.values();
}

// Every parameter set to each value past its ends while the audio runs leaves
// what the value held to 0..1 leaves in a new instance (where one parameter's
// range follows another's, the order of changes matters); then a new
// instance's state brings the defaults back whole.
TEST_P(HostAbuse, TakesParameterValuesAtAndPastTheirEnds) {
    const auto after = [&](double value) {
        const std::unique_ptr<Plug> plug = makePlug(GetParam());
        plug->start(48000.0f, 512);
        setAll(*plug, 0.5);
        return setAll(*plug, value);
    };
    const std::vector<double> atZero = after(0.0), atOne = after(1.0);
    for (double value : {-1e-6, 1.0 + 1e-6, -1e30, 1e30, double(NAN), double(INFINITY), double(-INFINITY)})
        EXPECT_EQ(after(value), std::isfinite(value) && value > 0.5 ? atOne : atZero) << value;

    const std::unique_ptr<Plug> fresh = makePlug(GetParam());
    fresh->start(48000.0f, 512);
    const std::vector<uint8_t> defaults = fresh->save();
    const std::vector<double> defaultValues = fresh->values();
    plug_->start(48000.0f, 512);
    setAll(*plug_, 1.0);
    setAll(*plug_, double(NAN));
    ASSERT_TRUE(plug_->load(defaults));
    EXPECT_EQ(plug_->values(), defaultValues);
    expectSoundAt(*plug_, 48000.0f);
}

// Starts, stops and resets twice or out of order, then audio as usual.
TEST_P(HostAbuse, TakesLifecycleCallsTwiceAndOutOfOrder) {
    plug_->start(48000.0f, 512);
    play(*plug_, 1024, {512});
    plug_->shuffleLifecycle(96000.0f);
    const float rate = GetParam() == Binding::Aax ? 48000.0f : 96000.0f;
    EXPECT_EQ(plug_->latency(), objectLatency(rate));
    expectSoundAt(*plug_, rate);
}

// The parameter IDs a VST2 chunk stores that are not the rows every module shares.
std::set<std::string> ownIdsIn(const std::vector<uint8_t>& hostChunk) {
    CSettingStore store;
    const uint8_t* fx = nullptr;
    int32_t length = 0;
    if (!hostChunk.empty() && store.parse(hostChunk.data(), int32_t(hostChunk.size())))
        store.findData("FX_DATA", &fx, &length);
    const std::vector<uint8_t> effectChunk =
        fx && length > 0 ? std::vector<uint8_t>(fx, fx + length) : std::vector<uint8_t>();
    std::vector<uint8_t> block = qor_test::parameterBlockOf(effectChunk);
    if (block.empty()) block = effectChunk;
    std::set<std::string> ids;
    for (const std::string& id : qor_test::storedIds(block))
        if (!id.empty() && id[0] != '_' && id != "kBypass") ids.insert(id);
    return ids;
}

// The VST2 chunk of the first other module of the kit, from the next one on,
// that stores none of the given IDs; empty when there is none.
std::vector<uint8_t> foreignChunk(const std::set<std::string>& ownIds) {
    std::stringstream files(config().otherModuleFiles);
    for (std::string file; std::getline(files, file, ';');) {
        vst2host::Host other;
        std::string error;
        if (!other.loadModule(file, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        other.start(48000.0f, 512);
        std::vector<uint8_t> chunk = other.getChunk(false);
        other.close();
        const std::set<std::string> ids = ownIdsIn(chunk);
        if (!ids.empty() &&
            std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return ownIds.count(id); }))
            return chunk;
    }
    return {};
}

using EntryChange = std::function<void(std::string& name, std::vector<uint8_t>& data)>;

// The VST2 chunk with its parameter block changed: the effect chunk's
// "PP_DATA" entry, or the effect chunk itself where it is a bare block.
std::vector<uint8_t> withParameterBlock(const std::vector<uint8_t>& hostChunk, const EntryChange& change) {
    return qor_test::withEntryChanged(hostChunk, "FX_DATA", [&](std::string& name, std::vector<uint8_t>& fx) {
        if (qor_test::parameterBlockOf(fx).empty())
            change(name, fx);
        else
            fx = qor_test::withEntryChanged(fx, "PP_DATA", change);
    });
}

// Damaged states and another module's are refused and change nothing;
// out-of-range program calls change nothing either.
TEST_P(HostAbuse, RefusesForeignAndDamagedStates) {
    plug_->start(48000.0f, 512);
    for (int32_t i = 0; i < plug_->count(); i += 3)
        if (i != hostParameters().bypass) plug_->set(i, 0.7);
    play(*plug_, 1024, {512});
    const std::vector<uint8_t> saved = plug_->save();
    ASSERT_FALSE(saved.empty());
    // The values as the state shows them once loaded.
    ASSERT_TRUE(plug_->load(saved));
    const std::vector<double> values = plug_->values();

    const size_t header = plug_->wrap({}).size();
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + std::ptrdiff_t(header + (saved.size() - header) / 2));
    std::vector<uint8_t> lastByteShort(saved.begin(), saved.end() - 1);
    const std::vector<uint8_t> hostChunk(saved.begin() + std::ptrdiff_t(header), saved.end());
    bool cutOne = false;
    const std::vector<uint8_t> blockCut = withParameterBlock(hostChunk, [&](std::string&, std::vector<uint8_t>& block) {
        block = qor_test::cutByOneRecord(block);
        cutOne = !block.empty();
    });
    ASSERT_TRUE(cutOne) << "the state holds no parameter block of records";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> refused = {
        {"nothing", {}},
        {"an empty chunk", plug_->wrap({})},
        {"cut in half", cut},
        {"one byte short", lastByteShort},
        {"garbage", plug_->wrap(std::vector<uint8_t>(4096, 0xA5))},
        {"parameter block missing",
         plug_->wrap(withParameterBlock(hostChunk, [](std::string& name, std::vector<uint8_t>&) { name += "_OLD"; }))},
        {"parameter block empty",
         plug_->wrap(withParameterBlock(hostChunk, [](std::string&, std::vector<uint8_t>& block) { block.clear(); }))},
        {"block cut by one record", plug_->wrap(blockCut)},
    };
    // A module outside the kit's list has no other module to take one from.
    if (!config().otherModuleFiles.empty()) {
        Vst2Plug own;
        ASSERT_TRUE(own.ready());
        own.start(48000.0f, 512);
        const std::set<std::string> ownIds = ownIdsIn(own.save());
        ASSERT_FALSE(ownIds.empty());
        const std::vector<uint8_t> foreign = foreignChunk(ownIds);
        ASSERT_FALSE(foreign.empty()) << "every other module shares a parameter ID";
        refused.push_back({"another module's state", plug_->wrap(foreign)});
    }
    for (const auto& [what, bytes] : refused)
        for (int way = 0; way < plug_->loadWays(); ++way) {
            SCOPED_TRACE(std::string(what) + " as " + plug_->loadWay(way));
            if (plug_->tellsRefusal()) {
                EXPECT_FALSE(plug_->load(bytes, way));
            } else {
                plug_->load(bytes, way);
            }
            EXPECT_EQ(plug_->values(), values);
            EXPECT_EQ(plug_->save(), saved);
        }
    // A state with more after it: taken whole or refused, never half.
    std::vector<uint8_t> longer = saved;
    longer.insert(longer.end(), 4096, 0x5A);
    if (plug_->load(longer)) {
        EXPECT_EQ(plug_->values(), values);
    }
    EXPECT_EQ(plug_->save(), saved);

    plug_->callProgramsOutOfRange();
    EXPECT_EQ(plug_->values(), values);
    EXPECT_EQ(plug_->save(), saved);
    const Heard heard = play(*plug_, 4096, {512});
    EXPECT_TRUE(heard.finite);
    EXPECT_EQ(heard.refused, 0);
}

// A new instance beside a default preset that is another effect's, random or
// damaged starts from the defaults an instance without one has.
TEST_P(HostAbuse, StartsFromItsDefaultsBesideADefaultPresetNotItsOwn) {
    const std::vector<double> defaults = plug_->values();
    const std::filesystem::path path = defaultPresetPath();
    ASSERT_FALSE(path.empty());
    const std::vector<PresetFile> files = defaultPresetFiles();
    for (auto file = files.begin() + 1; file != files.end(); ++file) {
        SCOPED_TRACE(file->what);
        writeFile(path, file->bytes);
        const std::unique_ptr<Plug> plug = makePlug(GetParam());
        ASSERT_TRUE(plug && plug->ready());
        EXPECT_EQ(plug->values(), defaults);
    }
    std::filesystem::remove(path);
}

// The audio runs on its own thread while the host's thread loads two states
// in turn, and while the editor opens and closes: the last state loaded is
// the one in force after, the output stays finite throughout.
TEST_P(HostThreads, LoadStatesWhileAudioRunsAndTheEditorOpens) {
    ASSERT_NO_FATAL_FAILURE(makeTwoStates(0, 0.8));
    const std::vector<uint8_t>& defaults = defaults_;
    const std::vector<uint8_t>& moved = moved_;
    const std::vector<double>& movedValues = movedValues_;

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        while (running.load()) {
            finite = play(*plug_, 512, {512}).finite && finite.load();
            ++blocks;
        }
    });
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool withEditor = round % 2 == 1;
        if (withEditor) plug_->openEditor();
        EXPECT_TRUE(plug_->load(defaults));
        if (withEditor) plug_->idleEditor();
        EXPECT_TRUE(qor_test::waitForMore(blocks, 2));
        EXPECT_TRUE(plug_->load(moved));
        if (withEditor) {
            plug_->idleEditor();
            plug_->closeEditor();
        }
        EXPECT_TRUE(qor_test::waitForMore(blocks, 2));
    }
    running.store(false);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(plug_->values(), movedValues);
    EXPECT_EQ(plug_->save(), moved);
}

// The audio thread plays automation, one parameter changed before each block
// (in AAX the host's thread changes them, between its loads); a GUI thread opens
// the editor, idles (draws) it and closes it in a loop; the host's thread loads
// two states in turn meanwhile. The output stays finite,
// and once the threads are done a state loaded is the one in force.
TEST_P(HostThreads, AutomationOnTheAudioThreadWhileTheEditorOpensDrawsAndCloses) {
    ASSERT_NO_FATAL_FAILURE(makeTwoStates(1, 0.3));
    const std::vector<uint8_t>& defaults = defaults_;
    const std::vector<uint8_t>& moved = moved_;
    const std::vector<double>& movedValues = movedValues_;

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::atomic<long> idles{0};
    std::atomic<bool> finite{true};
    // The value the k-th change gives, one parameter after the other.
    const auto change = [&](long k) {
        const int32_t index = int32_t(k % plug_->count());
        if (index != hostParameters().bypass) plug_->automate(index, (k / plug_->count()) % 2 ? 0.2 : 0.9);
    };
    const bool onAudio = plug_->automatesOnAudioThread();
    std::thread audio([&] {
        for (long k = 0; running.load(); ++k) {
            if (onAudio) change(k);
            finite = play(*plug_, 512, {512}).finite && finite.load();
            ++blocks;
        }
    });
    std::thread gui([&] {
        while (running.load()) {
            plug_->openEditor();
            for (int i = 0; i < 4; ++i) {
                plug_->idleEditor();
                ++idles;
                qor_test::waitForMore(blocks, 1);
            }
            plug_->closeEditor();
        }
    });
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(plug_->load(round % 2 ? moved : defaults));
        if (!onAudio)
            for (long k = round * plug_->count(); k < (round + 1) * plug_->count(); ++k) change(k);
        // An editor's first opening under a sanitizer can take seconds.
        EXPECT_TRUE(qor_test::waitForMore(blocks, 3, 60000));
        EXPECT_TRUE(qor_test::waitForMore(idles, 2, 60000));
    }
    running.store(false);
    audio.join();
    gui.join();
    EXPECT_TRUE(finite.load());
    ASSERT_TRUE(plug_->load(defaults));
    ASSERT_TRUE(plug_->load(moved));
    EXPECT_EQ(plug_->values(), movedValues);
    // What the state then holds loads as itself (an effect may keep more than
    // its parameters from the automation, so it is not held to `moved`).
    const std::vector<uint8_t> after = plug_->save();
    ASSERT_TRUE(plug_->load(after));
    EXPECT_EQ(plug_->save(), after);
    EXPECT_EQ(plug_->values(), movedValues);
    EXPECT_TRUE(play(*plug_, 2048, {512}).finite);
}

// Both output channels of a signal played on both input channels (and the
// side-chain's) in blocks of n frames.
struct Output {
    std::vector<float> left, right;
    int refused = 0;
};

Output render(Plug& plug, const std::vector<float>& signal, int n) {
    const size_t room = static_cast<size_t>(n);
    std::vector<float> in(room), outL(room), outR(room);
    float* inputs[kInputChannels] = {in.data(), in.data(), in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    Output heard;
    for (size_t done = 0; done < signal.size(); done += size_t(n)) {
        const size_t frames = std::min(size_t(n), signal.size() - done);
        std::copy_n(signal.begin() + std::ptrdiff_t(done), frames, in.begin());
        std::fill(outL.begin(), outL.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
        heard.refused += !plug.process(int(frames), inputs, outputs);
        heard.left.insert(heard.left.end(), outL.begin(), outL.begin() + std::ptrdiff_t(frames));
        heard.right.insert(heard.right.end(), outR.begin(), outR.begin() + std::ptrdiff_t(frames));
    }
    return heard;
}

// The first frame where either channel is not finite; SIZE_MAX for none.
size_t firstNonFinite(const Output& out) {
    for (size_t i = 0; i < out.left.size(); ++i)
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) return i;
    return SIZE_MAX;
}

float peakOf(const Output& out) {
    float peak = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    return peak;
}

double energyOf(const Output& out) {
    double energy = 0.0;
    for (float v : out.left) energy += double(v) * v;
    return energy;
}

// Noise at 0 dBFS: uniform in -1..1.
std::vector<float> fullScaleNoise(size_t frames, uint32_t seed = 4711) {
    Noise noise{seed};
    std::vector<float> v(frames);
    for (float& x : v) x = noise.next();
    return v;
}

void applyDemoEnd(Plug& plug) {
    for (const auto& [index, value] : hostParameters().demoEnd) plug.set(index, value);
}

constexpr float kPlus24dB = 15.848932f;

// A block of samples no signal has, or one at the largest magnitude taken,
// then silence, at the settings the demo ends with: every output sample
// finite from that block on, and after a stop and a start the noise comes
// through again.
TEST_P(HostAbuse, HugeInputLeavesNothingBehind) {
    for (float huge : {Halyard::kMaxInputMagnitude, 1e30f, 3.4e38f}) {
        SCOPED_TRACE(huge);
        const std::unique_ptr<Plug> plug = makePlug(GetParam());
        plug->start(48000.0f, 512);
        applyDemoEnd(*plug);
        std::vector<float> signal = fullScaleNoise(12288);
        for (int i = 0; i < 512; ++i) signal.push_back(i % 2 ? -huge : huge);
        signal.resize(signal.size() + 24576, 0.0f);
        const Output first = render(*plug, signal, 512);
        EXPECT_EQ(first.refused, 0);
        EXPECT_EQ(firstNonFinite(first), SIZE_MAX) << "the first frame that is not finite";
        plug->shuffleLifecycle(48000.0f);
        const Output after = render(*plug, fullScaleNoise(24576 + size_t(std::max(plug->latency(), 0))), 512);
        EXPECT_EQ(firstNonFinite(after), SIZE_MAX) << "the first frame after the reset that is not finite";
        EXPECT_GT(energyOf(after), 1.0) << "the noise comes through after the reset";
    }
}

// At 8 kHz 0 dBFS noise at the defaults and at the settings the demo ends
// with: every output sample finite and under +24 dBFS.
TEST_P(HostAbuse, StaysBoundedAtEightKilohertz) {
    for (bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "at the demo's end" : "at the defaults");
        const std::unique_ptr<Plug> plug = makePlug(GetParam());
        plug->start(8000.0f, 512);
        if (demo) applyDemoEnd(*plug);
        const Output out = render(*plug, fullScaleNoise(24000), 512);
        EXPECT_EQ(firstNonFinite(out), SIZE_MAX) << "the first frame that is not finite";
        EXPECT_LT(peakOf(out), kPlus24dB);
    }
}

// The largest difference in dB between the two outputs' levels over windows
// of the given length; windows where both stay under -80 dBFS do not count.
double worstLevelDifference(const Output& a, const Output& b, size_t window) {
    double worst = 0.0;
    const size_t frames = std::min(a.left.size(), b.left.size());
    for (size_t w = 0; w + window <= frames; w += window) {
        double ea = 0.0, eb = 0.0;
        for (size_t i = w; i < w + window; ++i) {
            ea += double(a.left[i]) * a.left[i] + double(a.right[i]) * a.right[i];
            eb += double(b.left[i]) * b.left[i] + double(b.right[i]) * b.right[i];
        }
        const double floor = 2.0 * double(window) * 1e-8;
        if (ea > floor || eb > floor)
            worst = std::max(worst, std::fabs(10.0 * std::log10((ea + floor) / (eb + floor))));
    }
    return worst;
}

// The rate changed while the audio runs (8, 384 and 22.05 kHz in turn) gives
// what a stop, the rate and a start give: the same levels over every 50 ms
// (an effect may draw its noise from a seed of its own) and no higher peak.
TEST_P(HostAbuse, RateChangedWhileRunningIsAStopAndAStart) {
    const std::unique_ptr<Plug> stopped = makePlug(GetParam());
    ASSERT_TRUE(stopped->ready());
    for (Plug* plug : {plug_.get(), stopped.get()}) {
        plug->start(44100.0f, 512);
        applyDemoEnd(*plug);
        render(*plug, fullScaleNoise(8192), 512);
    }
    for (float rate : {8000.0f, 384000.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        if (!plug_->changeRateWhileRunning(rate)) {
            GTEST_SKIP() << "the binding has no rate change while running";
        }
        stopped->restartAt(rate);
        EXPECT_EQ(plug_->latency(), stopped->latency());
        const std::vector<float> noise = fullScaleNoise(size_t(rate * 0.25f), uint32_t(rate));
        const Output running = render(*plug_, noise, 512), restarted = render(*stopped, noise, 512);
        EXPECT_EQ(firstNonFinite(running), SIZE_MAX);
        EXPECT_LE(peakOf(running), 1.122f * peakOf(restarted)) << "a peak 1 dB above a stop and a start's";
        EXPECT_LE(worstLevelDifference(running, restarted, size_t(rate * 0.05f)), 0.5);
    }
}

// Frames played one at a time give what 512-frame blocks give at the
// defaults: the same levels over every 50 ms and the same peak within 0.5 dB.
// (Where an effect's design moves its controls once a block, as Sibilcut's
// band edges, other settings differ more.)
TEST_P(HostAbuse, OneFrameBlocksGiveWhatLongBlocksGive) {
    const std::unique_ptr<Plug> single = makePlug(GetParam()), whole = makePlug(GetParam());
    ASSERT_TRUE(single->ready() && whole->ready());
    single->start(48000.0f, 512);
    whole->start(48000.0f, 512);
    const std::vector<float> noise = fullScaleNoise(36000);
    const Output one = render(*single, noise, 1), blocks = render(*whole, noise, 512);
    EXPECT_EQ(firstNonFinite(one), SIZE_MAX);
    EXPECT_GT(energyOf(blocks), 1.0);
    EXPECT_LE(worstLevelDifference(one, blocks, 2400), 0.5);
    EXPECT_NEAR(20.0 * std::log10(std::max(peakOf(one), 1e-6f) / std::max(peakOf(blocks), 1e-6f)), 0.0, 0.5)
        << "peaks " << peakOf(one) << " and " << peakOf(blocks);
}

INSTANTIATE_TEST_SUITE_P(Bindings, HostAbuse, ::testing::ValuesIn(kBindings), bindingName);
INSTANTIATE_TEST_SUITE_P(Bindings, HostThreads, ::testing::ValuesIn(kBindings), bindingName);

}  // namespace
}  // namespace ModuleSuite
