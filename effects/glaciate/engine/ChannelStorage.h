// Storage swaps that keep the old buffer when a new one cannot be had.
#pragma once
#include <utility>

#include "CORE/CoreThreads.h"
#include "halyard/CNChannelBuffer.h"

namespace Glaciate {

// Gives target `count` zeroed channels of `length` floats. When memory is
// short target keeps its channels and contents and the result is false.
inline bool replaceChannels(Halyard::CNChannelBuffer& target, unsigned length, unsigned count) {
    Halyard::CNChannelBuffer fresh;
    fresh.resize(length, count);
    if (count > 0 && length > 0 && !fresh.channels) return false;
    // The old storage leaves with `fresh`.
    std::swap(target.channels, fresh.channels);
    std::swap(target.channelCount, fresh.channelCount);
    std::swap(target.frames, fresh.frames);
    return true;
}

}  // namespace Glaciate
