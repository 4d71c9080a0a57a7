// Look-ahead peak limiter for the plug-in's stereo output.
//
// Detection: each frame the larger of the two samples enters a window as long
// as the look-ahead (5 ms at 44.1 kHz until setLookAheadMs says otherwise); the
// window's peak drives an envelope, and the signal runs through a delay of the
// same length, so the gain for a peak is in place when the peak comes out.
//
// Threshold 1.0 (0 dBFS) with a slope of 0.0001: above it the gain is
// env^(slope - 1) * threshold^(1 - slope), close to threshold / env.
//
// Attack: the envelope rises towards a higher peak with a 1 ms half-life.
// Release: it falls with the release parameter's half-life in ms. At 1.0 ms or
// less the release is automatic: its time follows autoReleaseTargetMs of the
// gain (1.1 ms without reduction to 651.1 ms at 24 dB), taken up at once when
// the target rises and approached over about 50 ms (99 % at 44.1 kHz) when it
// falls.
//
// Safety follower: after the gain, each channel's follower jumps to a larger
// absolute sample and decays towards smaller ones by 0.0001 of the distance a
// frame; while it is above 1 the sample is divided by it, so nothing leaves
// above full scale before the output trim and the make-up scale
// (1 / knee gain + 1) / 2.
#pragma once
#include "dsp/DelayLines.h"

class FXLimiter {
public:
    // The ids setParameter takes; others are ignored.
    enum Parameter : int {
        kParamReleaseMs = 3,    // release half-life in ms, automatic at 1.0 or less
        kParamOutputTrim = 4,   // linear gain after the safety stage
        kParamPassThrough = 5,  // 0.5 or more: delay only, no limiting
    };
    // The window and look-ahead before setLookAheadMs: 5 ms at 44.1 kHz.
    static constexpr double kInitialWindowSeconds = 0.005;
    static constexpr int kInitialWindowFrames = static_cast<int>(44100.0 * kInitialWindowSeconds + 1.0);

    FXLimiter();
    ~FXLimiter();
    FXLimiter(const FXLimiter&) = delete;
    FXLimiter& operator=(const FXLimiter&) = delete;

    virtual void setSampleRate(float hz);
    // Clears the delay and the peak window; envelope and lastGain back to 1.
    virtual void reset();
    virtual void setMaxBlockSize(int frames);

    void setLookAheadMs(float ms);
    // Length of the look-ahead delay in frames: the latency the limiter adds.
    int getLookAheadSamples() { return lookAheadDelay.getDelaySamples(); }
    void setParameter(int id, float value);
    // Limits the block in place; frames never above the last setMaxBlockSize.
    void process(float* left, float* right, int frames);
    // Fills the per-frame window peaks and advances the window only.
    void computePeakTrack(float* left, float* right, int frames);

    // Automatic release time in ms for a gain of g (1.1 ms at no reduction).
    static float autoReleaseTargetMs(float g);

    float lastGain = 1.0f;  // gain of the last processed frame, for the meter

private:
    friend struct FXLimiterTestAccess;
    void computeCoefficients();
    void updateWindow(const float* left, const float* right, int frames);
    void processPassThrough(float* left, float* right, int frames);

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float threshold = 1.0f;
    float slope = 0.0001f;
    float attackMs = 1.0f;
    float releaseMs = 50.0f;
    float outputTrim = 1.0f;
    float envelope = 0.0f;
    float unityGain = 1.0f;
    float kneeGain = 1.0f;
    float* peakRing = nullptr;
    int ringPos = 0;
    int windowLength = kInitialWindowFrames;
    float windowRate = 44100.0f;  // the rate the window's length was set at
    bool passThrough = false;
    DSP::DELAY::CSimpleStereoDelay lookAheadDelay;
    float outputScale = 1.0f;
    float windowPeak = 0.0f;
    float* peakTrack = nullptr;
    float followerLeft = 0.0f;
    float followerRight = 0.0f;
    int rescanCountdown = 0;
    float autoReleaseMs = 0.0f;
    float autoRiseCoef = 1.0f;
    float autoFallCoef = 0.0f;
    float sampleRate = 44100.0f;
};
