/*
 * Mixes stereo input to mono in a ring and hands out frames from inside the push itself. deliver
 * works from the write position, so it runs only after the sample has been stored and the position
 * moved on.
 */
#include "effects/shared/AnalyserStream.h"

#include <algorithm>

namespace Velum {

void AnalyserStream::clear() { *this = AnalyserStream(); }

void AnalyserStream::pushStereo(const float* left, const float* right, int32_t count) {
    if (!left || !right || count <= 0 || !ringStart || ringEnd <= ringStart) return;
    // A write position outside the ring, null included, restarts at the ring's beginning.
    if (writePosition < ringStart || writePosition >= ringEnd) writePosition = ringStart;
    for (int32_t i = 0; i < count; ++i) {
        *writePosition = (left[i] + right[i]) * 0.5f;
        if (++writePosition == ringEnd) writePosition = ringStart;
        if (samplesPerDelivery > 0 && ++sampleCounter >= samplesPerDelivery) {
            deliver();
            sampleCounter = 0;
        }
    }
}

void AnalyserStream::deliver() {
    if (!frameBuffer || frameLength <= 0) return;
    const int64_t ring = ringEnd - ringStart;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(ring, frameLength));
    if (copyMode == kTimeOrder) {
        // The n newest samples end just before the write position.
        int64_t from = (writePosition - ringStart) - n;
        // With a ring of 8, n = 4 and the write position at 2, from goes from -2 to 6; tail is 2,
        // so samples 6, 7 and then 0, 1 are copied.
        if (from < 0) from += ring;
        const int32_t tail = static_cast<int32_t>(std::min<int64_t>(ring - from, n));
        std::copy(ringStart + from, ringStart + from + tail, frameBuffer);
        std::copy(ringStart, ringStart + (n - tail), frameBuffer + tail);
    } else {
        std::copy(ringStart, ringStart + n, frameBuffer);
    }
    if (callback) callback->onStreamData(this, frameBuffer, n);
}

}  // namespace Velum
