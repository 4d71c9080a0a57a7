/*
 * Limits a stereo block in place, lowering the gain before a peak leaves the delay. updateWindow
 * first writes a window peak for each frame to peakTrack; process then turns each peak into an
 * envelope and a gain, swaps the incoming samples for the delayed ones and applies the gain to
 * those. setMaxBlockSize has to run before any limiting, since it allocates peakTrack. Envelope,
 * followers, ring position and the automatic release time carry over from block to block.
 */
#include "dsp/FXLimiter.h"

#include <algorithm>
#include <cmath>

#include "CORE/CoreSampleVector.h"

namespace {
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kDbPerNeper = 8.685889638065037;

// Half-life coefficient exp(-ln 2 / (ms * 0.001 * fs)).
double halfLife(double ms, double fs) { return std::exp(-kLn2 / (ms * 0.001 * fs)); }

// Safety stage: a follower of the absolute sample that divides what exceeds 1.
inline float safety(float s, float& follower) {
    // After this step the follower is never below the absolute sample, so the quotient stays
    // within +-1: from rest, a sample of 1.5 sets it to 1.5 and comes out as 1. The 1e-24 keeps a
    // decaying follower out of the denormal range.
    const float a = std::fabs(s);
    if (a > follower)
        follower = a;
    else
        follower =
            static_cast<float>(static_cast<double>(follower) + 1e-24 + static_cast<double>(a - follower) * 0.0001);
    return follower > 1.0f ? s / follower : s;
}
}  // namespace

FXLimiter::FXLimiter() {
    autoFallCoef = static_cast<float>(std::min(1.0, 1.0 - std::pow(0.01, 1.0 / (50.0 * 44100.0 * 0.001))));
    computeCoefficients();
    windowLength = kInitialWindowFrames;
    peakRing = allocZeroedFloats(windowLength + 1);
    lookAheadDelay.setSampleRate(44100.0f);
    lookAheadDelay.setDelaySamples(windowLength);
}

FXLimiter::~FXLimiter() {
    freeFloatBuffer(peakRing);
    freeFloatBuffer(peakTrack);
}

void FXLimiter::computeCoefficients() {
    const double fs = sampleRate;
    // Attack is the share of the distance covered in a frame, release the share kept: at 44.1 kHz,
    // 1 ms gives about 0.0156 and 50 ms about 0.99969.
    attackCoef = attackMs == 0.0f ? 1.0f : static_cast<float>(1.0 - halfLife(attackMs, fs));
    releaseCoef = releaseMs == 0.0f ? 1.0f : static_cast<float>(halfLife(releaseMs, fs));
    // Makes the gain curve meet unity at the threshold, where threshold^(slope - 1) times this is
    // 1.
    kneeGain = std::pow(threshold, 1.0f - slope);
    outputScale = (1.0f / kneeGain + 1.0f) * 0.5f;
    unityGain = 1.0f;
}

void FXLimiter::setSampleRate(float hz) {
    sampleRate = hz;
    computeCoefficients();
    // The delay is rescaled once from the window's length, at the rate that
    // length was set at: its length at a rate never depends on the rates before.
    lookAheadDelay.setSampleRate(windowRate);
    lookAheadDelay.setDelaySamples(windowLength);
    lookAheadDelay.setSampleRate(hz);
}

void FXLimiter::reset() {
    lookAheadDelay.clear();
    if (peakRing) clearFloats(peakRing, windowLength + 1);
    envelope = 1.0f;
    lastGain = 1.0f;
}

void FXLimiter::setMaxBlockSize(int frames) {
    windowPeak = 0.0f;
    reallocZeroedFloats(&peakTrack, frames);
}

void FXLimiter::setLookAheadMs(float ms) {
    // 5 ms at 44.1 kHz gives 221.5, cut to 221 frames; a NaN fails the comparisons below and
    // becomes 1.
    const double length = static_cast<double>(ms) * 0.001 * sampleRate + 1.0;
    // At least one frame, so the ring and the delay always have a length.
    windowLength = length >= 1.0 && length < 1e9 ? static_cast<int>(length) : 1;
    windowRate = sampleRate;
    reallocZeroedFloats(&peakRing, windowLength + 1);
    ringPos = 0;
    lookAheadDelay.setDelaySamples(windowLength);
}

void FXLimiter::setParameter(int id, float value) {
    switch (id) {
    case kParamReleaseMs: releaseMs = value; break;
    case kParamOutputTrim: outputTrim = value; break;
    case kParamPassThrough:
        passThrough = value >= 0.5f;
        if (passThrough) lastGain = 1.0f;
        break;
    default: break;
    }
    computeCoefficients();
}

float FXLimiter::autoReleaseTargetMs(float g) {
    const float reduction = static_cast<float>(std::log(g) * kDbPerNeper);
    // A reduction of 12 dB gives u = v = 0.5, so the bracket is 1 - 3.5 / 4 = 0.125 and the time
    // 82.35 ms: short for light limiting, climbing steeply towards 24 dB.
    const float u = std::clamp(reduction / -24.0f, 0.0f, 1.0f);
    const float v = 1.0f - u;
    return (1.0f - 7.0f * v / (6.0f * v + 1.0f)) * 650.0f + 0.1f + 1.0f;
}

void FXLimiter::updateWindow(const float* left, const float* right, int frames) {
    if (peakAbs(left, frames) < 1e-12f && peakAbs(right, frames) < 1e-12f &&
        maxValue(peakRing, windowLength) < 1e-12f) {
        clearFloats(peakTrack, frames);
        return;
    }
    // Members in locals: the sample stores below could otherwise alias them.
    float* const ring = peakRing;
    float* const track = peakTrack;
    const int length = windowLength;
    int pos = ringPos, countdown = rescanCountdown;
    float peak = windowPeak;
    for (int i = 0; i < frames; ++i) {
        const float x = std::max(left[i], right[i]);
        ring[pos] = x;
        if (++pos >= length) pos = 0;
        // The whole ring is scanned only when the countdown runs out. A new peak restarts it at
        // the window's length, so with 221 frames the scan falls on the frame that overwrites that
        // peak.
        if (--countdown <= 0) {
            peak = maxValue(ring, length);
            countdown = length;
        }
        // Stored ahead of the comparison, so a new peak shows from the next frame on unless this
        // frame rescanned.
        track[i] = peak;
        if (x > peak) {
            peak = x;
            countdown = length;
        }
    }
    ringPos = pos;
    rescanCountdown = countdown;
    windowPeak = peak;
}

void FXLimiter::computePeakTrack(float* left, float* right, int frames) { updateWindow(left, right, frames); }

void FXLimiter::processPassThrough(float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        peakRing[ringPos] = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (++ringPos >= windowLength) ringPos = 0;
        lookAheadDelay.processFrame(left + i, right + i);
    }
    windowPeak = 0.0f;
}

void FXLimiter::process(float* left, float* right, int frames) {
    if (passThrough) {
        processPassThrough(left, right, frames);
        return;
    }
    // Has to finish before the loop, which overwrites the input with delayed samples.
    updateWindow(left, right, frames);
    const float scale = outputTrim * outputScale;
    const bool autoRelease = releaseMs <= 1.0f;
    const double fs = sampleRate;
    const float exponent = slope - 1.0f;
    const float attack = attackCoef, limit = threshold, knee = kneeGain, unity = unityGain;
    const float rise = autoRiseCoef, fall = autoFallCoef;
    const float* const track = peakTrack;
    // Members in locals: the sample stores below could otherwise alias them.
    float env = envelope, release = releaseCoef, autoMs = autoReleaseMs;
    float fLeft = followerLeft, fRight = followerRight, gain = lastGain;
    for (int i = 0; i < frames; ++i) {
        const float p = track[i];
        const float moved = p > env ? env + (p - env) * attack : p + (env - p) * release;
        env = static_cast<float>(static_cast<double>(moved) + 1e-19);
        // An envelope of 2 gives 2^-0.9999, about 0.50003, so a sample of 2 becomes about 1.00007
        // and the safety stage takes off the rest.
        const float g = env > limit ? std::pow(env, exponent) * knee : unity;

        lookAheadDelay.processFrame(left + i, right + i);

        if (autoRelease && g != 0.0f) {
            const float target = autoReleaseTargetMs(g);
            const float share = target > autoMs ? rise : fall;
            autoMs = static_cast<float>(static_cast<double>(autoMs + (target - autoMs) * share) + 1e-19);
            // Used from the next frame on, as this frame's envelope is already done.
            release = static_cast<float>(halfLife(autoMs, fs));
        }

        left[i] = safety(left[i] * g, fLeft) * scale;
        right[i] = safety(right[i] * g, fRight) * scale;
        gain = g;
    }
    envelope = env;
    releaseCoef = release;
    autoReleaseMs = autoMs;
    followerLeft = fLeft;
    followerRight = fRight;
    lastGain = gain;
}
