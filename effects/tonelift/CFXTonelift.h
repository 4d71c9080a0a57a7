// The Tonelift insert effect: the pitch transposer's seven parameters, its
// anti-alias option kept beside them in the chunk, a fixed latency in host
// samples and one-millisecond slices.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/tonelift/ToneliftParameters.h"
#include "effects/tonelift/libFXTonelift.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Tonelift {

class CFXToneliftEditor;

constexpr const char* kAntiAliasEntry = "ANTI_ALIAS";

class CFXTonelift : public CEffectFX<"Tonelift", CFXTonelift, CFXToneliftEditor,
                                     CTableInsertFX<kToneliftParameters, kParameterCount>, ParameterLookup::OwnCode> {
public:
    static constexpr float kMaxGrainMs = 200.0f;

    CFXTonelift();
    ~CFXTonelift() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates the processor ignores leave the effect's rate too.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    void reset() override;
    // Host samples at the host rate.
    int32_t getLatency() override { return m_processor ? m_processor->getLatency() : 0; }
    int32_t getSubBlockSize() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The option of the system page; no parameter, stored in the chunk.
    // True while a chunk or preset is being applied; the count of those begun.
    bool isLoadingChunk() const { return m_loadingChunk.load(std::memory_order_relaxed); }
    uint32_t chunkLoadCount() const { return m_chunkLoads.load(std::memory_order_relaxed); }
    bool isAntiAliasOn() const { return m_processor && m_processor->isAntiAliasOn(); }
    void setAntiAlias(bool on) {
        if (m_processor) m_processor->setAntiAlias(on);
    }

    libFXTonelift* processor() { return m_processor.get(); }

private:
    std::unique_ptr<libFXTonelift> m_processor;
    std::atomic<bool> m_loadingChunk{false};
    std::atomic<uint32_t> m_chunkLoads{0};
    CSettingStore m_store;
};

}  // namespace Tonelift
