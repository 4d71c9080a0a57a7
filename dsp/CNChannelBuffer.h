// A set of equally long float channels, each a separate aligned buffer.
// Not thread-safe; the lock is there for users that share a buffer.
#pragma once
#include <cstdint>
#include <new>

#include "CORE/CoreSampleVector.h"
#include "CORE/CoreThreads.h"
#include "dsp/FXBase.h"

namespace Halyard {

class CNChannelBuffer {
public:
    CNChannelBuffer() { lock.create(); }
    virtual ~CNChannelBuffer() {
        release();
        lock.destroy();
    }
    CNChannelBuffer(const CNChannelBuffer&) = delete;
    CNChannelBuffer& operator=(const CNChannelBuffer&) = delete;

    // Frees the old channels, then allocates `count` zeroed channels of
    // `length` floats (without zeroed, their contents as allocated). When
    // memory is short the buffer is left empty (no table, 0 channels, 0
    // frames); with 0 channels only the length is kept.
    void resize(unsigned length, unsigned count, bool zeroed = true) {
        release();
        if (length > static_cast<unsigned>(INT32_MAX)) return;
        if (count > 0) {
            float** table = new (std::nothrow) float*[count]();
            if (!table) return;
            channels = table;
            channelCount = count;
            for (unsigned c = 0; c < count; ++c) {
                if (length == 0) continue;
                channels[c] =
                    zeroed ? allocZeroedFloats(static_cast<int>(length)) : allocFloats(static_cast<int>(length));
                if (!channels[c]) {
                    release();
                    return;
                }
            }
        }
        frames = static_cast<int32_t>(length);
    }

    // Zeroes every channel over the frame count.
    void clear() {
        if (!channels) return;
        for (uint64_t c = 0; c < channelCount; ++c) clearFloats(channels[c], frames);
    }

    // Frees every channel and the table: 0 channels, 0 frames.
    void release() {
        if (channels) {
            for (uint64_t c = 0; c < channelCount; ++c) freeFloatBuffer(channels[c]);
            delete[] channels;
        }
        channels = nullptr;
        channelCount = 0;
        frames = 0;
    }

    // Zeroes `count` samples from `start` in every channel, cut at the end.
    void clearRange(int start, int count);
    // Zeroes the first min(frames, n) samples of every channel.
    void clearFirst(int n);
    // Copies n samples of source i into channel i for i below both counts.
    void write(const float* const* source, uint64_t sourceCount, int n);
    // Copies n samples of channel i into destination i for i below both counts.
    void read(float* const* destination, uint64_t destinationCount, int n) const;

    // The lock without waiting: true when taken (also when this thread holds it already).
    bool tryLock() { return lock.tryEnter(); }
    void unlock() { lock.leave(); }

    float** channels = nullptr;
    uint64_t channelCount = 0;
    int32_t frames = 0;
    CCriticalSection lock;
};

}  // namespace Halyard
