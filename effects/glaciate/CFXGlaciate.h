// The Glaciate insert effect: runs the freeze engine at 44.1 kHz behind a rate
// converter, owns the 72 parameters, drives Freeze and retriggers from a step
// sequencer in time with the host, and keeps the record time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/glaciate/GlaciateParameters.h"
#include "effects/glaciate/engine/libFXGlaciate.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Glaciate {

class CFXGlaciateEditor;

// Shared with the step-sequencer views and the formatters, read and written in
// place without a lock by the host, GUI and audio threads.
struct StepSequencerState {
    Relaxed<int32_t> enabled{0};
    Relaxed<int32_t> currentStep{0};
    Relaxed<int32_t> lengthInSteps{64};
    Relaxed<float> offset{0.0f};
    Relaxed<int32_t> laneA[64] = {};
    Relaxed<int32_t> laneB[64] = {};
    Relaxed<int32_t> resolutionIndex{0};
    Relaxed<int32_t> stepsPerGroup{0};
    Relaxed<double> samplesPerStep{0.0};
};

// Word-sized relaxed access to a field that is not a Relaxed value.
template <typename T>
inline T peek(const T& word) {
    return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}
template <typename T, typename V>
inline void poke(T& word, V value) {
    std::atomic_ref<T>(word).store(T(value), std::memory_order_relaxed);
}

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

class CFXGlaciate : public CEffectFX<"Glaciate", CFXGlaciate, CFXGlaciateEditor,
                                     CTableInsertFX<kGlaciateParameters, kParameterCount>> {
public:
    CFXGlaciate();
    ~CFXGlaciate() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: false for a blob that holds no settings at all,
    // which changes nothing.
    bool readChunk(const void* data, int32_t size);
    // Any thread: waits for a running block. Clears the converter's history too.
    void reset() override;
    // What reaches the engine's own objects.
    void applyHandedOver(Halyard::ParameterProperty* parameter) override;
    // Non-finite and non-positive tempi are ignored; others held within 20..999 BPM.
    void setTempo(float bpm) override;
    // 7708 frames of the engine's 44.1 kHz timeline, plus the converter's delay.
    int32_t getLatency() override { return 7708; }
    double getLatencyRate() override { return 44100.0; }
    double getConverterDelay() override { return m_converter.getDelay(); }
    int32_t getSubBlockSize() override;

    // Any thread. The sequencer block's values are stored where the change
    // arrives (while a state load holds the hand-over, with the load's structure);
    // what reaches the engine and the sequencer's own state runs on the audio thread.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    void setRecordSize(int32_t index);
    void setDefaultRecordSize(int32_t index);

    StepSequencerState& sequencer() { return m_sequencer; }
    const StepSequencerState& sequencer() const { return m_sequencer; }
    libFXGlaciate* engine() { return m_engine.get(); }
    int32_t recordSizeIndex() const { return m_recordSizeIndex; }
    // The main display's tab as the state keeps it: the editor's while it
    // exists, else the last one loaded (an editor made later opens on it).
    int32_t editorTab() const { return m_editorTab; }
    static constexpr int32_t kEditorTabCount = 7;
    int32_t defaultRecordSizeIndex() const { return m_defaultRecordSizeIndex; }
    bool userFreeze() const { return m_userFreeze; }

    static const char* const kEnvelopeEntryNames[libFXGlaciate::kSlots];

private:
    struct LoadedStructure;

    void bindParameters();
    // The sequencer block's share of a parameter change, stored where the change
    // arrives; true when it switched the sequencer off, which releases Freeze.
    bool storeSequencerValue(int index, float value);
    // Engine and step memories as a transport start leaves them; the converter keeps running.
    void restart();
    void applyStep(double position);
    void updateStepLength();
    void writePattern(CSettingStore& store);
    void readPattern(const CSettingStore& store, LoadedStructure& loaded);
    void writeEnvelopes(CSettingStore& store);
    void readEnvelopes(const CSettingStore& store, LoadedStructure& loaded);
    // With the lock held: the loaded pattern, envelopes and levels replace the current ones.
    void applyStructure(LoadedStructure& loaded);

    std::unique_ptr<libFXGlaciate> m_engine;
    ParameterRange m_ranges[kParameterCount] = {};
    CSettingStore m_store;
    bool m_wasPlaying = false;
    Halyard::ParameterProperty* m_freezeParameter = nullptr;
    Halyard::ParameterProperty* m_resetParameter = nullptr;
    StepSequencerState m_sequencer;
    Relaxed<int32_t> m_lastLaneA{-1};
    int32_t m_lastLaneB = -1;
    // Shared between the thread of a Freeze change and the sequencer on the audio thread.
    Relaxed<bool> m_freezeOn{false};
    Relaxed<bool> m_userFreeze{false};
    Relaxed<bool> m_sequencerDriving{false};
    double m_lastBlockStart = -1.0;
    CCriticalSection m_lock;
    // Set by a state load or the editor, read by the other.
    Relaxed<int32_t> m_recordSizeIndex{3};
    Relaxed<int32_t> m_editorTab{1};
    Relaxed<int32_t> m_defaultRecordSizeIndex{3};
    CSampleRateConvertBank m_converter{2};
    // Nothing has gone through the converter since it was made or last reset:
    // a reset would find only zeros. Under m_lock.
    bool m_converterClear = true;
};

}  // namespace Glaciate
