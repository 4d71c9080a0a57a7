/*
 * Turns the bits and rate settings into a level count and a hold step whenever one of them
 * changes, so that process() does no curve arithmetic per sample. Each frame is quantised, and a
 * phase accumulator decides whether it replaces the held one. The held frame and phase carry over
 * between blocks.
 */
#include "dsp/libFXBitcrusher.h"

#include <cmath>

#include "dsp/CopyStereoChannels.h"

namespace libFX {

libFXBitcrusher::libFXBitcrusher() { updateLaws(); }

void libFXBitcrusher::updateLaws() {
    const float d = 1.0f - bits;
    // Bits 1 gives 16002 levels, 0.5 about 34 and 0 gives 2.
    levels = (1.0f - 501.0f * d / (500.0f * d + 1.0f)) * 16000.0f + 2.0f;
    invLevels = 1.0f / levels;
    const float r = 1.0f - rate / 44100.0f;
    // Rate 44100 gives a step of 1, a new frame every sample; rate 0 gives 0.01, one in 100.
    step = (1.0f - 15.0f * r / (14.0f * r + 1.0f)) * 0.99f + 0.01f;
}

void libFXBitcrusher::setParameter(int index, float value) {
    switch (index) {
    case kBits:
        bits = value;
        updateLaws();
        break;
    case kRate:
        rate = value;
        updateLaws();
        break;
    case kMix: mix = value; break;
    default: break;
    }
}

void libFXBitcrusher::setSampleRate(float hz) {
    sampleRate = hz;
    setSilenceHold(1);
    // At 88200 Hz the phase advances half as fast, so a hold lasts as long in time.
    rateScale = 44100.0f / hz;
}

void libFXBitcrusher::reset() {
    heldLeft = 0.0f;
    heldRight = 0.0f;
    holdPhase = 0.0f;
}

void libFXBitcrusher::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    if (getBypass()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    const bool quantise = bits < 1.0f;
    const float advance = step * rateScale;
    // The hold state in locals, which the output buffers cannot alias.
    float heldL = heldLeft, heldR = heldRight, phase = holdPhase;
    const float lv = levels, inv = invLevels, wet = mix;
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written.
        const float xL = in.left[i], xR = in.right[i];
        float qL = xL, qR = xR;
        if (quantise) {
            // Rounded toward zero.
            qL = std::trunc(xL * lv) * inv;
            qR = std::trunc(xR * lv) * inv;
        }
        const float p = advance + phase;
        if (p >= 1.0f) {
            heldL = qL;
            heldR = qR;
            // p - 1 is exact below 2 and the same as p - trunc(p).
            phase = p < 2.0f ? p - 1.0f : p - std::trunc(p);
        } else {
            phase = p;
        }
        out.left[i] = xL + (heldL - xL) * wet;
        out.right[i] = xR + (heldR - xR) * wet;
    }
    heldLeft = heldL;
    heldRight = heldR;
    holdPhase = phase;
}

}  // namespace libFX
