// Record ring of the freeze engine with its two readers: a pair of windowed
// grains around a movable read point, and a plain reader of contiguous frames
// for the spectral path. The engine drives the public fields directly.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "effects/glaciate/engine/ChannelStorage.h"
#include "dsp/CNChannelBuffer.h"

namespace Glaciate {

class libFXFreezingBuffer {
public:
    static constexpr int kSpareFrames = 8;

    static constexpr int kDefaultLength = 44100;

    // A cleared ring of `frames`; of one second for a length no ring can have
    // or when memory is short.
    explicit libFXFreezingBuffer(CCriticalSection* engineLock, int frames = kDefaultLength);
    virtual ~libFXFreezingBuffer() = default;
    libFXFreezingBuffer(const libFXFreezingBuffer&) = delete;
    libFXFreezingBuffer& operator=(const libFXFreezingBuffer&) = delete;

    // Under the lock: frames > 0 replace the ring by a cleared one of that
    // length (the same length keeps the ring); then the ring is cleared and the readers rewound. When the new
    // ring cannot be allocated nothing changes and the result is false.
    bool setRecordLength(int frames);
    // Clears the ring and rewinds both readers (the ring keeps its length).
    void clearAndRewind();
    // The same as the readers see it, in bounded time: the ring's end, which the
    // readers reach first, is cleared now, the rest ahead of the write index and
    // the read point as frames go through processGrains.
    void rewindClearingAhead();
    // Frames from the start of the ring still to be cleared; 0 once it is all clear.
    int unclearedFrames() const { return clearFront < clearEnd ? clearEnd - clearFront : 0; }
    // Records n input frames and writes n grain frames.
    void processGrains(const float* inL, const float* inR, float* outL, float* outR, int n);
    // Next n samples of the current spectral frame.
    void readFrame(float* outL, float* outR, int n);
    // Where the next n samples all lie past what was written (zeros): true, and
    // the reader moves on as readFrame would, writing nothing; else false and nothing moves.
    bool skipUnwrittenFrame(int n);
    // int(read position) - write index, never positive.
    int readOffset() const;
    // Window exponent for an overlap 0..1.
    static double windowExponent(float overlap);

    int32_t frameStart = -4096;
    int32_t frameCounter = 0;
    // Pages the input has not reached yet read as zeros without costing memory.
    ZeroPageChannels ring;
    int32_t ringLength = 0;
    int32_t writeIndex = 0;
    // Frames from the ring's start written since it was last cleared: beyond them it holds zeros.
    int32_t written = 0;
    double rate = 1.0;
    float overlap = 1.0f;
    int32_t frameLength = 4096;
    float pitchRatio = 1.0f;
    CCriticalSection* lock = nullptr;
    double readPosition = 0.0;
    bool grainGlide = false;
    float grainSize = 512.0f;
    float grainSizeTarget = 512.0f;
    double grainPhase = 512.0;
    double pitchRatioD = 1.0;
    double grainLength = 512.0;
    double halfGrain = 256.0;
    double inverseGrain = 1.0 / 512.0;
    // Set from any thread; taken at the start of the next grain chunk.
    Relaxed<bool> restart{false};
    bool rateSwitch = false;

private:
    void rewind();
    // Clears what this call's n frames can reach, or all that is left when the
    // readers could reach beyond what is cleared.
    void clearAhead(int n);
    static void clearFrames(ZeroPageChannels& b, int from, int to);
    // Frames [clearFront, clearEnd) may still hold what came before a rewind.
    int32_t clearFront = 0;
    int32_t clearEnd = 0;
    double grainSample(const float* channel, double d) const;
    // Whether every sample the grains of the next n frames read lies past what
    // was written, with the read point moving h a frame.
    bool readsOnlyUnwritten(int n, double h) const;
    // f(k, position, run, stored) for each run of the next n frame samples from
    // start and counter, which move on as the reader does.
    template <class F>
    void walkFrame(int32_t& start, int32_t& counter, int n, F&& f) const;
};

}  // namespace Glaciate
