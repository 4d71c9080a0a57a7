// The plug-in base class every host binding drives, the interface back to the
// binding, the MIDI event record and the queue of host parameter changes.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CORE/CoreThreads.h"
#include "halyard/HostCalls.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterProperty.h"
#include "halyard/PluginEditor.h"
#include "halyard/ProcessContext.h"

namespace Halyard {

// The plug-in's way to its binding and the host. Every operation of this base
// does nothing and answers the neutral value.
class HalyardCallback {
public:
    virtual ~HalyardCallback() = default;
    virtual void reserved0() {}
    virtual void hostIdle() {}
    virtual int32_t reserved1() { return 0; }
    virtual bool getHostVendorString(char* text) {
        (void)text;
        return false;
    }
    virtual bool getHostProductString(char* text) {
        (void)text;
        return false;
    }
    virtual int32_t getHostVendorVersion() { return -1; }
    virtual bool updateDisplay() { return false; }
    virtual bool ioChanged() { return false; }
    // Both take stereo pair counts.
    virtual bool setInputPairs(int32_t pairs) {
        (void)pairs;
        return false;
    }
    virtual bool setOutputPairs(int32_t pairs) {
        (void)pairs;
        return false;
    }
    virtual bool setLatency(int32_t samples) {
        (void)samples;
        return false;
    }
    virtual bool beginEdit(int32_t hostIndex) {
        (void)hostIndex;
        return false;
    }
    virtual bool endEdit(int32_t hostIndex) {
        (void)hostIndex;
        return false;
    }
    virtual void performEdit(int32_t hostIndex, float normalized) {
        (void)hostIndex;
        (void)normalized;
    }
    virtual float getTempo() { return 10.0f; }
    // Index into the names of HalyardOS::getHostFormatName.
    virtual int32_t getHostFormat() { return 0; }
    virtual void notifyParametersChanged() {}
};

enum MidiEventKind : int32_t {
    kMidiNoteOff = 128,
    kMidiNoteOn = 144,
    kMidiController = 176,
    kMidiPitchBend = 224,
    kMidiAllNotesOff = 65281,
    kMidiAllSoundOff = 65282,
};

// The binding fills the first five members; processMidi decodes the rest.
struct MidiEventRecord {
    int32_t sampleOffset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t data3 = 0;
    int32_t note = 0;
    int32_t kind = 0;  // MidiEventKind; a binding may preset it for a status the decoder does not know
    float velocity = 0.0f;
    float value = 0.0f;
    int32_t controller = 0;
    uint8_t channel = 0;
};

// A host parameter change waiting for its sample offset.
struct QueuedParameterChange {
    int32_t offset = 0;  // frames from the start of the coming sub-block; <= 0 is due
    float target = 0.0f;
    float normalized = 0.0f;
    ParameterProperty* parameter = nullptr;  // null once applied
};

class HalyardOS : public ParameterChangeListener {
public:
    explicit HalyardOS(HalyardCallback* callback);
    ~HalyardOS() override;
    HalyardOS(const HalyardOS&) = delete;
    HalyardOS& operator=(const HalyardOS&) = delete;

    void parameterChanged(IPluginParameter* parameter) override;
    virtual void setProgramName(const char* text);
    virtual int32_t getProgramName(char* text);
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    virtual ParameterProperty* findParameterByName(const char* id);
    virtual ParameterProperty* getParameter(int32_t index);
    virtual ParameterProperty* findParameterById(int32_t code);
    virtual ParameterProperty* getHostParameter(int32_t hostIndex);
    virtual int32_t getHostParameterIndex(ParameterProperty* parameter);
    // What a host that names parameters by text knows the parameter at the host
    // index by: its ID; for an empty ID its short name unless another ID is
    // that, else "Parameter<index + 1>". Empty for no parameter.
    std::string getHostParameterIdentity(int32_t hostIndex);
    virtual int32_t getParameterCount();
    virtual int32_t getHostParameterCount();
    virtual void process(ProcessContext* context);
    virtual void setSampleRate(float rate);
    virtual float getSampleRate();
    virtual void setBlockSize(int32_t frames);
    virtual int32_t getBlockSize();
    virtual void onMidiEvent(MidiEventRecord* event);
    // Decodes the records in place, moves all-notes-off events before the
    // earlier events of their offset, then hands each to onMidiEvent.
    virtual void processMidi(std::vector<MidiEventRecord>& events);
    virtual int32_t getChunk(const void** data);
    // False when the chunk was refused; a refused chunk changes nothing.
    virtual bool setChunk(const void* data, int32_t size);
    virtual int32_t getBankChunk(const void** data);
    virtual bool setBankChunk(const void* data, int32_t size);
    virtual void setProgram(int32_t program);
    virtual int32_t getProgram();
    virtual bool setLatency(int32_t samples);
    virtual int32_t getLatency();
    virtual int32_t reserved0();
    virtual void resume();
    virtual void suspend();
    virtual void reset();
    virtual bool beginEdit(ParameterProperty* parameter);
    virtual bool beginEdit(int32_t hostIndex);
    virtual bool endEdit(ParameterProperty* parameter);
    virtual bool endEdit(int32_t hostIndex);
    virtual bool performEdit(ParameterProperty* parameter);
    virtual void performEdit(int32_t hostIndex, float normalized);
    virtual void reserved1();
    virtual void reserved2();
    virtual void setBypass(bool on);
    virtual bool isBypassed();
    virtual void setInputPairs(int32_t pairs);
    virtual void setOutputPairs(int32_t pairs);
    virtual int32_t getInputPairs();
    virtual int32_t getOutputPairs();
    virtual void hostIdle();
    virtual float getHostTempo();
    virtual int32_t getSubBlockSize();
    virtual const char* getHostFormatName();
    virtual bool applyScheduledParameter(int32_t hostIndex, float normalized, ParameterProperty* parameter);
    virtual void setQuantizeIndex(int32_t index);
    virtual int32_t getQuantizeIndex();

    // Change queue. Queues (or replaces the pending change of the same
    // parameter) and answers whether quantisation is on.
    bool enqueueParameterChange(ParameterProperty* parameter, float normalized, int32_t offset);
    void scheduleParameterChanges(const TransportInfo& transport, int32_t frames);
    // Shortens the coming sub-block to end at the next change (at least one
    // frame) and applies the changes due at its start, each marked in
    // `setting` as the host's while it is applied.
    void applyDueParameterChanges(int32_t& frames, HostSetting* setting = nullptr);
    // Applies every queued change at once, in the order queued, and empties the
    // queue: a host call that carries changes but no audio.
    void applyParameterChangesNow(HostSetting* setting = nullptr);
    void clearParameterChanges();
    // Keeps only the changes not yet applied.
    void clearAppliedParameterChanges();
    void removeParameterChange(int32_t position);
    // Room for that many changes, so that queueing one per parameter never allocates.
    void reserveParameterChanges(int32_t count);
    const std::vector<QueuedParameterChange>& parameterChanges() const { return m_changes; }

    HalyardCallback* getCallback() const { return m_callback; }
    IPluginEditor* getEditor() const { return m_editor; }

protected:
    // Applies one queued change and marks it applied.
    void applyChange(QueuedParameterChange& change, HostSetting* setting);

    int32_t m_latency = 0;
    int32_t m_blockSize = 0;
    // Read by the audio thread and the editor.
    Relaxed<float> m_sampleRate{44100.0f};
    ProcessContext m_busSet;
    IPluginEditor* m_editor = nullptr;
    // Set by a state load and by the host's program change, which may come on
    // different threads at once; the number alone is kept.
    Relaxed<int32_t> m_program{0};
    HalyardCallback* m_callback;
    std::atomic<bool> m_bypass{false};
    int32_t m_inputPairs = 1;
    int32_t m_outputPairs = 1;
    std::vector<QueuedParameterChange> m_changes;
};

}  // namespace Halyard
