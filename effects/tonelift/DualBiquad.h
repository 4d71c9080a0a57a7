// Two biquad stages in series, the second run only with the cascade flag, and
// one design routine for eighteen filter types. A stage computes
//   y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2
// (the a's carry the sign they are added with).
#pragma once
#include <cstdint>

namespace Tonelift {

struct DualBiquadSettings {
    double rate = 44100.0;
    double period = 1.0 / 44100.0;
    double q = 0.7071067811865476;
    double gainA = 1.0;
    double morph = -1.0;  // type 20: -1 zeros near Nyquist, +1 near 0 Hz
    int32_t type = 0;
    int32_t cascade = 0;
};

struct BiquadStage {
    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
};

class DualBiquad {
public:
    enum FilterType : int32_t {
        kPassThrough = 0,
        kOnePoleLowPass = 1,
        kLowPass = 2,
        kLowPassThenOnePole = 3,
        kLowPassPair = 4,
        kOnePoleHighPass = 5,
        kHighPass = 6,
        kHighPassThenOnePole = 7,
        kHighPassPair = 8,
        kBandPass = 9,
        kNotch = 10,
        kPeak = 11,
        kFirstOrderLowShelf = 12,
        kLowShelf = 13,
        kFirstOrderHighShelf = 14,
        kHighShelf = 15,
        kFirstOrderAllPass = 16,
        kAllPass = 17,
        kResonator = 20,
    };

    DualBiquad();

    // Each setter sets the input gain to 1 and designs again; only the cascade
    // switch clears the state. A rate not above 0 keeps the old one.
    void setSampleRate(double rate);
    void setType(int32_t type);
    void setCascade(int32_t on);
    void setFrequency(double hz);
    // Designs from the settings, the frequency and the cascade flag.
    void design();

    double processSample(double x) {
        double u = x * gain;
        u = runStage(stage1, state[0], u);
        if (cascade) u = runStage(stage2, state[1], u);
        return u;
    }

    void clearState();
    void clearSecondStage();

    // |H| of one stage at hz, at the settings' rate.
    static double magnitudeAt(const BiquadStage& stage, double hz, const DualBiquadSettings& settings);
    // Per frequency: stage 1 (times stage 2 with the cascade flag) times the
    // gain; in dB 20 log10, -120 below 1e-6. Accumulating adds decibels or
    // multiplies factors into out.
    void magnitudeResponse(const double* hz, double* out, int count, bool decibels, bool accumulate) const;

    BiquadStage stage1;
    BiquadStage stage2;
    double state[2][4] = {};  // x1, x2, y1, y2 per stage
    double gain = 1.0;
    double frequency = 1000.0;
    bool cascade = false;
    DualBiquadSettings settings;

private:
    static double runStage(const BiquadStage& c, double* s, double x) {
        const double y = c.b0 * x + c.b1 * s[0] + c.b2 * s[1] + c.a1 * s[2] + c.a2 * s[3];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        return y;
    }
};

}  // namespace Tonelift
