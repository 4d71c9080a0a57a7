// The Blurwarp signal path: the host signal at 44.1 kHz, an FFT engine whose
// frame callback moves a lower and an upper band by their own intervals, the
// dry copy delayed to match, a vibrato and two EQ bands on the processed copy,
// the mix, and back to the host rate. Both paths lag by kLatency internal frames.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/shared/CCookbookBiquad.h"
#include "effects/shared/CVibrato.h"
#include "effects/shared/libFXFFTEffect.h"
#include "halyard/CNChannelBuffer.h"
#include "halyard/DelayCompensator.h"

namespace libFX {

class libFXBlurwarp : public CFXBase {
public:
    static constexpr int kInternalRate = 44100;
    static constexpr int kLatency = 4096;
    static constexpr int kFFTSizes[6] = {128, 256, 512, 1024, 2048, 4096};
    static constexpr int kOverlaps[4] = {4, 8, 16, 32};
    // -6, -12, -18 and -24 dB: the processed path back at unity for each overlap.
    static const float kOverlapGains[4];

    libFXBlurwarp();
    ~libFXBlurwarp() override;

    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Only the converter and the buffer sizes follow the host rate.
    void setSampleRate(float hz) override;
    // Rows of the effect's table (Blurwarp::ParameterIndex) with plain values.
    void setParameter(int row, float value) override;
    void reset() override;
    void setMaxBlockSize(int frames) override;

    // The engine's frame callback; user is the DSP object.
    static void processFrame(FFTFrame* frame, void* user);

    int getFFTSize() const { return m_fftSize; }
    int getOverlap() const { return m_overlap; }
    float getWetGain() const { return m_wetGain.load(std::memory_order_relaxed); }
    int32_t getWetDelay() const { return m_wetDelay.getDelay(); }
    int32_t getDryDelay() const { return m_dryDelay.getDelay(); }
    bool hasEngine() const { return m_engine != nullptr; }
    int32_t bufferFrames() const { return m_dry.frames; }
    libFXFFTEffect* engine() { return m_engine.get(); }
    const CSampleRateConvertBank& converter() const { return m_converter; }

private:
    // One-pole smoothing towards a target another thread may set.
    struct Smoother {
        float current = 0.0f;
        std::atomic<float> target{0.0f};
        float coefficient;
        explicit Smoother(float c) : coefficient(c) {}
        float step() {
            current += (target.load(std::memory_order_relaxed) - current) * coefficient;
            return current;
        }
        void settle() { current = target.load(std::memory_order_relaxed); }
    };
    struct Band {
        Smoother transpose{0.1f};
        Smoother pitchModifier{0.1f};
        std::atomic<float> fine{0.0f};
        std::atomic<float> volume{0.0f};
        std::atomic<float> soloGain{1.0f};
        std::atomic<bool> solo{false};
        // Written once per block on the audio thread, read by the callback.
        float ratio = 1.0f;
    };
    // EQ settings cross to the audio thread here and are designed at the top of a block.
    struct EqSettings {
        std::atomic<float> frequency, gain, q;
        std::atomic<bool> changed{true};
    };

    void rebuildEngine();
    void resizeBuffers();
    void seedPhases();
    void updateSolo();
    void applySettings();

    Smoother m_mix{0.001f};
    std::atomic<float> m_wetGain{0.0f};
    std::atomic<float> m_splitFrequency{0.0f};
    std::atomic<bool> m_pre{false};
    std::atomic<bool> m_anySolo{false};
    Band m_bands[2];
    int m_fftSize = 0;
    int m_fftSizeIndex = 0;
    int m_overlap = 0;
    int m_overlapIndex = 0;
    std::atomic<float> m_vibratoRate{0.0f};
    std::atomic<float> m_vibratoDepth{0.0f};
    std::atomic<bool> m_vibratoChanged{false};
    CCriticalSection m_lock;
    Halyard::CNChannelBuffer m_dry;
    Halyard::CNChannelBuffer m_wet;
    DelayCompensator m_wetDelay;
    DelayCompensator m_dryDelay;
    CCookbookBiquad m_eq[2];
    EqSettings m_eqSettings[2];
    std::unique_ptr<libFXFFTEffect> m_engine;
    // Last phase, phase sum, analysis magnitude and frequency, synthesis
    // magnitude and frequency.
    enum { kLastPhase, kPhaseSum, kAnalysisMagnitude, kAnalysisFrequency, kSynthesisMagnitude, kSynthesisFrequency };
    Halyard::CNChannelBuffer m_spectral[6];
    std::unique_ptr<DSP::FX::CVibrato> m_vibrato;
    CSampleRateConvertBank m_converter{2};
};

}  // namespace libFX
