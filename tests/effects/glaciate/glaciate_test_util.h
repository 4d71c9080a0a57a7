// Signals and measurements shared by the engine tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace glaciate_test {

// Full-scale white noise from a fixed seed; never exactly zero.
inline std::vector<float> noise(int n, uint32_t seed) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (static_cast<float>(seed >> 8) + 0.5f) / 8388608.0f - 1.0f;
    }
    return v;
}

inline std::vector<float> sine(int n, double hz, double amplitude = 0.5, double rate = 44100.0) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return v;
}

inline double rms(const float* p, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += double(p[i]) * p[i];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

// Power of one frequency over n samples (Goertzel).
inline double tonePower(const float* p, int n, double hz, double rate = 44100.0) {
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double s0 = p[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (double(n) * n);
}

// Normalised correlation of a[i] and b[i] over n samples.
inline double correlation(const float* a, const float* b, int n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

}  // namespace glaciate_test
