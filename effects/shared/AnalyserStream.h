// Collects a stereo stream as mono samples in a ring and hands the ring to a callback
// as one frame every so many samples. Its owner provides the ring and the frame buffer;
// pushStereo runs on the audio thread and allocates nothing.
#pragma once
#include <cstdint>

#include "velum/CDataStreamCallback.h"

namespace Velum {

struct AnalyserStream {
    enum CopyMode : int32_t {
        kRingOrder = 0,  // as the ring lies in memory
        kTimeOrder = 1,  // oldest sample first
    };

    // Everything zero.
    void clear();
    // Writes (left + right) / 2 per sample into the ring; each time the counter reaches
    // samplesPerDelivery, copies the ring into the frame buffer and delivers it.
    void pushStereo(const float* left, const float* right, int32_t count);

    int32_t samplesPerDelivery = 0;
    int32_t copyMode = kRingOrder;
    float* ringStart = nullptr;
    float* writePosition = nullptr;  // where the next sample goes
    float* ringEnd = nullptr;
    // Receives min(ring length, frameLength) samples; in time order the newest of them.
    float* frameBuffer = nullptr;
    int32_t frameLength = 0;
    int32_t sampleCounter = 0;
    CDataStreamCallback* callback = nullptr;

private:
    void deliver();
};

}  // namespace Velum
