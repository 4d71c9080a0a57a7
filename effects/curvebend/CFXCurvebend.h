// The Curvebend insert effect: owns the fifteen parameters and the engine,
// feeds the editor's scope with the processed output, offers the curve
// operations to the editor and stores parameters and both curves.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/curvebend/CurvebendParameters.h"
#include "effects/curvebend/libFXCurvebend.h"
#include "effects/shared/CMultiLayerScopeDataProvider.h"
#include "halyard/CInsertFX.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/CSettingStore.h"

namespace Velum {
class CFXCurvebendEditor;
}

namespace Curvebend {

class CFXCurvebend : public CEffectFX<"Curvebend", CFXCurvebend, Velum::CFXCurvebendEditor,
                                      CTableInsertFX<kCurvebendParameters, kParameterCount>, ParameterLookup::OwnCode> {
public:
    static constexpr int32_t kScopeWindowMs = 2000;
    static constexpr int32_t kInitialCopyFrames = 1024;

    CFXCurvebend();
    ~CFXCurvebend() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer.
    bool readChunk(const void* data, int32_t size);
    void reset() override;
    void loadDefaultPreset() override;
    int32_t getLatency() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The curve operations of the editor; nothing without an engine.
    libFX::CFixedTimeNPoint* getCurve(int32_t polarity);
    void curvesChanged();
    void invertCurve(int32_t polarity);
    void copyCurve(int32_t fromPolarity);
    void resetCurve(int32_t polarity);

    libFX::libFXCurvebend* engine() { return m_engine.get(); }
    Velum::CMultiLayerScopeDataProvider& scope() { return m_scope; }
    const Halyard::CNChannelBuffer& outputCopy() const { return m_outputCopy; }

private:
    void bindParameters();
    void resetCurves();
    void refreshEditor();
    void writeCurve(int32_t polarity, const char* entry);
    // False (the curve unchanged) for an entry too short or damaged.
    bool readCurve(const CSettingStore& chunk, int32_t polarity, const char* entry, bool legacy);
    void pointScopeAtCopy();

    // Set while a chunk loads (and while the effect is made): parameter
    // changes then leave the tables alone.
    std::atomic<bool> m_loadingChunk{false};
    // Set by a reset on any thread; the next block clears the output copy.
    std::atomic<bool> m_clearOutputCopy{false};
    std::unique_ptr<libFX::libFXCurvebend> m_engine;
    CSettingStore m_store;
    Velum::CMultiLayerScopeDataProvider m_scope;
    Velum::ScopeLayerSource m_scopeSource{Velum::ScopeLayerSource::kTwoBuffers, Velum::ScopeLayerSource::kBoth, nullptr,
                                          nullptr};
    Velum::ScopeLayerSource* m_scopeSources[1] = {&m_scopeSource};
    Halyard::CNChannelBuffer m_outputCopy;
};

}  // namespace Curvebend
