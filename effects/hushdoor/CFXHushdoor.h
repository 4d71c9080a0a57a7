// The Hushdoor insert effect: owns the eight parameters and the gate, runs the
// gate through the side-chain entry, hands the detector and the applied gain
// to the editor's scope, and stores the parameters with the De-Click flag.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "effects/hushdoor/HushdoorParameters.h"
#include "effects/hushdoor/libFXHushdoor.h"
#include "dsp/CNChannelBuffer.h"
#include "effects/shared/EngineInsertFX.h"

namespace Hushdoor {

class CFXHushdoorEditor;

class CFXHushdoor : public CEffectFX<"Hushdoor", CFXHushdoor, CFXHushdoorEditor,
                                     CSidechainEngineFX<kHushdoorParameters, kParameterCount, libFX::libFXHushdoor>> {
public:
    CFXHushdoor();
    ~CFXHushdoor() override;

    // Audio thread: the gate on the main input, detecting on the side-chain
    // when asked; blocks longer than the gain buffer run in pieces. The scope
    // is fed while the editor is open. Allocates nothing.
    void processSidechain(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                          const Halyard::TransportInfo* transport, int32_t frames) override;
    // Builds the gain buffer aside; the next block takes it up.
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // Any thread: the gain buffer is cleared and the gate's smoothed values
    // jump to their targets at the top of the next block.
    void reset() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Applies an effect chunk; false, with nothing changed, for bytes that hold
    // no settings or a damaged parameter block. Either way the editor exists after.
    bool readChunk(const void* data, int32_t size);

    // GUI thread: the system page's switch.
    void setDeClick(bool on);
    bool getDeClick() const { return m_engine && m_engine->getDeClick(); }
    // Whether the detector reads the side-chain.
    bool usesSidechain() const { return m_engine && m_engine->usesSidechain(); }

    // Audio thread: the gain buffer in use (null before the first block).
    const Halyard::CNChannelBuffer* gainBuffer() const { return m_gains.current(); }

private:
    void offerGainBuffer(int32_t frames);
    void markScope();

    Core::AdoptedStorage<Halyard::CNChannelBuffer> m_gains;
};

}  // namespace Hushdoor
