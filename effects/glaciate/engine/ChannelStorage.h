// Storage swaps that keep the old buffer when a new one cannot be had.
#pragma once
#include <ipps.h>

#include <cstdint>
#include <new>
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

// As replaceChannels, for channels always written before they are read: their
// contents start undefined.
inline bool replaceChannelsUnset(Halyard::CNChannelBuffer& target, unsigned length, unsigned count) {
    if (length < 1 || length > unsigned(INT32_MAX)) return replaceChannels(target, length, count);
    Halyard::CNChannelBuffer fresh;
    fresh.channels = new (std::nothrow) float*[count]();
    if (count > 0 && !fresh.channels) return false;
    fresh.channelCount = count;
    fresh.frames = int32_t(length);
    for (unsigned c = 0; c < count; ++c)
        if (!(fresh.channels[c] = ippsMalloc_32f(int(length)))) return false;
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
