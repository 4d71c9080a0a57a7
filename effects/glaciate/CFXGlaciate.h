// The Glaciate insert effect: runs the freeze engine at 44.1 kHz behind a rate
// converter, owns the 72 parameters, drives Freeze and retriggers from a step
// sequencer in time with the host, and keeps the record time.
#pragma once
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/glaciate/GlaciateParameters.h"
#include "effects/glaciate/libFXGlaciate.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Glaciate {

class CFXGlaciateEditor;

// Shared with the step-sequencer views, read and written in place.
struct StepSequencerState {
    int32_t enabled = 0;
    int32_t currentStep = 0;
    int32_t lengthInSteps = 64;
    float offset = 0.0f;
    int32_t laneA[64] = {};
    int32_t laneB[64] = {};
    int32_t resolutionIndex = 0;
    int32_t stepsPerGroup = 0;
    double samplesPerStep = 0.0;
};

struct RecordTimeChoice {
    int32_t seconds;
    const char* registryText;
};
constexpr int kRecordTimeChoiceCount = 6;
extern const RecordTimeChoice RecordTimeChoices[kRecordTimeChoiceCount];
// int(44100 x seconds) + 10, the product in single precision.
int32_t recordFramesForIndex(int32_t index);

constexpr const char* kDefaultBufferSizeValue = "DefaultBufferSize";
constexpr float kMinTempo = 20.0f;
constexpr float kMaxTempo = 999.0f;

// Maps stored parameter IDs: the framework's rules, then "Speed " becomes "Time".
class CFXGlaciateConverter : public CInsertFX::CInserFXPPIDConverter {
public:
    CFXGlaciateConverter(int32_t variant, int32_t instance, bool dropFrameworkIds)
        : CInserFXPPIDConverter(variant, instance, dropFrameworkIds) {}
    const char* convertId(const char* storedId) override;

private:
    char m_own[kResultSize] = {};
};

class CFXGlaciate : public CInsertFX, public Halyard::ParameterChangeListener {
public:
    CFXGlaciate();
    ~CFXGlaciate() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    bool isCounterRunning() override { return m_counter < m_counterLimit; }
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    void setChunk(const void* data, int32_t size) override { readChunk(data, size); }
    // setChunk with an answer: false for a blob that holds no settings at all,
    // which changes nothing.
    bool readChunk(const void* data, int32_t size);
    // The editor view, made at the first request and kept until the effect goes.
    Halyard::IEffectEditor* createEditor() override;
    void reset() override;
    int32_t getParameterCount() override { return kParameterCount; }
    const char* getEffectName() override { return "Glaciate"; }
    Halyard::ParameterProperty* getParameter(int32_t index) override;
    float* getModulationAmount(int32_t index) override;
    void applyParameter(Halyard::ParameterProperty* parameter) override { parameterChanged(parameter); }
    const Halyard::ParameterDescriptor* getParameterDescriptor(int32_t code) override;
    // Non-finite and non-positive tempi are ignored; others held within 20..999 BPM.
    void setTempo(float bpm) override;
    // 7708 frames of the engine's 44.1 kHz timeline, plus the converter's delay.
    int32_t getLatency() override { return 7708; }
    double getLatencyRate() override { return 44100.0; }
    double getConverterDelay() override { return m_converter.getDelay(); }
    int32_t getSubBlockSize() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    void setRecordSize(int32_t index);
    void setDefaultRecordSize(int32_t index);

    StepSequencerState& sequencer() { return m_sequencer; }
    const StepSequencerState& sequencer() const { return m_sequencer; }
    libFXGlaciate* engine() { return m_engine.get(); }
    CFXGlaciateEditor* editor() const { return m_editor; }
    int32_t recordSizeIndex() const { return m_recordSizeIndex; }
    int32_t defaultRecordSizeIndex() const { return m_defaultRecordSizeIndex; }
    bool userFreeze() const { return m_userFreeze; }

    static const char* const kEnvelopeEntryNames[libFXGlaciate::kSlots];

private:
    void bindParameters();
    void applyStep(double position);
    void updateStepLength();
    void writePattern(CSettingStore& store);
    void readPattern(const CSettingStore& store);
    void writeEnvelopes(CSettingStore& store);
    void readEnvelopes(const CSettingStore& store);
    bool editorOpen() const;

    CFXGlaciateEditor* m_editor = nullptr;
    std::unique_ptr<libFXGlaciate> m_engine;
    ParameterRange m_ranges[kParameterCount] = {};
    float m_modulation[kParameterCount] = {};
    CSettingStore m_store;
    bool m_wasPlaying = false;
    Halyard::ParameterProperty* m_freezeParameter = nullptr;
    Halyard::ParameterProperty* m_resetParameter = nullptr;
    StepSequencerState m_sequencer;
    int32_t m_lastLaneA = -1;
    int32_t m_lastLaneB = -1;
    bool m_freezeOn = false;
    bool m_userFreeze = false;
    bool m_sequencerDriving = false;
    double m_lastBlockStart = -1.0;
    CCriticalSection m_lock;
    int32_t m_recordSizeIndex = 3;
    int32_t m_defaultRecordSizeIndex = 3;
    CSampleRateConvertBank m_converter{2};
};

}  // namespace Glaciate
