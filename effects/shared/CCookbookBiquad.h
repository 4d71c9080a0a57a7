// A stereo second-order filter designed with the cookbook formulas (types 0..8 of
// dsp/CookbookDesign.h; any other type passes the signal unchanged). It has no
// block filter: users run `tick` per sample on the channel state they own here.
#pragma once
#include <cmath>

class CCookbookBiquad {
public:
    struct State {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    // Everything 0, sample rate 44100, no design: the filter passes nothing.
    CCookbookBiquad() = default;

    // Stores 1 below 1 Hz, else at most half the sample rate; then redesigns.
    void setFrequency(float hz);
    // The stored frequency is not limited again.
    void setSampleRate(int hz);
    // In bandwidth mode, the bandwidth in octaves.
    void setQ(float q);
    void setType(int type);
    void setBandwidthMode(bool on);
    void setGain(float dB);
    // setFrequency and setGain with one design.
    void setFrequencyAndGain(float hz, float dB);
    // All five design values at once; the frequency is held only within 5..22000 Hz.
    void setDesign(int type, float hz, float q, float gainDb, bool bandwidth);
    // Zeroes the state of both channels; coefficients and settings stay.
    void reset();

    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 + 1e-24 (added in double precision).
    float tick(State& s, float x) const {
        const float sum = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        // Above 1e-15 adding 1e-24 and rounding back gives sum itself.
        const float y = std::fabs(sum) > 1e-15f ? sum : static_cast<float>(static_cast<double>(sum) + 1e-24);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    State left, right;
    float sampleRate = 44100.0f;
    int type = 0;
    float frequency = 0.0f;
    float q = 0.0f;
    float gain = 0.0f;
    bool bandwidthMode = false;

private:
    void design();
};
