// The Sibilcut insert effect: owns the ten parameters and the engine, keeps the
// detection band in order and the two solos apart, runs the engine through the
// side-chain entry, feeds the editor's displays and stores its parameters.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/sibilcut/SibilcutParameters.h"
#include "effects/sibilcut/libFXSibilcut.h"
#include "dsp/CNChannelBuffer.h"
#include "effects/shared/EngineInsertFX.h"

namespace Sibilcut {

class CFXSibilcutEditor;

class CFXSibilcut : public CEffectFX<"Sibilcut", CFXSibilcut, CFXSibilcutEditor,
                                     CSidechainEngineFX<kSibilcutParameters, kParameterCount, libFX::libFXSibilcut>,
                                     ParameterLookup::OwnCode> {
public:
    CFXSibilcut();
    ~CFXSibilcut() override;

    // Audio thread: the engine on the main input and the side-chain; the
    // displays are fed while the editor is open. Allocates nothing.
    void processSidechain(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                          const Halyard::TransportInfo* transport, int32_t frames) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // Between blocks.
    void reset() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Applies an effect chunk; false, with nothing changed, for bytes that hold
    // no settings or a damaged parameter block. Either way the editor exists after.
    bool readChunk(const void* data, int32_t size);
    // The processing filter's gain change in dB; 0 without an engine.
    float getGainReduction() const;
    bool isDetectionSolo() const;
    // The constructor's registration of the ten rows.
    void registerParameters();

    const Halyard::CNChannelBuffer& gainTrace() const { return m_gainTrace; }
    const Halyard::CNChannelBuffer& detectionCopy() const { return m_detectionCopy; }

private:
    void keepBandInOrder(Halyard::ParameterProperty* changed);
    void markEditor();
    void runSlice(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int32_t frames,
                  bool feed);

    Halyard::CNChannelBuffer m_gainTrace;
    Halyard::CNChannelBuffer m_detectionCopy;
    Halyard::ParameterProperty* m_low = nullptr;
    Halyard::ParameterProperty* m_high = nullptr;
    Halyard::ParameterProperty* m_detectionSolo = nullptr;
    Halyard::ParameterProperty* m_processingSolo = nullptr;
    std::atomic<bool> m_ordering{false};
};

}  // namespace Sibilcut
