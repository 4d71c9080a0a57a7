// Three-band distortion: a crossover splits the signal, each band runs through
// its own soft shaping curve and gain, and the shaped sum is mixed with the
// unshaped band sum. Mix, both splits and the band gains glide per sample.
#pragma once
#include <atomic>

#include "dsp/Crossover.h"
#include "dsp/FXBase.h"

namespace libFX {

class libFXMBDistortion : public CFXBase {
public:
    enum Parameter : int {
        kMix = 0,
        kLowSplit = 1,   // Hz, between bands 0 and 1
        kHighSplit = 2,  // Hz, the main split, between bands 1 and 2
        kSolo0 = 3,
        kSolo1,
        kSolo2,
        kMute0 = 6,
        kMute1,
        kMute2,
        kDrive0 = 9,
        kDrive1,
        kDrive2,
        kGain0 = 12,  // dB
        kGain1,
        kGain2,
        kParameterCount
    };
    static constexpr int kBands = 3;

    // The curve of one band, from its drive; every field is read per sample.
    struct BandShaper {
        std::atomic<float> shape{0.0f};
        std::atomic<float> wet{1.0f};
        std::atomic<float> dry{0.0f};
        std::atomic<float> makeup{0.0f};
    };

    // Both splits at order 1, the three-band layout with the lower split.
    libFXMBDistortion();
    ~libFXMBDistortion() override = default;

    // Posted for the next block, as is reset.
    void setSampleRate(float hz) override;
    // Non-finite values, and split frequencies not above 0, are ignored.
    void setParameter(int index, float value) override;
    void reset() override;

    // in and out may be the same block.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;

    // The solo and mute rules after switch `index` (kSolo0 .. kMute2) goes on or off.
    void updateBandSwitches(int index, bool on);

    bool soloSwitch(int band) const { return m_solo[band].load(std::memory_order_relaxed); }
    bool muteSwitch(int band) const { return m_mute[band].load(std::memory_order_relaxed); }
    float bandGate(int band) const { return m_gate[band].load(std::memory_order_relaxed); }
    float bandGainTarget(int band) const { return m_gainTarget[band].load(std::memory_order_relaxed); }
    float bandGainCurrent(int band) const { return m_gainCurrent[band]; }
    float mixCurrent() const { return m_mixCurrent; }
    float lowSplitCurrent() const { return m_lowSplitCurrent; }
    float highSplitCurrent() const { return m_highSplitCurrent; }
    const BandShaper& shaper(int band) const { return m_shapers[band]; }
    const CrossoverBank& crossover() const { return m_crossover; }

private:
    enum Posted : unsigned { kPostRate = 1, kPostReset = 2 };
    void applyPosted();
    void applyReset();
    void setDrive(int band, float drive);
    // The per-sample loop over a way of running the crossover's cascades.
    template <class Bands>
    void shapeFrames(Bands& bands, const StereoBuffers& in, StereoBuffers& out, int frames);

    float m_mixCurrent = 1.0f;
    float m_lowSplitCurrent = 0.0f;
    float m_highSplitCurrent = 0.0f;
    std::atomic<bool> m_solo[kBands] = {};
    std::atomic<bool> m_mute[kBands] = {};
    float m_gainCurrent[kBands] = {};
    std::atomic<float> m_mixTarget{0.0f};
    std::atomic<float> m_lowSplitTarget{0.0f};
    std::atomic<float> m_highSplitTarget{0.0f};
    std::atomic<float> m_gate[kBands] = {};
    std::atomic<float> m_gainTarget[kBands] = {};
    CrossoverBank m_crossover;
    BandShaper m_shapers[kBands];

    std::atomic<unsigned> m_posted{0};
    std::atomic<float> m_postedRate{44100.0f};
};

}  // namespace libFX
