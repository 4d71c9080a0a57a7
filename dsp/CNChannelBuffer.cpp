/*
 * Clears and copies float channels held behind an array of channel pointers. Without that array
 * the methods return at once, and lengths are capped at frames so that no channel is overrun.
 */
#include "dsp/CNChannelBuffer.h"

#include <algorithm>

namespace Halyard {

void CNChannelBuffer::clearRange(int start, int count) {
    if (!channels || count < 1) return;
    const int s = std::clamp(start, 0, frames);
    // Comparing with the room left avoids overflow in s + count: with 100 frames, start 90 and
    // count 50 clear 10.
    const int c = count > frames - s ? frames - s : count;
    for (uint64_t i = 0; i < channelCount; ++i) clearFloats(channels[i] + s, c);
}

void CNChannelBuffer::clearFirst(int n) {
    if (!channels) return;
    const int c = std::min(frames, n);
    for (uint64_t i = 0; i < channelCount; ++i) clearFloats(channels[i], c);
}

// Copies hold at the channel length so that a long count cannot overrun.
void CNChannelBuffer::write(const float* const* source, uint64_t sourceCount, int n) {
    if (!channels || !source) return;
    // Channels beyond the smaller count are left as they are.
    const uint64_t count = std::min(sourceCount, channelCount);
    for (uint64_t i = 0; i < count; ++i) vectorOpA(source[i], channels[i], std::min(n, frames));
}

void CNChannelBuffer::read(float* const* destination, uint64_t destinationCount, int n) const {
    if (!channels || !destination) return;
    const uint64_t count = std::min(destinationCount, channelCount);
    for (uint64_t i = 0; i < count; ++i) vectorOpA(channels[i], destination[i], std::min(n, frames));
}

}  // namespace Halyard
