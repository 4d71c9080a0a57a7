// A CFXBlurwarp in a private home, tone and noise makers, a tone meter and a
// block runner.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "effects/blurwarp/CFXBlurwarp.h"
#include "tests/support/test_support.h"

namespace blurwarp_test {

using Blurwarp::CFXBlurwarp;

inline std::vector<float> tone(double hz, double rate, size_t n, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

inline std::vector<float> noise(size_t n, unsigned seed = 1) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) v = d(g);
    return x;
}

// Level in dB of one frequency over [start, start + length), Blackman-Harris windowed.
inline double levelDb(const std::vector<float>& x, size_t start, size_t length, double hz, double rate) {
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double t = double(i) / double(length - 1);
        const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * t) + 0.14128 * std::cos(4 * M_PI * t) -
                         0.01168 * std::cos(6 * M_PI * t);
        const double a = 2.0 * M_PI * hz * double(start + i) / rate;
        re += x[start + i] * w * std::cos(a);
        im += x[start + i] * w * std::sin(a);
        sum += w;
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / sum + 1e-30);
}

class BlurwarpTest : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXBlurwarp> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXBlurwarp>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static void set(CFXBlurwarp& fx, int index, float value) { fx.getParameter(index)->setValue(value); }
    static float value(CFXBlurwarp& fx, int index) { return fx.getParameter(index)->getValue(); }

    // The same signal on both channels, in blocks; the left output.
    static std::vector<float> run(CFXBlurwarp& fx, const std::vector<float>& in, int block) {
        std::vector<float> l = in, r = in;
        for (size_t at = 0; at < in.size(); at += size_t(block)) {
            const int n = int(std::min(in.size() - at, size_t(block)));
            StereoBuffers b{l.data() + at, r.data() + at};
            fx.process(b, b, nullptr, n);
        }
        return l;
    }
};

}  // namespace blurwarp_test
