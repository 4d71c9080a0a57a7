// The Tonelift processor: gliding transposition in whole semitones and cents
// for the transposer, and an output line that makes the whole delay one fixed
// latency whatever the grain size.
//
// Threads: parameter values, the anti-alias option and reset are stored or
// posted by any thread and reach the transposer at the top of the next block;
// a rate change builds the output line aside for the block to adopt, and a
// reset clears a spare set of the transposer's lines for the block to swap in.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "dsp/FXBase.h"
#include "effects/tonelift/CToneliftTransposer.h"
#include "effects/tonelift/ToneliftParameters.h"

namespace Tonelift {

class libFXTonelift : public libFX::CFXBase {
public:
    explicit libFXTonelift(float maxGrainMs);
    ~libFXTonelift() override;
    libFXTonelift(const libFXTonelift&) = delete;
    libFXTonelift& operator=(const libFXTonelift&) = delete;

    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Rates not above 0 or above 1.536 MHz are ignored.
    void setSampleRate(float hz) override;
    // index: a row of ParameterIndex; others and values that are no numbers are ignored.
    void setParameter(int index, float value) override;
    void reset() override;

    // Samples at the host rate, never below the largest half window the
    // transposer reaches at the maximum grain.
    int32_t getLatency() const { return m_latency.load(std::memory_order_relaxed); }
    bool isAntiAliasOn() const { return m_antiAlias.load(std::memory_order_relaxed); }
    void setAntiAlias(bool on);

    // Audio-thread state, for tests between blocks.
    const CToneliftTransposer& engine() const { return m_engine; }
    float currentTranspose() const { return m_currentTranspose; }
    float currentPitchModifier() const { return m_currentPitchModifier; }
    float transposeGlide() const { return m_transposeGlide.load(std::memory_order_relaxed); }
    int32_t lineDelay() const { return m_lineDelay; }

    static constexpr float kMaxRate = 1536000.0f;

private:
    // Left and right of latency slots each; a slot is read only once written
    // since the line was last clear, so the floats start unset.
    struct OutputLine {
        std::unique_ptr<float[]> frames;
        float* left = nullptr;
        float* right = nullptr;
        int32_t latency = 0;
    };
    enum Posted : uint32_t { kPostRate = 1, kPostAntiAlias = 2, kPostReset = 4 };
    // A set of the transposer's four lines on pages of their own.
    struct Lines {
        ZeroPages pages;
    };

    // The clear lines an instance left while others ran, taken for the
    // transposer of the one being made.
    struct TakenLines {
        TakenLines();
        ZeroPages pages;
    };

    libFXTonelift(float maxGrainMs, TakenLines&& lines);

    void post(uint32_t what) { m_posted.fetch_or(what, std::memory_order_release); }
    // The line of latency + 10 frames, clear; null when memory is short.
    static OutputLine* makeLine(int32_t latency);
    void applyPosted();
    // Not on the audio thread: a cleared set of lines waits for the next reset.
    void prepareClearLines();
    // Audio thread: the transposer reset, on the waiting clear lines when there are some.
    void resetEngine();
    void applySettings();
    void glide();
    void updateTransposition();

    CToneliftTransposer m_engine;
    Core::AdoptedStorage<OutputLine> m_line;
    OutputLine* m_lineInUse = nullptr;
    int32_t m_lineFilled = 0;  // slots of the line in use written since it was clear, up to its latency
    float m_maxGrainMs;
    int32_t m_minimumLatency;
    std::atomic<int32_t> m_latency;
    int32_t m_writePos = 0;
    int32_t m_lineDelay = 0;

    // Audio thread.
    float m_currentTranspose = 0.0f;
    float m_currentPitchModifier = 0.0f;
    float m_appliedMix = 1.0f;
    float m_appliedGrain = 25.0f;
    float m_appliedFeedback = 0.0f;

    // Any thread.
    std::atomic<float> m_targetTranspose{0.0f};
    std::atomic<float> m_fine{0.0f};
    std::atomic<float> m_targetPitchModifier{0.0f};
    std::atomic<bool> m_steps{false};
    std::atomic<float> m_mix{1.0f};
    std::atomic<float> m_grain{25.0f};
    std::atomic<float> m_feedback{0.0f};
    std::atomic<float> m_transposeGlide{0.028f};
    std::atomic<bool> m_antiAlias{true};
    std::atomic<float> m_postedRate{44100.0f};
    std::atomic<uint32_t> m_posted{0};
    // Cleared lines for the audio thread to take, and the lines it let go, for
    // the next reset to clear; each set is owned by the one slot that holds it.
    std::atomic<Lines*> m_clearLines{nullptr};
    std::atomic<Lines*> m_usedLines{nullptr};
    // Set by the first block that runs the transposer.
    std::atomic<bool> m_engineRan{false};

    static constexpr float kPitchModifierGlide = 0.028f;
};

}  // namespace Tonelift
