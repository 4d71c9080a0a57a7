// The Centerlock insert effect: the low-band mono DSP behind the five
// parameters, its editor made once and kept, and the effect chunk.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/centerlock/CenterlockParameters.h"
#include "effects/centerlock/libFXCenterlock.h"
#include "effects/shared/EngineInsertFX.h"
#include "halyard/ParameterChunk.h"

namespace Centerlock {

class CFXCenterlockEditor;

constexpr const char* kParameterEntry = Halyard::kParameterChunkEntry;

class CFXCenterlock : public CEffectFX<"Centerlock", CFXCenterlock, CFXCenterlockEditor,
                                       CDspInsertFX<kCenterlockParameters, kParameterCount, libFXCenterlock>> {
public:
    CFXCenterlock();
    ~CFXCenterlock() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
};

}  // namespace Centerlock
