// A stereo second-order filter in single precision with the cookbook response
// types: 0 low-pass, 1 high-pass, 2 band-pass (peak gain q), 3 band-pass
// (0 dB peak), 4 notch, 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf. Any
// other type, and any setting without finite coefficients, is the identity stage.
#pragma once

#include "dsp/FXBase.h"

class RbjBiquad {
public:
    enum {
        LOWPASS = 0,
        HIGHPASS = 1,
        BANDPASS_Q = 2,
        BANDPASS = 3,
        NOTCH = 4,
        ALLPASS = 5,
        PEAKING = 6,
        LOW_SHELF = 7,
        HIGH_SHELF = 8
    };

    // Settings at their defaults, state zero; coefficients are set by the first
    // updateCoefficients (directly or through a setter).
    RbjBiquad() = default;

    // Coefficients from type, frequency (designed within 5 .. 20000 Hz), q or
    // bandwidth, and gainDb.
    void updateCoefficients();
    // Stores 1 below 1 Hz, else at most sampleRate / 2, and updates.
    void setFrequency(float hz);
    // Stores the rate unchecked and updates; frequency is not re-clamped.
    void setSampleRate(int fs);
    void reset();
    // Both channels with the shared coefficients; out may be in.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames);

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float x1R = 0.0f, x2R = 0.0f, y1R = 0.0f, y2R = 0.0f;
    float sampleRate = 44100.0f;
    int type = 0;
    float frequency = 0.0f;
    float q = 0.0f;
    float gainDb = 0.0f;
    bool useBandwidth = false;
};
