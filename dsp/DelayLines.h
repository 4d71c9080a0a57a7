// Integer-length delay lines that keep their time across sample-rate changes.
#pragma once
#include "dsp/FXBase.h"

namespace DSP {

// Common base of the sample-processing objects; no instances of its own.
class CDspBaseObject {};

namespace DELAY {

// A ring of 2 * delaySamples entries in which the read position runs
// delaySamples ahead of the write position. The buffer only grows.
class CMonoDelayBase : public CDspBaseObject {
public:
    CMonoDelayBase() = default;
    CMonoDelayBase(const CMonoDelayBase&) = delete;
    CMonoDelayBase& operator=(const CMonoDelayBase&) = delete;

    virtual void setSampleRate(float hz);
    virtual float getSampleRate();
    virtual void clear();
    virtual void processSampleHook(const float* in, float* out);
    virtual void processFrameHook(const float* inLeft, const float* inRight, float* outLeft, float* outRight);
    virtual void process(const float* in, float* out, int frames);
    virtual void processStereo(const StereoBuffers& in, StereoBuffers& out, int frames);
    virtual void processFrameInPlace(float* left, float* right);
    virtual void processSampleInPlace(float* sample);
    virtual void processInPlace(float* samples, int frames);
    virtual void processStereoInPlace(StereoBuffers& io, int frames);
    virtual int zeroQuery();
    virtual ~CMonoDelayBase();
    virtual void setDelayMs(float ms);
    // n is held at 1 or more.
    virtual void setDelaySamples(int n);
    virtual int getDelaySamples();
    virtual int getDelayMs();

protected:
    float sampleRate = 44100.0f;
    float* buffer = nullptr;
    float* readPos = nullptr;
    float* writePos = nullptr;
    float* ringEnd = nullptr;
    int allocCount = 0;
    int delaySamples = 0;
    int capacity = 0;
    float delayMs = 0.0f;
};

class CSimpleMonoDelay : public CMonoDelayBase {
public:
    void process(const float* in, float* out, int frames) override;
    // One sample through the delay; 0 while the line has no storage.
    virtual float processSample(float x) {
        // Positions are read before the store, which could otherwise alias them.
        float* const start = buffer;
        float* const end = ringEnd;
        float* w = writePos;
        float* r = readPos;
        if (!start) return 0.0f;
        *w = x;
        const float y = *r;
        writePos = ++w >= end ? start : w;
        readPos = ++r >= end ? start : r;
        return y;
    }
    virtual void processBlockInPlace(float* samples, int frames);
    // Stores samples without reading; only the write position moves.
    virtual void write(const float* samples, int frames);
};

class CStereoDelayBase {
public:
    CStereoDelayBase() = default;
    CStereoDelayBase(const CStereoDelayBase&) = delete;
    CStereoDelayBase& operator=(const CStereoDelayBase&) = delete;

    virtual ~CStereoDelayBase() = default;
    // Whole samples of ms at the current rate, without the mono line's + 1.
    virtual void setDelayMs(float ms);
    virtual void setDelaySamples(int n);
    virtual void setSampleRate(float hz);
    virtual float getSampleRate();
    virtual int getDelaySamples();
    virtual void clear();

protected:
    float sampleRate = 44100.0f;
    CSimpleMonoDelay left;
    CSimpleMonoDelay right;
};

class CSimpleStereoDelay : public CStereoDelayBase {
public:
    // in and out may be the same buffers.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) {
        for (int i = 0; i < frames; ++i) {
            out.left[i] = left.processSample(in.left[i]);
            out.right[i] = right.processSample(in.right[i]);
        }
    }
    void processFrame(float* l, float* r) {
        *l = left.processSample(*l);
        *r = right.processSample(*r);
    }
};

}  // namespace DELAY
}  // namespace DSP
