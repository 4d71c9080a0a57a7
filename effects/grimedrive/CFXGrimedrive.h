// The Grimedrive insert effect: the fuzz DSP behind the six parameters, its
// editor made once and kept, and the effect chunk.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/grimedrive/GrimedriveParameters.h"
#include "effects/grimedrive/libFXGrimedrive.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterChunk.h"

namespace Grimedrive {

class CFXGrimedriveEditor;

constexpr const char* kParameterEntry = Halyard::kParameterChunkEntry;

class CFXGrimedrive : public CEffectFX<"Grimedrive", CFXGrimedrive, CFXGrimedriveEditor,
                                       CTableInsertFX<kGrimedriveParameters, kParameterCount>> {
public:
    CFXGrimedrive();
    ~CFXGrimedrive() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates that are not finite or outside 1 Hz .. 10 MHz are ignored.
    void setSampleRate(float rate) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    void reset() override {}
    int32_t getLatency() override { return 0; }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    libFXGrimedrive* dsp() { return m_dsp.get(); }

private:
    CSettingStore m_store;
    std::unique_ptr<libFXGrimedrive> m_dsp;
};

}  // namespace Grimedrive
