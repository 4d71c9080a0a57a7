// The formant filter: three resonant band-pass filters per channel tuned by a
// vowel position that a phase accumulator sweeps as a triangle, mixed with the
// dry signal, then a sample-and-hold stage ("Robotize").
#pragma once
#include <memory>

#include "dsp/FXBase.h"
#include "dsp/libFXBitcrusher.h"

namespace Mouthform {

class CFX_Mouthform : public libFX::CFXBase {
public:
    enum Parameter : int { kDryGain = 0, kWetGain, kMix, kSpeed, kRightOffset, kFormant, kRobotize, kParameterCount };
    // The input gain and damping of every filter: three float steps above 0.05.
    static constexpr float kSvfGain = 0.050000011920928955f;
    // The largest coefficient a filter takes: its centre held at a sixth of
    // the rate, far inside the stable range (below 1.95 at this damping). At
    // 44.1 kHz and above no setting reaches it (at most 0.9864 there); at 8 kHz
    // the top formants would pass 4.
    static constexpr float kMaxCoefficient = 1.0f;

    struct Formants {
        float f1, f2, f3;
    };
    // Centre frequencies in Hz at vowel position p (1 at the cycle ends, 0 half-way).
    static Formants centreFrequencies(float p);

    CFX_Mouthform();
    ~CFX_Mouthform() override;

    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    void setSampleRate(float hz) override;
    // Indices of Parameter; others are ignored. Mix also sets wet = mix, dry = 1 - mix.
    void setParameter(int index, float value) override;
    // Silences the filters and the hold stage; the vowel phases stay.
    void reset() override;
    // Both phases where a free-running cycle would be at this transport position.
    void setPhaseFromPosition(float samples);
    // Added to the phase when the vowel position is formed.
    void setVowelOffset(float cycles) { vowelOffset = cycles; }

    float getPhase(int channel) const { return phase[channel & 1]; }
    // The vowel position of the last frame each channel filtered.
    float getLastPosition(int channel) const { return lastPosition[channel & 1]; }
    float getDryGain() const { return dryGain; }
    float getWetGain() const { return wetGain; }
    float getSpeed() const { return speed; }
    float getFormant() const { return formant; }
    float getRightOffset() const { return rightOffset; }
    float getRobotize() const { return robotize; }
    float getVowelOffset() const { return vowelOffset; }

private:
    void filterChannels(const StereoBuffers& in, StereoBuffers& out, int frames);

    float dryGain = 0.0f;
    float wetGain = 1.0f;
    float mix = 0.0f;
    float speed = 0.1f;
    float rightOffset = 0.0f;
    float formant = 0.5f;
    float robotize = 44100.0f;
    float phase[2] = {0.0f, 0.0f};
    float low[6] = {};
    float band[6] = {};
    float high[6] = {};
    float vowelOffset = 0.0f;
    float lastPosition[2] = {1.0f, 1.0f};
    bool ready = false;
    std::unique_ptr<libFX::libFXBitcrusher> robotizer;
};

}  // namespace Mouthform
