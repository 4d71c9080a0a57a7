// The band-split processor: up to four crossover bands, each with its own mid
// level, side level and gain, summed and crossfaded against the same bands
// unprocessed. Split frequencies glide in 1 ms steps; levels, gains and the
// crossfade glide per sample.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "dsp/Crossover.h"
#include "dsp/FXBase.h"
#include "effects/bandwide/BandwideParameters.h"

namespace libFX {

// Targets and the enable flag are set from other threads; the current values
// belong to the audio thread.
struct BandLevels {
    float gainCurrent = 1.0f;
    std::atomic<float> gainTarget{1.0f};
    float sideCurrent = 1.0f;
    std::atomic<float> sideTarget{1.0f};
    float midCurrent = 1.0f;
    std::atomic<float> midTarget{1.0f};
    std::atomic<float> enable{1.0f};
};

class CBandwide : public CFXBase {
public:
    static constexpr int kMaxBands = Bandwide::kBands;
    static constexpr int kChannels = 2 * kMaxBands;

    // slopes: dB per octave by Slope index, borrowed for the processor's life.
    CBandwide(const int32_t* slopes, int32_t slopeCount);
    ~CBandwide() override = default;

    // Frames beyond the buffers' length run in slices of that length. Changes
    // posted since the last block are applied first.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Posted for the next block, as are band-count and slope changes and reset.
    // Rates not above 0 or above 1.536 MHz are ignored.
    void setSampleRate(float hz) override;
    // index is a row of Bandwide::ParameterIndex; gains arrive as factors.
    // Non-finite values are ignored.
    void setParameter(int index, float value) override;
    void reset() override;
    // Builds buffers of that length for the next block to take; a size below
    // 1, the length of the newest buffers, or buffers that cannot be had keep
    // the old ones.
    void setMaxBlockSize(int frames) override;

    // true silences that band (through its gain glide).
    void setBandMutes(bool band1, bool band2, bool band3, bool band4);

    // For tests and the band display; read on the audio thread or between blocks.
    const CrossoverBank& crossover() const { return m_crossover; }
    int bandCount() const { return m_bandCount; }
    float splitCurrent(int split) const { return m_splitCurrent[split]; }
    float mixCurrent() const { return m_mixCurrent; }
    const BandLevels& band(int b) const { return m_bands[b]; }
    int chunkLength() const { return m_chunkLength; }
    bool isGliding() const { return m_gliding; }
    int bufferFrames() const;

private:
    // The bands as split and as levelled, band b of channel c in channel
    // 2b + c, all in one block. A block writes what it reads of them.
    struct Buffers {
        std::unique_ptr<float[]> block;
        float* bands[kChannels];
        float* work[kChannels];
        int frames;
    };
    enum Posted : uint32_t { kPostRate = 1, kPostSlope = 2, kPostBandCount = 4, kPostReset = 8 };

    void post(uint32_t what) { m_posted.fetch_or(what, std::memory_order_release); }
    void applyPosted();
    void applyBandCount(int n);
    void applySlope(int n);
    void applyReset();
    // The used splits on their targets at once, highest first.
    void jumpSplitsToTargets();
    void designSplit(int split);
    void runBlock(Buffers& b, const float* inL, const float* inR, float* outL, float* outR, int frames);
    void processBands(Buffers& b, const float* inL, const float* inR, float* outL, float* outR, int frames);
    void glideStep();
    void splitBands(Buffers& b, const float* inL, const float* inR, int frames);
    void levelBand(Buffers& b, int band, int frames);
    void sumAndMix(Buffers& b, float* outL, float* outR, int frames);

    const int32_t* m_slopeTable;
    int32_t m_slopeCount;
    CrossoverBank m_crossover;
    Core::AdoptedStorage<Buffers> m_buffers;
    // Length of the newest buffers built; belongs to the threads that build them.
    int m_builtFrames = 0;
    int m_bandCount = 3;
    BandLevels m_bands[kMaxBands];
    float m_mixCurrent = 0.5f;
    std::atomic<float> m_mixTarget{0.5f};
    float m_splitCurrent[Bandwide::kSplits] = {200.0f, 4000.0f, 8000.0f};
    std::atomic<float> m_splitTarget[Bandwide::kSplits] = {205.0f, 4005.0f, 8005.0f};
    int m_chunkLength = 44;
    bool m_gliding = false;

    std::atomic<uint32_t> m_posted{0};
    std::atomic<float> m_postedRate{44100.0f};
    std::atomic<int> m_postedSlope{0};
    std::atomic<int> m_postedBandCount{3};
    std::atomic<bool> m_splitMoved{false};
};

}  // namespace libFX
