// The fuzz: two peaking bands in series, a drive gain, a hard clip to -1..+1,
// a level compensation that follows the Fuzz knob, and the dry/wet blend. All
// targets glide; the bands step towards theirs about once a millisecond.
#pragma once
#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"
#include "effects/shared/CCookbookBiquad.h"

namespace Grimedrive {

class libFXGrimedrive : public libFX::CFXBase {
public:
    static constexpr int kBandType = 6;  // peaking
    static constexpr float kBandQ = 0.9f;
    static constexpr double kBandGlide = 0.02;
    static constexpr double kLevelGlide = 0.005;

    libFXGrimedrive();

    // 0 Mix, 1 Fuzz, 2/3 frequency and gain of band 1, 4/5 of band 2; targets
    // only, the glides carry them. Other indices and values that are not
    // finite are ignored.
    void setParameter(int index, float value) override;
    // Reaches the bands and the glide interval at the top of the next block.
    // Rates that are not finite or outside 1 Hz .. 10 MHz are ignored.
    void setSampleRate(float hz) override;
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;

    // The Fuzz knob's position 0..1, which sets the level compensation at once.
    void setFuzzNormalised(float value);

    int updateInterval() const { return m_updateInterval; }
    float mix() const { return m_mix; }
    float fuzz() const { return m_fuzz; }
    float eqFrequency(int band) const { return m_eqFreq[band]; }
    float eqGain(int band) const { return m_eqGain[band]; }
    const CCookbookBiquad& band(int k) const { return m_band[k]; }

private:
    void glideBands();
    void applyRate();

    Relaxed<float> m_mixTarget{0.0f};
    Relaxed<float> m_fuzzTarget{0.0f};
    Relaxed<float> m_fuzzNormalised{0.0f};
    Relaxed<float> m_eqFreqTarget[2] = {0.0f, 0.0f};
    Relaxed<float> m_eqGainTarget[2] = {0.0f, 0.0f};
    Relaxed<float> m_pendingRate{0.0f};  // 0: none posted
    // The audio thread's own.
    float m_mix = 0.0f;
    float m_fuzz = 0.0f;
    float m_eqFreq[2] = {0.0f, 0.0f};
    float m_eqGain[2] = {0.0f, 0.0f};
    CCookbookBiquad m_band[2];
    int m_updateInterval = 44;
    // Samples since the last glide step, carried from block to block.
    int m_glideCount = 0;
};

}  // namespace Grimedrive
