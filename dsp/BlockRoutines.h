// Stand-alone routines on blocks of float audio: ramped mixing, fractional
// delays, magnitude scans and a stereo correlation meter.
#pragma once
#include "dsp/FXBase.h"

// Click-free switch between two signals; current follows target inside the mixers.
struct GainRamp {
    float target = 1.0f;
    float current = 1.0f;
    void init() { target = current = 1.0f; }
    void setTarget(float value) { target = value; }
};

// Each frame moves current 0.5 % of the way to target (while they differ by
// 1e-6 or more), then mixes with g = current; dst is overwritten.
// dst := dst * g + src * (1 - g)
void mixRampLinear(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames);
// dst := dst * clamp(2g) + src * clamp(2(1 - g)): both at full level at g = 0.5.
void mixRampDualHalf(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames);
// As mixRampLinear, but the source is subtracted on the left channel.
void mixRampLinearInvertLeft(GainRamp& ramp, StereoBuffers& dst, const StereoBuffers& src, int frames);

// Linear-interpolating delay of delay + 1 samples on a ring of length + 1
// floats whose entry 0 mirrors entry length; writeIndex runs 1..length.
// Negative delays act as 0 and delays above length as length.
void fractionalDelayMono(const float* in, float* out, float delay, float* ring, int length, int* writeIndex,
                         int frames);

// Caller-owned ring records: the mono fields serve processClamped, the
// stereo fields processStereo; both share length.
struct FractionalDelay {
    float* ring = nullptr;
    int length = 0;
    int writeIndex = 1;
    float* ringLeft = nullptr;
    float* ringRight = nullptr;
    int writeIndexLeft = 1;
    int writeIndexRight = 1;

    // A delay above length acts as length - 1, a negative one as 0.
    void processClamped(const float* in, float* out, float delay, int frames);
    // Left over the whole block, then right; a null ring is skipped.
    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, float delayLeft,
                       float delayRight, int frames);
};

// Magnitude of the largest sample; *index := its first position.
float peakWithIndex(const float* values, int n, int* index);
// Smallest value; 9999 for an empty block.
float minValue(const float* values, int n);
// Largest magnitude; 0 for an empty block.
float peakMagnitude(const float* values, int n);
// *minOut, *maxOut := smallest and largest magnitude; returns the largest.
float minMaxMagnitude(const float* values, int n, float* minOut, float* maxOut);

struct FloatArray {
    float* data = nullptr;
    int count = 0;
    void resize(int n);
    void release();
};

// Mean correlation of the stereo windows completed per call, in [-1, 1].
struct CorrelationMeter {
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    int frames = 0;
    int filled = 0;
    float* windowLeft = nullptr;
    float* windowRight = nullptr;
    int windowLength = 0;
    float lastResult = 0.0f;
    FloatArray workLeft;
    FloatArray workRight;

    float process();
};
