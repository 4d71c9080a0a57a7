// The effect base class, the converter of stored parameter IDs and the module
// hooks through which the framework finds a module's effect.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

#include "dsp/FXBase.h"
#include "halyard/AudioHandOver.h"
#include "halyard/CPropertyManager.h"
#include "halyard/PluginEditor.h"
#include "halyard/ProcessContext.h"

// The effect's way to tell the host that parameters changed in bulk, or that
// its latency changed.
class IInsertFXHostCallback {
public:
    virtual ~IInsertFXHostCallback() = default;
    virtual void notifyParametersChanged() = 0;
    virtual void latencyChanged() {}
};

class CInsertFX {
public:
    // Maps IDs found in stored state onto the IDs of this instance.
    class CInserFXPPIDConverter : public Halyard::CPropertyManager::IIDConverter {
    public:
        static constexpr int32_t kResultSize = 128;
        CInserFXPPIDConverter(int32_t variant, int32_t instance, bool dropFrameworkIds);
        // The empty text skips the stored value. The answer stays valid until
        // the next call and never exceeds kResultSize - 1 characters.
        const char* convertId(const char* storedId) override;

    protected:
        char m_result[kResultSize];
        int32_t m_variant;
        int32_t m_instance;
        bool m_dropFrameworkIds;
    };

    // The base's rules, then a pad ID "#..._name" becomes "name"; one without a
    // '_' stays as the base gave it.
    class CPadNameConverter : public CInserFXPPIDConverter {
    public:
        using CInserFXPPIDConverter::CInserFXPPIDConverter;
        explicit CPadNameConverter(bool dropFrameworkIds) : CInserFXPPIDConverter(0, 0, dropFrameworkIds) {}
        const char* convertId(const char* storedId) override;
    };

    // The base's rules, then a pad ID loses its first kPrefixLength characters
    // ("#FX#kPad1FX0"); one no longer than that becomes "".
    class CPadPrefixConverter : public CInserFXPPIDConverter {
    public:
        static constexpr size_t kPrefixLength = 12;
        using CInserFXPPIDConverter::CInserFXPPIDConverter;
        explicit CPadPrefixConverter(bool dropFrameworkIds) : CInserFXPPIDConverter(0, 0, dropFrameworkIds) {}
        const char* convertId(const char* storedId) override;
    };

    CInsertFX();
    virtual ~CInsertFX();
    CInsertFX(const CInsertFX&) = delete;
    CInsertFX& operator=(const CInsertFX&) = delete;

    virtual void processSidechain(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                                  const Halyard::TransportInfo* transport, int32_t frames);
    virtual void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                         int32_t frames);
    virtual bool isCounterRunning();
    virtual void stopCounter();
    virtual void setSampleRate(float rate);
    virtual float getSampleRate();
    virtual void setBlockSize(int32_t frames);
    virtual int32_t getBlockSize();
    // The "ppCh" block of every parameter; the data stay the manager's.
    virtual void getChunk(const void** data, uint32_t* size);
    // A block the manager refuses changes no parameter.
    // False when the block was refused, which changes nothing.
    virtual bool setChunk(const void* data, int32_t size);
    // The effect's editor view: made by makeEditor on the first call, which the
    // editor shell makes when a host first opens the editor, and kept until the
    // effect goes. Any thread; of two first calls at once one editor is kept.
    Halyard::IEffectEditor* createEditor();
    // The editor view made so far, or null; any thread, never makes one.
    Halyard::IEffectEditor* madeEditor() const { return m_editor.load(std::memory_order_acquire); }
    virtual void setBypass(bool on);
    virtual bool isBypassed();
    virtual void reset();
    virtual Halyard::CPropertyManager* getPropertyManager();
    virtual int32_t getParameterCount();
    virtual const char* getEffectName();
    // header: the preset file's header image, its effect-name field first.
    virtual bool isOwnPreset(const char* header);
    virtual Halyard::ParameterProperty* getParameter(int32_t index);
    virtual float* getModulationAmount(int32_t index) = 0;
    virtual void applyParameter(Halyard::ParameterProperty* parameter);
    virtual const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) = 0;
    virtual void setTempo(float bpm);
    virtual void loadDefaultPreset();
    virtual void reserved0();
    // Latency: getLatency frames counted at getLatencyRate, where 0 is the host
    // rate (the base), plus getConverterDelay samples at the host rate (0 in the
    // base). An effect that runs an engine at a fixed rate behind a converter
    // answers the engine's frames, that rate and the converter's own delay.
    virtual int32_t getLatency();
    virtual const char* getDefaultPresetName();
    virtual bool hasFactoryPresets();
    virtual void beginPresetLoad();
    virtual void endPresetLoad();
    virtual int32_t getSubBlockSize();
    virtual double getLatencyRate();
    virtual double getConverterDelay();

    // The latency in samples at the current sample rate, as the plug-in object
    // reports it and delays its dry paths by. A figure that changes other than
    // through setSampleRate is announced with notifyLatencyChanged, from a host
    // or GUI thread.
    int32_t getHostLatency();
    void notifyLatencyChanged();

    void setHostCallback(IInsertFXHostCallback* callback) { m_hostCallback = callback; }
    IInsertFXHostCallback* getHostCallback() const { return m_hostCallback; }
    // Gives every parameter its ID and name from its row: "%i"/"%d" in the ID
    // become instance + 1, then variant; in the name, variant. No other text
    // of a row is read as a directive.
    void applyParameterNames(int32_t instance, int32_t variant);
    // The current preset's name: the editor's while it exists, which takes the
    // effect's when it is made.
    const char* getPresetName();
    void setPresetName(const char* text);
    static constexpr int32_t kPresetNameSize = 128;

    // What other threads change for the audio thread. Inside the effect's process
    // call a parameter change applies at once; from elsewhere its share for the
    // audio thread waits for the top of the next block, which ProcessScope opens.
    // Any thread: true inside this effect's process call.
    bool inProcess() const { return m_processThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }
    // Any thread, in a parameter listener: outside process the change is handed
    // to the audio thread (true), which takes it up with applyHandedOver.
    bool handOverParameter(Halyard::ParameterProperty* parameter);
    // The audio thread, at the top of a block: the share of a change handed over
    // from another thread that the process reads. The base applies the whole
    // change (applyParameter).
    virtual void applyHandedOver(Halyard::ParameterProperty* parameter);
    // A state load in progress: what is handed over meanwhile waits until it ends.
    void holdHandOver() { m_handOver.hold(); }
    void releaseHandOver() { m_handOver.release(); }
    bool isHandOverHeld() const { return m_handOver.isHeld(); }

    float getTempo() const { return m_tempo.load(std::memory_order_relaxed); }
    bool isPresetLoading() const { return m_presetLoading; }
    int32_t getInstanceNumber() const { return m_instance; }
    int32_t getVariantNumber() const { return m_variant; }

protected:
    // A new editor view for this effect, or null for none (the base).
    virtual Halyard::IEffectEditor* makeEditor();
    // In the effect's destructor, while the parameters and engine the views
    // read still exist.
    void releaseEditor();

    // Opens the effect's process call, with the effect's lock held: marks the
    // thread as the one inside process and applies what other threads handed
    // over. A state load, holding the lock too, opens one at its end.
    class ProcessScope {
    public:
        explicit ProcessScope(CInsertFX& effect);
        ~ProcessScope();
        ProcessScope(const ProcessScope&) = delete;
        ProcessScope& operator=(const ProcessScope&) = delete;

    private:
        CInsertFX& m_effect;
        std::thread::id m_outer;
    };

    // Set by the host, read by the audio thread and parameter handlers.
    Relaxed<float> m_sampleRate{44100.0f};
    int32_t m_blockSize = 512;
    std::atomic<bool> m_bypass{false};
    std::atomic<float> m_tempo{120.0f};
    bool m_rememberedBypass = false;
    int32_t m_counterLimit = 44100;
    int32_t m_counter = 0;
    Halyard::CPropertyManager m_properties;
    bool m_presetLoading = false;
    int32_t m_instance = 0;
    int32_t m_variant = 0;
    IInsertFXHostCallback* m_hostCallback = nullptr;

private:
    std::atomic<Halyard::IEffectEditor*> m_editor{nullptr};
    char m_presetName[kPresetNameSize] = "Default Preset";
    Halyard::CAudioHandOver m_handOver;
    std::atomic<std::thread::id> m_processThread{};
};

// The effects' base: the effect hears its own parameters, and a change handed
// over from another thread reaches parameterChanged at the top of a block as
// one made on the audio thread does.
class CListeningInsertFX : public CInsertFX, public Halyard::ParameterChangeListener {
public:
    void applyParameter(Halyard::ParameterProperty* parameter) override { parameterChanged(parameter); }
};

// An effect over a fixed parameter table: Count rows of Table, and a
// modulation amount for each of the first ModulationCount of them.
template <const auto& Table, int32_t Count, int32_t ModulationCount = Count>
class CTableInsertFX : public CListeningInsertFX {
public:
    static constexpr int32_t kTableCount = Count;
    int32_t getParameterCount() override { return Count; }
    float* getModulationAmount(int32_t index) override {
        return index >= 0 && index < ModulationCount ? &m_modulation[size_t(index)] : nullptr;
    }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) override {
        return code >= 0 && code < Count ? &Table[size_t(code)] : nullptr;
    }

protected:
    // A changed row of the table with its modulated value; a null property for
    // anything else.
    struct RowChange {
        Halyard::ParameterProperty* property = nullptr;
        int32_t row = -1;
        float value = 0.0f;
    };
    RowChange rowChange(Halyard::IPluginParameter* parameter) {
        static_assert(ModulationCount == Count, "every row needs its modulation amount");
        auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
        if (!p) return {};
        const int32_t row = p->parameterCode;
        if (row < 0 || row >= Count) return {};
        return {p, row, p->getModulatedValue(m_modulation[size_t(row)])};
    }

    // Adds the table's rows, each heard by this effect from then on; setUp(row,
    // property) sees each added row first.
    template <class SetUp>
    void addTableParameters(SetUp setUp) {
        for (int32_t i = 0; i < Count; ++i) {
            Halyard::ParameterProperty* p = m_properties.addParameter(Table[size_t(i)]);
            if (!p) continue;
            setUp(i, p);
            p->addListener(this, true);
        }
    }
    void addTableParameters() {
        addTableParameters([](int32_t, Halyard::ParameterProperty*) {});
    }

    std::array<float, size_t(ModulationCount)> m_modulation{};
};

// An effect's name as a template argument: CEffectFX<"Name", ...>.
template <size_t N>
struct EffectName {
    constexpr EffectName(const char (&name)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    char text[N];
};

// How getParameter finds a parameter: by its place in the manager's list (the
// base's rule); by code, only among the codes of the effect's own table; or by
// any code first, then by place where no parameter has that code.
enum class ParameterLookup { ByPlace, OwnCode, CodeThenPlace };

// What every effect declares alike, once: its name, its editor view (an Editor
// made with the effect, kept as the base keeps it), a setChunk that answers
// through the effect's readChunk, and getParameter by the Lookup rule. Effect
// derives from this over Base; Editor need be complete only where Effect's
// constructor is defined or editor() is called (madeEditor answers elsewhere).
template <EffectName Name, class Effect, class Editor, class Base, ParameterLookup Lookup = ParameterLookup::ByPlace>
class CEffectFX : public Base {
public:
    const char* getEffectName() override { return Name.text; }
    bool setChunk(const void* data, int32_t size) override { return self().readChunk(data, size); }
    Halyard::ParameterProperty* getParameter(int32_t index) override {
        if constexpr (Lookup == ParameterLookup::OwnCode) {
            return index >= 0 && index < Base::kTableCount ? this->m_properties.findParameterById(index) : nullptr;
        } else if constexpr (Lookup == ParameterLookup::CodeThenPlace) {
            if (Halyard::ParameterProperty* p = this->m_properties.findParameterById(index)) return p;
        }
        return this->m_properties.getParameter(index);
    }
    // The editor view made so far, or null.
    Editor* editor() const { return static_cast<Editor*>(this->madeEditor()); }

protected:
    Halyard::IEffectEditor* makeEditor() override { return new (std::nothrow) Editor(&self()); }
    // Whether the editor view exists and a host has it open.
    bool editorOpen() const {
        const Editor* view = editor();
        return view && view->isOpened();
    }

private:
    Effect& self() { return static_cast<Effect&>(*this); }
};

// Substitutes the numbers for "%i" and "%d" in order (a directive without a
// number left stays as it is) and copies every other character; "%%" stays.
// Answers the length written; the result is cut to size - 1 characters.
int32_t substituteNumbers(const char* pattern, const int32_t* numbers, int32_t count, char* out, int32_t size);

// Module hooks, one set per module.
const char* getPluginName();
int32_t getPluginUniqueID();
CInsertFX* createInsertFX();
bool hasSidechainInput();
