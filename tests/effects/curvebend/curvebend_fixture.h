// Engines and effects set up as the module makes them, signals, and the
// measurements several tests share.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CurvebendParameters.h"
#include "effects/curvebend/libFXCurvebend.h"
#include "tests/support/test_support.h"

namespace curvebend_test {

using Curvebend::CFXCurvebend;
using libFX::libFXCurvebend;

// The engine with every row's default, as the effect gives them, and its tables.
inline std::unique_ptr<libFXCurvebend> makeEngine(float rate = 44100.0f, int block = 512) {
    auto engine = std::make_unique<libFXCurvebend>();
    engine->setMaxBlockSize(block);
    engine->setSampleRate(rate);
    for (int i = 0; i < Curvebend::kParameterCount; ++i)
        engine->setParameter(i, Curvebend::kCurvebendParameters[size_t(i)].defaultValue);
    engine->rebuildTables();
    engine->reset();
    return engine;
}

// Replaces a curve by a start value and (time in ms, value) points.
inline void setCurve(libFX::CFixedTimeNPoint& curve, float start, const std::vector<std::pair<double, float>>& points) {
    curve.removeAllPoints();
    curve.setStartValue(start, true);
    for (const auto& p : points) curve.insertPoint(-1, EnvelopePoint(p.first, p.second, 0.0f, 1));
}

// Uniform noise in -amplitude .. amplitude.
inline std::vector<float> noise(size_t n, uint32_t seed, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (float(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline std::vector<float> sine(size_t n, double hz, double rate, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

// The lag in 0 .. maxLag at which out correlates best with in.
inline int peakLag(const std::vector<float>& in, const std::vector<float>& out, int maxLag, size_t from = 2000) {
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

inline double rms(const std::vector<float>& x, size_t from) {
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i) s += double(x[i]) * double(x[i]);
    return std::sqrt(s / double(x.size() - from));
}

// Runs both channels of a signal through the engine in blocks; answers the left output.
inline std::vector<float> runEngine(libFXCurvebend& engine, const std::vector<float>& left,
                                    const std::vector<float>& right, int block,
                                    std::vector<float>* rightOut = nullptr) {
    std::vector<float> inL = left, inR = right, outL(left.size()), outR(left.size());
    for (size_t done = 0; done < left.size(); done += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), left.size() - done));
        StereoBuffers in{inL.data() + done, inR.data() + done}, out{outL.data() + done, outR.data() + done};
        engine.process(in, out, n);
    }
    if (rightOut) *rightOut = outR;
    return outL;
}

// W(u) = 11u / (10u + 1) and its inverse, the warp of the transfer tables.
inline double warp(double u) { return 11.0 * u / (10.0 * u + 1.0); }
inline double unwarp(double v) { return v / (11.0 - 10.0 * v); }

class CurvebendEffectTest : public qor_test::HomeTest {
protected:
    std::unique_ptr<CFXCurvebend> makeEffect(float rate = 44100.0f, int block = 512) {
        auto fx = std::make_unique<CFXCurvebend>();
        fx->setBlockSize(block);
        fx->setSampleRate(rate);
        return fx;
    }
    static Halyard::ParameterProperty* parameter(CFXCurvebend& fx, int row) { return fx.getParameter(row); }
    static void set(CFXCurvebend& fx, int row, float v) { fx.getParameter(row)->setValue(v); }
};

}  // namespace curvebend_test
