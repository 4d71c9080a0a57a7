// The Prismatic insert effect: four drawn gain curves, each shaped by low- and
// high-pass cut-offs, a slope and a sweep, mixed by an XY morph and applied to
// every frame of an FFT engine that runs at 44.1 kHz behind a rate converter;
// four envelopes, two LFOs and a morph LFO move the curves and the morph.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/prismatic/CNodeEQCurve.h"
#include "effects/prismatic/ICurveEditHost.h"
#include "effects/prismatic/PrismaticModulation.h"
#include "effects/prismatic/PrismaticParameters.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"
#include "halyard/DelayCompensator.h"

namespace libFX {
class libFXFFTEffect;
struct FFTFrame;
}  // namespace libFX

namespace Prismatic {

class CFXPrismatic1Editor;

constexpr int32_t kShapeTableSize = 4096;

// What one low- or high-pass shape table was built from: its cut-off, the
// slope, the bin width and the bin count, compared by their bits.
struct ShapeInputs {
    float cutoff = 0.0f;
    float slope = 0.0f;
    float width = 0.0f;
    int32_t bins = -1;
    bool same(const ShapeInputs& o) const;
};

// Per-curve processing state. Parameter values arrive from any thread; the
// rest belongs to whoever holds the effect lock.
struct CurveState {
    int32_t lpBin = 0;
    int32_t hpBin = 0;
    Relaxed<float> lpFrequency{22050.0f};
    Relaxed<float> hpFrequency{0.0f};
    Relaxed<float> slope{0.0f};
    // Filled with 1 by the effect's constructor.
    float lpShape[kShapeTableSize];
    float hpShape[kShapeTableSize];
    // The inputs each table holds the shape of; none before the first build.
    ShapeInputs lpBuilt, hpBuilt;
    float filtered[kCurvePairs] = {};
    float finalGains[kCurvePairs - 1] = {};
    int32_t slopeActive = 0;
    float smoothedSweep = 0.0f;
    Relaxed<float> sweepTarget{0.0f};
    Relaxed<bool> sweepMoving{false};
    Relaxed<bool> changed{false};
    float rememberedLPF = -1.0f;
    float rememberedHPF = -1.0f;
    float sums[kTargetCount] = {};
    Relaxed<float> sweepFactor{1.0f};
};

class CFXPrismatic1;
using CPrismaticEffectFX =
    CEffectFX<"Prismatic", CFXPrismatic1, CFXPrismatic1Editor, CTableInsertFX<kPrismaticParameters, kParameterCount>,
              ParameterLookup::CodeThenPlace>;

class CFXPrismatic1 : public CPrismaticEffectFX, public ICurveEditHost {
public:
    static constexpr int32_t kInternalRate = 44100;
    static constexpr int32_t kLatency = 4096;
    static constexpr int32_t kOverlap = 4;
    static constexpr float kMinTempo = 20.0f;
    static constexpr float kMaxTempo = 999.0f;

    CFXPrismatic1();
    ~CFXPrismatic1() override;
    CFXPrismatic1(const CFXPrismatic1&) = delete;
    CFXPrismatic1& operator=(const CFXPrismatic1&) = delete;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates that are not finite or not above 1 Hz are ignored.
    void setSampleRate(float rate) override;
    // Silences what holds samples: the FFT engine, the rate converter and the
    // delay lines; curves, modulators and their delays stay.
    void reset() override;
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // A blob that does not parse, or whose parameter block is damaged, changes
    // nothing and answers false; damaged entries of a parsed blob are skipped.
    bool readChunk(const void* data, int32_t size);
    Halyard::IEffectEditor* makeEditor() override;
    // The curve views' lookup is the effect's.
    Halyard::ParameterProperty* getParameter(int32_t index) override { return CPrismaticEffectFX::getParameter(index); }
    // Tempi that are not finite or not above 0 are ignored; others are held in 20..999 BPM.
    void setTempo(float bpm) override;
    // Frames at 44.1 kHz at every FFT size, plus the converter's delay at the host rate.
    int32_t getLatency() override { return kLatency; }
    double getLatencyRate() override { return double(kInternalRate); }
    double getConverterDelay() override { return m_converterDelay; }
    // One millisecond of host samples, at least 1.
    int32_t getSubBlockSize() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // What the curve editors use.
    const CurveStore* getCurveStore() override { return m_store.get(); }
    int copyStoredGains(int curve, bool nodes, float* destination, int capacity) override;
    const float* getAppliedCurve(int curve) override;
    bool copyAppliedCurve(int curve, float* destination) override;
    CurveEditState* getCurveEditState() override { return &m_editState; }
    CNodeEQCurve* getNodeCurve(int curve) override;
    int getFFTSize() override;
    float getBinWidth() override;
    int frequencyToBin(float hz) override;
    float getSweepFactor(int curve) override;
    float getSampleRate() override { return m_sampleRate; }
    void getOutputSpectrum(float* left, float* right, int fftSize) override;
    void setFreeCurve(int curve, const float* values, int count) override;
    void renderNodeCurve(int curve) override;
    void resetCurve(int curve) override;
    void randomizeCurve(int curve) override;
    void resetCurveArrays(int curve) override;
    void markCurvesDirty() override;

    // 1024, 2048 or 4096; anything else is 1024.
    void setFFTSize(int32_t size);
    void setWindowType(int32_t type);
    int32_t getWindowType() const { return m_windowType; }
    int32_t getPreDelay() const { return m_preDelay.getDelay(); }
    void setMorphPath(const MorphPoint* path);
    const MorphPoint* getMorphPath() const { return m_morphPath; }
    // The path as it stands between two blocks, for another thread than the audio
    // thread; false, with nothing copied, while a block holds the effect's lock.
    bool copyMorphPath(MorphPoint* out);
    float getMorphPhase() const { return m_morphPhase; }
    // Recomputes both LFO rates from speed, sync, sync modifier and tempo.
    void updateLFOSpeeds();
    // 0 straight, 1 triplet, 2 dotted; other values count as 0.
    void setSyncModifier(int32_t lfo, int32_t modifier);
    int32_t getSyncModifier(int32_t lfo) const;
    int32_t getSelectedEnvelope() const { return m_selectedEnvelope; }
    void setSelectedEnvelope(int32_t envelope) { m_selectedEnvelope = envelope; }

    bool isMorphActive() const;
    void setMorphActive(bool active);
    int32_t getEQMode() const;
    // The curve being edited, 0..3; others are ignored.
    void setEQMode(int32_t curve);
    float getMorphWeight(int32_t curve) const {
        return curve >= 0 && curve < kCurveCount ? float(m_weights[curve]) : 0.0f;
    }
    float getMorphOutputX() const { return m_morphOutX; }
    float getMorphOutputY() const { return m_morphOutY; }
    double getLFOFrequency(int32_t lfo) const;
    double getMorphLFOFrequency() const { return m_morphRate; }
    EnvelopeModulator* getEnvelopeModulator(int32_t e) {
        return e >= 0 && e < kEnvelopeCount ? &m_envelopes[e] : nullptr;
    }
    LFOModulator* getLFOModulator(int32_t l) { return l >= 0 && l < kLFOCount ? &m_lfos[l] : nullptr; }
    const float* getGlobalSums() const { return m_globalSums; }
    const float* getCurveSums(int32_t curve) const { return m_curves[curve].sums; }
    const CurveState& getCurveState(int32_t curve) const { return m_curves[curve]; }

    // The lock process holds for a whole block (taken there with a try).
    CCriticalSection& getEffectLock() { return m_lock; }
    // The default nodes' curve this instance started from, shared with others.
    std::shared_ptr<const DefaultNodeCurve> defaultNodeCurve() const { return m_defaultNodeCurve; }
    // Curve preparation without audio, on the store's bin count, under the lock.
    void prepareCurves();
    // The modulators' step of one block of frames at 44.1 kHz.
    void runModulators(double position, bool playing, int32_t frames);
    // Rebuilds one curve's low-pass or high-pass shape from its modulated cut-off.
    void buildFilterShape(int32_t curve, bool highPass);

private:
    void buildShape(int32_t curve, bool highPass);

    // These run with the lock held (process holds it for the whole block).
    // With a frame, its spectra take the mixed gains.
    void prepareHeldCurves(libFX::FFTFrame* frame = nullptr);
    void runHeldModulators(double position, bool playing, int32_t frames);
    static void frameCallback(libFX::FFTFrame* frame, void* user);
    void processFrame(libFX::FFTFrame* frame);
    void prepareCurve(int32_t curve);
    void computeMorphWeights();
    void mixCurves(libFX::FFTFrame* frame);
    void rebuildEngine();
    void resizeCurveStore();
    void applyFFTSize(int32_t size);
    void snapSweeps();
    void rebuildConverter();
    void renderNodeCurveUnflagged(int curve);
    // The node curve's gains into the store.
    void storeNodeCurve(int curve);
    void fillCurveArrays(int curve);
    void applyModulatorSettings();
    // The targets of a modulator, padded to whole vectors.
    static constexpr int32_t kTargetLanes = 8;
    // Adds the modulator's delayed value times its targets to the sums of its
    // linked curves (rows 0..3) and the global ones (row 4).
    void runModulator(Modulator& m, float value, int32_t frames, float (*sums)[kTargetLanes]);
    void setEditMode(int32_t curve, int32_t mode);
    int32_t editMode(int32_t curve) const;
    void readCurveEntries(const CSettingStore& store);
    void readEnvelopeEntries(const CSettingStore& store);
    void readMorphPath(const CSettingStore& store);

    CSettingStore m_settings;
    CCriticalSection m_lock;
    std::unique_ptr<libFX::libFXFFTEffect> m_engine;
    // No block has run since the engine or the converter was made (under the lock).
    bool m_engineUnused = false;
    bool m_converterUnused = false;
    Relaxed<int32_t> m_engineSize{0};
    std::unique_ptr<CurveStore> m_store;
    Relaxed<int32_t> m_fftSize{1024};
    Relaxed<int32_t> m_windowType{4};
    CurveEditState m_editState{};
    Relaxed<int32_t> m_selectedEnvelope{0};
    Relaxed<int32_t> m_syncModifier[kLFOCount];
    CNodeEQCurve m_nodes[kCurveCount];
    std::shared_ptr<const DefaultNodeCurve> m_defaultNodeCurve;
    CurveState m_curves[kCurveCount];
    Relaxed<float> m_morphX{0.0f};
    Relaxed<float> m_morphY{0.0f};
    Relaxed<float> m_morphRotate{0.0f};
    Relaxed<bool> m_morphLFOEnabled{false};
    MorphPoint m_morphPath[kMorphPathPoints] = {};
    CMorphLFO m_morphLFO{m_morphPath};
    Relaxed<double> m_morphRate{0.1};
    Relaxed<float> m_morphPhaseOffset{0.0f};
    double m_appliedMorphRate = 0.1;
    float m_appliedMorphPhaseOffset = 0.0f;
    Relaxed<float> m_morphOutX{0.0f};
    Relaxed<float> m_morphOutY{0.0f};
    // The morph LFO's phase as the last block left it, for the editor.
    Relaxed<float> m_morphPhase{0.0f};
    bool m_lastPlaying = false;
    Relaxed<float> m_weights[kCurveCount];
    EnvelopeModulator m_envelopes[kEnvelopeCount];
    LFOModulator m_lfos[kLFOCount];
    float m_appliedTempo = 0.0f;
    float m_globalSums[kTargetCount] = {};
    DelayCompensator m_preDelay;
    std::unique_ptr<DelayCompensator> m_bypassDelay;
    std::unique_ptr<CSampleRateConvertBank> m_converter;
    Relaxed<double> m_converterDelay{0.0};
    // Scratch of the frame: swept gains, and the resampling of a resize; each
    // is written before it is read.
    float m_warped[kCurvePairs + 2];
    float m_resampleScratch[2 * kCurvePairs];
};

}  // namespace Prismatic
