// Single-band distortion: a one-pole low cut, one of three shapers (soft
// table, asymmetric hard clip, bounded clip with make-up gain), a one-pole top
// cut, an output gain and a dry/wet mix.
#pragma once
#include <atomic>

#include "dsp/FXBase.h"

namespace libFX {

// 32001 entries of 0.28 (160 + v) v / (v^2 + 1 + 159 v), v = i / 32001; built
// by the first caller on any thread, shared by every distortion.
const float* softShapeTable();
constexpr int kSoftShapeLast = 32000;

// What a shaper reads: one block's settings, taken once at its start.
struct DistortionSettings {
    float drive;
    float outputGain;
    float mix;
    float bias;
    float lowCutCoefficient;
    float topCutCoefficient;
    float preGain;
    float clipLow;
    float clipHigh;
    float makeupGain;
};

// The one-pole filter states, left and right.
struct DistortionFilters {
    float lowCut[2] = {};
    float topCut[2] = {};
};

using DistortionShaper = void (*)(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& settings,
                                  DistortionFilters& filters, int frames);
void shapeSoftTable(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& settings,
                    DistortionFilters& filters, int frames);
void shapeHardClip(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& settings,
                   DistortionFilters& filters, int frames);
void shapeBoundedClip(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& settings,
                      DistortionFilters& filters, int frames);

class libFXDistortion : public CFXBase {
public:
    enum Parameter : int {
        kDrive = 0,  // 0 .. 1
        kGain = 1,   // dB
        kMix = 2,
        kLowCut = 3,     // Hz
        kAlgorithm = 4,  // 0 soft table, 1 hard clip, 2 bounded clip
        kBias = 5,       // -1 .. 1
        kTopCut = 6,     // Hz
        kParameterCount
    };

    libFXDistortion();

    // in and out may be the same block.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    void setSampleRate(float hz) override { sampleRate = hz; }
    // Non-finite values are ignored. Settings written here are taken up by the next block.
    void setParameter(int index, float value) override;
    // The silence count; the filter states carry over, all but a value that
    // is not finite or above kLargestState, which starts from 0.
    void reset() override;
    // Far above what bounded input leaves in a filter state.
    static constexpr float kLargestState = 1e6f;

    DistortionSettings settings() const;
    DistortionShaper shaper() const { return m_shaper.load(std::memory_order_relaxed); }
    const DistortionFilters& filters() const { return m_filters; }

private:
    // The bounded clipper's bounds and make-up from the bias.
    void updateBias();

    std::atomic<float> m_drive{0.0f};
    std::atomic<float> m_outputGain{0.0f};
    std::atomic<float> m_mix{0.3f};
    std::atomic<float> m_bias{0.0f};
    std::atomic<float> m_lowCutCoefficient{0.0f};
    std::atomic<float> m_topCutCoefficient{1.0f};
    std::atomic<float> m_preGain{0.0f};
    std::atomic<float> m_clipLow{0.0f};
    std::atomic<float> m_clipHigh{0.0f};
    std::atomic<float> m_makeupGain{0.0f};
    std::atomic<DistortionShaper> m_shaper{&shapeSoftTable};
    DistortionFilters m_filters;
};

}  // namespace libFX
