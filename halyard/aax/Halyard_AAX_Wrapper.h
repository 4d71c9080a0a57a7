// The AAX effect-parameters object of one plug-in instance: owns the plug-in
// object, mirrors its host-visible parameters and stores its state as a chunk.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AAX_CEffectParameters.h"
#include "CORE/CoreThreads.h"
#include "halyard/HalyardOS.h"
#include "halyard/HostCalls.h"
#include "halyard/PluginDescription.h"

class Halyard_AAX_Wrapper : public AAX_CEffectParameters,
                            public Halyard::HalyardCallback,
                            public Halyard::ParameterChangeListener {
public:
    explicit Halyard_AAX_Wrapper(int32_t descriptionIndex);
    ~Halyard_AAX_Wrapper() override;

    AAX_Result GetMasterBypassParameter(AAX_CString* id) const override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;
    AAX_Result GetNumberOfChanges(int32_t* count) const override;
    AAX_Result EffectInit() override;
    // The pump: what the render thread left for the host (latency, values the
    // plug-in moved itself) is told here, on the host's main thread.
    AAX_Result TimerWakeup() override;

    // A host parameter the plug-in moved itself, the host's own change aside,
    // is told to the host at once through its parameter update path; from the
    // render thread it waits for TimerWakeup.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    // Marked while the render callback runs this instance.
    CThreadMarks& renderThreads() { return m_rendering; }

    // HalyardCallback
    bool getHostVendorString(char* text) override;
    // Copies at most 255 bytes of the host's name and a terminator.
    bool getHostProductString(char* text) override;
    int32_t getHostVendorVersion() override { return -1; }
    bool setLatency(int32_t samples) override;
    bool beginEdit(int32_t hostIndex) override;
    bool endEdit(int32_t hostIndex) override;
    void performEdit(int32_t hostIndex, float normalized) override;
    // 10 BPM when the host gives no tempo.
    float getTempo() override;
    int32_t getHostFormat() override { return 5; }

    Halyard::HalyardOS* getPlugin() const { return m_plugin; }
    const PluginDescription& getDescription() const { return m_description; }
    bool hasMidiInput() const { return m_midi; }
    // The right channels of the mono component's output buses: one block per pair.
    float* monoScratch(int32_t pair) { return m_monoScratch.data() + size_t(pair) * 1024; }
    int32_t monoScratchPairs() const { return int32_t(m_monoScratch.size() / 1024); }
    // The render's MIDI events, room reserved at initialisation.
    std::vector<Halyard::MidiEventRecord>& midiEvents() { return m_midiEvents; }

    // Live effect-parameters and GUI objects of the module.
    static int32_t liveObjects();
    static void countObject(int32_t delta);

protected:
    // A wrapper for a description of its own rather than one of the module's list.
    explicit Halyard_AAX_Wrapper(const PluginDescription& description);
    // The plug-in object EffectInit takes over; createPlugin in every module.
    virtual Halyard::HalyardOS* newPlugin();

private:
    enum : uint32_t { kDeferredLatency = 1, kDeferredValues = 2 };
    // The host parameter the host knows by that identity; null for none.
    Halyard::ParameterProperty* hostParameter(const char* id) const;
    // Tells the host the value of the parameter at the host index; its echo is dropped.
    void reportValue(int32_t hostIndex);

    Halyard::HalyardOS* m_plugin = nullptr;
    PluginDescription m_description;
    Halyard::ParameterProperty* m_frameworkBypass = nullptr;
    std::vector<std::string> m_ids;  // the host parameters' identities, by host index
    mutable int32_t m_cachedChunkSize = 0;
    mutable const void* m_cachedChunkData = nullptr;
    mutable int32_t m_changes = 0;
    bool m_midi = false;
    CThreadMarks m_ownEdit;  // threads telling the host a value
    CThreadMarks m_rendering;
    CThreadMarks m_chunkLoading;  // the host's chunk: its values are mirrored whole after
    Halyard::HostSetting m_hostSetting;
    Halyard::DeferredHostCalls m_deferred;
    std::atomic<int32_t> m_deferredLatency{0};
    // Per host index: moved on the render thread, not yet told.
    std::unique_ptr<std::atomic<bool>[]> m_unreported;
    int32_t m_sdkChunkCount = 0;
    std::vector<float> m_monoScratch;
    std::vector<Halyard::MidiEventRecord> m_midiEvents;
};

// The create procedure bound to description index (indexes above 9 share the
// one of description 9).
AAX_CProcPtr effectParametersCreateProc(int32_t index);
