// The Blurwarp signal path: the host signal at 44.1 kHz, an FFT engine whose
// frame callback moves a lower and an upper band by their own intervals, the
// dry copy delayed to match, a vibrato and two EQ bands on the processed copy,
// the mix, and back to the host rate. Both paths lag by kLatency internal frames.
// A new FFT size or overlap is built aside on a builder thread the process's
// DSPs share and taken up by the audio thread at the top of a block.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"
#include "dsp/SampleRateConvertBank.h"
#include "effects/shared/CCookbookBiquad.h"
#include "effects/shared/CVibrato.h"
#include "effects/shared/libFXFFTEffect.h"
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

    // The engine's block: longer runs go through it in pieces.
    static constexpr int kEngineBlock = 1024;

    libFXBlurwarp();
    ~libFXBlurwarp() override;

    // Any frame count: blocks longer than the largest set run in pieces of it.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Only the converter and the buffer sizes follow the host rate.
    void setSampleRate(float hz) override;
    // Rows of the effect's table (Blurwarp::ParameterIndex) with plain values.
    // Any thread, the audio thread too: a new FFT size or overlap only asks
    // for its engine, which a later block takes up.
    void setParameter(int row, float value) override;
    void reset() override;
    void setMaxBlockSize(int frames) override;
    // Host or test thread: waits until the engine of the FFT size and overlap
    // last set is built and the next block takes it up; false after `ms`.
    bool waitUntilBuilt(int ms);

    // The engine's frame callback; user is the DSP object.
    static void processFrame(FFTFrame* frame, void* user);

    // The engine in use and what goes with it: read on the audio thread or
    // while no block runs.
    int getFFTSize() const { return m_transform ? m_transform->fftSize : 0; }
    int getOverlap() const { return m_transform ? m_transform->overlap : 0; }
    int32_t getWetDelay() const { return m_wetDelay.getDelay(); }
    bool hasEngine() const { return m_transform && m_transform->engine; }
    libFXFFTEffect* engine() { return m_transform ? m_transform->engine.get() : nullptr; }
    float getWetGain() const { return m_wetGain.load(std::memory_order_relaxed); }
    int32_t getDryDelay() const { return m_dryDelay.getDelay(); }
    int32_t bufferFrames() const { return m_copyFrames; }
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

    // Last phase, phase sum, analysis magnitude and frequency, synthesis
    // magnitude and frequency.
    enum { kLastPhase, kPhaseSum, kAnalysisMagnitude, kAnalysisFrequency, kSynthesisMagnitude, kSynthesisFrequency };
    // What one FFT size and overlap need: the engine and the callback's buffers.
    struct Transform {
        int sizeIndex = 0;
        int overlapIndex = 0;
        int fftSize = 0;
        int overlap = 0;
        std::unique_ptr<libFXFFTEffect> engine;
        // Bins 0 .. binFrames - 1 of each buffer and channel, in one block. Only
        // the phases are read before a frame writes them; the rest is written
        // first by every frame.
        std::unique_ptr<float[]> memory;
        float* spectral[6][2] = {};
        int binFrames = 0;
        // Zeroes the phase sums and seeds the last phases.
        void restart();
    };
    // Null when memory is short.
    Transform* buildTransform(int sizeIndex, int overlapIndex);
    // The audio thread: swaps in what the builder left ready.
    void adoptTransform();
    void useTransform(Transform* transform);
    // Any thread, the audio thread too: never blocks.
    void wakeBuilder();
    // The builder's: frees what was taken out of use and builds what is wanted.
    void serviceBuild();
    void processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    void resizeBuffers();
    void resizeCopies(int frames);
    void updateSolo();
    void applySettings();

    Smoother m_mix{0.001f};
    std::atomic<float> m_wetGain{0.0f};
    std::atomic<float> m_splitFrequency{0.0f};
    std::atomic<bool> m_pre{false};
    std::atomic<bool> m_anySolo{false};
    Band m_bands[2];
    std::atomic<float> m_vibratoRate{0.0f};
    std::atomic<float> m_vibratoDepth{0.0f};
    std::atomic<bool> m_vibratoChanged{false};
    CCriticalSection m_lock;
    // The dry and the wet copy of a converted block, in one block: each piece
    // writes the frames it reads.
    std::unique_ptr<float[]> m_copies;
    float* m_dry[2] = {};
    float* m_wet[2] = {};
    int32_t m_copyFrames = 0;
    DelayCompensator m_wetDelay;
    DelayCompensator m_dryDelay;
    CCookbookBiquad m_eq[2];
    EqSettings m_eqSettings[2];
    std::unique_ptr<DSP::FX::CVibrato> m_vibrato;
    bool m_delaysWritten = false;  // the delay lines took a block (audio thread)
    // A block ran since the DSP was made or last reset: until one does, the
    // converter and the engine's buffers hold what a reset leaves.
    bool m_ran = false;
    // At the internal rate until the host's is set.
    CSampleRateConvertBank m_converter{2, float(kInternalRate), float(kInternalRate), maxBlockSize};

    // The audio thread's (or, while no block can run, the one setting up).
    std::unique_ptr<Transform> m_transform;
    // Settings wanted, as table indices, from any thread.
    std::atomic<int> m_wantedSize;
    std::atomic<int> m_wantedOverlap;
    // Built for the audio thread, and taken out of use for the builder to free.
    std::atomic<Transform*> m_ready{nullptr};
    std::atomic<Transform*> m_retired{nullptr};
    // Raised for the builder to call serviceBuild.
    std::atomic<bool> m_wakePending{false};

public:
    class Builder;
    // The builder the DSP is registered with; null without one.
    const Builder* builder() const { return m_builder.get(); }
    // Whether some DSP of the process holds the builder.
    static bool builderRunning();

private:
    std::shared_ptr<Builder> m_builder;
    // The builder's: the settings of the newest engine it handed over.
    std::mutex m_builtMutex;
    std::condition_variable m_built;
    int m_builtSize = -1;
    int m_builtOverlap = -1;
};

}  // namespace libFX
