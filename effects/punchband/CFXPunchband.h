// The Punchband insert effect: the two-band transient shaper behind eleven
// parameters and two link switches, the solo exclusion and the boost links,
// the effect chunk, and the scope histories and meters its editor shows.
#pragma once
#include <atomic>
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/shared/CMultiLayerScopeDataProvider.h"
#include "effects/punchband/PunchbandParameters.h"
#include "effects/punchband/libFXPunchband.h"
#include "effects/shared/EngineInsertFX.h"
#include "halyard/ParameterChunk.h"

namespace Punchband {

class CFXPunchbandEditor;

constexpr const char* kParameterEntry = Halyard::kParameterChunkEntry;
constexpr const char* kLinkAttackEntry = "LINK_ATTACK_BOOST";
constexpr const char* kLinkSustainEntry = "LINK_SUSTAIN_BOOST";

class CFXPunchband : public CEffectFX<"Punchband", CFXPunchband, CFXPunchbandEditor,
                                      CDspInsertFX<kPunchbandParameters, kParameterCount, libFXPunchband>>,
                     private libFXPunchband::MeterSink {
public:
    static constexpr int32_t kLayers = 3;
    static constexpr float kHistoryMs = 2000.0f;

    CFXPunchband();
    ~CFXPunchband() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // The scope histories take the rate too.
    void setSampleRate(float rate) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // 0 "Link Attack Boost", 1 "Link Sustain Boost"; null otherwise.
    Halyard::ParameterProperty* getLinkParameter(int32_t index);
    bool isAttackLinked() const { return m_attackLinked; }
    bool isSustainLinked() const { return m_sustainLinked; }

    // Band 0 or 1.
    Velum::CMultiLayerScopeDataProvider& history(int32_t band) { return m_histories[band]; }
    Velum::ScopeLayerSource& layerSource(int32_t band, int32_t layer) { return m_sources[band][layer]; }

private:
    void metersWritten(float* const* channels, int frames) override;
    void pointSources(float* const* channels);
    void soloExclusion(Halyard::ParameterProperty* p, float v);
    void linkBoosts(int32_t first, float v);

    Halyard::ParameterProperty m_links[2];
    Velum::CMultiLayerScopeDataProvider m_histories[2];
    Halyard::ParameterProperty* m_soloParameters[2] = {};
    // The threads inside a change the effect makes itself; a state load and
    // the audio thread may both be changing parameters.
    CThreadMarks m_soloBusy;
    Relaxed<bool> m_attackLinked{false};
    Relaxed<bool> m_sustainLinked{false};
    CThreadMarks m_linkBusy;
    Velum::ScopeLayerSource m_sources[2][kLayers] = {};
    Velum::ScopeLayerSource* m_sourceTable[2][kLayers] = {};
};

}  // namespace Punchband
