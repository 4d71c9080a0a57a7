// The Blurwarp insert effect: an FFT transposer that moves a lower and an upper
// band by their own intervals, with two EQ bands and a vibrato. Its chunk holds
// the parameter block only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/blurwarp/BlurwarpParameters.h"
#include "effects/blurwarp/libFXBlurwarp.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Blurwarp {

class CFXBlurwarpEditor;

class CFXBlurwarp : public CEffectFX<"Blurwarp", CFXBlurwarp, CFXBlurwarpEditor,
                                     CTableInsertFX<kBlurwarpParameters, kParameterCount>> {
public:
    CFXBlurwarp();
    ~CFXBlurwarp() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or holds no valid
    // parameter block, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    void reset() override;
    // Also presets of the effect's earlier name.
    bool isOwnPreset(const char* header) override;
    // Frames of the internal 44.1 kHz timeline, and the converter's own delay.
    int32_t getLatency() override { return libFX::libFXBlurwarp::kLatency; }
    double getLatencyRate() override { return double(libFX::libFXBlurwarp::kInternalRate); }
    double getConverterDelay() override { return m_engine ? m_engine->converter().getDelay() : 0.0; }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    libFX::libFXBlurwarp* engine() { return m_engine.get(); }

private:
    std::unique_ptr<libFX::libFXBlurwarp> m_engine;
    CSettingStore m_store;
    std::atomic<bool> m_soloGuard{false};
    std::atomic<bool> m_soloOn[2] = {};  // as last notified
    Halyard::ParameterProperty* m_solo[2] = {};
};

}  // namespace Blurwarp
