// Look-ahead peak limiter for the plug-in's stereo output.
#pragma once
#include "dsp/DelayLines.h"

class FXLimiter {
public:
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
    // 3 release ms (automatic at 1.0 or less), 4 output trim, 5 pass-through.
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
    int windowLength = 221;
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
