#include "dsp/CutoffFilterBank.h"

#include <algorithm>
#include <cmath>

#include "dsp/BiquadRecurrence.h"

namespace {
constexpr int kSlopes[4] = {12, 24, 48, 96};
constexpr double kDenormalGuard = 1e-19;

int slopeOf(int choice) { return kSlopes[std::min(std::max(choice - 1, 0), 3)]; }

// v + 1e-19 + k (target - v): the product in single precision, the sum in double.
float approach(float v, float target, float k) {
    const float step = k * (target - v);
    return static_cast<float>(static_cast<double>(v) + kDenormalGuard + static_cast<double>(step));
}

struct Side {
    float& target;
    float& cutoff;
    float& amount;
    float amountTarget;
    float width;
    CutoffTableFilter& left;
    CutoffTableFilter& right;
    RbjBiquad& resonance;
};

void glide(const Side& s, float steepGlideFactor) {
    const float t = s.target <= 0.0f ? 0.0f : std::min(s.target, 22050.0f);
    const float c = s.cutoff;
    if (std::fabs(t - c) > 1.0f) {
        float k = 0.505f;
        float r = 8.05f;
        if (12 * s.left.order > 24) {
            k = 0.505f - 0.4f * steepGlideFactor;
            r = 8.05f - 7.0095f * steepGlideFactor;
        }
        const float p = approach(c, t, k);
        const float b = std::max(c, 20.0f);
        // One step moves at most by the factor r, measured from at least 20 Hz.
        const float next = p > b ? std::min(b * r, p) : std::max(b / r, p);
        s.cutoff = next;
        s.left.setCutoff(next);
        s.right.setCutoff(next);
        s.resonance.setFrequency(std::min(next, 22050.0f));
    }
    s.amount = approach(s.amount, s.amountTarget, 0.105f);
    const float x = std::min(std::max(t, 40.0f), 22050.0f);
    const float low = x < 100.0f ? (x - 5.0f) / 100.0f : 1.0f;
    float high = 24.0f;
    if (x > 15000.0f) {
        const float u = 1.0f - (x - 15000.0f) / 7050.0f;
        high = 24.0f * u * u;
    }
    const float gainDb = s.amount * high * low;
    // The same settings design the same coefficients: skip the transcendentals.
    if (gainDb != s.resonance.gainDb || s.width != s.resonance.q) {
        s.resonance.gainDb = gainDb;
        s.resonance.q = s.width;
        s.resonance.updateCoefficients();
    }
}

// One side-signal sample through an all-pass: input rounded to single
// precision with the guard, every stage output rounded too.
float sideAllpass(quill::BiquadArrays& c, float x) {
    const double in = static_cast<float>(static_cast<double>(x) + kDenormalGuard);
    return static_cast<float>(biquad_run::directFormI<true>(c, biquad_run::leftState(c), in));
}
}  // namespace

CutoffFilterBank::CutoffFilterBank() {
    for (CutoffTableFilter* lane : {&lowpassLeft, &lowpassRight}) lane->setSlope(lowpassSlope);
    for (CutoffTableFilter* lane : {&highpassLeft, &highpassRight}) {
        lane->setSlope(highpassSlope);
        lane->setType(1);
    }
    for (RbjBiquad* r : {&lowpassResonance, &highpassResonance}) {
        r->type = RbjBiquad::PEAKING;
        r->useBandwidth = true;
        r->setSampleRate(44100);
    }
    lowpassResonance.q = lowpassResonanceWidth;
    highpassResonance.q = highpassResonanceWidth;
    // Cutoffs at their targets, resonances on them, one glide step, state clear.
    reset();
}

void CutoffFilterBank::setSampleRate(float fs) {
    lowpassResonance.setSampleRate(static_cast<int>(fs));
    highpassResonance.setSampleRate(static_cast<int>(fs));
    for (CutoffTableFilter* lane : {&lowpassLeft, &lowpassRight, &highpassLeft, &highpassRight})
        lane->setSampleRate(fs);
    // Below 1000 Hz the millisecond would be 0 samples and processing would stall.
    glideStep = std::max(static_cast<int>(fs * 0.001), 1);
}

void CutoffFilterBank::setLowpassCutoff(float hz) { lowpassTarget = hz; }

void CutoffFilterBank::setHighpassCutoff(float hz) { highpassTarget = hz; }

void CutoffFilterBank::setLowpassSlope(int choice) {
    lowpassSlope = slopeOf(choice);
    lowpassLeft.setSlope(lowpassSlope);
    lowpassRight.setSlope(lowpassSlope);
    lowpassLeft.reset();
    lowpassRight.reset();
}

void CutoffFilterBank::setHighpassSlope(int choice) {
    highpassSlope = slopeOf(choice);
    highpassLeft.setSlope(highpassSlope);
    highpassRight.setSlope(highpassSlope);
    highpassLeft.reset();
    highpassRight.reset();
}

void CutoffFilterBank::reset() {
    lowpassCutoff = lowpassTarget;
    highpassCutoff = highpassTarget;
    lowpassResonanceAmount = lowpassResonanceTarget;
    highpassResonanceAmount = highpassResonanceTarget;
    lowpassLeft.setCutoff(lowpassCutoff);
    lowpassRight.setCutoff(lowpassCutoff);
    highpassLeft.setCutoff(highpassCutoff);
    highpassRight.setCutoff(highpassCutoff);
    lowpassResonance.setFrequency(lowpassCutoff);
    highpassResonance.setFrequency(highpassCutoff);
    updateGlide();
    for (CutoffTableFilter* lane : {&lowpassLeft, &lowpassRight, &highpassLeft, &highpassRight}) lane->reset();
    lowpassResonance.reset();
    highpassResonance.reset();
}

void CutoffFilterBank::updateGlide() {
    glide(Side{lowpassTarget, lowpassCutoff, lowpassResonanceAmount, lowpassResonanceTarget,
               lowpassResonanceWidth, lowpassLeft, lowpassRight, lowpassResonance},
          steepGlideFactor);
    glide(Side{highpassTarget, highpassCutoff, highpassResonanceAmount, highpassResonanceTarget,
               highpassResonanceWidth, highpassLeft, highpassRight, highpassResonance},
          steepGlideFactor);
}

void CutoffFilterBank::processBlock(const StereoBuffers& in, StereoBuffers& out,
                                    const StereoBuffers* sideSignal, int offset, int n) {
    const StereoBuffers src{in.left + offset, in.right + offset};
    StereoBuffers dst{out.left + offset, out.right + offset};
    lowpassLeft.process(src.left, dst.left, n);
    lowpassRight.process(src.right, dst.right, n);
    highpassLeft.process(dst.left, dst.left, n);
    highpassRight.process(dst.right, dst.right, n);

    if (sideSignal) {
        sideHighpassAllpassLeft.copyCoefficients(highpassLeft.allpass);
        sideHighpassAllpassRight.copyCoefficients(highpassLeft.allpass);
        sideLowpassAllpassLeft.copyCoefficients(lowpassLeft.allpass);
        sideLowpassAllpassRight.copyCoefficients(lowpassLeft.allpass);
        float* l = sideSignal->left + offset;
        float* r = sideSignal->right + offset;
        for (int i = 0; i < n; ++i) {
            l[i] = sideAllpass(sideHighpassAllpassLeft, sideAllpass(sideLowpassAllpassLeft, l[i]));
            r[i] = sideAllpass(sideHighpassAllpassRight, sideAllpass(sideLowpassAllpassRight, r[i]));
        }
    }

    lowpassResonance.process(dst, dst, n);
    highpassResonance.process(dst, dst, n);
}

void CutoffFilterBank::process(const StereoBuffers& in, StereoBuffers& out, const StereoBuffers* sideSignal,
                               int frames) {
    for (int done = 0; done < frames;) {
        const int n = std::min(glideStep, frames - done);
        updateGlide();
        if (bypass == 0) processBlock(in, out, sideSignal, done, n);
        done += n;
    }
}

void CutoffFilterBank::processSingleStep(const StereoBuffers& in, StereoBuffers& out,
                                         const StereoBuffers* sideSignal, int frames) {
    updateGlide();
    if (bypass == 0 && frames > 0) processBlock(in, out, sideSignal, 0, frames);
}
