// Base class of every effect engine, and the float work-buffer routines.
#pragma once

#include "CORE/CoreThreads.h"

// One block of non-interleaved stereo audio; the frame count travels beside it.
struct StereoBuffers {
    float* left;
    float* right;
};

// count zero-filled, vendor-aligned floats; null when count < 1 or memory is short.
float* allocZeroedFloats(int count);
// The same, its contents left as the allocator gives them.
float* allocFloats(int count);
// Releases a buffer of allocZeroedFloats or allocFloats; null is ignored.
void freeFloatBuffer(float* p);
// Stores a new zero-filled buffer of count floats in *slot (null when
// count < 1), then releases the old one. Contents are not carried over.
void reallocZeroedFloats(float** slot, int count);
// Largest of n values; -99 for an empty block or a null pointer.
float maxValue(const float* p, int n);
// Peak magnitude of n values; 9999 for an empty block or a null pointer.
float peakAbs(const float* p, int n);
// Releases a C-runtime block and nulls the slot; a null slot content is left.
void freeAndNull(void** slot);

namespace libFX {

class CFXBase {
public:
    CFXBase() = default;
    CFXBase(const CFXBase& other) { *this = other; }
    CFXBase& operator=(const CFXBase& other);
    virtual ~CFXBase() = default;
    virtual void process(const StereoBuffers& in, StereoBuffers& out, int frames);
    virtual void setSampleRate(float hz);
    virtual float getSampleRate();
    virtual void setTempo(float bpm);
    virtual float getTempo();
    virtual void setParameter(int index, float value);
    virtual void reset();
    // Counts consecutive frames whose samples all lie within +-1e-10; a loud
    // frame restarts the count and ends the scan of the block.
    virtual void detectSilence(const StereoBuffers& in, int frames);
    virtual void setSilenceHold(int frames);
    virtual bool isActive();
    virtual void resetSilence();
    virtual void setBypass(bool on);
    virtual bool getBypass();
    virtual void setMaxBlockSize(int frames);

protected:
    bool bypass = false;
    float tempo = 120.0f;
    // Set by the host, read by parameter handlers on other threads.
    Relaxed<float> sampleRate{44100.0f};
    int silenceHold = 0;
    int silentFrames = 0;
    int maxBlockSize = 512;
};

}  // namespace libFX
