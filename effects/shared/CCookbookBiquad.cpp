#include "effects/shared/CCookbookBiquad.h"

#include <algorithm>

#include "dsp/CookbookDesign.h"

void CCookbookBiquad::design() {
    const double f = std::clamp(static_cast<double>(frequency), 5.0, 22000.0);
    CookbookTerms t;
    designCookbookTerms(type, f, sampleRate, q, gain, bandwidthMode, t);
    const BiquadCoefficients c = normalizeTerms(t);
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
}

void CCookbookBiquad::setFrequency(float hz) {
    frequency = hz < 1.0f ? 1.0f : std::min(hz, sampleRate / 2.0f);
    design();
}

void CCookbookBiquad::setSampleRate(int hz) {
    sampleRate = static_cast<float>(hz);
    design();
}

void CCookbookBiquad::setQ(float value) {
    q = value;
    design();
}

void CCookbookBiquad::setType(int value) {
    type = value;
    design();
}

void CCookbookBiquad::setBandwidthMode(bool on) {
    bandwidthMode = on;
    design();
}

void CCookbookBiquad::setGain(float dB) {
    gain = dB;
    design();
}

void CCookbookBiquad::setFrequencyAndGain(float hz, float dB) {
    gain = dB;
    setFrequency(hz);
}

void CCookbookBiquad::setDesign(int type_, float hz, float q_, float gainDb, bool bandwidth) {
    type = type_;
    frequency = hz;
    q = q_;
    gain = gainDb;
    bandwidthMode = bandwidth;
    design();
}

void CCookbookBiquad::reset() { left = right = State{}; }
