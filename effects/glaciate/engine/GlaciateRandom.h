// The module's one random sequence (linear congruential, 15-bit outputs). Each
// spectral frame loads the state once and stores it back once, so frames of
// different engines never tear the value.
#pragma once
#include <atomic>
#include <cstdint>

namespace Glaciate {

std::atomic<uint32_t>& randomState();

// Advances a local copy of the state and returns the next output 0..32767.
inline int nextRandom(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

// The state `count` draws later, by squaring the step.
inline uint32_t skipRandom(uint32_t state, uint32_t count) {
    uint32_t m = 1103515245u, a = 12345u;
    while (count) {
        if (count & 1u) state = state * m + a;
        a = a * m + a;
        m *= m;
        count >>= 1;
    }
    return state;
}

}  // namespace Glaciate
