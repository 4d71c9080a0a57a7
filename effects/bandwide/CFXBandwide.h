// The Bandwide insert effect: the 18 parameters and their conversions for the
// band-split processor, split ranges kept in order by the band count, the
// per-band solo and mute state of the editor, and the state chunk.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/bandwide/BandwideParameters.h"
#include "effects/bandwide/CBandwide.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Bandwide {

class CFXBandwideEditor;

class CFXBandwide : public CEffectFX<"Bandwide", CFXBandwide, CFXBandwideEditor,
                                     CTableInsertFX<kBandwideParameters, kParameterCount>, ParameterLookup::OwnCode> {
public:
    CFXBandwide();
    ~CFXBandwide() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    void reset() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Keeps split 1 < split 2 < split 3 a fixed ratio apart by the band count;
    // while a chunk loads every split may take 50 .. 22050 Hz.
    void updateSplitRanges();

    // The band solo state (bands 0 .. 3); a band below 0 changes nothing of its kind.
    void clearSoloMute();
    void setSoloMute(int32_t muteBand, bool muteOn, int32_t soloBand, bool soloOn);
    void getSoloMute(bool* mute, bool* solo) const;

    libFX::CBandwide& processor() { return m_processor; }
    int32_t currentBandCount() const { return m_currentBandCount.load(std::memory_order_relaxed); }

private:
    void pushSoloMute();

    std::atomic<bool> m_loadingChunk{false};
    std::atomic<bool> m_rangeUpdateBusy{false};
    std::atomic<int32_t> m_currentBandCount{2};
    CSettingStore m_store;
    libFX::CBandwide m_processor{kSlopeValues, kSlopeCount};
    // Set on the GUI thread (editor) and by chunk loads; read by the band display.
    std::atomic<bool> m_solo[kBands] = {};
    std::atomic<bool> m_mute[kBands] = {};
    std::atomic<bool> m_savedMute[kBands] = {};
};

}  // namespace Bandwide
