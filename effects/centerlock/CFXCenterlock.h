// The Centerlock insert effect: the low-band mono DSP behind the five
// parameters, its editor made once and kept, and the effect chunk.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/centerlock/CenterlockParameters.h"
#include "effects/centerlock/libFXCenterlock.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterChunk.h"

namespace Centerlock {

class CFXCenterlockEditor;

constexpr const char* kParameterEntry = Halyard::kParameterChunkEntry;

class CFXCenterlock : public CTableInsertFX<kCenterlockParameters, kParameterCount> {
public:
    CFXCenterlock();
    ~CFXCenterlock() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates that are not finite or outside 1 Hz .. 10 MHz are ignored.
    void setSampleRate(float rate) override;
    // Sizes below 1 are ignored; longer blocks still run, in pieces of it.
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    bool setChunk(const void* data, int32_t size) override { return readChunk(data, size); }
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    Halyard::IEffectEditor* makeEditor() override;
    // Takes effect at the top of the next block.
    void reset() override { m_dsp.reset(); }
    const char* getEffectName() override { return "Centerlock"; }
    int32_t getLatency() override { return 0; }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    libFXCenterlock& dsp() { return m_dsp; }
    CFXCenterlockEditor* editor() const;

private:
    CSettingStore m_store;
    libFXCenterlock m_dsp;
};

}  // namespace Centerlock
