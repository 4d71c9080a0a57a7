// The VST 3 face of one plug-in instance: processor and edit controller in one
// object, owning the plug-in object and acting as its host callback.
#pragma once
#include <atomic>
#include <vector>

#include <vst3/sdk.h>

#include "halyard/HalyardOS.h"
#include "halyard/HostCalls.h"
#include "halyard/PluginDescription.h"
#include "halyard/vst3/HalyardVST3Parameter.h"

namespace Halyard {

class Halyard_VST3_EditorView;

constexpr Steinberg::Vst::ParamID kProgramChangeId = 0x506C7374;     // 'Plst'
constexpr Steinberg::Vst::ParamID kMasterBypassId = 0x4D427970;      // 'MByp'
constexpr Steinberg::Vst::ParamID kMidiControllerBase = 0x43303030;  // 'C000'
constexpr int32_t kMidiControllersPerChannel = 130;
constexpr int32_t kMidiControllerCount = 16 * kMidiControllersPerChannel;
constexpr int32_t kScratchFrames = 4096;

class Halyard_VST3 : public Steinberg::Vst::SingleComponentEffect,
                     public HalyardCallback,
                     public ParameterChangeListener,
                     public Steinberg::Vst::IUnitInfo,
                     public Steinberg::Vst::IProgramListData,
                     public Steinberg::Vst::IMidiMapping,
                     public ParameterReports {
public:
    using PluginMaker = HalyardOS* (*)(HalyardCallback* callback, int32_t uniqueId);
    // The longest state setState reads from a stream that cannot tell its size:
    // the longest chunk a preset file holds.
    static constexpr int32_t kMaxUnsizedStateBytes = 64 << 20;

    explicit Halyard_VST3(int32_t classIndex, PluginMaker maker = &createPlugin);
    ~Halyard_VST3() override;

    // FUnknown
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return addRefObject(); }
    Steinberg::uint32 release() override { return releaseObject(); }

    // IComponent and IEditController
    Steinberg::tresult initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult terminate() override;
    Steinberg::tresult getControllerClassId(Steinberg::TUID) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult getRoutingInfo(Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult setActive(Steinberg::TBool state) override;
    Steinberg::tresult setState(Steinberg::IBStream* state) override;
    Steinberg::tresult getState(Steinberg::IBStream* state) override;
    Steinberg::tresult setComponentState(Steinberg::IBStream* state) override { return setState(state); }

    // IAudioProcessor
    Steinberg::uint32 getLatencySamples() override {
        return Steinberg::uint32(m_latency.load(std::memory_order_relaxed));
    }
    Steinberg::tresult setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult setProcessing(Steinberg::TBool) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 getTailSamples() override { return 44100; }

    // IEditController
    Steinberg::tresult setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::IPlugView* createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult setKnobMode(Steinberg::Vst::KnobMode) override { return Steinberg::kResultFalse; }
    Steinberg::tresult openHelp(Steinberg::TBool) override { return Steinberg::kResultFalse; }
    Steinberg::tresult openAboutBox(Steinberg::TBool) override { return Steinberg::kResultFalse; }

    // IUnitInfo
    Steinberg::int32 getUnitCount() override { return Steinberg::int32(m_units.size()); }
    Steinberg::tresult getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 getProgramListCount() override { return m_description.programCount > 1 ? 1 : 0; }
    Steinberg::tresult getProgramListInfo(Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                      Steinberg::Vst::String128 name) override;
    Steinberg::tresult getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                      Steinberg::Vst::CString attributeId,
                                      Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult hasProgramPitchNames(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult getProgramPitchName(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::int16,
                                           Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::UnitID getSelectedUnit() override { return m_selectedUnit; }
    Steinberg::tresult selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                    Steinberg::int32, Steinberg::Vst::UnitID&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult setUnitProgramData(Steinberg::int32, Steinberg::int32, Steinberg::IBStream*) override {
        return Steinberg::kResultFalse;
    }

    // IProgramListData
    Steinberg::tresult programDataSupported(Steinberg::Vst::ProgramListID) override { return Steinberg::kResultTrue; }
    Steinberg::tresult getProgramData(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::IBStream*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult setProgramData(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::IBStream*) override {
        return Steinberg::kResultFalse;
    }

    // IMidiMapping
    Steinberg::tresult getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber controller,
                                                   Steinberg::Vst::ParamID& id) override;

    // HalyardCallback
    bool getHostVendorString(char*) override { return false; }
    bool getHostProductString(char*) override { return false; }
    int32_t getHostVendorVersion() override { return -1; }
    bool updateDisplay() override;
    bool ioChanged() override;
    bool setInputPairs(int32_t) override { return false; }
    bool setOutputPairs(int32_t) override { return false; }
    bool setLatency(int32_t samples) override;
    bool beginEdit(int32_t hostIndex) override;
    bool endEdit(int32_t hostIndex) override;
    void performEdit(int32_t hostIndex, float normalized) override;
    float getTempo() override { return m_hostTempo.load(std::memory_order_relaxed); }
    int32_t getHostFormat() override { return 2; }
    void notifyParametersChanged() override;

    // ParameterChangeListener
    void parameterChanged(IPluginParameter*) override {}

    // ParameterReports
    bool isHostEcho(ParameterProperty* parameter) const override { return m_hostSetting.isEcho(parameter); }
    // The host's while a process call or a state load runs on this thread, the user's otherwise.
    uint8_t causeHere() const override;
    void reportOwed() override;

    // The UI-thread pump: tells the component handler what the audio thread
    // and the parameters left for it: restarts once per kind, and each value
    // the plug-in moved itself (performEdit between beginEdit and endEdit for
    // a user's change, kParamValuesChanged for one a host action caused).
    // Runs on the host's run loop timer (from the host context, or from an
    // editor view's frame) and at the start of the controller's UI-thread
    // calls; never inside process.
    void pumpHostCalls();

    // The three steps of process that are operations of their own.
    void readParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void readInputEvents(Steinberg::Vst::IEventList* events);
    void addControllerEvent(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, int32_t sampleOffset);

    void addView(Halyard_VST3_EditorView* view);
    void removeView(Halyard_VST3_EditorView* view);

    HalyardOS* getPlugin() const { return m_plugin; }
    const PluginDescription& getDescription() const { return m_description; }
    ParameterProperty& programChangeParameter() { return m_programChange; }
    Steinberg::Vst::ParamID getBypassId() const { return m_bypassId; }
    int32_t viewCount() const { return int32_t(m_views.size()); }

private:
    void addMidiControllerParameters();
    // The longest piece a block is processed in: the host's largest block held to the limit.
    int32_t pieceFrames() const;
    // One piece of a block over the bus tables; the silent and discard channels stay where they are.
    void processPiece(float* const* in, int32_t inPairs, float* const* out, int32_t outPairs, int32_t frames,
                      TransportInfo& transport, double sampleRate);
    // Restarts the component; from inside process the flags wait for the pump.
    void restart(Steinberg::int32 flags);
    void notifyUnits();
    void attachRunLoop();
    void detachRunLoop();

    // What the pump owes beside restart flags (which take the low bits).
    enum : uint32_t { kDeferredUnits = 1u << 16, kDeferredValues = 1u << 17, kRestartBits = 0xFFFFu };
    class PumpTimer;

    std::vector<Halyard_VST3_EditorView*> m_views;
    HalyardOS* m_plugin = nullptr;
    PluginDescription m_description;
    std::vector<MidiEventRecord> m_midiEvents;
    int32_t m_classIndex;
    ParameterProperty m_programChange;
    Steinberg::Vst::ParamID m_bypassId = kMasterBypassId;
    std::vector<Steinberg::Vst::Unit*> m_units;
    Steinberg::Vst::UnitID m_selectedUnit = 0;
    std::atomic<int32_t> m_latency{0};
    Steinberg::uint32 m_midiControllers[kMidiControllerCount] = {};
    StereoBuffer m_scratch;
    std::atomic<float> m_hostTempo{10.0f};  // set by every process call
    PluginMaker m_maker;
    HostSetting m_hostSetting;
    // Threads inside process, and inside a host's state or program load.
    CThreadMarks m_processing;
    CThreadMarks m_hostAction;
    DeferredHostCalls m_deferred;
    std::atomic<bool> m_pumping{false};
    Steinberg::Linux::IRunLoop* m_runLoop = nullptr;
    PumpTimer* m_pumpTimer = nullptr;
};

}  // namespace Halyard
