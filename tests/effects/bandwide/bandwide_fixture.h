// Signals and block runners shared by the Bandwide test files.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "effects/bandwide/BandwideParameters.h"
#include "effects/bandwide/CBandwide.h"
#include "tests/support/stereo_blocks.h"

namespace bandwide_test {

using Stereo = qor_test::StereoSignal;

inline Stereo noise(size_t n, float amp, uint32_t seed = 12345) { return qor_test::stereoNoise(n, amp, seed); }

inline Stereo run(libFX::CBandwide& p, const Stereo& x, int block) { return qor_test::runBlocks(p, x, block); }

inline void settle(libFX::CBandwide& p) { qor_test::settleBlock(p); }

// |DFT| of x in dB at hz.
inline double dftDb(const std::vector<float>& x, double hz, double fs) {
    const double w = 2.0 * M_PI * hz / fs;
    std::complex<double> sum(0.0, 0.0);
    for (size_t i = 0; i < x.size(); ++i) sum += double(x[i]) * std::polar(1.0, -w * double(i));
    return 20.0 * std::log10(std::abs(sum));
}

}  // namespace bandwide_test
