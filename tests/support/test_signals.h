// Deterministic test signals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The lag in 0 .. maxLag at which out correlates best with in, summed over
// out[from ..]; from must be at least maxLag.
inline int peakLag(const std::vector<float>& in, const std::vector<float>& out, int maxLag, size_t from) {
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double s = 0.0;
        for (size_t i = from; i < out.size(); ++i) s += double(in[i - size_t(lag)]) * double(out[i]);
        if (s > bestValue) {
            bestValue = s;
            best = lag;
        }
    }
    return best;
}

}  // namespace qor_test
