// Deterministic test signals.
#pragma once
#include <cstdint>

namespace qor_test {

// White noise in -1 .. 1 from a linear congruential generator.
struct TestNoise {
    uint32_t seed;
    explicit TestNoise(uint32_t start) : seed(start) {}
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 8388608.0f - 1.0f;
    }
};

}  // namespace qor_test
