// Storage swaps that keep the old buffer when a new one cannot be had.
#pragma once
#include <cstdint>
#include <utility>

#include "CORE/CoreThreads.h"
#include "dsp/CNChannelBuffer.h"
#include "dsp/ZeroPages.h"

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

// One or two channels on fresh zero pages (ZeroPages): the stretches no
// input reached cost no memory.
class ZeroPageChannels {
public:
    static constexpr unsigned kMaxChannels = 2;

    // `count` (1 or 2) channels of `length` zeros in place of the current
    // ones; false, and nothing changed, when the mapping cannot be had.
    bool replace(unsigned length, unsigned count);
    // Zeroes frames 0 .. n - 1 of every channel (n held to the length).
    void clearFront(int32_t n);

    // Null while there are none.
    float** channels = nullptr;
    int32_t frames = 0;
    unsigned channelCount = 0;

private:
    ZeroPages m_pages;
    float* m_table[kMaxChannels] = {};
};

}  // namespace Glaciate
