#include "effects/mouthform/CFX_Mouthform.h"

#include <cmath>

namespace Mouthform {

namespace {

inline float fraction(float x) { return x - std::trunc(x); }

}  // namespace

CFX_Mouthform::Formants CFX_Mouthform::centreFrequencies(float p) {
    return {2250.0f - 1400.0f * p, 2900.0f - 700.0f * p, 270.0f + 1513.0f * p - 1468.0f * p * p};
}

CFX_Mouthform::CFX_Mouthform() : robotizer(new libFX::libFXBitcrusher) {
    robotizer->setSampleRate(sampleRate);
    robotizer->setParameter(libFX::libFXBitcrusher::kBits, 1.0f);
    robotizer->setParameter(libFX::libFXBitcrusher::kMix, 1.0f);
    robotizer->setParameter(libFX::libFXBitcrusher::kRate, 44100.0f);
    ready = true;
}

CFX_Mouthform::~CFX_Mouthform() = default;

void CFX_Mouthform::setSampleRate(float hz) {
    sampleRate = hz;
    robotizer->setSampleRate(hz);
}

void CFX_Mouthform::setParameter(int index, float value) {
    switch (index) {
    case kDryGain: dryGain = value; break;
    case kWetGain: wetGain = value; break;
    case kMix:
        mix = value;
        wetGain = value;
        dryGain = 1.0f - value;
        break;
    case kSpeed: speed = value; break;
    case kRightOffset: rightOffset = value; break;
    case kFormant: formant = value; break;
    case kRobotize: robotize = value; break;
    default: break;
    }
}

void CFX_Mouthform::reset() {
    resetSilence();
    for (int i = 0; i < 6; ++i) low[i] = band[i] = high[i] = 0.0f;
    robotizer->reset();
}

void CFX_Mouthform::setPhaseFromPosition(float samples) {
    if (speed > 0.0f) {
        const float period = sampleRate / speed;
        const float p = std::fmod(std::fabs(samples), period) / period;
        phase[0] = phase[1] = std::isfinite(p) ? p : 0.0f;
    } else {
        phase[0] = phase[1] = 0.0f;
    }
}

void CFX_Mouthform::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (!ready || frames <= 0) return;
    if (speed == 0.0f) phase[0] = phase[1] = 0.0f;
    phase[1] = fraction(phase[0] + rightOffset);
    filterChannel(0, in.left, out.left, frames);
    filterChannel(1, in.right, out.right, frames);
    robotizer->setParameter(libFX::libFXBitcrusher::kMix, wetGain);
    robotizer->setParameter(libFX::libFXBitcrusher::kRate, robotize);
    robotizer->process(out, out, frames);
}

void CFX_Mouthform::filterChannel(int channel, const float* in, float* out, int frames) {
    const float k = 6.0f / sampleRate * (0.5f + 1.5f * formant);
    const float increment = speed / sampleRate;
    float ph = phase[channel];
    if (!(ph > 0.0f)) ph = 0.0f;
    if (ph > 1.0f) ph = 1.0f;
    float* lo = low + channel * 3;
    float* bp = band + channel * 3;
    float* hp = high + channel * 3;
    const float dry = dryGain, wet = wetGain, offset = vowelOffset;
    float p = lastPosition[channel];
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        const float position = fraction(fraction(ph + offset));
        ph = fraction(ph + increment);
        p = std::fabs(2.0f * position - 1.0f);
        const Formants f = centreFrequencies(p);
        const float c[3] = {k * f.f1, k * f.f2, k * f.f3};
        for (int j = 0; j < 3; ++j) {
            lo[j] += c[j] * bp[j];
            hp[j] = float(double(kSvfGain * (x - bp[j]) - lo[j]) + 1e-19);
            bp[j] += c[j] * hp[j];
        }
        const float y = (1.0f - 0.3f * p * p) * bp[0] + 0.9f * bp[1] + (0.2f + 1.8f * p * (1.0f - p)) * bp[2];
        out[i] = dry * x + 8.0f * wet * y;
    }
    phase[channel] = ph;
    lastPosition[channel] = p;
}

}  // namespace Mouthform
