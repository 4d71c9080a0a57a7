// A CFXBlurwarp in a private home, tone and noise makers and a block runner.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/stereo_blocks.h"
#include "tests/support/test_support.h"

namespace blurwarp_test {

using Blurwarp::CFXBlurwarp;
using qor_test::levelDb;
using qor_test::set;
using qor_test::value;

// Makes deterministic test signals and runs them through a CFXBlurwarp in blocks. BlurwarpTest
// builds the effect with its block size and rate set, then run copies the input to both channels
// and returns the left output, as long as the input. Effect state carries over between runs unless
// a test resets it.
inline std::vector<float> tone(double hz, double rate, size_t n, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

// The same seed gives the same samples, so two effects can be fed identical input and compared
// exactly.
inline std::vector<float> noise(size_t n, unsigned seed = 1) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) v = d(g);
    return x;
}

class BlurwarpTest : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXBlurwarp> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXBlurwarp>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }

    // The same signal on both channels, in blocks; the left output.
    static std::vector<float> run(CFXBlurwarp& fx, const std::vector<float>& in, int block) {
        std::vector<float> l = in, r = in;
        for (size_t at = 0; at < in.size(); at += size_t(block)) {
            // The last block is shorter when the block length does not divide the input.
            const int n = int(std::min(in.size() - at, size_t(block)));
            // Input and output share these buffers, so process works in place.
            StereoBuffers b{l.data() + at, r.data() + at};
            fx.process(b, b, nullptr, n);
        }
        return l;
    }
};

}  // namespace blurwarp_test
