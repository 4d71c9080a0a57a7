// The stereo reverb engine, always at 44.1 kHz: a shared pre-delay and input
// low-pass, then per channel an early path (six taps and a damped allpass) and
// a tail path (two nested allpasses, a modulated delay and an eight-line
// feedback network), weighted, high- and low-cut and mixed with the input.
// Control operations may run on another thread than process: every value they
// write is a relaxed atomic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "CORE/CoreThreads.h"

namespace Hallspace {

constexpr int kEngineRate = 44100;

// One-pole low-pass: state += (input - state) x coefficient.
struct CHallspaceLowpass {
    float amount = 0.0f;
    float coefficient = 1.0f;
    float state = 0.0f;

    void set(float a) {
        amount = a;
        coefficient = 1.0f - a;
    }
    float step(float input) {
        state = float(double(state) + 1e-19 + double((input - state) * coefficient));
        return state;
    }
};

struct CHallspaceBlockLFO {
    Relaxed<float> phase{0.0f};
    Relaxed<float> amplitude{0.0f};
    Relaxed<float> increment{0.0f};
    float last = 0.0f;
};

// N cells with a guard cell before the first and a spare one after the last:
// index -1 reads the guard, which holds a copy of cell N - 1 once the write
// position has wrapped. The cells hold zeros from the engine's storage.
template <int N>
struct CHallspaceDelayLine {
    static constexpr int kCells = N;
    int32_t writePosition = 0;
    float currentDelay = 0.0f;
    Relaxed<float> targetDelay{100.0f};
    float smoothing = 0.0005f;
    Relaxed<float> modIncrement{2.98f / 44100.0f};
    float modPhase = 0.0f;
    Relaxed<float> modDepth{0.0f};
    float buffer[N + 2];

    float at(int32_t index) const { return buffer[index + 1]; }
    // Stores v at the write position and advances it.
    void write(float v) {
        buffer[writePosition + 1] = v;
        if (++writePosition == N) {
            writePosition = 0;
            buffer[0] = buffer[N];
        }
    }
    // The cell `delay` whole samples behind the write position.
    float tap(int32_t delay) const {
        int32_t i = writePosition - delay;
        if (i < 0) i += N;
        return at(i);
    }
    // Linear interpolation at a position already wrapped into [0, N).
    float interpolate(double r) const {
        const int32_t i = int32_t(r);
        const float f = float(r - double(i));
        const float before = at(i - 1);
        return before + f * (at(i) - before);
    }
    void clear() {
        for (float& v : buffer) v = 0.0f;
    }
    // Zeroes the cells of the last `written` writes, and the guard and spare.
    void clearWritten(int64_t written);
};

// The rings read at whole-sample delays hold their longest delay: three times
// their longest base length (at diffusion 0) rounded up to a prime.
struct CHallspaceAllpass {
    static constexpr int kCells = 2048;  // 1979 at the most
    CHallspaceAllpass();
    CHallspaceDelayLine<kCells> line;
    // The stage in the feedback path, held by the engine; none for the early ones.
    CHallspaceAllpass* nested = nullptr;
    CHallspaceLowpass lowpass;
    Relaxed<float> gain{0.5f};

    void setDelay(float samples) { line.targetDelay = samples; }
    // Without lines only the filter states (the lines hold zeros already).
    void clear(bool lines = true);
};

struct CHallspaceEarlyTaps {
    static constexpr int kCells = 18432;  // 18013 at the most
    static constexpr int kMaxTaps = 10;
    int32_t tapCount = 0;
    Relaxed<float> gains[kMaxTaps];
    Relaxed<int32_t> delays[kMaxTaps];
    int32_t writePosition = 0;
    float ring[kCells];  // zeros from the engine's storage
};

struct CHallspaceTailNetwork {
    static constexpr int kLines = 8;
    // The modulated reads round with the ring's size.
    static constexpr int kCells = 30000;
    Relaxed<float> dampingAmount{0.5f};
    Relaxed<float> dampingCoefficient{0.5f};
    CHallspaceDelayLine<kCells> lines[kLines];
    float inputGains[kLines] = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    float outputGain = -0.9f;
    float dampingStates[4] = {};
    Relaxed<float> matrixGain{0.0f};
    Relaxed<float> negativeMatrixGain{0.0f};

    void setDamping(float a) {
        dampingAmount = a;
        dampingCoefficient = 1.0f - a;
    }
};

// Table positions of the 19 left/right length pairs.
enum LengthPair : int32_t {
    kPairTap1 = 0,
    kPairTailLine1 = 6,
    kPairEarlyAllpass = 14,
    kPairFirstTailAllpass,
    kPairFirstNested,
    kPairSecondTailAllpass,
    kPairSecondNested,
    kLengthPairs
};
constexpr int kLengthCount = 2 * kLengthPairs;  // 38
constexpr int kSpreadEntry = 38;
constexpr int kScaleEntry = 39;
extern const float kBaseLengths[kLengthCount];

// The smallest prime not below n, skipping candidates divisible by 5; 1 gives 3.
int32_t roundUpToPrime(int32_t n);

class CHallspaceEngine {
public:
    CHallspaceEngine();
    ~CHallspaceEngine();
    CHallspaceEngine(const CHallspaceEngine&) = delete;
    CHallspaceEngine& operator=(const CHallspaceEngine&) = delete;

    // An engine's storage comes zeroed. While other engines live, the last
    // one gone leaves its storage for the next, the cells its blocks wrote
    // zeroed again; the storage goes when no engine is left.
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t bytes) noexcept;

    void setMix(float mix);
    void setDecay(float decay);
    void setSize(float size);
    void setPreDelay(float seconds);
    void setDiffusion(float diffusion);
    void setLowCut(float value);
    void setHighCut(float value);
    void setDamping(float value);
    void setModulation(float depth);
    void setWetGain(float gain);
    void setEarlyLevel(float level, bool immediate);
    void setTailLevel(float level);
    void setStereoSpread(float spread);
    void setModulationType(int32_t type);

    // Both buffers in place at 44.1 kHz.
    void process(float* left, float* right, int32_t frames);
    // Clears the signal memory; positions, settings, smoothed values and the
    // output filter states stay.
    void reset();

    // The pre-delay ring's read position for a smoothed delay, never outside
    // the 44100 cells whatever the delay.
    static int32_t preDelayReadIndex(int32_t writePosition, float delay);

    static constexpr int kPreDelayCells = 44100;
    static constexpr int kPreDelayRing = 44110;

private:
    friend struct HallspaceEngineTestAccess;

    // Zeroes every ring cell written since the rings were last all zero.
    void clearWrittenRings();
    void updateFeedback();
    void updateDelayLengths();
    static void setLineModulation(CHallspaceTailNetwork& network, float depth, bool rightVariant);
    void processChunk(float* left, float* right, int32_t frames, int32_t type, float wetTarget);
    // One sample through a modulated delay.
    static float modulatedDelay(CHallspaceDelayLine<400>& line, float v);

    // Mix and gain state.
    Relaxed<float> m_wetTarget{0.0f};
    float m_wetCurrent = 0.0f;
    Relaxed<float> m_dryTarget{0.0f};
    float m_dryCurrent = 0.0f;
    Relaxed<float> m_sizeFactor{0.97f};
    Relaxed<float> m_decay{0.7f};
    float m_tailCurrent = 0.0f;
    Relaxed<float> m_tailTarget{1.0f};
    Relaxed<float> m_earlyCurrent{0.0f};
    Relaxed<float> m_earlyTarget{1.3f};
    // Output filters.
    float m_highCutState[2] = {};
    float m_lowCutOutput[2] = {};
    float m_lowCutPrevious[2] = {};
    float m_highCutCurrent = 1.0f;
    Relaxed<float> m_highCutTarget{1.0f};
    float m_lowCutCurrent = 0.0f;
    Relaxed<float> m_lowCutTarget{1.0f};
    // Control values.
    Relaxed<float> m_modDepth[2];  // per modulation type
    float m_spare = 1.0f;
    Relaxed<float> m_wetGain{1.0f};
    float m_preDelayCurrent = 1.0f;
    Relaxed<float> m_preDelayTarget{1.0f};

    float m_preDelay[2][kPreDelayRing];  // zeros from the engine's storage
    // Set by a block: the rings may hold signal.
    Relaxed<bool> m_ringsWritten{false};
    // Samples the blocks wrote into every ring since the rings were all zero.
    Relaxed<int64_t> m_samplesWritten{0};
    int32_t m_preDelayWrite = 0;
    Relaxed<int32_t> m_modulationType{0};
    Relaxed<float> m_oneMinusDiffusion{0.0f};

    CHallspaceBlockLFO m_lfo[2];
    CHallspaceLowpass m_inputLowpass[2];
    CHallspaceEarlyTaps m_early[2];
    // Early left, early right, first tail left, right, second tail left, right.
    CHallspaceAllpass m_allpass[6];
    // The nested stages of the four tail allpasses.
    CHallspaceAllpass m_nested[4];
    CHallspaceTailNetwork m_tail[2];
    CHallspaceDelayLine<400> m_modDelay[2];
    Relaxed<float> m_lengths[40];
    // One minus diffusion, spread and scale as the delay lengths were last worked out from.
    float m_lengthsFrom[3] = {};
    bool m_lengthsKnown = false;
};

}  // namespace Hallspace
