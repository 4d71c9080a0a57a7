// The Hallspace insert effect: the reverb engine at 44.1 kHz behind a rate
// converter, two optional shelves and a mid/side stage on the wet signal, the
// dry/wet mix in two modes, a tempo-synced pre-delay and a private Send Mode
// property kept in host chunks.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/hallspace/CHallspaceEngine.h"
#include "effects/hallspace/HallspaceParameters.h"
#include "effects/shared/CCookbookBiquad.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Hallspace {

class CFXHallspaceEditor;

constexpr const char* kSendModeEntry = "SEND_MODE";

class CFXHallspace
    : public CEffectFX<"Hallspace", CFXHallspace, CFXHallspaceEditor,
                       CTableInsertFX<kHallspaceParameters, kParameterCount>, ParameterLookup::CodeThenPlace> {
public:
    struct MixFactors {
        float wet, dry;
    };
    // Mode A: wet = mix, dry = 1 - mix; mode B doubles both, held within 0..1.
    // Send mode: the wet signal alone.
    static MixFactors mixFactors(float mix, bool modeB, bool sendMode);

    static constexpr int32_t kInternalRate = 44100;
    static constexpr int32_t kInitialMaxBlock = 1024;

    CFXHallspace();
    ~CFXHallspace() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates that are not finite or not above 1 Hz are ignored.
    void setSampleRate(float rate) override;
    // Blocks longer than this still run, in pieces of it.
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    // Takes effect at the top of the next block.
    void reset() override;
    // Tempi that are not finite or not above 0 are ignored.
    void setTempo(float bpm) override;
    void loadDefaultPreset() override;
    // The engine's own path adds nothing; the converters' round trip is the latency.
    int32_t getLatency() override { return 0; }
    double getLatencyRate() override { return double(kInternalRate); }
    double getConverterDelay() override { return m_converterDelay.load(std::memory_order_relaxed); }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    Halyard::ParameterProperty* getSendModeProperty() { return &m_sendModeProperty; }
    bool isSendModeOn() const { return m_sendMode; }
    // Note values at the current tempo.
    double noteValue(int32_t index) const { return noteValueMs(index, m_currentTempo); }
    int32_t nearestNoteValue(double ms) const { return nearestNoteIndex(ms, m_currentTempo); }

    CHallspaceEngine* engine() { return m_engine.get(); }
    // What the process uses: mix factors, mode, levels and the shelves' corners.
    MixFactors currentMixFactors() const { return mixFactors(m_mix, m_mixModeB, m_sendMode); }
    bool isFilterModeOn() const { return m_filterMode; }
    float monoLevel() const { return m_monoCurrent; }
    float monoLevelTarget() const { return m_monoTarget; }
    float stereoLevel() const { return m_stereoCurrent; }
    float stereoLevelTarget() const { return m_stereoTarget; }
    float preDelaySeconds() const { return m_preDelaySeconds; }

private:
    void applyPreDelay();
    void offerConverter(float rate, int32_t maxBlock);
    void applyPending();
    void mixSlice(CSampleRateConvertBank& bank, int32_t frames);

    CSettingStore m_store;
    std::unique_ptr<CHallspaceEngine> m_engine;
    // Built by the host thread, taken up at the top of a block.
    Core::AdoptedStorage<CSampleRateConvertBank> m_converter;
    // Audio thread: the bank blocks ran through since it was last reset.
    CSampleRateConvertBank* m_bankRun = nullptr;
    std::atomic<double> m_converterDelay{0.0};
    Relaxed<float> m_mix{1.0f};
    Relaxed<bool> m_mixModeB{true};
    float m_monoCurrent = 1.0f;
    Relaxed<float> m_monoTarget{1.0f};
    float m_stereoCurrent = 1.0f;
    Relaxed<float> m_stereoTarget{1.0f};
    Relaxed<bool> m_filterMode{true};
    CCookbookBiquad m_lowShelf;
    CCookbookBiquad m_highShelf;
    // Shelf corners the handler asks for; the audio thread redesigns.
    Relaxed<float> m_lowShelfHz{0.0f};
    Relaxed<float> m_highShelfHz{22050.0f};
    float m_appliedLowShelfHz = 0.0f;
    float m_appliedHighShelfHz = 22050.0f;
    Relaxed<float> m_lastLowCut{0.0f};
    Relaxed<float> m_lastHighCut{1.0f};
    Relaxed<bool> m_synced{false};
    Relaxed<float> m_preDelayMs{0.0f};
    Relaxed<int32_t> m_syncIndex{0};
    Relaxed<float> m_preDelaySeconds{0.0f};
    Halyard::ParameterProperty* m_preDelay = nullptr;
    Halyard::ParameterProperty* m_preDelaySynced = nullptr;
    Relaxed<bool> m_loading{false};
    Relaxed<bool> m_busy{false};
    Relaxed<bool> m_sendMode{false};
    Halyard::ParameterProperty m_sendModeProperty;
    Halyard::ParameterProperty* m_mixParameter = nullptr;
    Relaxed<float> m_savedMix{1.0f};
    Relaxed<float> m_currentTempo{120.0f};
    std::atomic<bool> m_resetPending{false};
};

}  // namespace Hallspace
