// The VST 2.4 face of one plug-in instance: answers the host's dispatcher by
// forwarding to the plug-in object, reports the plug-in's parameter changes to
// the host, and can present a module of several descriptions as a shell.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <vst2/audioeffectx.h>

#include "CORE/CoreThreads.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/HalyardOS.h"
#include "halyard/HostCalls.h"
#include "halyard/PluginDescription.h"

class CHalyardVST2_Editor;

// Host changes waiting for the audio thread while tempo quantisation is on:
// one producer (the host's parameter thread), one consumer (the audio thread).
class HostChangeRing {
public:
    static constexpr uint32_t kCapacity = 256;
    struct Entry {
        Halyard::ParameterProperty* parameter;
        float value;
    };
    // False when full; the change is then dropped.
    bool push(Halyard::ParameterProperty* parameter, float value);
    bool pop(Entry& out);

private:
    Entry m_entries[kCapacity] = {};
    std::atomic<uint32_t> m_head{0};  // next to read
    std::atomic<uint32_t> m_tail{0};  // next to write
};

class HalyardVST : public AudioEffectX, public Halyard::ParameterChangeListener, public Halyard::HalyardCallback {
public:
    using DescriptionFiller = void (*)(PluginDescriptionList&);

    // fill gives the module's descriptions; tests pass their own.
    explicit HalyardVST(audioMasterCallback audioMaster, DescriptionFiller fill = fillPluginDescription);
    ~HalyardVST() override;

    // Idles the plug-in object's editor; nothing calls it.
    virtual void editorIdle();

    // The host's UI-thread calls (the editor idle among them) first make the
    // host calls the audio thread left for them.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    AEffEditor* getEditor() override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 beginLoadBank(void* info) override;
    VstInt32 beginLoadProgram(void* info) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* p) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override;
    bool setBypass(bool on) override;
    VstInt32 getNumMidiInputChannels() override;
    VstInt32 getNumMidiOutputChannels() override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override;
    VstInt32 getNextShellPlugin(char* name) override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    void hostIdle() override;
    bool getHostVendorString(char* text) override;
    bool getHostProductString(char* text) override;
    int32_t getHostVendorVersion() override;
    bool updateDisplay() override;
    bool ioChanged() override;
    bool setInputPairs(int32_t pairs) override;
    bool setOutputPairs(int32_t pairs) override;
    bool setLatency(int32_t samples) override;
    bool beginEdit(int32_t hostIndex) override;
    bool endEdit(int32_t hostIndex) override;
    void performEdit(int32_t hostIndex, float normalized) override;
    float getTempo() override;
    int32_t getHostFormat() override { return 1; }
    void notifyParametersChanged() override;

    Halyard::HalyardOS* getPlugin() const { return m_plugin; }
    const PluginDescription& getDescription() const { return m_description; }
    int32_t getInputChannelCount() const { return m_inputChannels; }
    int32_t getOutputChannelCount() const { return m_outputChannels; }
    const Halyard::CNChannelBuffer& inputBuffer() const { return m_inputBuffer; }
    // Events collected since the last block.
    const std::vector<Halyard::MidiEventRecord>& pendingMidiEvents() const { return m_pendingMidi; }

    // Texts copied into host buffers are cut at these sizes, terminator included.
    static constexpr int32_t kParameterTextSize = 64;
    static constexpr int32_t kProgramNameSize = kVstMaxProgNameLen;
    static constexpr int32_t kEffectNameSize = kVstMaxEffectNameLen;
    static constexpr int32_t kVendorSize = kVstMaxVendorStrLen;

private:
    // Host calls the audio thread leaves for the next UI-thread call.
    enum : uint32_t { kDeferredDisplay = 1, kDeferredIo = 2, kDeferredLatency = 4 };
    // Inside processReplacing, or in a host call outside the dispatcher on the
    // thread that runs it (hosts apply automation there).
    bool onAudioThread() const;
    void runDeferredHostCalls();

    void setUp(const PluginDescription& description, bool subPlugin);
    void resizeBuffers();
    void drainHostChanges();
    // One piece of a host block, at most the buffers' length, offset frames into it.
    void processPiece(float* const* inputs, VstInt32 inputCount, float* const* outputs, VstInt32 outputCount,
                      VstInt32 frames, VstInt32 offset);

    Halyard::HalyardOS* m_plugin = nullptr;
    CHalyardVST2_Editor* m_editorWindow = nullptr;
    // The parameter each thread applies for the host, and the threads
    // reporting to the host: the host's own change is told apart from those
    // the plug-in makes beside it, and from other threads' changes.
    Halyard::HostSetting m_hostSetting;
    CThreadMarks m_ownAutomation;
    CThreadMarks m_processing;
    CThreadMarks m_dispatching;
    std::atomic<std::thread::id> m_audioThread{};
    Halyard::DeferredHostCalls m_deferred;
    std::atomic<int32_t> m_deferredLatency{0};
    VstTimeInfo m_defaultTime{};
    int32_t m_inputPairs = 1;
    int32_t m_outputPairs = 1;
    int32_t m_shellIndex = 0;
    VstPlugCategory m_category = kPlugCategShell;
    PluginDescription m_description{};
    PluginDescriptionList m_descriptions;
    std::vector<Halyard::MidiEventRecord> m_pendingMidi;
    int32_t m_inputChannels = 2;
    int32_t m_outputChannels = 2;
    Halyard::CNChannelBuffer m_inputBuffer;
    Halyard::CNChannelBuffer m_outputBuffer;
    HostChangeRing m_hostChanges;
    std::atomic<bool> m_discardHostChanges{false};
};
