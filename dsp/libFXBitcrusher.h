// Stereo lo-fi stage: quantises each sample to a reduced number of levels, holds
// samples (sample-and-hold on a 44100 Hz reference) and mixes with the dry signal.
#pragma once
#include "dsp/FXBase.h"

namespace libFX {

class libFXBitcrusher : public CFXBase {
public:
    enum : int { kBits = 0, kRate = 1, kMix = 2 };

    libFXBitcrusher();
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    void setSampleRate(float hz) override;
    // 0 bits (0..1), 1 rate (Hz of the 44100 Hz reference, 0..44100), 2 mix (0..1);
    // other indices are ignored. Values are stored unclamped.
    void setParameter(int index, float value) override;
    // Clears the held samples and the hold phase.
    void reset() override;

    float getLevels() const { return levels; }
    float getStep() const { return step; }

protected:
    void updateLaws();

    float bits = 1.0f;
    float rate = 1.0f;
    float mix = 1.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float levels = 16002.0f;
    float invLevels = 1.0f / 16002.0f;
    float step = 0.0f;
    float holdPhase = 0.0f;
    float rateScale = 1.0f;
};

}  // namespace libFX
