// Storage swaps that keep the old buffer when a new one cannot be had, and the
// relaxed-atomic value used for settings written by other threads.
#pragma once
#include <atomic>
#include <utility>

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

// A value one thread sets and another reads, with no ordering beyond itself.
template <typename T>
class Relaxed {
public:
    Relaxed(T v = T()) : value(v) {}
    Relaxed(const Relaxed&) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    Relaxed& operator=(T v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    // Returns the value and leaves `replacement` in its place.
    T exchange(T replacement) { return value.exchange(replacement, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

}  // namespace Glaciate
