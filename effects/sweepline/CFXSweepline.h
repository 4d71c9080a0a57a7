// The Sweepline insert effect: the 75 parameters, the engine they drive, the
// time-offset range that follows the envelope lengths, the free/synced LFO
// rate conversion, and the chunk with envelopes, matrices and independent play.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/shared/EnvelopePointRecord.h"
#include "effects/sweepline/SweeplineParameters.h"
#include "effects/sweepline/libFXSweepline.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Sweepline {

class CFXSweeplineEditor;

constexpr const char* kEnvelopeEntries[2] = {"Envelope1", "Envelope2"};
constexpr const char* kHandlerCountEntry = "NUM_MOD_HANDLER";
constexpr const char* kHandlerEntries[2] = {"MOD_HANDLER_0", "MOD_HANDLER_1"};
constexpr const char* kIndependentPlayEntry = "INDEPENDENT_PLAY";
constexpr const char* kActiveDisplayEntry = "ACTIVE_DISPLAY";
constexpr int32_t kEnvelopeHeaderSize = 24;
constexpr int32_t kEnvelopePointSize = kEnvelopePointRecordBytes;

class CFXSweepline
    : public CEffectFX<"Sweepline", CFXSweepline, CFXSweeplineEditor,
                       CTableInsertFX<kSweeplineParameters, kParameterCount, 0>, ParameterLookup::CodeThenPlace> {
public:
    CFXSweepline();
    ~CFXSweepline() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* time,
                 int32_t frames) override;
    // Rates that are not finite or not above 0 are ignored.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // A blob that does not parse, or whose parameter block is damaged, changes
    // nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    void reset() override;
    float* getModulationAmount(int32_t index) override;
    // Tempi that are not finite or not above 0 are ignored, others held to 20..999.
    void setTempo(float bpm) override;
    void loadDefaultPreset() override;
    // One millisecond of the engine's rate, at least 1; -1 without engine.
    int32_t getSubBlockSize() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void updateTimeOffsetRange();

    libFX::libFXPingPongEnvelope* getEnvelope(int32_t i) { return m_engine ? m_engine->getEnvelope(i) : nullptr; }
    int32_t getEnvelopeLengthIndex(int32_t i) const;
    void invertEnvelope(int32_t i);
    void reverseEnvelope(int32_t i);
    void resetEnvelope(int32_t i);
    void setIndependentPlay(bool on);
    bool isIndependentPlay() const { return m_engine && m_engine->isIndependentPlay(); }
    // The editor's page as the state keeps it: the editor's while it exists,
    // else the last one loaded (an editor made later opens on it).
    int32_t editorPage() const { return m_editorPage; }
    static constexpr int32_t kEditorPageCount = 5;
    CModHandler* getModHandler(int32_t i) { return m_engine ? m_engine->getModHandler(i) : nullptr; }

    libFXSweepline* engine() { return m_engine.get(); }
    const SweeplineParameterRange* ranges() const { return m_ranges; }

private:
    void registerParameters();
    void writeEnvelope(int32_t k);
    void readEnvelope(const CSettingStore& chunk, int32_t k);
    void resetModulationState();

    SweeplineParameterRange m_ranges[kParameterCount] = {};
    std::unique_ptr<libFXSweepline> m_engine;
    const char* m_lengthNames[kEnvelopeLengthPositions] = {};
    CSettingStore m_store;
    Halyard::ParameterProperty* m_timeOffset = nullptr;
    Relaxed<bool> m_bulkChange{false};
    Relaxed<int32_t> m_editorPage{0};
};

}  // namespace Sweepline
