// Signals, block runners and spectra shared by the Tonelift test files.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "tests/support/stereo_blocks.h"

namespace tonelift_test {

constexpr double kPi = 3.14159265358979323846;

using Stereo = qor_test::StereoSignal;

inline Stereo noise(size_t n, float amp, uint32_t seed = 777) { return qor_test::stereoNoise(n, amp, seed); }

inline Stereo sine(size_t n, double hz, double rate, float amp) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) s.l[i] = s.r[i] = amp * float(std::sin(2.0 * kPi * hz * double(i) / rate));
    return s;
}

template <class Processor>
Stereo run(Processor& p, const Stereo& x, int block) {
    return qor_test::runBlocks(p, x, block);
}

template <class Processor>
void settle(Processor& p) {
    qor_test::settleBlock(p);
}

// |DFT| of x[from ..] at hz, Hann-windowed.
inline double dft(const std::vector<float>& x, size_t from, double hz, double rate) {
    const size_t n = x.size() - from;
    std::complex<double> sum(0.0, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
        sum += window * double(x[from + i]) * std::polar(1.0, -2.0 * kPi * hz * double(i) / rate);
    }
    return std::abs(sum);
}

// The frequency of the strongest DFT bin between lo and hi Hz, in steps of step Hz.
inline double strongest(const std::vector<float>& x, size_t from, double rate, double lo, double hi, double step) {
    double best = lo, bestValue = -1.0;
    for (double hz = lo; hz <= hi; hz += step) {
        const double v = dft(x, from, hz, rate);
        if (v > bestValue) {
            bestValue = v;
            best = hz;
        }
    }
    return best;
}

}  // namespace tonelift_test
