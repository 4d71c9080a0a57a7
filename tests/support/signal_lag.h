// Where one signal lines up with another: the lag of the largest normalised
// cross-correlation within a window, for checking that a path delays by what
// it reports.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor_test {

struct Lag {
    int lag = 0;               // later[i + lag] matches earlier[i]
    double correlation = 0.0;  // normalised, 1 for a plain delay
};

// Searches lags from `from` to `to` inclusive over the samples both signals hold.
inline Lag bestLag(const std::vector<float>& earlier, const std::vector<float>& later, int from, int to) {
    Lag best{from, -2.0};
    for (int lag = from; lag <= to; ++lag) {
        double sum = 0.0, e2 = 0.0, l2 = 0.0;
        for (size_t i = 0; i < earlier.size(); ++i) {
            const long long j = (long long)i + lag;
            if (j < 0 || j >= (long long)later.size()) continue;
            const double a = earlier[i], b = later[size_t(j)];
            sum += a * b;
            e2 += a * a;
            l2 += b * b;
        }
        const double c = e2 > 0.0 && l2 > 0.0 ? sum / std::sqrt(e2 * l2) : 0.0;
        if (c > best.correlation) best = Lag{lag, c};
    }
    return best;
}

// White noise in -amplitude..amplitude from a fixed seed.
inline std::vector<float> whiteNoise(size_t frames, uint32_t seed, float amplitude = 0.5f) {
    std::vector<float> x(frames);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (float(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

}  // namespace qor_test
