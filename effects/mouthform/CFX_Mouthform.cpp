#include "effects/mouthform/CFX_Mouthform.h"

#include <cmath>

namespace Mouthform {

namespace {

inline float fraction(float x) { return x - std::trunc(x); }

// h with 1e-19 added in double precision and rounded back to float: above
// 1e-9 the sum rounds to h itself, so only tiny values take the long way.
inline float guarded(float h) { return std::fabs(h) > 1e-9f ? h : float(double(h) + 1e-19); }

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
    filterChannels(in, out, frames);
    robotizer->setParameter(libFX::libFXBitcrusher::kMix, wetGain);
    robotizer->setParameter(libFX::libFXBitcrusher::kRate, robotize);
    robotizer->process(out, out, frames);
}

namespace {

// x - trunc(x) for a phase that stays below 2 without the conversion each step.
inline float wrapPhase(float x) { return x < 1.0f ? x : (x < 2.0f ? x - 1.0f : fraction(x)); }

}  // namespace

void CFX_Mouthform::filterChannels(const StereoBuffers& in, StereoBuffers& out, int frames) {
    filterChannel(0, in.left, out.left, frames);
    filterChannel(1, in.right, out.right, frames);
}

void CFX_Mouthform::filterChannel(int channel, const float* in, float* out, int frames) {
    const float k = 6.0f / sampleRate * (0.5f + 1.5f * formant);
    const float increment = speed / sampleRate;
    float ph = phase[channel];
    if (!(ph > 0.0f)) ph = 0.0f;
    if (ph > 1.0f) ph = 1.0f;
    // The state in locals, which the output buffer cannot alias.
    float* state[3] = {low + channel * 3, band + channel * 3, high + channel * 3};
    float l0 = state[0][0], l1 = state[0][1], l2 = state[0][2];
    float b0 = state[1][0], b1 = state[1][1], b2 = state[1][2];
    float h0 = state[2][0], h1 = state[2][1], h2 = state[2][2];
    const float dry = dryGain, wet = wetGain, offset = vowelOffset;
    const bool steady = increment >= 0.0f;
    float p = lastPosition[channel];
    for (int i = 0; i < frames; ++i) {
        const float x = in[i];
        const float position = fraction(fraction(ph + offset));
        ph = steady ? wrapPhase(ph + increment) : fraction(ph + increment);
        p = std::fabs(2.0f * position - 1.0f);
        const Formants f = centreFrequencies(p);
        const float c0 = k * f.f1, c1 = k * f.f2, c2 = k * f.f3;
        l0 += c0 * b0;
        l1 += c1 * b1;
        l2 += c2 * b2;
        h0 = guarded(kSvfGain * (x - b0) - l0);
        h1 = guarded(kSvfGain * (x - b1) - l1);
        h2 = guarded(kSvfGain * (x - b2) - l2);
        b0 += c0 * h0;
        b1 += c1 * h1;
        b2 += c2 * h2;
        const float y = (1.0f - 0.3f * p * p) * b0 + 0.9f * b1 + (0.2f + 1.8f * p * (1.0f - p)) * b2;
        out[i] = dry * x + 8.0f * wet * y;
    }
    state[0][0] = l0, state[0][1] = l1, state[0][2] = l2;
    state[1][0] = b0, state[1][1] = b1, state[1][2] = b2;
    state[2][0] = h0, state[2][1] = h1, state[2][2] = h2;
    phase[channel] = ph;
    lastPosition[channel] = p;
}

}  // namespace Mouthform
