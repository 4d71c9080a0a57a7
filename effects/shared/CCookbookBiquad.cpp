/*
 * Stores the filter's settings and recomputes all coefficients from them after each change. The
 * channel states are left alone, so a running filter carries on from its past samples.
 */
#include "effects/shared/CCookbookBiquad.h"

#include "dsp/CookbookDesign.h"

void CCookbookBiquad::design() {
    storeCoefficients(*this, designCookbook(type, frequency, 22000.0, sampleRate, q, gain, bandwidthMode, false));
}

void CCookbookBiquad::setFrequency(float hz) {
    frequency = cookbookFrequency(hz, sampleRate);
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
    // Stored without a design of its own, because setFrequency ends in one that already reads the
    // new gain.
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

// Clears the past inputs and outputs, so the next tick on either channel starts from silence.
void CCookbookBiquad::reset() { left = right = State{}; }
